"""mirukaro-board's benchmark: one run, on 127.0.0.1 alone, bounded in count
and time, printing one table of figures beside their targets
(docs/performance.md, "The board"). Started by bench/board_bench.sh.

- The limit of verification: the headless replay tool's passes a second
  (`mirukaro-replay --verify` of a long attempt, found by a search of key
  runs, beside a short one, so that its start-up is left out) divided by the
  mean passes of the attempts submitted below.
- Submissions end to end, on SQLite and on PostgreSQL: challenges asked for,
  an attempt played on each (standing still, by mirukaro-replay), then all
  sent at once by SUBMITTERS connections with keep-alive; every answer 201
  must be in the database with its bytes. Then once more with one verifier,
  which the submissions outrun: what it verifies in a second of its own CPU
  (in its sandbox) and a second of the clock, beside the limit; and the
  verifier alone, spoken to over its pipes in the sandbox the server uses,
  on the long attempt and a short one, with the headless replay's rate taken
  again just before and after it.
- Board reads at 1,000 connections (wrk), on the boards those submissions
  made: flat out, and with each connection waiting THINK_MS between reads.
- 10,000 idle keep-alive connections held by one instance: its memory."""

import argparse
import json
import os
import re
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import http.client
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "board"))
import board_testlib  # noqa: E402
from board_testlib import Board, Databases, b64, new_token  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH_LIMITS = ["--challenges-per-minute", "0", "--submissions-per-minute", "0", "--player-challenges-per-minute", "0",
                "--player-submissions-per-minute", "0", "--max-connections-per-address", "20000", "--max-connections", "10500",
                "--header-timeout", "60", "--idle-timeout", "300"]


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True)
    parser.add_argument("--replay", required=True)
    parser.add_argument("--submissions", type=int, default=1200)
    parser.add_argument("--submitters", type=int, default=64)
    parser.add_argument("--verifiers", type=int, default=2)
    parser.add_argument("--connections", type=int, default=1000)
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--think-ms", type=int, default=100)
    parser.add_argument("--idle", type=int, default=10000)
    parser.add_argument("--board-args", default="", help="more of the board's settings, for trying them")
    parser.add_argument("--json", help="write the figures here too")
    return parser.parse_args()


# ---- Attempts -------------------------------------------------------------------

def play(job):
    """An attempt standing still on the seed at the difficulty, recorded:
    its bytes and passes (from --verify)."""
    replay, folder, seed, difficulty = job
    keys = os.path.join(folder, "keys-%d" % difficulty)
    record = os.path.join(folder, "%d.mkr" % seed)
    if not os.path.exists(keys):
        lines = ["%d Down" % (2 + 2 * i) for i in range(difficulty - 1)] + ["%d Return" % (2 + 2 * difficulty)]
        with open("%s.%d" % (keys, os.getpid()), "w") as f:
            f.write("\n".join(lines) + "\n")
        os.replace("%s.%d" % (keys, os.getpid()), keys)
    subprocess.run([replay, "--seed", str(seed), "--frames", "40000", "--keys", keys, "--record", record], cwd=folder,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out = subprocess.run([replay, "--verify", record], cwd=folder, check=True, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    with open(record, "rb") as f:
        return f.read(), int(re.search(r"frames=(\d+)", out).group(1)), record


def on_cpu(cpu):
    """For Popen's preexec_fn: the child on that one CPU (None: anywhere)."""
    return None if cpu is None else lambda: os.sched_setaffinity(0, {cpu})


def verify_time(replay, folder, record, runs=9, cpu=None):
    """The least CPU time (user and system, seconds) of some runs of
    mirukaro-replay --verify on a file: CPU, not the clock, so that other
    work on the machine counts as little as it can."""
    best = float("inf")
    for _ in range(runs):
        child = subprocess.Popen([replay, "--verify", record], cwd=folder, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, preexec_fn=on_cpu(cpu))
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        assert child.returncode == 0, "%s does not verify" % record
        best = min(best, usage.ru_utime + usage.ru_stime)
    return best


DIRECTIONS = ["", "Up", "Down", "Left", "Right", "Up Left", "Up Right", "Down Left", "Down Right"]
SEGMENT, AHEAD = 30, 90  # passes a direction is held; passes beyond it the attempt must last


def key_file(segments):
    lines = ["4 Return"]
    lines += ["%d-%d %s" % (5 + i * SEGMENT, 4 + (i + 1) * SEGMENT, d) for i, d in enumerate(segments) if d]
    return "\n".join(lines) + "\n"


def still_playing(job):
    """Whether the Normal attempt of these keys on the seed still plays
    AHEAD passes after its last segment (no attempt was recorded by then)."""
    replay, folder, seed, segments = job
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "keys"), "w") as f:
        f.write(key_file(segments))
    record = os.path.join(folder, "attempt.mkr")
    if os.path.exists(record):
        os.remove(record)
    subprocess.run([replay, "--seed", str(seed), "--frames", str(4 + len(segments) * SEGMENT + AHEAD), "--keys",
                    os.path.join(folder, "keys"), "--record", record],
                   cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return not os.path.exists(record)


LONG_SEED = 20261220


def long_attempt(replay, folder, passes=18000, seconds=240, seed=LONG_SEED):
    """A long attempt for the headless rate, found by trying each direction
    for the next SEGMENT passes and backing off where none lasts: the
    replay file and its passes. Bounded by passes and by seconds."""
    import random
    chooser, segments, best, started = random.Random(seed), [], [], time.monotonic()
    with ThreadPoolExecutor(len(DIRECTIONS)) as pool:
        while len(segments) * SEGMENT < passes and time.monotonic() - started < seconds:
            tried = DIRECTIONS[:]
            chooser.shuffle(tried)
            lasting = list(pool.map(still_playing, [(replay, os.path.join(folder, "search-%d" % i), seed,
                                                     segments + [d]) for i, d in enumerate(tried)]))
            good = [d for d, ok in zip(tried, lasting) if ok]
            segments = segments + good[:1] if good else segments[:-4]
            best = max(best, segments, key=len)
    with open(os.path.join(folder, "long.keys"), "w") as f:
        f.write(key_file(best))
    record = os.path.join(folder, "long.mkr")
    subprocess.run([replay, "--seed", str(seed), "--frames", str(len(best) * SEGMENT + 40000), "--keys",
                    os.path.join(folder, "long.keys"), "--record", record],
                   cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out = subprocess.run([replay, "--verify", record], cwd=folder, check=True, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    return record, int(re.search(r"frames=(\d+)", out).group(1))


def headless_rate(replay, folder, long_record, long_passes, short_record, short_passes):
    """Passes a second of CPU of the headless replay tool's --verify, its
    start-up left out: the passes the long attempt has beyond a short one
    over the CPU time they take beyond it."""
    long_time = verify_time(replay, folder, long_record)
    short_time = verify_time(replay, folder, short_record)
    rate = (long_passes - short_passes) / (long_time - short_time)
    return rate, (short_time - short_passes / rate)


def verifier_command(board):
    """The command line the server started one of its verifiers with
    (bubblewrap's and the verifier's, as the server chose), read from /proc."""
    for task in os.listdir("/proc/%d/task" % board.process.pid):
        with open("/proc/%d/task/%s/children" % (board.process.pid, task)) as f:
            for child in f.read().split():
                with open("/proc/%s/cmdline" % child, "rb") as cmdline:
                    argv = [a.decode() for a in cmdline.read().split(b"\0") if a]
                if any(a.endswith("mirukaro-board-verifier") for a in argv):
                    return argv
    raise RuntimeError("the server has no verifier running")


def verifier_alone(board, replay, folder, long_job, short_job, mix, rounds=15, short_runs=20, mix_rounds=3):
    """The verifier on its own beside the headless replay tool, in turns so
    that both see the machine alike: each round one --verify of the long and
    of the short attempt, and the same attempts sent to a verifier started
    with the command line the server started its own with (in the same
    sandbox) and spoken to over its pipes as the server does. The least CPU
    of each (the verifier's own count for it): the headless rate with its
    start-up left out, and the verifier's CPU a pass and its cost a job
    beyond its passes, which the limit does not leave out. Then the very
    attempts the server verified (mix: Hard and Extreme passes cost more than
    Normal's), each once a round: the least CPU of a round. Both run on one
    CPU, the same for both: on a virtual machine one CPU can be far slower
    than another for a while."""
    cpu = max(os.sched_getaffinity(0))
    command = verifier_command(board)
    sandbox = "bubblewrap" if os.path.basename(command[0]) == "bwrap" else "seccomp and resource limits"
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               preexec_fn=on_cpu(cpu))

    def read():
        length = int.from_bytes(process.stdout.read(4), "little")
        return process.stdout.read(length)

    def cpu_after(job):
        seed, difficulty, data = job[:3]
        message = b"MKVJ" + seed.to_bytes(4, "little") + (difficulty - 1).to_bytes(4, "little") + \
            (1).to_bytes(4, "little") + (10 ** 7).to_bytes(4, "little") + data
        process.stdin.write(len(message).to_bytes(4, "little") + message)
        process.stdin.flush()
        result = read()
        assert result[:4] == b"MKVR" and int.from_bytes(result[4:8], "little") == 3, "the verifier refused an attempt"
        assert int.from_bytes(result[28:32], "little") == job[4], "the verifier counted other passes"
        return int.from_bytes(result[40:48], "little") / 1e6

    try:
        read()  # its hello
        last = cpu_after(long_job)
        least = {"tool long": float("inf"), "tool short": float("inf"), "long": float("inf"), "short": float("inf")}
        for _ in range(rounds):
            for name, job, runs in (("long", long_job, 1), ("short", short_job, short_runs)):
                least["tool " + name] = min(least["tool " + name], verify_time(replay, folder, job[3], runs=1, cpu=cpu))
                for _ in range(runs):
                    now = cpu_after(job)
                    least[name], last = min(least[name], now - last), now
        least["mix"] = float("inf")
        for _ in range(mix_rounds):
            for job in mix:
                cpu_after(job)
            now = cpu_after(short_job)
            least["mix"], last = min(least["mix"], now - last), now
    finally:
        process.stdin.close()
        process.wait(timeout=30)
    headless = (long_job[4] - short_job[4]) / (least["tool long"] - least["tool short"])
    return {"sandbox": sandbox, "short_passes": short_job[4], "short_us": least["short"] * 1e6,
            "long_us_per_pass": least["long"] / long_job[4] * 1e6, "headless_passes_per_second": headless,
            "rate": 1 / least["short"], "limit_per_core": headless / short_job[4],
            "ratio": short_job[4] / least["short"] / headless,
            "mix_attempts": len(mix), "mix_mean_passes": statistics.mean(job[4] for job in mix),
            # The mix's round ends with one short job more, taken out here.
            "mix_rate": len(mix) / (least["mix"] - least["short"]),
            "mix_ratio": len(mix) / (least["mix"] - least["short"]) / (headless / statistics.mean(job[4] for job in mix))}


# ---- Submissions ------------------------------------------------------------------

def connection(port):
    return http.client.HTTPConnection("127.0.0.1", port, timeout=120)


def post(conn, path, body, headers=None):
    data = json.dumps(body).encode()
    conn.request("POST", path, body=data, headers=dict(headers or {}, **{"Content-Type": "application/json"}))
    response = conn.getresponse()
    return response.status, response.read()


def ask_challenges(job):
    port, difficulties = job
    conn = connection(port)
    out = []
    for difficulty in difficulties:
        status, body = post(conn, "/api/v1/challenges", {"difficulty": difficulty})
        assert status == 201, body
        out.append(json.loads(body))
    return out


def submit_one_connection(port, items):
    """Sends each (challenge, replay) on one kept-alive connection, as one
    player after another: the answers (status, id, seconds taken, code)."""
    conn = connection(port)
    answers = []
    for challenge, replay in items:
        started = time.perf_counter()
        status, body = post(conn, "/api/v1/submissions",
                            {"challenge": challenge, "name": "bench", "replay": b64(replay)},
                            {"Authorization": "Bearer " + new_token()})
        answer = json.loads(body) if body else {}
        answers.append((status, answer.get("id"), time.perf_counter() - started, answer.get("code")))
    return answers


def submit_all(job):
    """One client process: a thread and a connection for each share."""
    port, shares = job
    with ThreadPoolExecutor(len(shares)) as pool:
        return list(pool.map(lambda share: submit_one_connection(port, share), shares))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def submissions(board, databases, options, folder, during=None):
    """The submissions' figures; during, when given, is run beside their
    burst on a thread of its own, and its answer kept as "during"."""
    port = board.port
    count, submitters = options.submissions, options.submitters
    difficulties = [1 + i % 3 for i in range(count)]
    shares = [difficulties[i::submitters] for i in range(submitters)]
    with ThreadPoolExecutor(submitters) as pool:
        challenges = [c for part in pool.map(ask_challenges, [(port, s) for s in shares]) for c in part]
    issued = time.monotonic()
    with ProcessPoolExecutor(8) as pool:
        attempts = list(pool.map(play, [(options.replay, folder, c["seed"], c["difficulty"]) for c in challenges]))
    # Every attempt lasts as long as it plays: none is sent sooner.
    longest = max(frames for _, frames, _ in attempts) / 60.0
    time.sleep(max(0.0, issued + longest - 2.0 - time.monotonic()))
    items = [(c["challenge"], data) for c, (data, _, _) in zip(challenges, attempts)]
    verifiers = board.verifier_pids()
    cpu_before = sum(cpu_seconds(pid) for pid in verifiers)
    # submitters connections, on a few processes of client (Python's own
    # lock would hold one process to one core).
    shares = [items[i::submitters] for i in range(submitters)]
    processes = min(8, submitters)
    beside = {}
    thread = threading.Thread(target=lambda: beside.update(answer=during())) if during else None
    started = time.perf_counter()
    if thread:
        thread.start()
    with ProcessPoolExecutor(processes) as pool:
        answers_by_share = [a for part in pool.map(submit_all, [(port, shares[p::processes]) for p in range(processes)])
                            for a in part]
    wall = time.perf_counter() - started
    if thread:
        thread.join()
    ordered_shares = [share for p in range(processes) for share in shares[p::processes]]
    answers = [a for part in answers_by_share for a in part]
    ordered = [item for share in ordered_shares for item in share]
    cpu = sum(cpu_seconds(pid) for pid in verifiers) - cpu_before
    busy = cpu / wall / len(verifiers)
    accepted = [a for a in answers if a[0] == 201]
    refused = sorted({"%d %s" % (a[0], a[3]) for a in answers if a[0] != 201})
    # None lost: every entry answered 201 is in the database, with its bytes.
    stored = {int(row[0]): bytes.fromhex(row[1]) if databases.kind == "sqlite" else bytes.fromhex(row[1][2:])
              for row in databases.query(board.database,
                                         "SELECT id, %s FROM entries" % ("hex(replay)" if databases.kind == "sqlite"
                                                                         else "replay::text"))}
    lost = sum(1 for (status, entry, _, _), (_, replay) in zip(answers, ordered)
               if status == 201 and stored.get(entry) != replay)
    latencies = sorted(a[2] for a in accepted)
    return {
        "attempts": len(attempts),
        "mean_passes": statistics.mean(frames for _, frames, _ in attempts),
        "accepted": len(accepted),
        "refused": refused,
        "lost": lost,
        "rate": len(accepted) / wall,
        "per_verifier": len(accepted) / wall / len(verifiers),
        "verifier_busy": busy,
        # What a verifier does in a second of its own CPU (its sandbox's cost included).
        "per_verifier_cpu_second": len(accepted) / cpu if cpu > 0 else float("nan"),
        "p50_ms": latencies[len(latencies) // 2] * 1000 if latencies else float("nan"),
        "p99_ms": latencies[int(len(latencies) * 0.99)] * 1000 if latencies else float("nan"),
        "attempt_files": attempts,
        "short_job": (challenges[0]["seed"], challenges[0]["difficulty"], attempts[0][0]),
        "jobs": [(c["seed"], c["difficulty"], data, record, frames)
                 for c, (data, frames, record) in zip(challenges, attempts)],
        "during": beside.get("answer"),
    }


# ---- Reads ---------------------------------------------------------------------------

def wrk(port, connections, seconds, think_ms):
    """wrk's requests a second and latency percentiles (ms) for the first
    board's top 100, each connection waiting think_ms between its reads."""
    environment = dict(os.environ, MIRUKARO_BENCH_THINK_MS=str(think_ms))
    out = subprocess.run(["wrk", "-t", "4", "-c", str(connections), "-d", "%ds" % seconds, "--latency", "--timeout", "10s",
                          "-s", os.path.join(HERE, "board_reads.lua"), "http://127.0.0.1:%d" % port],
                         env=environment, check=True, stdout=subprocess.PIPE, text=True).stdout

    def milliseconds(text):
        value, unit = re.match(r"([\d.]+)(us|ms|s)", text).groups()
        return float(value) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[unit]

    percentiles = {p: milliseconds(v) for p, v in re.findall(r"^\s+(50|90|99)%\s+(\S+)", out, re.M)}
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    socket_errors = re.search(r"Socket errors: (.*)", out)
    return {"rps": float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1)),
            "p50_ms": percentiles["50"], "p90_ms": percentiles["90"], "p99_ms": percentiles["99"],
            "errors": int(errors.group(1)) if errors else 0,
            "socket_errors": socket_errors.group(1) if socket_errors else "none"}


# ---- Idle connections ---------------------------------------------------------------

def memory_kib(pid, field):
    with open("/proc/%d/status" % pid) as status:
        return int([line for line in status if line.startswith(field + ":")][0].split()[1])


def idle_connections(board, count):
    """count connections, each after one request kept alive and idle: the
    server's resident memory before and while it holds them, and an answer
    on a new connection meanwhile."""
    pid = board.process.pid
    before = memory_kib(pid, "VmRSS")
    request = b"GET /api/v1/health HTTP/1.1\r\nHost: bench\r\n\r\n"
    held = []
    try:
        for _ in range(count):
            s = socket.create_connection(("127.0.0.1", board.port))
            s.sendall(request)
            held.append(s)
        for s in held:
            s.settimeout(30)
            answer = b""
            while b"\r\n\r\n" not in answer:
                answer += s.recv(4096)
            assert answer.startswith(b"HTTP/1.1 200"), answer[:100]
        time.sleep(1)
        started = time.perf_counter()
        answered = board.client().get("/api/v1/boards/1").status
        meanwhile = (time.perf_counter() - started) * 1000
        threads = int([line for line in open("/proc/%d/status" % pid) if line.startswith("Threads:")][0].split()[1])
        holding = memory_kib(pid, "VmRSS")
        open_now = len(os.listdir("/proc/%d/fd" % pid))
        return {"connections": len(held), "rss_before_mib": before / 1024, "rss_mib": holding / 1024,
                "per_connection_kib": (holding - before) / len(held), "answer": answered, "answer_ms": meanwhile,
                "threads": threads, "descriptors": open_now}
    finally:
        for s in held:
            s.close()


# ---- The run ----------------------------------------------------------------------

def main():
    options = parse_arguments()
    board_testlib.BOARD = options.board
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    if hard < options.idle + 500:
        sys.exit("the descriptor limit is %d; %d idle connections need %d (ulimit -Hn)" % (hard, options.idle, options.idle + 500))
    folder = tempfile.mkdtemp(prefix="mirukaro-board-bench-")
    try:
        figures = run(options, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    report(figures, options)
    if options.json:
        with open(options.json, "w") as f:
            json.dump(figures, f, indent=2)


def run(options, folder):
    figures = {}
    # (database, verifiers, what is measured): end to end and reads with the
    # default verifiers; the verifiers' own rate with one verifier, which the
    # submissions then outrun.
    runs = [("sqlite", options.verifiers, "all"), ("sqlite", 1, "verification"), ("postgresql", options.verifiers, "all")]
    print("a long attempt for the headless rate...", file=sys.stderr)
    long_record, long_passes = long_attempt(options.replay, folder)
    long_seed = LONG_SEED
    for kind, verifiers, what in runs:
        databases = Databases(kind, folder)
        try:
            board = Board(folder, databases.new(),
                          *(BENCH_LIMITS + ["--verifiers", str(verifiers)] + options.board_args.split()),
                          name="bench-%s-%d" % (kind, verifiers))
            try:
                print("%s, %d verifiers: submissions..." % (kind, verifiers), file=sys.stderr)
                # The headless replay's rate is measured side by side with the
                # verifier, during the burst it verifies: the same machine, as loaded.
                during = None
                if what == "verification":
                    during = lambda: headless_rate(options.replay, folder, long_record, long_passes, short_record,
                                                   short_passes)
                sent = submissions(board, databases, options, folder, during)
                if "short" not in figures:
                    _, short_passes, short_record = sent["attempt_files"][0]
                    short_seed, short_difficulty, _ = sent["short_job"]
                    figures["short"] = short_passes
                if what == "verification":
                    rate, start_up = sent["during"]
                    figures["limit"] = {"headless_passes_per_second": rate, "start_up_ms": start_up * 1000,
                                        "long_passes": long_passes}
                    # The verifier alone, on the same attempts, in turns with the headless replay.
                    print("the verifier alone...", file=sys.stderr)
                    with open(long_record, "rb") as f:
                        long_job = (long_seed, 1, f.read(), long_record, long_passes)
                    with open(short_record, "rb") as f:
                        short_job = (short_seed, short_difficulty, f.read(), short_record, short_passes)
                    alone = verifier_alone(board, options.replay, folder, long_job, short_job, sent["jobs"])
                    figures["alone"] = alone
                del sent["attempt_files"], sent["during"], sent["short_job"], sent["jobs"]
                if what == "verification":
                    sent["limit_per_core"] = figures["limit"]["headless_passes_per_second"] / sent["mean_passes"]
                    sent["ratio"] = sent["per_verifier"] / sent["limit_per_core"]
                    sent["cpu_ratio"] = sent["per_verifier_cpu_second"] / sent["limit_per_core"]
                    figures["verification"] = sent
                    continue
                figures[kind] = {"submissions": sent}
                print("%s: reads..." % kind, file=sys.stderr)
                figures[kind]["reads_flat_out"] = wrk(board.port, options.connections, options.seconds, 0)
                figures[kind]["reads_paced"] = wrk(board.port, options.connections, options.seconds, options.think_ms)
                if kind == "sqlite":
                    print("idle connections...", file=sys.stderr)
                    figures["idle"] = idle_connections(board, options.idle)
            finally:
                board.stop()
        finally:
            databases.close()
    figures["load"] = os.getloadavg()
    return figures


def report(figures, options):
    limit, idle, verification = figures["limit"], figures["idle"], figures["verification"]
    alone = figures["alone"]
    rows = [("headless replay: passes a second of CPU (--verify of %d passes, its start-up of %.1f ms left out)"
             % (limit["long_passes"], limit["start_up_ms"]), "%.0f" % limit["headless_passes_per_second"], "-"),
            ("the limit: verifications a second a core (attempts of %.0f passes)" % verification["mean_passes"],
             "%.0f" % verification["limit_per_core"], "-"),
            ("the verifier alone in %s, in turns with the headless replay on one CPU (%.3f us a pass on the long attempt; "
             "%.0f us for an attempt of %d passes): a second of its CPU / the limit then (%.0f passes a second, %.0f)"
             % (alone["sandbox"], alone["long_us_per_pass"], alone["short_us"], alone["short_passes"],
                alone["headless_passes_per_second"], alone["limit_per_core"]),
             "%.0f (%.2fx)" % (alone["rate"], alone["ratio"]), ">= 0.9x"),
            ("the verifier alone so on the %d attempts the server verified (%.0f passes on the mean): a second of its CPU "
             "/ the limit then (%.0f)" % (alone["mix_attempts"], alone["mix_mean_passes"],
                                          alone["headless_passes_per_second"] / alone["mix_mean_passes"]),
             "%.0f (%.2fx)" % (alone["mix_rate"], alone["mix_ratio"]), ">= 0.9x"),
            ("in the server under its clients' load: a second of the verifier's CPU / the limit",
             "%.0f (%.2fx)" % (verification["per_verifier_cpu_second"], verification["cpu_ratio"]), ">= 0.9x"),
            ("verifications a second with one verifier, end to end (busy %.0f%%) / the limit"
             % (verification["verifier_busy"] * 100),
             "%.0f (%.2fx)" % (verification["per_verifier"], verification["ratio"]), "-")]
    for kind in ("sqlite", "postgresql"):
        sent, flat, paced = (figures[kind][k] for k in ("submissions", "reads_flat_out", "reads_paced"))
        rows += [
            ("%s: submissions a second, end to end, %d connections (%d sent, %d accepted, %d lost%s)"
             % (kind, options.submitters, sent["attempts"], sent["accepted"], sent["lost"],
                ", refused: " + "; ".join(sent["refused"]) if sent["refused"] else ""),
             "%.0f" % sent["rate"], "none lost"),
            ("%s: a submission's answer, p50 / p99 (ms); verifiers busy %.0f%%"
             % (kind, sent["verifier_busy"] * 100), "%.1f / %.1f" % (sent["p50_ms"], sent["p99_ms"]), "-"),
            ("%s: reads at %d connections flat out: a second, p50 / p99 (ms)" % (kind, options.connections),
             "%.0f, %.1f / %.1f" % (flat["rps"], flat["p50_ms"], flat["p99_ms"]), "-"),
            ("%s: reads at %d connections, each every %d ms: a second, p50 / p99 (ms)"
             % (kind, options.connections, options.think_ms),
             "%.0f, %.1f / %.1f" % (paced["rps"], paced["p50_ms"], paced["p99_ms"]), "p99 <= 10 ms"),
        ]
        for name, run in (("flat out", flat), ("paced", paced)):
            if run["errors"] or run["socket_errors"] != "none":
                rows.append(("%s: reads %s: errors" % (kind, name),
                             "%d, sockets: %s" % (run["errors"], run["socket_errors"]), "none"))
    rows.append(("%d idle connections: the server's memory (MiB; %.1f before, %.1f KiB each; %d threads)"
                 % (idle["connections"], idle["rss_before_mib"], idle["per_connection_kib"], idle["threads"]),
                 "%.1f" % idle["rss_mib"], "< 200"))
    rows.append(("meanwhile a board read on a new connection (ms)", "%d in %.1f" % (idle["answer"], idle["answer_ms"]), "-"))
    width = max(len(r[0]) for r in rows)
    print("%-*s | %-22s | %s" % (width, "figure", "measured", "target"))
    print("-" * width + "-|-" + "-" * 22 + "-|-" + "-" * 14)
    for name, value, target in rows:
        print("%-*s | %-22s | %s" % (width, name, value, target))
    print("load average at the end: %.1f %.1f %.1f on %d cores" % (figures["load"] + (os.cpu_count(),)))


if __name__ == "__main__":
    main()
