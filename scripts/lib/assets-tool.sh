#!/usr/bin/env bash
# Sourced by the cross builds: the Linux-built mirukaro-assets, which writes
# the default assets and the icons they ship.
#   FindAssetsTool   sets assets_tool: $MIRUKARO_ASSETS_TOOL, else the tool
#                    that setup.sh builds in build-host/, one for both builds
# Needs top.

FindAssetsTool() {
    if [ -n "${MIRUKARO_ASSETS_TOOL:-}" ]; then
        assets_tool="$MIRUKARO_ASSETS_TOOL"
        return 0
    fi
    local host="$top/build-host"
    mkdir -p "$host"
    # The Windows and the web builds may run at once: one of them builds it.
    MIRUKARO_BUILD="$host" MIRUKARO_CMAKE_ARGS="-DMIRUKARO_TESTS=OFF" \
        flock "$host/.lock" bash "$top/scripts/setup.sh"
    assets_tool="$host/mirukaro-assets"
}
