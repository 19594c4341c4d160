#!/usr/bin/env bash
# The real game in a real X window: the window, the title, the arrow, the
# music reaching the device, a second copy refused, and SIGTERM ending it.
source "$(dirname "$0")/lib.sh"
start_x
folder="$(make_folder)"
start_game "$folder"
wait_window

size="$(window_size)"
[ "$size" = 620x480 ] || fail "client area is $size, not 620x480"

screenshot "$work/title.png"
expect_white_text "$work/title.png" 256x64+110+50 "ミルカロ"
expect_white_text "$work/title.png" 120x40+50+200 "Normal"
expect_white_text "$work/title.png" 80x40+50+300 "Hard"
expect_white_text "$work/title.png" 140x40+50+400 "Extreme"
expect_white_text "$work/title.png" 35x40+15+200 "the arrow at Normal"
expect_black "$work/title.png" 35x40+15+300 "no arrow at Hard yet"
expect_black "$work/title.png" 200x200+400+200 "the empty right side"

tap Down
screenshot "$work/hard.png"
expect_white_text "$work/hard.png" 35x40+15+300 "the arrow after Down"
expect_black "$work/hard.png" 35x40+15+200 "the arrow left Normal"

# The title track reaches the audio device.
sleep 1
rms="$(recent_loudness "$folder" 0.5)"
awk -v r="$rms" 'BEGIN { exit !(r > 0.01) }' || fail "the music is silent (RMS $rms)"

# A second copy exits with 255 at once and opens no window.
second="$(make_folder)"
set +e
(cd "$second" && timeout 10 "$MIRUKARO" >/dev/null 2>"$second/stderr.txt")
status=$?
set -e
[ "$status" = 255 ] || fail "a second copy exited with $status, not 255"
[ "$(xdotool search --class '^mirukaro$' | wc -l)" = 1 ] || fail "a second window appeared"
kill -0 "$game_pid" || fail "the first copy died"

# SIGTERM ends the game normally.
kill -TERM "$game_pid"
set +e
wait "$game_pid"
status=$?
set -e
[ "$status" = 0 ] || fail "SIGTERM ended the game with $status, not 0"
echo "title window: passed"
