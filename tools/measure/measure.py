"""Latency, idle and load figures for Varnel, measured through a real sound server.
Run inside tools/test-env.sh (tools/measure/run.sh does that):
  python3 tools/measure/measure.py --varnel build/src/main/varnel --tools build/tests/e2e

Latency: a reference click is written to the sound server by the harness itself (SDL,
256-frame buffers, like Varnel) and, a fixed time after each, a key is pressed in an
xterm. In the recording of the null sink's monitor, key sound minus reference click minus
that fixed time is what Varnel adds to the way through the server; the server's own
buffering is on both paths and cancels out.
Idle and load: Varnel's CPU time from /proc over 30 s with its window hidden and nothing
typed, then over 30 s of typing at 10 keys per second; resident memory at both points."""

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
        near = [t for t in times if abs(t - guess) < (0.5 if ref_at is None else 0.02)]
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


def measure_idle_and_load(s, seconds):
    hidden = hide_window(s)
    s.focus_typing_target()
    time.sleep(3)
    cpu0, t0 = s.cpu_seconds(), time.monotonic()
    time.sleep(seconds)
    idle_cpu, idle_wall, idle_rss = s.cpu_seconds() - cpu0, time.monotonic() - t0, s.rss_kib()
    letters = "asdfghjkl"
    steps = []
    for i in range(int(seconds * 10)):
        steps += [(i * 100, "down", letters[i % len(letters)]), (i * 100 + 50, "up", letters[i % len(letters)])]
    cpu0, t0 = s.cpu_seconds(), time.monotonic()
    s.keys(steps)
    load_cpu, load_wall, load_rss = s.cpu_seconds() - cpu0, time.monotonic() - t0, s.rss_kib()
    return dict(hidden=hidden, idle_cpu=idle_cpu, idle_wall=idle_wall, idle_rss=idle_rss,
                load_cpu=load_cpu, load_wall=load_wall, load_rss=load_rss)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--varnel", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--count", type=int, default=300, help="key presses for the latency")
    parser.add_argument("--period-ms", type=int, default=400)
    parser.add_argument("--seconds", type=float, default=30, help="length of the idle and the load spans")
    parser.add_argument("--skip-latency", action="store_true")
    parser.add_argument("--skip-load", action="store_true")
    args = parser.parse_args()
    missing = harness.missing_features(args.varnel)
    if missing:
        print("Varnel does not have " + ", ".join(missing) + " yet; nothing to measure")
        return 1
    server = subprocess.run(["pactl", "info"], capture_output=True, text=True).stdout
    version = next((line.split(":", 1)[1].strip() for line in server.splitlines()
                    if line.startswith("Server Version")), "?")
    with harness.Session(args.varnel, args.tools, SETTINGS) as s:
        s.focus_typing_target()
        if not s.wait_until_heard():
            raise harness.Failure("no sound came back for a key press\n" + s.log("varnel"))
        print(f"Sound server: PulseAudio {version}, null sink, default server settings; "
              f"{os.cpu_count()} CPUs")
        if not args.skip_latency:
            delays, missed, streams = measure_latency(s, args.tools, args.count, args.period_ms)
            if delays:
                print(f"Latency added by Varnel over a plain client of the same server, {len(delays)} key presses"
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
        if not args.skip_load:
            r = measure_idle_and_load(s, args.seconds)
            print(f"Idle, window {'hidden' if r['hidden'] else 'NOT hidden'}: "
                  f"{r['idle_cpu']:.2f} s CPU in {r['idle_wall']:.1f} s "
                  f"({100 * r['idle_cpu'] / r['idle_wall']:.2f} % of one core); RSS {r['idle_rss'] / 1024:.1f} MiB")
            print(f"Typing at 10 keys/s: {r['load_cpu']:.2f} s CPU in {r['load_wall']:.1f} s "
                  f"({100 * r['load_cpu'] / r['load_wall']:.2f} % of one core); RSS {r['load_rss'] / 1024:.1f} MiB")
        if not s.alive():
            raise harness.Failure("Varnel exited during the measurement\n" + s.log("varnel"))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except harness.Failure as e:
        print(f"Measurement failed: {e}")
        sys.exit(1)
