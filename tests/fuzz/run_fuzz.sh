#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# given number of seconds (default 600), all at once, seeded from tests/fuzz/seeds.
# New crashes land in build-fuzz/crashes/TARGET/; copy each into
# tests/fuzz/regressions/TARGET/ once fixed, where the unit tests replay it.
# MIRUKARO_FUZZ_BUILD names another build folder, MIRUKARO_FUZZ_TARGETS a subset.
#
# Memory is a finding too: an input whose run passes 1 GB resident, or asks
# for a single block above 256 MB, is reported as a crash. The loaders' own
# limits stay far below both (a PNG of 4096 x 4096 is 64 MB; every decoder of
# a track within the Ogg check's limits, about 6 MB).
set -euo pipefail
seconds="${1:-600}"
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${MIRUKARO_FUZZ_BUILD:-$top/build-fuzz}"
targets="${MIRUKARO_FUZZ_TARGETS:-png ogg record key_script replay}"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMIRUKARO_FUZZ=ON -DMIRUKARO_TESTS=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $(printf 'fuzz_%s ' $targets)
for target in $targets; do
    mkdir -p "$build/corpus/$target" "$build/crashes/$target"
    cp -n "$top/tests/fuzz/seeds/$target"/* "$build/corpus/$target/" 2>/dev/null || true
    cp -n "$top/tests/fuzz/regressions/$target"/* "$build/corpus/$target/" 2>/dev/null || true
    (cd "$build/crashes/$target" && "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" \
        -rss_limit_mb=1024 -malloc_limit_mb=256 -timeout=10 -print_final_stats=1 "$build/corpus/$target" \
        >"$build/fuzz_$target.log" 2>&1; echo "$target exit $?" >>"$build/fuzz_$target.log") &
done
wait
for target in $targets; do
    echo "== $target: $(grep -E '^stat::number_of_executed_units' "$build/fuzz_$target.log" | awk '{print $2}') execs," \
         "$(ls "$build/crashes/$target" | wc -l) crash files, $(tail -n 1 "$build/fuzz_$target.log")"
done
