#!/usr/bin/env bash
# Compares the pictures of two builds of the page, pixel for pixel
# (bench/web_pictures.js): each site is served in turn and shows the same
# screens and replay; the lines that differ are printed, and the exit status
# is 1 if any does.
#   bench/web-pictures.sh SITE SITE REPLAY.mkr
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# = 3 ] || { echo "usage: web-pictures.sh SITE SITE REPLAY.mkr" >&2; exit 2; }
(cd "$top/tests/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
work="$(mktemp -d /tmp/mirukaro-pictures-XXXXXX)"
trap 'rm -rf "$work"' EXIT
for which in 1 2; do
    site="$(cd "${!which}" && pwd)"
    exec 3< <(MIRUKARO_WEB_SITE="$site" exec "$top/scripts/serve-web.sh" 0)
    server=$!
    read -r url <&3
    SHOTS="${SHOTS:+$SHOTS/$which}" NODE_PATH="$top/tests/web/node_modules" \
        node "$top/bench/web_pictures.js" "$url" "$3" >"$work/$which.txt" || { kill "$server"; exit 1; }
    kill "$server"
    exec 3<&-
done
if diff "$work/1.txt" "$work/2.txt" >"$work/diff.txt"; then
    echo "the same pictures in every step:"
    sed -E 's/^([^:]*: [^:]*): ([0-9]+) .*/  \1: \2 pictures/' "$work/1.txt"
else
    cat "$work/diff.txt"
    exit 1
fi
