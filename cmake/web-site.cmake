# The browser build's programs: the game as a module for the page (web/), and
# the replay tool for node on the real file system. Included by
# CMakeLists.txt in place of the installing and packaging.
set(WEB_PLATFORM ${PROJECT_SOURCE_DIR}/platform/emscripten)
set(MIRUKARO_WEB_ASSETS "" CACHE PATH "Folder of the assets and the font packed beside the game")

# A page has no threads: the SDL backend's units that start one (sound
# feeder, font search, controller start, screenshot writer), and its pacer,
# which would not hand the browser the main thread, give way to the page's own.
get_target_property(sdlSources platform_sdl SOURCES)
list(FILTER sdlSources EXCLUDE REGEX "/sdl_(audio|font_search|gamepad_start|pacing|screenshot)\\.cpp$")
set_property(TARGET platform_sdl PROPERTY SOURCES ${sdlSources}
  ${WEB_PLATFORM}/web_audio.cpp
  ${WEB_PLATFORM}/web_events.cpp
  ${WEB_PLATFORM}/web_font.cpp
  ${WEB_PLATFORM}/web_gamepad.cpp
  ${WEB_PLATFORM}/web_pacing.cpp
  ${WEB_PLATFORM}/web_screenshot.cpp)

# SDL's Web Audio output calls these from its own JavaScript; written to a
# file because a "$" would not pass through the link command whole.
file(WRITE ${CMAKE_BINARY_DIR}/web-library-functions.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")

# The frame loop blocks; Asyncify lets its sleeps (and the lock's and the
# storage's waits) hand the browser the main thread. Only direct calls lead to
# a sleep, so indirect ones need no instrumenting.
target_link_options(mirukaro PRIVATE
  -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT -sASYNCIFY_STACK_SIZE=65536
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/web-library-functions.json
  -sMODULARIZE -sEXPORT_NAME=Mirukaro -sENVIRONMENT=web
  -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH
  -lidbfs.js "SHELL:--pre-js ${WEB_PLATFORM}/web_startup.js"
  -Wl,--wrap=SysReplaceFile -Wl,--wrap=SDL_WaitEventTimeout
  "SHELL:--preload-file ${MIRUKARO_WEB_ASSETS}/game@/mirukaro"
  "SHELL:--preload-file ${MIRUKARO_WEB_ASSETS}/fonts@/fonts")
set_property(TARGET mirukaro APPEND PROPERTY LINK_DEPENDS ${WEB_PLATFORM}/web_startup.js)

# One file (the module inside), run as "node mirukaro-replay.js".
target_link_options(mirukaro-replay PRIVATE
  -sNODERAWFS -sENVIRONMENT=node -sEXIT_RUNTIME -sSINGLE_FILE -sALLOW_MEMORY_GROWTH)
