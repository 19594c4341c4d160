#!/usr/bin/env bash
# mirukaro.exe on SDL's default renderer under Wine (Direct3D 9, which empties
# its target textures on every resize): the still screens (the title, the
# result, the erase question) show their text again after F11, F11 back, and
# a resize and back, and F12 then saves the picture. Needs
# MIRUKARO_WINDOWS_STAGE, WINEPREFIX and DISPLAY, as scripts/test-windows.sh sets them.
source "$(dirname "$0")/game_lib.sh"
shots="${MIRUKARO_TEST_SHOTS:-$work}"

# Fails unless WxH+X+Y of the 620x480 picture holds white text in a window
# whose client area shows it at scale (letterboxed by left and top).
expect_text_scaled() {
    local shot="$1" area="$2" scale="$3" left="$4" top="$5" what="$6" scaled
    scaled="$(awk -v a="$area" -v s="$scale" -v l="$left" -v t="$top" 'BEGIN {
        split(a, p, /[x+]/); printf "%dx%d+%d+%d", p[1] * s, p[2] * s, p[3] * s + l, p[4] * s + t }')"
    expect_white_text "$shot" "$scaled" "$what"
}

# The screen now shown, still for a second, through F11, F11, a resize and
# back: its text at area each time.
check_screen() {
    local name="$1" area="$2" what="$3"
    sleep 1
    tap F11
    sleep 1
    [ "$(window_size)" = 1024x768 ] || fail "$name: F11 did not fill the screen: $(window_size)"
    screenshot "$shots/windows-redraw-$name-fullscreen.png"
    # 620x480 at 1.6 is 992x768, 16 pixels from the left.
    expect_text_scaled "$shots/windows-redraw-$name-fullscreen.png" "$area" 1.6 16 0 "$what in fullscreen"
    tap F11
    sleep 1
    [ "$(window_size)" = 620x480 ] || fail "$name: F11 again did not give the window back: $(window_size)"
    screenshot "$shots/windows-redraw-$name-window.png"
    expect_white_text "$shots/windows-redraw-$name-window.png" "$area" "$what after fullscreen"
    xdotool windowsize "$window" 930 720
    sleep 1
    [ "$(window_size)" = 930x720 ] || fail "$name: the window was not resized: $(window_size)"
    screenshot "$shots/windows-redraw-$name-resized.png"
    expect_text_scaled "$shots/windows-redraw-$name-resized.png" "$area" 1.5 0 0 "$what resized"
    xdotool windowsize "$window" 620 480
    sleep 1
    screenshot "$shots/windows-redraw-$name-back.png"
    expect_white_text "$shots/windows-redraw-$name-back.png" "$area" "$what resized back"
}

folder="$(make_folder)"
start_game "$folder"
wait_window
renderer="$(log_text "$folder" | sed -n 's/.*renderer //p' | head -n 1 | tr -d '\r')"
[ "$renderer" = direct3d ] || fail "the default renderer is '$renderer', not direct3d"

check_screen title 256x64+110+50 "ミルカロ"
# F12 on the still title after all that saves the title.
tap F12
sleep 1
shot="$(find "$folder" -maxdepth 1 -name 'mirukaro-*.png' | head -n 1)"
[ -n "$shot" ] || fail "F12 wrote no screenshot"
expect_white_text "$shot" 256x64+110+50 "ミルカロ in the F12 screenshot"

# A Normal attempt standing still, then its result.
tap Return
for _ in $(seq 300); do
    [ -s "$folder/replays/last.mkr" ] && break
    sleep 0.1
done
check_screen result 140x40+180+180 "count="

tap Return
sleep 0.3
tap a
check_screen question 400x40+0+200 "the erase question"
tap n
sleep 0.3
close_game
echo "windows redraw: passed"
