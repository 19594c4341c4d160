#!/usr/bin/env bash
# Log.txt with another name (a hard link) or a symlink to a file of the
# player's, on the replay tool (the game's own code, headless; on Windows the
# .exe under Wine, through MIRUKARO_REPLAY): the log is a new file of its own,
# and the player's file keeps its bytes and its name.
set -euo pipefail
: "${MIRUKARO_REPLAY:?path of mirukaro-replay}"
: "${MIRUKARO_ASSETS_DIR:?folder of default assets}"
work="$(mktemp -d /tmp/mirukaro-log-links-XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
printf '2 Down\n4 Return\n' >"$work/hard.keys"

kinds="hard symbolic"
# Under Wine a Unix symlink looks like a plain file to the Windows program.
[ -n "${MIRUKARO_WINE_EXE:-}" ] && kinds=hard && echo "note: under Wine only the hard link is tried" >&2
for kind in $kinds; do
    folder="$work/$kind"
    mkdir "$folder"
    cp -r "$MIRUKARO_ASSETS_DIR"/. "$folder"/
    printf 'notes of the player\n' >"$work/$kind-notes.txt"
    if [ "$kind" = hard ]; then ln "$work/$kind-notes.txt" "$folder/Log.txt"; else ln -s "$work/$kind-notes.txt" "$folder/Log.txt"; fi
    (cd "$folder" && "$MIRUKARO_REPLAY" --write-files --seed 1 --frames 200 --keys "$work/hard.keys" >"$work/$kind.trace" 2>/dev/null) ||
        fail "a $kind-linked log stopped the game"
    grep -q '^state 200 ' "$work/$kind.trace" || fail "with a $kind-linked log the game did not play on"
    [ "$(cat "$work/$kind-notes.txt")" = "notes of the player" ] || fail "the log was written through its $kind link"
    [ "$(stat -c %h "$work/$kind-notes.txt")" = 1 ] || fail "Log.txt still names the player's file"
    [ -L "$folder/Log.txt" ] && fail "Log.txt is still a link"
    iconv -f UTF-16 -t UTF-8 "$folder/Log.txt" | tr -d '\0' | grep -q "headless platform" || fail "no log was written in place of the $kind link"
done
echo "log links: passed"
