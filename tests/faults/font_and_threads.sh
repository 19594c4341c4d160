#!/usr/bin/env bash
# Faults of the real window's font and threads: a face that fontconfig offers
# but that cannot be opened is given up once, not retried and logged at every
# text drawn; a thread that cannot be started fails the start (exit 255,
# logged) when the game needs it, is done without when it only reads ahead,
# and skips the screenshot that wanted it.
source "$(dirname "$0")/../e2e/lib.sh"
: "${MIRUKARO_FAIL_THREAD_LIB:?path of the thread-failing preload (tests/faults/fail_thread_start.cpp)}"
start_x

# The game's threads, in the order it starts them: its readers ahead (one to
# four, by the machine's cores), the font search, the sound feeder and the
# controllers' start, then a screenshot's. Each is refused in turn. Without a
# reader the game loads on its own thread and plays; without any of the next
# three it fails the start.
fatal=("font" "sound" "game controllers'")
readers=0
failed=0
for n in $(seq 8); do
    [ "$failed" -lt 3 ] || break
    folder="$(make_folder)"
    set +e
    (cd "$folder" && LANG=C.UTF-8 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$folder/audio.raw" \
        LD_PRELOAD="$MIRUKARO_FAIL_THREAD_LIB" MIRUKARO_FAIL_THREAD=$n timeout 4 "$MIRUKARO" \
        >"$folder/stdout.txt" 2>"$folder/stderr.txt")
    status=$?
    set -e
    if log_text "$folder" | grep -q "reading ahead on the game's own thread"; then
        [ "$failed" = 0 ] || fail "thread $n was a reader ahead, after the ${fatal[0]} thread"
        [ "$status" = 124 ] || fail "without reader $n the game exited with $status: $(cat "$folder/stderr.txt")"
        log_text "$folder" | grep -q "image 画像/trap.png: 310x240" || fail "without reader $n the pictures were not loaded"
        ! log_text "$folder" | grep -q "sound .*:" || fail "without reader $n a track failed: $(log_text "$folder" | grep "sound .*:")"
        readers=$((readers + 1))
        continue
    fi
    name="${fatal[$failed]}"
    failed=$((failed + 1))
    [ "$status" = 255 ] || fail "without its $name thread the game exited with $status, not 255: $(cat "$folder/stderr.txt")"
    grep -q "cannot start the $name thread" "$folder/stderr.txt" || fail "no word of the $name thread: $(cat "$folder/stderr.txt")"
    log_text "$folder" | grep -q "cannot start the $name thread" || fail "the $name thread's failure is not in Log.txt"
done
[ "$failed" = 3 ] || fail "only $failed of the font, sound and controllers' threads were refused"
[ "$readers" -ge 1 ] || fail "no reader ahead was started"
[ -z "$(xdotool search --class '^mirukaro$' 2>/dev/null)" ] || fail "a window was left behind"

# The next is the first screenshot's: skipped and logged, the game plays on;
# the next F12 gets its thread.
folder="$(make_folder)"
LD_PRELOAD="$MIRUKARO_FAIL_THREAD_LIB" MIRUKARO_FAIL_THREAD=$((readers + 4)) start_game "$folder"
wait_window
tap F12
sleep 0.5
kill -0 "$game_pid" || fail "the game died when a screenshot got no thread"
log_text "$folder" | grep -q "screenshot skipped: cannot start its thread" || fail "the skipped screenshot is not logged"
! ls "$folder"/mirukaro-*.png >/dev/null 2>&1 || fail "a screenshot was written without its thread"
tap F12
for _ in $(seq 50); do ls "$folder"/mirukaro-*.png >/dev/null 2>&1 && break; sleep 0.1; done
ls "$folder"/mirukaro-*.png >/dev/null 2>&1 || fail "the next screenshot was not written"
kill -TERM "$game_pid"; wait "$game_pid" || fail "the game ended badly after a skipped screenshot"

# DejaVu Sans Mono, known to fontconfig's cache, then emptied in place (the
# folder's time stays, so the cache still offers it).
mkdir -p "$work/fonts-broken"
cp "$(fc-match -f '%{file}' 'DejaVu Sans Mono')" "$work/fonts-broken/face.ttf"
cat >"$work/fonts-broken.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$work/fonts-broken</dir><cachedir>$work/fontcache-broken</cachedir></fontconfig>
CONF
export FONTCONFIG_FILE="$work/fonts-broken.conf"
fc-cache "$work/fonts-broken"
: >"$work/fonts-broken/face.ttf"
fc-match -f '%{file}' monospace | grep -q 'face.ttf$' || fail "fontconfig no longer offers the emptied face"

folder="$(make_folder)"
start_game "$folder"
wait_window
sleep 4    # the title: four texts a pass, none drawn, yet paced
tap Return
sleep 4    # an attempt: its seconds every pass
kill -0 "$game_pid" || fail "the game died with a font it cannot open"
kill -TERM "$game_pid"; wait "$game_pid" || fail "the game ended badly with a font it cannot open"
unset FONTCONFIG_FILE
passes="$(log_text "$folder" | sed -n 's/.* \([0-9]*\) passes in .*/\1/p')"
[ "${passes:-0}" -ge 300 ] || fail "only ${passes:-no} passes ran"
failures="$(log_text "$folder" | grep -c 'font .*at size' || true)"
[ "$failures" = 1 ] || fail "the font's failure was logged $failures times in $passes passes"
log_text "$folder" | grep -q 'face.ttf at size .*texts will be skipped' || fail "the font's failure does not say texts are skipped"
size="$(stat -c %s "$folder/Log.txt")"
[ "$size" -lt 8192 ] || fail "Log.txt grew to $size bytes in $passes passes"
echo "font that cannot be opened: one line in a Log.txt of $size bytes after $passes passes"

echo "font and thread faults: passed"
