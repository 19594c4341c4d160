#!/usr/bin/env bash
# A second copy, as a desktop's menu or file manager starts one while the game
# runs, under a window manager: it leaves at once with 255 and a line saying
# that it asked the running copy, whose window comes to the front, from
# minimised and from behind another window that has the focus. Given a replay,
# the running copy watches it, once it shows the title.
source "$(dirname "$0")/lib.sh"
start_x
openbox --sm-disable >/dev/null 2>&1 &
pids+=("$!")
sleep 0.5
folder="$(make_folder)"
shots="${MIRUKARO_TEST_SHOTS:-$work}"
start_game "$folder"
wait_window
first="$window"

# Starts a second copy from another folder with the arguments; it must end
# with 255 at once, having asked the first.
second_copy() {
    local other status
    other="$(make_folder empty)"
    set +e
    (cd "$other" && LANG=C.UTF-8 SDL_AUDIODRIVER=dummy timeout 10 "$MIRUKARO" "$@" >/dev/null 2>"$work/second.err")
    status=$?
    set -e
    [ "$status" = 255 ] || fail "a second copy exited with $status, not 255: $(cat "$work/second.err")"
    grep -q "already running; it was asked to come forward" "$work/second.err" ||
        fail "the second copy did not say it asked the first: $(cat "$work/second.err")"
    [ "$(xdotool search --class '^mirukaro$' | wc -l)" = 1 ] || fail "a second window appeared"
}

# Waits until the first copy's window is shown and has the focus.
expect_in_front() {
    for _ in $(seq 50); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$first" ] &&
            xwininfo -id "$first" | grep -q 'Map State: IsViewable' && return 0
        sleep 0.1
    done
    fail "$1: the running copy's window did not come to the front (active: $(xdotool getactivewindow 2>/dev/null))"
}

# Minimised: the game stands still (paused), and still comes back.
xdotool windowminimize --sync "$first"
sleep 0.5
xwininfo -id "$first" | grep -q 'Map State: IsViewable' && fail "the window did not minimise"
second_copy
expect_in_front "minimised"
sleep 0.5
screenshot "$work/restored.png"
cp "$work/restored.png" "$shots/second-copy-restored.png" 2>/dev/null || true
expect_white_text "$work/restored.png" 256x64+110+50 "the title, back in front"

# Behind another window that has the focus.
xmessage -geometry 700x500+0+0 "another program" &
pids+=("$!")
other="$(window_of_class '^xmessage$')"
[ -n "$other" ] || fail "no other window"
xdotool windowactivate --sync "$other"
sleep 0.5
[ "$(xdotool getactivewindow)" = "$other" ] || fail "the other window did not take the focus"
second_copy
expect_in_front "behind another window"

# With a replay, named from the second copy's own folder: the first watches it.
tap Down
tap Return
for _ in $(seq 100); do [ -f "$folder/replays/last.mkr" ] && break; sleep 0.1; done
[ -f "$folder/replays/last.mkr" ] || fail "no replay of the attempt"
tap Return  # back to the title
friend="$(make_folder empty)"
cp "$folder/replays/last.mkr" "$friend/friend.mkr"
xdotool windowactivate --sync "$other"
sleep 0.3
(cd "$friend" && LANG=C.UTF-8 SDL_AUDIODRIVER=dummy timeout 10 "$MIRUKARO" friend.mkr >/dev/null 2>"$work/second.err") || true
grep -q "asked to come forward" "$work/second.err" || fail "the copy with a replay did not ask the first: $(cat "$work/second.err")"
expect_in_front "with a replay"
sleep 0.7
screenshot "$work/watching.png"
cp "$work/watching.png" "$shots/second-copy-watching.png" 2>/dev/null || true
expect_white_text "$work/watching.png" 56x14+556+9 "the mark of the replay handed over"
log_text "$folder" | grep -q "another copy asked to come forward, with $friend/friend.mkr" ||
    fail "the log does not name the replay handed over"
kill -0 "$game_pid" || fail "the first copy died"
echo "second copy: passed"
