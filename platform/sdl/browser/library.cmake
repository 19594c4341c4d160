# platform_sdl_browser: the SDL backend in a page: the canvas, the fixed font,
# Web Audio opened at the first key, the music the page fetches after its
# first picture, the pacer's waits for display frames, the replays and the
# settings panel the page hands the game; and the scripts linked into the
# page beside them (SDL_BROWSER_SCRIPTS).
add_sdl_system_units(platform_sdl_browser
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_audio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_pacing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_replays.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_settings.cpp)
set(SDL_BROWSER_SCRIPTS
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_sound.js
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_replays.js
  ${CMAKE_CURRENT_LIST_DIR}/sdl_browser_settings.js)
