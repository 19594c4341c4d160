#!/usr/bin/env bash
# Cross-builds Mirukaro for 64-bit Windows with MinGW-w64.
# Installs the Debian packages that are missing, builds the libraries from
# Debian's own sources once into a cache (windows-libraries.sh), then the game,
# the replay tool and the Windows tests, and packs the zip players download.
# Writes build-windows/mirukaro-VERSION-windows-x64.zip.
#   MIRUKARO_WINDOWS_BUILD  the build folder (default build-windows)
#   MIRUKARO_CACHE          the cache folder (see debian-source.sh)
#   MIRUKARO_ASSETS_TOOL    a Linux-built mirukaro-assets (else one is built, see assets-tool.sh)
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=debian-source.sh
source "$top/scripts/debian-source.sh"
out="${MIRUKARO_WINDOWS_BUILD:-$top/build-windows}"
toolchain="$top/cmake/mingw-w64-x86_64.cmake"
jobs="$(nproc)"
mingw=x86_64-w64-mingw32

InstallDebianPackages cmake make pkg-config g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev fonts-ipafont-gothic m4
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
font_licence=/usr/share/doc/fonts-ipafont-gothic/copyright

# shellcheck source=windows-libraries.sh
source "$top/scripts/windows-libraries.sh"

# The default assets and the icon come from the Linux-built mirukaro-assets.
# shellcheck source=assets-tool.sh
source "$top/scripts/assets-tool.sh"
FindAssetsTool
mkdir -p "$out"
rm -rf "$out/assets" "$out/icons"
"$assets_tool" "$out/assets" >/dev/null
"$assets_tool" --icons "$out/icons" >/dev/null

# An .ico of the PNG icons, largest last (Windows picks by size).
# le16 and le32 print a number as the escapes of its little-endian bytes.
le16() { printf '\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { printf '\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
MakeIcon() {
    local ico="$1" pngs=() size offset length header=""
    for size in 16 24 32 48 64 128 256; do
        if [ -f "$out/icons/hicolor/${size}x$size/apps/mirukaro.png" ]; then
            pngs+=("$out/icons/hicolor/${size}x$size/apps/mirukaro.png")
        fi
    done
    [ ${#pngs[@]} -gt 0 ] || { echo "no PNG icons in $out/icons" >&2; return 1; }
    header="$(le16 0)$(le16 1)$(le16 ${#pngs[@]})"
    offset=$((6 + 16 * ${#pngs[@]}))
    for png in "${pngs[@]}"; do
        size="$(basename "$(dirname "$(dirname "$png")")")"
        size="${size%%x*}"
        length="$(stat -c %s "$png")"
        # width, height (0 for 256), no palette, planes 1, 32 bits, length, offset
        header+="$(printf '\\x%02x' $((size & 255)) $((size & 255)))\\x00\\x00"
        header+="$(le16 1)$(le16 32)$(le32 "$length")$(le32 "$offset")"
        offset=$((offset + length))
    done
    { printf "$header"; cat "${pngs[@]}"; } >"$ico"
}
MakeIcon "$out/mirukaro.ico"

# The game, the replay tool and the Windows tests.
build="$out/cmake"
stage="$out/stage"
# A build set up for other libraries would keep their paths in its cache.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx "MIRUKARO_WINDOWS_LIBS:UNINITIALIZED=$libs" "$build/CMakeCache.txt"; then
    rm -rf "$build"
fi
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMIRUKARO_WINDOWS_LIBS="$libs" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRUKARO_WINDOWS_ICON="$out/mirukaro.ico" \
    -DMIRUKARO_WINDOWS_ASSETS="$out/assets" -DMIRUKARO_WINDOWS_FONT="$font" \
    -DMIRUKARO_WINDOWS_FONT_LICENCE="$font_licence" -DMIRUKARO_WINDOWS_LICENCES="$libs/licences" \
    -DMIRUKARO_WINDOWS_STAGE="$stage/mirukaro" >/dev/null
cmake --build "$build" -j"$jobs"
rm -rf "$stage"
cmake --install "$build" --prefix "$stage/mirukaro" --strip >/dev/null

# Only DLLs that every Windows 10 has.
system_dlls='^(kernel32|user32|gdi32|winmm|imm32|ole32|oleaut32|shell32|version|setupapi|advapi32|msvcrt|ucrtbase|api-ms-win-crt-.*)\.dll$'
for exe in "$stage"/mirukaro/*.exe; do
    imports="$("$mingw-objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')"
    others="$(grep -vE "$system_dlls" <<<"$imports" || true)"
    if [ -n "$others" ]; then
        echo "$(basename "$exe") imports DLLs that Windows may not have: $others" >&2
        exit 1
    fi
done

version="$(cat "$build/windows/version.txt")"
zip="$out/mirukaro-$version-windows-x64.zip"
rm -f "$zip"
# CMake's zip marks the Japanese names as UTF-8, as Windows' own unzip wants them.
(cd "$stage" && cmake -E tar cf "$zip" --format=zip mirukaro)
echo "Windows build: $zip ($(stat -c %s "$zip") bytes)"
