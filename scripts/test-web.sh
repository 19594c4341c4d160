#!/usr/bin/env bash
# Builds the browser game (scripts/build-web.sh) and runs its tests: the golden
# replays and the replay tool's command line on node, and the page itself in
# headless Chromium on 127.0.0.1 (tests/web, driven by puppeteer-core).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=debian-source.sh
source "$top/scripts/debian-source.sh"
InstallDebianPackages chromium nodejs
command -v npm >/dev/null || InstallDebianPackages npm
bash "$top/scripts/build-web.sh"
out="$top/build-web"

work="$(mktemp -d /tmp/mirukaro-web-test-XXXXXX)"
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\nexec node "%s" "$@"\n' "$out/mirukaro-replay.js" >"$work/mirukaro-replay"
chmod +x "$work/mirukaro-replay"
export MIRUKARO_REPLAY="$work/mirukaro-replay" MIRUKARO_ASSETS_DIR="$out/assets"
bash "$top/tests/golden/run_golden.sh"
bash "$top/tests/replay_cli.sh"

(cd "$top/tests/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
node --test "$top/tests/web/"
