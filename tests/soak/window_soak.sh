#!/usr/bin/env bash
# The real game in a real window for MINUTES (default 30) with scripted key
# presses: attempts, returns and erases. Reports resident memory after the
# first minute and at the end, and the pace from the game's own present times.
# Not part of the test run; run it by hand with the benchmark build's game, which
# notes its present times: MIRUKARO=BUILD/bench/mirukaro-timed MIRUKARO_ASSETS_DIR=... window_soak.sh 30
minutes="${1:-30}"
source "$(dirname "$0")/../e2e/lib.sh"
start_x
folder="$(make_folder)"
(cd "$folder" && SDL_AUDIODRIVER=dummy MIRUKARO_TIMING_FD=3 exec "$MIRUKARO" 3>"$work/timing" >/dev/null 2>&1) &
game_pid=$!
pids+=("$game_pid")
wait_window
rss() { awk '/VmRSS/ {print $2}' "/proc/$game_pid/status"; }
end=$(( $(date +%s) + minutes * 60 ))
first_minute=$(( $(date +%s) + 60 ))
rss_minute=""
round=0
while [ "$(date +%s)" -lt "$end" ]; do
    round=$((round + 1))
    case $((round % 4)) in
        0) tap a; tap y ;;
        1) tap Down ;;
        2) tap Up ;;
    esac
    tap Return
    xdotool keydown Left; sleep 1; xdotool keyup Left
    xdotool keydown Right; sleep 2; xdotool keyup Right
    sleep 4
    tap Return
    if [ -z "$rss_minute" ] && [ "$(date +%s)" -ge "$first_minute" ]; then rss_minute="$(rss)"; fi
    kill -0 "$game_pid" || fail "the game died in round $round"
done
rss_end="$(rss)"
kill -TERM "$game_pid"; wait "$game_pid" || fail "the game ended badly"
growth=$(( rss_end - rss_minute ))
rate="$(awk '$1 == "present" {if (!a) a = $2; b = $2; n++} END {printf "%.4f", (n - 1) / ((b - a) / 1e9)}' "$work/timing")"
echo "window soak: $minutes min, $round rounds; RSS ${rss_minute} kB after a minute, ${rss_end} kB at the end (growth ${growth} kB); ${rate} passes/s"
[ "$growth" -lt 1024 ] || fail "resident memory grew by ${growth} kB"
awk -v r="$rate" 'BEGIN {exit !(r > 59.98 && r < 60.02)}' || fail "the pace was $rate passes/s"
echo "window soak: passed"
