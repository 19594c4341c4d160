"""The board's API over HTTP against the real mirukaro-board, on the database
BOARD_TEST_DATABASE names (sqlite or postgresql): the same tests on both.
Replays are real attempts played by mirukaro-replay on the challenge's seed;
the test clock stands in for the minutes an attempt and an expiry take."""

import gzip
import hashlib
import base64
import os
import re
import socket
import sqlite3
import subprocess
import tempfile
import threading
import time
import unittest

from board_testlib import (BOARD, FIELD_DRAWS, brotli_decompress, FIELD_PASSES, LIFETIME, BoardTest, b64, field, join_replay, make_replay,
                           job_waiting, new_token, seconds_for, split_replay, with_field, wait_for)


class Acceptance(BoardTest):
    def test_a_real_attempt_is_accepted_with_the_verifiers_passes(self):
        board = self.start_board()
        client = board.client()
        token = new_token()
        challenge, data, frames = self.attempt(board, difficulty=2)
        self.assertEqual(challenge["difficulty"], 2)
        self.assertEqual(challenge["rules"], 1)
        self.assertRegex(challenge["expires"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual(challenge["expires_in"], LIFETIME)
        response = client.submit(challenge, data, token, name="ミルカロ")
        self.assertEqual(response.status, 201, response)
        entry = response.json()
        self.assertEqual(entry["frames"], frames)
        self.assertEqual(entry["seconds"], frames // 60)
        self.assertEqual(entry["difficulty"], 2)
        self.assertEqual(entry["rank"], 1)
        self.assertEqual(entry["players"], 1)
        self.assertTrue(entry["personal_best"])
        board_page = client.get("/api/v1/boards/2").json()
        self.assertEqual(board_page["total"], 1)
        row = board_page["entries"][0]
        self.assertEqual((row["rank"], row["name"], row["frames"], row["seconds"], row["id"]),
                         (1, "ミルカロ", frames, frames // 60, entry["id"]))
        self.assertRegex(row["date"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        replay = client.get(row["replay"])
        self.assertEqual(replay.status, 200)
        self.assertEqual(replay.body, data)
        self.assertEqual(replay.header("Content-Type"), "application/octet-stream")
        self.assertEqual(client.get("/api/v1/boards/1").json()["total"], 0)

    def test_a_player_keeps_their_name_and_their_best(self):
        board = self.start_board()
        client = board.client()
        token = new_token()
        scores = []
        for name in ("First", "Second", "Third"):
            challenge, data, frames = self.attempt(board)
            response = client.submit(challenge, data, token, name=name)
            self.assertEqual(response.status, 201, response)
            entry = response.json()
            self.assertEqual(entry["name"], "First")
            self.assertEqual(entry["personal_best"], not scores or frames > max(scores))
            scores.append(frames)
        page = client.get("/api/v1/boards/1").json()
        self.assertEqual(page["total"], 1)
        self.assertEqual(page["entries"][0]["frames"], max(scores))
        self.assertEqual(page["entries"][0]["name"], "First")

    def test_a_player_without_a_name_is_named_by_the_tokens_hash_until_they_give_one(self):
        board = self.start_board()
        client = board.client()
        token = new_token()
        default = "Player-" + hashlib.sha256(bytes.fromhex(token)).hexdigest()[:4]
        for name, kept in (("", default), (None, default), ("Ada", "Ada"), ("Bob", "Ada"), ("", "Ada")):
            with self.subTest(name=name):
                challenge, data, _ = self.attempt(board)
                body = {"challenge": challenge["challenge"], "replay": b64(data)}
                if name is not None:
                    body["name"] = name
                response = client.request("POST", "/api/v1/submissions", body,
                                          headers={"Authorization": "Bearer " + token})
                self.assertEqual(response.status, 201, response)
                self.assertEqual(response.json()["name"], kept)

    def test_a_submission_sent_again_gets_its_entry_and_no_other(self):
        board = self.start_board()
        client = board.client()
        token = new_token()
        challenge, data, frames = self.attempt(board, difficulty=2)
        first = client.submit(challenge, data, token)
        self.assertEqual(first.status, 201, first)
        # Its answer lost, the client sends it again: the entry it made, once.
        again = client.submit(challenge, data, token)
        self.assertEqual(again.status, 200, again)
        self.assertEqual(again.json(), first.json())
        self.assertRefused(client.submit(challenge, data, new_token()), 409, "challenge_used")
        page = client.get("/api/v1/boards/2").json()
        self.assertEqual((page["total"], page["entries"][0]["frames"]), (1, frames))
        self.assertEqual(self.databases.query(board.database, "SELECT COUNT(*) FROM entries")[0][0], "1")

    def test_the_board_ranks_each_players_best_longest_first(self):
        board = self.start_board()
        client = board.client()
        players = {}
        for _ in range(4):
            token = new_token()
            challenge, data, frames = self.attempt(board)
            response = client.submit(challenge, data, token, name="p%d" % len(players))
            self.assertEqual(response.status, 201, response)
            self.assertEqual(response.json()["players"], len(players) + 1)
            players[token] = (frames, response.json()["rank"])
        page = client.get("/api/v1/boards/1?limit=2").json()
        self.assertEqual((page["total"], page["limit"], len(page["entries"])), (4, 2, 2))
        rest = client.get("/api/v1/boards/1?offset=2&limit=2").json()
        rows = page["entries"] + rest["entries"]
        self.assertEqual([row["rank"] for row in rows], [1, 2, 3, 4])
        frames = [row["frames"] for row in rows]
        self.assertEqual(frames, sorted(frames, reverse=True))
        for bad in ("?limit=0", "?limit=101", "?offset=-1", "?offset=x"):
            self.assertEqual(client.get("/api/v1/boards/1" + bad).status, 400, bad)
        self.assertEqual(client.get("/api/v1/boards/4").status, 404)
        self.assertEqual(client.get("/api/v1/boards/0").status, 404)

    def test_a_player_removes_themselves_and_every_entry(self):
        board = self.start_board()
        client = board.client()
        token, other = new_token(), new_token()
        ids = []
        for who in (token, token, other):
            challenge, data, _ = self.attempt(board)
            ids.append(client.submit(challenge, data, who).json()["id"])
        headers = {"Authorization": "Bearer " + token}
        self.assertEqual(client.request("DELETE", "/api/v1/players/me", headers=headers).status, 204)
        self.assertEqual([client.get("/api/v1/replays/%d" % i).status for i in ids], [404, 404, 200])
        page = client.get("/api/v1/boards/1").json()
        self.assertEqual([row["id"] for row in page["entries"]], [ids[2]])
        self.assertEqual(client.request("DELETE", "/api/v1/players/me", headers=headers).status, 404)
        self.assertEqual(self.databases.query(board.database, "SELECT COUNT(*) FROM players")[0][0], "1")

    def test_a_player_reads_their_own_standing(self):
        board = self.start_board()
        client = board.client()
        tokens = [new_token() for _ in range(7)]
        frames = {}
        for i, token in enumerate(tokens):
            challenge, data, length = self.attempt(board)
            name = "プレイヤー%02dの名前はここまでだよ" % i
            self.assertEqual(client.submit(challenge, data, token, name=name[:16]).status, 201)
            frames[token] = length
        challenge, data, hard = self.attempt(board, difficulty=2)
        self.assertEqual(client.submit(challenge, data, tokens[0]).status, 201)
        page = client.get("/api/v1/boards/1").json()
        for token in tokens:
            with self.subTest(token=token[:8]):
                me = client.get("/api/v1/players/me", headers={"Authorization": "Bearer " + token})
                self.assertEqual(me.status, 200, me)
                self.assertEqual(me.header("Cache-Control"), "no-store")
                standing = me.json()
                row = [r for r in page["entries"] if r["name"] == standing["name"]][0]
                normal = standing["bests"][0]
                self.assertEqual((normal["difficulty"], normal["rank"], normal["total"], normal["id"], normal["frames"],
                                  normal["seconds"], normal["date"], normal["replay"]),
                                 (1, row["rank"], 7, row["id"], frames[token], frames[token] // 60, row["date"],
                                  row["replay"]))
        first = client.get("/api/v1/players/me", headers={"Authorization": "Bearer " + tokens[0]}).json()
        self.assertEqual([(b["difficulty"], b["rank"], b["total"], b["frames"]) for b in first["bests"][1:]],
                         [(2, 1, 1, hard)])
        self.assertRefused(client.get("/api/v1/players/me"), 401, "bad_token")
        self.assertRefused(client.get("/api/v1/players/me", headers={"Authorization": "Bearer " + new_token()}),
                           404, "no_player")
        # A board of some size goes compressed to a client that takes gzip.
        plain = client.get("/api/v1/boards/1")
        self.assertGreater(len(plain.body), 1024)
        self.assertIsNone(plain.header("Content-Encoding"))
        self.assertEqual(plain.header("Vary"), "Accept-Encoding")
        packed = client.get("/api/v1/boards/1", headers={"Accept-Encoding": "gzip, deflate"})
        self.assertEqual(packed.header("Content-Encoding"), "gzip")
        self.assertEqual(gzip.decompress(packed.body), plain.body)
        self.assertIsNone(client.get("/api/v1/boards/1", headers={"Accept-Encoding": "gzip;q=0"}).header("Content-Encoding"))
        headers = {"Authorization": "Bearer " + tokens[0]}
        self.assertEqual(client.request("DELETE", "/api/v1/players/me", headers=headers).status, 204)
        self.assertEqual(client.get("/api/v1/players/me", headers=headers).status, 404)

    def test_an_operator_removes_an_entry_and_the_removal_is_audited(self):
        board = self.start_board()
        client = board.client()
        token = new_token()
        entries = []
        for _ in range(3):
            challenge, data, frames = self.attempt(board)
            entries.append((frames, client.submit(challenge, data, token).json()["id"]))
        best_frames, best_id = max(entries, key=lambda e: (e[0], -e[1]))
        removed = subprocess.run([BOARD, "--database", board.database, "--remove", str(best_id), "--reason", "cheating"],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertIn("removed entry %d" % best_id, removed.stdout)
        self.assertEqual(client.get("/api/v1/replays/%d" % best_id).status, 404)
        rest = [e for e in entries if e[1] != best_id]
        page = client.get("/api/v1/boards/1").json()
        self.assertEqual(page["entries"][0]["frames"], max(f for f, _ in rest))
        audit = self.databases.query(board.database, "SELECT entry_id, action, reason, frames FROM audit")
        self.assertEqual(audit, [[str(best_id), "remove", "cheating", str(best_frames)]])
        again = subprocess.run([BOARD, "--database", board.database, "--remove", str(best_id)],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(again.returncode, 1)

    def test_a_backup_taken_while_the_board_runs_is_the_board_it_held(self):
        # As the README tells an operator: SQLite's own backup (the sqlite3
        # tool's .backup) or pg_dump while the board runs, then a board
        # started on the copy with the same secret.
        board = self.start_board()
        client = board.client()
        kept = []
        for _ in range(3):
            challenge, data, _ = self.attempt(board)
            kept.append((client.submit(challenge, data, new_token()).json()["id"], data))
        copy = self.back_up(board.database)
        challenge, data, _ = self.attempt(board)
        later = client.submit(challenge, data, new_token()).json()["id"]
        board.stop()
        restored = self.start_board(database=copy)
        client = restored.client()
        page = client.get("/api/v1/boards/1").json()
        self.assertEqual(sorted(row["id"] for row in page["entries"]), sorted(i for i, _ in kept))
        for entry, data in kept:
            self.assertEqual(client.get("/api/v1/replays/%d" % entry).body, data)
        self.assertEqual(client.get("/api/v1/replays/%d" % later).status, 404)
        challenge, data, _ = self.attempt(restored)
        self.assertEqual(client.submit(challenge, data, new_token()).status, 201)

    def back_up(self, database):
        postgres = self.databases.postgres
        if not postgres:
            copy = database + ".copy"
            source, target = sqlite3.connect(database[len("sqlite:"):]), sqlite3.connect(copy[len("sqlite:"):])
            try:
                source.backup(target)
            finally:
                source.close()
                target.close()
            return copy
        dump = os.path.join(self.folder, "board.dump")
        subprocess.run([os.path.join(postgres.bin, "pg_dump"), "-Fc", "-f", dump, "-d", database], check=True)
        copy = self.databases.new()
        subprocess.run([os.path.join(postgres.bin, "pg_restore"), "--no-owner", "-d", copy, dump], check=True)
        return copy

    def test_health_and_unknown_paths(self):
        board = self.start_board()
        client = board.client()
        health = wait_for(lambda: (lambda h: h.json()["verifiers"] == 2 and h)(client.get("/api/v1/health")),
                          what="both verifiers")
        self.assertEqual(health.status, 200)
        self.assertEqual(health.json(), {"status": "ok", "database": "ok", "verifiers": 2})
        self.assertEqual(client.get("/api/v1/nothing").status, 404)
        self.assertEqual(client.get("/api").status, 404)
        wrong = client.get("/api/v1/submissions")
        self.assertEqual(wrong.status, 405)
        self.assertEqual(wrong.header("Allow"), "POST")
        self.assertEqual(client.get("/api/v1/replays/999").status, 404)
        self.assertEqual(client.get("/api/v1/replays/abc").status, 404)
        self.assertEqual(client.request("PUT", "/api/v1/health").status, 405)
        self.assertEqual(client.request("HEAD", "/api/v1/health").status, 200)


class Refusals(BoardTest):
    """Each way a submission is refused, with its status, code and words."""

    def test_each_replay_that_is_not_the_challenges_own_attempt_is_refused(self):
        board = self.start_board()
        client = board.client()

        def drawn(challenge, data, frames):
            return with_field(data, FIELD_DRAWS, 8)

        def another_seed(challenge, data, frames):
            return make_replay((challenge["seed"] + 1) % 2**32)[0]

        def harder(challenge, data, frames):
            return make_replay(challenge["seed"], difficulty=2)[0]

        def key_run_changed(challenge, data, frames):
            runs, checks = split_replay(data)
            runs[0][0] ^= 8  # Right held through the first run
            return join_replay(data, runs, checks)

        def passes_field_changed(challenge, data, frames):
            return with_field(data, FIELD_PASSES, field(data, FIELD_PASSES) + 60)

        def longer_and_consistent(challenge, data, frames):
            runs, checks = split_replay(data)
            runs[-1][1] += 60
            while len(checks) < (frames + 60) // 300 + 1:
                checks.insert(-1, checks[-1])
            return join_replay(data, runs, checks)

        def garbage(challenge, data, frames):
            return os.urandom(len(data))

        cases = [
            ("the generator drawn before the start", drawn, 422, "drawn_generator", "random numbers"),
            ("another seed", another_seed, 422, "wrong_seed", "seed"),
            ("another difficulty", harder, 422, "wrong_difficulty", "the replay is of Hard, but the challenge is for Normal"),
            ("a key run changed, its checksum mended", key_run_changed, 422, "mismatch", "does not match the game"),
            ("the passes changed", passes_field_changed, 422, "bad_replay", "cannot be read"),
            ("the passes and runs changed to agree", longer_and_consistent, 422, "mismatch", "does not match the game"),
            ("garbage", garbage, 422, "bad_replay", "not a Mirukaro replay"),
            ("nothing", lambda c, d, f: b"", 422, "bad_replay", "not a Mirukaro replay"),
        ]
        for what, change, status, code, words in cases:
            with self.subTest(what):
                challenge, data, frames = self.attempt(board)
                self.assertRefused(client.submit(challenge, change(challenge, data, frames), new_token()), status, code, words)
        self.assertEqual(client.get("/api/v1/boards/1").json()["total"], 0)

    def test_a_challenge_is_used_once(self):
        board = self.start_board()
        client = board.client()
        challenge, data, _ = self.attempt(board)
        self.assertEqual(client.submit(challenge, data, new_token()).status, 201)
        self.assertRefused(client.submit(challenge, data, new_token()), 409, "challenge_used", "used already")
        # A refused replay uses its challenge too.
        challenge, data, _ = self.attempt(board)
        self.assertEqual(client.submit(challenge, os.urandom(64), new_token()).status, 422)
        self.assertRefused(client.submit(challenge, data, new_token()), 409, "challenge_used")

    def test_a_reused_challenge_sent_to_two_instances_at_once_wins_once(self):
        database = self.databases.new()
        first = self.start_board(database=database)
        second = self.start_board(database=database, secret=first.secret, clock=first.clock)
        for _ in range(6):
            challenge, data, _ = self.attempt(first)
            barrier = threading.Barrier(2)
            answers = [None, None]

            def send(i, board):
                barrier.wait()
                answers[i] = board.client().submit(challenge, data, new_token())

            threads = [threading.Thread(target=send, args=(i, b)) for i, b in enumerate((first, second))]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            self.assertEqual(sorted(a.status for a in answers), [201, 409], answers)
        self.assertEqual(first.client().get("/api/v1/boards/1").json()["total"], 6)

    def test_timing_too_soon_too_late_and_expired(self):
        board = self.start_board()
        client = board.client()
        challenge = client.challenge()
        data, frames = make_replay(challenge["seed"])
        # 3 seconds of slack: an attempt of more than that cannot come at once.
        self.assertGreater(frames, 4 * 60)
        self.assertRefused(client.submit(challenge, data, new_token()), 422, "too_soon", "sooner")
        challenge = client.challenge()
        data, frames = make_replay(challenge["seed"])
        self.advance(seconds_for(frames) - 2)
        self.assertEqual(client.submit(challenge, data, new_token()).status, 201)
        challenge = client.challenge()
        data, frames = make_replay(challenge["seed"])
        self.advance(LIFETIME + seconds_for(frames) + 5)
        self.assertRefused(client.submit(challenge, data, new_token()), 422, "too_late", "too late")
        challenge = client.challenge()
        data, frames = make_replay(challenge["seed"])
        self.advance(LIFETIME + 3 * 3600 + 1)
        self.assertRefused(client.submit(challenge, data, new_token()), 410, "expired", "expired")
        # An attempt that began just before the expiry is still in time.
        challenge = client.challenge()
        data, frames = make_replay(challenge["seed"])
        self.advance(LIFETIME + seconds_for(frames) - 1)
        self.assertEqual(client.submit(challenge, data, new_token()).status, 201)

    def test_requests_that_are_not_submissions(self):
        board = self.start_board()
        client = board.client()
        challenge, data, _ = self.attempt(board)
        token = new_token()
        auth = {"Authorization": "Bearer " + token}
        body = {"challenge": challenge["challenge"], "name": "x", "replay": b64(data)}
        forged = challenge["challenge"][:-3] + ("AAA" if challenge["challenge"][-3:] != "AAA" else "BBB")
        cases = [
            ("no token", dict(body=body), 401, "bad_token"),
            ("an upper-case token", dict(body=body, headers={"Authorization": "Bearer " + token.upper()}), 401, "bad_token"),
            ("a short token", dict(body=body, headers={"Authorization": "Bearer " + token[:-1]}), 401, "bad_token"),
            ("a token not in hex", dict(body=body, headers={"Authorization": "Bearer " + "g" * 64}), 401, "bad_token"),
            ("another scheme", dict(body=body, headers={"Authorization": "Basic " + token}), 401, "bad_token"),
            ("not JSON", dict(raw=b"{\"challenge\": ", headers=dict(auth, **{"Content-Type": "application/json"})), 400, "bad_request"),
            ("a truncated body", dict(raw=str(body).encode()[:40], headers=dict(auth, **{"Content-Type": "application/json"})), 400, "bad_request"),
            ("another type", dict(raw=b"{}", headers=dict(auth, **{"Content-Type": "text/plain"})), 415, "bad_request"),
            ("deep JSON", dict(raw=b"[" * 1000 + b"]" * 1000, headers=dict(auth, **{"Content-Type": "application/json"})), 400, "bad_request"),
            ("a field missing", dict(body={"challenge": challenge["challenge"], "name": "x"}, headers=auth), 400, "bad_request"),
            ("a replay not in base64url", dict(body=dict(body, replay="a+b/"), headers=auth), 400, "bad_request"),
            ("a forged challenge", dict(body=dict(body, challenge=forged), headers=auth), 400, "bad_challenge"),
            ("a challenge of nothing", dict(body=dict(body, challenge="hello"), headers=auth), 400, "bad_challenge"),
        ]
        for what, request, status, code in cases:
            with self.subTest(what):
                self.assertRefused(client.request("POST", "/api/v1/submissions", **request), status, code)
        self.assertEqual(client.submit(challenge, data, token).status, 201)
        self.assertEqual(client.request("POST", "/api/v1/submissions", raw=b"x" * (64 * 1024 + 1),
                                        headers=dict(auth, **{"Content-Type": "application/json"})).status, 413)
        for difficulty in (0, 4, "1", 1.5, True, None):
            with self.subTest(difficulty=difficulty):
                self.assertEqual(client.request("POST", "/api/v1/challenges", {"difficulty": difficulty}).status, 400)

    def test_a_challenge_of_another_board_is_refused(self):
        board = self.start_board()
        folder = tempfile.mkdtemp(dir=self.folder)
        other = self.start_board(secret=os.path.join(folder, "other.secret"))
        challenge = other.client().challenge()
        data, frames = make_replay(challenge["seed"])
        self.advance(seconds_for(frames) + 1)
        self.assertRefused(board.client().submit(challenge, data, new_token()), 400, "bad_challenge")

    def test_names(self):
        board = self.start_board()
        client = board.client()
        refused = [
            ("seventeen characters", "あ" * 17, "longer than 16"),
            ("seventeen after NFKC", "ｱ" * 17, "longer than 16"),
            ("a control character", "bell\x07", "control character"),
            ("a line feed", "two\nlines", "control character"),
            ("a right-to-left override", "abc\u202edcba", "formatting character"),
            ("a zero-width joiner", "a\u200db", "formatting character"),
            ("a private-use character", "x\ue000", "private-use"),
            ("only spaces", "   ", "empty"),
        ]
        for what, name, words in refused:
            with self.subTest(what):
                challenge = client.challenge()
                self.assertRefused(client.submit(challenge, b"x", new_token(), name=name), 422, "bad_name", words)
        accepted = [
            ("HTML, kept as text", "<b>x</b>&amp;", "<b>x</b>&amp;"),
            ("SQL, kept as text", "'); DROP TABLE x", "'); DROP TABLE x"),
            ("sixteen Japanese characters", "ミルカロ" * 4, "ミルカロ" * 4),
            ("full-width Latin, normalised", "ＭＩＲＵ　ｋａｒｏ", "MIRU karo"),
            ("half-width katakana, normalised", "ﾐﾙｶﾛ", "ミルカロ"),
            ("sixteen characters after NFKC, 32 before", "ﾊﾟ" * 16, "パ" * 16),
            ("spaces at the ends dropped", "  Ada  ", "Ada"),
        ]
        for what, name, stored in accepted:
            with self.subTest(what):
                challenge, data, _ = self.attempt(board)
                response = client.submit(challenge, data, new_token(), name=name)
                self.assertEqual(response.status, 201, response)
                self.assertEqual(response.json()["name"], stored)
        names = sorted(row["name"] for row in client.get("/api/v1/boards/1").json()["entries"])
        self.assertEqual(names, sorted(stored for _, _, stored in accepted))
        self.assertEqual(self.databases.query(board.database, "SELECT COUNT(*) FROM players")[0][0], str(len(accepted)))


class Limits(BoardTest):
    def test_challenges_and_submissions_per_address_and_per_player(self):
        board = self.start_board("--challenges-per-minute", "3", "--submissions-per-minute", "4",
                                 "--player-submissions-per-minute", "2")
        client = board.client()
        statuses = [client.request("POST", "/api/v1/challenges", {"difficulty": 1}) for _ in range(4)]
        self.assertEqual([r.status for r in statuses], [201, 201, 201, 429])
        self.assertRefused(statuses[3], 429, "rate_limited", "challenges")
        self.assertGreaterEqual(int(statuses[3].header("Retry-After")), 1)
        token = new_token()
        answers = [client.submit("x", b"x", token) for _ in range(3)]
        self.assertEqual([r.status for r in answers], [400, 400, 429])
        self.assertRefused(answers[2], 429, "rate_limited", "this player")
        other = client.submit("x", b"x", new_token())
        self.assertEqual(other.status, 400)
        self.assertRefused(client.submit("x", b"x", new_token()), 429, "rate_limited", "this address")

    def test_one_submission_in_flight_per_player(self):
        board = self.start_board("--verifiers", "1")
        client = board.client()
        token = new_token()
        challenge, data, _ = self.attempt(board)
        second, second_data, _ = self.attempt(board)
        verifier = wait_for(board.verifier_pids, what="the verifier")
        os.kill(verifier[0], 19)  # SIGSTOP: the first submission waits for it
        try:
            first = []
            thread = threading.Thread(target=lambda: first.append(client.submit(challenge, data, token)))
            thread.start()
            wait_for(lambda: job_waiting(verifier[0]), what="the first submission at the verifier")
            self.assertRefused(client.submit(second, second_data, token), 429, "in_flight", "still being verified")
        finally:
            os.kill(verifier[0], 18)  # SIGCONT
        thread.join()
        self.assertEqual(first[0].status, 201, first[0])
        self.assertEqual(client.submit(second, second_data, token).status, 201)

    def test_a_trusted_proxy_names_the_client(self):
        def ask(board, forwarded):
            return board.client().request("POST", "/api/v1/challenges", {"difficulty": 1},
                                          headers={"X-Forwarded-For": forwarded}).status
        proxied = self.start_board("--challenges-per-minute", "1", "--trusted-proxy", "127.0.0.1")
        self.assertEqual(ask(proxied, "192.0.2.1"), 201)
        self.assertEqual(ask(proxied, "192.0.2.1"), 429)
        self.assertEqual(ask(proxied, "192.0.2.2"), 201)
        # The client is the last address that no trusted proxy added.
        self.assertEqual(ask(proxied, "192.0.2.3, 192.0.2.2"), 429)
        self.assertEqual(ask(proxied, "192.0.2.2, 127.0.0.1"), 429)
        self.assertEqual(ask(proxied, "2001:db8::1"), 201)
        self.assertEqual(ask(proxied, "2001:db8::2"), 429)  # one /64
        # Without the setting the header is not believed.
        direct = self.start_board("--challenges-per-minute", "1")
        self.assertEqual(ask(direct, "192.0.2.1"), 201)
        self.assertEqual(ask(direct, "192.0.2.2"), 429)

    def test_cors_only_for_the_origins_named(self):
        board = self.start_board("--cors-origin", "https://play.example")
        client = board.client()
        allowed = client.get("/api/v1/boards/1", headers={"Origin": "https://play.example"})
        self.assertEqual(allowed.header("Access-Control-Allow-Origin"), "https://play.example")
        other = client.get("/api/v1/boards/1", headers={"Origin": "https://evil.example"})
        self.assertIsNone(other.header("Access-Control-Allow-Origin"))
        preflight = client.request("OPTIONS", "/api/v1/submissions", headers={
            "Origin": "https://play.example", "Access-Control-Request-Method": "POST",
            "Access-Control-Request-Headers": "authorization, content-type"})
        self.assertEqual(preflight.status, 204)
        self.assertIn("Authorization", preflight.header("Access-Control-Allow-Headers"))
        self.assertEqual(client.request("OPTIONS", "/api/v1/submissions",
                                        headers={"Origin": "https://evil.example"}).status, 403)


class Connections(BoardTest):
    def raw(self, board, data, wait=0.0):
        with socket.create_connection(("127.0.0.1", board.port), timeout=10) as s:
            s.sendall(data)
            time.sleep(wait)
            chunks = []
            while True:
                try:
                    chunk = s.recv(65536)
                except (ConnectionResetError, socket.timeout):
                    break
                if not chunk:
                    break
                chunks.append(chunk)
            return b"".join(chunks)

    def test_slow_and_oversized_requests_are_cut_off(self):
        board = self.start_board("--header-timeout", "1", "--body-timeout", "1", "--idle-timeout", "1")
        started = time.monotonic()
        self.assertEqual(self.raw(board, b"GET /api/v1/health HTTP/1.1\r\nHost: x\r\n"), b"")
        self.assertLess(time.monotonic() - started, 5)
        partial = (b"POST /api/v1/challenges HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                   b"Content-Length: 100\r\n\r\n{\"difficulty\":")
        self.assertEqual(self.raw(board, partial), b"")
        huge_header = b"GET /api/v1/health HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * 9000 + b"\r\n\r\n"
        self.assertTrue(self.raw(board, huge_header).startswith(b"HTTP/1.1 431"))
        big_body = (b"POST /api/v1/submissions HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                    b"Content-Length: 70000\r\n\r\n")
        self.assertTrue(self.raw(board, big_body).startswith(b"HTTP/1.1 413"))
        # A kept-alive connection is closed once idle.
        answer = self.raw(board, b"GET /api/v1/health HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertTrue(answer.startswith(b"HTTP/1.1 200"))
        self.assertEqual(board.client().get("/api/v1/health").status, 200)

    def test_thousands_of_idle_connections_on_a_few_threads(self):
        import resource
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192), hard))
        count = min(3000, min(hard, 8192) - 200)
        if count < 1000:
            self.skipTest("this system allows %d descriptors" % hard)
        board = self.start_board("--max-connections-per-address", "5000", "--header-timeout", "60")
        sockets = []
        try:
            for _ in range(count):
                sockets.append(socket.create_connection(("127.0.0.1", board.port)))
            wait_for(lambda: board.health_ok(), what="an answer")
            with open("/proc/%d/status" % board.process.pid) as status:
                threads = int([l for l in status if l.startswith("Threads:")][0].split()[1])
            self.assertLess(threads, 10)
        finally:
            for s in sockets:
                s.close()

    def test_connections_of_one_address_are_capped(self):
        board = self.start_board("--max-connections-per-address", "3")

        def kept_connections():
            """Three connections, each answered once so that the server has surely taken them; None when one
            was closed, as when the server still counted a connection of an earlier request not yet seen gone."""
            sockets = [socket.create_connection(("127.0.0.1", board.port), timeout=10) for _ in range(3)]
            for s in sockets:
                s.sendall(b"GET /api/v1/health HTTP/1.1\r\nHost: board\r\n\r\n")
            for s in sockets:
                answer = b""
                while b"\r\n\r\n" not in answer:
                    try:
                        chunk = s.recv(4096)
                    except ConnectionResetError:  # refused after the request was sent
                        chunk = b""
                    if not chunk:
                        for t in sockets:
                            t.close()
                        return None
                    answer += chunk
            return sockets

        sockets = None
        for _ in range(20):
            sockets = kept_connections()
            if sockets:
                break
            time.sleep(0.1)
        self.assertTrue(sockets, "three connections were never kept")
        try:
            extra = socket.create_connection(("127.0.0.1", board.port))
            extra.settimeout(5)
            self.assertEqual(extra.recv(100), b"")
            extra.close()
        finally:
            for s in sockets:
                s.close()
        wait_for(lambda: board.health_ok(), what="room again")


class Page(BoardTest):
    def test_the_boards_page_is_served_compressed_and_kept_to_its_own_script(self):
        board = self.start_board("--game-url", "https://play.example/mirukaro/?a=1&b=2")
        client = board.client()
        page = client.get("/board/")
        self.assertEqual(page.status, 200)
        for name, value in (("Content-Type", "text/html; charset=utf-8"), ("Cache-Control", "no-cache"),
                            ("X-Content-Type-Options", "nosniff"), ("Vary", "Accept-Encoding")):
            self.assertEqual(page.header(name), value, name)
        self.assertIsNone(page.header("Content-Encoding"))
        html = page.body.decode()
        self.assertIn('<meta name="mirukaro-game" content="https://play.example/mirukaro/?a=1&amp;b=2">', html)
        # The policy lets the page's own style and script run, and nothing else.
        policy = page.header("Content-Security-Policy")
        for tag, kind in (("script", "script-src"), ("style", "style-src")):
            inline = re.search(r"<%s>(.*?)</%s>" % (tag, tag), html, re.S).group(1)
            digest = base64.b64encode(hashlib.sha256(inline.encode()).digest()).decode()
            self.assertIn("%s 'sha256-%s';" % (kind, digest), policy)
        for part in ("default-src 'none'", "connect-src 'self'", "frame-ancestors 'none'"):
            self.assertIn(part, policy)
        codings = [("br, gzip", "br", brotli_decompress), ("gzip, deflate", "gzip", gzip.decompress),
                   ("gzip;q=0, br;q=0", None, None), ("*", "br", brotli_decompress), ("br;q=0, *", "gzip", gzip.decompress)]
        for accepts, coding, decode in codings:
            with self.subTest(accepts):
                sent = client.get("/board/", headers={"Accept-Encoding": accepts})
                self.assertEqual(sent.header("Content-Encoding"), coding)
                self.assertEqual(decode(sent.body) if decode else sent.body, page.body)
                again = client.get("/board/", headers={"Accept-Encoding": accepts, "If-None-Match": sent.header("ETag")})
                self.assertEqual((again.status, again.body), (304, b""))
                if coding:
                    # Quick on a slow line: the whole page is a few KB.
                    self.assertLess(len(sent.body), 8 * 1024)
        head = client.request("HEAD", "/board/")
        self.assertEqual((head.status, head.header("Content-Length"), head.body), (200, str(len(page.body)), b""))
        self.assertEqual(client.get("/").body, page.body, "without a site, / is the board's page")
        moved = client.get("/board")
        self.assertEqual((moved.status, moved.header("Location")), (301, "/board/"))
        self.assertEqual(client.request("POST", "/board/", raw=b"x").status, 405)
        self.assertIn(b'content=""', self.start_board().client().get("/board/").body, "no game: no address")

    def test_a_game_url_that_is_not_an_address_is_refused(self):
        for bad in ("javascript:alert(1)", '"><script>', "//evil.example/", "https://a b", "data:text/html,x"):
            with self.subTest(bad):
                ran = subprocess.run([BOARD, "--listen", "127.0.0.1:0", "--game-url", bad], cwd=self.folder,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
                self.assertEqual(ran.returncode, 2, ran.stderr)
                self.assertIn("game-url", ran.stderr)


class Site(BoardTest):
    def test_the_site_is_served_safely(self):
        site = tempfile.mkdtemp(dir=self.folder)
        os.makedirs(os.path.join(site, "licences"))
        with open(os.path.join(site, "index.html"), "w") as f:
            f.write("<!doctype html><title>ミルカロ</title>")
        with open(os.path.join(site, "mirukaro.0123abcd.wasm"), "wb") as f:
            f.write(b"\0asm" + b"x" * 5000)
        subprocess.run(["gzip", "-k", os.path.join(site, "index.html")], check=True)
        with open(os.path.join(site, "mirukaro.0123abcd.wasm.br"), "wb") as f:
            f.write(b"brotli bytes")
        with open(os.path.join(site, "mirukaro.0123abcd.wasm.gz"), "wb") as f:
            f.write(b"gzip bytes")
        with open(os.path.join(site, ".secret"), "w") as f:
            f.write("hidden")
        with open(os.path.join(self.folder, "outside.txt"), "w") as f:
            f.write("outside")
        os.symlink(os.path.join(self.folder, "outside.txt"), os.path.join(site, "link.txt"))
        board = self.start_board("--site", site)
        client = board.client()
        index = client.get("/")
        self.assertEqual(index.status, 200)
        self.assertEqual(index.header("Content-Type"), "text/html; charset=utf-8")
        self.assertEqual(index.header("Cache-Control"), "no-cache")
        self.assertEqual(index.header("X-Content-Type-Options"), "nosniff")
        self.assertEqual(index.header("Vary"), "Accept-Encoding")
        self.assertIn("ミルカロ".encode(), index.body)
        gzipped = client.get("/index.html", headers={"Accept-Encoding": "gzip"})
        self.assertEqual(gzipped.header("Content-Encoding"), "gzip")
        self.assertEqual(gzipped.body[:2], b"\x1f\x8b")
        wasm = client.get("/mirukaro.0123abcd.wasm")
        self.assertEqual((wasm.status, wasm.header("Content-Type"), len(wasm.body)), (200, "application/wasm", 5004))
        # NAME.br before NAME.gz, each to a browser that takes it.
        for accepts, coding, body in (("gzip, deflate, br", "br", b"brotli bytes"), ("gzip", "gzip", b"gzip bytes"),
                                      ("br;q=0, gzip;q=0.5", "gzip", b"gzip bytes"), ("identity", None, None),
                                      ("br;q=0, gzip;q=0", None, None), ("*;q=0.1", "br", b"brotli bytes")):
            with self.subTest(accepts):
                sent = client.get("/mirukaro.0123abcd.wasm", headers={"Accept-Encoding": accepts})
                self.assertEqual(sent.header("Content-Encoding"), coding)
                self.assertEqual(sent.header("Vary"), "Accept-Encoding")
                self.assertEqual(sent.header("Content-Type"), "application/wasm")
                self.assertEqual(sent.body, body or wasm.body)
                self.assertNotEqual(sent.header("ETag"), wasm.header("ETag") if coding else None)
        self.assertEqual(wasm.header("Cache-Control"), "public, max-age=31536000, immutable")
        # The page knows by this that its server is a board.
        self.assertEqual(wasm.header("X-Mirukaro-Board"), "1")
        again = client.get("/mirukaro.0123abcd.wasm", headers={"If-None-Match": wasm.header("ETag")})
        self.assertEqual((again.status, again.body), (304, b""))
        head = client.request("HEAD", "/mirukaro.0123abcd.wasm")
        self.assertEqual((head.status, head.header("Content-Length"), head.body), (200, "5004", b""))
        self.assertEqual(client.get("/licences").status, 301)
        for path in ("/.secret", "/link.txt", "/../outside.txt", "/%2e%2e/outside.txt", "/licences/../.secret",
                     "/nothing.html", "/index.html%00", "/a%5c..%5coutside.txt"):
            with self.subTest(path):
                self.assertIn(client.get(path).status, (400, 404))
        self.assertEqual(client.request("POST", "/index.html", raw=b"x").status, 405)
        self.assertEqual(client.get("/api/v1/health").status, 200)
        # The board's page beside the site, which keeps /.
        self.assertIn(b'content="../"', client.get("/board/").body)


if __name__ == "__main__":
    unittest.main(verbosity=2)
