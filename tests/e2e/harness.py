"""Runs Varnel as a user would, inside the private environment of tools/test-env.sh:
a stand-in status-item watcher, an xterm to type into, Varnel itself with its own settings
file, a recorder on the null sink's monitor, and exact key injection. Used by the
end-to-end test and by the measurement scripts in tools/measure/."""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

RATE = 48000
CHANNELS = 2
SKIP = 77

# What the program must contain before the end-to-end test can mean anything: the status
# item on the session bus, the X input listener and sound output.
FEATURES = (b"org.kde.StatusNotifierWatcher", b"libXi.so", b"SDL_OpenAudioDevice")


def missing_features(varnel):
    try:
        with open(varnel, "rb") as f:
            blob = f.read()
    except OSError:
        return ["the program itself"]
    return [name.decode() for name in FEATURES if name not in blob]


class Failure(Exception):
    pass



def command_line():
    """The arguments every test that runs the real program takes."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--varnel", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the recordings and logs")
    parser.add_argument("--in-env", action="store_true", help="already inside a private environment")
    return parser.parse_args()


def relaunch_in_private_env(script, args):
    """Runs script again inside a private X server, session bus and sound server of its own,
    even inside another test environment, so that no other test's sounds or keys reach its
    recording. Returns the exit code to end with, or None when already inside."""
    if args.in_env:
        return None
    missing = missing_features(args.varnel)
    if missing:
        print("SKIP: the program does not have " + ", ".join(missing) + " yet")
        return SKIP
    env_script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "test-env.sh")
    return subprocess.call(["bash", env_script, sys.executable, os.path.abspath(script), "--in-env",
                            *sys.argv[1:]])


def report(problems):
    """Prints each problem as a FAIL line; returns the test's exit code."""
    for p in problems:
        print("FAIL: " + p)
    return 1 if problems else 0


def wait_for(predicate, timeout, step=0.1):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


def analyse(tools, path, *extra):
    """The sounds found in a raw recording, [(time s, peak dB, length ms)], and its
    dropouts (count, total ms): short runs of zeros where a stream ran dry."""
    out = subprocess.run([os.path.join(tools, "varnel-onsets"), *extra, path],
                         check=True, capture_output=True, text=True).stdout
    found, dropouts = [], (0, 0.0)
    for line in out.splitlines():
        fields = line.split()
        if line.startswith("#"):
            if "dropouts" in fields:
                i = fields.index("dropouts")
                dropouts = (int(fields[i + 1]), float(fields[i + 2].strip("(")))
        elif len(fields) == 3:
            found.append(tuple(float(f) for f in fields))
    return found, dropouts


def onsets(tools, path, *extra):
    return analyse(tools, path, *extra)[0]


def audible(found, below_median_db=25):
    """The sounds no more than below_median_db quieter than the typical sound: the rest are
    ripples in the tails (a stream coming back after a long dropout), far below any key."""
    if not found:
        return found
    peaks = sorted(o[1] for o in found)
    typical = peaks[len(peaks) // 2]
    return [o for o in found if o[1] >= typical - below_median_db]


class Recorder:
    """Records the null sink's monitor into a raw float file."""

    def __init__(self, path):
        self.path = path
        self.file = open(path, "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(
            ["parec", "-d", os.environ.get("VARNEL_TEST_SINK", "varnel_null") + ".monitor",
             "--format=float32le", f"--rate={RATE}", f"--channels={CHANNELS}", "--latency-msec=10"],
            stdout=self.file, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
            try:
                self.proc.wait(timeout=3)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.file.close()
        return self.path


class Session:
    """Varnel and its surroundings; stops everything it started, whatever happens."""

    def __init__(self, varnel, tools, settings, keep=False):
        self.varnel = varnel
        self.tools = tools
        self.dir = tempfile.mkdtemp(prefix="varnel-e2e-")
        self.keep = keep
        self.settings_path = os.path.join(self.dir, "settings.json")
        self.initial_settings = settings
        self.procs = []
        self.app = None
        self.autorepeat = None  # whether the X server repeats held keys, once keys were sent

    # -- start and stop ----------------------------------------------------------------
    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
        for proc in reversed(self.procs):
            try:
                proc.wait(timeout=3)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        for f in getattr(self, "_logs", []):
            f.close()
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def _spawn(self, name, argv, env=None, stdout=None):
        log = open(os.path.join(self.dir, name + ".log"), "wb")
        self._logs = getattr(self, "_logs", []) + [log]
        proc = subprocess.Popen(argv, env=env, stdout=stdout or log, stderr=log, stdin=subprocess.DEVNULL)
        self.procs.append(proc)
        return proc

    def _start(self):
        with open(self.settings_path, "w") as f:
            json.dump(self.initial_settings, f, indent=2)
        self.watcher = self._spawn("watcher", [self.tool("varnel-e2e-tray"), "watcher"], stdout=subprocess.PIPE)
        if self.watcher.stdout.readline().strip() != b"watching":
            raise Failure("the stand-in status-item watcher did not start")
        self.xterm = self._spawn("xterm", ["xterm", "-geometry", "80x20+600+500", "-title", "typing-target",
                                           "-e", "sh", "-c", "cat >/dev/null"])
        env = dict(os.environ)
        env.update(VARNEL_SETTINGS=self.settings_path, HOME=os.path.join(self.dir, "home"),
                   XDG_CONFIG_HOME=os.path.join(self.dir, "config"))
        self.app = self._spawn("varnel", [self.varnel], env=env)
        item = wait_for(self.items, 30, 0.2)
        if not item:
            raise Failure("Varnel registered no status item within 30 s\n" + self.log("varnel"))

    def tool(self, name):
        return os.path.join(self.tools, name)

    def log(self, name):
        try:
            with open(os.path.join(self.dir, name + ".log"), errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    def alive(self):
        return self.app is not None and self.app.poll() is None

    # -- status menu --------------------------------------------------------------------
    def items(self):
        out = subprocess.run([self.tool("varnel-e2e-tray"), "items"], capture_output=True, text=True)
        return out.stdout.split()

    def menu_labels(self):
        out = subprocess.run([self.tool("varnel-e2e-tray"), "labels"], capture_output=True, text=True)
        return [line.split(" ", 1)[1] for line in out.stdout.splitlines() if " " in line]

    def click(self, label):
        out = subprocess.run([self.tool("varnel-e2e-tray"), "click", label], capture_output=True, text=True)
        if out.returncode != 0:
            raise Failure(f"clicking \"{label}\" in the status menu failed: {out.stderr.strip()}")

    # -- settings file ------------------------------------------------------------------
    def settings(self):
        try:
            with open(self.settings_path) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def wait_setting(self, key, value, timeout=5):
        return wait_for(lambda: (self.settings() or {}).get(key) == value, timeout)

    # -- typing -------------------------------------------------------------------------
    def focus_typing_target(self):
        ids = subprocess.run(["xdotool", "search", "--sync", "--name", "typing-target"],
                             capture_output=True, text=True, timeout=10).stdout.split()
        if not ids:
            raise Failure("the xterm to type into did not appear")
        subprocess.run(["xdotool", "windowactivate", "--sync", ids[0]], capture_output=True, timeout=10)
        focus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
        if focus != ids[0]:
            raise Failure(f"the xterm to type into did not get the focus ({focus} has it)")
        return ids[0]

    def keys(self, steps):
        """Sends [(ms, 'down'|'up', keysym)]; returns [(monotonic s, what, keysym)] as sent."""
        script = "".join(f"{ms} {what} {key}\n" for ms, what, key in steps)
        out = subprocess.run([self.tool("varnel-e2e-keys"), "script"], input=script, capture_output=True,
                             text=True, check=True).stdout
        sent = []
        for line in out.splitlines():
            fields = line.split()
            if len(fields) == 3:
                sent.append((float(fields[0]), fields[1], fields[2]))
            elif fields[:1] == ["autorepeat"]:
                self.autorepeat = fields[1] == "on"
        return sent

    def record(self, name):
        return Recorder(os.path.join(self.dir, name + ".raw"))

    def wait_until_heard(self, attempts=15):
        """Presses a key until a sound comes back: the program is up, its listener runs and
        the selected pack is loaded."""
        for _ in range(attempts):
            rec = self.record("warm-up")
            time.sleep(0.2)
            self.keys([(0, "down", "z"), (120, "up", "z")])
            time.sleep(0.6)
            if onsets(self.tools, rec.stop()):
                return True
            if not self.alive():
                raise Failure("Varnel exited\n" + self.log("varnel"))
        return False

    # -- process figures ----------------------------------------------------------------
    def cpu_seconds(self):
        with open(f"/proc/{self.app.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = os.sysconf("SC_CLK_TCK")
        return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime

    def rss_kib(self):
        with open(f"/proc/{self.app.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0


def match(sent, found, offset, early=0.02, late=0.3):
    """For each sent event, the onsets it caused once shifted by offset: each onset goes to
    the latest event sent before it (allowing `early`), if no more than `late` before it."""
    hits = [[] for _ in sent]
    order = sorted(range(len(sent)), key=lambda i: sent[i])
    for o in found:
        cause = None
        for i in order:
            if sent[i] + offset - early <= o[0]:
                cause = i
            else:
                break
        if cause is not None and o[0] <= sent[cause] + offset + late:
            hits[cause].append(o)
    return hits


def align(sent_times, found, expected_sounding, near=None):
    """The recording time minus the send time that lines up the most expected sounds with
    onsets, trying each onset as the first expected sound; with a rough offset `near`, only
    onsets from 0.5 s before to 1 s after where that puts the first sound are tried."""
    best, best_score = None, 0
    first = sent_times[expected_sounding.index(True)] if True in expected_sounding else sent_times[0]
    for o in found:
        offset = o[0] - first
        if near is not None and not -0.5 <= offset - near <= 1.0:
            continue
        hits = match(sent_times, found, offset)
        score = sum(1 for h, want in zip(hits, expected_sounding) if want and len(h) == 1)
        if score > best_score:
            best, best_score = offset, score
    return best
