#!/usr/bin/env bash
# mirukaro.exe on the board, through WinHTTP to the Linux mirukaro-board on
# 127.0.0.1 (SQLite): an attempt played with keys goes up, the result shows its
# rank over the picture, and the board lists it with the server's own passes,
# those of mirukaro-replay --verify of the game's last.mkr. Then the board
# stopped: the next attempt says it was not sent and is kept beside the
# replays; the board started again on its port, the kept one goes up by
# itself, once. MIRUKARO_LINUX_REPLAY is the Linux mirukaro-replay, with
# board/mirukaro-board beside it unless MIRUKARO_BOARD names one;
# MIRUKARO_WINDOWS_STAGE, WINEPREFIX and DISPLAY as scripts/test-windows.sh sets them.
source "$(dirname "$0")/game_lib.sh"
linux_replay="${MIRUKARO_LINUX_REPLAY:-}"
[ -x "$linux_replay" ] || fail "no Linux mirukaro-replay in MIRUKARO_LINUX_REPLAY ('$linux_replay')"
board="${MIRUKARO_BOARD:-$(dirname "$linux_replay")/board/mirukaro-board}"
[ -x "$board" ] || fail "no Linux mirukaro-board at '$board'"
# The first line of what the board says: centred below the title's name.
line_area=400x22+110+118

mkdir "$work/board"
: >"$work/board/board.log"
# Starts the board listening on $1 (127.0.0.1:PORT, 0 for a free one);
# sets board_pid and board_port once its API answers.
start_board() {
    local listen="$1" from
    from="$(wc -l <"$work/board/board.log")"
    (cd "$work/board" && exec "$board" --listen "$listen" --database sqlite:board.sqlite \
        --secret-file board.secret >>"$work/board/board.log" 2>&1) &
    board_pid=$!
    pids+=("$board_pid")
    board_port=""
    for _ in $(seq 300); do
        board_port="$(tail -n +"$((from + 1))" "$work/board/board.log" |
            sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' | head -n 1)"
        [ -n "$board_port" ] && curl -fs "http://127.0.0.1:$board_port/api/v1/health" >/dev/null && return 0
        sleep 0.1
    done
    fail "the board did not start: $(cat "$work/board/board.log")"
}

stop_board() {
    kill -TERM "$board_pid"
    wait "$board_pid" || true
}

# Waits up to $2 seconds (20) for Log.txt to hold $3 lines (1) matching $1 (an ERE).
wait_log() {
    local pattern="$1" seconds="${2:-20}" count="${3:-1}"
    for _ in $(seq $((seconds * 10))); do
        [ "$(log_text "$folder" 2>/dev/null | grep -Ec "$pattern")" -ge "$count" ] && return 0
        sleep 0.1
    done
    fail "not $count lines '$pattern' in Log.txt"
}

# The entries on Hard, and the first one's passes: "TOTAL FRAMES".
hard_board() {
    curl -fs "http://127.0.0.1:$board_port/api/v1/boards/2" |
        python3 -c 'import json, sys; b = json.load(sys.stdin); print(b["total"], b["entries"][0]["frames"] if b["entries"] else "-")'
}

verified_frames() {
    (cd "$folder" && "$linux_replay" --verify replays/last.mkr) | sed -n 's/.* frames=//p'
}

shots="${MIRUKARO_TEST_SHOTS:-$work}"
start_board 127.0.0.1:0
folder="$(make_folder)"
printf '[board]\naddress = http://127.0.0.1:%s\nname = ウィンドウズ\n' "$board_port" >"$folder/mirukaro.ini"
start_game "$folder"
wait_window
wait_log "board: a challenge at hand for each difficulty"
log_text "$folder" | grep -q "board: each played attempt's replay, the name and a random token made here" ||
    fail "the game did not say what is sent"
[ -f "$folder/board-token" ] || fail "no board-token beside the settings"

# Hard, standing still: the touch at pass 184, sent at once.
tap Down
tap Return
wait_log "board: entry [0-9]+ on Hard, 184 passes: 1st of 1, a personal best"
screenshot "$work/rank.png"
cp "$work/rank.png" "$shots/windows-board-rank.png" 2>/dev/null || true
expect_white_text "$work/rank.png" "$line_area" "the rank"
[ "$(hard_board)" = "1 $(verified_frames)" ] ||
    fail "the board holds '$(hard_board)', the replay tool verifies $(verified_frames) passes"
echo "an attempt went up: the board's passes are the replay tool's ($(verified_frames))"

# The board away: the attempt plays as always, is kept and said not sent.
stop_board
tap Return  # the title, Hard still chosen
tap Return
wait_log "board: not sent \(.*\); kept, to be sent again"
screenshot "$work/not-sent.png"
cp "$work/not-sent.png" "$shots/windows-board-not-sent.png" 2>/dev/null || true
expect_white_text "$work/not-sent.png" "$line_area" "not sent"
[ "$(wc -l <"$folder/replays/board-outbox.jsonl")" = 1 ] || fail "the outbox does not hold the one attempt"
# Back on its port: the kept attempt goes up by itself, once.
tap Return
start_board "127.0.0.1:$board_port"
wait_log "board: entry [0-9]+ on Hard, 184 passes: 1st of 1" 60 2
for _ in $(seq 50); do
    [ -f "$folder/replays/board-outbox.jsonl" ] || break
    sleep 0.1
done
[ ! -f "$folder/replays/board-outbox.jsonl" ] || fail "the outbox still holds the attempt sent"
sleep 1
entries="$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT COUNT(*) FROM entries").fetchone()[0])' "$work/board/board.sqlite")"
[ "$entries" = 2 ] || fail "the board holds $entries entries, not the 2 attempts once each"
close_game
stop_board
echo "windows board: passed"
