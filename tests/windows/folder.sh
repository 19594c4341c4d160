#!/usr/bin/env bash
# mirukaro.exe finds its folder from anywhere and says what the player must
# know: started from another folder it keeps its files beside the exe; with
# its pictures and music missing, or from the temporary folder of an archive,
# a message box says to extract the whole folder and the game plays on; in a
# folder it cannot write, its files go to %APPDATA%\Mirukaro (a message box
# names it, Log.txt there says why); where neither can be written, a message
# box says the times cannot be kept, and it plays on. The read-only folders are
# read-only bind mounts (skipped where mounts are not allowed). Needs
# MIRUKARO_WINDOWS_STAGE, WINEPREFIX and DISPLAY, as scripts/test-windows.sh sets them.
source "$(dirname "$0")/game_lib.sh"
shots="${MIRUKARO_TEST_SHOTS:-$work}"
unix_path() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
appdata="$(unix_path %APPDATA%)/Mirukaro"
temporary="$(unix_path %TEMP%)/Temp1_mirukaro.zip/mirukaro"
mounts=()
unmount_all() {
    for mount in "${mounts[@]}"; do umount "$mount" 2>/dev/null || true; done
    rm -rf "$appdata" "$(dirname "$temporary")"
    cleanup
}
trap unmount_all EXIT

# Starts mirukaro.exe of folder from the working folder from, with the rest
# of the arguments as its own, in wine_locale's locale; sets game_pid.
start_game_from() {
    local folder="$1" from="$2"
    shift 2
    # shellcheck disable=SC2046
    (cd "$from" && exec env -u LC_ALL -u LC_MESSAGES $(wine_locale) SDL_AUDIODRIVER=dummy \
        wine "$folder/mirukaro.exe" "$@" >"$work/stdout.txt" 2>"$work/stderr.txt") &
    game_pid=$!
    pids+=("$game_pid")
}

# Waits for the game's message box, keeps a screenshot of it as name, and
# answers it with Return.
answer_box() {
    local name="$1" box=""
    for _ in $(seq 200); do
        box="$(xdotool search --name '^Mirukaro$' 2>/dev/null | head -n 1)" && [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] || fail "$name: no message box"
    sleep 0.5
    import -window "$box" "$shots/windows-folder-$name.png"
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    xdotool key --window "$box" Return
    for _ in $(seq 100); do
        xdotool search --name '^Mirukaro$' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "$name: the message box did not close"
}

# A Hard attempt standing still, from the title: its record holds 184 frames.
play_hard() {
    local record="$1"
    tap Down
    tap Return
    for _ in $(seq 100); do
        [ "$(file_bytes "$record" 2>/dev/null)" = "b8 00 00 00" ] && return 0
        sleep 0.1
    done
    fail "$record holds '$(file_bytes "$record" 2>/dev/null)', not 184 frames"
}

# Makes folder read-only by a read-only bind mount on itself; false where mounts are not allowed.
read_only() {
    mount --bind "$1" "$1" 2>/dev/null || return 1
    mounts=("$1" "${mounts[@]}")
    mount -o remount,ro,bind "$1" 2>/dev/null
}

# Started from another folder: the files are found and kept beside the exe.
folder="$(make_folder)"
elsewhere="$(make_folder empty)"
start_game_from "$folder" "$elsewhere"
wait_window
expect_title_then_down
tap Up
play_hard "$folder/セーブデータ2.dat"
close_game
[ -z "$(ls -A "$elsewhere")" ] || fail "the game wrote into the folder it was started from: $(ls -A "$elsewhere")"
log_text "$folder" | grep -q "game folder: Z:${folder//\//\\\\}" || fail "Log.txt does not name the game folder"
log_text "$folder" | grep -q "^[0-9:.]* Mirukaro .* for Windows x64, on Windows" || fail "Log.txt names no version"
log_text "$folder" | grep -q "image 画像/player.png: 150x114" || fail "the player's picture was not found"
# A replay named from the folder it was started in is found there.
cp "$folder/replays/last.mkr" "$elsewhere/watch.mkr"
start_game_from "$folder" "$elsewhere" --play watch.mkr
wait_window
sleep 0.5
screenshot "$work/watching.png"
expect_white_text "$work/watching.png" 56x16+552+8 "the replay's mark, watching watch.mkr from elsewhere"
close_game
rm "$elsewhere/watch.mkr"

# Only the exe and the font: a message box, then the game plays on.
bare="$(make_folder empty)"
cp "$MIRUKARO_WINDOWS_STAGE/mirukaro.exe" "$MIRUKARO_WINDOWS_STAGE/mirukaro-gothic.ttf" "$bare/"
start_game_from "$bare" "$bare"
answer_box missing
wait_window
close_game
log_text "$bare" | grep -q "missing beside mirukaro.exe" || fail "Log.txt does not say what is missing"
[ "$(log_text "$bare" | grep -c "image 画像/弾00.png")" = 1 ] || fail "the missing bullet is not logged once"

# From inside a zip, as Explorer opens it: in the temporary folder.
mkdir -p "$temporary"
cp -r "$MIRUKARO_WINDOWS_STAGE"/. "$temporary"/
start_game_from "$temporary" "$elsewhere"
answer_box temporary
wait_window
close_game
log_text "$temporary" | grep -q "from the temporary folder" || fail "Log.txt does not say it runs from a temporary folder"

# A folder it cannot write: the files go to %APPDATA%\Mirukaro.
locked="$(make_folder)"
if ! read_only "$locked"; then
    echo "read-only folders: skipped, no mounts allowed here"
    echo "windows folder: passed"
    exit 0
fi
touch "$locked/x" 2>/dev/null && fail "the bind mount is not read-only"
start_game_from "$locked" "$elsewhere"
answer_box appdata
wait_window
play_hard "$appdata/セーブデータ2.dat"
close_game
log_text "$appdata" | grep -q "the game folder cannot be written" || fail "Log.txt in %APPDATA% does not say why"
[ -f "$appdata/replays/last.mkr" ] || fail "the attempt's replay is not in %APPDATA%"

# Neither writable: a message box, and the game plays on.
read_only "$appdata" || fail "cannot make %APPDATA%\\Mirukaro read-only"
start_game_from "$locked" "$elsewhere"
answer_box neither
wait_window
screenshot "$work/neither.png"
expect_white_text "$work/neither.png" 256x64+110+50 "ミルカロ with no folder to write"
close_game
echo "windows folder: passed"
