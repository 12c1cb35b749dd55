#!/usr/bin/env python3
"""A change made in the window reaches the settings file about half a second later, and
Quit from the status menu writes pending changes at once.

Runs inside tools/test-env.sh (X server with a window manager, session bus). Starts a
stand-in status-item watcher so that Varnel builds its status item, then Varnel with its own
settings file, clicks the master switch with xdotool and watches the file.
Usage: persistence_test.py --varnel <binary> --tray-tool <varnel-e2e-tray>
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




def read_settings(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def main():
    args = shell_env.arguments()
    if args is None:
        return shell_env.SKIP

    work = tempfile.mkdtemp(prefix="varnel-persist-")
    settings = os.path.join(work, "settings.json")
    with open(settings, "w", encoding="utf-8") as f:
        json.dump({"onboarding_done": True}, f)
    env = dict(os.environ, VARNEL_SETTINGS=settings, XDG_CONFIG_HOME=work)

    watcher = subprocess.Popen([args.tray_tool, "watcher"], stdout=subprocess.PIPE, env=env)
    varnel = None
    try:
        if watcher.stdout.readline().strip() != b"watching":
            print("the stand-in watcher did not start")
            return 1
        varnel = subprocess.Popen([args.varnel], env=env, stderr=subprocess.PIPE)
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Varnel$"],
                               capture_output=True, text=True, timeout=20)
        window = found.stdout.split()[0] if found.stdout.split() else None
        if window is None:
            print("no Varnel window")
            return 1
        time.sleep(1.0)  # the first frames and the status item settle
        if read_settings(settings) != {"onboarding_done": True}:
            print("the file changed before anything was changed:", read_settings(settings))
            return 1

        # The master switch: 42 x 24 at the right end of the top bar's row (y 18..42).
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                             capture_output=True, text=True).stdout
        width = int(dict(line.split("=") for line in geo.split())["WIDTH"])
        switch_x, switch_y = width - 26 - 21, 30
        subprocess.run(["xdotool", "mousemove", "--window", window, str(switch_x), str(switch_y),
                        "click", "1"], check=True)
        clicked = time.monotonic()
        written = shell_env.wait_for(lambda: (read_settings(settings) or {}).get("enabled") is False, 5)
        delay = time.monotonic() - clicked
        if not written:
            print("the switch change never reached the file:", read_settings(settings))
            return 1
        print("written %.2f s after the click" % delay)
        if not 0.35 <= delay <= 2.0:
            print("expected the write about 0.5 s after the change")
            return 1

        # Switch back on and quit from the status menu straight away: written at once.
        subprocess.run(["xdotool", "mousemove", "--window", window, str(switch_x), str(switch_y),
                        "click", "1"], check=True)
        time.sleep(0.15)
        subprocess.run([args.tray_tool, "click", "Quit Varnel"], env=env, check=True, timeout=15)
        if varnel.wait(timeout=10) != 0:
            print("Varnel did not end cleanly")
            return 1
        final = read_settings(settings)
        if not final or final.get("enabled") is not True:
            print("the pending change was not written on Quit:", final)
            return 1
        print("Quit wrote the pending change")
        return 0
    finally:
        for p in (varnel, watcher):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()


if __name__ == "__main__":
    sys.exit(main())
