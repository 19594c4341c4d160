#!/usr/bin/env bash
# Installs the Debian packages the game needs that are missing, then builds it.
# Sourced by play.sh and test.sh; set MIRUKARO_TEST_PACKAGES=1 for the test tools too.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIRUKARO_BUILD:-$top/build}"
# shellcheck source=lib/debian-source.sh
source "$top/scripts/lib/debian-source.sh"

packages=(cmake g++ make pkg-config libsdl2-dev libsdl2-ttf-dev libpng-dev zlib1g-dev
          libvorbis-dev libfontconfig-dev libx11-dev fonts-ipafont-gothic)
# The board's server (board/): Beast and Asio, JSON, SQLite, libpq, libcrypto,
# libunistring and libseccomp; zlib and Brotli for its compressed answers.
packages+=(libboost-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev libunistring-dev libseccomp-dev libbrotli-dev)
if [ "${MIRUKARO_TEST_PACKAGES:-0}" = 1 ]; then
    packages+=(libgtest-dev xvfb xauth xdotool x11-utils x11-xserver-utils openbox imagemagick sox vorbis-tools fontconfig fonts-dejavu-core desktop-file-utils dpkg-dev lintian appstream man-db groff-base libmpfr-dev strace)
    # The board's tests: PostgreSQL in a temporary folder, bubblewrap, the client in Python, nginx.
    packages+=(postgresql bubblewrap python3 nginx)
fi
# shellcheck disable=SC2206
packages+=(${MIRUKARO_EXTRA_PACKAGES:-})

InstallDebianPackages "${packages[@]}"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${MIRUKARO_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
