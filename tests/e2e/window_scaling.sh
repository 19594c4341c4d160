#!/usr/bin/env bash
# The window follows the desktop's DPI (Xft.dpi), and the picture is scaled
# to the window, letterboxed when its proportion differs.
source "$(dirname "$0")/lib.sh"
start_x
printf 'Xft.dpi:\t144\n' >"$work/resources"
xrdb -nocpp -merge "$work/resources"
folder="$(make_folder)"
start_game "$folder"
wait_window
size="$(window_size)"
[ "$size" = 930x720 ] || fail "at 144 DPI the window is $size, not 930x720"
screenshot "$work/large.png"
expect_white_text "$work/large.png" 384x96+165+75 "ミルカロ at 1.5 times"
expect_white_text "$work/large.png" 180x60+75+300 "Normal at 1.5 times"

# Wider than 620 : 480: black bars at the sides, the picture centred between them.
xdotool windowsize "$window" 1000 480
sleep 0.5
screenshot "$work/wide.png"
expect_black "$work/wide.png" 180x480+0+0 "the left bar"
expect_black "$work/wide.png" 180x480+820+0 "the right bar"
expect_white_text "$work/wide.png" 256x64+300+50 "ミルカロ between the bars"
echo "window scaling: passed"
