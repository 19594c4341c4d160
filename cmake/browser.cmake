# The browser, built with Emscripten by scripts/build-web.sh: the page's
# system layer (platform/browser/: its files kept in IndexedDB, Web Locks,
# performance.now()), the SDL backend's units for a page, and the site's
# module; and the replay tool for node, which runs on the real file system
# and so takes the POSIX system layer (alone: node is no Linux). Included once by CMakeLists.txt, after
# the shared targets.
set(MIRUKARO_WEB_ASSETS "" CACHE PATH "Folder of the assets and the font packed beside the game")

# Optimised for size, with the link's optimiser over the game and the
# libraries (built as bitcode too, scripts/lib/web-libraries.sh): a page's
# bytes are its loading time. The flags are read when the folder is
# generated, so they hold for every target here.
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -flto -DNDEBUG")

include(platform/browser/library.cmake)
target_link_libraries(platform_system INTERFACE platform_browser)
include(platform/posix/library.cmake)
target_link_libraries(platform_tool_system INTERFACE platform_posix)

include(platform/sdl/browser/library.cmake)

# SDL's Web Audio output calls these from its own JavaScript; written to a
# file because a "$" would not pass through the link command whole.
file(WRITE ${CMAKE_BINARY_DIR}/web-library-functions.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")

# The frame loop blocks; Asyncify lets its sleeps (and the lock's and the
# storage's waits) hand the browser the main thread. Only direct calls lead to
# a sleep, so indirect ones need no instrumenting: what the backend hands down
# to be called (the font search, the controllers' start, the audio device's
# opening, the picture's held draws) never sleeps.
function(link_web_page target)
  set(scripts ${PLATFORM_BROWSER_SCRIPTS} ${SDL_BROWSER_SCRIPTS})
  # StartWebAudio, TrackArrived, TrackMissing, ShowPictureAgain,
  # WatchPageReplay and the Page* settings calls (sdl/browser/) are called by
  # the page's scripts: EMSCRIPTEN_KEEPALIVE keeps them, this names them.
  target_link_options(${target} PRIVATE
    "-sEXPORTED_FUNCTIONS=_main,_malloc,_free,_StartWebAudio,_ShowPictureAgain,_WatchPageReplay,_PageSettingCount,_PageSettingShown,_PageSettingIsKey,_PageSettingLabel,_PageSettingValue,_PageStepSetting,_PageBindSettingKey,_TrackArrived,_TrackMissing"
    -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT -sASYNCIFY_STACK_SIZE=65536
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/web-library-functions.json
    -sMODULARIZE -sEXPORT_NAME=Mirukaro -sENVIRONMENT=web
    -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH
    "SHELL:--preload-file ${MIRUKARO_WEB_ASSETS}/game@/mirukaro"
    "SHELL:--preload-file ${MIRUKARO_WEB_ASSETS}/fonts@/fonts")
  # The packed files are read at the link: a changed one links again.
  file(GLOB_RECURSE packed ${MIRUKARO_WEB_ASSETS}/game/* ${MIRUKARO_WEB_ASSETS}/fonts/*)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${packed})
  foreach(script ${scripts})
    target_link_options(${target} PRIVATE "SHELL:--pre-js ${script}")
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${scripts})
endfunction()
link_web_page(mirukaro)

# The benchmark's page (scripts/bench-web.sh): the same game, noting each
# pass's times for the page.
add_executable(mirukaro-bench EXCLUDE_FROM_ALL bench/web_timed_main.cpp)
add_mirukaro_program(mirukaro-bench platform_sdl)
target_include_directories(mirukaro-bench PRIVATE platform/sdl)
link_web_page(mirukaro-bench)

# The replay tool on node: one file (the module inside), run as
# "node mirukaro-replay.js", on the real file system.
target_link_options(mirukaro-replay PRIVATE
  -sNODERAWFS -sENVIRONMENT=node -sEXIT_RUNTIME -sSINGLE_FILE -sALLOW_MEMORY_GROWTH)
