#!/usr/bin/env bash
# Figures of the browser build in headless Chromium; docs/performance.md keeps
# the latest. Builds its own page first (scripts/build-web.sh with
# MIRUKARO_WEB_BENCH=1: the game with each pass's times kept for the page).
# Then it counts the cadence of Extreme attempts on display frames (quiet, then
# with busy processes beside it), makes cold loads under Fast 4G and 3G, and
# runs Lighthouse as a phone; first it prints the module's bytes by library.
#   scripts/bench-web.sh [SECONDS [LOADS]]   the pace is watched for 60 s by
#                                            default (0: only the loads), and each
#                                            network has 5 loads (0: no loads)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
MIRUKARO_WEB_BENCH=1 bash "$top/scripts/build-web.sh" >&2
site="$top/build-web-bench/site"
# The module's bytes by library, as the build measured them.
cat "$top/build-web-bench/wasm-sizes.txt"
(cd "$top/tests/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
exec 3< <(MIRUKARO_WEB_SITE="$site" exec "$top/scripts/serve-web.sh" 0)
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
read -r url <&3
NODE_PATH="$top/tests/web/node_modules" node "$top/bench/web_bench.js" "$url" "$site" "${1:-60}" "${2:-5}"
