"""Latency, idle and load figures for Varnel, measured through a real sound server.
Run inside tools/test-env.sh (tools/measure/run.sh does that):
  python3 tools/measure/measure.py --varnel build/src/main/varnel --tools build/tests/e2e

Latency: a reference click is written to the sound server by the harness itself (SDL,
256-frame buffers, like Varnel) and, a fixed time after each, a key is pressed in an
xterm. In the recording of the null sink's monitor, key sound minus reference click minus
that fixed time is what Varnel adds to the way through the server; the server's own
buffering is on both paths and cancels out.
First key after silence: the same, with each key pressed after --silence-s of silence, so
that Varnel's output has paused and must resume for it.
Idle and load: Varnel's and the sound server's CPU time (utime + stime from /proc) over 30 s
with the window hidden and nothing typed, then over 30 s of typing at 10 keys per second;
the server's alone over the same span before Varnel starts. Resident memory after typing
with three packs (chosen in the window), with the window shown and hidden. Window shown on
the Sound page while typing elsewhere: Varnel's CPU.
Runs on whichever server the test environment started (VARNEL_TEST_AUDIO=pulse|pipewire)."""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import harness  # noqa: E402

SETTINGS = {
    "onboarding_done": True,
    "heard_every_app": True,
    "permission_asked": True,
    "enabled": True,
    "keep_running_in_tray": True,
}
OFFSET_MS, HOLD_MS = 100, 120


def percentile(values, p):
    values = sorted(values)
    k = (len(values) - 1) * p
    lo, hi = int(k), min(int(k) + 1, len(values) - 1)
    return values[lo] + (values[hi] - values[lo]) * (k - lo)


def server_pids():
    """The sound server's processes of this test environment."""
    try:
        with open(os.path.join(os.environ["VARNEL_TEST_ENV"], "server-pid")) as f:
            return [int(p) for p in f.read().split()]
    except (KeyError, OSError, ValueError):
        return []


def cpu_of(pids):
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / ticks


def load_average():
    return os.getloadavg()[0]


def measure_latency(s, tools, count, period_ms):
    s.focus_typing_target()
    rec = s.record("latency")
    time.sleep(0.3)
    player = subprocess.Popen([s.tool("varnel-e2e-keys"), "latency", str(count), str(period_ms), str(OFFSET_MS),
                               str(HOLD_MS), "a"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    time.sleep(min(5.0, count * period_ms / 2000))
    streams = stream_latencies()
    stdout, stderr = player.communicate()
    out = subprocess.CompletedProcess(player.args, player.returncode, stdout, stderr)
    time.sleep(0.5)
    found = harness.onsets(tools, rec.stop())
    if out.returncode != 0:
        raise harness.Failure("the reference player failed: " + out.stderr.strip())
    pairs = [tuple(map(float, line.split())) for line in out.stdout.splitlines()]
    times = [o[0] for o in found]
    # Follow the reference clicks one by one (the recording's clock may drift slowly
    # against the monotonic clock), then take the first sound after each.
    delays, missed = [], 0
    ref_at = None
    for i, (written, sent) in enumerate(pairs):
        if ref_at is None:
            guess = times[0] if times else 0
        else:
            guess = ref_at + (written - pairs[i - 1][0])
        # Over long gaps the recording may have slipped a little against the clock (dropped
        # blocks under load): allow more, though never as far as the key's own sound.
        tolerance = 0.5 if ref_at is None else min(0.08, 0.02 + 0.002 * (written - pairs[i - 1][0]))
        near = sorted((t for t in times if abs(t - guess) < tolerance), key=lambda t: abs(t - guess))
        if not near:
            missed += 1
            continue
        ref_at = near[0]
        gap = sent - written
        keys = [t for t in times if ref_at + gap - 0.005 <= t <= ref_at + gap + 0.1]
        if keys:
            delays.append((keys[0] - ref_at - gap) * 1000)
        else:
            missed += 1
    return delays, missed, streams


def stream_latencies():
    """{program: buffer latency + sink latency in ms} of the sound server's playing streams."""
    out = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True).stdout
    streams, latency, binary = {}, 0.0, None
    for line in out.splitlines() + ["Sink Input #end"]:
        line = line.strip()
        if line.startswith("Sink Input #"):
            if binary:
                streams[binary] = latency
            latency, binary = 0.0, None
        elif line.startswith(("Buffer Latency:", "Sink Latency:")):
            latency += float(line.split(":")[1].split()[0]) / 1000
        elif line.startswith("application.process.binary ="):
            binary = line.split("=", 1)[1].strip().strip('"')
    return streams


def hide_window(s):
    """Ctrl+W in Varnel's window hides it while it keeps running in the status area."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Varnel"], capture_output=True,
                         text=True).stdout.split()
    if not ids:
        return True
    subprocess.run(["xdotool", "windowactivate", "--sync", ids[0]], capture_output=True, timeout=10)
    s.keys([(0, "down", "Control_L"), (60, "down", "w"), (120, "up", "w"), (180, "up", "Control_L")])
    return harness.wait_for(lambda: not subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^Varnel"], capture_output=True, text=True).stdout.split(), 5)


def typing_steps(seconds, letters="asdfghjkl"):
    steps = []
    for i in range(int(seconds * 10)):
        k = letters[i % len(letters)]
        steps += [(i * 100, "down", k), (i * 100 + 50, "up", k)]
    return steps


def spans(s, seconds, typing):
    """(Varnel CPU s, server CPU s, wall s) over `seconds` idle or typing at 10 keys/s."""
    server = server_pids()
    cpu0, srv0, t0 = s.cpu_seconds(), cpu_of(server), time.monotonic()
    if typing:
        s.keys(typing_steps(seconds))
    else:
        time.sleep(seconds)
    return s.cpu_seconds() - cpu0, cpu_of(server) - srv0, time.monotonic() - t0


def varnel_window():
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Varnel$"], capture_output=True,
                         text=True).stdout.split()
    return ids[0] if ids else None


def choose_pack(s, window, x, y):
    """Clicks a pack card on the Sound page (window points from its top left)."""
    subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True, timeout=10)
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"],
                   capture_output=True, timeout=10)
    time.sleep(1.0)


def measure_window_and_memory(s, seconds):
    """Typing with the window shown on the Sound page, three packs in turn; then hidden."""
    window = varnel_window()
    r = {}
    if window:
        # Cards of the first row of built-in packs: the second and third, then back to the first.
        for x in (220, 350):
            choose_pack(s, window, x, 370)
            s.focus_typing_target()
            s.keys(typing_steps(3))
        s.focus_typing_target()
        r["shown_cpu"], _, r["shown_wall"] = spans(s, seconds, typing=True)
        r["shown_rss"] = s.rss_kib()
    r["hidden"] = hide_window(s)
    s.focus_typing_target()
    time.sleep(2)
    r["hidden_rss"] = s.rss_kib()
    return r


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--varnel", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--count", type=int, default=300, help="key presses for the latency")
    parser.add_argument("--period-ms", type=int, default=400)
    parser.add_argument("--seconds", type=float, default=30, help="length of the idle and the load spans")
    parser.add_argument("--skip-latency", action="store_true")
    parser.add_argument("--skip-load", action="store_true")
    parser.add_argument("--skip-window", action="store_true", help="no shown-window and three-pack span")
    parser.add_argument("--skip-silence", action="store_true", help="no first-key-after-silence latency")
    parser.add_argument("--silent-keys", type=int, default=20, help="keys for the latency after silence")
    parser.add_argument("--silence-s", type=float, default=30, help="silence before each of those keys")
    args = parser.parse_args()
    missing = harness.missing_features(args.varnel)
    if missing:
        print("Varnel does not have " + ", ".join(missing) + " yet; nothing to measure")
        return 1
    server = subprocess.run(["pactl", "info"], capture_output=True, text=True).stdout
    version = next((line.split(":", 1)[1].strip() for line in server.splitlines()
                    if line.startswith("Server Version")), "?")
    name = next((line.split(":", 1)[1].strip() for line in server.splitlines()
                 if line.startswith("Server Name")), "?")
    if not args.skip_load:
        # What the server spends with no Varnel stream at all.
        srv0, t0 = cpu_of(server_pids()), time.monotonic()
        time.sleep(args.seconds)
        base = cpu_of(server_pids()) - srv0
        print(f"Sound server with no Varnel: {100 * base / (time.monotonic() - t0):.2f} % of one core"
              f" (load {load_average():.1f})")
    with harness.Session(args.varnel, args.tools, SETTINGS) as s:
        s.focus_typing_target()
        if not s.wait_until_heard():
            raise harness.Failure("no sound came back for a key press\n" + s.log("varnel"))
        print(f"Sound server: {name} {version}, null sink, default server settings; "
              f"{os.cpu_count()} CPUs")
        if not args.skip_latency:
            delays, missed, streams = measure_latency(s, args.tools, args.count, args.period_ms)
            if delays:
                print(f"(load {load_average():.1f}) "
                      f"Latency added by Varnel over a plain client of the same server, {len(delays)} key presses"
                      f" ({missed} not matched): median {statistics.median(delays):.1f} ms, "
                      f"95th percentile {percentile(delays, 0.95):.1f} ms, "
                      f"range {min(delays):.1f} to {max(delays):.1f} ms")
                reference = streams.get("varnel-e2e-keys")
                if reference is not None:
                    print(f"The server's own buffering (the reference stream's buffer and sink latency, as the server"
                          f" reports it): {reference:.1f} ms; key to sound in all: median"
                          f" {statistics.median(delays) + reference:.1f} ms, 95th percentile"
                          f" {percentile(delays, 0.95) + reference:.1f} ms")
                for name, ms in sorted(streams.items()):
                    print(f"  stream of {name}: {ms:.1f} ms buffered")
            else:
                print(f"Latency: no key sound matched ({missed} presses)")
        if not args.skip_silence:
            delays, missed, _ = measure_latency(s, args.tools, args.silent_keys, int(args.silence_s * 1000))
            if delays:
                print(f"First key after {args.silence_s:.0f} s of silence, {len(delays)} keys ({missed} not matched):"
                      f" median {statistics.median(delays):.1f} ms, worst {max(delays):.1f} ms"
                      f" (load {load_average():.1f})")
            else:
                print(f"First key after silence: no key sound matched ({missed} presses)")
        if not args.skip_load:
            w = measure_window_and_memory(s, args.seconds) if not args.skip_window else {"hidden": hide_window(s)}
            if "shown_cpu" in w:
                print(f"Window shown on the Sound page, typing elsewhere at 10 keys/s: {w['shown_cpu']:.2f} s CPU"
                      f" in {w['shown_wall']:.1f} s ({100 * w['shown_cpu'] / w['shown_wall']:.2f} % of one core);"
                      f" RSS {w['shown_rss'] / 1024:.1f} MiB after three packs (load {load_average():.1f})")
            if "hidden_rss" in w:
                print(f"Window hidden after typing with three packs: RSS {w['hidden_rss'] / 1024:.1f} MiB")
            time.sleep(5)  # past the output's idle pause
            cpu, srv, wall = spans(s, args.seconds, typing=False)
            print(f"Idle, window {'hidden' if w['hidden'] else 'NOT hidden'}: Varnel {cpu:.2f} s CPU in {wall:.1f} s"
                  f" ({100 * cpu / wall:.2f} % of one core), sound server {100 * srv / wall:.2f} %"
                  f" (load {load_average():.1f}); RSS {s.rss_kib() / 1024:.1f} MiB")
            cpu, srv, wall = spans(s, args.seconds, typing=True)
            print(f"Typing at 10 keys/s: Varnel {cpu:.2f} s CPU in {wall:.1f} s ({100 * cpu / wall:.2f} % of one core),"
                  f" sound server {100 * srv / wall:.2f} % (load {load_average():.1f}); RSS {s.rss_kib() / 1024:.1f} MiB")
        if not s.alive():
            raise harness.Failure("Varnel exited during the measurement\n" + s.log("varnel"))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except harness.Failure as e:
        print(f"Measurement failed: {e}")
        sys.exit(1)
