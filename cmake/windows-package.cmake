# The Windows executables' resources (icon, version information, manifest)
# and the folder the zip holds. Included by CMakeLists.txt after the targets.
#   MIRUKARO_WINDOWS_ICON      the game's .ico (scripts/build-windows.sh makes it)
#   MIRUKARO_WINDOWS_ASSETS    a folder of default assets, from the Linux mirukaro-assets
#   MIRUKARO_WINDOWS_FONT      the bundled font and MIRUKARO_WINDOWS_FONT_LICENCE its licence
#   MIRUKARO_WINDOWS_LICENCES  a folder of the linked libraries' licences
file(STRINGS packaging/changelog.Debian changelogTop LIMIT_COUNT 1)
if(NOT changelogTop MATCHES "^mirukaro \\(([0-9]+)\\.([0-9]+)\\.([0-9]+)-")
  message(FATAL_ERROR "packaging/changelog.Debian does not start with an entry 'mirukaro (X.Y.Z-RELEASE) ...'")
endif()
set(MIRUKARO_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3})
set(MIRUKARO_VERSION_COMMAS ${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0)
set(MIRUKARO_WINDOWS_ICON "" CACHE FILEPATH "The game's icon (.ico)")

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
target_sources(mirukaro-replay PRIVATE platform/win32/win32_binary_stdout.cpp)
add_windows_resources(mirukaro-replay "Mirukaro replay tool" OFF OFF)

# The zip's folder, as `cmake --install` writes it.
install(TARGETS mirukaro mirukaro-replay RUNTIME DESTINATION .)
install(FILES packaging/windows/README.txt DESTINATION .)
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
