# platform_curl: system.h's network on libcurl, on a thread of its own (any
# system with libcurl and threads: Linux's game). The console tools take
# platform_offline instead.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
add_library(platform_curl STATIC ${CMAKE_CURRENT_LIST_DIR}/curl_network.cpp)
target_link_libraries(platform_curl PRIVATE platform_system_common PkgConfig::CURL Threads::Threads)
