# Helpers for the end-to-end tests: a private X server, a play folder, the
# real game in it, key presses and screenshots. Sourced by each test.
set -euo pipefail

: "${MIRUKARO:?path of the mirukaro binary}"
: "${MIRUKARO_ASSETS_DIR:?folder of default assets}"

work="$(mktemp -d /tmp/mirukaro-e2e-XXXXXX)"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
xvfb_pid=""

cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- DISPLAY=${DISPLAY:-} xvfb log:" >&2
    cat "$work/xvfb.log" >&2 2>/dev/null || true
    for log in "$work"/*/Log.txt; do
        [ -f "$log" ] && { echo "--- $log" >&2; iconv -f UTF-16 -t UTF-8 "$log" >&2 || true; }
    done
    exit 1
}

# Starts Xvfb on a free display at 96 DPI and exports DISPLAY.
start_x() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local number=""
    for _ in $(seq 100); do
        number="$(head -n 1 "$work/display" 2>/dev/null || true)"
        [ -n "$number" ] && break
        sleep 0.1
    done
    [ -n "$number" ] || fail "Xvfb did not start"
    export DISPLAY=":$number"
    # Under load the server may take a moment more to take connections; -noreset
    # keeps it from resetting (and refusing the game) when this first client leaves.
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "Xvfb on $DISPLAY takes no connections"
}

# Makes a play folder (with the default assets unless "empty") and prints its path.
make_folder() {
    local folder
    folder="$(mktemp -d "$work/play-XXXX")"
    [ "${1:-}" = empty ] || cp -r "$MIRUKARO_ASSETS_DIR"/. "$folder"/
    echo "$folder"
}

# Starts the game in a folder, with its sound written to audio.raw there (or
# through $AUDIO_DRIVER), in a Japanese locale (or $GAME_LANG: the settings'
# default language follows it) and with any further arguments; sets game_pid.
start_game() {
    local folder="$1"
    shift
    (cd "$folder" && exec env -u LC_ALL -u LC_MESSAGES LANG="${GAME_LANG:-ja_JP.UTF-8}" \
        SDL_AUDIODRIVER="${AUDIO_DRIVER:-disk}" SDL_DISKAUDIOFILE="$folder/audio.raw" \
        "$MIRUKARO" "$@" >"$folder/stdout.txt" 2>"$folder/stderr.txt") &
    game_pid=$!
    pids+=("$game_pid")
}

# Prints the first window of a class (a regular expression), waiting for it
# up to 10 s; nothing when none came.
window_of_class() {
    local found=""
    for _ in $(seq 100); do
        found="$(xdotool search --class "$1" 2>/dev/null | head -n 1)" && [ -n "$found" ] && break
        sleep 0.1
    done
    echo "$found"
}

# Waits for the game's window, gives it the keyboard and sets window.
wait_window() {
    window="$(window_of_class '^mirukaro$')"
    [ -n "$window" ] || fail "no window of the game"
    # The class comes with the window; on a loaded machine its name may come a moment later.
    local named=""
    for _ in $(seq 100); do
        xprop -id "$window" _NET_WM_NAME 2>/dev/null | grep -q '= "ゲーム"$' && { named=1; break; }
        sleep 0.1
    done
    [ -n "$named" ] || fail "the window is not named ゲーム"
    xdotool mousemove --window "$window" 300 240
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    sleep 0.5
}

# Presses and releases a key, long enough for a few passes to see it.
tap() {
    xdotool keydown "$1"
    sleep 0.15
    xdotool keyup "$1"
    sleep 0.2
}

# Alt+Enter within one pass: every event before the game's next read.
quick_alt_enter() { xdotool keydown alt keydown Return keyup Return keyup alt; }

# Alt+Enter with Alt let go before Return, over several passes.
alt_enter_alt_first() {
    xdotool keydown alt
    sleep 0.1
    xdotool keydown Return keyup alt
    sleep 0.2
    xdotool keyup Return
}

# Prints the window's client size as WIDTHxHEIGHT.
window_size() {
    xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}

# Takes a screenshot of the game's window into FILE (see expect_white_text).
screenshot() {
    import -window "$window" "$1"
    last_shot="$1"
}

# Mean brightness (0..1) of a rectangle of a screenshot: WxH+X+Y.
brightness() {
    convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info:
}

# Whether the rectangle holds white text: bright enough, and grey (red = blue);
# sets mean.
white_text_at() {
    local shot="$1" area="$2" red blue
    mean="$(brightness "$shot" "$area")"
    red="$(convert "$shot" -crop "$area" +repage -format '%[fx:mean.r]' info:)"
    blue="$(convert "$shot" -crop "$area" +repage -format '%[fx:mean.b]' info:)"
    awk -v m="$mean" -v r="$red" -v b="$blue" 'BEGIN { exit !(m > 0.05 && (r - b) < 0.01 && (b - r) < 0.01) }'
}

# Fails unless the rectangle holds white text. Where the shot is the window's
# last screenshot, it is taken again for up to 10 s until it does: a slow
# machine shows the picture a key or a start brings later, not another one.
expect_white_text() {
    local shot="$1" area="$2" what="$3" mean="" tries=0
    until white_text_at "$shot" "$area"; do
        [ "$shot" = "${last_shot:-}" ] && [ "$tries" -lt 100 ] || fail "$what: no white text at $area (brightness $mean)"
        tries=$((tries + 1))
        sleep 0.1
        screenshot "$shot"
    done
}

expect_black() {
    local mean
    mean="$(brightness "$1" "$2")"
    awk -v m="$mean" 'BEGIN { exit !(m < 0.005) }' || fail "$3: $2 is not black (brightness $mean)"
}

# Root-mean-square amplitude of the last seconds of a folder's audio.raw.
recent_loudness() {
    local folder="$1" seconds="$2"
    tail -c "$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 44100 * 8 }')" "$folder/audio.raw" >"$work/recent.raw"
    sox -t f32 -r 44100 -c 2 "$work/recent.raw" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3; exit}'
}

# Fails unless the folder's audio.raw was loud over its last seconds.
expect_sound() {
    local rms
    rms="$(recent_loudness "$1" "$2")"
    awk -v r="$rms" 'BEGIN { exit !(r > 0.01) }' || fail "$3 (RMS $rms)"
}

# The title as it first shows, with the arrow at Normal; then Down moves the
# arrow to Hard.
expect_title_then_down() {
    screenshot "$work/title.png"
    expect_white_text "$work/title.png" 256x64+110+50 "ミルカロ"
    expect_white_text "$work/title.png" 120x40+50+200 "Normal"
    expect_white_text "$work/title.png" 80x40+50+300 "Hard"
    expect_white_text "$work/title.png" 140x40+50+400 "Extreme"
    expect_white_text "$work/title.png" 35x40+15+200 "the arrow at Normal"
    expect_black "$work/title.png" 35x40+15+300 "no arrow at Hard yet"
    expect_black "$work/title.png" 200x200+400+200 "the empty right side"
    tap Down
    screenshot "$work/hard.png"
    expect_white_text "$work/hard.png" 35x40+15+300 "the arrow after Down"
    expect_black "$work/hard.png" 35x40+15+200 "the arrow left Normal"
}

# The bytes of a file, as "b8 00 00 00".
file_bytes() { od -An -tx1 "$1" | tr -s ' ' | sed 's/^ //; s/ $//'; }

log_text() {
    iconv -f UTF-16 -t UTF-8 "$1/Log.txt"
}
