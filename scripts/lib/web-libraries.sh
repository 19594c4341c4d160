#!/usr/bin/env bash
# Sourced by build-web.sh: the recipe of the static WebAssembly libraries the
# game links, built from Debian's own sources with Emscripten into the cache
# once (library-cache.sh), anew when a source version, Emscripten's version or
# this file changes.
#   BuildWebLibraries   sets web_libs (a prefix with include/, lib/ and licences/)

# shellcheck source=debian-source.sh
source "$(dirname "${BASH_SOURCE[0]}")/debian-source.sh"
# shellcheck source=library-cache.sh
source "$(dirname "${BASH_SOURCE[0]}")/library-cache.sh"

# The page links all but FreeType and SDL2_ttf, whose licences ship beside it;
# those two draw its glyphs at build time (tools/glyphs.cpp, on node), as the
# page itself drew them before they were baked.
library_sources=(zlib libpng1.6 libogg libvorbis freetype libsdl2 libsdl2-ttf)
library_licences=(zlib libpng1.6 libogg libvorbis libsdl2)

# Emscripten 3.1.6 and node 20: node's own fetch would be taken for the
# browser's and fail on local files; acorn comes from Debian's node modules.
export NODE_OPTIONS=--no-experimental-fetch
export NODE_PATH=/usr/share/nodejs
web_emulator="node;--no-experimental-fetch"
# The simulation's rounding rule holds for every unit we compile. Optimised for
# size, as bitcode for the link's optimiser (-flto): the page's bytes are its
# loading time.
web_cflags="-Oz -flto -ffp-contract=off"

# Configures, builds and installs a CMake project under emcmake.
WebCmake() {
    local source="$1" build="$2"
    shift 2
    emcmake cmake -S "$source" -B "$build" -G "Unix Makefiles" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$libs" \
        -DCMAKE_PREFIX_PATH="$libs" -DCMAKE_FIND_ROOT_PATH="$libs" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$web_emulator" \
        -DCMAKE_C_FLAGS_RELEASE="$web_cflags" -DBUILD_SHARED_LIBS=OFF \
        "$@" >"$build.configure.log" 2>&1 ||
        { tail -n 30 "$build.configure.log" >&2; return 1; }
    cmake --build "$build" -j"$(nproc)" >"$build.build.log" 2>&1 ||
        { tail -n 30 "$build.build.log" >&2; return 1; }
    cmake --install "$build" >>"$build.build.log" 2>&1
}

# A private copy of a source tree: the unpacked sources are shared with the
# other cross builds and stay untouched.
CopySource() {
    rm -rf "$work/$1"
    cp -a "${source_dirs[$1]}" "$work/$1"
    echo "$work/$1"
}

BuildWebLibrariesInto() {
    local source
    mkdir -p "$libs/include" "$libs/lib/pkgconfig"

    echo "web libraries: zlib"
    source="$(CopySource zlib)"
    (cd "$source" && CFLAGS="$web_cflags" emconfigure ./configure --static --prefix="$libs" >configure.log 2>&1 &&
        emmake make -j"$(nproc)" libz.a >build.log 2>&1 && emmake make install >>build.log 2>&1) ||
        { tail -n 30 "$source"/*.log >&2; return 1; }

    echo "web libraries: libpng"
    source="$(CopySource libpng1.6)"
    WebCmake "$source" "$work/libpng-build" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF -DZLIB_INCLUDE_DIR="$libs/include" \
        -DZLIB_LIBRARY="$libs/lib/libz.a" -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_PROGRAMS=ON

    echo "web libraries: libogg"
    source="$(CopySource libogg)"
    WebCmake "$source" "$work/libogg-build" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF

    echo "web libraries: libvorbis"
    source="$(CopySource libvorbis)"
    WebCmake "$source" "$work/libvorbis-build" -DOGG_INCLUDE_DIR="$libs/include" \
        -DOGG_LIBRARY="$libs/lib/libogg.a" -DBUILD_TESTING=OFF

    echo "web libraries: freetype"
    source="$(CopySource freetype)"
    # The game's one font is TrueType, hinted by its own bytecode: only the
    # modules that read and draw it are linked in (the others' code is left out).
    printf '%s\n' "FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )" \
        "FT_USE_MODULE( FT_Module_Class, psnames_module_class )" \
        "FT_USE_MODULE( FT_Module_Class, sfnt_module_class )" \
        "FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )" \
        "FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )" \
        >"$source/include/freetype/config/ftmodule.h"
    WebCmake "$source" "$work/freetype-build" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
        -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
        -DZLIB_INCLUDE_DIR="$libs/include" -DZLIB_LIBRARY="$libs/lib/libz.a"

    # The game draws with SDL's software renderer: no OpenGL ES (WebGL) code.
    # Nor the subsystems a page never starts (haptic, sensors, power, locale,
    # URLs, paths, loaded objects) and the video drivers other than the
    # canvas; of the blitters, those of formats the game never draws with
    # (YUV, palettes under 8 bits, RGB565's tables) and RLE, which SDL uses
    # only for textures without alpha that are blended or colour-keyed.
    echo "web libraries: SDL2"
    source="$(CopySource libsdl2)"
    WebCmake "$source" "$work/sdl2-build" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
        -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF \
        -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_DISKAUDIO=OFF -DSDL_HIDAPI=OFF \
        -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF \
        -DSDL_FILESYSTEM=OFF -DSDL_LOADSO=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF \
        -DCMAKE_C_FLAGS_RELEASE="$web_cflags -DSDL_HAVE_YUV=0 -DSDL_HAVE_RLE=0 -DSDL_HAVE_BLIT_0=0 -DSDL_HAVE_BLIT_N_RGB565=0"

    echo "web libraries: SDL2_ttf"
    source="$(CopySource libsdl2-ttf)"
    # One unit; compiled by hand, so that no build system looks for harfbuzz.
    emcc $web_cflags -c "$source/SDL_ttf.c" -o "$work/SDL_ttf.o" -DTTF_USE_HARFBUZZ=0 \
        -I"$libs/include/SDL2" -I"$libs/include/freetype2"
    emar rcs "$libs/lib/libSDL2_ttf.a" "$work/SDL_ttf.o"
    cp "$source/SDL_ttf.h" "$libs/include/SDL2/"
    local version="${source_versions[libsdl2-ttf]%%+*}"
    printf '%s\n' "prefix=$libs" "Name: SDL2_ttf" "Description: TrueType fonts for SDL2, without HarfBuzz" \
        "Version: $version" "Requires: sdl2 freetype2" "Libs: -L\${prefix}/lib -lSDL2_ttf" \
        "Cflags: -I\${prefix}/include/SDL2" >"$libs/lib/pkgconfig/SDL2_ttf.pc"
}

BuildWebLibraries() {
    InstallDebianPackages emscripten cmake make
    CacheLibraries web BuildWebLibrariesInto "$(emcc --version | head -n 1)" "${BASH_SOURCE[0]}"
    web_libs="$libs"
}
