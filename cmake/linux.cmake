# Linux: the POSIX system layer with Linux's own part and the network on
# libcurl (the console tools' refused), the SDL backend's
# desktop units for X11 and Wayland with fontconfig, and the installed game
# with its Debian package.
# Included once by CMakeLists.txt, after the shared targets.
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)

include(platform/posix/library.cmake)
include(platform/linux/library.cmake)
include(platform/curl/library.cmake)
include(platform/offline/library.cmake)
target_link_libraries(platform_system INTERFACE platform_posix platform_linux platform_curl platform_png)
target_link_libraries(platform_tool_system INTERFACE platform_posix platform_linux platform_offline platform_png)

include(platform/sdl/desktop/library.cmake)
include(platform/sdl/linux/library.cmake)
# Texts drawn by SDL_ttf from the font the system finds.
add_sdl_backend(platform_sdl ${SDL_TEXT_UNIT} ${SDL_TTF_FACE})
# The skeleton a new system's SDL units start from: built here so that it
# keeps to the backend's headers, linked into nothing.
include(platform/sdl/skeleton/library.cmake)

# Installing: the game in libexec, started by a launcher in games (Debian's
# place for games; -DMIRUKARO_GAMES_DIR=bin for a prefix of your own) that runs
# it in the player's own folder; the default assets, a desktop entry, icons,
# the replay's file type, AppStream metadata, manual pages and the copyright file.
include(GNUInstallDirs)
set(MIRUKARO_GAMES_DIR games CACHE STRING "Folder under the prefix for the launcher and the replay tool")
set(MIRUKARO_APP_ID io.github.mirukaro.Mirukaro)
set(DEFAULT_ASSETS ${CMAKE_BINARY_DIR}/default-assets)
add_custom_command(
  OUTPUT ${DEFAULT_ASSETS}/stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DEFAULT_ASSETS}
  COMMAND mirukaro-assets ${DEFAULT_ASSETS}/assets
  COMMAND mirukaro-assets --icons ${DEFAULT_ASSETS}/icons
  COMMAND ${CMAKE_COMMAND} -E touch ${DEFAULT_ASSETS}/stamp
  DEPENDS mirukaro-assets
  COMMENT "Writing the default images, music and icons")
add_custom_target(default_assets_for_install ALL DEPENDS ${DEFAULT_ASSETS}/stamp)
set(MIRUKARO_LIBEXEC ${CMAKE_INSTALL_LIBEXECDIR})
set(MIRUKARO_DATADIR ${CMAKE_INSTALL_DATADIR})
configure_file(packaging/launcher.sh.in ${CMAKE_BINARY_DIR}/launcher.sh @ONLY)

# Manual pages and the changelog go compressed, as Debian wants them: gzip -9n
# keeps no name or time, so the same source gives the same file.
set(PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(COMPRESSED_DOCS)
foreach(doc mirukaro.6 mirukaro-replay.6 changelog.Debian)
  add_custom_command(
    OUTPUT ${PACKAGING_OUT}/${doc}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGING_OUT}
    COMMAND sh -c "gzip -9n <\"$1\" >\"$2\"" sh ${PROJECT_SOURCE_DIR}/packaging/${doc} ${PACKAGING_OUT}/${doc}.gz
    DEPENDS packaging/${doc}
    VERBATIM)
  list(APPEND COMPRESSED_DOCS ${PACKAGING_OUT}/${doc}.gz)
endforeach()
add_custom_target(compressed_docs_for_install ALL DEPENDS ${COMPRESSED_DOCS})

install(TARGETS mirukaro RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/mirukaro)
install(PROGRAMS ${CMAKE_BINARY_DIR}/launcher.sh DESTINATION ${MIRUKARO_GAMES_DIR} RENAME mirukaro)
install(TARGETS mirukaro-replay RUNTIME DESTINATION ${MIRUKARO_GAMES_DIR})
install(DIRECTORY ${DEFAULT_ASSETS}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/mirukaro/assets)
install(DIRECTORY ${DEFAULT_ASSETS}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES packaging/${MIRUKARO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${MIRUKARO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The replay's file type, which the menu entry opens; Debian's shared-mime-info
# and desktop-file-utils update their databases by their own triggers.
install(FILES packaging/mirukaro-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME mirukaro.xml)
install(FILES ${PACKAGING_OUT}/mirukaro.6.gz ${PACKAGING_OUT}/mirukaro-replay.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES packaging/copyright ${PACKAGING_OUT}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mirukaro)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirukaro)
set(CPACK_PACKAGE_VERSION ${MIRUKARO_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MIRUKARO_PACKAGE_RELEASE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade dodge game: steer clear of the bouncing bullets")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description.txt)
set(CPACK_PACKAGE_CONTACT "Mirukaro developers <mirukaro@users.noreply.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/mirukaro/mirukaro)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Stripped binaries, the debug symbols left out: the -dbgsym package of this
# CMake (3.25) lists its files by build paths in md5sums and has no copyright.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libsdl2-2.0-0 (>= 2.26), libsdl2-ttf-2.0-0, libpng16-16, libvorbisfile3, libvorbis0a, libogg0, libfontconfig1, libx11-6, libc6, libstdc++6, fonts-ipafont-gothic")
include(CPack)
