# platform_sdl: the SDL backend, built by add_sdl_backend() from its own units
# and text units (each system's cmake file chooses them; the benchmarks build
# it with others), with the SDL units
# of the system (platform_sdl_system: objects of its folders under
# platform/sdl/, each made by add_sdl_system_units() in the folder's own
# library.cmake, which the system's cmake file includes).
set(SDL_BACKEND_DIR ${CMAKE_CURRENT_LIST_DIR})
set(SDL_BACKEND_SOURCES
  ${SDL_BACKEND_DIR}/sdl_backend.cpp
  ${SDL_BACKEND_DIR}/sdl_baked_glyphs.cpp
  ${SDL_BACKEND_DIR}/sdl_board.cpp
  ${SDL_BACKEND_DIR}/sdl_dropped_files.cpp
  ${SDL_BACKEND_DIR}/sdl_gamepad.cpp
  ${SDL_BACKEND_DIR}/sdl_images.cpp
  ${SDL_BACKEND_DIR}/sdl_keyboard.cpp
  ${SDL_BACKEND_DIR}/sdl_overlay.cpp
  ${SDL_BACKEND_DIR}/sdl_picture.cpp
  ${SDL_BACKEND_DIR}/sdl_settings.cpp
  ${SDL_BACKEND_DIR}/sdl_settings_menu.cpp
  ${SDL_BACKEND_DIR}/sdl_sound.cpp
  ${SDL_BACKEND_DIR}/sdl_state.cpp
  ${SDL_BACKEND_DIR}/sdl_turned_images.cpp)
add_library(platform_sdl_system INTERFACE)
# The text units: a glyph cache (sdl_text.cpp, or the benchmark's) over a face
# (sdl_text.h): SDL_ttf drawing from the font's file (SDL_TTF_FACE, the
# desktops), or the glyphs baked from it at build time (SDL_BAKED_FACE, the
# browser, which then ships no font renderer).
set(SDL_TEXT_UNIT ${SDL_BACKEND_DIR}/sdl_text.cpp)
set(SDL_TTF_FACE ${SDL_BACKEND_DIR}/sdl_font.cpp)
set(SDL_BAKED_FACE ${SDL_BACKEND_DIR}/sdl_baked_font.cpp)
function(add_sdl_backend name)  # the text units follow
  add_library(${name} STATIC ${SDL_BACKEND_SOURCES} ${ARGN})
  target_include_directories(${name} PUBLIC ${SDL_BACKEND_DIR})
  target_link_libraries(${name} PUBLIC platform_common PkgConfig::SDL2 PRIVATE platform_sdl_system)
  if(SDL_TTF_FACE IN_LIST ARGN)
    if(NOT TARGET PkgConfig::SDL2_TTF)
      pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
    endif()
    target_link_libraries(${name} PUBLIC PkgConfig::SDL2_TTF)
  endif()
endfunction()
# A folder of the SDL backend's units for one system, as objects the backend takes in.
function(add_sdl_system_units name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PRIVATE ${SDL_BACKEND_DIR})
  target_link_libraries(${name} PRIVATE platform_common PkgConfig::SDL2)
  target_sources(platform_sdl_system INTERFACE $<TARGET_OBJECTS:${name}>)
endfunction()
