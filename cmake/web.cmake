# The browser, built with Emscripten by scripts/build-web.sh: the system layer
# (the POSIX file code on Emscripten's file system, the browser's clock and Web
# Locks) and the SDL backend's desktop unit for a page. Included by
# CMakeLists.txt where the system is chosen; cmake/web-site.cmake links it.
add_library(platform_emscripten STATIC
  platform/posix/posix_files.cpp
  platform/emscripten/web_clock.cpp
  platform/emscripten/web_files.cpp
  platform/emscripten/web_lock.cpp
  platform/emscripten/web_machine.cpp)
target_include_directories(platform_emscripten PUBLIC platform)
target_link_libraries(platform_system INTERFACE platform_emscripten)

set(SDL_DESKTOP_SOURCES ${PROJECT_SOURCE_DIR}/platform/emscripten/web_desktop.cpp
  ${PROJECT_SOURCE_DIR}/platform/sdl/sdl_display_quiet.cpp)
set(SDL_DESKTOP_LIBRARIES)
