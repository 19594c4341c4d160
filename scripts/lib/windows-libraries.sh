#!/usr/bin/env bash
# Sourced by build-windows.sh: the recipe of the static libraries the Windows
# game links, built from Debian's own sources into the cache once
# (library-cache.sh), anew when a source version, the compiler, this file or
# the toolchain file changes. Sets libs.
# Needs top, toolchain, jobs and mingw, and debian-source.sh sourced.

# shellcheck source=library-cache.sh
source "$(dirname "${BASH_SOURCE[0]}")/library-cache.sh"

# Sources of the libraries, in the order they are built; the licences of
# those linked into the game go into the zip.
library_sources=(zlib libpng1.6 libogg libvorbis freetype libsdl2 libsdl2-ttf googletest gmp mpfr4)
library_licences=(zlib libpng1.6 libogg libvorbis freetype libsdl2 libsdl2-ttf)

# One CMake library: configure, build and install into $libs; its output goes
# to a log, shown when the build fails.
BuildWithCMake() {
    local package="$1"; shift
    local log="$work/$package.log"
    if ! { cmake -S "${source_dirs[$package]}" -B "$work/$package" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
               -DMIRUKARO_WINDOWS_LIBS="$libs" -DCMAKE_INSTALL_PREFIX="$libs" -DCMAKE_BUILD_TYPE=Release \
               -DCMAKE_C_FLAGS="-ffp-contract=off" -DCMAKE_CXX_FLAGS="-ffp-contract=off" \
               -DBUILD_SHARED_LIBS=OFF --no-warn-unused-cli "$@" &&
           cmake --build "$work/$package" -j"$jobs" &&
           cmake --install "$work/$package"; } >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "building $package for Windows failed; the whole log: $log" >&2
        return 1
    fi
}

# SDL's own main() wrapper and GUI flag stay out of what pkg-config gives:
# mirukaro.exe sets its subsystem itself, and the console tools link SDL too.
# SDL2_ttf writes no .pc file for a static build; this one names FreeType.
WritePkgConfigFixes() {
    sed -i -e 's/ -Dmain=SDL_main//' -e 's/ -lmingw32//g' -e 's/ -mwindows//g' -e 's/ -lSDL2main//g' \
        "$libs/lib/pkgconfig/sdl2.pc"
    local version
    version="$(sed -n 's/^#define SDL_TTF_\(MAJOR\|MINOR\|PATCHLEVEL\)_VERSION *\([0-9]*\).*/\2/p' \
               "$libs/include/SDL2/SDL_ttf.h" | paste -sd.)"
    cat >"$libs/lib/pkgconfig/SDL2_ttf.pc" <<EOF
prefix=$libs
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SDL2_ttf
Description: ttf library for Simple DirectMedia Layer with FreeType 2 support
Version: $version
Requires: sdl2
Requires.private: freetype2
Libs: -L\${libdir} -lSDL2_ttf
Cflags: -I\${includedir}/SDL2
EOF
}

# zlib by hand: Debian's source lacks the resource file its CMake build wants
# for the DLL, and only the static library is needed.
BuildZlib() {
    local src="${source_dirs[zlib]}" objects="$work/zlib"
    mkdir -p "$objects" "$libs/include" "$libs/lib/pkgconfig"
    local sources=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast
                   inflate inftrees trees uncompr zutil)
    printf '%s\n' "${sources[@]}" |
        xargs -P "$jobs" -I{} "$mingw-gcc-posix" -O2 -ffp-contract=off -c "$src/{}.c" -o "$objects/{}.o"
    rm -f "$libs/lib/libz.a"
    (cd "$objects" && "$mingw-ar" rcs "$libs/lib/libz.a" "${sources[@]/%/.o}")
    cp "$src/zlib.h" "$src/zconf.h" "$libs/include/"
    local version
    version="$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")"
    cat >"$libs/lib/pkgconfig/zlib.pc" <<EOF
prefix=$libs
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $version
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

# One autotools library (for the tests only: GMP and MPFR, the sine and cosine
# tests' reference), static, into $libs; its output goes to a log as above.
BuildWithConfigure() {
    local package="$1" source="$2"; shift 2
    local log="$work/$package.log"
    mkdir -p "$work/$package"
    if ! (cd "$work/$package" &&
          "$source/configure" --host="$mingw" --prefix="$libs" --disable-shared --enable-static \
              CC="$mingw-gcc-posix" CFLAGS="-O2 -ffp-contract=off" "$@" &&
          make -j"$jobs" && make install) >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "building $package for Windows failed; the whole log: $log" >&2
        return 1
    fi
}

# GMP's Debian source leaves out its manual, whose Makefile configure wants:
# a copy of the source with an empty one.
BuildGmp() {
    cp -a "${source_dirs[gmp]}" "$work/gmp-source"
    mkdir -p "$work/gmp-source/doc"
    printf 'all install install-strip check clean distclean uninstall:\n\t@:\n' >"$work/gmp-source/doc/Makefile.in"
    BuildWithConfigure gmp "$work/gmp-source"
}

BuildWindowsLibraries() {
    BuildZlib
    BuildWithCMake libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_LIBRARY="$libs/lib/libz.a" -DZLIB_INCLUDE_DIR="$libs/include" -Dld-version-script=OFF
    BuildWithCMake libogg -DINSTALL_DOCS=OFF
    BuildWithCMake libvorbis
    # The game's font needs none of FreeType's optional helpers; zlib is ours, since
    # FreeType's own copy would clash with it in a static link.
    BuildWithCMake freetype -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
        -DZLIB_LIBRARY="$libs/lib/libz.a" -DZLIB_INCLUDE_DIR="$libs/include"
    BuildWithCMake libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_UNINSTALL=ON
    BuildWithCMake libsdl2-ttf -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
    BuildWithCMake googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
    BuildGmp
    BuildWithConfigure mpfr4 "${source_dirs[mpfr4]}" --with-gmp="$libs"
    WritePkgConfigFixes
}

CacheLibraries windows BuildWindowsLibraries \
    "$("$mingw-g++-posix" --version | head -n 1; dpkg-query -W -f='${Version}\n' mingw-w64-x86-64-dev)" \
    "${BASH_SOURCE[0]}" "$toolchain"
