#!/usr/bin/env python3
"""Window behaviour of the real program: dragging the top bar moves the window, Ctrl+W hides
it while the program keeps running in the status menu, "Change Sound…" brings it back, and
with keeping-running switched off Ctrl+Q ends the program.

Runs inside tools/test-env.sh (X server with openbox, session bus).
Usage: window_test.py --varnel <binary> --tray-tool <varnel-e2e-tray>
"""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shell_env  # noqa: E402


def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20)


def geometry(window):
    out = xdo("getwindowgeometry", "--shell", window).stdout
    return {k: int(v) for k, v in (line.split("=") for line in out.split())}


def visible(window):
    return window in xdo("search", "--onlyvisible", "--name", "^Varnel$").stdout.split()




def start(args, work, settings):
    path = os.path.join(work, "settings.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(settings, f)
    env = dict(os.environ, VARNEL_SETTINGS=path, XDG_CONFIG_HOME=work)
    proc = subprocess.Popen([args.varnel], env=env, stderr=subprocess.DEVNULL)
    found = xdo("search", "--sync", "--onlyvisible", "--name", "^Varnel$").stdout.split()
    time.sleep(0.8)
    return proc, env, (found[0] if found else None)


def check(ok, message):
    if not ok:
        raise AssertionError(message)
    print("ok:", message)


def main():
    args = shell_env.arguments()
    if args is None:
        return shell_env.SKIP

    work = tempfile.mkdtemp(prefix="varnel-window-")
    watcher = subprocess.Popen([args.tray_tool, "watcher"], stdout=subprocess.PIPE)
    procs = [watcher]
    try:
        if watcher.stdout.readline().strip() != b"watching":
            print("the stand-in watcher did not start")
            return 1
        proc, env, window = start(args, work, {"onboarding_done": True})
        procs.append(proc)
        check(window is not None, "the window opened")

        # Drag from an empty spot of the top bar (between the tabs and the switch).
        before = geometry(window)
        xdo("mousemove", "--window", window, "500", "20")
        xdo("mousedown", "1")
        for step in range(1, 9):
            xdo("mousemove", "--window", window, str(500 + 10 * step), str(20 + 5 * step))
            time.sleep(0.03)
        xdo("mouseup", "1")
        check(shell_env.wait_for(lambda: geometry(window)["X"] != before["X"], 3),
              "dragging the top bar moved the window")

        # Ctrl+W hides the window; the program stays in the status menu.
        xdo("windowactivate", "--sync", window)
        xdo("key", "--window", window, "ctrl+w")
        check(shell_env.wait_for(lambda: not visible(window), 5), "Ctrl+W hid the window")
        time.sleep(0.3)
        check(proc.poll() is None, "the program kept running")
        subprocess.run([args.tray_tool, "click", "Change Sound…"], env=env, check=True, timeout=15)
        # The hidden window was released; the one shown again is a new one.
        shown = shell_env.wait_for(lambda: xdo("search", "--onlyvisible", "--name", "^Varnel$").stdout.split(), 5)
        check(bool(shown), "Change Sound… showed the window again")
        subprocess.run([args.tray_tool, "click", "Quit Varnel"], env=env, check=True, timeout=15)
        check(proc.wait(timeout=10) == 0, "Quit ended the program")

        # Not kept running: Ctrl+Q ends the program.
        proc, env, window = start(args, work, {"onboarding_done": True,
                                               "keep_running_in_tray": False})
        procs.append(proc)
        xdo("windowactivate", "--sync", window)
        xdo("key", "--window", window, "ctrl+q")
        check(proc.wait(timeout=10) == 0, "Ctrl+Q ended the program when it is not kept running")
        return 0
    except (AssertionError, subprocess.TimeoutExpired) as e:
        print("FAILED:", e)
        return 1
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()


if __name__ == "__main__":
    sys.exit(main())
