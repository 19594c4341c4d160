# Windows, cross-built with MinGW-w64 (cmake/mingw-w64-x86_64.cmake): the
# system layer on Win32 calls, and the SDL backend's desktop units for Windows.
# Included by CMakeLists.txt where the system is chosen.
add_library(platform_win32 STATIC
  platform/win32/win32_clock.cpp
  platform/win32/win32_files.cpp
  platform/win32/win32_machine.cpp
  platform/win32/win32_lock.cpp
  platform/win32/win32_text.cpp)
target_include_directories(platform_win32 PUBLIC platform)
target_link_libraries(platform_win32 PUBLIC winmm)
target_link_libraries(platform_system INTERFACE platform_win32)

# The fixed-pitch Japanese face shipped beside the game, for a Windows without
# MS Gothic (scripts/build-windows.sh puts it there under this name).
set(MIRUKARO_BUNDLED_FONT ipag.ttf)
set(SDL_DESKTOP_SOURCES
  ${PROJECT_SOURCE_DIR}/platform/win32/win32_sdl_desktop.cpp
  ${PROJECT_SOURCE_DIR}/platform/sdl/sdl_display_quiet.cpp
  ${PROJECT_SOURCE_DIR}/platform/win32/win32_sdl_font.cpp)
set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/win32/win32_sdl_font.cpp PROPERTIES
  COMPILE_DEFINITIONS "MIRUKARO_BUNDLED_FONT=\"${MIRUKARO_BUNDLED_FONT}\"")
set(SDL_DESKTOP_LIBRARIES platform_win32 imm32)
