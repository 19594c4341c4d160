# platform_headless: the backend with no window and no device, for the tests
# and the replay tool, which include headless.h themselves.
add_library(platform_headless STATIC ${CMAKE_CURRENT_LIST_DIR}/headless_backend.cpp)
target_include_directories(platform_headless PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_headless PUBLIC platform_common)
