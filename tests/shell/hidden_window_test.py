#!/usr/bin/env python3
"""A window hidden into the status menu gives back its graphics: no OpenGL context, no
graphics driver threads, no window. Shown again, it draws what it drew before (screenshots
compared pixel by pixel, the pointer kept off the window).

Runs inside tools/test-env.sh (X server with openbox, session bus).
Usage: hidden_window_test.py --varnel <binary> --tray-tool <varnel-e2e-tray>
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


def varnel_window():
    found = xdo("search", "--onlyvisible", "--name", "^Varnel$").stdout.split()
    return found[0] if found else None


def graphics(pid):
    """The graphics driver's mappings and threads in the process: (driver files, threads)."""
    with open(f"/proc/{pid}/maps") as f:
        drivers = {line.split()[-1] for line in f if "_dri.so" in line}
    threads = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                threads.append(f.read().strip())
        except OSError:
            pass
    return drivers, [t for t in threads if t.startswith("llvmpipe")]


def screenshot(window, path):
    xdo("mousemove", "0", "0")  # no hover anywhere on the window
    time.sleep(3.0)  # the frame after the pointer left, and any fade it started
    subprocess.run(["import", "-window", window, path], check=True, timeout=30)


def differing_pixels(a, b, work):
    out = subprocess.run(["compare", "-metric", "AE", a, b, os.path.join(work, "diff.png")],
                         capture_output=True, text=True)
    return int(float(out.stderr.split()[0]))


def check(ok, message):
    if not ok:
        raise AssertionError(message)
    print("ok:", message)


def main():
    args = shell_env.arguments()
    if args is None:
        return shell_env.SKIP
    if subprocess.run(["which", "import"], capture_output=True).returncode != 0:
        print("ImageMagick's import is missing")
        return shell_env.SKIP

    work = tempfile.mkdtemp(prefix="varnel-hidden-")
    watcher = subprocess.Popen([args.tray_tool, "watcher"], stdout=subprocess.PIPE)
    procs = [watcher]
    try:
        if watcher.stdout.readline().strip() != b"watching":
            print("the stand-in watcher did not start")
            return 1
        path = os.path.join(work, "settings.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"onboarding_done": True, "keep_running_in_tray": True}, f)
        env = dict(os.environ, VARNEL_SETTINGS=path, XDG_CONFIG_HOME=work)
        proc = subprocess.Popen([args.varnel], env=env, stderr=subprocess.DEVNULL)
        procs.append(proc)
        window = shell_env.wait_for(varnel_window, 30, 0.1)
        check(window is not None, "the window opened")
        drivers, _ = graphics(proc.pid)
        check(drivers, "a shown window has its graphics driver loaded")
        before = os.path.join(work, "before.png")
        screenshot(window, before)

        xdo("windowactivate", "--sync", window)
        xdo("key", "--window", window, "ctrl+w")
        check(shell_env.wait_for(lambda: varnel_window() is None, 10), "Ctrl+W hid the window")
        check(shell_env.wait_for(lambda: graphics(proc.pid) == (set(), []), 10),
              f"the hidden window holds no OpenGL context: {graphics(proc.pid)}")
        gone = xdo("search", "--name", "^Varnel$").stdout.split()
        check(window not in gone, "the hidden window itself was released")
        check(proc.poll() is None, "the program kept running")

        subprocess.run([args.tray_tool, "click", "Change Sound…"], env=env, check=True, timeout=15)
        window = shell_env.wait_for(varnel_window, 10, 0.1)
        check(window is not None, "Change Sound… opened the window again")
        after = os.path.join(work, "after.png")
        screenshot(window, after)
        diff = differing_pixels(before, after, work)
        # A blinking caret or a fading hover may differ; a lost font atlas or layout would not
        # stay under this.
        check(diff < 200, f"the window draws as before it was hidden ({diff} pixels differ)")
        subprocess.run([args.tray_tool, "click", "Quit Varnel"], env=env, check=True, timeout=15)
        check(proc.wait(timeout=10) == 0, "Quit ended the program")
        return 0
    except (AssertionError, subprocess.TimeoutExpired, subprocess.CalledProcessError) as e:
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
