#!/usr/bin/env bash
# Replays each key file in a fresh folder of default assets and compares the
# trace with the one kept beside it. UPDATE_GOLDEN=1 rewrites the kept traces.
set -euo pipefail
: "${MIRUKARO_REPLAY:?path of mirukaro-replay}"
: "${MIRUKARO_ASSETS_DIR:?folder of default assets}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/mirukaro-golden-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failed=0
for keys in "$here"/*.keys; do
    name="$(basename "$keys" .keys)"
    read -r -a args < <(sed -n 's/^# args: //p' "$keys" | head -n 1)
    folder="$work/$name"
    mkdir -p "$folder"
    cp -r "$MIRUKARO_ASSETS_DIR"/. "$folder"/
    (cd "$folder" && "$MIRUKARO_REPLAY" "${args[@]}" --keys "$keys" >"$work/$name.trace" 2>"$work/$name.err")
    if [ "${UPDATE_GOLDEN:-0}" = 1 ]; then
        cp "$work/$name.trace" "$here/$name.trace"
    elif ! diff -q "$here/$name.trace" "$work/$name.trace" >/dev/null; then
        echo "FAIL: $name differs from its kept trace:" >&2
        diff "$here/$name.trace" "$work/$name.trace" | head -n 20 >&2
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "golden replays: passed"
exit "$failed"
