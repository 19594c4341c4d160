#!/usr/bin/env bash
# In a folder without any images or music, the title still shows and plays on.
source "$(dirname "$0")/lib.sh"
start_x
folder="$(make_folder empty)"
start_game "$folder"
wait_window
screenshot "$work/title.png"
expect_white_text "$work/title.png" 256x64+110+50 "ミルカロ"
expect_white_text "$work/title.png" 120x40+50+200 "Normal"
tap Return
sleep 0.5
kill -0 "$game_pid" || fail "the game died without its assets"
grep -q "画像/player.png" "$folder/stderr.txt" || fail "the missing image was not reported"
echo "no assets: passed"
