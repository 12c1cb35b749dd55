"""The real program's command line: answers that come before any window or audio.

--help and --version print and exit 0 even without a display; an unknown option is named
on standard error; with no display reachable the program says so in one line and exits
non-zero at once instead of running on an invisible off-screen window.
"""
import argparse
import os
import subprocess
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--varnel", required=True)
parser.add_argument("--version", required=True)
args = parser.parse_args()

# No display, no sound server, no session bus: nothing the answers may depend on.
bare = {k: v for k, v in os.environ.items()
        if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER",
                     "SDL_VIDEODRIVER")}
bare["XDG_RUNTIME_DIR"] = "/nonexistent-varnel-test"
bare["VARNEL_SETTINGS"] = "/nonexistent-varnel-test/settings.json"

problems = []


def run(argv, env, bound):
    start = time.monotonic()
    try:
        p = subprocess.run([args.varnel] + argv, env=env, capture_output=True, text=True,
                           timeout=bound)
    except subprocess.TimeoutExpired:
        problems.append(f"{argv}: still running after {bound} s")
        return None, 0.0
    return p, time.monotonic() - start


# Generous bounds: a loaded machine may take a while to even start the process; the
# figure that matters (well under a second) is printed.
BOUND = 20

cases = [
    # argv, environment, expected status, stdout must start with, stderr lines
    (["--help"], bare, 0, "Usage: varnel [options]\n", []),
    (["-h", "--hidden"], bare, 0, "Usage: varnel [options]\n", []),
    (["--version"], bare, 0, f"Varnel {args.version}\n", []),
    (["--frobnicate", "--version"], bare, 0, f"Varnel {args.version}\n",
     ["Varnel: ignoring unknown option --frobnicate"]),
    ([], bare, "non-zero", "",
     ["Varnel: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)"]),
    (["--hidden"], dict(bare, DISPLAY=":97"), "non-zero", "",
     ['Varnel: cannot reach the display ":97"']),
    (["--frobnicate"], bare, "non-zero", "",
     ["Varnel: ignoring unknown option --frobnicate",
      "Varnel: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)"]),
]

for argv, env, status, out, err_lines in cases:
    p, took = run(argv, env, BOUND)
    if p is None:
        continue
    name = " ".join(argv) or "(no arguments)"
    print(f"{name}: exit {p.returncode} in {took:.2f} s")
    if status == "non-zero":
        if p.returncode == 0:
            problems.append(f"{name}: exit 0, expected a failure")
    elif p.returncode != status:
        problems.append(f"{name}: exit {p.returncode}, expected {status}")
    if out and not p.stdout.startswith(out):
        problems.append(f"{name}: stdout {p.stdout!r} does not start with {out!r}")
    if not out and p.stdout:
        problems.append(f"{name}: unexpected stdout {p.stdout!r}")
    # Only Varnel's own lines count: libraries may add theirs when probing for a display.
    ours = [line for line in p.stderr.splitlines() if line.startswith("Varnel:")]
    if ours != err_lines:
        problems.append(f"{name}: stderr lines {ours!r}, expected {err_lines!r}")

for problem in problems:
    print("FAIL:", problem)
sys.exit(1 if problems else 0)
