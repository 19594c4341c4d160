#!/usr/bin/env bash
# Installs the Debian package for real with apt: a lower version first, then
# the upgrade to this one. A new user plays from the menu entry's command under
# Xvfb before the upgrade and starts the game again after it. apt remove and
# apt purge must then leave nothing of the package behind, and the player's own
# folder as it was. Needs root (skipped otherwise, and when mirukaro is
# installed on this machine by someone else); cleans up after itself, and after
# an earlier run that was killed half-way.
source "$(dirname "$0")/../e2e/lib.sh"
: "${MIRUKARO_BUILD_DIR:?the build folder to package}"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
skip() { echo "package_apt: skipped, $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "installing needs root"

# One run at a time on this machine, from whichever checkout: a lock of the
# machine's, since another run would take the package and the user for its
# own leftovers and purge them.
exec 9>>/var/tmp/mirukaro-apt-test.lock
flock -w 900 9 || fail "another run of this test holds its lock"

user=mirukaro-player
marker=/var/tmp/mirukaro-apt-test.running  # while it exists, the package and the user are this test's
apt_quietly() {
    DEBIAN_FRONTEND=noninteractive apt-get -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 "$@" >>"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log" >&2; fail "apt-get $* failed"; }
}
undo() {
    if [ -e "$marker" ]; then
        DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 purge mirukaro >/dev/null 2>&1 || true
        if id "$user" >/dev/null 2>&1; then userdel --force --remove "$user" >/dev/null 2>&1 || true; fi
        rm -f "$marker"
    fi
}
stop_all() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
}
trap 'stop_all; undo; cleanup' EXIT
if [ -e "$marker" ]; then
    echo "cleaning up after an earlier run"
    undo
fi
if dpkg -s mirukaro >/dev/null 2>&1; then skip "mirukaro is installed on this machine"; fi
if id "$user" >/dev/null 2>&1; then skip "a user $user exists on this machine"; fi

# This version, and the same one a step lower (1.0.0~previous-1 < 1.0.0-1).
version="$(sed -n '1s/^mirukaro (\([^)]*\)).*/\1/p' "$source_dir/packaging/changelog.Debian")"
upstream="${version%-*}"
(cd "$MIRUKARO_BUILD_DIR" && cpack -G DEB -R "$upstream~previous" -B "$work/old" && cpack -G DEB -B "$work/new") \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
old_deb="$(ls "$work"/old/mirukaro_*.deb)"
new_deb="$(ls "$work"/new/mirukaro_*.deb)"
dpkg --compare-versions "$(dpkg-deb -f "$old_deb" Version)" lt "$(dpkg-deb -f "$new_deb" Version)" ||
    fail "the first package is not older"
chmod 755 "$work" "$work/old" "$work/new"  # apt's own user reads the packages; the player reaches the home folder

# What is on the machine beforehand; apt's, dpkg's and the logs' own files
# aside, the keymaps every X server (other tests' too) compiles for a moment,
# and the desktop's cache of file types' programs, which desktop-file-utils'
# trigger writes anew (checked apart: it names the game no more once purged).
snapshot() {
    find /usr /etc /opt /srv /var -xdev \
        \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/cache -o -path /var/log -o -path /var/tmp \
           -o -path /var/mail -o -path /var/spool -o -path /var/lib/systemd -o -path /var/lib/xkb \
           -o -path /usr/share/applications/mimeinfo.cache \) -prune -o -print 2>/dev/null | sort
}
snapshot >"$work/before.txt"
touch "$marker"

apt_quietly install "$old_deb"
[ "$(dpkg-query -W -f='${Version}' mirukaro)" = "$(dpkg-deb -f "$old_deb" Version)" ] || fail "the older package is not installed"

# A new user, as a desktop starts the menu entry: the user's own PATH, no XDG_DATA_HOME.
home="$work/home"
useradd --create-home --home-dir "$home" --shell /bin/sh -K SUB_UID_COUNT=0 -K SUB_GID_COUNT=0 "$user"
runtime="$work/runtime-player"
mkdir -p "$runtime" && chown "$user:" "$runtime" && chmod 700 "$runtime"
player_path="$(sed -n 's/^ENV_PATH[[:space:]]*PATH=//p' /etc/login.defs)"
player_path="${player_path:-/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games}"
folder="$home/.local/share/mirukaro"
start_from_menu() {
    local command
    command="$(awk -F= '$1 == "Exec" {print $2}' /usr/share/applications/io.github.mirukaro.Mirukaro.desktop | sed 's/ %f$//')"
    [ -n "$command" ] || fail "no installed menu entry"
    (cd / && exec setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
        env -i HOME="$home" PATH="$player_path" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8 \
        SDL_AUDIODRIVER=dummy sh -c "exec $command" >>"$work/game.out" 2>&1) &
    game_pid=$!
    pids+=("$game_pid")
    wait_window
}
stop_game() {
    kill -TERM "$game_pid"
    wait "$game_pid" || fail "the installed game ended badly"
}
record_bytes() { od -An -tx1 "$folder/セーブデータ2.dat" 2>/dev/null | tr -s ' ' | sed 's/^ //; s/ $//'; }
player_files() { (cd "$folder" && find . -printf '%P %y %s\n' | sort); }

start_x
start_from_menu
screenshot "$work/title-old.png"
expect_white_text "$work/title-old.png" 256x64+110+50 "ミルカロ from the installed older package"
tap Down
tap Return
for _ in $(seq 100); do [ -f "$folder/セーブデータ2.dat" ] && break; sleep 0.1; done
[ "$(record_bytes)" = "b8 00 00 00" ] || fail "no record of 184 frames in $folder"
stop_game
[ "$(stat -c %U "$folder/セーブデータ2.dat")" = "$user" ] || fail "the record is not the player's own"

# The upgrade: the new version in place, the game starts again with the record kept.
apt_quietly install "$new_deb"
[ "$(dpkg-query -W -f='${Version}' mirukaro)" = "$version" ] || fail "the upgrade to $version did not happen"
start_from_menu
screenshot "$work/title-new.png"
expect_white_text "$work/title-new.png" 256x64+110+50 "ミルカロ after the upgrade"
stop_game
[ "$(record_bytes)" = "b8 00 00 00" ] || fail "the upgrade lost the record"

# The system's databases, updated by their triggers, open a replay with the
# menu entry: the player's double-click (gio open) watches it.
[ -f /usr/share/mime/application/x-mirukaro-replay.xml ] || fail "the file type is not in the system's MIME database"
grep -q '^application/x-mirukaro-replay=.*io\.github\.mirukaro\.Mirukaro\.desktop' /usr/share/applications/mimeinfo.cache ||
    fail "the desktop's database does not open replays with the menu entry"
cp "$folder/replays/last.mkr" "$work/friend.mkr"
chmod 644 "$work/friend.mkr"
(cd / && setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
    env -i HOME="$home" PATH="$player_path" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8 \
    SDL_AUDIODRIVER=dummy gio open "$work/friend.mkr" >>"$work/game.out" 2>&1) || fail "gio open failed: $(cat "$work/game.out")"
wait_window
game_pid="$(xdotool getwindowpid "$window")"
sleep 0.5
screenshot "$work/opened.png"
expect_white_text "$work/opened.png" 56x14+556+9 "the mark of the replay opened from the file manager"
kill -TERM "$game_pid"
for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done

# apt remove, and apt purge of a fresh install (a package with no conffiles is
# gone from dpkg once removed, so there would be nothing left to purge):
# neither leaves anything of the package, and the player's folder stays.
dpkg-query -L mirukaro >"$work/owned.txt"
player_files >"$work/player-before.txt"
for way in remove purge; do
    [ "$way" = remove ] || apt_quietly install "$new_deb"
    apt_quietly "$way" mirukaro
    if dpkg -s mirukaro >/dev/null 2>&1; then fail "dpkg still knows mirukaro after apt $way"; fi
    while IFS= read -r path; do
        [ -d "$path" ] && [ ! -L "$path" ] && continue  # folders shared with other packages stay
        [ ! -e "$path" ] && [ ! -L "$path" ] || fail "apt $way left $path"
    done <"$work/owned.txt"
    player_files >"$work/player-after.txt"
    diff "$work/player-before.txt" "$work/player-after.txt" >&2 || fail "apt $way changed the player's folder"
    [ "$(record_bytes)" = "b8 00 00 00" ] || fail "apt $way changed the record"
    [ ! -e /usr/share/mime/application/x-mirukaro-replay.xml ] || fail "apt $way left the file type in the MIME database"
    if grep -q 'mirukaro' /usr/share/applications/mimeinfo.cache 2>/dev/null; then fail "apt $way left the menu entry in the desktop's database"; fi
done

userdel "$user"
rm -f "$marker"
snapshot >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" >&2 || fail "the machine's files differ from before the install"
echo "package_apt: passed ($(basename "$old_deb") → $(basename "$new_deb"), removed and purged)"
