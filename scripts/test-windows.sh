#!/usr/bin/env bash
# Builds the Windows game (scripts/build-windows.sh) and runs its tests under
# Wine and Xvfb: a fresh Wine prefix each run, whose server is kept running
# while the tests run (each Wine process starts in a fraction of a second then,
# not in three) and stopped after.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=debian-source.sh
source "$top/scripts/debian-source.sh"
InstallDebianPackages wine wine64 xvfb xauth xdotool x11-utils imagemagick sox
bash "$top/scripts/build-windows.sh"
out="${MIRUKARO_WINDOWS_BUILD:-$top/build-windows}"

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
wineserver --persistent
wineboot --init >/dev/null 2>&1
ctest --test-dir "$out/cmake" --output-on-failure -j"$(nproc)" --timeout 600
