# platform_sdl_desktop: what the SDL backend does alike on the desktop
# systems, which have threads: the start-up's work on threads of its own, the
# pacer's sleeps and spins, screenshots and the settings file written on threads.
add_sdl_system_units(platform_sdl_desktop
  ${CMAKE_CURRENT_LIST_DIR}/sdl_desktop_pacing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_desktop_screenshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_desktop_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_desktop_threads.cpp)
