#!/usr/bin/env bash
# Replays cross between Linux and Windows: one recorded by the Linux replay
# tool and one by the Linux game (MIRUKARO_CROSS_DIR, by default cross-replays/
# beside the tool) verify under Wine with the same frames, one that mirukaro.exe
# recorded of an attempt played in its window verifies on Linux, and
# "mirukaro.exe --play FILE" watches it (the replay's mark shown, the records
# left as they were); the tool double-clicked explains itself and waits for a key. MIRUKARO_LINUX_REPLAY is the Linux mirukaro-replay;
# MIRUKARO_WINDOWS_STAGE, WINEPREFIX and DISPLAY as scripts/test-windows.sh sets them.
source "$(dirname "$0")/game_lib.sh"
linux_replay="${MIRUKARO_LINUX_REPLAY:-}"
[ -x "$linux_replay" ] || fail "no Linux mirukaro-replay in MIRUKARO_LINUX_REPLAY ('$linux_replay')"
windows_replay="$MIRUKARO_WINDOWS_STAGE/mirukaro-replay.exe"

# Verifies a replay with both tools in folder: both exit 0 and print the same
# line, which is printed.
verify_both() {
    local folder="$1" file="$2" on_linux on_windows status
    set +e
    on_linux="$(cd "$folder" && "$linux_replay" --verify "$file" 2>"$folder/linux-verify.txt")"
    status=$?
    set -e
    [ "$status" = 0 ] || fail "Linux: --verify $file exited with $status: $(cat "$folder/linux-verify.txt")"
    set +e
    on_windows="$(cd "$folder" && wine "$windows_replay" --verify "$file" 2>"$folder/windows-verify.txt")"
    status=$?
    set -e
    [ "$status" = 0 ] || fail "Wine: --verify $file exited with $status: $(cat "$folder/windows-verify.txt")"
    [ "$on_linux" = "$on_windows" ] || fail "$file: Linux says '$on_linux', Windows '$on_windows'"
    echo "$on_linux"
}

# Recorded on Linux: an Extreme attempt moving about, past the trap's re-aim.
folder="$(make_folder)"
keys="$(cd "$(dirname "$0")/../golden" && pwd)/extreme_dodge.keys"
(cd "$folder" && "$linux_replay" --seed 20261218 --frames 3000 --keys "$keys" --record linux.mkr >/dev/null) ||
    fail "the Linux tool recorded no replay"
line="$(verify_both "$folder" linux.mkr)"
[[ "$line" =~ ^Extreme\ frames=[0-9]+$ ]] || fail "the Linux replay verifies as '$line'"
echo "recorded on Linux, verified on both: $line"
# Recorded by the Linux game in Xvfb (kept by the Linux end-to-end tests
# beside the Linux tool): the same line under Wine.
cross="${MIRUKARO_CROSS_DIR:-$(dirname "$linux_replay")/cross-replays}"
if [ -f "$cross/linux-game.mkr" ]; then
    cp "$cross/linux-game.mkr" "$folder/linux-game.mkr"
    line="$(verify_both "$folder" linux-game.mkr)"
    [ "$line" = "$(cat "$cross/linux-game.verified")" ] || fail "the Linux game's replay verifies as '$line'"
    echo "recorded by the Linux game, verified on both: $line"
else
    echo "no replay of the Linux game in $cross (the Linux end-to-end tests keep one): not checked"
fi
# A replay one byte short is not a replay there either.
head -c -1 "$folder/linux.mkr" >"$folder/short.mkr"
set +e
(cd "$folder" && wine "$windows_replay" --verify short.mkr >/dev/null 2>&1)
status=$?
set -e
[ "$status" = 2 ] || fail "Wine: a truncated replay exited with $status, not 2"

# Recorded by mirukaro.exe: a Normal attempt standing still, in its window.
folder="$(make_folder)"
start_game "$folder"
wait_window
tap Return
last="$folder/replays/last.mkr"
for _ in $(seq 300); do
    [ -s "$last" ] && break
    sleep 0.1
done
[ -s "$last" ] || fail "the attempt left no replays/last.mkr"
sleep 0.5
close_game
cp "$last" "$folder/windows.mkr"
line="$(verify_both "$folder" windows.mkr)"
[[ "$line" =~ ^Normal\ frames=[0-9]+$ ]] || fail "the Windows replay verifies as '$line'"
echo "recorded by mirukaro.exe, verified on both: $line"

# Watched as "Open with" and a file dropped on the exe start it, a bare path
# from another folder: the replay's mark at the top right over the attempt's
# picture; the records are the same bytes after.
records="$(cd "$folder" && sha256sum セーブデータ*.dat replays/*.mkr 2>/dev/null || true)"
mkdir -p "$work/friend"
cp "$folder/windows.mkr" "$work/friend/friend.mkr"
(cd "$work/friend" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=audio.raw \
    exec wine "$folder/mirukaro.exe" friend.mkr >"$folder/stdout.txt" 2>"$folder/stderr.txt") &
game_pid=$!
pids+=("$game_pid")
wait_window
sleep 0.5
screenshot "$work/watching.png"
cp "$work/watching.png" "${MIRUKARO_TEST_SHOTS:-$work}/windows-watching.png" 2>/dev/null || true
expect_white_text "$work/watching.png" 56x16+552+8 "the replay's mark"
[ "$(brightness "$work/watching.png" 400x300+0+100)" != 0 ] || fail "nothing of the attempt is shown"
close_game
[ "$(cd "$folder" && sha256sum セーブデータ*.dat replays/*.mkr 2>/dev/null || true)" = "$records" ] ||
    fail "watching the replay changed the records"
# --play FILE, as before.
start_game "$folder" --play windows.mkr
wait_window
sleep 0.5
screenshot "$work/played.png"
expect_white_text "$work/played.png" 56x16+552+8 "--play's mark"
close_game

# A second copy given the replay ("Open with" while the game runs) hands it to
# the running one, which watches it, and leaves with 255.
start_game "$folder"
wait_window
set +e
(cd "$work/friend" && timeout 20 wine "$folder/mirukaro.exe" friend.mkr >/dev/null 2>"$work/second.txt")
status=$?
set -e
[ "$status" = 255 ] || fail "a second copy with a replay exited with $status, not 255: $(cat "$work/second.txt")"
[ "$(game_windows | wc -l)" = 1 ] || fail "a second window appeared"
sleep 1
screenshot "$work/handed.png"
cp "$work/handed.png" "${MIRUKARO_TEST_SHOTS:-$work}/windows-handed-over.png" 2>/dev/null || true
expect_white_text "$work/handed.png" 56x16+552+8 "the mark of the replay handed over"
close_game

# The tool given a bare path verifies it as --verify does; from a terminal it
# leaves at once.
set +e
bare="$(cd "$work/friend" && timeout 60 wine "$windows_replay" friend.mkr 2>"$work/bare.txt" </dev/null)"
status=$?
set -e
[ "$status" = 0 ] || fail "Wine: the tool given friend.mkr exited with $status: $(cat "$work/bare.txt")"
[ "$(head -n 1 <<<"$bare")" = "$line" ] || fail "Wine: the tool given friend.mkr said '$bare', not '$line'"

# Started from Explorer the tool has a console of its own, which closes when
# it ends: what it shows (an explanation, a verdict) stays there until a key.
# Starts the tool with the arguments, keeps the console's picture as NAME and
# expects white text in AREA, then a key to close it.
console_waits_for_key() {
    local name="$1" area="$2" what="$3" console=""
    shift 3
    (cd "$work/friend" && wine start /unix "$windows_replay" "$@")
    for _ in $(seq 100); do
        console="$(xdotool search --name 'mirukaro-replay\.exe$' 2>/dev/null | head -n 1)" && [ -n "$console" ] && break
        sleep 0.1
    done
    [ -n "$console" ] || fail "$what: the tool opened no console of its own"
    sleep 3
    import -window "$console" "$work/$name.png"
    cp "$work/$name.png" "${MIRUKARO_TEST_SHOTS:-$work}/windows-replay-$name.png" 2>/dev/null || true
    expect_white_text "$work/$name.png" "$area" "$what"
    xdotool search --name 'mirukaro-replay\.exe$' >/dev/null 2>&1 || fail "$what: the console closed before a key"
    xdotool windowfocus --sync "$console" 2>/dev/null || true
    xdotool key space
    for _ in $(seq 100); do
        xdotool search --name 'mirukaro-replay\.exe$' >/dev/null 2>&1 || break
        sleep 0.1
    done
    xdotool search --name 'mirukaro-replay\.exe$' >/dev/null 2>&1 && fail "$what: a key did not close the console"
    return 0
}
# Double-clicked: it says what it is for.
console_waits_for_key console 400x40+0+0 "the tool's explanation"
# A replay dropped on it (its path the one argument): the verdict.
console_waits_for_key verdict 300x40+0+0 "the tool's verdict" "$work/friend/friend.mkr"
echo "windows replays: passed"
