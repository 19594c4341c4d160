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

record="$folder/セーブデータ2.dat"
for _ in $(seq 100); do
    [ -f "$record" ] && break
    sleep 0.1
done
[ -f "$record" ] || fail "no record was written"
sleep 0.3
bytes="$(od -An -tx1 "$record" | tr -s ' ' | sed 's/^ //; s/ $//')"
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
echo "hard attempt: passed"
