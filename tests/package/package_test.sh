#!/usr/bin/env bash
# Builds the Debian package, checks what it declares and holds, unpacks it into
# a clean root folder, and starts the installed game as a new user would: from
# the menu entry's command, in a real window. The title must show and a record
# must be written in the per-user folder.
source "$(dirname "$0")/../e2e/lib.sh"
: "${MIRUKARO_BUILD_DIR:?the build folder to package}"

(cd "$MIRUKARO_BUILD_DIR" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$work/package"/mirukaro_*.deb | head -n 1)"
[ -f "$deb" ] || fail "no package was built"
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libpng16-16 libvorbisfile3 libfontconfig1 fonts-ipafont-gothic; do
    grep -q "$needed" <<<"$depends" || fail "the package does not depend on $needed"
done
# Every shared library the game links against belongs to a declared package.
root="$work/root"
dpkg-deb -x "$deb" "$root"
for library in $(ldd "$root/usr/libexec/mirukaro/mirukaro" | awk '/=> \// {print $3}'); do
    # With merged /usr a library is owned under its /lib or its /usr/lib name.
    owner="$( (dpkg -S "$library" || dpkg -S "$(readlink -f "$library")" || dpkg -S "/usr$library") 2>/dev/null | head -n 1 | cut -d: -f1)"
    case "$owner" in
        libc6|libstdc++6|libgcc-s1) ;;
        "") fail "no package owns $library" ;;
        *) dpkg -s "$owner" >/dev/null 2>&1 || fail "$owner is not installed" ;;
    esac
done
for file in usr/bin/mirukaro usr/libexec/mirukaro/mirukaro usr/share/applications/mirukaro.desktop \
            usr/share/icons/hicolor/48x48/apps/mirukaro.png usr/share/icons/hicolor/256x256/apps/mirukaro.png \
            "usr/share/mirukaro/assets/画像/player.png" "usr/share/mirukaro/assets/ヴェルモ  フィールド02.ogg"; do
    [ -e "$root/$file" ] || fail "the package lacks $file"
done
desktop-file-validate "$root/usr/share/applications/mirukaro.desktop" || fail "the desktop entry is not valid"

# A new user: an empty home, the menu entry's command on the PATH.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
command="$(awk -F= '$1 == "Exec" {print $2}' "$root/usr/share/applications/mirukaro.desktop")"
start_x
(cd / && PATH="$root/usr/bin:$PATH" LANG=C.UTF-8 SDL_AUDIODRIVER=dummy exec $command >"$work/game.out" 2>&1) &
game_pid=$!
pids+=("$game_pid")
wait_window
screenshot "$work/title.png"
expect_white_text "$work/title.png" 256x64+110+50 "ミルカロ from the installed game"
tap Down
tap Return
record="$XDG_DATA_HOME/mirukaro/セーブデータ2.dat"
for _ in $(seq 100); do [ -f "$record" ] && break; sleep 0.1; done
[ "$(od -An -tx1 "$record" 2>/dev/null | tr -s ' ' | sed 's/^ //; s/ $//')" = "b8 00 00 00" ] ||
    fail "no record of 184 frames in the per-user folder"
[ -L "$XDG_DATA_HOME/mirukaro/画像" ] || fail "the per-user folder does not link to the installed images"
kill -TERM "$game_pid"; wait "$game_pid" || fail "the installed game ended badly"
echo "package: passed ($(basename "$deb"), $(du -k "$deb" | cut -f1) kB)"
