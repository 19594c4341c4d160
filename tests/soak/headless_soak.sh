#!/usr/bin/env bash
# At least an hour of simulated play (216000 passes) on the headless game:
# attempts on every difficulty, erases and returns, over and over. Run under
# the sanitizer build it must finish clean, with no leak reported.
set -euo pipefail
: "${MIRUKARO_REPLAY:?path of mirukaro-replay}"
: "${MIRUKARO_ASSETS_DIR:?folder of default assets}"
passes="${SOAK_PASSES:-216000}"
work="$(mktemp -d /tmp/mirukaro-soak-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -r "$MIRUKARO_ASSETS_DIR"/. "$work"/
awk -v n="$passes" 'BEGIN {
    for (b = 10; b < n; b += 900) {
        k = int(b / 900)
        if (k % 4 == 0) printf "%d A\n%d %s\n", b, b + 3, (k % 8 == 0 ? "Y" : "N")
        printf "%d %s\n", b + 6, (k % 3 == 0 ? "Down" : "Up")
        printf "%d Return\n", b + 9
        printf "%d-%d Left Down\n%d-%d Right\n", b + 12, b + 90, b + 91, b + 260
        printf "%d Return\n", b + 880
    }
}' >"$work/soak.keys"
cd "$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
started="$(date +%s)"
"$MIRUKARO_REPLAY" --seed 20261218 --frames "$passes" --keys soak.keys >trace.txt 2>err.txt ||
    { cat err.txt >&2; echo "FAIL: the soak did not finish clean" >&2; exit 1; }
if grep -q "ERROR: \|runtime error" err.txt; then cat err.txt >&2; echo "FAIL: sanitizer report" >&2; exit 1; fi
attempts="$(awk '$1 == "stop" && $3 != "title"' trace.txt | wc -l)"
[ "$attempts" -gt 100 ] || { echo "FAIL: only $attempts attempts ended" >&2; exit 1; }
tail -n 1 trace.txt | grep -q "^state $passes " || { echo "FAIL: the soak stopped early" >&2; exit 1; }
echo "headless soak: $passes passes ($(awk -v p="$passes" 'BEGIN {printf "%.2f", p / 216000}') h of play), $attempts attempts, $(( $(date +%s) - started )) s: passed"
