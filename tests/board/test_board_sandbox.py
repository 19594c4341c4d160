"""The verifiers' sandbox: what mirukaro-board --check-sandbox finds, what
the running verifiers are kept from (read from /proc), replays verified in
each kind of sandbox, and the verifier process spoken to over its pipes."""

import os
import struct
import subprocess
import tempfile
import unittest

from board_testlib import BOARD, BoardTest, make_replay, new_token

VERIFIER = os.path.join(os.path.dirname(os.path.abspath(BOARD)), "mirukaro-board-verifier") \
    if os.path.sep in BOARD else "mirukaro-board-verifier"
PROBES = ["open /etc/passwd", "create /tmp/mirukaro-verifier-probe", "socket inet", "socket inet6", "socket unix", "fork"]


def check_sandbox(kind):
    return subprocess.run([BOARD, "--check-sandbox", "--sandbox", kind], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)


def bwrap_works():
    return check_sandbox("bwrap").returncode == 0


def proc_field(pid, name, file="status"):
    with open("/proc/%d/%s" % (pid, file)) as f:
        for line in f:
            if line.startswith(name):
                return line[len(name):].strip()
    return None


class CheckSandbox(unittest.TestCase):
    def test_every_kind_refuses_files_sockets_and_processes(self):
        kinds = ["auto", "seccomp"] + (["bwrap"] if bwrap_works() else [])
        for kind in kinds:
            with self.subTest(kind):
                checked = check_sandbox(kind)
                self.assertEqual(checked.returncode, 0, checked.stderr)
                lines = checked.stdout.splitlines()
                self.assertTrue(lines[0].startswith("sandbox: "), lines)
                self.assertEqual(lines[1], "rlimits, seccomp")
                for probe in PROBES:
                    line = [l for l in lines if l.startswith(probe + ":")]
                    self.assertEqual(len(line), 1, (probe, lines))
                    self.assertIn(": refused (", line[0])
                self.assertNotIn("ALLOWED", checked.stdout)
        if "bwrap" in kinds:
            self.assertIn("bubblewrap", check_sandbox("auto").stdout.splitlines()[0])

    def test_a_kind_that_is_not_there_is_refused(self):
        checked = subprocess.run([BOARD, "--check-sandbox", "--sandbox", "bwrap"], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, env=dict(os.environ, PATH="/nonexistent"))
        self.assertEqual(checked.returncode, 1)
        self.assertIn("bwrap is not installed", checked.stderr)
        for kind in ("none", "rlimits"):
            self.assertEqual(check_sandbox(kind).returncode, 1)


class RunningVerifiers(BoardTest):
    def test_the_pools_verifiers_are_limited_and_filtered(self):
        kinds = ["seccomp"] + (["bwrap"] if bwrap_works() else [])
        for kind in kinds:
            with self.subTest(kind):
                board = self.start_board("--sandbox", kind, "--verifier-memory-mib", "200")
                self.assertIn("sandbox: " + {"bwrap": "bubblewrap", "seccomp": "seccomp"}[kind], board.log())
                pids = board.verifier_pids()
                self.assertEqual(len(pids), 2)
                for pid in pids:
                    self.assertEqual(proc_field(pid, "NoNewPrivs:"), "1")
                    self.assertEqual(proc_field(pid, "Seccomp:"), "2")
                    self.assertEqual(proc_field(pid, "Max file size", "limits").split()[:2], ["0", "0"])
                    self.assertEqual(proc_field(pid, "Max open files", "limits").split()[:2], ["3", "3"])
                    self.assertEqual(proc_field(pid, "Max address space", "limits").split()[0], str(200 << 20))
                    if kind == "bwrap":
                        self.assertNotEqual(os.readlink("/proc/%d/ns/net" % pid), os.readlink("/proc/self/ns/net"))
                        self.assertFalse(os.path.exists("/proc/%d/root/etc/passwd" % pid))
                        self.assertFalse(os.path.exists("/proc/%d/root/home" % pid))
                client = board.client()
                challenge, data, frames = self.attempt(board)
                response = client.submit(challenge, data, new_token())
                self.assertEqual((response.status, response.json()["frames"]), (201, frames))
                board.stop()


class VerifierProcess(unittest.TestCase):
    """The verifier on its own, spoken to as the server does."""

    def start(self):
        process = subprocess.Popen([VERIFIER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)

        def end():
            process.kill()
            process.wait()
            process.stdin.close()
            process.stdout.close()
        self.addCleanup(end)
        return process

    def read_message(self, process):
        length = struct.unpack("<I", process.stdout.read(4))[0]
        return process.stdout.read(length)

    def send(self, process, message):
        process.stdin.write(struct.pack("<I", len(message)) + message)
        process.stdin.flush()

    def job(self, seed, difficulty, low, high, replay):
        return b"MKVJ" + struct.pack("<IiII", seed, difficulty, low, high) + replay

    def result(self, message):
        outcome, hd, hs, draws, passes, frames, difficulty, failed, cpu, why_length = struct.unpack(
            "<IiIQiiiiQI", message[4:52])
        self.assertEqual(message[:4], b"MKVR")
        return dict(outcome=outcome, seed=hs, passes=passes, frames=frames, difficulty=difficulty,
                    failed=failed, why=message[52:52 + why_length].decode())

    def test_jobs_one_after_another_in_one_process(self):
        process = self.start()
        hello = self.read_message(process)
        self.assertEqual(hello[:4], b"MKVH")
        protocol, rules, version, sandbox, count = struct.unpack("<IIIII", hello[4:24])
        self.assertEqual((protocol, rules, version, sandbox, count), (1, 1, 1, 3, 3))
        attempts = [(seed, difficulty) + make_replay(seed, difficulty) for seed, difficulty in
                    ((1, 1), (7, 2), (12345, 3), (1, 1))]
        for seed, difficulty, data, frames in attempts:
            self.send(process, self.job(seed, difficulty - 1, 1, 100000, data))
            result = self.result(self.read_message(process))
            self.assertEqual((result["outcome"], result["frames"], result["difficulty"]), (3, frames, difficulty - 1))
        seed, difficulty, data, frames = attempts[0]
        cases = [
            ("another seed expected", self.job(seed + 1, 0, 1, 100000, data), 2),
            ("fewer passes allowed", self.job(seed, 0, 1, frames - 1, data), 2),
            ("more passes needed", self.job(seed, 0, frames + 1, 100000, data), 2),
            ("garbage", self.job(seed, 0, 1, 100000, b"garbage"), 1),
            ("not a job", b"hello", 6),
        ]
        for what, message, outcome in cases:
            with self.subTest(what):
                self.send(process, message)
                self.assertEqual(self.result(self.read_message(process))["outcome"], outcome)
        # A message longer than any job ends the verifier.
        process.stdin.write(struct.pack("<I", 64 << 20))
        process.stdin.flush()
        self.assertEqual(process.wait(timeout=10), 3)


if __name__ == "__main__":
    unittest.main(verbosity=2)
