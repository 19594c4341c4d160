# platform_sdl_linux: the SDL backend's desktop on Linux: the display on X11
# or Wayland, Xft's DPI, size hints, the quiet-display check, fontconfig, and
# the window brought forward when another copy asks.
add_sdl_system_units(platform_sdl_linux
  ${CMAKE_CURRENT_LIST_DIR}/sdl_linux_desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_linux_font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_linux_forward.cpp)
target_link_libraries(platform_sdl_linux PRIVATE PkgConfig::FONTCONFIG PkgConfig::X11)
target_link_libraries(platform_sdl_system INTERFACE PkgConfig::FONTCONFIG PkgConfig::X11)
