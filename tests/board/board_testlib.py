"""What the board's tests share: PostgreSQL in a temporary folder, board
servers on 127.0.0.1, an HTTP client, and replays made with mirukaro-replay.

Every server a test starts listens on 127.0.0.1 alone and dies with the test
(a parent-death signal, and for PostgreSQL a watcher that stops it)."""

import base64
import array
import ctypes
import fcntl
import json
import os
import pwd
import re
import shutil
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import termios
import time
import http.client
import unittest
import zlib

BOARD = os.environ.get("MIRUKARO_BOARD", "mirukaro-board")
REPLAY = os.environ.get("MIRUKARO_REPLAY", "mirukaro-replay")

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_test():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout=10.0, step=0.05, what="a condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    raise AssertionError("timed out waiting for " + what)


# ---- PostgreSQL ---------------------------------------------------------------

def _postgres_bin():
    found = sorted(d for d in os.listdir("/usr/lib/postgresql") if d.isdigit()) if os.path.isdir("/usr/lib/postgresql") else []
    if not found:
        raise RuntimeError("PostgreSQL is not installed (Debian's postgresql-15; scripts/setup.sh with MIRUKARO_TEST_PACKAGES=1)")
    return "/usr/lib/postgresql/%s/bin" % found[-1]


class Postgres:
    """A PostgreSQL server of its own in a temporary folder, on a private port
    of 127.0.0.1 and a private socket folder, run as an unprivileged user when
    the test runs as root."""

    def __init__(self):
        self.bin = _postgres_bin()
        self.folder = tempfile.mkdtemp(prefix="mirukaro-pg-")
        self.data = os.path.join(self.folder, "data")
        self.sockets = os.path.join(self.folder, "sockets")
        os.mkdir(self.sockets)
        self.port = free_port()
        self.user = None
        if os.geteuid() == 0:
            self.user = "nobody"
            entry = pwd.getpwnam(self.user)
            os.chmod(self.folder, 0o700)
            for path in (self.folder, self.sockets):
                os.chown(path, entry.pw_uid, entry.pw_gid)
        self._run(["initdb", "-D", self.data, "-U", "board", "--auth=trust", "-E", "UTF8", "--locale=C"])
        self.start()
        # Stops the server and removes the folder even when the test is killed.
        self.watcher = subprocess.Popen(
            ["sh", "-c", 'while kill -0 %d 2>/dev/null; do sleep 1; done; %s; rm -rf "%s"'
             % (os.getpid(), " ".join(self._command(["pg_ctl", "-D", self.data, "stop", "-m", "immediate"])),
                self.folder)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    def _command(self, args):
        command = [os.path.join(self.bin, args[0])] + args[1:]
        if self.user:
            command = ["runuser", "-u", self.user, "--"] + command
        return command

    def _run(self, args, check=True):
        return subprocess.run(self._command(args), cwd=self.folder, check=check,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def start(self):
        options = "-c listen_addresses=127.0.0.1 -p %d -c unix_socket_directories=%s -c fsync=on" % (
            self.port, self.sockets)
        self._run(["pg_ctl", "-D", self.data, "-o", options, "-l", os.path.join(self.folder, "log"), "-w", "start"])

    def stop(self):
        self._run(["pg_ctl", "-D", self.data, "-m", "fast", "-w", "stop"], check=False)

    def close(self):
        self.stop()
        self.watcher.kill()
        shutil.rmtree(self.folder, ignore_errors=True)

    def uri(self, database="postgres"):
        return "postgresql://board@127.0.0.1:%d/%s" % (self.port, database)

    def psql(self, sql, database="postgres"):
        result = subprocess.run([os.path.join(self.bin, "psql"), "-X", "-A", "-t", "-v", "ON_ERROR_STOP=1",
                                 "-d", self.uri(database), "-c", sql],
                                check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        return result.stdout.strip()

    def new_database(self, name):
        self.psql('CREATE DATABASE "%s"' % name)
        return self.uri(name)


def job_waiting(pid):
    """Whether the verifier pid has bytes on its stdin that it has not read:
    a job the server sent it (while it is stopped, say)."""
    fd = os.open("/proc/%d/fd/0" % pid, os.O_RDONLY | os.O_NONBLOCK)
    try:
        count = array.array("i", [0])
        fcntl.ioctl(fd, termios.FIONREAD, count)
        return count[0] > 0
    finally:
        os.close(fd)


# ---- A database of either kind --------------------------------------------------

class Databases:
    """Fresh databases of one kind: 'sqlite' files in a folder, or databases
    of one PostgreSQL server."""

    def __init__(self, kind, folder):
        self.kind = kind
        self.folder = folder
        self.count = 0
        self.postgres = Postgres() if kind == "postgresql" else None

    def new(self):
        self.count += 1
        if self.postgres:
            return self.postgres.new_database("board%d" % self.count)
        return "sqlite:" + os.path.join(self.folder, "board%d.sqlite" % self.count)

    def query(self, database, sql):
        """Rows of a query, each a list of texts."""
        if self.postgres:
            text = self.postgres.psql(sql, database.rsplit("/", 1)[1])
            return [line.split("|") for line in text.splitlines() if line]
        connection = sqlite3.connect(database[len("sqlite:"):], timeout=10)
        try:
            return [["" if v is None else str(v) for v in row] for row in connection.execute(sql)]
        finally:
            connection.close()

    def close(self):
        if self.postgres:
            self.postgres.close()


# ---- The board --------------------------------------------------------------------

class Board:
    """A mirukaro-board process on 127.0.0.1 with its own folder, secret,
    log and test clock (an offset in milliseconds, written by set_clock)."""

    def __init__(self, folder, database, *args, secret=None, clock=None, name="board", listen="127.0.0.1:0"):
        self.folder = folder
        self.listen = listen
        self.database = database
        self.name = name
        self.log_path = os.path.join(folder, name + ".log")
        self.clock = clock or os.path.join(folder, name + ".clock")
        if not os.path.exists(self.clock):
            self.set_clock(0)
        self.secret = secret or os.path.join(folder, "board.secret")
        self.args = list(args)
        self.process = None
        self.start()

    def start(self, wait=True):
        self.port = None
        self.log_file = open(self.log_path, "a")
        self.log_start = self.log_file.tell()
        environment = dict(os.environ, MIRUKARO_BOARD_TEST_CLOCK="1")
        self.process = subprocess.Popen(
            [BOARD, "--listen", self.listen, "--database", self.database, "--secret-file", self.secret,
             "--test-clock-file", self.clock] + self.args,
            cwd=self.folder, stdin=subprocess.DEVNULL, stdout=self.log_file, stderr=self.log_file,
            env=environment, preexec_fn=_die_with_test)
        if wait:
            match = wait_for(lambda: self._listening(), timeout=20, what=self.name + " to listen")
            self.port = int(match.group(1))
            wait_for(lambda: self.log().count("started, pid") >= 1 and self.health_ok(), timeout=20,
                     what=self.name + "'s verifiers")

    def _listening(self):
        if self.process.poll() is not None:
            raise AssertionError("%s ended at start (%s):\n%s" % (self.name, self.process.returncode, self.log()))
        return re.search(r"listening on 127\.0\.0\.1:(\d+)", self.log())

    def log(self):
        with open(self.log_path) as log:
            log.seek(self.log_start)
            return log.read()

    def set_clock(self, offset_ms):
        with open(self.clock + ".new", "w") as f:
            f.write("%d\n" % offset_ms)
        os.replace(self.clock + ".new", self.clock)

    def client(self):
        return Client(self.port)

    def health_ok(self):
        try:
            return self.client().get("/api/v1/health").status == 200
        except OSError:
            return False

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        self.log_file.close()

    def kill(self):
        self.process.kill()
        self.process.wait()
        self.log_file.close()

    def verifier_pids(self):
        """The verifier processes under this server (inside bubblewrap or not)."""
        children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/stat" % entry) as stat:
                        parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                    children.setdefault(parent, []).append(int(entry))
                except (OSError, ValueError, IndexError):
                    pass
        found, todo = [], [self.process.pid]
        while todo:
            pid = todo.pop()
            for child in children.get(pid, []):
                todo.append(child)
                try:
                    with open("/proc/%d/cmdline" % child, "rb") as cmdline:
                        argv0 = cmdline.read().split(b"\0")[0]
                except OSError:
                    continue
                if argv0.endswith(b"mirukaro-board-verifier"):
                    found.append(child)
        return sorted(found)


class Response:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    def json(self):
        return json.loads(self.body)

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def __repr__(self):
        return "<%d %r>" % (self.status, self.body[:300])


class Client:
    def __init__(self, port, timeout=30):
        self.port = port
        self.timeout = timeout

    def request(self, method, path, body=None, headers=None, raw=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=self.timeout)
        try:
            sent = dict(headers or {})
            data = raw
            if body is not None:
                data = json.dumps(body, ensure_ascii=False).encode()
                sent.setdefault("Content-Type", "application/json")
            connection.request(method, path, body=data, headers=sent)
            response = connection.getresponse()
            return Response(response.status, response.getheaders(), response.read())
        finally:
            connection.close()

    def get(self, path, **kw):
        return self.request("GET", path, **kw)

    def challenge(self, difficulty=1):
        response = self.request("POST", "/api/v1/challenges", {"difficulty": difficulty})
        assert response.status == 201, response
        return response.json()

    def submit(self, challenge, replay, token, name="テスト"):
        return self.request("POST", "/api/v1/submissions",
                            {"challenge": challenge["challenge"] if isinstance(challenge, dict) else challenge,
                             "name": name, "replay": b64(replay)},
                            headers={"Authorization": "Bearer " + token})


def new_token():
    return os.urandom(32).hex()


def brotli_decompress(data, limit=16 * 1024 * 1024):
    """Brotli's bytes decoded with the system's libbrotlidec (the server's
    own library's sibling), as a browser would."""
    library = ctypes.CDLL("libbrotlidec.so.1")
    size = ctypes.c_size_t(limit)
    out = ctypes.create_string_buffer(limit)
    if library.BrotliDecoderDecompress(ctypes.c_size_t(len(data)), data, ctypes.byref(size), out) != 1:
        raise ValueError("not Brotli")
    return out.raw[:size.value]


# ---- Replays ------------------------------------------------------------------------

def b64(data):
    return base64.urlsafe_b64encode(data).decode().rstrip("=")


def make_replay(seed, difficulty=1, keys=""):
    """The replay of an attempt played with mirukaro-replay: difficulty
    chosen on the title (1 Normal, 2 Hard, 3 Extreme), then the keys of a key
    file, numbered from the attempt's first pass, until the touch. Its bytes
    and the passes --verify gives."""
    with tempfile.TemporaryDirectory(prefix="mirukaro-replay-") as folder:
        return _play(folder, seed, difficulty, keys)


def _play(folder, seed, difficulty, keys):
    lines = ["%d Down" % (2 + 2 * i) for i in range(difficulty - 1)]
    start = 2 + 2 * difficulty
    lines.append("%d Return" % start)
    for line in keys.splitlines():
        if line.strip():
            span, rest = line.split(None, 1)
            first, _, last = span.partition("-")
            lines.append("%d%s %s" % (int(first) + start, "-%d" % (int(last) + start) if last else "", rest))
    keys_path = os.path.join(folder, "keys")
    record = os.path.join(folder, "attempt.mkr")
    with open(keys_path, "w") as f:
        f.write("\n".join(lines) + "\n")
    subprocess.run([REPLAY, "--seed", str(seed), "--frames", "40000", "--keys", keys_path, "--record", record],
                   cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    verified = subprocess.run([REPLAY, "--verify", record], cwd=folder, check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    with open(record, "rb") as f:
        data = f.read()
    return data, int(re.search(r"frames=(\d+)", verified).group(1))


# The header's fields (docs/replay-format.md): offset and size.
FIELD_DIFFICULTY = (8, 1)
FIELD_SEED = (10, 4)
FIELD_DRAWS = (14, 8)
FIELD_PASSES = (22, 4)
FIELD_KEY_LENGTH = (26, 4)
KEYS_OFFSET = 30


def mend_crc(data):
    data = bytearray(data)
    data[-4:] = struct.pack("<I", zlib.crc32(bytes(data[:-4])) & 0xFFFFFFFF)
    return bytes(data)


def with_field(data, field, value, mend=True):
    offset, size = field
    data = bytearray(data)
    data[offset:offset + size] = value.to_bytes(size, "little")
    return mend_crc(data) if mend else bytes(data)


def field(data, field):
    offset, size = field
    return int.from_bytes(data[offset:offset + size], "little")


def seconds_for(passes):
    """How long after its challenge a replay of so many passes may come."""
    return passes / 60.0


def split_replay(data):
    """The key runs as [keys, passes] pairs and the checks of a replay."""
    key_length = field(data, FIELD_KEY_LENGTH)
    keys = data[KEYS_OFFSET:KEYS_OFFSET + key_length]
    runs, at = [], 0
    while at < len(keys):
        first = keys[at]
        at += 1
        passes = first >> 4
        if passes == 0:
            shift = 0
            while True:
                byte = keys[at]
                at += 1
                passes |= (byte & 0x7F) << shift
                shift += 7
                if not byte & 0x80:
                    break
        runs.append([first & 0x0F, passes])
    checks_at = KEYS_OFFSET + key_length
    checks = [data[i:i + 8] for i in range(checks_at, len(data) - 4, 8)]
    return runs, checks


def join_replay(data, runs, checks):
    """A replay of the header of data with other runs and checks, its passes
    and sizes made to agree with them and its checksum mended."""
    keys = bytearray()
    for value, passes in runs:
        if passes < 16:
            keys.append(value | passes << 4)
        else:
            keys.append(value)
            while True:
                byte = passes & 0x7F
                passes >>= 7
                keys.append(byte | (0x80 if passes else 0))
                if not passes:
                    break
    header = bytearray(data[:KEYS_OFFSET])
    total = sum(passes for _, passes in runs)
    header[22:26] = struct.pack("<I", total)
    header[26:30] = struct.pack("<I", len(keys))
    return mend_crc(bytes(header) + bytes(keys) + b"".join(checks) + b"\0\0\0\0")


# ---- A test case with boards ------------------------------------------------------

KIND = os.environ.get("BOARD_TEST_DATABASE", "sqlite")  # or postgresql
LIFETIME = 60  # the challenges' lifetime in these tests, seconds
# Limits high enough for the tests that are not about them.
OPEN_LIMITS = ["--challenges-per-minute", "0", "--submissions-per-minute", "0",
               "--player-challenges-per-minute", "0", "--player-submissions-per-minute", "0",
               "--challenge-lifetime", str(LIFETIME)]


class BoardTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="mirukaro-board-test-")
        cls.databases = Databases(KIND, cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.databases.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.boards = []
        self.offset = 0

    def tearDown(self):
        for board in self.boards:
            board.stop()

    def start_board(self, *args, database=None, **kw):
        board = Board(self.folder, database or self.databases.new(), *(OPEN_LIMITS + list(args)),
                      name="board%d-%s" % (len(self.boards), self.id().rsplit(".", 1)[1]), **kw)
        self.boards.append(board)
        return board

    def advance(self, seconds, *boards):
        """Moves the test clock of the boards on."""
        self.offset += int(seconds * 1000)
        for board in boards or self.boards:
            board.set_clock(self.offset)

    def attempt(self, board, difficulty=1, keys=""):
        """A challenge and a real attempt played on it, the clock moved past its length."""
        client = board.client()
        challenge = client.challenge(difficulty)
        data, frames = make_replay(challenge["seed"], difficulty, keys)
        self.advance(seconds_for(frames) + 1, board)
        return challenge, data, frames

    def assertRefused(self, response, status, code, words=""):
        self.assertEqual(response.status, status, response)
        body = response.json()
        self.assertEqual(body["code"], code, body)
        self.assertIn(words, body["error"])


