#!/usr/bin/env bash
# Taking the focus away freezes the game and its music, and a notice over
# the picture says so; giving it back resumes both, without the notice.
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
expect_white_text "$work/paused2.png" 80x16+270+8 "the pause's notice"

xdotool windowfocus "$window"
sleep 0.8
screenshot "$work/resumed.png"
[ "$(compare -metric AE "$work/paused2.png" "$work/resumed.png" null: 2>&1)" != 0 ] ||
    fail "the game did not resume with the focus"
# (the notice's box is the overlay's grey, which no sprite has)
[ "$(convert "$work/resumed.png" -crop 120x32+250+0 +repage txt:- | grep -ci '#181818')" = 0 ] ||
    fail "the pause's notice stayed after the pause"
expect_sound "$folder" 0.3 "the music did not resume"
kill -0 "$game_pid" || fail "the game died"
echo "pause: passed"
