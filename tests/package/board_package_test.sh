#!/usr/bin/env bash
# The board's Debian package, mirukaro-board, built apart from the game's
# (cpack --config CPackBoardConfig.cmake): lintian clean, what it declares and
# holds, its manual page, its maintainer script (run against a copy of /etc),
# its systemd unit checked by systemd-analyze, and the nginx site file by
# nginx -t. No systemd runs here, so the unit's hardening is then put on by
# hand around the unpacked server, as the unit would (as root; skipped
# otherwise): a read-only system with only the state folder writable, a
# private /tmp and /dev, the user nobody with no capabilities and no new
# privileges, and the unit's SystemCallFilter, RestrictAddressFamilies,
# RestrictNamespaces and MemoryDenyWriteExecute as a seccomp filter
# (unit-filter). Under them the verifiers must still get their sandbox, a real
# attempt must be accepted, and nothing may be written outside the state folder.
set -euo pipefail
: "${MIRUKARO_BUILD_DIR:?the build folder to package}"
: "${MIRUKARO_UNIT_FILTER:?the unit-filter helper}"
: "${MIRUKARO_REPLAY:?mirukaro-replay, for a real attempt}"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d /tmp/mirukaro-board-package-XXXXXX)"
chmod 755 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT
fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do [ -f "$log" ] && { echo "--- $log" >&2; tail -n 30 "$log" >&2; }; done
    exit 1
}

(cd "$MIRUKARO_BUILD_DIR" && cpack --config CPackBoardConfig.cmake -B "$work/package" >"$work/cpack.log" 2>&1) ||
    fail "cpack failed"
deb="$(ls "$work/package"/mirukaro-board_*.deb 2>/dev/null | head -n 1)"
[ -f "$deb" ] || fail "no package was built"
[ "$(ls "$work/package"/*.deb | wc -l)" = 1 ] || fail "more than the board's package was built"

# lintian at its default level: no error, no warning.
lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" ||
    { cat "$work/lintian.txt" "$work/lintian.err" >&2; fail "lintian reports errors or warnings"; }
if grep -E '^[EW]: ' "$work/lintian.txt" >&2; then fail "lintian reports errors or warnings"; fi

field() { dpkg-deb -f "$deb" "$1"; }
version="$(sed -n '1s/^mirukaro (\([^)]*\)).*/\1/p' "$source_dir/packaging/changelog.Debian")"
[ "$(field Package)" = mirukaro-board ] || fail "the package is not mirukaro-board"
[ "$(field Version)" = "$version" ] || fail "the package's version is not the changelog's $version"
[ "$(field Source)" = mirukaro ] || fail "the package does not name its source, mirukaro"
[ "$(field Section)" = net ] || fail "the package is not in section net"
for needed in adduser libsqlite3-0 libpq5 libseccomp2 libssl3 libbrotli1 libunistring2; do
    grep -q "$needed" <<<"$(field Depends)" || fail "the package does not depend on $needed"
done
for unwanted in libsdl2 libfontconfig libx11 fonts-ipafont; do
    if grep -q "$unwanted" <<<"$(field Depends)"; then fail "the board depends on the game's $unwanted"; fi
done
[ "$(field Recommends)" = bubblewrap ] || fail "the package does not recommend bubblewrap"

root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
(cd "$root" && find . -type f -printf '%P\n' | sort) >"$work/files.txt"
cut -c 35- "$work/control/md5sums" | sort >"$work/summed.txt"
diff "$work/files.txt" "$work/summed.txt" >&2 || fail "md5sums does not list exactly the package's files"
(cd "$root" && md5sum --quiet -c "$work/control/md5sums") || fail "a sum in md5sums is wrong"
for file in usr/libexec/mirukaro-board/mirukaro-board usr/libexec/mirukaro-board/mirukaro-board-verifier \
            lib/systemd/system/mirukaro-board@.service etc/mirukaro-board/board.conf \
            usr/share/doc/mirukaro-board/examples/nginx-site.conf usr/share/man/man1/mirukaro-board.1.gz \
            usr/share/doc/mirukaro-board/copyright usr/share/doc/mirukaro-board/changelog.Debian.gz; do
    [ -f "$root/$file" ] || fail "the package lacks $file"
done
[ "$(readlink "$root/usr/bin/mirukaro-board")" = ../libexec/mirukaro-board/mirukaro-board ] ||
    fail "/usr/bin/mirukaro-board is not the link to the server in libexec"
for game_file in usr/games usr/share/mirukaro usr/share/applications usr/libexec/mirukaro; do
    [ ! -e "$root/$game_file" ] || fail "the board's package holds the game's $game_file"
done
[ "$(cat "$work/control/conffiles")" = /etc/mirukaro-board/board.conf ] || fail "board.conf is not the conffile"
dpkg-deb -c "$deb" | awk '
    $2 != "root/root" { print "owner " $2 ": " $6; bad = 1 }
    /^d/ && $1 != "drwxr-xr-x" { print "folder " $1 ": " $6; bad = 1 }
    /^-/ && $6 ~ /^\.\/usr\/libexec\// && $1 != "-rwxr-xr-x" { print "program " $1 ": " $6; bad = 1 }
    /^-/ && $6 !~ /^\.\/usr\/libexec\// && $1 != "-rw-r--r--" { print "file " $1 ": " $6; bad = 1 }
    END { exit bad }' >&2 || fail "wrong owners or permissions"
for program in mirukaro-board mirukaro-board-verifier; do
    file -b "$root/usr/libexec/mirukaro-board/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
diff <(sed -n '/^ Permission is hereby granted/,/^ SOFTWARE\.$/p' "$root/usr/share/doc/mirukaro-board/copyright" |
       sed 's/^ //; s/^\.$//') <(sed -n '/^Permission is hereby granted/,/^SOFTWARE\.$/p' "$source_dir/LICENSE") >&2 ||
    fail "the copyright file's licence text differs from LICENSE"

# The manual page renders without a warning and names every setting of --help.
page="$root/usr/share/man/man1/mirukaro-board.1.gz"
warnings="$(zcat "$page" | groff -wall -man -Tutf8 -z 2>&1; man --warnings -l "$page" 2>&1 >/dev/null)"
[ -z "$warnings" ] || fail "mirukaro-board(1): $warnings"
MANWIDTH=200 man -l "$page" 2>/dev/null | col -b >"$work/manual.txt"
for option in $("$root/usr/bin/mirukaro-board" --help | grep -o -- '--[a-z-]*' | sort -u); do
    grep -q -- "^ *$option\b" "$work/manual.txt" || fail "mirukaro-board(1) does not describe $option"
done

# The maintainer script makes the system user once, in a copy of /etc.
sh -n "$work/control/postinst" || fail "postinst is not valid sh"
if [ "$(id -u)" = 0 ] && command -v bwrap >/dev/null; then
    cp -a /etc "$work/etc"
    for run in 1 2; do
        bwrap --ro-bind / / --bind "$work/etc" /etc --tmpfs /run --proc /proc --dev /dev \
            sh "$work/control/postinst" configure >"$work/postinst.log" 2>&1 || fail "postinst failed (run $run)"
    done
    user="$(grep '^mirukaro-board:' "$work/etc/passwd")" || fail "postinst made no user mirukaro-board"
    IFS=: read -r _ _ uid _ _ home shell <<<"$user"
    [ "$uid" -lt 1000 ] && [ "$home" = /var/lib/mirukaro-board ] && [ "$shell" = /usr/sbin/nologin ] ||
        fail "the user is not a system user without a shell: $user"
    grep -q '^mirukaro-board:' "$work/etc/group" || fail "postinst made no group mirukaro-board"
    [ "$(grep -c '^mirukaro-board:' "$work/etc/passwd")" = 1 ] || fail "a second run made a second user"
fi

# The unit: systemd's own check (its command pointed at the unpacked server),
# the hardening it must have, and systemd's review of its exposure.
unit="$root/lib/systemd/system/mirukaro-board@.service"
mkdir "$work/units"
sed "s|/usr/bin/mirukaro-board|$root/usr/bin/mirukaro-board|" "$unit" >"$work/units/mirukaro-board@.service"
systemd-analyze verify --man=no "$work/units/mirukaro-board@8080.service" >"$work/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify.log")"
[ ! -s "$work/verify.log" ] || fail "systemd-analyze verify says: $(cat "$work/verify.log")"
setting() { sed -n "s/^$1=//p" "$unit"; }
for wanted in User=mirukaro-board StateDirectory=mirukaro-board ProtectSystem=strict NoNewPrivileges=yes \
              ProtectHome=yes PrivateTmp=yes PrivateDevices=yes CapabilityBoundingSet= KillMode=mixed \
              SystemCallErrorNumber=EPERM; do
    grep -qx "$wanted" "$unit" || fail "the unit lacks $wanted"
done
systemd-analyze security --offline=yes "$work/units/mirukaro-board@8080.service" >"$work/security.txt" 2>&1 || true
exposure="$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' "$work/security.txt")"
[ -n "$exposure" ] || fail "systemd-analyze security gave no exposure level: $(tail -n 3 "$work/security.txt")"
awk -v e="$exposure" 'BEGIN { exit !(e < 4.0) }' || fail "the unit's exposure level is $exposure"

# The nginx site file, as nginx reads it (inside a configuration of its own).
if command -v nginx >/dev/null; then
    mkdir "$work/nginx"
    printf 'pid %s/nginx.pid;\nerror_log %s/error.log;\nevents {}\nhttp {\n  access_log off;\n  include %s;\n}\n' \
        "$work/nginx" "$work/nginx" "$root/usr/share/doc/mirukaro-board/examples/nginx-site.conf" >"$work/nginx/nginx.conf"
    nginx -t -q -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" >"$work/nginx.log" 2>&1 ||
        fail "nginx -t refuses the site file"
fi

if [ "$(id -u)" != 0 ] || ! command -v bwrap >/dev/null; then
    echo "board_package: passed ($(basename "$deb")); the unit's hardening not tried (needs root and bubblewrap)"
    exit 0
fi

# ---- The unit's hardening, by hand ---------------------------------------------
# The system calls its SystemCallFilter names, groups expanded by systemd-analyze.
python3 - "$(setting SystemCallFilter)" >"$work/syscalls" <<'EOF'
import subprocess, sys
groups, current = {}, None
for line in subprocess.run(["systemd-analyze", "syscall-filter"], capture_output=True, text=True, check=True).stdout.splitlines():
    item = line.strip()
    if line.startswith("@"):
        current = groups.setdefault(item, [])
    elif current is not None and item and not item.startswith("#"):
        current.append(item)
def expand(name):
    if not name.startswith("@"):
        return {name}
    return set().union(*(expand(item) for item in groups[name]))
print("\n".join(sorted(set().union(*(expand(name) for name in sys.argv[1].split())))))
EOF
families="$(setting RestrictAddressFamilies | tr ' ' ,)"
namespaces="$(setting RestrictNamespaces | tr ' ' ,)"
# The unit's own /tmp is empty, and the build may be under /tmp: the helper
# goes beside the unpacked package.
install -m 755 "$MIRUKARO_UNIT_FILTER" "$work/unit-filter"
state="$work/state"
mkdir -m 700 "$state"
echo 0 >"$state/clock"
chown -R nobody:nogroup "$state"
sed "s|/var/lib/mirukaro-board|$state|g" "$root/etc/mirukaro-board/board.conf" >"$work/board.conf"

# Runs the unpacked server as the unit would, with the rest of its command
# line, in place of the calling shell: called in a subshell (or with &), the
# subshell's process becomes bubblewrap's, which the server dies with.
as_unit() {
    ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
    MIRUKARO_BOARD_TEST_CLOCK=1 exec bwrap --ro-bind / / --perms 1777 --tmpfs /tmp --dev /dev --proc /proc \
        --ro-bind "$work" "$work" --bind "$state" "$state" \
        --chdir "$state" --die-with-parent -- \
        setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all --bounding-set=-all --no-new-privs \
            --pdeathsig KILL -- \
        "$work/unit-filter" --syscalls "$work/syscalls" --families "$families" --namespaces "$namespaces" -- \
        "$root/usr/bin/mirukaro-board" --config "$work/board.conf" "$@"
}
# The server among the processes under $1.
server_under() {
    local child
    for child in $(ps -o pid= --ppid "$1"); do
        if [ "$(readlink "/proc/$child/exe")" = "$root/usr/libexec/mirukaro-board/mirukaro-board" ]; then
            echo "$child"
        else
            server_under "$child"
        fi
    done
}

# The strongest sandbox this machine gives a user without privileges is the
# one the verifiers must get under the unit.
expected=seccomp
if setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs \
       bwrap --unshare-all --ro-bind /usr /usr --symlink usr/lib /lib --symlink usr/lib64 /lib64 /usr/bin/true 2>/dev/null; then
    expected=bubblewrap
fi
(as_unit --check-sandbox) >"$work/check.log" 2>&1 || fail "--check-sandbox under the unit's hardening failed"
grep -q "^sandbox: $expected" "$work/check.log" || fail "under the unit's hardening the sandbox is not $expected"
if grep -q ALLOWED "$work/check.log"; then fail "a verifier was let do something under the unit's hardening"; fi

# The server itself: a real attempt accepted, the board read, SIGTERM ends it.
as_unit --listen 127.0.0.1:0 --test-clock-file "$state/clock" >"$work/board.log" 2>&1 &
board_pid=$!
pids+=("$board_pid")
port=""
for _ in $(seq 200); do
    port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/board.log")"
    [ -n "$port" ] && break
    kill -0 "$board_pid" 2>/dev/null || fail "the server ended at start under the unit's hardening"
    sleep 0.1
done
[ -n "$port" ] || fail "the server did not listen under the unit's hardening"
server_pid="$(server_under "$board_pid")"
[ -n "$server_pid" ] || fail "no server under the process $board_pid"
pids+=("$server_pid")
PYTHONDONTWRITEBYTECODE=1 python3 - "$port" "$state/clock" "$source_dir/tests/board" <<'EOF' ||
import sys
sys.path.insert(0, sys.argv[3])
from board_testlib import Client, make_replay, new_token, wait_for
client = Client(int(sys.argv[1]))
wait_for(lambda: client.get("/api/v1/health").status == 200, timeout=20, what="the verifiers")
challenge = client.challenge(2)
data, frames = make_replay(challenge["seed"], 2)
with open(sys.argv[2], "w") as clock:
    clock.write("%d\n" % (frames * 1000 // 60 + 1000))
answer = client.submit(challenge, data, new_token())
assert answer.status == 201, answer
assert answer.json()["frames"] == frames, answer
assert client.get("/api/v1/boards/2").json()["total"] == 1
assert client.get("/board/").status == 200
EOF
    fail "a real attempt was not accepted under the unit's hardening"
grep -q "verifiers: 2, sandbox: $expected" "$work/board.log" || fail "the server's verifiers are not in $expected"
kill -TERM "$server_pid"
wait "$board_pid" || fail "the server did not end well on SIGTERM"
for made in board.sqlite board.secret; do
    [ "$(stat -c '%U %a' "$state/$made")" = "nobody 600" ] || fail "$made is not the server's alone"
done

# Nothing outside the state folder may be written: a database elsewhere
# cannot be made, and the server does not start.
outside="/var/tmp/mirukaro-board-package-test-$$.sqlite"
as_unit --database "sqlite:$outside" --listen 127.0.0.1:0 >"$work/outside.log" 2>&1 &
outside_pid=$!
pids+=("$outside_pid")
for _ in $(seq 200); do kill -0 "$outside_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$outside_pid" 2>/dev/null; then fail "the server started with a database outside its state folder"; fi
if wait "$outside_pid"; then fail "the server ended well with a database outside its state folder"; fi
[ ! -e "$outside" ] || { rm -f "$outside"; fail "the server wrote $outside"; }
grep -qi "read-only\|unable to open" "$work/outside.log" || fail "no word of the read-only system"

echo "board_package: passed ($(basename "$deb"), $(du -k "$deb" | cut -f1) kB; systemd-analyze security's exposure $exposure; the verifiers in $expected under the unit's hardening)"
