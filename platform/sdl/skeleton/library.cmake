# platform_sdl_skeleton: what a new system's SDL units start from (the
# system's desktop, and what sdl/desktop/ gives a system with threads), each
# function stubbed with what it must do. Objects linked into no program:
# built so that they keep to the backend's headers. A new system's copy in
# platform/sdl/NAME/ makes its objects with add_sdl_system_units() instead.
add_library(platform_sdl_skeleton OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/sdl_skeleton_desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_skeleton_threads.cpp)
target_include_directories(platform_sdl_skeleton PRIVATE ${SDL_BACKEND_DIR})
target_link_libraries(platform_sdl_skeleton PRIVATE platform_common PkgConfig::SDL2)
