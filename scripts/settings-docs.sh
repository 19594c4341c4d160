#!/usr/bin/env bash
# Writes the lists of settings in README.md, packaging/mirukaro.6 and
# packaging/windows/README.txt from the game's own table, as settings-docs
# prints them, between each document's marker lines (the Windows README's are
# left out of the zip). With --check it writes nothing and fails, showing the
# difference, where a document's list is not the table's: the test command
# runs it so. settings-docs is $MIRUKARO_SETTINGS_DOCS, or built in
# ${MIRUKARO_BUILD:-build}.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
check=0
[ "${1:-}" = --check ] && check=1
tool="${MIRUKARO_SETTINGS_DOCS:-}"
if [ -z "$tool" ]; then
    build="${MIRUKARO_BUILD:-$top/build}"
    cmake --build "$build" --target settings-docs >/dev/null
    tool="$build/tests/settings-docs"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failed=0
# document, the tool's name for its list, its opening and closing marker lines
while IFS='|' read -r document format opening closing; do
    path="$top/$document"
    "$tool" "$format" >"$work/list"
    if [ "$(grep -cxF -e "$opening" -e "$closing" "$path")" != 2 ]; then
        echo "$document: no lines '$opening' and '$closing' around its list of settings" >&2
        failed=1
        continue
    fi
    # (through the environment: awk -v would read the backslash of roff's comments)
    opening="$opening" closing="$closing" list="$work/list" awk '
        $0 == ENVIRON["closing"] { inside = 0 }
        !inside { print }
        $0 == ENVIRON["opening"] { while ((getline line < ENVIRON["list"]) > 0) print line; inside = 1 }
    ' "$path" >"$work/written"
    if [ "$check" = 1 ]; then
        if ! diff -u "$path" "$work/written" >"$work/diff"; then
            echo "$document: its list of settings is not the game's table (scripts/settings-docs.sh writes it):" >&2
            cat "$work/diff" >&2
            failed=1
        fi
    elif ! cmp -s "$path" "$work/written"; then
        cp "$work/written" "$path"
        echo "wrote the settings in $document"
    fi
done <<'EOF'
README.md|readme|<!-- The settings: scripts/settings-docs.sh writes them from the game's table. -->|<!-- The settings end. -->
packaging/mirukaro.6|man|.\" The settings: scripts/settings-docs.sh writes them from the game's table.|.\" The settings end.
packaging/windows/README.txt|windows|%% The settings: scripts/settings-docs.sh writes them from the game's table.|%% The settings end.
EOF
[ "$failed" = 0 ] && [ "$check" = 1 ] && echo "settings in the documents: as the table has them"
exit "$failed"
