#!/usr/bin/env bash
# Builds Mirukaro for the browser with Debian's Emscripten: the libraries once
# into a cache outside the work tree (scripts/web-libraries.sh), then the game.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=web-libraries.sh
source "$top/scripts/web-libraries.sh"

BuildWebLibraries
echo "web libraries: $web_libs"
