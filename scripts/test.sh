#!/usr/bin/env bash
# Sets up, builds and runs every test, the end-to-end ones in a real X window included.
set -euo pipefail
MIRUKARO_TEST_PACKAGES=1
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600

# The unit tests (label unit) and an hour of simulated play (label soak) again, built with AddressSanitizer
# and UndefinedBehaviorSanitizer: they must pass clean, with no leak reported.
sanitized="${build}-sanitize"
cmake -S "$top" -B "$sanitized" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRUKARO_SANITIZE=ON >/dev/null
cmake --build "$sanitized" -j"$(nproc)" --target unit_tests mirukaro-replay mirukaro-assets
cd "$sanitized"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --output-on-failure -j"$(nproc)" --timeout 900 -L '^(unit|soak)$'

# The Windows build (MinGW-w64) and its tests under Wine.
MIRUKARO_ASSETS_TOOL="$build/mirukaro-assets" bash "$top/scripts/test-windows.sh"

# The browser build (Emscripten) and its tests: replays on node, the page in headless Chromium.
MIRUKARO_ASSETS_TOOL="$build/mirukaro-assets" bash "$top/scripts/test-web.sh"
