# Windows, cross-built with MinGW-w64 (cmake/mingw-w64-x86_64.cmake by
# scripts/build-windows.sh): the Win32 system layer, the SDL backend's desktop
# units for Windows, the executables' resources (icon, version information,
# manifest) and the folder the zip holds. Included once by CMakeLists.txt,
# after the shared targets.
#   MIRUKARO_WINDOWS_ICON      the game's .ico (scripts/build-windows.sh makes it)
#   MIRUKARO_WINDOWS_ASSETS    a folder of default assets, from the Linux mirukaro-assets
#   MIRUKARO_WINDOWS_FONT      the bundled font and MIRUKARO_WINDOWS_FONT_LICENCE its licence
#   MIRUKARO_WINDOWS_LICENCES  a folder of the linked libraries' licences
string(REPLACE "." "," MIRUKARO_VERSION_COMMAS "${MIRUKARO_VERSION},0")
# The same bytes from two builds of one commit: no link time in the programs'
# headers, and no build folder in their strings.
# (Flags, not target options: the shared targets are made before this file.)
string(APPEND CMAKE_EXE_LINKER_FLAGS " -Wl,--no-insert-timestamp")
string(APPEND CMAKE_C_FLAGS " -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
string(APPEND CMAKE_CXX_FLAGS " -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
set(MIRUKARO_WINDOWS_ICON "" CACHE FILEPATH "The game's icon (.ico)")

include(platform/win32/library.cmake)
include(platform/winhttp/library.cmake)
include(platform/offline/library.cmake)
target_link_libraries(platform_system INTERFACE platform_win32 platform_winhttp platform_png)
target_link_libraries(platform_tool_system INTERFACE platform_win32 platform_offline platform_png)

# The fixed-pitch Japanese face shipped beside the game (IPAGothic cut to the
# glyphs the game draws), for a Windows without
# MS Gothic (scripts/build-windows.sh puts it there under this name).
set(MIRUKARO_BUNDLED_FONT mirukaro-gothic.ttf)
include(platform/sdl/desktop/library.cmake)
include(platform/sdl/windows/library.cmake)
# Texts drawn by SDL_ttf from MS Gothic or the bundled face.
add_sdl_backend(platform_sdl ${SDL_TEXT_UNIT} ${SDL_TTF_FACE})

# One resource script per executable: RC_NAME, RC_DESCRIPTION, RC_ICON, and
# the manifest's DPI settings (RC_DPI_SETTINGS).
function(add_windows_resources target description withIcon gui)
  set(RC_NAME ${target})
  set(RC_DESCRIPTION "${description}")
  set(RC_ICON "")
  if(withIcon AND MIRUKARO_WINDOWS_ICON)
    set(RC_ICON "1 ICON \"${MIRUKARO_WINDOWS_ICON}\"")
  endif()
  set(RC_DPI_SETTINGS "")
  if(gui)
    file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/dpi-settings.xml RC_DPI_SETTINGS)
  endif()
  set(out ${CMAKE_BINARY_DIR}/windows/${target})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/app.manifest.in ${out}.manifest @ONLY)
  set(RC_MANIFEST ${out}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/app.rc.in ${out}.rc @ONLY)
  target_sources(${target} PRIVATE ${out}.rc)
  set_property(SOURCE ${out}.rc APPEND PROPERTY OBJECT_DEPENDS ${out}.manifest ${MIRUKARO_WINDOWS_ICON})
endfunction()

# The default assets are made by the Linux-built mirukaro-assets.
set_target_properties(mirukaro-assets PROPERTIES EXCLUDE_FROM_ALL ON)
set_target_properties(mirukaro PROPERTIES WIN32_EXECUTABLE ON)
add_windows_resources(mirukaro "Mirukaro, an arcade dodge game" ON ON)
add_windows_resources(mirukaro-replay "Mirukaro replay tool" OFF OFF)

# The zip's folder, as `cmake --install` writes it.
install(TARGETS mirukaro mirukaro-replay RUNTIME DESTINATION .)
# The players' README names the version, with Windows' line ends for Notepad;
# the lines that start with "%%" (scripts/settings-docs.sh's marks) are left out.
file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt readme)
string(REGEX REPLACE "\n%%[^\n]*" "" readme "${readme}")
string(REPLACE "@MIRUKARO_VERSION@" "${MIRUKARO_VERSION}" readme "${readme}")
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${CMAKE_BINARY_DIR}/windows/README.txt "${readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt)
install(FILES ${CMAKE_BINARY_DIR}/windows/README.txt DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
if(MIRUKARO_WINDOWS_ASSETS)
  install(DIRECTORY ${MIRUKARO_WINDOWS_ASSETS}/ DESTINATION .)
endif()
if(MIRUKARO_WINDOWS_FONT)
  install(FILES ${MIRUKARO_WINDOWS_FONT} DESTINATION . RENAME ${MIRUKARO_BUNDLED_FONT})
  install(FILES ${MIRUKARO_WINDOWS_FONT_LICENCE} DESTINATION licences RENAME ${MIRUKARO_BUNDLED_FONT}.txt)
endif()
if(MIRUKARO_WINDOWS_LICENCES)
  install(DIRECTORY ${MIRUKARO_WINDOWS_LICENCES}/ DESTINATION licences)
endif()
file(WRITE ${CMAKE_BINARY_DIR}/windows/version.txt ${MIRUKARO_VERSION})
