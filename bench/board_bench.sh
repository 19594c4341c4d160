#!/usr/bin/env bash
# The board's benchmark: builds the board (scripts/setup.sh, into build/ or
# MIRUKARO_BUILD) with wrk and PostgreSQL, raises the descriptor limit to the
# hard one (10,000 idle connections need more than 10,000), and runs
# bench/board_bench.py on 127.0.0.1: one table of figures beside their
# targets, in about six minutes. A benchmark, not a test: CI does not run it.
#   bench/board_bench.sh [--submissions N] [--board-args "--http-threads 2"] [--json FILE] ...
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export MIRUKARO_TEST_PACKAGES=1 MIRUKARO_EXTRA_PACKAGES="wrk"
source "$top/scripts/setup.sh" >/dev/null
ulimit -n "$(ulimit -Hn)"
exec python3 "$top/bench/board_bench.py" --board "$build/board/mirukaro-board" --replay "$build/mirukaro-replay" "$@"
