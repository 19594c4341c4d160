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

expect_title_then_down

# The title track reaches the audio device.
sleep 1
expect_sound "$folder" 0.5 "the music is silent"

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
