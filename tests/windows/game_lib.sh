# Helpers for the tests of mirukaro.exe under Wine in a real X window, on
# top of the end-to-end tests' own (tests/e2e/lib.sh): the game started from
# a copy of the zip's folder, its window, Alt+F4. Sourced by each test; needs
# MIRUKARO_WINDOWS_STAGE, WINEPREFIX and DISPLAY, as scripts/test-windows.sh sets them.
: "${MIRUKARO_WINDOWS_STAGE:?folder holding what the zip holds}"
: "${WINEPREFIX:?a Wine prefix}"
: "${DISPLAY:?the X server of the Wine prefix}"
export MIRUKARO="$MIRUKARO_WINDOWS_STAGE/mirukaro.exe" MIRUKARO_ASSETS_DIR="$MIRUKARO_WINDOWS_STAGE"
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

# The locale a Wine program runs in: LANG=... of $GAME_LANG, else Japanese,
# where MIRUKARO_LOCALES (from scripts/test-windows.sh) has it; else C.UTF-8
# (a locale Wine cannot open would leave it no character set for file names).
wine_locale() {
    local lang="${GAME_LANG:-ja_JP.UTF-8}"
    if [ -n "${MIRUKARO_LOCALES:-}" ] && [ -d "$MIRUKARO_LOCALES/$lang" ]; then
        echo "LOCPATH=$MIRUKARO_LOCALES LANG=$lang"
    else
        echo "LANG=C.UTF-8"
    fi
}

# Starts the game in a folder holding the zip's contents, with the rest of
# the arguments as its own and its sound written to audio.raw there, in
# wine_locale's locale (Wine gives Windows' language of the interface from
# it); sets game_pid.
start_game() {
    local folder="$1"
    shift
    # shellcheck disable=SC2046
    (cd "$folder" && exec env -u LC_ALL -u LC_MESSAGES $(wine_locale) SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE=audio.raw wine ./mirukaro.exe "$@" >"$folder/stdout.txt" 2>"$folder/stderr.txt") &
    game_pid=$!
    pids+=("$game_pid")
}

game_windows() { xdotool search --name '^ゲーム$' 2>/dev/null || true; }

wait_window() {
    window=""
    for _ in $(seq 200); do
        window="$(game_windows | head -n 1)" && [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window of the game"
    for _ in $(seq 100); do
        xwininfo -id "$window" | grep -q 'Map State: IsViewable' && break
        sleep 0.1
    done
    xprop -id "$window" _NET_WM_NAME | grep -q '= "ゲーム"$' || fail "the window is not named ゲーム"
    xprop -id "$window" WM_CLASS | grep -q '"mirukaro.exe"' || fail "the window is not mirukaro.exe's"
    xdotool mousemove --window "$window" 300 240
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    # The first picture: a loaded machine may take seconds for Direct3D's start.
    for _ in $(seq 100); do
        import -window "$window" "$work/first.png" 2>/dev/null &&
            awk -v m="$(brightness "$work/first.png" 620x480+0+0)" 'BEGIN { exit !(m > 0) }' && break
        sleep 0.1
    done
    sleep 0.5
}

# Closes the window with Alt+F4 and expects the game to end with 0.
close_game() {
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool keydown alt keydown F4
    sleep 0.15
    xdotool keyup F4 keyup alt
    local status=""
    for _ in $(seq 100); do
        kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.1
    done
    set +e
    wait "$game_pid"
    status=$?
    set -e
    [ "$status" = 0 ] || fail "Alt+F4 ended the game with $status, not 0"
}

