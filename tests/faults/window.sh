#!/usr/bin/env bash
# Faults around the real window: no Japanese font, no font at all, and a
# second copy started 50 times while the first plays.
source "$(dirname "$0")/../e2e/lib.sh"
start_x

# Fontconfig limited to one fixed-pitch face without Japanese, then to none.
mkdir -p "$work/fonts-latin" "$work/fonts-none"
latin="$(fc-match -f '%{file}' 'DejaVu Sans Mono')"
[ -f "$latin" ] || fail "no DejaVu Sans Mono to test with"
cp "$latin" "$work/fonts-latin/"
for kind in latin none; do
    cat >"$work/fonts-$kind.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$work/fonts-$kind</dir><cachedir>$work/fontcache-$kind</cachedir></fontconfig>
CONF
done

folder="$(make_folder)"
FONTCONFIG_FILE="$work/fonts-latin.conf" start_game "$folder"
wait_window
screenshot "$work/latin.png"
expect_white_text "$work/latin.png" 120x40+50+200 "Normal in a Latin face"
log_text "$folder" | grep -q "no fixed-pitch Japanese font found; using DejaVu Sans Mono" ||
    fail "the missing Japanese font was not logged"
kill -TERM "$game_pid"; wait "$game_pid" || fail "the game ended badly without a Japanese font"

folder="$(make_folder)"
FONTCONFIG_FILE="$work/fonts-none.conf" start_game "$folder"
wait_window
tap Return
sleep 0.5
kill -0 "$game_pid" || fail "the game died without any font"
log_text "$folder" | grep -q "texts will be skipped" || fail "the missing font was not logged"
kill -TERM "$game_pid"; wait "$game_pid" || fail "the game ended badly without any font"

# A second copy, 50 times: each exits 255 at once; the first plays on undisturbed.
folder="$(make_folder)"
start_game "$folder"
wait_window
second="$(make_folder)"
for attempt in $(seq 50); do
    set +e
    started="$(date +%s%N)"
    (cd "$second" && timeout 10 "$MIRUKARO" >/dev/null 2>&1)
    status=$?
    took=$(( ($(date +%s%N) - started) / 1000000 ))
    set -e
    [ "$status" = 255 ] || fail "copy $attempt exited with $status"
    [ "$took" -lt 2000 ] || fail "copy $attempt took $took ms to give up"
done
[ "$(xdotool search --class '^mirukaro$' | wc -l)" = 1 ] || fail "a second window appeared"
kill -0 "$game_pid" || fail "the first copy died"
tap Down
screenshot "$work/after.png"
expect_white_text "$work/after.png" 35x40+15+300 "the first copy still answers its keys"
echo "window faults: passed"
