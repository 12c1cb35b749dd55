"""Shared pieces of the window tests that run the real program under tools/test-env.sh."""
import argparse
import os
import subprocess
import time

SKIP = 77


def arguments():
    """The tests' command line, or None when the environment cannot run them (skip)."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--varnel", required=True)
    parser.add_argument("--tray-tool", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("needs tools/test-env.sh (X server and session bus)")
        return None
    if subprocess.run(["which", "xdotool"], capture_output=True).returncode != 0:
        print("xdotool missing")
        return None
    return args


def wait_for(predicate, timeout, step=0.02):
    """Polls until predicate() is true or the time is up; returns its last value."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()
