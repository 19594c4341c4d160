#!/usr/bin/env bash
# Sets up, builds, writes the default assets into ./play and starts the game there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
folder="${MIRUKARO_PLAY_DIR:-$top/play}"
[ -f "$folder/画像/player.png" ] || "$build/mirukaro-assets" "$folder"
cd "$folder"
exec "$build/mirukaro"
