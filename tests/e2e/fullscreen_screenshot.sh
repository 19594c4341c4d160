#!/usr/bin/env bash
# F12 writes the picture as a PNG without overwriting; F11 toggles desktop
# fullscreen with the picture kept 620 : 480 between black bars.
source "$(dirname "$0")/lib.sh"
start_x
# Fullscreen is the window manager's to grant: run a small one.
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
folder="$(make_folder)"
start_game "$folder"
wait_window

tap F12
tap F12
sleep 0.5
shots=("$folder"/mirukaro-*.png)
[ "${#shots[@]}" -ge 2 ] || fail "two F12 presses gave ${#shots[@]} screenshots"
for shot in "${shots[@]}"; do
    [[ "$(basename "$shot")" =~ ^mirukaro-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.png$ ]] || fail "badly named: $shot"
    [ "$(identify -format '%wx%h' "$shot")" = 620x480 ] || fail "$shot is not 620x480"
done
expect_white_text "${shots[0]}" 256x64+110+50 "ミルカロ in the screenshot"
expect_white_text "${shots[0]}" 35x40+15+200 "the arrow in the screenshot"

tap F11
sleep 0.5
size="$(window_size)"
[ "$size" = 1024x768 ] || fail "F11 gave a $size window, not the 1024x768 screen"
screenshot "$work/full.png"
# 620 x 480 scaled to the screen's height: 992 x 768, with 16-pixel bars at the sides.
expect_black "$work/full.png" 14x768+0+0 "the left bar"
expect_black "$work/full.png" 14x768+1010+0 "the right bar"
expect_white_text "$work/full.png" 400x100+130+80 "ミルカロ in fullscreen"
tap Down
sleep 0.2
screenshot "$work/full-down.png"
expect_white_text "$work/full-down.png" 50x60+30+465 "the arrow at Hard in fullscreen"
tap F11
sleep 0.5
size="$(window_size)"
[ "$size" = 620x480 ] || fail "a second F11 left a $size window"
echo "fullscreen and screenshots: passed"
