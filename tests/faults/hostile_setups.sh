#!/usr/bin/env bash
# Set-ups a hostile or unlucky player gives the game, on the replay tool (the
# game's own code, headless) and on the real game in a private X server: a
# stderr whose reader has gone, pictures too
# large for the memory left, a shared folder with the sticky bit, a running
# game's folder, and very few file descriptors.
source "$(dirname "$0")/../e2e/lib.sh"
: "${MIRUKARO_REPLAY:?path of mirukaro-replay}"
# Fontconfig run short of memory or descriptors writes the caches of the font
# folders it could not read as empty, into the system's cache when run as
# root: a private cache keeps other tests' fonts whole.
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><cachedir>$work/fontcache</cachedir><include ignore_missing="yes">/etc/fonts/fonts.conf</include></fontconfig>
CONF
export FONTCONFIG_FILE="$work/fonts.conf"
printf '2 Down\n4 Return\n' >"$work/hard.keys"
hex() { od -An -tx1 "$1" | tr -s ' ' | sed 's/^ //; s/ $//'; }
replay() { "$MIRUKARO_REPLAY" --seed 1 --frames 200 --keys "$work/hard.keys" "$@"; }

# 1. Log.txt with other names: tests/faults/log_links.sh (which Windows runs too).

# 2. A stderr whose reader has gone (a launcher or pipeline that ended), and
# an error logged: no SIGPIPE (status 141); the line reaches Log.txt first.
mkfifo "$work/gone"
exec {either}<>"$work/gone" {writer}>"$work/gone"
exec {either}<&-  # the pipe has a writer and no reader now
folder="$(make_folder)"
: >"$folder/画像/trap.png"  # an image that cannot be read: an error
set +e
(cd "$folder" && replay --write-files >"$work/closed.trace" 2>&"$writer")
status=$?
set -e
[ "$status" = 0 ] || fail "with stderr a closed pipe the replay tool exited with $status"
grep -q '^state 200 ' "$work/closed.trace" || fail "with stderr a closed pipe the game did not play on"
log_text "$folder" | grep -q "error: image 画像/trap.png" || fail "the error did not reach Log.txt"

start_x
folder="$(make_folder)"
: >"$folder/画像/trap.png"
(cd "$folder" && SDL_AUDIODRIVER=dummy exec "$MIRUKARO" >/dev/null 2>&"$writer") &
game_pid=$!
pids+=("$game_pid")
wait_window
tap Return
kill -0 "$game_pid" 2>/dev/null || fail "with stderr a closed pipe the game died"
log_text "$folder" | grep -q "error: image 画像/trap.png" || fail "the game's error did not reach Log.txt"
kill -TERM "$game_pid"
wait "$game_pid" || fail "with stderr a closed pipe the game ended with $?"
exec {writer}>&-

# 3. Pictures of 4096 x 4096 (the loader's limit) under an address-space
# limit: each that cannot be allocated is logged and the game plays on; it
# never aborts. Limits from too little to enough, since how much a start
# takes differs by machine.
folder="$(make_folder)"
convert -size 4096x4096 xc:none -fill 'rgba(255,80,80,0.9)' -draw 'circle 2048,2048 2048,200' "$work/huge.png"
for name in 弾00 player trap; do cp "$work/huge.png" "$folder/画像/$name.png"; done
refused="" loaded=""
for megabytes in 20 40 60 80 100 120 160 200 300; do
    set +e
    (cd "$folder" && prlimit --as=$((megabytes << 20)) "$MIRUKARO_REPLAY" --seed 1 --frames 200 \
        --keys "$work/hard.keys" >"$work/limited.trace" 2>"$work/limited.err")
    status=$?
    set -e
    [ "$status" = 0 ] || fail "the replay tool in $megabytes MiB exited with $status: $(head -n 3 "$work/limited.err")"
    grep -q '^state 200 ' "$work/limited.trace" || fail "in $megabytes MiB the game did not play on"
    if grep -q "image 画像/.*: out of memory" "$work/limited.err"; then refused=1; else loaded=1; fi
done
[ -n "$refused" ] || fail "no limit refused a picture: the case tested nothing"
[ -n "$loaded" ] || fail "the pictures did not load even in 300 MiB"

# The real game: the least address space it starts in with the default
# pictures (libraries and threads take most of it, and differ by machine;
# one malloc arena, so that threads do not reserve 64 MiB each at whim), then
# the large pictures in a little more: a picture that cannot be allocated
# (64 MiB decoded) is refused and logged and the game plays on, or a thread
# of its start, the display's connection, the renderer or the back screen
# cannot be had, which it says, exiting 255; never a crash. Which of these a limit gives
# depends on how many pictures are decoded at once while the window is made
# (a worker a spare core): each outcome is judged alike on any machine.
# (fontconfig does crash when its own allocations fail: the ladder starts
# where the default pictures leave it room, and its configuration is small.)
# fontconfig reads only the Japanese face's folder, from a cache made before
# the limit: the system's whole configuration, parsed in the little room the
# pictures leave, is where fontconfig crashed on some runs.
mkdir "$work/fonts-cache"
cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<fontconfig>
  <dir>$(dirname "$(readlink -f /usr/share/fonts/truetype/fonts-japanese-gothic.ttf)")</dir>
  <cachedir>$work/fonts-cache</cachedir>
</fontconfig>
EOF
FONTCONFIG_FILE="$work/fonts.conf" fc-cache >/dev/null 2>&1 || true
game_in() {  # folder, MiB: 0 when the game ran a second after its pictures, else its status
    rm -f "$1/Log.txt"
    (cd "$1" && FONTCONFIG_FILE="$work/fonts.conf" SDL_AUDIODRIVER=dummy MALLOC_ARENA_MAX=1 exec prlimit --as=$(($2 << 20)) "$MIRUKARO" \
        >/dev/null 2>"$work/limited.err") &
    game_pid=$!
    pids+=("$game_pid")
    for _ in $(seq 50); do
        [ -f "$1/Log.txt" ] && log_text "$1" | grep -q "image 画像/trap.png" && break
        kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.1
    done
    sleep 1
    local status=0
    kill -0 "$game_pid" 2>/dev/null && kill -TERM "$game_pid"
    wait "$game_pid" || status=$?
    return "$status"
}
plain="$(make_folder)"
least=""
for megabytes in $(seq 60 20 1000); do
    if game_in "$plain" "$megabytes" && game_in "$plain" "$megabytes"; then least="$megabytes"; break; fi
done
[ -n "$least" ] || fail "the game did not start even in 1000 MiB"
echo "note: the game starts in $least MiB of address space" >&2
refused="" loaded=""
for more in 20 40 60 80 100 120 160 200; do
    set +e
    game_in "$folder" $((least + more))
    status=$?
    set -e
    case "$status" in
    0)
        if log_text "$folder" | grep -q "error: image 画像/.*: out of memory"; then refused=1; fi
        if log_text "$folder" | grep -q "image 画像/trap.png: 4096x4096, kept at 1024x1024"; then loaded=1; fi
        ;;
    255)
        grep -q "cannot start\|no audio device\|cannot set up drawing: out of memory\|cannot open a window" "$work/limited.err" ||
            fail "exit 255 unexplained: $(cat "$work/limited.err")"
        ;;
    *) fail "with large pictures in $((least + more)) MiB the game exited with $status: $(head -n 3 "$work/limited.err")" ;;
    esac
done
[ -n "$refused" ] || fail "no limit refused the game a picture (from $least MiB): the case tested nothing"
[ -n "$loaded" ] || fail "the game did not load the pictures even in $((least + 200)) MiB"

# 4. A shared folder with the sticky bit, a record of another user's that we
# may write: the rename over it is refused, so the new best is written in place.
if command -v setpriv >/dev/null && [ "$(id -u)" = 0 ]; then
    shared="$work/shared"
    mkdir "$shared"
    cp -r "$MIRUKARO_ASSETS_DIR"/. "$shared"/
    chmod 1777 "$shared"
    chmod 0755 "$work"
    printf '\x0a\x00\x00\x00' >"$shared/セーブデータ2.dat"  # root's, a best of 10 frames
    chmod 0666 "$shared/セーブデータ2.dat"
    (cd "$shared" && setpriv --reuid=65534 --regid=65534 --clear-groups "$MIRUKARO_REPLAY" --write-files --seed 1 \
        --frames 200 --keys "$work/hard.keys" >/dev/null 2>"$work/sticky.err") || fail "the sticky folder stopped the game"
    grep -q "write failed" "$work/sticky.err" && fail "the new best was dropped: $(grep "write failed" "$work/sticky.err")"
    [ "$(hex "$shared/セーブデータ2.dat")" != "0a 00 00 00" ] || fail "the new best was not written"
    [ "$(stat -c %s "$shared/セーブデータ2.dat")" = 4 ] || fail "the record written in place is not 4 bytes"
    [ "$(stat -c %u "$shared/セーブデータ2.dat")" = 0 ] || fail "the record is no longer its owner's file"
    ls -A "$shared" | grep -q '\.tmp$' && fail "a temporary file was left in the shared folder"
else
    echo "note: not root or no setpriv; the sticky-folder case was skipped" >&2
fi

# 5. The replay tool in a running game's folder (the game stopped meanwhile,
# so that only the tool could change anything): Log.txt and the records are
# left byte for byte, and nothing is added.
folder="$(make_folder)"
printf '\x10\x27\x00\x00' >"$folder/セーブデータ2.dat"
start_game "$folder"
wait_window
kill -STOP "$game_pid"
listing() { (cd "$folder" && find . -type f -exec sha256sum {} + | sort); }
listing >"$work/before.txt"
(cd "$folder" && replay >/dev/null 2>&1) || fail "the replay tool failed in a running game's folder"
listing >"$work/after.txt"
kill -CONT "$game_pid"
diff "$work/before.txt" "$work/after.txt" >&2 || fail "the replay tool changed a running game's files"
kill -TERM "$game_pid"; wait "$game_pid" || fail "the game ended badly"

# 6. Four file descriptors: the game names the cause, and leaves the last
# run's Log.txt (a file of its own) as it was.
folder="$(make_folder)"
printf 'the last run\n' >"$folder/Log.txt"
set +e
(
    cd "$folder"
    # Only standard input, output and error are the game's (a test runner may pass on more).
    for fd in $(ls /proc/$BASHPID/fd); do [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null; done
    SDL_AUDIODRIVER=dummy exec timeout 20 prlimit --nofile=4 "$MIRUKARO" >/dev/null 2>"$work/fds.err"
)
status=$?
set -e
[ "$status" = 255 ] || fail "with 4 file descriptors the game exited with $status"
grep -q "Too many open files" "$work/fds.err" || fail "the cause was not named: $(cat "$work/fds.err")"
grep -q "is DISPLAY or WAYLAND_DISPLAY set" "$work/fds.err" && fail "a display was blamed: $(cat "$work/fds.err")"
[ "$(cat "$folder/Log.txt")" = "the last run" ] || fail "the last run's Log.txt was removed or emptied"
echo "hostile set-ups: passed"
