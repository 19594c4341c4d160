#!/usr/bin/env bash
# The keys and the F1 menu in the real window, with a window manager: a quick
# Alt+Enter is fullscreen and never Return; the Esc that closes the menu never
# ends the replay being watched; the music plays on under the menu at the
# volume being set; scaling switched in the menu shows at once; the
# platform's notices (mute, a screenshot's name) over the picture and never
# in the screenshot; a key bound in the menu taken from the action that had
# it, and a modifier refused.
source "$(dirname "$0")/lib.sh"
start_x
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
folder="$(make_folder)"
expect_silence() {
    local rms
    rms="$(recent_loudness "$1" "$2")"
    awk -v r="$rms" 'BEGIN { exit !(r < 0.0005) }' || fail "$3 (RMS $rms)"
}
# Fails unless the rectangle holds text of any colour (the menu's note is yellow).
expect_text() {
    local mean
    mean="$(brightness "$1" "$2")"
    awk -v m="$mean" 'BEGIN { exit !(m > 0.03) }' || fail "$3: no text at $2 (brightness $mean)"
}
start_game "$folder"
wait_window

# Alt+Enter within one pass; Alt held across a pass with Return tapped and
# Alt let go before the next; Alt let go before Return: fullscreen each time,
# and the title stays.
quick_alt_enter
sleep 0.6
[ "$(window_size)" = 1024x768 ] || fail "a quick Alt+Enter gave a $(window_size) window, not fullscreen"
screenshot "$work/chord.png"
expect_white_text "$work/chord.png" 400x100+130+80 "the title after a quick Alt+Enter"
xdotool keydown alt
sleep 0.1
xdotool keydown Return keyup Return keyup alt
sleep 0.6
[ "$(window_size)" = 620x480 ] || fail "Alt+Enter again gave a $(window_size) window"
screenshot "$work/chord-back.png"
expect_white_text "$work/chord-back.png" 256x64+110+50 "the title after Alt held across a pass"
alt_enter_alt_first
sleep 0.6
[ "$(window_size)" = 1024x768 ] || fail "Alt+Enter with Alt let go first gave a $(window_size) window"
screenshot "$work/chord-alt-first.png"
expect_white_text "$work/chord-alt-first.png" 400x100+130+80 "the title after Alt+Enter with Alt let go first"
tap F11
sleep 0.6

# The notices: M says the music is off, then on; F12 names its file; neither
# is in the screenshot, and each goes after a moment.
tap m
screenshot "$work/muted.png"
expect_white_text "$work/muted.png" 60x16+280+8 "the notice of M"
tap m
tap F12
sleep 0.5
screenshot "$work/shot-notice.png"
expect_white_text "$work/shot-notice.png" 300x16+160+8 "the notice of the screenshot's name"
shots=("$folder"/mirukaro-*.png)
[ -f "${shots[0]}" ] || fail "F12 wrote no screenshot"
expect_black "${shots[0]}" 400x24+110+4 "the notice in the screenshot"
sleep 2.5
screenshot "$work/notice-gone.png"
expect_black "$work/notice-gone.png" 400x24+110+4 "the notice after its moment"

# A Hard attempt standing still, its best replay watched with W; the menu
# opened over it and closed with Esc: the replay plays on to its touch.
tap Down
tap Return
for _ in $(seq 100); do
    [ -f "$folder/replays/best-2.mkr" ] && break
    sleep 0.1
done
[ -f "$folder/replays/best-2.mkr" ] || fail "no best replay was written"
tap Return
tap w
sleep 0.5
tap F1
sleep 0.3
xdotool keydown Escape
sleep 0.3
xdotool keyup Escape
sleep 0.3
screenshot "$work/watching-after-menu.png"
expect_white_text "$work/watching-after-menu.png" 56x14+556+9 "the replay's mark after Esc closed the menu"
sleep 3.5
screenshot "$work/watched.png"
expect_white_text "$work/watched.png" 140x40+180+180 "the watched replay's count=3 at its touch"
tap Return

# The music under the menu, and the volume being set heard at once.
tap F1
sleep 1.5
expect_sound "$folder" 1 "the title's music under the menu"
for _ in $(seq 10); do tap Left; done
sleep 1.2
expect_silence "$folder" 0.8 "the music at volume 0 under the menu"
for _ in $(seq 10); do tap Right; done
sleep 1.2
expect_sound "$folder" 0.8 "the music at volume 100 under the menu"
tap Escape

# Scaling, switched in the menu in fullscreen: the picture at 1:1 at once.
tap F11
sleep 0.6
tap F1
for _ in $(seq 4); do tap Down; done
screenshot "$work/fit.png"
expect_white_text "$work/fit.png" 100x64+20+320 "the arrow beside the menu at the fitted scale"
tap Right
sleep 0.3
screenshot "$work/whole.png"
expect_black "$work/whole.png" 200x768+0+0 "the left bar of a whole-number scale, without a resize"
tap Left
tap Escape
tap F11
sleep 0.6

# "down" bound to Up in the menu: Up taken from "up", which gets Down, and
# the menu says so; Left Alt refused for "start".
tap F1
for _ in $(seq 7); do tap Down; done
tap Return
tap Up
screenshot "$work/bound.png"
expect_text "$work/bound.png" 300x16+86+386 "the menu's note of the key taken"
expect_white_text "$work/bound.png" 60x16+470+183 "up's line showing Down"
for _ in $(seq 3); do tap Down; done
tap Return
tap Alt_L
screenshot "$work/refused.png"
expect_text "$work/refused.png" 300x16+86+386 "the menu's word on Left Alt"
tap Escape
tap Escape
sleep 0.3
grep -q '^down = Up$' "$folder/mirukaro.ini" || fail "down = Up was not kept: $(cat "$folder/mirukaro.ini")"
grep -q '^up = Down$' "$folder/mirukaro.ini" || fail "up = Down was not kept"
grep -q '^start' "$folder/mirukaro.ini" && fail "Left Alt was taken for start"
tap Up  # from Hard, chosen for the attempt above
screenshot "$work/up-moves-down.png"
expect_white_text "$work/up-moves-down.png" 35x40+15+400 "the arrow at Extreme after Up (down's key)"
tap Down
screenshot "$work/down-moves-up.png"
expect_white_text "$work/down-moves-up.png" 35x40+15+300 "the arrow back at Hard after Down (up's key)"
tap Return
sleep 0.3
screenshot "$work/started.png"
expect_black "$work/started.png" 256x64+110+50 "the title after Return: start kept its key"
kill "$game_pid"
wait "$game_pid" 2>/dev/null || true
echo "menu and keys: passed"
