#!/usr/bin/env python3
"""From a call to the panel: how soon the waiting room sees and hears it.

Starts a private PulseAudio server with a null sink, our ticket server and the
real panel (`velquor`, offscreen, software renderer, polling every 2 s as in
service) and records the sink. Then calls CALLS tickets (default 50), each at
a random moment 1 to 4 s after the previous chime ended, and prints, from
the server's acknowledgement of each call:
  shown    the panel's "Painel: senhas" line that first lists it first;
  audible  the first sample of its chime above 0.5 % of full scale.
Median, 90th percentile and maximum of each.

  call_latency.py [--build DIR] [--calls N]
"""
import argparse
import os
import random
import statistics
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "soak"))
from run_soak import PanelLog, free_port, post, wait_for  # noqa: E402

RATE = 44100
THRESHOLD = int(0.005 * 32767)


def boot_now():
    """The clock of the panel's %{time boot} stamps."""
    return time.clock_gettime(time.CLOCK_BOOTTIME)


class Recorder:
    """Reads the sink's monitor as it plays; each sample gets a time on the
    boot clock from the moment its chunk arrived."""

    def __init__(self, env, sink):
        self.proc = subprocess.Popen(["parec", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1",
                                      "--latency-msec=5", "-d", f"{sink}.monitor"],
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.onsets = []  # boot times where sound starts after at least 0.3 s of silence
        self.quiet = RATE  # samples of silence so far
        self.lock = threading.Lock()
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while True:
            chunk = self.proc.stdout.read1(4096)
            if not chunk:
                return
            arrived = boot_now()
            n = len(chunk) // 2
            samples = struct.unpack(f"<{n}h", chunk[:2 * n])
            for i, s in enumerate(samples):
                if abs(s) > THRESHOLD:
                    if self.quiet >= 0.3 * RATE:
                        with self.lock:
                            self.onsets.append(arrived - (n - i) / RATE)
                    self.quiet = 0
                else:
                    self.quiet += 1

    def first_after(self, t):
        with self.lock:
            return next((o for o in self.onsets if o >= t), None)

    def stop(self):
        self.proc.kill()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(HERE), "build"))
    ap.add_argument("--calls", type=int, default=50)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    server_bin = os.path.join(build, "server", "velquor-server")
    panel_bin = os.path.join(build, "src", "velquor")
    settings_bin = os.path.join(build, "tools", "velquor-settings")
    import tempfile
    work = tempfile.mkdtemp(prefix="velquor-latency-")
    procs = []
    try:
        pdir = os.path.join(work, "pulse")
        os.makedirs(os.path.join(pdir, "rt"))
        penv = dict(os.environ, HOME=pdir, XDG_RUNTIME_DIR=pdir + "/rt", PULSE_RUNTIME_PATH=pdir + "/rt",
                    PULSE_SERVER=f"unix:{pdir}/native")
        procs.append(subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
             "--load=module-null-sink sink_name=velquor_latency rate=44100 channels=1 norewinds=1",
             f"--load=module-native-protocol-unix auth-anonymous=1 socket={pdir}/native"],
            env=penv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for("pulseaudio", lambda: subprocess.run(["pactl", "info"], env=penv,
                                                       capture_output=True).returncode == 0, 10, 0.1)
        port = free_port()
        procs.append(subprocess.Popen([server_bin, "--port", str(port), "--database",
                                       os.path.join(work, "t.sqlite"), "--tempo", "600"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for _ in range(100):
            try:
                post(port, "lancarsenhapainel", {"SenhaPainel": "499", "CatalogoId": 0})
                break
            except OSError:
                time.sleep(0.1)
        folder = os.path.join(work, "painel")
        os.makedirs(folder)
        for key, value in (("ip", "127.0.0.1"), ("porta", str(port)), ("tipoApp", "painel"),
                           ("fullscreen", "false"), ("som", "1")):
            subprocess.run([settings_bin, "--dir", folder, "set", key, value], check=True, stdout=subprocess.DEVNULL)
        env = dict(penv, QT_QPA_PLATFORM="offscreen", QT_QUICK_BACKEND="software",
                   QT_MESSAGE_PATTERN="%{time boot} %{type} %{message}")
        env.pop("VELQUOR_POLL_PERIOD_MS", None)
        env.pop("QT_LOGGING_RULES", None)
        log_path = os.path.join(work, "panel.log")
        procs.append(subprocess.Popen([panel_bin, "--settings-dir", folder], env=env,
                                      stdout=open(log_path, "wb"), stderr=subprocess.STDOUT, cwd=work))
        log = PanelLog(log_path)
        recorder = Recorder(penv, "velquor_latency")
        procs.append(recorder.proc)

        def shows(text):
            log.read()
            return next((t for t, s in log.senhas if s and s[0] == text), None)
        wait_for("the panel's first list", lambda: (log.read(), log.senhas)[1], 30)
        time.sleep(3)  # the panel settles and opens its wait
        shown, audible = [], []
        rng = random.Random(16)
        for i in range(args.calls):
            # The previous chime has ended, so each onset is the new call's.
            wait_for("silence", lambda: recorder.quiet >= 0.3 * RATE, 30, 0.05)
            time.sleep(rng.uniform(1.0, 4.0))
            text = str(500 + i)
            post(port, "lancarsenhapainel", {"SenhaPainel": text, "CatalogoId": 0})
            ack = boot_now()
            wait_for(f"{text} on the panel", lambda: shows(text) is not None, 10, 0.005)
            shown.append(shows(text) - ack)
            wait_for(f"{text} heard", lambda: recorder.first_after(ack) is not None, 10, 0.005)
            audible.append(recorder.first_after(ack) - ack)

        def line(name, xs):
            xs = sorted(x * 1000 for x in xs)
            p90 = xs[int(0.9 * (len(xs) - 1))]
            print(f"{name:8s} median {statistics.median(xs):6.1f} ms   p90 {p90:6.1f} ms   "
                  f"max {xs[-1]:6.1f} ms   min {xs[0]:6.1f} ms")
        print(f"{args.calls} calls at random moments, from the server's acknowledgement:")
        line("shown", shown)
        line("audible", audible)
    finally:
        for p in reversed(procs):
            p.terminate()
        for p in procs:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        import shutil
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
