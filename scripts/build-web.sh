#!/usr/bin/env bash
# Builds Mirukaro for the browser with Debian's Emscripten:
#   build-web/site/               the page, its service worker (sw.js), the game's
#                                 mirukaro.HASH.js/.wasm/.data, licences, and
#                                 NAME.br and NAME.gz beside each text file: put it on any
#                                 static host as it is (README.md says how)
#   build-web/mirukaro-replay.js  the replay tool for node, on the real files
#   build-web/assets/             the default assets the site packs
# The libraries are built once into a cache outside the work tree
# (scripts/lib/web-libraries.sh); the game in /tmp/build-web-* (MIRUKARO_WEB_BUILD).
# MIRUKARO_WEB_OUT=DIR puts the site, the tool and the assets in DIR instead
# of build-web/, for a second build beside the first; MIRUKARO_JOBS=N builds
# with N jobs (all cores by default). MIRUKARO_WEB_URL=https://HOST/PATH/ is
# the address the site will be served at, for its card's absolute links
# (og:image, og:url, the canonical link); without it they stay relative.
# MIRUKARO_WEB_BENCH=1 builds the benchmark's page instead, into build-web-bench/:
# the same game (the module mirukaro-bench), with each pass's times kept for
# scripts/bench-web.sh.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/web-libraries.sh
source "$top/scripts/lib/web-libraries.sh"
# shellcheck source=lib/web-pictures.sh
source "$top/scripts/lib/web-pictures.sh"

InstallDebianPackages emscripten cmake make pkg-config python3-fonttools fonts-ipafont-gothic imagemagick brotli terser
BuildWebLibraries

out="${MIRUKARO_WEB_OUT:-$top/build-web}"
tag="$(printf '%s' "$top" | sha1sum | cut -c1-8)"
build="${MIRUKARO_WEB_BUILD:-/tmp/build-web-$tag}"
page=mirukaro
if [ "${MIRUKARO_WEB_BENCH:-}" = 1 ]; then
    out="$top/build-web-bench"
    build="$build-bench"
    page=mirukaro-bench
fi
font_source=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf

# The default assets, written by the Linux build of mirukaro-assets: the same
# files the Linux game plays with. MIRUKARO_ASSETS_TOOL names one already built.
echo "web: default assets"
# shellcheck source=lib/assets-tool.sh
source "$top/scripts/lib/assets-tool.sh"
FindAssetsTool
packed="$build/packed"
rm -rf "$packed" "$build/icons"
mkdir -p "$packed/game" "$packed/tracks"
"$assets_tool" "$packed/game" >/dev/null
# The music is not packed: the page fetches each track after its first
# picture, which needs only the code, the images and the font.
mv "$packed/game/"*.ogg "$packed/tracks/"
"$assets_tool" --icons "$build/icons" >/dev/null

# The text: the font cut to the glyphs of the game's own texts, and the texts
# the page can draw (scripts/web-font.py), from which the build bakes their
# glyphs as SDL_ttf renders them (tools/glyphs.cpp, on node), so that the
# page needs no font renderer; the font, the texts and the baked glyphs stay
# in $out/glyphs/ for the check (scripts/test-web.sh). MIRUKARO_WEB_FONT=FILE
# bakes that font's glyphs instead (the original ipag.ttf, for instance).
glyphs="$out/glyphs"
rm -rf "$glyphs"
mkdir -p "$glyphs"
if [ -n "${MIRUKARO_WEB_FONT:-}" ]; then
    cp "$MIRUKARO_WEB_FONT" "$glyphs/mirukaro-gothic.ttf"
else
    /usr/bin/python3 "$top/scripts/web-font.py" "$font_source" "$glyphs/mirukaro-gothic.ttf" "$top"/game/*.cpp "$top"/game/texts.h "$top"/platform/common/*.cpp "$top"/platform/sdl/*.cpp
fi
/usr/bin/python3 "$top/scripts/web-font.py" --texts "$top" "$glyphs/texts.txt" "$glyphs/texts-later.txt"

echo "web: the game"
# pkg-config's answers stay in CMake's cache: a new build of the libraries
# needs a new configure.
if [ "$(cat "$build/wasm/.libraries" 2>/dev/null)" != "$web_libs" ]; then
    rm -rf "$build/wasm"
    mkdir -p "$build/wasm"
    echo "$web_libs" >"$build/wasm/.libraries"
fi
PKG_CONFIG_LIBDIR="$web_libs/lib/pkgconfig" PKG_CONFIG_PATH="" \
    emcmake cmake -S "$top" -B "$build/wasm" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
    -DMIRUKARO_TESTS=OFF -DPKG_CONFIG_ARGN=--static -DCMAKE_FIND_ROOT_PATH="$web_libs" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$web_emulator" -DMIRUKARO_WEB_ASSETS="$packed" -DMIRUKARO_WEB_GLYPHS="$glyphs" \
    >"$build.wasm.log" 2>&1 || { tail -n 30 "$build.wasm.log" >&2; exit 1; }
cmake --build "$build/wasm" -j"${MIRUKARO_JOBS:-$(nproc)}" --target "$page" mirukaro-replay >>"$build.wasm.log" 2>&1 ||
    { grep -E -B2 -A8 'error|Error' "$build.wasm.log" | head -n 60 >&2; exit 1; }

site="$out/site"
hashed_files=()
rm -rf "$site"
mkdir -p "$site/licences"
cp "$build/wasm/$page.wasm" "$build/wasm/$page.data" "$site/"
# The glyphs of the overlay's and the menu's lines, which the page fetches
# after its first picture.
cp "$glyphs/mirukaro-gothic-later.glyphs" "$site/glyphs.data"
# The runtime's JavaScript and the touch controls' minified (Debian's terser: its names shortened, its
# dead code dropped; what the page and the game name by string stays).
NODE_PATH=/usr/share/nodejs terser "$build/wasm/$page.js" --compress passes=2 --mangle -o "$site/$page.js"
NODE_PATH=/usr/share/nodejs terser "$top/web/touch.js" --compress passes=2 --mangle -o "$site/touch.js"
# The tracks as track.HASH.ogg; the page knows them by the game's names.
tracks=()
for track in "$packed/tracks/"*.ogg; do
    hashed="track.$(sha256sum "$track" | cut -c1-8).ogg"
    cp "$track" "$site/$hashed"
    hashed_files+=("$hashed")
    tracks+=("$(basename "$track")" "$hashed" "$(stat -c %s "$track")")
done
cp "$build/icons/hicolor/32x32/apps/"*.png "$site/icon.png"
# The favicons and the home-screen icons of the manifest.
for size in 16 32 48; do
    cp "$build/icons/hicolor/${size}x$size/apps/"*.png "$site/icon-$size.png"
done
icon_256="$(ls "$build/icons/hicolor/256x256/apps/"*.png)"
for size in 180 192 512; do
    convert "$icon_256" -resize "${size}x$size" -strip "$site/icon-$size.png"
done
# A home screen that crops its icons to a circle or a rounded square keeps
# the whole of this one: the picture within the middle 60 %, on black.
convert "$icon_256" -resize 308x308 -background black -gravity center -extent 512x512 -strip "$site/icon-maskable-512.png"
# The picture of the page's card when a link to it is shared, and the
# manifest's screenshots: a moment of play drawn from the game's sprites,
# placed as the replay tool just built draws them.
MakeWebPictures "$site" "$packed/game" "$build/wasm/mirukaro-replay.js" "$font_source"
# Each file the page loads carries the start of its content's SHA-256 in its
# name (mirukaro.3f9a2c1b.js): a host may keep such a file for ever, and no
# cache can pair a page with files of another build. The page and the
# manifest name them; index.html, sw.js, the manifest, the card's picture and
# the screenshots keep fixed names.
renames=()
for name in "$page.js" "$page.wasm" "$page.data" glyphs.data touch.js icon-16.png icon-32.png icon-48.png icon-180.png \
    icon-192.png icon-512.png icon-maskable-512.png; do
    hash="$(sha256sum "$site/$name" | cut -c1-8)"
    hashed="${name%.*}.$hash.${name##*.}"
    mv "$site/$name" "$site/$hashed"
    hashed_files+=("$hashed")
    # In the page's text the game's files are mirukaro.js, .wasm and .data.
    plain="$(printf '%s' "$name" | sed "s/^$page\./mirukaro./; s/\./\\\\./g")"
    renames+=(-e "s/\([\"']\)$plain\1/\1$hashed\1/g")
done
# The page checks each file's size as it arrives (and shows its progress by
# it, whatever encoding the host sends): the sizes and the tracks fill in two
# lines of its script.
sizes=""
for name in "${hashed_files[@]}"; do sizes+="'$name': $(stat -c %s "$site/$name"), "; done
track_table=""
for ((i = 0; i < ${#tracks[@]}; i += 3)); do
    track_table+="'${tracks[i]}': ['${tracks[i + 1]}', ${tracks[i + 2]}], "
done
sed "${renames[@]}" "$top/web/manifest.webmanifest" >"$site/manifest.webmanifest"
# The service worker keeps these files for offline play, in a cache named
# after the build (the manifest and the hashed files: a new file makes a new
# worker), and the page says which build it is of.
version="$( (cat "$site/manifest.webmanifest"; printf '%s\n' "${hashed_files[@]}") | sha256sum | cut -c1-8)"
sed "${renames[@]}" -e "s/^  const fileBytes = {};\$/  const fileBytes = {${sizes%, }};/" \
    -e "s/^  const trackFiles = {};\$/  const trackFiles = {${track_table%, }};/" \
    -e "s/^<meta name=\"mirukaro-build\" content=\"unbuilt\">\$/<meta name=\"mirukaro-build\" content=\"$version\">/" \
    "$top/web/index.html" >"$site/index.html"
grep -q "^  const trackFiles = {'" "$site/index.html" || { echo "web/index.html has no track line to fill" >&2; exit 1; }
grep -q "^<meta name=\"mirukaro-build\" content=\"$version\">" "$site/index.html" ||
    { echo "web/index.html has no build line to fill" >&2; exit 1; }
[ -z "${MIRUKARO_WEB_URL:-}" ] || StampWebAddress "$site" "$MIRUKARO_WEB_URL"
# The page as it is sent: its inline scripts minified, its comments dropped.
NODE_PATH=/usr/share/nodejs node "$top/scripts/lib/minify-page.js" "$site/index.html"
# The game's own files are kept at the worker's install; the music as each
# track arrives.
game_json="" music_json=""
for name in "${hashed_files[@]}"; do
    case "$name" in
    track.*) music_json+="\"$name\", " ;;
    *) game_json+="\"$name\", " ;;
    esac
done
sed -e "s/^const version = 'unbuilt';\$/const version = '$version';/" \
    -e "s/^const files = \[\];\$/const files = [${game_json%, }];/" \
    -e "s/^const music = \[\];\$/const music = [${music_json%, }];/" "$top/web/sw.js" >"$site/sw.js"
grep -q "^const version = '$version';" "$site/sw.js" || { echo "web/sw.js has no version line to fill" >&2; exit 1; }
cp "$top/LICENSE" "$site/licences/mirukaro.txt"
{
    echo "The glyphs packed in mirukaro.data (fonts/mirukaro-gothic.glyphs) and in glyphs.data are"
    echo "renderings of \"Mirukaro Gothic\", a subset of IPA Gothic (ipag.ttf,"
    echo "IPAfont 003.03, Debian package fonts-ipafont-gothic): the glyphs of the"
    echo "game's texts and printable ASCII, cut by scripts/web-font.py with fontTools"
    echo "and rendered at the sizes the game draws them by SDL_ttf with FreeType"
    echo "(tools/glyphs.cpp). They are a Derived Program under the IPA Font License"
    echo "below. To render them from the original font instead, build with"
    echo "MIRUKARO_WEB_FONT=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf scripts/build-web.sh"
    echo "(the source of the game and of those programs is the project's repository)."
    echo
    cat /usr/share/doc/fonts-ipafont-gothic/copyright
} >"$site/licences/mirukaro-gothic.txt"
# The libraries' licences (their Debian copyright files) as PACKAGE.copyright.
for licence in "$web_libs/licences/"*.txt; do
    cp "$licence" "$site/licences/$(basename "$licence" .txt).copyright"
done
cp "$build/wasm/mirukaro-replay.js" "$build/wasm/mirukaro-glyphs.js" "$out/"
# What the module's bytes are, by library (for docs/performance.md; the
# symbol map stays out of the site).
/usr/bin/python3 "$top/bench/wasm_sizes.py" "$build/wasm/$page.wasm" "$build/wasm/$page.js.symbols" \
    "$build/wasm/"lib{game,platform_sdl,platform_common,platform_browser,platform_system_common}.a "$web_libs/lib/"lib{png16,z,vorbisfile,vorbis,ogg,SDL2}.a \
    "$(em-config CACHE)/sysroot/lib/wasm32-emscripten/lto/"lib{c,c++-noexcept,c++abi-noexcept,emmalloc,compiler_rt}.a \
    >"$out/wasm-sizes.txt"
# The same default assets, for the replay tool (it runs in a folder of them).
rm -rf "$out/assets"
cp -r "$packed/game" "$out/assets"
cp "$packed/tracks/"*.ogg "$out/assets/"
# Each text file compressed beside itself, with Brotli (NAME.br) and with gzip
# (NAME.gz), for a host that sends those as they are (scripts/serve-web.sh
# does: Brotli to a browser that takes it, else gzip); each only where it saves
# a tenth or more.
find "$site" -type f \( -name '*.html' -o -name '*.js' -o -name '*.wasm' -o -name '*.data' -o -name '*.webmanifest' \
    -o -name '*.txt' -o -name '*.copyright' \) -print0 |
    while IFS= read -r -d '' file; do
        gzip -9 -n -k -f "$file"
        brotli -q 11 -k -f "$file"
        for packed in "$file.gz" "$file.br"; do
            [ "$(($(stat -c %s "$packed") * 10))" -le "$(($(stat -c %s "$file") * 9))" ] || rm "$packed"
        done
    done

echo "web: $site ($(du -sh "$site" | cut -f1)), $out/mirukaro-replay.js"
