#!/usr/bin/env bash
# Cross-builds Mirukaro for 64-bit Windows with MinGW-w64.
# Installs the Debian packages that are missing, builds the libraries from
# Debian's own sources once into a cache (lib/windows-libraries.sh), then the game,
# the replay tool and the Windows tests, and packs the zip players download.
# Writes build-windows/mirukaro-VERSION-windows-x64.zip and its .sha256, the
# same bytes from every build of one commit.
#   MIRUKARO_WINDOWS_BUILD  the build folder (default build-windows)
#   MIRUKARO_CACHE          the cache folder (see lib/debian-source.sh)
#   MIRUKARO_ASSETS_TOOL    a Linux-built mirukaro-assets (else one is built, see lib/assets-tool.sh)
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/debian-source.sh
source "$top/scripts/lib/debian-source.sh"
out="${MIRUKARO_WINDOWS_BUILD:-$top/build-windows}"
toolchain="$top/cmake/mingw-w64-x86_64.cmake"
jobs="$(nproc)"
mingw=x86_64-w64-mingw32
# Dates in what is built come from the commit, so that two builds of it are
# the same bytes (the programs carry no link time: cmake/windows.cmake).
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 315532800)}"
export SOURCE_DATE_EPOCH

InstallDebianPackages cmake make pkg-config g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev fonts-ipafont-gothic m4 python3 python3-fonttools
font_source=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
font_licence=/usr/share/doc/fonts-ipafont-gothic/copyright

# shellcheck source=lib/windows-libraries.sh
source "$top/scripts/lib/windows-libraries.sh"

# The default assets and the icon come from the Linux-built mirukaro-assets.
# shellcheck source=lib/assets-tool.sh
source "$top/scripts/lib/assets-tool.sh"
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

# The bundled face: IPAGothic cut to the glyphs of the texts the game and its
# platform can draw, renamed as its licence asks (as the browser's is).
font="$out/mirukaro-gothic.ttf"
/usr/bin/python3 "$top/scripts/web-font.py" "$font_source" "$font" "$top"/game/*.cpp "$top"/game/texts.h "$top"/platform/common/*.cpp \
    "$top"/platform/sdl/*.cpp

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
# The threads of the programs are MinGW-w64's winpthreads, linked in: its
# notices from the Debian package's copyright, with the licences they name.
mingw_copyright=/usr/share/doc/mingw-w64-x86-64-dev/copyright
{
    echo "winpthreads (MinGW-w64), linked into mirukaro.exe and mirukaro-replay.exe."
    echo "From $mingw_copyright:"
    echo
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /^Files: mingw-w64-libraries\/winpthreads/ && !/tests_pthread/ || /^License: (expat|BSD-3-clause|public-domain)\n/' \
        "$mingw_copyright"
} >"$stage/mirukaro/licences/winpthreads.txt"
grep -q "Lockless Inc" "$stage/mirukaro/licences/winpthreads.txt" || { echo "no winpthreads notice in $mingw_copyright" >&2; exit 1; }

# Only DLLs that every Windows 10 has.
system_dlls='^(kernel32|user32|gdi32|winmm|imm32|ole32|oleaut32|shell32|version|setupapi|advapi32|bcrypt|winhttp|msvcrt|ucrtbase|api-ms-win-crt-.*)\.dll$'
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
rm -f "$zip" "$zip.sha256"
# The same bytes from every build of a commit: the entries in one order, each
# dated at the commit, with only its name, permissions and contents. Python's
# zip marks the Japanese names as UTF-8, as Windows' own unzip wants them.
python3 - "$stage" mirukaro "$zip" "$SOURCE_DATE_EPOCH" <<'PYTHON'
import os, sys, time, zipfile
stage, top, target, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
date = time.gmtime(max(epoch, 315532800))[:6]  # a zip's dates start in 1980
names = []
for folder, folders, files in os.walk(os.path.join(stage, top)):
    names.append(os.path.relpath(folder, stage) + "/")
    names.extend(os.path.relpath(os.path.join(folder, name), stage) for name in files)
with zipfile.ZipFile(target, "w") as archive:
    for name in sorted(names, key=lambda n: n.encode()):
        path = os.path.join(stage, name)
        entry = zipfile.ZipInfo(name.replace(os.sep, "/"), date)
        entry.create_system = 3  # Unix, so that the permissions are read
        if name.endswith("/"):
            entry.external_attr = (0o40755 << 16) | 0x10
            archive.writestr(entry, b"")
        else:
            entry.external_attr = (0o100755 if os.access(path, os.X_OK) else 0o100644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(entry, source.read(), compresslevel=9)
PYTHON
(cd "$out" && sha256sum "$(basename "$zip")" >"$(basename "$zip").sha256")
echo "Windows build: $zip ($(stat -c %s "$zip") bytes, SHA-256 $(cut -d ' ' -f 1 "$zip.sha256"))"
