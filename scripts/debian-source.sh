#!/usr/bin/env bash
# Sourced by the cross builds: unpacks Debian's own source of a library into a
# cache outside the work tree, once per source version.
#   FetchDebianSource PACKAGE   sets debian_source_dir and debian_source_version
# The cache is $MIRUKARO_CACHE, else $XDG_CACHE_HOME/mirukaro, else ~/.cache/mirukaro.

mirukaro_cache="${MIRUKARO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mirukaro}"

as_root=()
if [ "$(id -u)" != 0 ]; then as_root=(sudo); fi

# Adds deb-src lines beside the machine's deb lines when it has none, once.
EnableDebianSources() {
    if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 0
    fi
    echo "adding deb-src entries for apt-get source"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -n '/^Types:/s/^Types:.*/Types: deb-src/;p' /etc/apt/sources.list.d/debian.sources |
            "${as_root[@]}" tee /etc/apt/sources.list.d/mirukaro-deb-src.sources >/dev/null
    else
        grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            "${as_root[@]}" tee /etc/apt/sources.list.d/mirukaro-deb-src.list >/dev/null
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
}

# Installs the Debian packages that are missing (as root, or through sudo).
InstallDebianPackages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

FetchDebianSource() {
    local package="$1"
    EnableDebianSources
    InstallDebianPackages dpkg-dev
    debian_source_version="$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -V | tail -n 1)"
    if [ -z "$debian_source_version" ]; then
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        debian_source_version="$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -V | tail -n 1)"
    fi
    [ -n "$debian_source_version" ] || { echo "no Debian source for $package" >&2; return 1; }
    local home="$mirukaro_cache/sources/$package-$debian_source_version"
    if [ ! -f "$home/.unpacked" ]; then
        rm -rf "$home"
        mkdir -p "$home"
        (cd "$home" && apt-get source -qq --only-source "$package=$debian_source_version" >/dev/null)
        touch "$home/.unpacked"
    fi
    debian_source_dir="$(find "$home" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
}
