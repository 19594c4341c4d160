"""The real game in a real X window (Xvfb) with the board: mirukaro-board on
127.0.0.1 (SQLite), and servers of the test's own that answer badly, slowly
or never. Attempts are played with keys (xdotool); what the board says is
looked for on the screen (screenshots of the window) and in Log.txt. With the
board off, strace watches the game for any network connection.

Needs MIRUKARO, MIRUKARO_REPLAY, MIRUKARO_BOARD and MIRUKARO_ASSETS_DIR."""

import http.server
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "board"))
import board_testlib as lib  # noqa: E402

GAME = os.environ["MIRUKARO"]
REPLAY = os.environ["MIRUKARO_REPLAY"]
ASSETS = os.environ["MIRUKARO_ASSETS_DIR"]
# The first line of what the board says: centred below the title's name, above the result's text.
LINE_AREA = "400x22+110+118"


class Display:
    """An Xvfb of the test's own."""

    def __init__(self, folder):
        read, write = os.pipe()
        self.log = open(os.path.join(folder, "xvfb.log"), "w")
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-dpi", "96", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write,), stdout=self.log, stderr=self.log, preexec_fn=lib._die_with_test)
        os.close(write)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        self.name = ":" + number
        lib.wait_for(lambda: subprocess.run(["xdpyinfo", "-display", self.name], stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL).returncode == 0, timeout=20,
                     what="Xvfb to take connections")

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()


class Game:
    """The game in a folder of default assets, with the settings given."""

    def __init__(self, test, display, settings="", under_strace=False):
        self.test = test
        self.display = display
        self.folder = tempfile.mkdtemp(prefix="play-", dir=test.folder)
        shutil.copytree(ASSETS, self.folder, dirs_exist_ok=True)
        if settings:
            with open(os.path.join(self.folder, "mirukaro.ini"), "w") as ini:
                ini.write(settings)
        # xdg-open, which SDL asks to open a page, runs $BROWSER: here a script that notes the address.
        self.opened = os.path.join(self.folder, "opened.txt")
        browser = os.path.join(self.folder, "browser.sh")
        with open(browser, "w") as f:
            f.write("#!/bin/sh\necho \"$1\" >>%s\n" % self.opened)
        os.chmod(browser, 0o755)
        # No desktop's handler of web addresses is found, so xdg-open takes $BROWSER.
        nothing = os.path.join(self.folder, "xdg")
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(nothing)
        os.mkdir(runtime, 0o700)
        self.env = dict(os.environ, DISPLAY=display.name, LANG="C.UTF-8", SDL_AUDIODRIVER="disk",
                        SDL_DISKAUDIOFILE=os.path.join(self.folder, "audio.raw"), BROWSER=browser,
                        XDG_CURRENT_DESKTOP="", DE="", XDG_DATA_HOME=nothing, XDG_DATA_DIRS=nothing,
                        XDG_CONFIG_HOME=nothing, XDG_CONFIG_DIRS=nothing, XDG_RUNTIME_DIR=runtime,
                        no_proxy="127.0.0.1,localhost")
        command = [GAME]
        self.trace = os.path.join(self.folder, "connects.txt")
        if under_strace:
            command = ["strace", "-f", "-qq", "-e", "trace=connect", "-o", self.trace] + command
        self.output = open(os.path.join(self.folder, "output.txt"), "w")
        self.process = subprocess.Popen(command, cwd=self.folder, env=self.env, stdout=self.output,
                                        stderr=self.output, preexec_fn=lib._die_with_test)
        self.window = lib.wait_for(self._window, timeout=30, what="the game's window")
        subprocess.run(["xdotool", "mousemove", "--window", self.window, "300", "240"], env=self.env)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.env, stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    def _window(self):
        if self.process.poll() is not None:
            raise AssertionError("the game ended at start:\n" + self.log())
        found = subprocess.run(["xdotool", "search", "--class", "^mirukaro$"], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
        return found[0] if found else None

    def tap(self, key):
        subprocess.run(["xdotool", "keydown", key], env=self.env)
        time.sleep(0.15)
        subprocess.run(["xdotool", "keyup", key], env=self.env)
        time.sleep(0.2)

    def log(self):
        try:
            with open(os.path.join(self.folder, "Log.txt"), "rb") as f:
                return f.read().decode("utf-16")
        except (OSError, UnicodeError):
            return ""

    def wait_log(self, pattern, timeout=20):
        return lib.wait_for(lambda: re.search(pattern, self.log()), timeout=timeout,
                            what="%r in Log.txt:\n%s" % (pattern, self.log()))

    def screenshot(self, name):
        path = os.path.join(self.test.shots, name + ".png")
        subprocess.run(["import", "-window", self.window, path], env=self.env, check=True)
        return path

    def play_hard(self):
        """Hard, standing still: the touch comes at pass 184, whatever the
        seed; the attempt's replay is written then."""
        last = self.file("replays/last.mkr")
        before = os.stat(last).st_mtime_ns if os.path.exists(last) else None
        self.tap("Down")
        self.tap("Return")
        lib.wait_for(lambda: os.path.exists(last) and os.stat(last).st_mtime_ns != before, timeout=20,
                     what="the attempt's touch")
        time.sleep(0.3)

    def close(self):
        """Closes the window as a player does; how long the game took to end."""
        start = time.monotonic()
        subprocess.run(["xdotool", "key", "--window", self.window, "alt+F4"], env=self.env)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the game did not end when asked:\n" + self.log())
        self.output.close()
        return time.monotonic() - start

    def file(self, name):
        return os.path.join(self.folder, name)


def text_in(shot, area):
    """Whether the area of a screenshot holds text: enough white pixels."""
    white = subprocess.run(["convert", shot, "-crop", area, "+repage", "-colorspace", "Gray", "-threshold", "60%",
                            "-format", "%[fx:mean]", "info:"], stdout=subprocess.PIPE, text=True, check=True).stdout
    return float(white) > 0.02


def verified_frames(folder):
    out = subprocess.run([REPLAY, "--verify", "replays/last.mkr"], cwd=folder, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    match = re.search(r"frames=(\d+)", out.stdout)
    assert match, out.stdout + out.stderr
    return int(match.group(1))


def free_port():
    return lib.free_port()


class FakeBoard:
    """A server on 127.0.0.1 that answers every request as answer(handler)
    says; over TLS with a certificate of its own when tls."""

    def __init__(self, answer, tls=None):
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                self.rfile.read(length)
                outer.asked += 1
                answer(self)

            def log_message(self, *args):
                pass

        self.asked = 0
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        self.address = ("https" if tls else "http") + "://127.0.0.1:%d" % self.port
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def reply(handler, status, body, headers=()):
    data = body if isinstance(body, bytes) else body.encode()
    handler.send_response(status)
    handler.send_header("Content-Length", str(len(data)))
    for name, value in headers:
        handler.send_header(name, value)
    handler.end_headers()
    try:
        handler.wfile.write(data)
    except OSError:
        pass


class BoardGame(lib.BoardTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.shots = os.environ.get("MIRUKARO_SHOTS") or os.path.join(cls.folder, "shots")
        os.makedirs(cls.shots, exist_ok=True)
        cls.display = Display(cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.display.close()
        super().tearDownClass()

    def game(self, settings="", under_strace=False):
        game = Game(self, self.display, settings, under_strace)

        def end():
            if game.process.poll() is None:
                game.process.kill()
                game.process.wait()
        self.addCleanup(end)
        return game

    def assertLineShown(self, game, shot, what):
        path = game.screenshot(shot)
        self.assertTrue(lib.wait_for(lambda: text_in(game.screenshot(shot), LINE_AREA), timeout=10,
                                     what=what + " on the screen (" + path + ")"))
        return path


class WithTheRealBoard(BoardGame):
    def test_an_attempt_goes_up_and_its_rank_is_shown(self):
        board = self.start_board()
        game = self.game("[board]\naddress = http://127.0.0.1:%d\nname = テスト\n" % board.port, under_strace=True)
        game.wait_log("board: a challenge at hand for each difficulty")
        self.assertIn("board: each played attempt's replay, the name and a random token made here", game.log())
        self.assertLineShown(game, "board-title", "the line of what is sent, on the title")
        game.play_hard()
        game.wait_log(r"board: entry \d+ on Hard, 184 passes: 1st of 1, a personal best")
        self.assertLineShown(game, "board-result", "the rank")
        page = board.client().get("/api/v1/boards/2").json()
        self.assertEqual(page["total"], 1)
        entry = page["entries"][0]
        self.assertEqual(entry["name"], "テスト")
        self.assertEqual(entry["frames"], verified_frames(game.folder))
        self.assertEqual(entry["frames"], 184)
        with open(game.file("board-token")) as f:
            token = f.read()
        self.assertRegex(token, r"^[0-9a-f]{64}$")
        self.assertEqual(os.stat(game.file("board-token")).st_mode & 0o777, 0o600)
        # B on the title opens the board's page in the system's browser.
        game.tap("Return")
        game.tap("b")
        game.wait_log(r"board: opened http://127\.0\.0\.1:%d/board/" % board.port)
        lib.wait_for(lambda: os.path.exists(game.opened), what="the browser asked to open the page")
        with open(game.opened) as f:
            self.assertEqual(f.read(), "http://127.0.0.1:%d/board/\n" % board.port)
        took = game.close()
        ended = re.findall(r"^(\d+):(\d+):([\d.]+) (\d+ passes in .*|ended)\r?$", game.log(), re.M)
        self.assertEqual(len(ended), 2, game.log())
        seconds = [int(h) * 3600 + int(m) * 60 + float(s) for h, m, s, _ in ended]
        self.assertLess(seconds[1] - seconds[0], 0.5, "the game's end took long (%.2f s in all, under strace)" % took)
        with open(game.trace) as f:
            connects = f.read()
        self.assertIn("sin_addr=inet_addr(\"127.0.0.1\")", connects, "strace saw the board's connections")

    def test_the_server_away_then_back_takes_the_kept_attempt_once(self):
        port = free_port()
        board = self.start_board(listen="127.0.0.1:%d" % port)
        game = self.game("[board]\naddress = http://127.0.0.1:%d\n" % port)
        game.wait_log("board: a challenge at hand for each difficulty")
        board.stop()
        game.play_hard()
        game.wait_log(r"board: not sent \(cannot connect.*\); kept, to be sent again")
        self.assertLineShown(game, "board-not-sent", "not sent")
        with open(game.file("replays/board-outbox.jsonl")) as f:
            self.assertEqual(len(f.read().splitlines()), 1)
        game.tap("Return")
        board.start()
        game.wait_log(r"board: entry \d+ on Hard, 184 passes: 1st of 1", timeout=60)
        self.assertFalse(os.path.exists(game.file("replays/board-outbox.jsonl")))
        time.sleep(1)
        page = board.client().get("/api/v1/boards/2").json()
        self.assertEqual(page["total"], 1)
        self.assertEqual(page["entries"][0]["frames"], verified_frames(game.folder))
        self.assertEqual(self.databases.query(board.database, "SELECT COUNT(*) FROM entries")[0][0], "1")
        # A name Player- and four hex digits, as none was given.
        self.assertRegex(page["entries"][0]["name"], r"^Player-[0-9a-f]{4}$")
        game.close()

    def test_a_name_the_board_refuses_is_said(self):
        board = self.start_board()
        game = self.game("[board]\naddress = http://127.0.0.1:%d\nname = a\u202eb\n" % board.port)
        game.wait_log("board: a challenge at hand for each difficulty")
        game.play_hard()
        game.wait_log(r"board: the submission on Hard was not taken \(422\): the name has an invisible formatting character")
        self.assertLineShown(game, "board-bad-name", "the name refused")
        # The game plays on.
        game.tap("Return")
        game.play_hard()
        self.assertEqual(board.client().get("/api/v1/boards/2").json()["total"], 0)
        game.close()


class WithTheBoardOff(BoardGame):
    def test_nothing_is_sent(self):
        game = self.game(under_strace=True)
        game.wait_log("board: off")
        game.play_hard()
        game.tap("Return")
        game.tap("b")
        game.close()
        with open(game.trace) as f:
            connects = [line for line in f if "AF_INET" in line]
        self.assertEqual(connects, [], "the game connected somewhere")
        self.assertFalse(os.path.exists(game.file("board-token")))
        self.assertFalse(os.path.exists(game.file("replays/board-outbox.jsonl")))


class WithHostileServers(BoardGame):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.certificate = os.path.join(cls.folder, "cert.pem")
        cls.key = os.path.join(cls.folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", cls.key,
                        "-out", cls.certificate], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def check_refused(self, answer, said, shot, tls=None):
        fake = FakeBoard(answer, tls)
        self.addCleanup(fake.close)
        game = self.game("[board]\naddress = %s\n" % fake.address)
        game.wait_log(r"board: no challenge for Hard: " + said)
        game.play_hard()
        game.wait_log(r"board: the attempt was not for the board: " + said)
        self.assertLineShown(game, shot, said)
        game.tap("Return")
        game.play_hard()  # the game plays on
        self.assertLess(game.close(), 2.0)

    def test_a_huge_answer(self):
        self.check_refused(lambda h: reply(h, 201, b"{" + b" " * (4 << 20) + b"}"),
                           r"the answer is larger than 65536 bytes", "board-huge")

    def test_garbage(self):
        self.check_refused(lambda h: reply(h, 201, "{\"challenge\": <b>x</b>"),
                           r"the board's answer is not JSON", "board-garbage")

    def test_a_redirect_to_another_host(self):
        self.check_refused(lambda h: reply(h, 302, "", [("Location", "https://elsewhere.invalid/api/v1/challenges")]),
                           r"the board answered with a redirect \(302\), which is not followed", "board-redirect")

    def test_a_certificate_that_does_not_verify(self):
        self.check_refused(lambda h: reply(h, 201, "{}"), r"the server's certificate does not verify",
                           "board-certificate", tls=(self.certificate, self.key))

    def test_a_server_that_never_answers_costs_no_pass(self):
        # Connections taken and never answered (the game's own time limit ends each).
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(64)
        held = []
        stop = threading.Event()

        def hold():
            listener.settimeout(0.2)
            while not stop.is_set():
                try:
                    held.append(listener.accept()[0])
                except OSError:
                    pass
        threading.Thread(target=hold, daemon=True).start()
        self.addCleanup(lambda: (stop.set(), [c.close() for c in held], listener.close()))
        game = self.game("[board]\naddress = http://127.0.0.1:%d\n" % listener.getsockname()[1])
        lib.wait_for(lambda: len(held) >= 3, timeout=20, what="the game's three challenge requests")
        started = time.monotonic()
        for _ in range(2):
            game.play_hard()
            game.tap("Return")
        game.wait_log(r"board: the attempt was not for the board")
        while time.monotonic() - started < 8:
            time.sleep(0.2)
        took = game.close()
        self.assertLess(took, 1.5, "the game took %.2f s to end with requests in flight" % took)
        pace = re.search(r"(\d+) passes in ([\d.]+) s: ([\d.]+) passes a second", game.log())
        self.assertTrue(pace, game.log())
        self.assertGreater(float(pace.group(3)), 59.5, pace.group(0))


if __name__ == "__main__":
    unittest.main(verbosity=2)
