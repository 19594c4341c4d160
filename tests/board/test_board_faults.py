"""Faults under the real mirukaro-board, on the database BOARD_TEST_DATABASE
names: the server killed in a stream of submissions, PostgreSQL stopped
under it, a full disk under SQLite, verifiers that hang or crash."""

import ctypes
import os
import random
import signal
import subprocess
import threading
import time

from board_testlib import KIND, BoardTest, job_waiting, make_replay, new_token, seconds_for, wait_for

# Consistency of what the database holds, each query counting what must not be.
HALF_ROWS = [
    ("entries without their player",
     "SELECT COUNT(*) FROM entries e LEFT JOIN players p ON p.id = e.player_id WHERE p.id IS NULL"),
    ("bests that are not their entry",
     "SELECT COUNT(*) FROM bests b LEFT JOIN entries e ON e.id = b.entry_id "
     "WHERE e.id IS NULL OR e.frames <> b.frames OR e.player_id <> b.player_id OR e.difficulty <> b.difficulty"),
    ("players' bests that are not their longest entry",
     "SELECT COUNT(*) FROM (SELECT player_id, difficulty, MAX(frames) AS longest FROM entries "
     "GROUP BY player_id, difficulty) x LEFT JOIN bests b ON b.player_id = x.player_id AND "
     "b.difficulty = x.difficulty WHERE b.frames IS NULL OR b.frames <> x.longest"),
    ("entries whose challenge is not marked used",
     "SELECT COUNT(*) FROM entries e LEFT JOIN challenge_uses c ON c.challenge = e.challenge WHERE c.challenge IS NULL"),
]


class Faults(BoardTest):
    def assertConsistent(self, board):
        for what, query in HALF_ROWS:
            self.assertEqual(self.databases.query(board.database, query), [["0"]], what)
        if KIND == "sqlite":
            self.assertEqual(self.databases.query(board.database, "PRAGMA integrity_check"), [["ok"]])

    def test_a_killed_server_loses_no_answered_submission(self):
        # A slack of ten minutes lets each replay come at once, without the clock.
        board = self.start_board("--timing-slack", "600")
        answered = {}  # entry id: the replay's bytes
        lock = threading.Lock()
        for round_number in range(5):
            stop = threading.Event()

            def stream():
                token = new_token()
                while not stop.is_set():
                    try:
                        client = board.client()
                        challenge = client.challenge()
                        data, _ = make_replay(challenge["seed"])
                        response = client.submit(challenge, data, token)
                    except (OSError, AssertionError):
                        return  # the server is gone
                    if response.status == 201:
                        with lock:
                            answered[response.json()["id"]] = data

            before = len(answered)
            threads = [threading.Thread(target=stream) for _ in range(4)]
            for t in threads:
                t.start()
            wait_for(lambda: len(answered) >= before + 6 + random.randrange(6), timeout=60, what="submissions")
            board.kill()
            stop.set()
            for t in threads:
                t.join()
            board.start()
            client = board.client()
            for entry, data in sorted(answered.items()):
                replay = client.get("/api/v1/replays/%d" % entry)
                self.assertEqual((replay.status, replay.body), (200, data), "entry %d of round %d" % (entry, round_number))
            self.assertConsistent(board)
        self.assertGreaterEqual(len(answered), 30)

    def test_postgresql_stopped_and_started_under_the_server(self):
        if KIND != "postgresql":
            self.skipTest("PostgreSQL's own fault")
        board = self.start_board()
        client = board.client()
        challenge, data, _ = self.attempt(board)
        first = client.submit(challenge, data, new_token())
        self.assertEqual(first.status, 201)
        self.databases.postgres.stop()
        try:
            health = client.get("/api/v1/health")
            self.assertEqual((health.status, health.json()["database"]), (503, "unavailable"))
            challenge, data, _ = self.attempt(board)  # challenges need no database
            token = new_token()
            refused = client.submit(challenge, data, token)
            self.assertRefused(refused, 503, "unavailable", "database")
            self.assertIsNotNone(refused.header("Retry-After"))
            self.assertEqual(client.get("/api/v1/boards/1").status, 503)
        finally:
            self.databases.postgres.start()
        wait_for(board.health_ok, timeout=30, what="the board to come back by itself")
        # The replay refused meanwhile goes in now, and nothing was lost.
        self.assertEqual(client.submit(challenge, data, token).status, 201)
        self.assertEqual(client.get("/api/v1/replays/%d" % first.json()["id"]).status, 200)
        self.assertEqual(client.get("/api/v1/boards/1").json()["total"], 2)
        self.assertConsistent(board)

    def test_a_full_disk_under_sqlite_refuses_and_keeps_what_was_there(self):
        if KIND != "sqlite":
            self.skipTest("SQLite's own fault")
        disk = os.path.join(self.folder, "disk")
        os.mkdir(disk)
        libc = ctypes.CDLL(None, use_errno=True)
        # A small file system of the test's own: a tmpfs in a mount namespace of its own.
        if os.geteuid() != 0 or threading.active_count() != 1 or libc.unshare(0x00020000) != 0:
            self.skipTest("a tmpfs cannot be mounted here (needs root and a mount namespace)")
        subprocess.run(["mount", "--make-rprivate", "/"], check=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", disk], check=True)
        board = self.start_board(database="sqlite:" + os.path.join(disk, "board.sqlite"))
        client = board.client()
        kept = []
        for _ in range(2):
            challenge, data, _ = self.attempt(board)
            response = client.submit(challenge, data, new_token())
            self.assertEqual(response.status, 201)
            kept.append(response.json()["id"])
        filler = os.path.join(disk, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
        for size in (65536, 4096, 1):
            try:
                while True:
                    os.write(fd, b"\0" * size)
            except OSError:
                pass
        os.close(fd)
        try:
            for _ in range(3):
                challenge, data, _ = self.attempt(board)
                self.assertRefused(client.submit(challenge, data, new_token()), 507, "storage_full", "disk is full")
            page = client.get("/api/v1/boards/1").json()
            self.assertEqual(sorted(row["id"] for row in page["entries"]), kept)
        finally:
            os.remove(filler)
        challenge, data, _ = self.attempt(board)
        self.assertEqual(client.submit(challenge, data, new_token()).status, 201)
        self.assertEqual(client.get("/api/v1/boards/1").json()["total"], 3)
        board.stop()
        self.assertConsistent(board)

    def test_sigterm_answers_the_submissions_taken_then_ends(self):
        board = self.start_board("--verifiers", "1")
        challenge, data, _ = self.attempt(board)
        verifier = wait_for(board.verifier_pids, what="the verifier")[0]
        os.kill(verifier, signal.SIGSTOP)
        answers = []
        thread = threading.Thread(target=lambda: answers.append(board.client().submit(challenge, data, new_token())))
        thread.start()
        wait_for(lambda: job_waiting(verifier), what="the submission at the verifier")
        board.process.send_signal(signal.SIGTERM)
        wait_for(lambda: "finishing the submissions taken" in board.log(), what="the server to stop taking")
        with self.assertRaises(OSError):
            board.client().get("/api/v1/health")
        os.kill(verifier, signal.SIGCONT)
        thread.join()
        self.assertEqual(answers[0].status, 201, answers[0])
        self.assertEqual(board.process.wait(timeout=30), 0)

    def test_a_verifier_that_hangs_is_replaced(self):
        board = self.start_board("--verifiers", "1", "--verify-timeout", "1")
        client = board.client()
        challenge, data, frames = self.attempt(board)
        hung = wait_for(board.verifier_pids, what="the verifier")[0]
        os.kill(hung, signal.SIGSTOP)
        started = time.monotonic()
        token = new_token()
        self.assertRefused(client.submit(challenge, data, token), 503, "unavailable", "could not verify")
        # Its time: a second, and half a millisecond for each pass it might have had.
        self.assertLess(time.monotonic() - started, 1 + (seconds_for(frames) + 4) * 60 * 0.0005 + 3)
        self.assertIn("took too long; replaced", board.log())
        wait_for(lambda: board.verifier_pids() and board.verifier_pids() != [hung], what="another verifier")
        # The challenge was given back: the same replay goes in.
        self.assertEqual(client.submit(challenge, data, token).status, 201)

    def test_a_verifier_that_crashes_is_replaced(self):
        board = self.start_board("--verifiers", "1")
        client = board.client()
        # Idle.
        first = wait_for(board.verifier_pids, what="the verifier")[0]
        os.kill(first, signal.SIGSEGV)
        second = wait_for(lambda: [p for p in board.verifier_pids() if p != first], what="another verifier")[0]
        wait_for(board.health_ok, what="the board")
        challenge, data, _ = self.attempt(board)
        self.assertEqual(client.submit(challenge, data, new_token()).status, 201)
        # In the middle of a job.
        challenge, data, _ = self.attempt(board)
        os.kill(second, signal.SIGSTOP)
        answers = []
        thread = threading.Thread(target=lambda: answers.append(client.submit(challenge, data, new_token())))
        thread.start()
        wait_for(lambda: job_waiting(second), what="the submission at the verifier")
        os.kill(second, signal.SIGSEGV)
        os.kill(second, signal.SIGCONT)
        thread.join()
        self.assertRefused(answers[0], 503, "unavailable", "could not verify")
        self.assertIn("died of signal 11", board.log())
        wait_for(lambda: [p for p in board.verifier_pids() if p != second], what="a third verifier")
        wait_for(board.health_ok, what="the board")
        self.assertEqual(client.submit(challenge, data, new_token()).status, 201)


if __name__ == "__main__":
    import unittest
    unittest.main(verbosity=2)
