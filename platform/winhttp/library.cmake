# platform_winhttp: system.h's network on WinHTTP, Windows' own, a thread a
# request (the game's; the console tools take platform_offline).
add_library(platform_winhttp STATIC ${CMAKE_CURRENT_LIST_DIR}/winhttp_network.cpp)
target_link_libraries(platform_winhttp PRIVATE platform_win32 platform_system_common winhttp)
