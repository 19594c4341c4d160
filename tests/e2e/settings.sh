#!/usr/bin/env bash
# mirukaro.ini in the real window: the music at 0 is silent and at 100 is the
# track; M mutes and unmutes and keeps the choice with the player's comment,
# written on a thread of its own into the file as the player edited it
# meanwhile; M bound to an action no longer mutes; a file too large to read
# is never written; a start in fullscreen; a hostile file plays on with the
# defaults.
source "$(dirname "$0")/lib.sh"
start_x
openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!
pids+=("$openbox_pid")
sleep 0.5
folder="$(make_folder)"
stop_game() { kill "$game_pid"; wait "$game_pid" 2>/dev/null || true; }
expect_silence() {
    local rms
    rms="$(recent_loudness "$1" "$2")"
    awk -v r="$rms" 'BEGIN { exit !(r < 0.0005) }' || fail "$3 (RMS $rms)"
}

printf '; my own note\n[sound]\nmusic = 0\n' >"$folder/mirukaro.ini"
start_game "$folder"
wait_window
sleep 1.5
expect_silence "$folder" 1 "the title's music at volume 0"
stop_game

printf '; my own note\n[sound]\nmusic = 100\n[window]\nfullscreen = true\n' >"$folder/mirukaro.ini"
start_game "$folder"
wait_window
sleep 1.5
expect_sound "$folder" 1 "the title's music at volume 100"
[ "$(window_size)" = 1024x768 ] || fail "fullscreen = true started a $(window_size) window"
tap m
sleep 1.2
expect_silence "$folder" 0.8 "the music after M"
grep -q '^mute = true$' "$folder/mirukaro.ini" || fail "M was not kept: $(cat "$folder/mirukaro.ini")"
grep -q '^; my own note$' "$folder/mirukaro.ini" || fail "the player's comment was lost"
screenshot "$work/muted.png"
expect_white_text "$work/muted.png" 400x100+130+80 "the title after M"
# Edited while the game runs: M writes its line into the file as it is now.
printf '; edited meanwhile\n[sound]\nmusic = 100\nmute = true\n[keys]\nno = Q\n' >"$folder/mirukaro.ini"
tap m
sleep 1.2
expect_sound "$folder" 0.8 "the music after M again"
grep -q '^mute = false$' "$folder/mirukaro.ini" || fail "the second M was not kept"
grep -q '^; edited meanwhile$' "$folder/mirukaro.ini" && grep -q '^no = Q$' "$folder/mirukaro.ini" ||
    fail "M wiped the edit made while the game ran: $(cat "$folder/mirukaro.ini")"
stop_game

# The file is written off the frame loop: its fsync and rename come from
# another thread than the game's (under strace, where ptrace is allowed).
if command -v strace >/dev/null && strace -f -qq -o /dev/null true 2>/dev/null; then
    printf '[sound]\nmute = false\n' >"$folder/mirukaro.ini"
    real="$MIRUKARO"
    MIRUKARO="$work/traced"
    printf '#!/bin/sh\nexec strace -f -qq -e trace=execve,fsync,rename,renameat,renameat2 -o "%s" "%s" "$@"\n' \
        "$work/trace.txt" "$real" >"$MIRUKARO"
    chmod +x "$MIRUKARO"
    start_game "$folder"
    wait_window
    tap m
    sleep 1
    # The game itself (the first line, its execve) is ended: strace, ended, would leave it running.
    main="$(awk 'NR == 1 {print $1}' "$work/trace.txt")"
    kill "$main"
    wait "$game_pid" 2>/dev/null || true
    MIRUKARO="$real"
    grep -q '^mute = true$' "$folder/mirukaro.ini" || fail "M under strace was not kept"
    writes="$(grep -E 'rename.*mirukaro\.ini' "$work/trace.txt")" || fail "no rename of mirukaro.ini in the trace"
    awk -v main="$main" '$1 == main' <<<"$writes" | grep -q . && fail "mirukaro.ini was written on the game's thread: $writes"
else
    echo "settings: the writer's thread not checked (no strace, or ptrace refused)"
fi

# M bound to an action stands for it alone: it moves the arrow and mutes nothing.
printf '[keys]\ndown = M\n' >"$folder/mirukaro.ini"
start_game "$folder"
wait_window
sleep 1.5
tap m
tap m
sleep 1
screenshot "$work/bound-m.png"
expect_white_text "$work/bound-m.png" 35x40+15+400 "the arrow at Extreme after M bound to down, twice"
expect_sound "$folder" 0.8 "the music after M bound to down"
grep -q '^mute' "$folder/mirukaro.ini" && fail "M bound to down muted: $(cat "$folder/mirukaro.ini")"
stop_game

# A file over 64 KiB is left unread and never written; Log.txt says so.
{ printf '[sound]\nmute = false\n'; head -c 70000 /dev/zero | tr '\0' ';'; printf '\n'; } >"$folder/mirukaro.ini"
cp "$folder/mirukaro.ini" "$work/huge.ini"
start_game "$folder"
wait_window
tap m
sleep 1
stop_game
cmp -s "$folder/mirukaro.ini" "$work/huge.ini" || fail "a mirukaro.ini over 64 KiB was written over"
log_text "$folder" | grep -q "mirukaro.ini cannot be read (larger than a settings file may be).*will not be kept" ||
    fail "Log.txt does not say the settings of the large file will not be kept"

# Keys bound by name: W stands for Up (and watches no replay); a binding that
# names no key keeps the default key.
printf '[keys]\nup = W, PageUp\ndown = Nonsense\n' >"$folder/mirukaro.ini"
start_game "$folder"
wait_window
tap w
screenshot "$work/bound-w.png"
expect_white_text "$work/bound-w.png" 35x40+15+400 "the arrow at Extreme after W bound to up"
tap Up
screenshot "$work/bound-up.png"
expect_white_text "$work/bound-up.png" 35x40+15+400 "the arrow still at Extreme: Up is no longer up"
tap Prior
tap Down
screenshot "$work/bound-down.png"
expect_white_text "$work/bound-down.png" 35x40+15+400 "Page Up, then the default Down, back at Extreme"
log_text "$folder" | grep -q "down = Nonsense" || fail "the bad binding is not in the log"
stop_game

# F1 opens the menu over the paused game, never in a screenshot; Left turns
# the music down, English turns the question English; the file keeps the
# player's comment.
printf '; keep me\n[sound]\nmusic = 100\n' >"$folder/mirukaro.ini"
start_game "$folder"
wait_window
tap a
screenshot "$work/ja-question.png"
expect_white_text "$work/ja-question.png" 100x30+420+245 "the Japanese question's long second line"
tap n
tap F1
screenshot "$work/menu.png"
expect_white_text "$work/menu.png" 60x200+455+150 "the menu's values"
rm -f "$folder"/mirukaro-*.png
tap F12
sleep 0.5
shots=("$folder"/mirukaro-*.png)
[ -f "${shots[0]}" ] || fail "F12 in the menu wrote no screenshot"
expect_black "${shots[0]}" 60x200+455+150 "the menu in the screenshot"
tap Left
tap Down
tap Down
tap Right
tap F1
sleep 0.3
screenshot "$work/closed.png"
expect_black "$work/closed.png" 60x200+455+150 "the menu after F1"
grep -q '^music = 90$' "$folder/mirukaro.ini" || fail "Left did not turn the music down: $(cat "$folder/mirukaro.ini")"
grep -q '^language = en$' "$folder/mirukaro.ini" || fail "the language was not kept"
grep -q '^; keep me$' "$folder/mirukaro.ini" || fail "the player's comment was lost"
tap a
screenshot "$work/en-question.png"
expect_white_text "$work/en-question.png" 300x30+0+205 "the English question"
expect_black "$work/en-question.png" 100x30+420+245 "the English question's shorter second line"
stop_game

# Whole-number scaling: in the 1024 x 768 screen the picture stays 620 x 480, centred.
printf '[window]\nfullscreen = true\nscale = whole\n' >"$folder/mirukaro.ini"
start_game "$folder"
wait_window
sleep 0.5
screenshot "$work/whole.png"
expect_black "$work/whole.png" 200x768+0+0 "the left bar of a whole-number scale"
expect_black "$work/whole.png" 200x768+824+0 "the right bar of a whole-number scale"
expect_white_text "$work/whole.png" 256x64+312+194 "the title at 1:1 in the middle"
stop_game

# pause_on_focus_loss off: the game runs on without the focus (which, with no
# window manager, goes where it is sent).
kill "$openbox_pid"
printf '[window]\npause_on_focus_loss = false\n' >"$folder/mirukaro.ini"
start_game "$folder"
wait_window
tap Return
root="$(xwininfo -root | awk '/Window id:/ {print $4}')"
xdotool windowfocus "$root"
sleep 0.5
screenshot "$work/unfocused1.png"
sleep 0.5
screenshot "$work/unfocused2.png"
[ "$(compare -metric AE "$work/unfocused1.png" "$work/unfocused2.png" null: 2>&1)" != 0 ] ||
    fail "the game stood still without the focus though pause_on_focus_loss = false"
log_text "$folder" | grep -q paused && fail "the game paused without the focus"
stop_game

# Hostile files: binary, a FIFO, a link to a device; the game starts with the defaults.
for kind in binary fifo device; do
    rm -f "$folder/mirukaro.ini"
    case "$kind" in
        binary) head -c 4096 /dev/urandom >"$folder/mirukaro.ini" ;;
        fifo) mkfifo "$folder/mirukaro.ini" ;;
        device) ln -s /dev/zero "$folder/mirukaro.ini" ;;
    esac
    start_game "$folder"
    wait_window
    sleep 1.5
    expect_sound "$folder" 1 "the title's music with a $kind mirukaro.ini"
    screenshot "$work/$kind.png"
    expect_white_text "$work/$kind.png" 256x64+110+50 "the title with a $kind mirukaro.ini"
    stop_game
done
echo "settings: passed"
