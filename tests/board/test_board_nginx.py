"""Several instances of one board behind nginx, as packaging/board/nginx-site.conf
puts them: two mirukaro-board instances sharing one PostgreSQL database, one
secret and one clock, and nginx started by the test on 127.0.0.1 with that
site file, its ports put in, in a folder of its own. Submissions go through
nginx; a challenge taken from one instance is accepted by the other; with one
instance killed, the board still answers through the other."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from board_testlib import BoardTest, Client, _die_with_test, free_port, make_replay, new_token, seconds_for, wait_for

SITE_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "board", "nginx-site.conf")


class Nginx:
    """nginx on 127.0.0.1:port in front of the boards, from the packaged site
    file with its addresses replaced; its workers run as nobody when the test
    runs as root."""

    def __init__(self, folder, boards):
        self.folder = tempfile.mkdtemp(prefix="nginx-", dir=folder)
        os.chmod(self.folder, 0o755)
        self.port = free_port()
        with open(SITE_FILE) as f:
            site = f.read()
        upstreams = re.findall(r"server (127\.0\.0\.1:\d+)", site)
        assert len(upstreams) == len(boards), "the site file names %d instances" % len(upstreams)
        for upstream, board in zip(upstreams, boards):
            site = site.replace("server %s " % upstream, "server 127.0.0.1:%d " % board.port)
        site = re.sub(r"listen \[::\]:80;\n", "", site)
        site = site.replace("listen 80;", "listen 127.0.0.1:%d;" % self.port)
        self.site = os.path.join(self.folder, "site.conf")
        with open(self.site, "w") as f:
            f.write(site)
        temporary = "".join("%s_temp_path %s/%s;\n" % (kind, self.folder, kind)
                            for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        self.config = os.path.join(self.folder, "nginx.conf")
        with open(self.config, "w") as f:
            f.write("daemon off;\nworker_processes 1;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                    "events { worker_connections 256; }\n"
                    "http {\n  log_format upstreams '$request $status $upstream_addr';\n"
                    "  access_log %s/access.log upstreams;\n%s  include %s;\n}\n"
                    % (self.folder, self.folder, self.folder, temporary, self.site))
        self.error_log = os.path.join(self.folder, "error.log")
        self.process = subprocess.Popen(["nginx", "-e", self.error_log, "-p", self.folder, "-c", self.config],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT,
                                        preexec_fn=_die_with_test)
        wait_for(lambda: self._answers(), timeout=20, what="nginx")

    def _answers(self):
        if self.process.poll() is not None:
            with open(self.error_log) as log:
                raise AssertionError("nginx ended: %s" % log.read())
        try:
            return Client(self.port, timeout=5).get("/api/v1/health").status == 200
        except OSError:
            return False

    def client(self):
        return Client(self.port)

    def upstreams(self, request):
        """The instances that answered requests that begin so, by their addresses."""
        with open(os.path.join(self.folder, "access.log")) as log:
            return [line.split()[-1] for line in log if line.startswith(request)]

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=20)
        shutil.rmtree(self.folder, ignore_errors=True)


@unittest.skipUnless(shutil.which("nginx"), "nginx is not installed (Debian's nginx; scripts/setup.sh with MIRUKARO_TEST_PACKAGES=1)")
class SeveralInstances(BoardTest):
    def test_two_instances_behind_nginx(self):
        database = self.databases.new()
        first = self.start_board("--trusted-proxy", "127.0.0.1", database=database)
        second = self.start_board("--trusted-proxy", "127.0.0.1", database=database, secret=first.secret,
                                  clock=first.clock)
        nginx = Nginx(self.folder, [first, second])
        self.addCleanup(nginx.close)
        front = nginx.client()

        # Submissions through nginx, which spreads the requests over both instances.
        accepted = []
        for difficulty in (1, 2, 1, 2, 3):
            challenge = front.challenge(difficulty)
            data, frames = self.make(challenge, difficulty)
            answer = front.submit(challenge, data, new_token())
            self.assertEqual(answer.status, 201, answer)
            self.assertEqual(answer.json()["frames"], frames)
            accepted.append(answer.json()["id"])
        answered = set(nginx.upstreams("POST /api/v1/"))
        self.assertEqual(answered, {"127.0.0.1:%d" % first.port, "127.0.0.1:%d" % second.port})
        self.assertEqual([front.get("/api/v1/boards/%d" % d).json()["total"] for d in (1, 2, 3)], [2, 2, 1])

        # A challenge of one instance is the other's too, once.
        challenge = first.client().challenge(1)
        data, frames = self.make(challenge, 1)
        answer = second.client().submit(challenge, data, new_token())
        self.assertEqual(answer.status, 201, answer)
        self.assertEqual(answer.json()["frames"], frames)
        self.assertRefused(first.client().submit(challenge, data, new_token()), 409, "challenge_used")

        # One instance killed: the board answers through the other, reads and
        # submissions alike, and keeps every entry.
        first.kill()
        for _ in range(4):
            self.assertEqual(front.get("/api/v1/health").status, 200)
            self.assertEqual(front.get("/api/v1/boards/1").json()["total"], 3)
        challenge = front.challenge(3)
        data, frames = self.make(challenge, 3)
        self.assertEqual(front.submit(challenge, data, new_token()).status, 201)
        self.assertEqual([front.get("/api/v1/replays/%d" % entry).status for entry in accepted], [200] * len(accepted))
        self.assertEqual(front.get("/board/").status, 200)
        self.assertEqual(set(nginx.upstreams("GET /api/v1/boards/1")[-4:]), {"127.0.0.1:%d" % second.port})

    def make(self, challenge, difficulty):
        """A real attempt on the challenge, the shared clock moved past its length."""
        data, frames = make_replay(challenge["seed"], difficulty)
        self.advance(seconds_for(frames) + 1)
        return data, frames


if __name__ == "__main__":
    unittest.main(verbosity=2)
