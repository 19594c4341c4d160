#!/usr/bin/env bash
# Builds the Debian package, checks what it declares and holds (lintian clean,
# Debian's layout for games, md5sums, manual pages, AppStream metadata), unpacks
# it into a clean root folder, and starts the installed game as a new user
# would: from the menu entry's command, in a real window. The title must show
# and a record must be written in the per-user folder.
source "$(dirname "$0")/../e2e/lib.sh"
: "${MIRUKARO_BUILD_DIR:?the build folder to package}"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"

(cd "$MIRUKARO_BUILD_DIR" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$work/package"/mirukaro_*.deb | head -n 1)"
[ -f "$deb" ] || fail "no package was built"

# lintian at its default level: no error, no warning (infos such as the
# hardening ones are allowed).
lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" ||
    { cat "$work/lintian.txt" "$work/lintian.err" >&2; fail "lintian reports errors or warnings"; }
if grep -E '^[EW]: ' "$work/lintian.txt" >&2; then fail "lintian reports errors or warnings"; fi

depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libpng16-16 libvorbisfile3 libfontconfig1 fonts-ipafont-gothic; do
    grep -q "$needed" <<<"$depends" || fail "the package does not depend on $needed"
done
# The version is the changelog's newest entry.
version="$(sed -n '1s/^mirukaro (\([^)]*\)).*/\1/p' "$source_dir/packaging/changelog.Debian")"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not the changelog's $version"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the package is not in section games"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "no extended description"

root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"

# md5sums lists every file, and each sum is right; Installed-Size covers the files.
(cd "$root" && find . -type f -printf '%P\n' | sort) >"$work/files.txt"
cut -c 35- "$work/control/md5sums" | sort >"$work/summed.txt"
diff "$work/files.txt" "$work/summed.txt" >&2 || fail "md5sums does not list exactly the package's files"
(cd "$root" && md5sum --quiet -c "$work/control/md5sums") || fail "a sum in md5sums is wrong"
installed_size="$(dpkg-deb -f "$deb" Installed-Size)"
files_kb="$(cd "$root" && find . -type f -printf '%s\n' | awk '{s += $1} END {printf "%d", s / 1024}')"
[ "$installed_size" -ge "$files_kb" ] && [ "$installed_size" -le $((files_kb * 2)) ] ||
    fail "Installed-Size $installed_size kB for $files_kb kB of files"

# Where everything goes: the programs a player runs in /usr/games, nothing in
# /usr/bin; the owner root, programs 755, everything else 644 (folders 755).
for file in usr/games/mirukaro usr/games/mirukaro-replay usr/libexec/mirukaro/mirukaro \
            usr/share/applications/io.github.mirukaro.Mirukaro.desktop \
            usr/share/metainfo/io.github.mirukaro.Mirukaro.metainfo.xml \
            usr/share/mime/packages/mirukaro.xml \
            usr/share/man/man6/mirukaro.6.gz usr/share/man/man6/mirukaro-replay.6.gz \
            usr/share/doc/mirukaro/copyright usr/share/doc/mirukaro/changelog.Debian.gz \
            usr/share/icons/hicolor/48x48/apps/mirukaro.png usr/share/icons/hicolor/256x256/apps/mirukaro.png \
            "usr/share/mirukaro/assets/画像/player.png" "usr/share/mirukaro/assets/ヴェルモ  フィールド02.ogg"; do
    [ -e "$root/$file" ] || fail "the package lacks $file"
done
[ ! -e "$root/usr/bin" ] || fail "the package installs into /usr/bin: $(ls "$root/usr/bin")"
dpkg-deb -c "$deb" | awk '
    $2 != "root/root" { print "owner " $2 ": " $6; bad = 1 }
    /^d/ && $1 != "drwxr-xr-x" { print "folder " $1 ": " $6; bad = 1 }
    /^-/ && $6 ~ /^\.\/usr\/(games|libexec)\// && $1 != "-rwxr-xr-x" { print "program " $1 ": " $6; bad = 1 }
    /^-/ && $6 !~ /^\.\/usr\/(games|libexec)\// && $1 != "-rw-r--r--" { print "file " $1 ": " $6; bad = 1 }
    END { exit bad }' >&2 || fail "wrong owners or permissions"
for program in usr/games/mirukaro-replay usr/libexec/mirukaro/mirukaro; do
    file -b "$root/$program" | grep -q ', stripped' || fail "$program is not stripped"
done

# Every shared library the game links against belongs to a declared package.
for library in $(ldd "$root/usr/libexec/mirukaro/mirukaro" | awk '/=> \// {print $3}'); do
    # With merged /usr a library is owned under its /lib or its /usr/lib name.
    owner="$( (dpkg -S "$library" || dpkg -S "$(readlink -f "$library")" || dpkg -S "/usr$library") 2>/dev/null | head -n 1 | cut -d: -f1)"
    case "$owner" in
        libc6|libstdc++6|libgcc-s1) ;;
        "") fail "no package owns $library" ;;
        *) dpkg -s "$owner" >/dev/null 2>&1 || fail "$owner is not installed" ;;
    esac
done

# The menu entry and the AppStream metadata, as installed: valid, and one names
# the other (offline: the screenshots' and home page's addresses are not fetched).
desktop="$root/usr/share/applications/io.github.mirukaro.Mirukaro.desktop"
metainfo="$root/usr/share/metainfo/io.github.mirukaro.Mirukaro.metainfo.xml"
desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.txt" 2>&1 || { cat "$work/appstream.txt" >&2; fail "the AppStream metadata is not valid"; }
appstreamcli validate-tree --no-net "$root" >"$work/appstream-tree.txt" 2>&1 || { cat "$work/appstream-tree.txt" >&2; fail "the installed tree's AppStream data is not valid"; }
grep -q '<launchable type="desktop-id">io.github.mirukaro.Mirukaro.desktop</launchable>' "$metainfo" ||
    fail "the metadata does not launch the installed desktop entry"
grep -q "<release version=\"${version%-*}\"" "$metainfo" || fail "the metadata has no release ${version%-*}"

# The replay's file type: a .mkr file, or one that begins as a replay does,
# is application/x-mirukaro-replay, which the menu entry opens with the file
# (%f); the databases are made here as Debian's triggers make them.
grep -q '^Exec=mirukaro %f$' "$desktop" || fail "the menu entry's command does not take the file: $(grep '^Exec=' "$desktop")"
grep -q '^MimeType=application/x-mirukaro-replay;$' "$desktop" || fail "the menu entry does not open replays"
share="$work/share"
mkdir -p "$share/mime/packages" "$share/applications"
cp "$root/usr/share/mime/packages/mirukaro.xml" "$share/mime/packages/"
xmllint --noout "$share/mime/packages/mirukaro.xml" || fail "the file type's XML is not well formed"
XDG_DATA_DIRS="$share" update-mime-database "$share/mime" 2>"$work/mime.txt" || { cat "$work/mime.txt" >&2; fail "update-mime-database refused the file type"; }
[ ! -s "$work/mime.txt" ] || { cat "$work/mime.txt" >&2; fail "update-mime-database warned about the file type"; }
cp "$desktop" "$share/applications/"
update-desktop-database "$share/applications"
grep -qx 'application/x-mirukaro-replay=io.github.mirukaro.Mirukaro.desktop;' "$share/applications/mimeinfo.cache" ||
    fail "the desktop's database does not open replays with the menu entry"
printf 'MKRP\001\000' >"$work/friend.mkr"
cp "$work/friend.mkr" "$work/no-extension"
for file in friend.mkr no-extension; do
    type="$(XDG_DATA_DIRS="$share:/usr/share" gio info -a standard::content-type "$work/$file" | sed -n 's/^ *standard::content-type: //p')"
    [ "$type" = application/x-mirukaro-replay ] || fail "$file is $type"
done

# The manual pages render without a warning, and name every option of the replay tool.
for page in "$root"/usr/share/man/man6/*.6.gz; do
    warnings="$(zcat "$page" | groff -wall -man -Tutf8 -z 2>&1; man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
set +e
usage="$("$root/usr/games/mirukaro-replay" 2>&1)"
set -e
for option in $(grep -o -- '--[a-z]*' <<<"$usage"); do
    zcat "$root/usr/share/man/man6/mirukaro-replay.6.gz" | grep -q -- "^\.B.* \\\\-\\\\-${option#--}" ||
        fail "mirukaro-replay(6) does not describe $option"
done

# The copyright file is machine-readable and its licence is the project's LICENSE.
copyright="$root/usr/share/doc/mirukaro/copyright"
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not machine-readable"
grep -qF "Copyright (c) 2026 the Mirukaro developers" "$source_dir/LICENSE" || fail "LICENSE lacks its copyright line"
diff <(sed -n '/^Permission is hereby granted/,/^SOFTWARE\.$/p' "$source_dir/LICENSE") \
     <(sed -n '/^ Permission is hereby granted/,/^ SOFTWARE\.$/p' "$copyright" | sed 's/^ //; s/^\.$//') >&2 ||
    fail "the copyright file's licence text differs from LICENSE"

# A new user: an empty home, the menu entry's command on the PATH.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
command="$(awk -F= '$1 == "Exec" {print $2}' "$desktop" | sed 's/ %f$//')"  # started with no file
[ -x "$root/usr/games/${command%% *}" ] || fail "the menu entry's command $command is not in /usr/games"
start_x
(cd / && PATH="$root/usr/games:$PATH" LANG=C.UTF-8 SDL_AUDIODRIVER=dummy exec $command >"$work/game.out" 2>&1) &
game_pid=$!
pids+=("$game_pid")
wait_window
screenshot "$work/title.png"
expect_white_text "$work/title.png" 256x64+110+50 "ミルカロ from the installed game"
# The dock matches the window to the menu entry by its class.
class="$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')"
[ "$class" = "$(sed -n 's/^StartupWMClass=//p' "$desktop")" ] || fail "the window's class '$class' is not the menu entry's StartupWMClass"
tap Down
tap Return
record="$XDG_DATA_HOME/mirukaro/セーブデータ2.dat"
for _ in $(seq 100); do [ -f "$record" ] && break; sleep 0.1; done
[ "$(od -An -tx1 "$record" 2>/dev/null | tr -s ' ' | sed 's/^ //; s/ $//')" = "b8 00 00 00" ] ||
    fail "no record of 184 frames in the per-user folder"
[ -L "$XDG_DATA_HOME/mirukaro/画像" ] || fail "the per-user folder does not link to the installed images"
kill -TERM "$game_pid"; wait "$game_pid" || fail "the installed game ended badly"

# A double-click on the attempt's replay in a file manager (gio open, as
# Nautilus opens a file): the installed game starts watching it.
cp "$XDG_DATA_HOME/mirukaro/replays/last.mkr" "$work/friend.mkr"
(cd / && PATH="$root/usr/games:$PATH" XDG_DATA_DIRS="$share:/usr/share" LANG=C.UTF-8 SDL_AUDIODRIVER=dummy \
    gio open "$work/friend.mkr" >"$work/open.out" 2>&1) || { cat "$work/open.out" >&2; fail "gio open failed"; }
wait_window
game_pid="$(xdotool getwindowpid "$window")"
pids+=("$game_pid")
sleep 0.5
screenshot "$work/opened.png"
cp "$work/opened.png" "${MIRUKARO_TEST_SHOTS:-$work}/package-opened.png" 2>/dev/null || true
expect_white_text "$work/opened.png" 56x14+556+9 "the mark of the replay opened from the file manager"
kill -TERM "$game_pid"
echo "package: passed ($(basename "$deb"), $(du -k "$deb" | cut -f1) kB)"
