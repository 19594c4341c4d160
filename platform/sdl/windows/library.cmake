# platform_sdl_windows: the SDL backend's desktop on Windows: SDL's driver
# without IME, the window's DPI and proportion, MS Gothic or the bundled face
# (MIRUKARO_BUNDLED_FONT, which cmake/windows.cmake names).
add_sdl_system_units(platform_sdl_windows
  ${CMAKE_CURRENT_LIST_DIR}/sdl_windows_desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_windows_font.cpp)
target_link_libraries(platform_sdl_windows PRIVATE platform_win32)
target_compile_definitions(platform_sdl_windows PRIVATE MIRUKARO_BUNDLED_FONT="${MIRUKARO_BUNDLED_FONT}")
target_link_libraries(platform_sdl_system INTERFACE platform_win32 imm32)
