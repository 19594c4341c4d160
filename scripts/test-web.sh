#!/usr/bin/env bash
# Builds the browser game (scripts/build-web.sh) and runs its tests: the baked
# glyphs against SDL_ttf's drawing, the golden
# replays and the replay tool's command line on node, replays across the Linux
# and the node replay tool, and the page itself in headless Chromium on
# 127.0.0.1 (tests/web, driven by puppeteer-core: the page, its replays, its
# storage when things go wrong, the page on the board, the board's page with
# the site). MIRUKARO_WEB_OUT as for build-web.sh.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/debian-source.sh
source "$top/scripts/lib/debian-source.sh"
InstallDebianPackages chromium nodejs
command -v npm >/dev/null || InstallDebianPackages npm
bash "$top/scripts/build-web.sh"
out="${MIRUKARO_WEB_OUT:-$top/build-web}"
export MIRUKARO_WEB_SITE="$out/site"

work="$(mktemp -d /tmp/mirukaro-web-test-XXXXXX)"
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\nexec node "%s" "$@"\n' "$out/mirukaro-replay.js" >"$work/mirukaro-replay"
chmod +x "$work/mirukaro-replay"
export MIRUKARO_REPLAY="$work/mirukaro-replay" MIRUKARO_ASSETS_DIR="$out/assets"
# node opens /dev/null in place of a standard stream started closed, before
# the tool runs: a closed stdout cannot be told there (replay_cli.sh).
export MIRUKARO_REPLAY_ON_NODE=1
bash "$top/tests/golden/run_golden.sh"
bash "$top/tests/replay_cli.sh"

# The baked glyphs draw every text the page can draw as SDL_ttf draws it from
# the font, pixel for pixel (tools/glyphs.cpp).
glyphs="$out/glyphs"
for pair in texts.txt:mirukaro-gothic.glyphs texts-later.txt:mirukaro-gothic-later.glyphs; do
    node --no-experimental-fetch "$out/mirukaro-glyphs.js" --check "$glyphs/mirukaro-gothic.ttf" \
        "$glyphs/${pair%%:*}" "$glyphs/${pair#*:}"
done

# A replay made by the Linux replay tool verifies on node with the same passes,
# one made on node verifies on Linux, and the two tools write the same bytes.
# The Linux tool is MIRUKARO_LINUX_REPLAY, else the one beside the Linux
# mirukaro-assets that the build used.
linux_replay="${MIRUKARO_LINUX_REPLAY:-}"
if [ -z "$linux_replay" ]; then
    # shellcheck source=lib/assets-tool.sh
    source "$top/scripts/lib/assets-tool.sh"
    FindAssetsTool
    linux_replay="$(dirname "$assets_tool")/mirukaro-replay"
fi
mkdir "$work/cross"
cp -r "$out/assets/." "$work/cross/"
printf '5 Return\n20-200 Down\n210-400 Up\n410-600 Down\n610-800 Up\n810-1000 Down\n' >"$work/cross/moves.keys"
(
    cd "$work/cross"
    "$linux_replay" --seed 11 --frames 2000 --keys moves.keys --record linux.mkr >/dev/null
    "$MIRUKARO_REPLAY" --seed 11 --frames 2000 --keys moves.keys --record node.mkr >/dev/null
    linux="$("$linux_replay" --verify linux.mkr)"
    [ "$("$MIRUKARO_REPLAY" --verify linux.mkr)" = "$linux" ] || { echo "FAIL: node's --verify of the Linux replay is not '$linux'" >&2; exit 1; }
    [ "$("$linux_replay" --verify node.mkr)" = "$linux" ] || { echo "FAIL: Linux's --verify of the node replay is not '$linux'" >&2; exit 1; }
    cmp linux.mkr node.mkr || { echo "FAIL: the Linux and the node replay tools wrote different replays" >&2; exit 1; }
    echo "replays across Linux and node: $linux"
    # The one the Linux game made in its window (tests/e2e/replays.sh), when that ran.
    game="$(dirname "$linux_replay")/cross-replays"
    if [ -f "$game/linux-game.mkr" ]; then
        [ "$("$MIRUKARO_REPLAY" --verify "$game/linux-game.mkr")" = "$(cat "$game/linux-game.verified")" ] ||
            { echo "FAIL: node's --verify of the Linux game's replay is not '$(cat "$game/linux-game.verified")'" >&2; exit 1; }
        echo "the Linux game's replay on node: $(cat "$game/linux-game.verified")"
    fi
)
# The page watches the Linux one too (tests/web/replays_test.js).
export MIRUKARO_WEB_REPLAY="$work/cross/linux.mkr"
MIRUKARO_WEB_REPLAY_PASSES="$("$linux_replay" --verify "$MIRUKARO_WEB_REPLAY" | sed -n 's/.* frames=//p')"
export MIRUKARO_WEB_REPLAY_PASSES

# The page on the board (tests/web/board_test.js) and the board's page
# (tests/web/board_page_test.js, with entries the Linux tool plays): the Linux
# mirukaro-board of the same build, unless named.
export MIRUKARO_LINUX_REPLAY="$linux_replay"
export MIRUKARO_BOARD="${MIRUKARO_BOARD:-$(dirname "$linux_replay")/board/mirukaro-board}"

(cd "$top/tests/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
# One file at a time: each runs a Chromium of its own.
node --test --test-concurrency=1 "$top/tests/web/"
