#!/usr/bin/env bash
# Log.txt and the window's names: both title properties read "ゲーム", so tools
# that match on the legacy WM_NAME find the window; a second copy started in
# the same folder exits 255 and leaves the first copy's Log.txt alone; a
# symlink in Log.txt's place is replaced, never written through.
source "$(dirname "$0")/lib.sh"
start_x

folder="$(make_folder)"
start_game "$folder"
wait_window  # it checks _NET_WM_NAME
name="$(xprop -id "$window" WM_NAME)"
[[ "$name" == *'= "ゲーム"' ]] || fail "WM_NAME is not ゲーム: $name"
[ "$(xdotool search --name '^ゲーム$' | head -n 1)" = "$window" ] || fail "xdotool search --name ゲーム does not find the window"

# A second copy in the same folder, as two clicks in a menu would start it.
sleep 0.5
cp "$folder/Log.txt" "$work/first-log.txt"
set +e
(cd "$folder" && LANG=C.UTF-8 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/second.raw" \
    timeout 10 "$MIRUKARO" >/dev/null 2>"$work/second.err")
status=$?
set -e
[ "$status" = 255 ] || fail "the second copy exited with $status, not 255"
grep -q "already running" "$work/second.err" || fail "the second copy did not say why: $(cat "$work/second.err")"
kill -0 "$game_pid" || fail "the first copy died"
kill -TERM "$game_pid"; wait "$game_pid" || fail "the first copy ended badly"
cmp -s -n "$(stat -c %s "$work/first-log.txt")" "$work/first-log.txt" "$folder/Log.txt" ||
    fail "the second copy changed the first copy's Log.txt"
log_text "$folder" | grep -q "ended" || fail "the first copy's log lost its end"
if log_text "$folder" | grep -q "already running"; then fail "the second copy wrote into the first copy's Log.txt"; fi

# Log.txt as a symlink to a file of the player's: the file is left as it was,
# and Log.txt becomes a file of its own.
folder="$(make_folder)"
echo "the player's own notes" >"$work/notes.txt"
ln -s "$work/notes.txt" "$folder/Log.txt"
start_game "$folder"
wait_window
kill -TERM "$game_pid"; wait "$game_pid" || fail "the game ended badly with a linked Log.txt"
[ "$(cat "$work/notes.txt")" = "the player's own notes" ] || fail "the link's target was written"
[ -f "$folder/Log.txt" ] && [ ! -L "$folder/Log.txt" ] || fail "Log.txt is still a link"
log_text "$folder" | grep -q "ended" || fail "the new Log.txt holds no log"
echo "log and window names: passed"
