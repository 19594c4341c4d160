#!/usr/bin/env bash
# Replays in the real window: an attempt is kept as the last and the best
# replay, the tool verifies it, W on the title watches it with the mark in the
# corner and the record untouched, and --play watches a file or says why not.
source "$(dirname "$0")/lib.sh"
: "${MIRUKARO_REPLAY:?path of mirukaro-replay}"
start_x
folder="$(make_folder)"
shots="${MIRUKARO_TEST_SHOTS:-$work}"
start_game "$folder"
wait_window
# No replay yet: W says so over the title, and the title stays.
tap w
screenshot "$work/none.png"
cp "$work/none.png" "$shots/replay-none-yet.png" 2>/dev/null || true
expect_white_text "$work/none.png" 256x64+110+50 "the title under the message"
expect_white_text "$work/none.png" 200x14+210+456 "the message that Normal has no replay yet"
# Hard, standing still: the hit comes after 184 frames.
tap Down
tap Return
record="$folder/セーブデータ2.dat"
for _ in $(seq 100); do
    [ -f "$folder/replays/best-2.mkr" ] && break
    sleep 0.1
done
[ -f "$folder/replays/best-2.mkr" ] || fail "no best replay was written"
cmp -s "$folder/replays/last.mkr" "$folder/replays/best-2.mkr" || fail "the best replay is not the last attempt's"
verified="$(cd "$folder" && "$MIRUKARO_REPLAY" --verify replays/last.mkr)" || fail "the replay does not verify"
[ "$verified" = "Hard frames=184" ] || fail "the replay verifies as '$verified', not 'Hard frames=184'"
before="$(file_bytes "$record")"
# Kept for the Windows and browser builds' tests, which verify it too.
if [ -n "${MIRUKARO_CROSS_DIR:-}" ]; then
    mkdir -p "$MIRUKARO_CROSS_DIR"
    cp "$folder/replays/last.mkr" "$MIRUKARO_CROSS_DIR/linux-game.mkr"
    echo "$verified" >"$MIRUKARO_CROSS_DIR/linux-game.verified"
fi

tap Return
tap w
sleep 1
screenshot "$work/watching.png"
expect_white_text "$work/watching.png" 56x14+556+9 "the replay's mark"
sleep 3
screenshot "$work/watched.png"
expect_white_text "$work/watched.png" 140x40+180+180 "the replay's count=3"
expect_black "$work/watched.png" 56x14+556+9 "the mark after the touch"
[ "$(file_bytes "$record")" = "$before" ] || fail "watching changed the record"
tap Return
sleep 0.3
screenshot "$work/title.png"
expect_white_text "$work/title.png" 256x64+110+50 "the title after the replay"
kill "$game_pid"
wait "$game_pid" 2>/dev/null || true

# --play FILE, and a file alone (what "Open with" gives), watch the file from
# the start, and look exactly as the replay watched with W: the result
# screen's texts at the same size, pixel for pixel.
cp "$folder/replays/last.mkr" "$work/shared.mkr"
for how in --play alone; do
    if [ "$how" = --play ]; then start_game "$folder" --play "$work/shared.mkr"; else start_game "$folder" "$work/shared.mkr"; fi
    wait_window
    sleep 0.5
    screenshot "$work/played.png"
    expect_white_text "$work/played.png" 56x14+556+9 "the mark of $how"
    sleep 3.5
    screenshot "$work/played-result.png"
    cp "$work/played-result.png" "${MIRUKARO_TEST_SHOTS:-$work}/replay-result-$how.png" 2>/dev/null || true
    differing="$(compare -metric AE "$work/watched.png" "$work/played-result.png" null: 2>&1 || true)"
    [ "$differing" = 0 ] || fail "the result of the replay watched by $how differs from W's in $differing pixels"
    # The three lines at size 40 (42 pixels apart), not at the platform's first size.
    height="$(convert "$work/played-result.png" -crop 440x200+180+180 +repage -threshold 50% -trim -format '%h' info:)"
    [ "$height" -ge 110 ] || fail "the result's texts of $how are $height pixels high, not three lines at size 40"
    kill "$game_pid"
    wait "$game_pid" 2>/dev/null || true
done

head -c 40 "$work/shared.mkr" >"$work/broken.mkr"
start_game "$folder" --play "$work/broken.mkr"
wait_window
screenshot "$work/refused.png"
cp "$work/refused.png" "$shots/replay-refused.png" 2>/dev/null || true
expect_white_text "$work/refused.png" 256x64+110+50 "the title under the message"
expect_white_text "$work/refused.png" 200x14+210+456 "the message of a broken replay"
log_text "$folder" | grep -q "broken.mkr" || fail "the log does not name the broken replay"
kill "$game_pid"
wait "$game_pid" 2>/dev/null || true
echo "replays: passed"
