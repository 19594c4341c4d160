#!/usr/bin/env bash
# mirukaro.exe under Wine in a real X window, run from a copy of the folder
# the zip holds: the window and its title, Down moving the arrow, a second
# copy refused and bringing the first forward, a Hard attempt standing still (its record written through a
# link), F12 and F11, a quick Alt+Enter that is never Return, Log.txt,
# Alt+F4, MS Gothic taken when Windows has it, the language of the erase
# question following Windows' (as Wine gives it from the locale), and the
# window sized by the DPI. Needs WINEPREFIX and DISPLAY (the X server
# that Wine's desktop runs on), as scripts/test-windows.sh sets them.
source "$(dirname "$0")/game_lib.sh"

folder="$(make_folder)"
# The Hard record is a link to a file kept elsewhere, as a player may make it.
mkdir "$folder/kept"
printf '\0\0\0\0' >"$folder/kept/セーブデータ2.dat"
ln -s kept/セーブデータ2.dat "$folder/セーブデータ2.dat"
start_game "$folder"
wait_window

size="$(window_size)"
[ "$size" = 620x480 ] || fail "client area is $size, not 620x480"
expect_title_then_down

# A second copy exits with -1 (255) at once and opens no window, but brings
# the running one forward, restored from minimised.
probe="${MIRUKARO_WINDOW_PROBE:?window_probe.exe}"
wine "$probe" minimise ゲーム
sleep 0.5
[ "$(wine "$probe" state ゲーム | tr -d '\r')" = "iconic=1 foreground=1" ] || fail "the game was not minimised"
second="$(make_folder)"
set +e
(cd "$second" && timeout 20 wine ./mirukaro.exe >/dev/null 2>"$second/stderr.txt")
status=$?
set -e
[ "$status" = 255 ] || fail "a second copy exited with $status, not 255"
[ "$(game_windows | wc -l)" = 1 ] || fail "a second window appeared"
kill -0 "$game_pid" || fail "the first copy died"
state="$(wine "$probe" state ゲーム | tr -d '\r')"
[ "$state" = "iconic=0 foreground=1" ] || fail "the second copy left the first $state"
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.3

# Hard, standing still: the hit comes after exactly 184 frames.
tap Return
sleep 1
expect_sound "$folder" 0.5 "Hard's track is silent"
record="$folder/セーブデータ2.dat"
for _ in $(seq 100); do
    [ "$(file_bytes "$record")" != "00 00 00 00" ] && break
    sleep 0.1
done
sleep 0.3
bytes="$(file_bytes "$record")"
[ "$bytes" = "b8 00 00 00" ] || fail "セーブデータ2.dat holds '$bytes', not 184 (b8 00 00 00)"
[ -L "$record" ] || fail "the record's link was replaced by a file"
ls -a "$folder" "$folder/kept" | grep -q '\.tmp$' && fail "a temporary file was left beside the record"
screenshot "$work/result.png"
expect_white_text "$work/result.png" 140x40+180+180 "count=3"
expect_white_text "$work/result.png" 280x40+180+264 "best record=3"

# F12 writes a screenshot beside the game; F11 goes fullscreen and back.
tap F12
shot=""
for _ in $(seq 50); do
    shot="$(find "$folder" -maxdepth 1 -name 'mirukaro-*.png' | head -n 1)"
    [ -n "$shot" ] && break
    sleep 0.1
done
[ -n "$shot" ] || fail "F12 wrote no screenshot"
sleep 0.3
[ "$(identify -format '%wx%h' "$shot")" = 620x480 ] || fail "the screenshot is not a 620x480 picture"
tap F11
sleep 1
[ "$(window_size)" = 1024x768 ] || fail "F11 did not fill the screen: $(window_size)"
tap F11
sleep 1
[ "$(window_size)" = 620x480 ] || fail "F11 again did not give the window back: $(window_size)"

# Alt+Enter within one pass, and with Alt let go before Return: fullscreen
# and back, and the title stays (no attempt started).
tap Return
sleep 0.3
quick_alt_enter
sleep 1
[ "$(window_size)" = 1024x768 ] || fail "a quick Alt+Enter did not fill the screen: $(window_size)"
alt_enter_alt_first
sleep 1
[ "$(window_size)" = 620x480 ] || fail "Alt+Enter with Alt let go first did not give the window back: $(window_size)"
screenshot "$work/chord.png"
expect_white_text "$work/chord.png" 256x64+110+50 "the title after the Alt+Enter chords"

bom="$(head -c 2 "$folder/Log.txt" | od -An -tx1 | tr -d ' ')"
[ "$bom" = fffe ] || fail "Log.txt starts with '$bom', not ff fe"
log_text "$folder" | grep -q "window 620x480 (desktop 96 DPI)" || fail "the log does not give the window's size"
log_text "$folder" | grep -q "default font: mirukaro-gothic.ttf" || fail "the bundled font was not taken"
close_game

# Where Windows has MS Gothic, it is the font.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp "$folder/mirukaro-gothic.ttf" "$fonts/msgothic.ttc"
trap 'rm -f "$fonts/msgothic.ttc"; cleanup' EXIT
start_game "$folder"
wait_window
close_game
log_text "$folder" | grep -q "default font: ＭＳ ゴシック" || fail "MS Gothic was not taken: $(log_text "$folder" | grep font)"

# The erase question in Windows' language: Japanese where it is Japanese,
# English otherwise (its shorter second line leaves the right side black).
for lang in ja_JP.UTF-8 en_US.UTF-8; do
    if [ "$(GAME_LANG="$lang" wine_locale)" = LANG=C.UTF-8 ]; then
        echo "windows game: the language under Wine not checked: no $lang locale (MIRUKARO_LOCALES)"
        break
    fi
    GAME_LANG="$lang" start_game "$folder"
    wait_window
    tap a
    screenshot "$work/question-$lang.png"
    if [ "$lang" = ja_JP.UTF-8 ]; then
        expect_white_text "$work/question-$lang.png" 100x30+420+245 "the Japanese question's long second line"
    else
        expect_white_text "$work/question-$lang.png" 300x30+0+205 "the English question"
        expect_black "$work/question-$lang.png" 100x30+420+245 "the English question's shorter second line"
    fi
    tap n
    close_game
done

# At 144 DPI the window is half as large again: the manifest makes the game
# DPI aware, and it sizes itself by the DPI.
desktop='HKCU\Control Panel\Desktop'
wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
trap 'wine reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1; rm -f "$fonts/msgothic.ttc"; cleanup' EXIT
start_game "$folder"
wait_window
size="$(window_size)"
[ "$size" = 930x720 ] || fail "at 144 DPI the client area is $size, not 930x720"
close_game
echo "windows game: passed"
