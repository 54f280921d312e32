#!/usr/bin/env python3
"""A day of the display panel in ten minutes, then the network faults of a day.

Starts a private PulseAudio server with a null sink, our ticket server on a
fresh database and the real panel (`velquor`, offscreen, software renderer,
its own settings folder) polling every 50 ms through a small proxy of ours.
The proxy counts the polls and plays the faults. A ticket is called every few
polls. Then, while the panel keeps polling:
  down     the ticket server stopped for 30 s, restarted on the same database
           and port (the panel's connections are refused meanwhile);
  slow     every answer takes 5 s (the panel's polls overlap and queue); the
           server's return releases the answers it was holding;
  garbage  answers that are not JSON, broken HTTP, cut-short bodies.
During each fault one ticket is called behind the proxy; the time from the
server's return to the panel's "Painel: senhas" line showing it is printed.

Prints resident memory (start, middle, end of the soak and after the
faults), polls, chimes against tickets called, the panel's warnings and the
recovery times. Exit status 0 when memory is flat (end within 5 % of the
middle), every called ticket was announced exactly once, the panel kept its
tickets during the faults and is still alive; 1 otherwise.

  run_soak.py [--build DIR] [--polls N] [--every K] [--period MS] [--no-faults]

With --build pointing at an AddressSanitizer build, the panel's and the
server's sanitizer reports go to the work folder (kept) and are summed up.
"""
import argparse
import asyncio
import glob
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
POLL_PATH = b"/datasnap/rest/TServerMethods/SenhasPainel"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


# ---------------------------------------------------------------- the proxy

def http(status, ctype, body):
    return (f"HTTP/1.1 {status}\r\nContent-Type: {ctype}\r\nContent-Length: {len(body)}\r\n\r\n").encode() + body


GARBAGE = [
    http("200 OK", "application/json", b"<html>oops</h"),                 # a 200 that is not JSON
    b"SSH-2.0-OpenSSH_9.2\r\n\x00\xff\xfe garbage \x01\x02\r\n\r\n",      # not HTTP, then closed
    http("200 OK", "application/json", b"x" * 4000)[:90],                   # cut short, then closed
    http("502 Bad Gateway", "text/html", b"<h1>502 Bad Gateway</h1>"),       # a gateway's error page
    http("200 OK", "application/json", b'{"Senhas":"all of them","Mensagem":7}'),  # the wrong shape
    b"HTTP/1.1 2",                                                          # half a status line, closed
]
GARBAGE_CLOSES = {1, 2, 5}


async def read_message(reader):
    """(head bytes, body bytes) of one HTTP message; None at a clean EOF."""
    head = await reader.readuntil(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    body = await reader.readexactly(length) if length else b""
    return head, body


class Proxy:
    """HTTP/1.1 with keep-alive in front of the ticket server; one upstream
    connection per panel connection, as the panel would have had."""

    def __init__(self, port, upstream_port):
        self.port = port
        self.upstream_port = upstream_port
        self.mode = "pass"
        self.polls = {}          # mode -> polls received
        self.garbage_sent = 0
        self.loop = asyncio.new_event_loop()
        self.server = None
        self.clients = set()
        self.fast_again = None
        threading.Thread(target=self.loop.run_forever, daemon=True).start()

    def call(self, coro):
        return asyncio.run_coroutine_threadsafe(coro, self.loop).result()

    def set_mode(self, mode):
        self.call(self._set_mode(mode))

    async def _set_mode(self, mode):
        self.mode = mode
        if mode == "slow":
            self.fast_again = asyncio.Event()
        elif self.fast_again:
            self.fast_again.set()
        if mode == "down":
            # Like the server process going away: refused from now on, and the
            # open connections die.
            if self.server:
                self.server.close()
                self.server = None
            for w in list(self.clients):
                w.transport.abort()
        elif self.server is None:
            self.server = await asyncio.start_server(self.client, "127.0.0.1", self.port, reuse_address=True)

    async def client(self, reader, writer):
        self.clients.add(writer)
        upstream = None
        try:
            while True:
                try:
                    head, body = await read_message(reader)
                except (asyncio.IncompleteReadError, ConnectionError):
                    return
                mode = self.mode
                if head.split(b" ", 2)[1:2] == [POLL_PATH]:
                    self.polls[mode] = self.polls.get(mode, 0) + 1
                if mode == "garbage":
                    i = self.garbage_sent % len(GARBAGE)
                    self.garbage_sent += 1
                    writer.write(GARBAGE[i])
                    await writer.drain()
                    if i in GARBAGE_CLOSES:
                        return
                    continue
                for attempt in (1, 2):
                    try:
                        if upstream is None:
                            upstream = await asyncio.open_connection("127.0.0.1", self.upstream_port)
                        upstream[1].write(head + body)
                        await upstream[1].drain()
                        rhead, rbody = await read_message(upstream[0])
                        break
                    except (OSError, asyncio.IncompleteReadError):
                        if upstream:
                            upstream[1].close()
                        upstream = None
                        if attempt == 2:
                            return  # server gone: the panel sees the connection drop
                if mode == "slow":
                    # The answer of the moment the request came, 5 s late; the
                    # server's return releases what it was holding.
                    try:
                        await asyncio.wait_for(self.fast_again.wait(), 5)
                    except asyncio.TimeoutError:
                        pass
                writer.write(rhead + rbody)
                await writer.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            self.clients.discard(writer)
            if upstream:
                upstream[1].close()
            writer.close()


# ------------------------------------------------------------ the processes

class PanelLog:
    """Follows the panel's log; lines carry Qt's monotonic time stamp."""
    LINE = re.compile(r"^\s*(\d+\.\d+) (\w+) (.*)$")

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = b""
        self.senhas = []      # (t, [texts])
        self.anunciadas = []  # (t, id, text)
        self.warnings = []    # (t, type, message)

    def read(self):
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        self.offset += len(data)
        data = self.partial + data
        lines = data.split(b"\n")
        self.partial = lines.pop()
        for raw in lines:
            line = raw.decode(errors="replace")
            m = self.LINE.match(line)
            if not m:
                if line.strip():
                    self.warnings.append((None, "raw", line))
                continue
            t, kind, msg = float(m.group(1)), m.group(2), m.group(3)
            if msg.startswith("Painel: senhas "):
                self.senhas.append((t, json.loads(msg[len("Painel: senhas "):])))
            elif msg.startswith("Painel: anunciada a senha "):
                ident, text = msg[len("Painel: anunciada a senha "):].split(" ", 1)
                self.anunciadas.append((t, int(ident), json.loads(text)))
            elif kind in ("warning", "critical", "fatal"):
                self.warnings.append((t, kind, msg))


def post(port, op, body):
    req = urllib.request.Request(f"http://127.0.0.1:{port}/datasnap/rest/TServerMethods/{op}",
                                 data=json.dumps(body).encode(), headers={"Content-Type": "application/json"})
    return json.loads(urllib.request.urlopen(req, timeout=5).read())


def wait_for(what, predicate, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    sys.exit(f"soak: timed out waiting for {what}")


class Soak:
    def __init__(self, args):
        self.args = args
        build = os.path.abspath(args.build)
        self.server_bin = os.path.join(build, "server", "velquor-server")
        self.panel_bin = os.path.join(build, "src", "velquor")
        self.settings_bin = os.path.join(build, "tools", "velquor-settings")
        for path in (self.server_bin, self.panel_bin, self.settings_bin):
            if not os.path.exists(path):
                sys.exit(f"soak: missing {path}: build velquor velquor-server velquor-settings first")
        # Only a build with the test hooks reads VELQUOR_POLL_PERIOD_MS; any
        # other panel polls every 2 s and the soak would take hours.
        cache = os.path.join(build, "CMakeCache.txt")
        hooks = ""
        if os.path.exists(cache):
            with open(cache, encoding="utf-8", errors="replace") as f:
                hooks = next((line.split("=", 1)[1].strip() for line in f
                              if line.startswith("VELQUOR_TEST_HOOKS:")), "")
        if hooks.upper() not in ("ON", "1", "TRUE", "YES"):
            sys.exit(f"soak: {build} is not built with -DVELQUOR_TEST_HOOKS=ON"
                     f" (CMakeCache.txt says {hooks or 'nothing'}); its panel ignores VELQUOR_POLL_PERIOD_MS")
        self.work = tempfile.mkdtemp(prefix="velquor-soak-")
        self.server_port = free_port()
        self.proxy_port = free_port()
        self.called = []        # texts, in order
        self.hung = False
        self.next_ticket = 1000
        self.server = self.panel = self.pulse = None
        self.asan = b"libasan" in subprocess.run(["ldd", self.panel_bin], capture_output=True).stdout
        self.sanitizer_env = {
            # The slow unwinder: system libraries built without frame pointers
            # still show who called them.
            "ASAN_OPTIONS": f"log_path={self.work}/asan:detect_leaks=1:abort_on_error=0:verify_asan_link_order=0"
                            ":fast_unwind_on_malloc=0:malloc_context_size=40",
            "UBSAN_OPTIONS": f"log_path={self.work}/ubsan:print_stacktrace=1",
            "LSAN_OPTIONS": f"suppressions={HERE}/lsan.supp:print_suppressions=0",
        }

    # pulseaudio with a null sink, as tests/support/pulse_sink.cpp does
    def start_pulse(self):
        pdir = os.path.join(self.work, "pulse")
        os.makedirs(os.path.join(pdir, "rt"))
        self.pulse_env = dict(os.environ, HOME=pdir, XDG_RUNTIME_DIR=pdir + "/rt", PULSE_RUNTIME_PATH=pdir + "/rt",
                              PULSE_SERVER=f"unix:{pdir}/native")
        log = open(os.path.join(self.work, "pulseaudio.log"), "wb")
        self.pulse = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
             "--load=module-null-sink sink_name=velquor_soak rate=44100 channels=1 norewinds=1",
             f"--load=module-native-protocol-unix auth-anonymous=1 socket={pdir}/native"],
            env=self.pulse_env, stdout=log, stderr=subprocess.STDOUT)
        wait_for("pulseaudio", lambda: subprocess.run(["pactl", "info"], env=self.pulse_env,
                                                       capture_output=True).returncode == 0, 10, 0.1)

    def start_server(self):
        log = open(os.path.join(self.work, "server.log"), "ab")
        env = dict(os.environ, **self.sanitizer_env)
        self.server = subprocess.Popen(
            [self.server_bin, "--config", os.path.join(ROOT, "demo", "server.ini"), "--port", str(self.server_port),
             "--database", os.path.join(self.work, "tickets.sqlite"), "--tempo", "1"],
            stdout=log, stderr=subprocess.STDOUT, env=env)

        def up():
            try:
                socket.create_connection(("127.0.0.1", self.server_port), timeout=1).close()
                return True
            except OSError:
                return False
        wait_for("the ticket server", up, 20)

    def stop_server(self):
        self.server.send_signal(signal.SIGTERM)
        try:
            self.server.wait(20)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()

    def start_panel(self):
        folder = os.path.join(self.work, "painel")
        os.makedirs(folder)
        for key, value in (("ip", "127.0.0.1"), ("porta", str(self.proxy_port)), ("tipoApp", "painel"),
                           ("fullscreen", "false"), ("som", "1")):
            subprocess.run([self.settings_bin, "--dir", folder, "set", key, value], check=True,
                           stdout=subprocess.DEVNULL)
        env = dict(self.pulse_env, QT_QPA_PLATFORM="offscreen", QT_QUICK_BACKEND="software",
                   VELQUOR_POLL_PERIOD_MS=str(self.args.period),
                   QT_MESSAGE_PATTERN="%{time boot} %{type} %{message}", **self.sanitizer_env)
        env.pop("QT_LOGGING_RULES", None)
        self.panel_log_path = os.path.join(self.work, "panel.log")
        self.panel = subprocess.Popen([self.panel_bin, "--settings-dir", folder], env=env,
                                      stdout=open(self.panel_log_path, "wb"), stderr=subprocess.STDOUT,
                                      cwd=self.work)
        self.log = PanelLog(self.panel_log_path)

    def call_ticket(self):
        text = str(self.next_ticket)
        self.next_ticket += 1
        answer = post(self.server_port, "lancarsenhapainel", {"SenhaPainel": text, "CatalogoId": 0})
        if answer.get("CodigoRetorno") != 1:
            sys.exit(f"soak: the server refused ticket {text}: {answer}")
        self.called.append(text)
        return text

    def shows(self, text):
        self.log.read()
        return any(s and s[0] == text for _, s in self.log.senhas)

    def alive(self):
        return self.panel.poll() is None

    def polls(self):
        return sum(self.proxy.polls.values())

    # ---------------------------------------------------------------- phases

    def soak(self):
        n = self.args.polls
        marks = {"start": None, "middle": None, "end": None}
        t0 = time.monotonic()
        last_call = 0
        self.proxy.polls.clear()
        last_seen, last_count = time.monotonic(), 0
        while self.polls() < n:
            p = self.polls()
            if p != last_count:
                last_seen, last_count = time.monotonic(), p
            elif time.monotonic() - last_seen > 30:
                self.hung = True
                stacks = os.path.join(self.work, "hung-stacks.txt")
                with open(stacks, "w") as out:
                    if not shutil.which("gdb"):
                        out.write("gdb is not installed\n")
                    else:
                        subprocess.run(["gdb", "-p", str(self.panel.pid), "-batch", "-ex", "thread apply all bt"],
                                       stdout=out, stderr=subprocess.STDOUT, timeout=120, check=False)
                print(f"soak: no poll for 30 s after {p} polls: the panel is alive but hung "
                      f"(its threads' stacks are in {stacks})")
                break
            if marks["start"] is None and p >= min(200, n // 10):
                marks["start"] = rss_kib(self.panel.pid)
            if marks["middle"] is None and p >= n // 2:
                marks["middle"] = rss_kib(self.panel.pid)
            if p - last_call >= self.args.every:
                last_call = p
                self.call_ticket()
            if not self.alive():
                break
            time.sleep(0.005)
        marks["end"] = rss_kib(self.panel.pid)
        elapsed = time.monotonic() - t0
        self.log.read()
        return marks, elapsed

    def fault(self, name, mode, hold):
        """The fault for `hold` seconds with one ticket called behind it; the
        time from the server's return until the panel shows that ticket."""
        before = len(self.log.senhas)
        polls_before = dict(self.proxy.polls)
        self.proxy.set_mode(mode)
        t_fault = time.monotonic()
        if mode == "down":
            self.stop_server()
        # Called 3 s before the return: a slow answer carrying it comes 5 s
        # after the poll, so not before the return either.
        time.sleep(max(0.0, hold - 3))
        if mode != "down":
            text = self.call_ticket()
        time.sleep(max(0.0, hold - (time.monotonic() - t_fault)))
        if mode == "down":
            self.start_server()
            text = self.call_ticket()
        self.log.read()
        changed_during = self.log.senhas[before:]
        t_return = time.monotonic()
        self.proxy.set_mode("pass")
        wait_for(f"ticket {text} after {name}", lambda: self.shows(text) or not self.alive(), 60, 0.005)
        t_shown = next(t for t, s in self.log.senhas if s and s[0] == text)
        polls = {k: v - polls_before.get(k, 0) for k, v in self.proxy.polls.items()}
        return {"name": name, "mode": mode, "recovery_ms": (t_shown - t_return) * 1000, "alive": self.alive(),
                "changed_during": changed_during, "polls_during": polls.get(mode, 0)}

    def run(self):
        a = self.args
        print(f"soak: work folder {self.work}")
        self.start_pulse()
        self.start_server()
        self.proxy = Proxy(self.proxy_port, self.server_port)
        self.proxy.set_mode("pass")
        self.start_panel()
        first = self.call_ticket()
        wait_for("the panel's first tickets", lambda: self.shows(first) or not self.alive(), 60)
        if abs(self.log.senhas[-1][0] - time.monotonic()) > 5:
            sys.exit("soak: the panel's time stamps are not CLOCK_MONOTONIC")

        marks, elapsed = self.soak()
        soak_polls = self.polls()
        soak_called = len(self.called)
        results = []
        if not a.no_faults and self.alive() and not self.hung:
            results.append(self.fault("server stopped 30 s and restarted", "down", 30))
            results.append(self.fault("answers taking 5 s", "slow", 15))
            results.append(self.fault("garbage answers", "garbage", 10))
        time.sleep(1)
        self.log.read()
        after = rss_kib(self.panel.pid) if self.alive() else None
        alive = self.alive()
        return self.report(marks, elapsed, soak_polls, soak_called, results, after, alive)

    def report(self, marks, elapsed, soak_polls, soak_called, results, after, alive):
        ok = True
        mib = lambda k: f"{k / 1024:.1f} MiB" if k else "n/a"
        print(f"soak: {soak_polls} polls in {elapsed:.0f} s ({soak_polls / elapsed:.1f}/s, "
              f"period {self.args.period} ms), {soak_called} tickets called (one every {self.args.every} polls)")
        print(f"resident memory: start {mib(marks['start'])}, middle {mib(marks['middle'])}, "
              f"end {mib(marks['end'])}, after the faults {mib(after)}")
        if marks["middle"] and marks["end"]:
            growth = (marks["end"] - marks["middle"]) / marks["middle"] * 100
            flat = abs(growth) <= 5
            ok &= flat
            print(f"  end vs middle: {growth:+.2f} % ({'flat' if flat else 'NOT flat'})")
        announced = [text for _, _, text in self.log.anunciadas]
        counts = {t: announced.count(t) for t in set(announced)}
        missing = [t for t in self.called if t not in counts]
        twice = [t for t, c in counts.items() if c > 1]
        stray = [t for t in counts if t not in self.called]
        print(f"chimes: {len(announced)} for {len(self.called)} new current tickets called"
              f" (missing {missing[:10]}{'...' if len(missing) > 10 else ''}, more than once {twice[:10]},"
              f" never called {stray[:10]})")
        ok &= not missing and not twice and not stray
        print(f"polls by mode: {dict(self.proxy.polls)}; total {self.polls()}")
        for r in results:
            # Slow answers are answers: the list may change with them.
            kept = not r["changed_during"] or r["mode"] == "slow"
            ok &= kept and r["alive"] and r["recovery_ms"] <= 2 * self.args.period + 500
            print(f"fault: {r['name']}: panel shows the new ticket {r['recovery_ms']:.0f} ms after the server's return"
                  f" ({r['polls_during']} polls reached the proxy meanwhile); last tickets "
                  f"{'kept' if kept else 'CHANGED: ' + str(r['changed_during'][:3])}; "
                  f"panel {'alive' if r['alive'] else 'DEAD'}")
        print(f"panel alive at the end: {alive}")
        self.alive_at_end = alive
        ok &= alive and not self.hung
        if not alive:
            print(f"  exit status {self.panel.returncode}")
        print(f"panel warnings: {len(self.log.warnings)}")
        seen = {}
        for _, kind, msg in self.log.warnings:
            key = re.sub(r"\d+", "N", msg)[:160]
            seen[key] = seen.get(key, 0) + 1
        for key, count in sorted(seen.items(), key=lambda kv: -kv[1])[:20]:
            print(f"  {count:6d} x {key}")
        return ok

    def stop(self):
        if self.panel and self.panel.poll() is None:
            self.panel.send_signal(signal.SIGTERM)
            try:
                self.panel.wait(600)
            except subprocess.TimeoutExpired:
                self.panel.kill()
                self.panel.wait()
        if self.server and self.server.poll() is None:
            self.stop_server()
        if self.pulse and self.pulse.poll() is None:
            self.pulse.terminate()
            self.pulse.wait(10)

    def sanitizers(self):
        reports = sorted(glob.glob(os.path.join(self.work, "asan.*")) + glob.glob(os.path.join(self.work, "ubsan.*")))
        ubsan_in_log = []
        for path in (self.panel_log_path, os.path.join(self.work, "server.log")):
            with open(path, errors="replace") as f:
                ubsan_in_log += [l.strip() for l in f if "runtime error:" in l]
        if not reports and not ubsan_in_log:
            return True
        for path in reports:
            with open(path, errors="replace") as f:
                text = f.read()
            summary = [l for l in text.splitlines() if l.startswith("SUMMARY:")]
            print(f"sanitizer report {path}: {summary or text[:400]}")
        for line in ubsan_in_log[:20]:
            print(f"sanitizer: {line}")
        return False


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--polls", type=int, default=10000, help="polls of the soak before the faults")
    p.add_argument("--every", type=int, default=10, help="call a ticket every K polls")
    p.add_argument("--period", type=int, default=50, help="the panel's poll period, ms")
    p.add_argument("--no-faults", action="store_true")
    args = p.parse_args()
    soak = Soak(args)
    ok = False
    try:
        ok = soak.run()
    finally:
        soak.stop()
        clean = soak.sanitizers()
        print(f"sanitizers: {'nothing reported' if clean else 'REPORTED (see above)'}"
              f" (reports would be in {soak.work})")
        ok = ok and clean
        if ok and not os.environ.get("VELQUOR_SOAK_KEEP"):
            shutil.rmtree(soak.work, ignore_errors=True)
    print("soak: " + ("PASS" if ok else "FAIL"))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
