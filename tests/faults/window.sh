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
kill -TERM "$game_pid"; wait "$game_pid" || fail "the first copy ended badly"

# Without XDG_RUNTIME_DIR the lock lives in a folder only this user can write
# ($HOME/.cache/mirukaro), never in /tmp: the name older versions used there,
# held by someone else, stops no one, and a second copy still exits 255. What an
# interrupted record write left is swept once the lock is held.
home="$work/home"
mkdir -p "$home"
planted="/tmp/ゲーム-$(id -u).lock"
[ -e "$planted" ] || { : >"$planted"; made_planted=1; }
exec {held}>>"$planted"
flock -n "$held" || true  # held by this script until it ends
folder="$(make_folder)"
printf '\x01\x00\x00\x00' >"$folder/.セーブデータ1.dat.abcdefghij12.tmp"
XDG_RUNTIME_DIR= HOME="$home" start_game "$folder"
wait_window
[ -f "$home/.cache/mirukaro/ゲーム.lock" ] || fail "no lock in the private folder"
[ "$(stat -c %a "$home/.cache/mirukaro")" = 700 ] || fail "the lock's folder is not private"
[ -e "$folder/.セーブデータ1.dat.abcdefghij12.tmp" ] && fail "the leftover temporary record was not swept"
set +e
(cd "$second" && XDG_RUNTIME_DIR= HOME="$home" timeout 10 "$MIRUKARO" >/dev/null 2>&1)
status=$?
set -e
[ "$status" = 255 ] || fail "a second copy without XDG_RUNTIME_DIR exited with $status"
kill -TERM "$game_pid"; wait "$game_pid" || fail "the game ended badly"
[ -n "${made_planted:-}" ] && rm -f "$planted"

# The X server going away (the session left) ends the game with 1 and a line
# in Log.txt, not an abort from threads still running at exit().
folder="$(make_folder)"
start_game "$folder"
wait_window
kill -TERM "$xvfb_pid"
set +e
wait "$game_pid"
status=$?
set -e
[ "$status" = 1 ] || fail "with its display gone the game exited with $status, not 1: $(cat "$folder/stderr.txt")"
log_text "$folder" | grep -q "the display .* went away; the game ends" || fail "the lost display is not in Log.txt"
echo "window faults: passed"
