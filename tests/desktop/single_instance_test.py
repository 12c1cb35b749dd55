#!/usr/bin/env python3
"""One Varnel per session, through the real program on the test environment's private
session bus and X server.

- A first start with --hidden and a tray host keeps its window hidden; a second start exits
  0 at once and the first one's window shows.
- Without a tray host --hidden still shows the window; closing it with "keep playing" on
  hides it, since starting Varnel again brings it back, and Ctrl+Q quits for good.
- Without a session bus Varnel starts and runs on its own.

Usage: single_instance_test.py --varnel <binary> --tray-tool <varnel-e2e-tray>
"""
import json
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell"))
import shell_env  # noqa: E402

BOUND = 30  # seconds; generous for a loaded machine


def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=BOUND)


def windows(only_visible):
    flags = ["--onlyvisible"] if only_visible else []
    return xdo("search", *flags, "--name", "^Varnel$").stdout.split()


def check(ok, message):
    if not ok:
        raise AssertionError(message)
    print("ok:", message)


class Run:
    def __init__(self, args, work):
        self.args, self.work, self.procs = args, work, []

    def env(self, **extra):
        path = os.path.join(self.work, "settings.json")
        if not os.path.exists(path):
            with open(path, "w", encoding="utf-8") as f:
                json.dump({"onboarding_done": True}, f)
        return dict(os.environ, VARNEL_SETTINGS=path, XDG_CONFIG_HOME=self.work, **extra)

    def start(self, *argv, **extra):
        proc = subprocess.Popen([self.args.varnel, *argv], env=self.env(**extra),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.procs.append(proc)
        return proc

    def stop_all(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def main():
    args = shell_env.arguments()
    if args is None:
        return shell_env.SKIP
    work = tempfile.mkdtemp(prefix="varnel-instance-")
    run = Run(args, work)
    watcher = subprocess.Popen([args.tray_tool, "watcher"], stdout=subprocess.PIPE)
    try:
        if watcher.stdout.readline().strip() != b"watching":
            print("the stand-in watcher did not start")
            return 1

        # With a tray host: --hidden keeps the window hidden until Varnel is started again.
        first = run.start("--hidden")
        check(shell_env.wait_for(lambda: first.poll() is None and subprocess.run(
            [args.tray_tool, "labels"], env=run.env(), capture_output=True, timeout=BOUND
        ).returncode == 0, BOUND, 0.2), "the first start's status item is up")
        check(not windows(True), "--hidden with a tray host keeps the window hidden")
        second = run.start()
        out, err = second.communicate(timeout=BOUND)
        check(second.returncode == 0, f"the second start exited 0 (status {second.returncode}: {err.strip()})")
        # A hidden window may be released and made anew: any visible Varnel window counts.
        check(shell_env.wait_for(lambda: windows(True), BOUND, 0.1),
              "the second start showed the first one's window")
        check(first.poll() is None, "the first one keeps running")
        check(len(windows(False)) == 1, "there is still one Varnel window")
        subprocess.run([args.tray_tool, "click", "Quit Varnel"], env=run.env(), check=True,
                       timeout=BOUND)
        check(first.wait(timeout=BOUND) == 0, "Quit from the menu ended it")

        # No tray host: --hidden shows the window, a close hides it (the launcher is the
        # way back), starting again shows it, Ctrl+Q quits.
        watcher.terminate()
        watcher.wait(timeout=BOUND)
        check(shell_env.wait_for(lambda: not windows(False), BOUND, 0.1), "the first one's window is gone")
        lone = run.start("--hidden")
        shown = shell_env.wait_for(lambda: lone.poll() is None and windows(True), BOUND, 0.1)
        check(bool(shown), "--hidden without a tray host shows the window")
        window = shown[0]
        xdo("windowactivate", "--sync", window)
        xdo("key", "--window", window, "ctrl+w")
        check(shell_env.wait_for(lambda: not windows(True), BOUND, 0.1),
              "Ctrl+W without a tray host hides the window")
        check(lone.poll() is None, "and Varnel keeps running")
        again = run.start()
        again.communicate(timeout=BOUND)
        check(again.returncode == 0, "starting again exits 0")
        shown = shell_env.wait_for(lambda: windows(True), BOUND, 0.1)
        check(bool(shown), "starting again shows the window")
        window = shown[0]
        xdo("windowactivate", "--sync", window)
        xdo("key", "--window", window, "ctrl+q")
        check(lone.wait(timeout=BOUND) == 0, "Ctrl+Q without a tray host quits")

        # No session bus: the start runs on its own and shows its window.
        alone = run.start(DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/varnel-test-bus")
        check(bool(shell_env.wait_for(lambda: alone.poll() is None and windows(True), BOUND, 0.1)),
              "without a session bus Varnel starts and shows its window")
        return 0
    except (AssertionError, subprocess.TimeoutExpired) as e:
        print("FAILED:", e)
        return 1
    finally:
        run.stop_all()
        if watcher.poll() is None:
            watcher.terminate()
            watcher.wait()


if __name__ == "__main__":
    sys.exit(main())
