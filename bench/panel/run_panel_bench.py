#!/usr/bin/env python3
"""The display panel against a browser doing the same job, measured alike.

Starts our ticket server on a free port with ten called tickets, then runs for
SECONDS each (default 60), one after the other:
  - the panel (bench_panel: the real application at 1920x1080, software
    renderer) with blinking off and with blinking on;
  - panel.html in Debian's headless Chromium at 1920x1080, polling the same
    server every 2 s and blinking the current ticket with a CSS animation.
Every process of each run is sampled from /proc twice a second: CPU time is
user + system of the whole process tree at the end, memory the peak of the
tree's summed resident size. Prints the figures and the ratios.

  run_panel_bench.py BUILD_DIR [SECONDS]
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
TICK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def tree(root):
    """The pids of root and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def sample(pids):
    """(cpu seconds, resident bytes) of these processes now."""
    cpu = rss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            cpu += (int(fields[11]) + int(fields[12])) / TICK
            with open(f"/proc/{pid}/statm") as f:
                rss += int(f.read().split()[1]) * PAGE
        except OSError:
            continue
    return cpu, rss


def measure(cmd, seconds, env=None, settle=5):
    """Runs cmd; CPU over `seconds` after `settle` seconds of start-up, and the
    peak resident memory over the whole run."""
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    peak = 0
    cpu = {}  # pid -> last seen cpu seconds, so processes that end still count
    start = time.monotonic()
    base = None
    while time.monotonic() - start < settle + seconds and proc.poll() is None:
        pids = tree(proc.pid)
        total_rss = 0
        for pid in pids:
            c, r = sample([pid])
            if c or r:
                cpu[pid] = c
                total_rss += r
        peak = max(peak, total_rss)
        if base is None and time.monotonic() - start >= settle:
            base = sum(cpu.values())
        time.sleep(0.5)
    end_cpu = sum(cpu.values())
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        out = proc.communicate(timeout=10)[0].decode(errors="replace")
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out = proc.communicate()[0].decode(errors="replace")
    return {"cpu": end_cpu - (base or 0), "cpu_total": end_cpu, "peak_rss": peak, "out": out.strip()}


def post(port, op, body):
    req = urllib.request.Request(f"http://127.0.0.1:{port}/datasnap/rest/TServerMethods/{op}",
                                 data=json.dumps(body).encode(), headers={"Content-Type": "application/json"})
    return json.loads(urllib.request.urlopen(req, timeout=5).read())


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    server_bin = os.path.join(build, "server", "velquor-server")
    panel_bin = os.path.join(build, "bench", "bench_panel")
    chromium = shutil.which("chromium-headless-shell") or shutil.which("chromium")
    for path in (server_bin, panel_bin):
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build first")
    if not chromium:
        sys.exit("missing chromium-headless-shell (scripts/setup installs it)")

    work = tempfile.mkdtemp(prefix="velquor-panel-bench-")
    port = free_port()
    server = subprocess.Popen([server_bin, "--port", str(port), "--database", os.path.join(work, "t.sqlite"),
                               "--cor-primaria", "1a237e", "--cor-secundaria", "ffd54f", "--empresa", "402"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(50):
            try:
                post(port, "lancarsenhapainel", {"SenhaPainel": "100", "CatalogoId": 0})
                break
            except OSError:
                time.sleep(0.1)
        for n in range(101, 110):
            post(port, "lancarsenhapainel", {"SenhaPainel": str(n), "CatalogoId": 0})

        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_QUICK_BACKEND="software",
                   QT_MEDIA_BACKEND="gstreamer")
        results = {}
        for blink in ("off", "on"):
            results[f"panel, blinking {blink}"] = measure([panel_bin, str(port), str(seconds + 10), blink],
                                                          seconds, env)
        profile = os.path.join(work, "chromium")
        results["browser, blinking"] = measure(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--window-size=1920,1080",
             "--disable-web-security", f"--user-data-dir={profile}", "--remote-debugging-port=0",
             "--no-first-run", "--disable-extensions", "--mute-audio",
             f"file://{HERE}/panel.html?port={port}"], seconds)
    finally:
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)

    print(f"{seconds} s each, after 5 s of start-up; CPU is user+system of the whole process tree")
    print(f"{'run':24} {'CPU s':>7} {'% of a core':>12} {'peak RSS MiB':>13}")
    for name, r in results.items():
        print(f"{name:24} {r['cpu']:7.2f} {100 * r['cpu'] / seconds:11.2f}% {r['peak_rss'] / 2**20:13.1f}")
        if r["out"]:
            print(f"    {r['out']}")
    browser = results["browser, blinking"]
    for name in ("panel, blinking off", "panel, blinking on"):
        r = results[name]
        cpu_ratio = r["cpu"] / browser["cpu"] if browser["cpu"] else float("inf")
        mem_ratio = r["peak_rss"] / browser["peak_rss"] if browser["peak_rss"] else float("inf")
        print(f"{name} / browser: CPU {cpu_ratio:.3f}, memory {mem_ratio:.3f}")


if __name__ == "__main__":
    main()
