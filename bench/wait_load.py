#!/usr/bin/env python3
"""Our ticket server with 1,000 panels each holding a wait for the next change.

Starts the server with 200 tickets on the panel and measures, in one run, two
rounds of:
  A  1,000 panels polling every 2 s on average (wrk, bench/server_poll.lua),
     one ticket called every second (none with --no-calls);
  B  the same, with 1,000 more connections each holding AguardarSenhas open
     (opened again as soon as answered, as a panel does), held by a process
     of their own so that they do not share the measuring one.
Prints the poll's latency percentiles of each phase, how many waits were
answered, and the server's resident memory before and with the waiters. A
sub-millisecond p99 moves by a few tenths from one phase to the next, so the
rounds alternate and are compared by their means.

  wait_load.py [--build DIR] [--seconds N] [--waiters N] [--rounds N]
"""
import argparse
import asyncio
import json
import multiprocessing
import os
import re
import resource
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
BASE = "/datasnap/rest/TServerMethods/"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def call(port, text):
    req = urllib.request.Request(f"http://127.0.0.1:{port}{BASE}lancarsenhapainel",
                                 data=json.dumps({"SenhaPainel": text, "CatalogoId": 0}).encode(),
                                 headers={"Content-Type": "application/json"})
    urllib.request.urlopen(req, timeout=5).read()


def version(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{BASE}SenhasPainel", timeout=5) as r:
        return r.headers["X-Velquor-Versao"]


async def waiter(port, start, stats, stop):
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    v = start
    while not stop.is_set():
        writer.write(f"GET {BASE}AguardarSenhas?versao={v} HTTP/1.1\r\nHost: x\r\n\r\n".encode())
        head = await reader.readuntil(b"\r\n\r\n")
        length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
        body = await reader.readexactly(length)
        v = json.loads(body)["Versao"]
        stats["answered"] += 1
    writer.close()


def hold_waiters(port, n, answered, ready, stop_evt):
    stats = {"answered": 0}

    async def main():
        stop = asyncio.Event()
        start = version(port)
        tasks = []
        for _ in range(n):
            tasks.append(asyncio.create_task(waiter(port, start, stats, stop)))
            await asyncio.sleep(0.001)
        ready.set()
        while not stop_evt.is_set():
            answered.value = stats["answered"]
            await asyncio.sleep(0.1)
        answered.value = stats["answered"]
        stop.set()
        for t in tasks:
            t.cancel()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 16384), hard))
    asyncio.run(main())


def wrk_phase(port, seconds, caller_port, calls):
    stop = threading.Event()

    def keypad():
        i = 0
        while calls and not stop.wait(1.0):
            i += 1
            call(caller_port, f"k{i}")
    t = threading.Thread(target=keypad, daemon=True)
    t.start()
    out = subprocess.run(["wrk", "-t", "2", "-c", "1000", "-d", f"{seconds}s", "--timeout", "5s",
                          "-s", os.path.join(HERE, "server_poll.lua"), f"http://127.0.0.1:{port}"],
                         capture_output=True, text=True).stdout
    stop.set()
    lines = [line for line in out.splitlines() if line.startswith("panels:")]
    p99 = next(float(re.search(r"([\d.]+) ms", l).group(1)) for l in lines if "p99 " in l)
    return lines, p99


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(HERE), "build"))
    ap.add_argument("--seconds", type=int, default=20)
    ap.add_argument("--waiters", type=int, default=1000)
    ap.add_argument("--no-calls", action="store_true", help="no ticket called during the phases")
    ap.add_argument("--rounds", type=int, default=2)
    args = ap.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 16384), hard))
    work = tempfile.mkdtemp(prefix="velquor-waitload-")
    port = free_port()
    server = subprocess.Popen([os.path.join(os.path.abspath(args.build), "server", "velquor-server"),
                               "--port", str(port), "--database", os.path.join(work, "t.sqlite"), "--tempo", "600"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            try:
                version(port)
                break
            except OSError:
                time.sleep(0.1)
        for i in range(200):
            call(port, str(i))
        calls = "no call" if args.no_calls else "a call every second"
        p99 = {"A": [], "B": []}
        before = held = during = 0
        total_answered = 0
        for round_ in range(1, args.rounds + 1):
            print(f"== round {round_}, A: 1000 panels polling every 2 s, {calls}, {args.seconds} s")
            lines, p = wrk_phase(port, args.seconds, port, not args.no_calls)
            print("\n".join(lines))
            p99["A"].append(p)
            if round_ == 1:
                before = rss_kib(server.pid)
            answered = multiprocessing.Value("l", 0)
            ready, stop = multiprocessing.Event(), multiprocessing.Event()
            holder = multiprocessing.Process(target=hold_waiters, args=(port, args.waiters, answered, ready, stop),
                                             daemon=True)
            holder.start()
            ready.wait(60)
            time.sleep(1)
            held = max(held, rss_kib(server.pid))
            print(f"== round {round_}, B: the same with {args.waiters} waits held open, {args.seconds} s")
            lines, p = wrk_phase(port, args.seconds, port, not args.no_calls)
            print("\n".join(lines))
            p99["B"].append(p)
            during = max(during, rss_kib(server.pid))
            stop.set()
            holder.join(10)
            total_answered += answered.value
        mean = {k: sum(v) / len(v) for k, v in p99.items()}
        print(f"waits answered during B: {total_answered}")
        print(f"poll p99: A {' / '.join(f'{x:.2f}' for x in p99['A'])} ms, B {' / '.join(f'{x:.2f}' for x in p99['B'])} ms;"
              f" means A {mean['A']:.2f} ms, B {mean['B']:.2f} ms ({(mean['B'] / mean['A'] - 1) * 100:+.0f} %)")
        print(f"server RSS: {before / 1024:.1f} MiB before the waiters, {held / 1024:.1f} MiB with them held, "
              f"{during / 1024:.1f} MiB after phase B (+{(max(held, during) - before) / 1024:.1f} MiB)")
    finally:
        server.terminate()
        server.wait(10)
        import shutil
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
