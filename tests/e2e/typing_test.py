"""End-to-end: typing in another application is heard.

Varnel runs with a finished onboarding and the Return accent on; an xterm has the focus
and receives a known rhythm of key presses; the null sink's monitor is recorded and the
sounds in it are counted and timed against the keys:
  - one press and one release sound per key, Shift included, none for auto-repeats of a
    held key;
  - the Return accent on the Return press (a sound far longer than a key's);
  - silence after "Turn Off" in the status menu, sound again after "Turn On", and the
    settings file written with each change.
Exits 0 on success, 1 on failure, 77 while the program lacks what the test needs."""

import os
import statistics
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
    "play_ding_on_return": True,
    "keep_running_in_tray": True,
}


def tap(at, key, hold=200):
    return [(at, "down", key), (at + hold, "up", key)]


# (ms, down/up, keysym); every step of it should sound once.
RHYTHM = (
    tap(0, "a") + tap(500, "s") + tap(1000, "d") + tap(1500, "f")
    + [(2000, "down", "Shift_L")] + tap(2300, "a") + [(2800, "up", "Shift_L")]
    # Held until the accent has faded, so that the release is heard on its own.
    + tap(3300, "Return", hold=1000)
    # Held well past the auto-repeat delay (660 ms on this server).
    + tap(5000, "j", hold=1800)
    + tap(7300, "k")
)
ACCENT_STEP = RHYTHM.index((3300, "down", "Return"))
LETTERS = tap(0, "g") + tap(500, "h") + tap(1000, "l")


def check_phase(name, sent, found, should_sound, offset, problems):
    """Every step that should sound has exactly one onset near it; there are no others."""
    times = [t for t, _, _ in sent]
    hits = harness.match(times, found, offset)
    start, end = times[0] + offset - 0.2, times[-1] + offset + 0.4
    claimed = set()
    for (t, what, key), h, want in zip(sent, hits, should_sound):
        if want and len(h) != 1:
            problems.append(f"{name}: {key} {what} gave {len(h)} sounds, expected 1")
        if not want and h:
            problems.append(f"{name}: {key} {what} gave {len(h)} sounds, expected none")
        claimed.update(h)
    stray = [o for o in found if start <= o[0] <= end and o not in claimed]
    for o in stray:
        problems.append(f"{name}: unexpected sound at {o[0]:.3f} s ({o[1]:.0f} dB)")
    return hits


def switch_sound(s, label, enabled, problems):
    """Chooses the menu entry and waits for the settings file to follow."""
    s.click(label)
    if not s.wait_setting("enabled", enabled):
        problems.append(f"the settings file does not say \"enabled\": {str(enabled).lower()} after {label}")


def run(args):
    """One session; returns the problems found and the number of dropouts in the recording."""
    problems = []
    with harness.Session(args.varnel, args.tools, SETTINGS, keep=args.keep) as s:
        s.focus_typing_target()
        if not s.wait_until_heard():
            raise Failure("no sound came back for a key press\n" + s.log("varnel"))
        s.focus_typing_target()
        rec = s.record("typing")
        time.sleep(0.3)

        on = s.keys(RHYTHM)
        if not s.autorepeat:
            problems.append("the X server does not repeat held keys, so holding one proves nothing")
        time.sleep(1.0)
        switch_sound(s, "Turn Off", False, problems)
        time.sleep(0.5)
        off = s.keys(LETTERS)
        time.sleep(0.8)
        switch_sound(s, "Turn On", True, problems)
        time.sleep(1.0)
        again = s.keys(LETTERS)
        time.sleep(1.0)
        found, (dropouts, dropped_ms) = harness.analyse(args.tools, rec.stop())
        found = harness.audible(found)
        if not s.alive():
            problems.append("Varnel exited during the test\n" + s.log("varnel"))

        sounding = [True] * len(RHYTHM)
        offset = harness.align([t for t, _, _ in on], found, sounding)
        if offset is None:
            raise Failure("nothing was heard while typing")
        hits = check_phase("sound on", on, found, sounding, offset, problems)
        check_phase("turned off", off, found, [False] * len(LETTERS), offset, problems)
        # The output may have paused while the sound was off; line the last phase up on its own.
        again_offset = harness.align([t for t, _, _ in again], found, [True] * len(LETTERS), near=offset)
        check_phase("turned on again", again, found, [True] * len(LETTERS),
                    offset if again_offset is None else again_offset, problems)

        presses = [h[0][2] for (t, what, key), h in zip(on, hits)
                   if what == "down" and len(key) == 1 and len(h) == 1]
        accent = hits[ACCENT_STEP]
        if presses and len(accent) == 1:
            typical = statistics.median(presses)
            if accent[0][2] < max(3 * typical, 150):
                problems.append(f"Return sounded for {accent[0][2]:.0f} ms, a key for {typical:.0f} ms:"
                                " no accent heard")
        latencies = [h[0][0] - t - offset for (t, _, _), h in zip(on, hits) if len(h) == 1]
        print(f"{len(found)} sounds heard; their delays after the keys spread over"
              f" {1000 * (max(latencies) - min(latencies)):.1f} ms" if latencies else "no sounds matched")
        if dropouts:
            print(f"note: {dropouts} dropouts in the recording ({dropped_ms:.1f} ms of zeros inside sounds)")
        if problems:
            print("onsets (s, dB, ms):")
            for o in found:
                print(f"  {o[0]:.3f} {o[1]:.1f} {o[2]:.0f}")
            print("keys sent (s, on the recording's clock):")
            for t, what, key in on + off + again:
                print(f"  {t + offset:.3f} {what} {key}")
    return problems, dropouts


def main():
    args = harness.command_line()
    code = harness.relaunch_in_private_env(__file__, args)
    if code is not None:
        return code
    try:
        problems, dropouts = run(args)
        attempt = 1
        while problems and dropouts and attempt < 4:
            # The audio threads were starved (the recording has gaps of zeros, seen with the
            # null sink even on an idle machine). A gap over a key's first milliseconds hides
            # that key's onset, so a miss in such a recording proves nothing: try again.
            for p in problems:
                print(f"try {attempt}: " + p)
            print("The recording has dropouts; trying once more")
            problems, dropouts = run(args)
            attempt += 1
    except Failure as e:
        problems = [str(e)]
    return harness.report(problems)


if __name__ == "__main__":
    sys.exit(main())
