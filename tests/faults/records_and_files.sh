#!/usr/bin/env bash
# Faults around the files the game reads and writes, on the headless game
# (mirukaro-replay runs the game's own code): kills during record writes, a
# full disk, read-only places, a folder in a record's place, broken assets and
# an unwritable log.
set -euo pipefail
: "${MIRUKARO_REPLAY:?path of mirukaro-replay}"
: "${MIRUKARO_ASSETS_DIR:?folder of default assets}"
work="$(mktemp -d /tmp/mirukaro-faults-XXXXXX)"
mounted=""
cleanup() {
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null || true
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
folder() { local f; f="$(mktemp -d "$work/play-XXXX")"; cp -r "$MIRUKARO_ASSETS_DIR"/. "$f"/; echo "$f"; }
hex() { od -An -tx1 "$1" | tr -s ' ' | sed 's/^ //; s/ $//'; }

# Attempts on every difficulty, with the records erased between them, so that
# records are written over and over.
awk 'BEGIN {
    for (k = 0; k < 300; ++k) {
        b = k * 700 + 10
        printf "%d A\n%d Y\n", b, b + 2
        if (k % 3 == 1) printf "%d Down\n", b + 4
        if (k % 3 == 2) printf "%d Up\n", b + 4
        printf "%d Return\n", b + 6
        printf "%d-%d %s\n", b + 8, b + 8 + (k * 37) % 150, (k % 2 ? "Left" : "Up Right")
        printf "%d Return\n", b + 650
    }
}' >"$work/attempts.keys"
frames=210000

# 1. Killed at random moments, 200 times: each record is absent or 4 bytes holding a value written.
reference="$(folder)"
(cd "$reference" && "$MIRUKARO_REPLAY" --write-files --seed 9 --frames "$frames" --keys "$work/attempts.keys" >"$work/trace.txt" 2>/dev/null)
awk '$1 == "state" && $3 == 2 {print $5}' "$work/trace.txt" | sort -un >"$work/written.txt"
echo 0 >>"$work/written.txt"
[ "$(wc -l <"$work/written.txt")" -gt 20 ] || fail "the scripted attempts wrote too few records"
victim="$(folder)"
for round in $(seq 200); do
    (cd "$victim" && exec "$MIRUKARO_REPLAY" --write-files --seed 9 --frames "$frames" --keys "$work/attempts.keys" >/dev/null 2>&1) &
    pid=$!
    sleep "0.$(printf '%03d' $((RANDOM % 400)))"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    for name in セーブデータ1.dat セーブデータ2.dat セーブデータ3.dat; do
        file="$victim/$name"
        [ -e "$file" ] || continue
        size="$(stat -c %s "$file")"
        [ "$size" = 4 ] || fail "round $round: $name holds $size bytes"
        value="$(od -An -td4 "$file" | tr -d ' ')"
        grep -qx -- "$value" "$work/written.txt" || fail "round $round: $name holds $value, never written"
    done
done

# 2. A full disk: the old record stays, the failure is logged, the game goes on.
full="$work/full"
mkdir -p "$full"
if mount -t tmpfs -o size=512k tmpfs "$full" 2>/dev/null; then
    mounted="$full"
    cp -r "$MIRUKARO_ASSETS_DIR/画像" "$full/"
    printf '\x0a\x00\x00\x00' >"$full/セーブデータ2.dat"  # a best of 10 frames
    head -c 2M /dev/zero >"$full/filler" 2>/dev/null || true
    printf '2 Down\n4 Return\n' >"$work/hard.keys"
    set +e
    (cd "$full" && "$MIRUKARO_REPLAY" --write-files --seed 1 --frames 200 --keys "$work/hard.keys" >"$work/full.trace" 2>"$work/full.err")
    status=$?
    set -e
    [ "$status" = 0 ] || fail "on a full disk the game exited with $status"
    [ "$(hex "$full/セーブデータ2.dat")" = "0a 00 00 00" ] || fail "the full disk damaged the old record"
    grep -q "record セーブデータ2.dat: write failed, old record kept" "$work/full.err" || fail "the failed write was not logged"
    grep -q "^state 200 " "$work/full.trace" || fail "the game did not go on after the failed write"
    umount "$full" && mounted=""
else
    echo "note: cannot mount a tmpfs here; the full-disk case was skipped" >&2
fi

# 3. A read-only folder or file: the game runs; writes are skipped and logged.
printf '2 Down\n4 Return\n' >"$work/hard.keys"
locked="$(folder)"
printf '\x05\x00\x00\x00' >"$locked/セーブデータ2.dat"
chmod 0444 "$locked/セーブデータ2.dat"
(cd "$locked" && "$MIRUKARO_REPLAY" --write-files --seed 1 --frames 200 --keys "$work/hard.keys" >/dev/null 2>"$work/locked.err") ||
    fail "a read-only record stopped the game"
[ "$(hex "$locked/セーブデータ2.dat")" = "05 00 00 00" ] || fail "a read-only record was written"
grep -q "read-only; not written" "$work/locked.err" || fail "the skipped write was not logged"
chmod 0555 "$locked"
rm -f "$locked/セーブデータ2.dat" 2>/dev/null || true
(cd "$locked" && "$MIRUKARO_REPLAY" --write-files --seed 1 --frames 200 --keys "$work/hard.keys" >/dev/null 2>"$work/lockedf.err") ||
    fail "a read-only folder stopped the game"
grep -q "read-only; not written" "$work/lockedf.err" || fail "the skipped write in a read-only folder was not logged"
chmod 0755 "$locked"

# 4. A folder in a record's place: no crash; the best counts as 0; the write is skipped and logged.
odd="$(folder)"
mkdir "$odd/セーブデータ2.dat"
(cd "$odd" && "$MIRUKARO_REPLAY" --write-files --seed 1 --frames 200 --keys "$work/hard.keys" >"$work/odd.trace" 2>"$work/odd.err") ||
    fail "a folder in the record's place stopped the game"
grep -q "record セーブデータ2.dat: is a folder; not written" "$work/odd.err" || fail "the skipped write was not logged"
awk '$1 == "state" && $2 == 200 {exit !($7 == 0)}' "$work/odd.trace" || fail "the best did not count as 0"

# 5. Broken images and tracks: each load gives -1 and is logged; the game plays on.
broken="$(folder)"
head -c 100 "$broken/画像/player.png" >"$broken/truncated" && mv "$broken/truncated" "$broken/画像/player.png"
: >"$broken/画像/trap.png"
head -c 3000 /dev/urandom >"$broken/画像/弾00.png"
# A PNG header claiming 100000 x 100000 pixels.
printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x06\x00\x00\x00\x00\x00\x00\x00' >"$broken/big.png"
head -c 5000 "$broken/ヴェルモ  アコースティック42.ogg" >"$broken/t" && mv "$broken/t" "$broken/ヴェルモ  アコースティック42.ogg"
: >"$broken/ヴェルモ  フィールド02.ogg"
head -c 4000 /dev/urandom >"$broken/ヴェルモ 旧ゲーム音楽 ダンジョン22.ogg"
cp "$broken/big.png" "$broken/ヴェルモ 旧ゲーム音楽 ラストボス04.ogg"
(cd "$broken" && "$MIRUKARO_REPLAY" --write-files --seed 1 --frames 300 --keys "$work/hard.keys" --draws >"$work/broken.trace" 2>"$work/broken.err") ||
    fail "broken assets stopped the game"
[ "$(grep -c '^mirukaro: image ' "$work/broken.err")" = 10 ] || fail "not every broken image was logged"
[ "$(grep -c '^mirukaro: sound ' "$work/broken.err")" = 4 ] || fail "not every broken track was logged"
grep -q '^image \|^play ' "$work/broken.trace" && fail "something broken was drawn or played"
grep -q '^state 300 ' "$work/broken.trace" || fail "the game did not play on"

# 6. Log.txt cannot be written: the game runs.
nolog="$(folder)"
mkdir "$nolog/Log.txt"
(cd "$nolog" && "$MIRUKARO_REPLAY" --write-files --seed 1 --frames 200 --keys "$work/hard.keys" >"$work/nolog.trace" 2>/dev/null) ||
    fail "an unwritable log stopped the game"
grep -q '^state 200 2 1 184 ' "$work/nolog.trace" || fail "without a log the game played differently"

# 7. FIFOs in place of Log.txt, an image, a track and a record (as a tar of
# assets can carry): no open waits on them; each is refused and logged, the
# FIFO record is not written over, and the game plays on.
fifos="$(folder)"
for name in Log.txt 画像/player.png "ヴェルモ  フィールド02.ogg" セーブデータ2.dat; do
    rm -f "$fifos/$name"
    mkfifo "$fifos/$name"
done
set +e
(cd "$fifos" && timeout 60 "$MIRUKARO_REPLAY" --write-files --seed 1 --frames 200 --keys "$work/hard.keys" >"$work/fifo.trace" 2>"$work/fifo.err")
status=$?
set -e
[ "$status" = 0 ] || fail "FIFOs in the folder: the game exited with $status (124: it hung)"
grep -q '^state 200 2 1 184 ' "$work/fifo.trace" || fail "with FIFOs about, the game played differently"
grep -q "image 画像/player.png: not a regular file" "$work/fifo.err" || fail "the FIFO image was not logged"
grep -q "sound ヴェルモ  フィールド02.ogg: not a regular file" "$work/fifo.err" || fail "the FIFO track was not logged"
grep -q "record セーブデータ2.dat: not a regular file; not written" "$work/fifo.err" ||
    fail "the skipped write over the FIFO record was not logged"
[ -p "$fifos/セーブデータ2.dat" ] || fail "the FIFO record was written over"
[ -f "$fifos/Log.txt" ] && [ ! -p "$fifos/Log.txt" ] || fail "the FIFO in Log.txt's place was not replaced by the log"

# 8. A record that cannot be read (no read permission, for a user that root's
# rights do not cover): its stored best is never written over.
if command -v setpriv >/dev/null && [ "$(id -u)" = 0 ]; then
    hidden="$(folder)"
    chmod 0777 "$hidden"
    chmod 0755 "$work"
    printf '\x10\x27\x00\x00' >"$hidden/セーブデータ2.dat"  # a best of 10000 frames
    chmod 0222 "$hidden/セーブデータ2.dat"
    (cd "$hidden" && setpriv --reuid=65534 --regid=65534 --clear-groups "$MIRUKARO_REPLAY" --write-files --seed 1 --frames 200 \
        --keys "$work/hard.keys" >/dev/null 2>"$work/hidden.err") || fail "an unreadable record stopped the game"
    [ "$(hex "$hidden/セーブデータ2.dat")" = "10 27 00 00" ] || fail "an unreadable record was written over"
    grep -q "record セーブデータ2.dat: .*; not written" "$work/hidden.err" || fail "the skipped write was not logged"
else
    echo "note: not root or no setpriv; the unreadable-record case was skipped" >&2
fi
echo "records and files: passed"
