"""End-to-end: the output pauses while nothing is heard, and sound comes back by itself.

Varnel runs as in the typing test, with an xterm to type into and the null sink's monitor
recorded:
  - a few seconds after the last sound the sound server holds Varnel's stream corked;
  - a key pressed then is heard, whole: as loud as keys typed in a run;
  - after the sound server restarts (killed, back a second later) keys typed 2 s after its
    return are heard, without anything done to Varnel; once while the output was paused
    for idleness and once while keys were sounding.
Exits 0 on success, 1 on failure, 77 while the program lacks what the test needs."""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Failure  # noqa: E402

SETTINGS = {
    "onboarding_done": True,
    "heard_every_app": True,
    "permission_asked": True,
    "enabled": True,
    "keep_running_in_tray": True,
}
IDLE_S = 3.0  # Varnel pauses its output after this much silence


def varnel_corked():
    """'yes' or 'no' as the server reports Varnel's stream, None when it has none."""
    out = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True).stdout
    for block in out.split("Sink Input #")[1:]:
        if 'application.name = "Varnel"' in block:
            for line in block.splitlines():
                if line.strip().startswith("Corked:"):
                    return line.split(":", 1)[1].strip()
    return None


def heard(s, tools, steps, settle=0.8):
    """Records while the steps are typed; returns the onsets found and the steps as sent."""
    rec = s.record("keys")
    time.sleep(0.3)
    sent = s.keys(steps)
    time.sleep(settle)
    return harness.audible(harness.onsets(tools, rec.stop())), sent


def presses(sent, found):
    """The onset each press caused (None when it caused none), lined up on the first."""
    times = [t for t, what, _ in sent if what == "down"]
    offset = harness.align(times, found, [True] * len(times))
    if offset is None:
        return [None] * len(times)
    return [h[0] if h else None for h in harness.match(times, found, offset)]


def run(args):
    problems = []
    restart = os.environ.get("VARNEL_TEST_RESTART_AUDIO")
    with harness.Session(args.varnel, args.tools, SETTINGS, keep=args.keep) as s:
        s.focus_typing_target()
        if not s.wait_until_heard():
            raise Failure("no sound came back for a key press\n" + s.log("varnel"))

        # Keys in a run: how loud a key is while the stream plays.
        letters = "asdfghjk"
        run_steps = [step for i, k in enumerate(letters) for step in ((i * 150, "down", k), (i * 150 + 60, "up", k))]
        found, sent = heard(s, args.tools, run_steps)
        in_run = [o[1] for o in presses(sent, found) if o]
        if len(in_run) < len(letters) - 1:
            raise Failure(f"only {len(in_run)} of {len(letters)} keys in a run were heard")
        typical = statistics.median(in_run)

        # Each key after a pause long enough for the output to pause first.
        for i, key in enumerate("qwe"):
            if not harness.wait_for(lambda: varnel_corked() == "yes", IDLE_S + 10):
                problems.append(f"the stream is not corked {IDLE_S + 10:.0f} s after the last sound"
                                f" (server says: {varnel_corked()})")
                break
            found, sent = heard(s, args.tools, [(0, "down", key), (60, "up", key)])
            onset = presses(sent, found)[0]
            if onset is None:
                problems.append(f"key {i + 1} after the output paused was not heard")
            elif onset[1] < typical - 6:
                problems.append(f"key {i + 1} after the output paused peaked at {onset[1]:.1f} dB,"
                                f" keys in a run at {typical:.1f} dB: its start was cut")

        if not restart:
            problems.append("the test environment cannot restart its sound server")
            return problems
        for while_playing in (False, True):
            name = "while keys sounded" if while_playing else "while paused"
            if while_playing:
                s.keys([(0, "down", "z"), (40, "up", "z")])
            subprocess.run(["bash", restart, "1"], check=True, timeout=60)
            time.sleep(2.0)
            s.focus_typing_target()
            found, sent = heard(s, args.tools, run_steps)
            got = [o for o in presses(sent, found) if o]
            if len(got) < len(letters) - 1:
                problems.append(f"after a server restart {name}: {len(got)} of {len(letters)} keys heard"
                                " 2 s after the server came back\n" + s.log("varnel"))
        if not s.alive():
            problems.append("Varnel exited during the test\n" + s.log("varnel"))
    return problems


def main():
    args = harness.command_line()
    code = harness.relaunch_in_private_env(__file__, args)
    if code is not None:
        return code
    try:
        problems = run(args)
    except Failure as e:
        problems = [str(e)]
    return harness.report(problems)


if __name__ == "__main__":
    sys.exit(main())
