#!/usr/bin/env bash
# Sourced by the setup and the cross builds: installs Debian packages, and
# unpacks Debian's own source of a library into a cache outside the work tree,
# once per source version.
#   InstallDebianPackages PACKAGE...   installs those that are missing
#   FetchDebianSource PACKAGE   sets debian_source_dir and debian_source_version
# The cache is $MIRUKARO_CACHE, else $XDG_CACHE_HOME/mirukaro, else ~/.cache/mirukaro.

mirukaro_cache="${MIRUKARO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mirukaro}"

as_root=()
if [ "$(id -u)" != 0 ]; then as_root=(sudo); fi

# apt-get as root, one of our scripts at a time (two test runs side by side
# would otherwise fail on apt's locks), waiting for any other apt too.
AptGet() {
    flock "${TMPDIR:-/tmp}/mirukaro-apt.lock" "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=600 "$@"
}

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
    AptGet update -qq
}

# Installs the Debian packages that are missing (as root, or through sudo).
InstallDebianPackages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ ${#as_root[@]} -gt 0 ] && ! command -v sudo >/dev/null; then
        echo "these Debian packages are missing and neither root nor sudo is at hand: ${missing[*]}" >&2
        return 1
    fi
    echo "installing: ${missing[*]}"
    AptGet update -qq
    AptGet install -y -qq --no-install-recommends "${missing[@]}"
}

# The source versions apt knows of, newest first.
DebianSourceVersions() {
    apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -u -V -r
}

# A mirror may list a version (often a fresh security update) whose files it
# does not hold yet: then the next older version is taken.
FetchDebianSource() {
    local package="$1" versions version home
    EnableDebianSources
    InstallDebianPackages dpkg-dev
    versions="$(DebianSourceVersions "$package")"
    if [ -z "$versions" ]; then
        AptGet update -qq
        versions="$(DebianSourceVersions "$package")"
    fi
    [ -n "$versions" ] || { echo "no Debian source for $package" >&2; return 1; }
    debian_source_dir=""
    for version in $versions; do
        home="$mirukaro_cache/sources/$package-$version"
        if [ ! -f "$home/.unpacked" ]; then
            rm -rf "$home"
            mkdir -p "$home"
            if ! (cd "$home" && apt-get source -qq --only-source "$package=$version" >/dev/null 2>"$home.log"); then
                echo "the Debian source $package $version could not be fetched (see $home.log)" >&2
                rm -rf "$home"
                continue
            fi
            touch "$home/.unpacked"
            rm -f "$home.log"
        fi
        debian_source_version="$version"
        debian_source_dir="$(find "$home" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
        return 0
    done
    echo "no Debian source of $package could be fetched" >&2
    return 1
}
