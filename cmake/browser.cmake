# The browser, built with Emscripten by scripts/build-web.sh: the page's
# system layer (platform/browser/: its files kept in IndexedDB, Web Locks,
# performance.now()), the SDL backend's units for a page, and the site's
# module; and the replay tool for node, which runs on the real file system
# and so takes the POSIX system layer (alone: node is no Linux). Included once by CMakeLists.txt, after
# the shared targets.
set(MIRUKARO_WEB_ASSETS "" CACHE PATH "Folder of the assets packed beside the game")
set(MIRUKARO_WEB_GLYPHS "" CACHE PATH
  "Folder of the font (mirukaro-gothic.ttf) and the texts (texts.txt, texts-later.txt) whose glyphs the page has baked")

# Optimised for size, with the link's optimiser over the game and the
# libraries (built as bitcode too, scripts/lib/web-libraries.sh): a page's
# bytes are its loading time. The flags are read when the folder is
# generated, so they hold for every target here.
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -flto -DNDEBUG")

include(platform/browser/library.cmake)
target_link_libraries(platform_system INTERFACE platform_browser)
include(platform/posix/library.cmake)
include(platform/offline/library.cmake)
# The page reads the pictures its build decoded ahead (browser_pictures.cpp);
# the tools on node read PNG files.
target_link_libraries(platform_tool_system INTERFACE platform_posix platform_offline platform_png)

include(platform/sdl/browser/library.cmake)
# Texts drawn from the glyphs baked at build time (tools/glyphs.cpp, run by
# scripts/build-web.sh): the page ships no font renderer.
add_sdl_backend(platform_sdl ${SDL_TEXT_UNIT} ${SDL_BAKED_FACE})

# SDL's Web Audio output calls these from its own JavaScript; written to a
# file because a "$" would not pass through the link command whole.
file(WRITE ${CMAKE_BINARY_DIR}/web-library-functions.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")

# The page's glyphs, baked by the tool below from the font and the texts:
# those of the game's texts packed with the game, and those of the overlay's
# and the menu's (texts-later.txt) in a file of their own, which the page
# fetches after its first picture (scripts/build-web.sh puts it in the site).
set(BAKED_GLYPHS ${MIRUKARO_WEB_GLYPHS}/mirukaro-gothic.glyphs)
set(LATER_GLYPHS ${MIRUKARO_WEB_GLYPHS}/mirukaro-gothic-later.glyphs)
foreach(pair "${BAKED_GLYPHS};texts.txt" "${LATER_GLYPHS};texts-later.txt")
  list(GET pair 0 baked)
  list(GET pair 1 texts)
  add_custom_command(OUTPUT ${baked}
    COMMAND mirukaro-glyphs ${MIRUKARO_WEB_GLYPHS}/mirukaro-gothic.ttf ${MIRUKARO_WEB_GLYPHS}/${texts} ${baked}
    DEPENDS mirukaro-glyphs ${MIRUKARO_WEB_GLYPHS}/mirukaro-gothic.ttf ${MIRUKARO_WEB_GLYPHS}/${texts}
    COMMENT "Baking the page's glyphs of ${texts}")
endforeach()
add_custom_target(baked_glyphs DEPENDS ${BAKED_GLYPHS} ${LATER_GLYPHS})

# The page's files: the game's folder as packed, each PNG picture in it
# decoded ahead by the tool below (browser_pictures.h), on node, under its own
# name; made anew at each configure, so that no file of an older pack stays.
set(NODE_TOOL_OPTIONS -sNODERAWFS -sENVIRONMENT=node -sEXIT_RUNTIME -sSINGLE_FILE -sALLOW_MEMORY_GROWTH)
add_executable(mirukaro-pictures tools/pictures.cpp)
target_include_directories(mirukaro-pictures PRIVATE platform/browser)
target_link_libraries(mirukaro-pictures PRIVATE platform_common platform_tool_system)
target_link_options(mirukaro-pictures PRIVATE ${NODE_TOOL_OPTIONS})
set(PAGE_FILES ${CMAKE_BINARY_DIR}/page-files)
file(REMOVE_RECURSE ${PAGE_FILES})
file(GLOB_RECURSE game_files RELATIVE ${MIRUKARO_WEB_ASSETS}/game ${MIRUKARO_WEB_ASSETS}/game/*)
set(page_files)
foreach(file ${game_files})
  set(from ${MIRUKARO_WEB_ASSETS}/game/${file})
  set(to ${PAGE_FILES}/${file})
  get_filename_component(folder ${to} DIRECTORY)
  if(file MATCHES "\\.png$")
    add_custom_command(OUTPUT ${to} COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND mirukaro-pictures ${from} ${to} DEPENDS mirukaro-pictures ${from})
  else()
    add_custom_command(OUTPUT ${to} COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${CMAKE_COMMAND} -E copy ${from} ${to} DEPENDS ${from})
  endif()
  list(APPEND page_files ${to})
endforeach()
add_custom_target(page_files DEPENDS ${page_files})

# The frame loop blocks; Asyncify lets its sleeps (and the lock's and the
# storage's waits) hand the browser the main thread. Only direct calls lead to
# a sleep, so indirect ones need no instrumenting: what the backend hands down
# to be called (the font search, the controllers' start, the audio device's
# opening, the picture's held draws) never sleeps.
function(link_web_page target)
  set(scripts ${PLATFORM_BROWSER_SCRIPTS} ${SDL_BROWSER_SCRIPTS})
  # The C++ functions of the page's calls, as sdl/browser/sdl_browser_bridge.js
  # declares them (SDL_BROWSER_EXPORTS): EMSCRIPTEN_KEEPALIVE keeps them, this names them.
  target_link_options(${target} PRIVATE
    "-sEXPORTED_FUNCTIONS=_main,_malloc,_free,${SDL_BROWSER_EXPORTS}"
    -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT -sASYNCIFY_STACK_SIZE=65536
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/web-library-functions.json
    -sMODULARIZE -sEXPORT_NAME=Mirukaro -sENVIRONMENT=web
    -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH -sMALLOC=emmalloc --emit-symbol-map
    "SHELL:--preload-file ${PAGE_FILES}@/mirukaro"
    "SHELL:--preload-file ${BAKED_GLYPHS}@/fonts/mirukaro-gothic.glyphs")
  # The packed files are read at the link: a changed one links again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${page_files} ${BAKED_GLYPHS})
  add_dependencies(${target} baked_glyphs page_files)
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
# "node mirukaro-replay.js", on the real file system (NODE_TOOL_OPTIONS above).
target_link_options(mirukaro-replay PRIVATE ${NODE_TOOL_OPTIONS})

# The glyphs' baker and their check, on node (scripts/build-web.sh,
# scripts/test-web.sh): the backend's text units over SDL_ttf and FreeType as
# built for the page, so that the baked glyphs are the very pixels the page
# drew when it rendered them itself.
add_sdl_backend(platform_sdl_ttf ${SDL_TEXT_UNIT} ${SDL_TTF_FACE})
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
add_executable(mirukaro-glyphs tools/glyphs.cpp)
target_link_libraries(mirukaro-glyphs PRIVATE platform_sdl_ttf platform_tool_system PkgConfig::FREETYPE)
target_link_options(mirukaro-glyphs PRIVATE ${NODE_TOOL_OPTIONS} -sASYNCIFY)
