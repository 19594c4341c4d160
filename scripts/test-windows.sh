#!/usr/bin/env bash
# Builds the Windows game (scripts/build-windows.sh) and runs its tests under
# Wine and Xvfb: a fresh Wine prefix each run, whose server is kept running
# while the tests run (each Wine process starts in a fraction of a second then,
# not in three) and stopped after. Then builds again and expects the same zip.
#   MIRUKARO_WINDOWS_BUILD  the build folder (default build-windows)
#   MIRUKARO_LINUX_REPLAY   the Linux mirukaro-replay, for replays crossing
#                           systems (default: beside MIRUKARO_ASSETS_TOOL, else build/)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/debian-source.sh
source "$top/scripts/lib/debian-source.sh"
InstallDebianPackages wine wine64 xvfb xauth xdotool x11-utils imagemagick sox unzip locales
bash "$top/scripts/build-windows.sh"
out="${MIRUKARO_WINDOWS_BUILD:-$top/build-windows}"
# Replays recorded on Linux verify under Wine and the other way round: the
# Linux replay tool beside the Linux mirukaro-assets, unless named.
if [ -z "${MIRUKARO_LINUX_REPLAY:-}" ] && [ -n "${MIRUKARO_ASSETS_TOOL:-}" ]; then
    MIRUKARO_LINUX_REPLAY="$(dirname "$MIRUKARO_ASSETS_TOOL")/mirukaro-replay"
fi
export MIRUKARO_LINUX_REPLAY="${MIRUKARO_LINUX_REPLAY:-$top/build/mirukaro-replay}"

# One X server for the whole run: Wine's desktop process, started with the
# prefix, keeps the display it was started on.
work="$(mktemp -d /tmp/mirukaro-wine-XXXXXX)"
xvfb_pid=""
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && xdpyinfo -display ":$(head -n 1 "$work/display")" >/dev/null 2>&1 && break
    sleep 0.1
done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# Wine gives Windows' language of the interface from the locale, and names
# files in its character set: the tests' Japanese and English locales are made
# here (no root needed), since a system may have none but C.
export MIRUKARO_LOCALES="$work/locales"
mkdir -p "$MIRUKARO_LOCALES"
for locale in ja_JP en_US; do
    localedef -i "$locale" -f UTF-8 "$MIRUKARO_LOCALES/$locale.UTF-8" 2>/dev/null || echo "no $locale.UTF-8 locale for Wine" >&2
done
wineserver --persistent
wineboot --init >/dev/null 2>&1
ctest --test-dir "$out/cmake" --output-on-failure -j"$(nproc)" --timeout 600

# Two builds of one commit give the same zip: the programs linked again and
# the zip made again from a fresh install, against the first build's bytes.
version="$(cat "$out/cmake/windows/version.txt")"
zip="$out/mirukaro-$version-windows-x64.zip"
(cd "$out" && sha256sum -c --quiet "$(basename "$zip").sha256") || { echo "the zip's .sha256 does not match it" >&2; exit 1; }
listing="$(unzip -l "$zip")"
for entry in mirukaro/licences/winpthreads.txt mirukaro/licences/mirukaro-gothic.ttf.txt mirukaro/mirukaro-gothic.ttf; do
    grep -q " $entry\$" <<<"$listing" || { echo "the zip holds no $entry" >&2; exit 1; }
done
unzip -p "$zip" mirukaro/README.txt | grep -q "Mirukaro (ミルカロ) $version for Windows" ||
    { echo "the zip's README.txt does not name version $version" >&2; exit 1; }
! unzip -p "$zip" mirukaro/README.txt | grep -q '%%' || { echo "the zip's README.txt keeps its lines of %%" >&2; exit 1; }
cp "$zip" "$work/first.zip"
rm -f "$out"/cmake/*.exe
bash "$top/scripts/build-windows.sh" >/dev/null
if ! cmp "$work/first.zip" "$zip"; then
    echo "two builds of one commit gave different zips" >&2
    exit 1
fi
echo "the zip is the same bytes when built again: $(cut -d ' ' -f 1 "$zip.sha256")"
