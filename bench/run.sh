#!/usr/bin/env bash
# The benchmark command: builds what it needs, measures every figure against
# its baseline in the same run, and prints one table (medians of repeated runs).
# Whole-process figures use real processes in a real X window under Xvfb.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export MIRUKARO_BUILD="${MIRUKARO_BENCH_BUILD:-$top/build-bench}"
export MIRUKARO_CMAKE_ARGS="-DMIRUKARO_BENCH=ON -DMIRUKARO_TESTS=OFF"
export MIRUKARO_TEST_PACKAGES=1 MIRUKARO_EXTRA_PACKAGES="libbenchmark-dev"
source "$top/scripts/setup.sh" >/dev/null
bench="$build/bench"
runs="${BENCH_RUNS:-11}"

work="$(mktemp -d /tmp/mirukaro-bench-XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
assets="$work/assets"
"$build/mirukaro-assets" "$assets" >/dev/null

Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

median() { sort -g | awk '{v[NR] = $1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The share of one core that process $1 takes over the next $2 seconds (%).
cpu_over() {
    local before after
    before="$(cpu_ticks "$1")"
    sleep "$2"
    after="$(cpu_ticks "$1")"
    awk -v a="$before" -v b="$after" -v s="$2" -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f", (b - a) / hz / s * 100}'
}
peak_rss_mb() { awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
fresh_folder() { local f; f="$(mktemp -d "$work/play-XXXX")"; cp -r "$assets"/. "$f"/; echo "$f"; }
stop() { kill -TERM "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

# Milliseconds from exec to the end of the first present that shows text (any
# present, for the baseline); a second argument is an environment setting.
startup_ms() {
    local program="$1" setting="${2:-MIRUKARO_BENCH=1}" folder timing pid
    folder="$(fresh_folder)"
    timing="$work/startup.txt"
    : >"$timing"
    (cd "$folder" && MIRUKARO_TIMING_FD=3 exec env "$setting" "$bench/exec-timer" "$program" 3>>"$timing" >/dev/null 2>&1) &
    pid=$!
    for _ in $(seq 500); do
        awk '$1 == "present" && $3 > 0 {found = 1} END {exit !found}' "$timing" && break
        sleep 0.01
    done
    stop "$pid"
    awk '$1 == "exec" {start = $2} $1 == "present" && $3 > 0 && !shown {shown = $4} END {printf "%.2f\n", (shown - start) / 1e6}' "$timing"
}

# Pace over three 20 s windows of one run: passes/s, p99 |interval - 1/60 s| (ms), longest interval (ms).
pace_stats() {
    local timing="$1" from="$2"
    for window in 0 1 2; do
        awk -v a="$from" -v w="$window" '$1 == "present" {t = $2; if (!start) start = t
             if (t >= start + (a + 20 * w) * 1e9 && t < start + (a + 20 * (w + 1)) * 1e9) print t}' "$timing" |
            awk 'NR > 1 {iv = $1 - last; d = iv - 1e9 / 60; if (d < 0) d = -d; print iv, d} {last = $1; if (NR == 1) first = $1; n = NR; end = $1}
                 END {printf "rate %.4f\n", (n - 1) / ((end - first) / 1e9) > "/dev/stderr"}' 2>"$work/rate.txt" >"$work/iv.txt"
        rate="$(awk '{print $2}' "$work/rate.txt")"
        p99="$(awk '{print $2}' "$work/iv.txt" | sort -g | awk '{v[NR] = $1} END {i = int(NR * 0.99); if (i < 1) i = 1; printf "%.4f", v[i] / 1e6}')"
        longest="$(awk 'BEGIN {m = 0} $1 > m {m = $1} END {printf "%.3f", m / 1e6}' "$work/iv.txt")"
        echo "$rate $p99 $longest"
    done
}

# Waits until a file exists (an attempt's record written), at most a minute.
wait_file() { for _ in $(seq 600); do [ -f "$1" ] && return 0; sleep 0.1; done; return 1; }
key() { xdotool keydown "$1"; sleep 0.12; xdotool keyup "$1"; sleep 0.15; }
focus_game() {
    local window=""
    for _ in $(seq 100); do window="$(xdotool search --class "$1" 2>/dev/null | head -n 1)" && [ -n "$window" ] && break; sleep 0.1; done
    xdotool mousemove --window "$window" 300 240
    xdotool windowfocus "$window" 2>/dev/null || true
    sleep 0.3
}

# Plays one attempt on each difficulty, standing still, and gives the peak RSS
# (in a fresh folder of the default assets, or the one given).
rss_after_attempts() {
    local program="$1" folder pid
    folder="${2:-$(fresh_folder)}"
    (cd "$folder" && exec "$program" >/dev/null 2>&1) &
    pid=$!
    focus_game "^$(basename "$program")$"
    sleep 1.5  # the original's way decodes every track before its first frame
    for step in 1 2 3; do
        [ "$step" = 1 ] || key Down
        key Return
        wait_file "$folder/セーブデータ$step.dat" || true
        sleep 0.3
        key Return
    done
    peak_rss_mb "$pid"
    stop "$pid"
}

echo "measuring start-up ($runs runs each)..." >&2
for i in $(seq "$runs"); do
    startup_ms "$bench/mirukaro-timed" >>"$work/s-game"
    startup_ms "$bench/mirukaro-baseline" >>"$work/s-base"
    startup_ms "$bench/mirukaro-decode-whole" >>"$work/s-whole"
    # The game gives Xlib's input method an empty Compose table; so does this
    # run of the empty window, to show what the rest of the start costs.
    startup_ms "$bench/mirukaro-baseline" XCOMPOSEFILE=/dev/null >>"$work/s-base-compose"
done
s_game="$(median <"$work/s-game")"; s_base="$(median <"$work/s-base")"; s_whole="$(median <"$work/s-whole")"
s_base_compose="$(median <"$work/s-base-compose")"

echo "measuring pace, CPU and underruns (65 s each for the game and the baseline)..." >&2
folder="$(fresh_folder)"
(cd "$folder" && MIRUKARO_TIMING_FD=3 exec "$bench/mirukaro-timed" 3>"$work/pace-game" >/dev/null 2>&1) &
pid=$!
sleep 3
cpu_title="$(cpu_over "$pid" 61)"
stop "$pid"
underruns="$(iconv -f UTF-16 -t UTF-8 "$folder/Log.txt" | tr -d '\r' | awk '/audio underruns:/ {print $NF}')"
pace_stats "$work/pace-game" 2 >"$work/pace-game-stats"
# SDL's own pacing: its OpenGL renderer's vsync, which falls back to whole-millisecond waits.
(MIRUKARO_TIMING_FD=3 SDL_RENDER_DRIVER=opengl exec "$bench/mirukaro-baseline" --frames 4000 3>"$work/pace-base" >/dev/null 2>&1) &
pid=$!
sleep 66
stop "$pid"
pace_stats "$work/pace-base" 2 >"$work/pace-base-stats"

echo "measuring CPU during an Extreme attempt, then on the result screen and the erase question..." >&2
folder="$(fresh_folder)"
(cd "$folder" && exec "$build/mirukaro" >/dev/null 2>&1) &
pid=$!
focus_game '^mirukaro$'
key Up
key Return  # an Extreme attempt, standing still: it ends within seconds
cpu_extreme="$(cpu_over "$pid" 20)"
wait_file "$folder/セーブデータ3.dat" || true
cpu_result="$(cpu_over "$pid" 20)"
key Return  # the title
key a       # the question whether to erase the records
sleep 1
cpu_erase="$(cpu_over "$pid" 20)"
stop "$pid"

echo "measuring peak memory..." >&2
rss_game="$(rss_after_attempts "$build/mirukaro")"
rss_whole="$(rss_after_attempts "$bench/mirukaro-decode-whole")"
(exec "$bench/mirukaro-baseline" >/dev/null 2>&1) &
pid=$!
sleep 2
rss_base="$(peak_rss_mb "$pid")"
stop "$pid"

echo "measuring the headless simulation..." >&2
awk 'BEGIN {for (k = 0; k < 400; ++k) {b = k * 500 + 10; printf "%d Return\n%d-%d Left Up\n%d-%d Right\n%d Return\n", b, b + 5, b + 120, b + 121, b + 300, b + 480}}' >"$work/sim.keys"
folder="$(fresh_folder)"
start_ns="$(date +%s%N)"
(cd "$folder" && "$build/mirukaro-replay" --seed 1 --frames 200000 --keys "$work/sim.keys" >/dev/null)
end_ns="$(date +%s%N)"
sim_rate="$(awk -v a="$start_ns" -v b="$end_ns" 'BEGIN {printf "%.0f", 200000 / ((b - a) / 1e9)}')"

echo "running the in-process benchmarks..." >&2
(cd "$assets" && MIRUKARO_BENCH_ASSETS="$assets" "$bench/frame-bench-cached" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null) >"$work/frames-cached.csv"
(cd "$assets" && MIRUKARO_BENCH_ASSETS="$assets" "$bench/frame-bench-uncached" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null) >"$work/frames-uncached.csv"
MIRUKARO_BENCH_ASSETS="$assets" "$bench/mix-bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$work/mix.csv"
"$bench/trig-bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null >"$work/trig.csv"
# Bullets far larger than the screen (the loader takes up to 4096 a side; the
# game draws them at a quarter, 1024 pixels across): kept at 1024 and turned
# over the screen they cover. Translucent, the worst case for blending. Then
# all three pictures at 4096 for the memory they take.
echo "measuring large pictures..." >&2
for side in 2048 4096; do
    large="$(fresh_folder)"
    convert -size "${side}x${side}" xc:none -fill 'rgba(255,80,80,0.9)' \
        -draw "circle $((side / 2)),$((side / 2)) $((side / 2)),$((side / 20))" "$large/画像/弾00.png"
    (cd "$large" && MIRUKARO_BENCH_ASSETS="$large" "$bench/frame-bench-cached" --benchmark_filter=ExtremePlay \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null) \
        >"$work/frames-$side.csv"
done
for name in player trap; do cp "$large/画像/弾00.png" "$large/画像/$name.png"; done
rss_large="$(rss_after_attempts "$build/mirukaro" "$large")"
csv_median() { awk -F, -v n="\"$2_median\"" -v c="$3" '$1 == n {print $c}' "$1"; }
counter_column() { awk -F, 'NR == 1 {for (i = 1; i <= NF; ++i) if ($i ~ /x_real_time/) print i}' "$1" | head -n 1; }

# The table.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b == 0) print "-"; else printf "%.2f", a / b}'; }
row() { printf '| %-58s | %14s | %14s | %7s | %-26s |\n' "$@"; }
pick() { awk -v n="$2" 'NR == n' "$1" | awk -v f="$3" '{print $f}' | median; }
gpace() { awk -v f="$1" '{print $f}' "$work/pace-game-stats" | median; }
bpace() { awk -v f="$1" '{print $f}' "$work/pace-base-stats" | median; }

echo
echo "Mirukaro benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
echo
row "figure" "ours" "baseline" "ratio" "target"
row "---" "---" "---" "---" "---"
row "start-up: exec to first presented title frame (ms)" "$s_game" "$s_base" "$(ratio "$s_game" "$s_base")" "ratio <= 1.15"
row "start-up vs the empty window also without Compose table (ms)" "$s_game" "$s_base_compose" "$(ratio "$s_game" "$s_base_compose")" "reported"
row "start-up, the original's way: tracks decoded whole (ms)" "$s_whole" "$s_base" "$(ratio "$s_whole" "$s_base")" "shows what streaming saves"
row "pace: passes per second (vs SDL's vsync fallback)" "$(gpace 1)" "$(bpace 1)" "-" "60.00 +- 0.02"
row "pace: p99 of abs(interval - 1/60 s) (ms)" "$(gpace 2)" "$(bpace 2)" "-" "< 0.5"
row "pace: longest interval (ms)" "$(gpace 3)" "$(bpace 3)" "-" "<= 20"
row "CPU on the title, 60 s (% of one core)" "$cpu_title" "-" "-" "< 1"
row "CPU in an Extreme attempt and its result, 20 s (%)" "$cpu_extreme" "-" "-" "< 2"
row "CPU on the result screen, 20 s (%)" "$cpu_result" "-" "-" "< 1"
row "CPU on the erase question, 20 s (%)" "$cpu_erase" "-" "-" "< 1"
for screen in Title ExtremePlay Result Erase; do
    ours="$(csv_median "$work/frames-cached.csv" "$screen" 4)"
    anew="$(csv_median "$work/frames-uncached.csv" "$screen" 4)"
    target="< 200"; [ "$screen" = ExtremePlay ] && target="< 150"
    row "time per pass, $screen, software renderer (us; text anew)" "$ours" "$anew" "$(ratio "$ours" "$anew")" "$target"
done
for side in 2048 4096; do
    row "time per pass, ExtremePlay, bullets of ${side} x ${side} (us)" "$(csv_median "$work/frames-$side.csv" ExtremePlay 4)" "-" "-" "< 16667 (60 a second)"
done
mc="$(counter_column "$work/mix.csv")"
mix="$(csv_median "$work/mix.csv" MixSixVoices "$mc")"
dec="$(csv_median "$work/mix.csv" DecodeSixStreams "$mc")"
row "mixing: x real time with six voices (vs decoding alone)" "$(printf '%.0f' "$mix")" "$(printf '%.0f' "$dec")" "$(ratio "$mix" "$dec")" "ratio >= 0.90"
for f in sin cos; do
    F="$(echo "${f:0:1}" | tr a-z A-Z)${f:1}"
    ours="$(csv_median "$work/trig.csv" "GameAngles$F" 4)"
    glibc="$(csv_median "$work/trig.csv" "GameAnglesGlibc$F" 4)"
    fast="$(csv_median "$work/trig.csv" "FastPath$F" 4)"
    row "$f over the game's angles (ns per call; glibc's)" "$ours" "$glibc" "$(ratio "$ours" "$glibc")" "ratio <= 3"
    row "$f, its fast path alone (ns per call; glibc's)" "$fast" "$glibc" "$(ratio "$fast" "$glibc")" "reported"
    row "$f, its slow path alone (ns per call)" "$(csv_median "$work/trig.csv" "SlowPath$F" 4)" "-" "-" "reported"
done
row "audio underruns over 60 s" "${underruns:-?}" "-" "-" "0"
row "peak RSS after an attempt on each difficulty (MB)" "$rss_game" "$rss_base" "+$(awk -v a="$rss_game" -v b="$rss_base" 'BEGIN {printf "%.1f", a - b}')" "<= +15 MB"
row "peak RSS, the three pictures at 4096 x 4096 (MB)" "$rss_large" "$rss_base" "+$(awk -v a="$rss_large" -v b="$rss_base" 'BEGIN {printf "%.1f", a - b}')" "reported"
row "peak RSS, the original's way: tracks decoded whole (MB)" "$rss_whole" "$rss_base" "+$(awk -v a="$rss_whole" -v b="$rss_base" 'BEGIN {printf "%.1f", a - b}')" "about +80 MB"
row "headless simulation: mirukaro-replay passes per second" "$sim_rate" "-" "-" ">= 100000"
