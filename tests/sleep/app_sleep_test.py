#!/usr/bin/env python3
"""The real program: a recording started from an input puts the sound to sleep and
stopping it wakes it, as the status menu shows; the global shortcut, pressed through XTest
with the focus elsewhere, turns the sound off and on and the settings file follows.

Runs inside tools/test-env.sh (X server with a window manager, session bus, sound server).
Usage: app_sleep_test.py --varnel <binary> --tray-tool <varnel-e2e-tray>
"""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell"))
import shell_env  # noqa: E402


def read_settings(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def labels(tray_tool, env):
    out = subprocess.run([tray_tool, "labels"], env=env, capture_output=True, text=True, timeout=15)
    return out.stdout if out.returncode == 0 else ""


def has_label(tray_tool, env, label):
    """Whether the status menu holds an entry called `label` (lines read "<id> <label>")."""
    return any(line.split(" ", 1)[1:] == [label] for line in labels(tray_tool, env).splitlines())


def pactl(*args):
    return subprocess.run(["pactl", *args], capture_output=True, text=True).stdout.strip()


def main():
    args = shell_env.arguments()
    if args is None:
        return shell_env.SKIP
    sink = os.environ.get("VARNEL_TEST_SINK")
    if not sink or subprocess.run(["pactl", "info"], capture_output=True).returncode != 0:
        print("needs the test environment's sound server")
        return shell_env.SKIP

    work = tempfile.mkdtemp(prefix="varnel-sleep-")
    settings = os.path.join(work, "settings.json")
    with open(settings, "w", encoding="utf-8") as f:
        json.dump({"onboarding_done": True, "hotkey_label": "Ctrl + Alt + K"}, f)
    env = dict(os.environ, VARNEL_SETTINGS=settings, XDG_CONFIG_HOME=work)

    # A stand-in microphone; the server moves unpinned recordings onto a new input, so the
    # environment's monitor reader is put back on the monitor.
    module = pactl("load-module", "module-null-source", "source_name=varnel_app_mic")
    if not module:  # PipeWire's PulseAudio service: a virtual source stands in
        module = pactl("load-module", "module-null-sink", "media.class=Audio/Source/Virtual",
                       "sink_name=varnel_app_mic", "channel_map=front-left,front-right")
    pactl("set-default-source", sink + ".monitor")
    for line in pactl("list", "short", "source-outputs").splitlines():
        pactl("move-source-output", line.split("\t")[0], sink + ".monitor")

    watcher = subprocess.Popen([args.tray_tool, "watcher"], stdout=subprocess.PIPE, env=env)
    varnel = recorder = None
    try:
        if watcher.stdout.readline().strip() != b"watching":
            print("the stand-in watcher did not start")
            return 1
        varnel = subprocess.Popen([args.varnel], env=env)
        if not shell_env.wait_for(lambda: has_label(args.tray_tool, env, "Turn Off"), 30, step=0.2):
            print("no status item with the sound on:", labels(args.tray_tool, env))
            return 1

        # Microphone: asleep while another program records, awake when it stops.
        recorder = subprocess.Popen(["parecord", "-d", "varnel_app_mic", "--raw", "/dev/null"])
        started = time.monotonic()
        if not shell_env.wait_for(lambda: has_label(args.tray_tool, env, "Wake"), 30, step=0.1):
            print("recording did not put the sound to sleep:", labels(args.tray_tool, env))
            return 1
        print("asleep %.2f s after the recording started" % (time.monotonic() - started))
        recorder.terminate()
        recorder.wait(timeout=10)
        stopped = time.monotonic()
        if not shell_env.wait_for(lambda: has_label(args.tray_tool, env, "Sleep"), 30, step=0.1):
            print("stopping the recording did not wake the sound:", labels(args.tray_tool, env))
            return 1
        print("awake %.2f s after the recording stopped" % (time.monotonic() - stopped))

        # The shortcut, with the focus on the root window (not Varnel's).
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+k"], check=True)
        if not shell_env.wait_for(lambda: has_label(args.tray_tool, env, "Turn On"), 30, step=0.1):
            print("the shortcut did not turn the sound off:", labels(args.tray_tool, env))
            return 1
        if not shell_env.wait_for(lambda: (read_settings(settings) or {}).get("enabled") is False, 30):
            print("the settings file did not follow:", read_settings(settings))
            return 1
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+k"], check=True)
        if not shell_env.wait_for(lambda: (read_settings(settings) or {}).get("enabled") is True, 30):
            print("the second press did not turn the sound on:", read_settings(settings))
            return 1
        print("the shortcut turned the sound off and on")
        return 0
    finally:
        for p in (recorder, varnel, watcher):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
        if module:
            pactl("unload-module", module)


if __name__ == "__main__":
    sys.exit(main())
