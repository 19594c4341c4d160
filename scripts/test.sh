#!/usr/bin/env bash
# Sets up, builds and runs every test, the end-to-end ones in a real X window included.
set -euo pipefail
MIRUKARO_TEST_PACKAGES=1
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
