# Cross-builds for 64-bit Windows with Debian's MinGW-w64, posix thread variant
# (std::thread needs it). scripts/build-windows.sh passes MIRUKARO_WINDOWS_LIBS,
# the folder of the static libraries it built; the game's own flags
# (-ffp-contract=off and the rest) come from the project as on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MIRUKARO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MIRUKARO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIRUKARO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${MIRUKARO_MINGW}-windres)

# Libraries, headers and CMake packages from the MinGW tree and our own static
# libraries only; programs (pkg-config, wine) from the build machine.
if(NOT MIRUKARO_WINDOWS_LIBS AND DEFINED ENV{MIRUKARO_WINDOWS_LIBS})
  set(MIRUKARO_WINDOWS_LIBS "$ENV{MIRUKARO_WINDOWS_LIBS}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIRUKARO_WINDOWS_LIBS)
set(CMAKE_FIND_ROOT_PATH ${MIRUKARO_WINDOWS_LIBS} /usr/${MIRUKARO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(MIRUKARO_WINDOWS_LIBS)
  set(ENV{PKG_CONFIG_LIBDIR} "${MIRUKARO_WINDOWS_LIBS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  # Static libraries: pkg-config must name their own dependencies too.
  set(PKG_CONFIG_ARGN --static)
endif()

# libgcc, libstdc++ and winpthread linked in, so an .exe imports only the DLLs
# of Windows itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest runs the test programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
