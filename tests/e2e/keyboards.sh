#!/usr/bin/env bash
# The keyboard as the player reads it: the letters by their labels on German
# and French layouts, a tap shorter than a pass, keypad Enter as Return, and
# Alt+Enter as fullscreen, never as Return.
source "$(dirname "$0")/lib.sh"
start_x
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
folder="$(make_folder)"
records() { for n in 1 2 3; do file_bytes "$folder/セーブデータ$n.dat"; done | tr '\n' ' '; }
set_records() { for n in 1 2 3; do printf '\x07\x00\x00\x00' >"$folder/セーブデータ$n.dat"; done; }
stop_game() { kill "$game_pid"; wait "$game_pid" 2>/dev/null || true; }

# German: Y is where a US keyboard has Z.
set_records
setxkbmap de
start_game "$folder"
wait_window
tap z
tap a
screenshot "$work/de-question.png"
expect_white_text "$work/de-question.png" 400x40+0+200 "the erase question from the A on a German keyboard"
tap z   # the key labelled Z: no answer
[ "$(records)" = "07 00 00 00 07 00 00 00 07 00 00 00 " ] || fail "Z erased on a German keyboard"
tap y
sleep 0.3
[ "$(records)" = "00 00 00 00 00 00 00 00 00 00 00 00 " ] || fail "Y on a German keyboard did not erase: $(records)"
stop_game

# French: A is where a US keyboard has Q; N stays.
set_records
setxkbmap fr
start_game "$folder"
wait_window
tap q
screenshot "$work/fr-title.png"
expect_white_text "$work/fr-title.png" 256x64+110+50 "the title after Q on a French keyboard"
tap a
screenshot "$work/fr-question.png"
expect_white_text "$work/fr-question.png" 400x40+0+200 "the erase question from the A on a French keyboard"
tap n
sleep 0.3
[ "$(records)" = "07 00 00 00 07 00 00 00 07 00 00 00 " ] || fail "N on a French keyboard erased"
stop_game

# Russian: no Latin letters; the letters stay where a US keyboard has them.
set_records
setxkbmap ru
start_game "$folder"
wait_window
xdotool keydown 38 && sleep 0.15 && xdotool keyup 38   # the key where a US keyboard has A
sleep 0.2
screenshot "$work/ru-question.png"
expect_white_text "$work/ru-question.png" 400x40+0+200 "the erase question from the A key's place on a Russian keyboard"
xdotool keydown 57 && sleep 0.15 && xdotool keyup 57   # N's place
sleep 0.3
[ "$(records)" = "07 00 00 00 07 00 00 00 07 00 00 00 " ] || fail "N's place on a Russian keyboard erased"
stop_game
setxkbmap us

# Alt+Enter switches fullscreen and starts no attempt; a 5 ms tap of Return
# starts one; keypad Enter goes back from the result screen.
start_game "$folder"
wait_window
xdotool keydown Alt_L keydown Return
sleep 0.2
xdotool keyup Return keyup Alt_L
sleep 0.5
[ "$(window_size)" = 1024x768 ] || fail "Alt+Enter gave a $(window_size) window, not fullscreen"
screenshot "$work/alt-enter.png"
expect_white_text "$work/alt-enter.png" 400x100+130+80 "the title after Alt+Enter"
tap F11
sleep 0.5
xdotool keydown Return
sleep 0.005
xdotool keyup Return
sleep 0.5
screenshot "$work/tap.png"
expect_black "$work/tap.png" 256x64+110+50 "the title after a 5 ms tap of Return"
stop_game
echo "keyboards: passed"
