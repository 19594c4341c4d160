#!/usr/bin/env bash
# An attempt in the real window: choose Hard, start, stand still. With no
# re-aim before it, the hit comes after exactly 184 frames; the result screen
# shows, the record holds 184, and Return leads back to the title.
source "$(dirname "$0")/lib.sh"
start_x
folder="$(make_folder)"
start_game "$folder"
wait_window
tap Down
tap Return

sleep 1
expect_sound "$folder" 0.5 "Hard's track is silent"

record="$folder/セーブデータ2.dat"
for _ in $(seq 100); do
    [ -f "$record" ] && break
    sleep 0.1
done
[ -f "$record" ] || fail "no record was written"
sleep 0.3
bytes="$(file_bytes "$record")"
[ "$bytes" = "b8 00 00 00" ] || fail "セーブデータ2.dat holds '$bytes', not 184 (b8 00 00 00)"

screenshot "$work/result.png"
expect_white_text "$work/result.png" 140x40+180+180 "count=3"
expect_white_text "$work/result.png" 300x40+180+222 "Press Enter Key"
expect_white_text "$work/result.png" 280x40+180+264 "best record=3"
expect_black "$work/result.png" 256x64+110+50 "no title on the result screen"

tap Return
sleep 0.3
screenshot "$work/title.png"
expect_white_text "$work/title.png" 256x64+110+50 "ミルカロ"
expect_white_text "$work/title.png" 35x40+15+300 "the arrow still at Hard"

# A asks whether to erase the records; Y erases all three.
tap a
screenshot "$work/question.png"
expect_white_text "$work/question.png" 400x40+0+200 "the erase question"
expect_black "$work/question.png" 256x64+110+50 "no title behind the question"
tap y
sleep 0.3
for name in セーブデータ1.dat セーブデータ2.dat セーブデータ3.dat; do
    bytes="$(od -An -tx1 "$folder/$name" | tr -s ' ' | sed 's/^ //; s/ $//')"
    [ "$bytes" = "00 00 00 00" ] || fail "$name holds '$bytes' after the erase"
done
screenshot "$work/title-again.png"
expect_white_text "$work/title-again.png" 256x64+110+50 "ミルカロ after the erase"
echo "hard attempt: passed"
