# platform_sdl_browser: the SDL backend in a page: the canvas, the fixed font,
# Web Audio opened at the first key, the music the page fetches after its
# first picture, the pacer's waits for display frames, the replays and the
# settings panel the page hands the game; and the scripts linked into the
# page beside them (SDL_BROWSER_SCRIPTS): the bridge, where every hook
# between the page and the game is declared, and the sound's start.
add_sdl_system_units(platform_sdl_browser
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_audio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_pacing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_replays.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_settings.cpp)
set(SDL_BROWSER_SCRIPTS
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_bridge.js
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_sound.js)
# The C++ functions the page's calls run, as the bridge's lines name them:
# exported by name, which also links in their units (SDL_BROWSER_EXPORTS, a
# list with commas for -sEXPORTED_FUNCTIONS).
set(SDL_BROWSER_BRIDGE ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_bridge.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SDL_BROWSER_BRIDGE})
file(READ ${SDL_BROWSER_BRIDGE} bridge)
string(REGEX MATCHALL "': \\['[A-Za-z]+', '" calls "${bridge}")
list(TRANSFORM calls REPLACE "': \\['([A-Za-z]+)', '" "_\\1")
string(JOIN "," SDL_BROWSER_EXPORTS ${calls})
