#!/usr/bin/env bash
# Sourced by the cross builds' library recipes (windows-libraries.sh,
# web-libraries.sh): builds a recipe's static libraries from Debian's own
# sources into $mirukaro_cache/NAME-KEY, once.
#   CacheLibraries NAME BUILD TOOLCHAIN FILE...   sets libs
# Before calling it the recipe sets library_sources (the Debian source packages,
# in the order they are built) and library_licences (those whose licences ship
# with the game). KEY is a hash of the source versions, TOOLCHAIN (the text of
# the compilers' versions), this file and the FILEs (the recipe, a toolchain
# file), so a change of any of them builds anew. BUILD is a function that
# builds into $libs, in place since pkg-config files name their prefix; it sees
# the unpacked sources in source_dirs[PACKAGE], their versions in
# source_versions[PACKAGE], and a scratch folder $work, kept when it fails.
# An entry holds versions.txt, licences/PACKAGE.txt (the source's
# debian/copyright) and, once all that is written, the marker .complete.
# Entries of the recipe's other keys are removed unless a run is using them.
# Needs debian-source.sh sourced.

declare -A source_dirs source_versions

# Opens FILE on a descriptor of its own and locks it with flock's OPTIONS;
# sets locked_fd. A lock file that a prune removed meanwhile is opened again.
LockFile() {
    local file="$1"; shift
    while :; do
        exec {locked_fd}>>"$file"
        if ! flock "$@" "$locked_fd"; then
            exec {locked_fd}>&-
            return 1
        fi
        [ "$file" -ef "/dev/fd/$locked_fd" ] && return 0
        exec {locked_fd}>&-
    done
}

# Called when an entry is complete: each other key's entry, its scratch folder
# and its locks go, unless a run holds them.
PruneLibraries() {
    local name="$1" key="$2" path other old_keys=()
    for path in "$mirukaro_cache/$name-"*; do
        [[ "$(basename "$path")" =~ ^$name-([0-9a-f]{16})(-build|\.lock|\.use)?$ ]] || continue
        other="${BASH_REMATCH[1]}"
        if [ "$other" != "$key" ] && [[ " ${old_keys[*]} " != *" $other "* ]]; then
            old_keys+=("$other")
        fi
    done
    for other in "${old_keys[@]}"; do
        path="$mirukaro_cache/$name-$other"
        LockFile "$path.use" -x -n || continue
        local use_fd="$locked_fd"
        if LockFile "$path.lock" -x -n; then
            if [ -e "$path" ] || [ -e "$path-build" ]; then
                echo "removing the libraries of an older key: $path"
            fi
            rm -rf "$path" "$path-build" "$path.lock" "$path.use"
            exec {locked_fd}>&-
        fi
        exec {use_fd}>&-
    done
}

CacheLibraries() {
    local name="$1" build="$2" toolchain_text="$3"; shift 3
    local package versions=""
    for package in "${library_sources[@]}"; do
        FetchDebianSource "$package"
        source_dirs[$package]="$debian_source_dir"
        source_versions[$package]="$debian_source_version"
        versions+="$package $debian_source_version"$'\n'
    done
    local key
    key="$( { printf '%s%s\n' "$versions" "$toolchain_text"; cat "${BASH_SOURCE[0]}" "$@"; } |
            sha256sum | cut -c1-16)"
    libs="$mirukaro_cache/$name-$key"
    work="$libs-build"
    mkdir -p "$mirukaro_cache"
    # A shared lock for as long as this run lives: no prune removes the entry
    # under it. The exclusive one lets one run build while the others wait.
    LockFile "$libs.use" -s
    if [ ! -f "$libs/.complete" ]; then
        if ! LockFile "$libs.lock" -x -n; then
            echo "waiting for the run that builds $libs"
            LockFile "$libs.lock" -x
        fi
        local build_fd="$locked_fd"
        if [ ! -f "$libs/.complete" ]; then
            BuildLibraryEntry "$name" "$build" "$versions"
        fi
        exec {build_fd}>&-
    fi
    PruneLibraries "$name" "$key"
}

# Builds the entry afresh, BUILD in a subshell with -e. Called as a plain
# command: in a condition, bash would ignore -e in the build.
BuildLibraryEntry() {
    local name="$1" build="$2" versions="$3" started=$SECONDS status package
    echo "building the $name libraries into $libs"
    rm -rf "$libs" "$work"
    mkdir -p "$libs/licences" "$work"
    set +e
    (set -e; "$build")
    status=$?
    set -e
    if [ "$status" != 0 ]; then
        echo "building the $name libraries failed; the logs are in $work" >&2
        return 1
    fi
    for package in "${library_licences[@]}"; do
        cp "${source_dirs[$package]}/debian/copyright" "$libs/licences/$package.txt"
    done
    printf '%s' "$versions" >"$libs/versions.txt"
    rm -rf "$work"
    touch "$libs/.complete"
    echo "the $name libraries built in $((SECONDS - started)) s"
}
