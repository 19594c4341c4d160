#!/usr/bin/env bash
# Hard conditions at start: no display, no assets, no audio device.
source "$(dirname "$0")/lib.sh"

# Without a display the game exits with 255 and says why.
folder="$(make_folder empty)"
set +e
(cd "$folder" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work" "$MIRUKARO" \
    >/dev/null 2>"$work/nodisplay.txt")
status=$?
set -e
[ "$status" = 255 ] || fail "without a display the game exited with $status, not 255"
grep -q "cannot open a window" "$work/nodisplay.txt" || fail "no clear message: $(cat "$work/nodisplay.txt")"

# In a folder without images or music, and with no audio device, the title
# still shows and the game plays on; both are logged.
start_x
AUDIO_DRIVER=no-such-driver start_game "$folder"
wait_window
screenshot "$work/title.png"
expect_white_text "$work/title.png" 256x64+110+50 "ミルカロ"
expect_white_text "$work/title.png" 120x40+50+200 "Normal"
tap Return
sleep 0.5
kill -0 "$game_pid" || fail "the game died without its assets"
grep -q "画像/player.png" "$folder/stderr.txt" || fail "the missing image was not reported"
log_text "$folder" | grep -q "ヴェルモ  フィールド02.ogg" || fail "the missing track was not logged"
log_text "$folder" | grep -q "plays silently" || fail "the missing audio device was not logged"
echo "no assets: passed"
