#!/usr/bin/env bash
# mirukaro-replay's command line: its usage errors, key-file errors and limits,
# pass limit and the exact first lines of a run.
set -euo pipefail
: "${MIRUKARO_REPLAY:?path of mirukaro-replay}"
: "${MIRUKARO_ASSETS_DIR:?folder of default assets}"
work="$(mktemp -d /tmp/mirukaro-replay-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -r "$MIRUKARO_ASSETS_DIR"/. "$work"/
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

expect_status() {
    local want="$1"; shift
    set +e
    "$MIRUKARO_REPLAY" "$@" >out.txt 2>err.txt
    local got=$?
    set -e
    [ "$got" = "$want" ] || fail "'$*' exited with $got, not $want"
}

for bad in "" "--seed 1" "--frames 3" "--seed x --frames 3" "--seed 1 --frames -2" \
           "--seed 4294967296 --frames 1" "--seed 1 --frames 2 --bogus" "--seed 1 --frames 2 --keys"; do
    # shellcheck disable=SC2086
    expect_status 2 $bad
    grep -q "usage: mirukaro-replay" err.txt || fail "no usage for '$bad'"
    [ ! -s out.txt ] || fail "'$bad' printed a trace"
done

printf '1 Down\n2-3 Up\n# fine so far\n4 Jump\n' >bad.keys
expect_status 2 --seed 1 --frames 5 --keys bad.keys
grep -q "line 4" err.txt || fail "the malformed line's number is not given: $(cat err.txt)"
[ ! -s out.txt ] || fail "a malformed key file still ran"
expect_status 2 --seed 1 --frames 5 --keys missing.keys

# Key files are read whole, so what is not a regular file of at most 8 MiB is
# refused with a message, never read without end: a device, a FIFO with no
# writer, a file one byte too large.
mkfifo fifo.keys
truncate -s $((8 * 1024 * 1024 + 1)) huge.keys
for keys in /dev/zero fifo.keys huge.keys; do
    set +e
    timeout 20 "$MIRUKARO_REPLAY" --seed 1 --frames 5 --keys "$keys" >out.txt 2>err.txt
    got=$?
    set -e
    [ "$got" = 2 ] || fail "--keys $keys exited with $got, not 2"
    grep -q "cannot read $keys: .*at most 8 MiB" err.txt || fail "--keys $keys: no message: $(cat err.txt)"
    [ ! -s out.txt ] || fail "--keys $keys still ran"
done

# A large key file that is allowed: 450,000 holds of Escape, which the game
# never reads, around a few that it does. It plays exactly as the few alone.
printf '5 Down\n12 Return\n40-200 Left Up\n' >few.keys
{ cat few.keys; awk 'BEGIN { for (i = 1; i <= 450000; ++i) printf "%d-%d 1\n", i, i + 2 }'; } >many.keys
[ "$(stat -c %s many.keys)" -le $((8 * 1024 * 1024)) ] || fail "many.keys is over the limit"
expect_status 0 --seed 3 --frames 3000 --keys many.keys
mv out.txt many.trace
expect_status 0 --seed 3 --frames 3000 --keys few.keys
cmp -s out.txt many.trace || fail "450,000 idle holds changed the run"
grep -q '^state 12 1 1 ' out.txt || fail "the few keys did not start a Hard attempt"
# Holds of one key that overlap hold it from the first start to the last end.
printf '5 Down\n12 Return\n40-200 Up\n40-130 Left\n100-200 Left\n150-160 Left\n' >overlap.keys
expect_status 0 --seed 3 --frames 3000 --keys overlap.keys
cmp -s out.txt many.trace || fail "overlapping holds of a key played differently"

expect_status 0 --seed 1 --frames 0
[ ! -s out.txt ] || fail "--frames 0 printed something"

expect_status 0 --seed 5489 --frames 2
[ "$(wc -l <out.txt)" = 3 ] || fail "two passes gave $(wc -l <out.txt) lines"
head -n 2 out.txt >first.txt
cat >expected.txt <<'TRACE'
play 1 title
state 1 0 0 0 1 0 200 320 240 0 0 480 240 1 50 240 0.5 50 240 0.5 50 240 0.5 400 400 5.7999999999999998 0 0 6.2000000000000002 640 0 3.6000000000000001 640 480 2.2999999999999998
TRACE
diff expected.txt first.txt >&2 || fail "the first two lines differ"

# Keypad Enter (156) does not start an attempt; Return (28) does.
printf '3 156\n' >enter.keys
expect_status 0 --seed 1 --frames 4 --keys enter.keys
grep -q '^state 4 0 ' out.txt || fail "keypad Enter left the title"
printf '3 28\n' >return.keys
expect_status 0 --seed 1 --frames 4 --keys return.keys
grep -q '^state 3 1 ' out.txt || fail "Return did not start an attempt"
grep -q '^play 3 normal$' out.txt || fail "the attempt's track did not start"
# Replay files: recorded from keys, verified, traced; a record run leaves the
# folder's files as they were (the tool keeps its writes in memory).
for bad in "--verify" "--verify a --trace b" "--verify a --seed 1" "--verify a --draws" "--trace a --frames 3"; do
    # shellcheck disable=SC2086
    expect_status 2 $bad
    grep -q "usage: mirukaro-replay" err.txt || fail "no usage for '$bad'"
done
printf '7\n' >"セーブデータ2.dat"
printf 'a running game'"'"'s log' >Log.txt
printf '2 Down\n4 Return\n20-60 Left\n' >hard.keys
snapshot() { find . -type f ! -name out.txt ! -name err.txt ! -name hard.mkr ! -name before.snapshot -printf '%P %s %T@\n' | sort; }
snapshot >before.snapshot
expect_status 0 --seed 12 --frames 600 --keys hard.keys --record hard.mkr
snapshot | diff before.snapshot - >&2 || fail "a record run changed the folder's files"
[ ! -e replays ] || fail "a record run made replays/"
expect_status 0 --verify hard.mkr
grep -Eq '^Hard frames=[0-9]+$' out.txt || fail "--verify printed '$(cat out.txt)'"
frames="$(sed 's/.*frames=//' out.txt)"
# Given alone (a replay dropped on the tool), a file is verified likewise.
expect_status 0 hard.mkr
[ "$(cat out.txt)" = "Hard frames=$frames" ] || fail "hard.mkr alone printed '$(cat out.txt)'"
expect_status 2 hard.mkr hard.mkr
grep -q "usage: mirukaro-replay" err.txt || fail "two files alone gave no usage"
expect_status 0 --trace hard.mkr
grep -q "^state [0-9]* 2 1 $frames " out.txt || fail "the trace does not end on the result after $frames frames"
expect_status 2 --record none.mkr --seed 1 --frames 5
grep -q "no attempt ended" err.txt || fail "--record without an attempt: $(cat err.txt)"

# Broken files exit 2 with the reason; a changed check exits 1 with its pass.
head -c 20 hard.mkr >truncated.mkr
printf 'MKRP\002\000' | cat - <(tail -c +7 hard.mkr) >future.mkr
truncate -s 2M oversized.mkr
cp hard.mkr flipped.mkr
printf '\377' | dd of=flipped.mkr bs=1 seek=31 conv=notrunc 2>/dev/null
for file in truncated.mkr future.mkr oversized.mkr flipped.mkr missing.mkr /dev/zero; do
    set +e
    timeout 20 "$MIRUKARO_REPLAY" --verify "$file" >out.txt 2>err.txt
    got=$?
    set -e
    [ "$got" = 2 ] || fail "--verify $file exited with $got, not 2"
    grep -q "is not a valid replay" err.txt || fail "--verify $file: no reason: $(cat err.txt)"
done
grep -q "newer format" <("$MIRUKARO_REPLAY" --verify future.mkr 2>&1) || fail "a future format is not named"
expect_status 2 truncated.mkr
grep -q "is not a valid replay" err.txt || fail "truncated.mkr alone: no reason: $(cat err.txt)"

# The output that cannot be written: a pipe whose reader has gone stops the
# tool at once (not after the two thousand million passes asked for), a full
# disk and a closed stdout alike; each exits 1 with one line on stderr.
set +e
timeout 60 "$MIRUKARO_REPLAY" --seed 1 --frames 2000000000 2>err.txt | head -n 1 >out.txt
statuses=("${PIPESTATUS[@]}")
set -e
[ "${statuses[0]}" = 1 ] || fail "a trace into a pipe whose reader has gone exited with ${statuses[0]}, not 1"
[ "$(wc -l <out.txt)" = 1 ] || fail "head did not get the trace's first line"
[ "$(wc -l <err.txt)" -le 1 ] || fail "more than one line on stderr: $(cat err.txt)"
outputs="/dev/full closed"
[ -z "${MIRUKARO_REPLAY_ON_NODE:-}" ] || outputs=/dev/full  # node hands the tool /dev/null for a closed stdout
for args in "--seed 1 --frames 300" "--trace hard.mkr" "--verify hard.mkr" "--help"; do
    for out in $outputs; do
        set +e
        # shellcheck disable=SC2086
        if [ "$out" = closed ]; then "$MIRUKARO_REPLAY" $args >&- 2>err.txt; else "$MIRUKARO_REPLAY" $args >"$out" 2>err.txt; fi
        got=$?
        set -e
        [ "$got" = 1 ] || fail "'$args' into $out exited with $got, not 1"
        grep -q "^mirukaro-replay: cannot write the output" err.txt || fail "'$args' into $out: no message: $(cat err.txt)"
        [ "$(wc -l <err.txt)" = 1 ] || fail "'$args' into $out: more than one line on stderr: $(cat err.txt)"
    done
done
echo "replay command line: passed"
