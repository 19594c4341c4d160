#!/usr/bin/env bash
# Taking the focus away freezes the game and its music; giving it back
# resumes both.
source "$(dirname "$0")/lib.sh"
start_x
folder="$(make_folder)"
start_game "$folder"
wait_window
sleep 0.5
expect_sound "$folder" 0.3 "no music before the pause"
tap Return  # an attempt on Normal: the bullets fly

root="$(xwininfo -root | awk '/Window id:/ {print $4}')"
xdotool windowfocus "$root"
sleep 0.8
screenshot "$work/paused1.png"
sleep 1
screenshot "$work/paused2.png"
[ "$(compare -metric AE "$work/paused1.png" "$work/paused2.png" null: 2>&1)" = 0 ] ||
    fail "the picture changed while the window had no focus"
rms="$(recent_loudness "$folder" 0.5)"
awk -v r="$rms" 'BEGIN { exit !(r == 0) }' || fail "the music went on while paused (RMS $rms)"
log_text "$folder" | grep -q paused || fail "the pause was not logged"

xdotool windowfocus "$window"
sleep 0.8
screenshot "$work/resumed.png"
[ "$(compare -metric AE "$work/paused2.png" "$work/resumed.png" null: 2>&1)" != 0 ] ||
    fail "the game did not resume with the focus"
expect_sound "$folder" 0.3 "the music did not resume"
kill -0 "$game_pid" || fail "the game died"
echo "pause: passed"
