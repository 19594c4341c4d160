#!/usr/bin/env bash
# Figures of the browser build (build it first: scripts/build-web.sh) in
# headless Chromium; docs/performance.md keeps the latest.
#   scripts/bench-web.sh [SECONDS]   the pace is watched for 60 s by default
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
(cd "$top/tests/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
exec 3< <(exec "$top/scripts/serve-web.sh" 0)
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
read -r url <&3
NODE_PATH="$top/tests/web/node_modules" node "$top/scripts/bench-web.js" "$url" "$top/build-web/site" "${1:-60}"
