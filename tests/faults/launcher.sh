#!/usr/bin/env bash
# The installed launcher: it makes and mends only its own links in the player's
# folder, never a player's own file or link, makes no link for tracks that are
# not installed, and says what is wrong when it cannot tell where home is.
set -euo pipefail
: "${MIRUKARO_BUILD_DIR:?the build folder to install from}"
work="$(mktemp -d /tmp/mirukaro-launcher-XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$MIRUKARO_BUILD_DIR" --prefix "$prefix" >/dev/null
launcher="$(ls "$prefix"/games/mirukaro "$prefix"/bin/mirukaro 2>/dev/null | head -n 1 || true)"
[ -x "$launcher" ] || fail "no launcher installed"
game="$(find "$prefix" -path '*/mirukaro/mirukaro' -type f | head -n 1)"
assets="$(find "$prefix" -path '*/mirukaro/assets' -type d | head -n 1)"
[ -n "$game" ] && [ -n "$assets" ] || fail "no game or assets installed"
# The game itself is not under test: a stand-in says where it was started.
printf '#!/bin/sh\npwd >"$HOME/started-in"\necho "${MIRUKARO_SETTINGS_FILE:-}" >"$HOME/settings-in"\nprintf "%%s\\n" "$@" >"$HOME/arguments"\n' >"$game"
track="$(cd "$assets" && ls -- *.ogg | head -n 1)"
[ -n "$track" ] || fail "no track installed"

run() { env -i PATH="/usr/bin:/bin" "$@" "$launcher"; }
home="$work/home"
mkdir -p "$home"
folder="$home/.local/share/mirukaro"

# No home at all: a plain message and a failure, not a shell's complaint.
if out="$(run 2>&1)"; then fail "started with neither HOME nor XDG_DATA_HOME"; fi
grep -q "HOME" <<<"$out" || fail "no word of HOME in: $out"
grep -q "parameter not set" <<<"$out" && fail "the shell's own message: $out"

# A new player: links to the installed images and every track.
run HOME="$home"
[ "$(cat "$home/started-in")" = "$folder" ] || fail "the game did not start in $folder"
[ "$(cat "$home/settings-in")" = "$home/.config/mirukaro/mirukaro.ini" ] || fail "the settings are not in ~/.config/mirukaro"
[ -d "$home/.config/mirukaro" ] || fail "no ~/.config/mirukaro"
run HOME="$home" XDG_CONFIG_HOME="$work/config"
[ "$(cat "$home/settings-in")" = "$work/config/mirukaro/mirukaro.ini" ] || fail "XDG_CONFIG_HOME is not followed"
[ "$(readlink "$folder/画像")" = "$assets/画像" ] || fail "no link to the images"
[ "$(readlink "$folder/$track")" = "$assets/$track" ] || fail "no link to $track"

# A player's own track (a link elsewhere) and own images (a folder) stay; a
# link of ours left dangling is mended.
echo mine >"$work/mine.ogg"
ln -sfn "$work/mine.ogg" "$folder/$track"
rm "$folder/画像" && mkdir "$folder/画像"
other="$(cd "$assets" && ls -- *.ogg | sed -n 2p)"
ln -sfn "$assets/gone.ogg" "$folder/$other"
run HOME="$home"
[ "$(readlink "$folder/$track")" = "$work/mine.ogg" ] || fail "the player's own link was replaced"
[ -d "$folder/画像" ] && [ ! -L "$folder/画像" ] || fail "the player's own image folder was replaced"
[ "$(readlink "$folder/$other")" = "$assets/$other" ] || fail "a dangling link of ours was not mended"

# A replay named from where the player stands, alone (a file manager's "Open
# with") or after --play, reaches the game as a path from the folder it runs in.
mkdir -p "$work/here"
(cd "$work/here" && env -i PATH="/usr/bin:/bin" HOME="$home" "$launcher" friend.mkr --play "my replay.mkr" /abs/a.mkr -x "")
printf '%s\n' "$work/here/friend.mkr" --play "$work/here/my replay.mkr" /abs/a.mkr -x "" >"$work/expected-arguments"
diff "$work/expected-arguments" "$home/arguments" >&2 || fail "the game was given other arguments"

# Nothing installed to link: no link named *.ogg.
rm -f "$assets"/*.ogg
run HOME="$home" XDG_DATA_HOME="$work/data"
[ ! -e "$work/data/mirukaro/*.ogg" ] && [ ! -L "$work/data/mirukaro/*.ogg" ] || fail "a link named *.ogg"
echo "launcher: passed"
