"""Interactive: choosing a sound on the Sound page by clicking its tile.

Varnel runs with a finished onboarding on the Sound page; the pointer is moved onto the
fourth tile of the catalogue ("Domino Drop", pack 3) and clicked by injected input. Checked:
the settings file is written with that sound as the key sound, and the preview burst is heard
on the sound server's null sink right after the click (and nothing before it: mouse click
sounds are off). Exits 0 on success, 1 on failure, 77 while the program lacks what the test
needs."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402
from harness import Failure  # noqa: E402

SETTINGS = {
    "onboarding_done": True,
    "heard_every_app": True,
    "permission_asked": True,
    "enabled": True,
    "play_mouse_clicks": False,
}
CHOSEN = "builtin:oreo"

# The fourth tile's cover in a 960 x 700 window: the page starts 26 pt from the left with
# tiles (908 - 60) / 7 wide and 10 apart, and the grid 45 pt below the 206-pt billboard.
TILE = (480, 369)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=15).stdout


def run(args):
    problems = []
    with harness.Session(args.varnel, args.tools, SETTINGS, keep=args.keep) as s:
        ids = xdotool("search", "--sync", "--name", "^Varnel$").split()
        if not ids:
            raise Failure("the Varnel window did not appear\n" + s.log("varnel"))
        win = ids[-1]
        xdotool("windowactivate", "--sync", win)
        time.sleep(1.5)  # first frames drawn, the default sound loaded
        if s.settings().get("active_switch") == CHOSEN:
            raise Failure("the chosen sound was already selected before the click")

        # Hover first, as a user would: the page loads the sound ahead of the click.
        xdotool("mousemove", "--window", win, str(TILE[0] - 20), str(TILE[1]))
        time.sleep(0.6)
        rec = s.record("click")
        time.sleep(0.5)
        # The recorder starts a little after it is asked to, so times in the recording run
        # early against this clock: "before the click" leaves a quarter of a second of room.
        clicked_at = time.monotonic() - rec.started
        xdotool("mousemove", "--window", win, str(TILE[0]), str(TILE[1]), "click", "1")
        time.sleep(1.6)
        found = harness.onsets(args.tools, rec.stop())

        if not s.wait_setting("active_switch", CHOSEN, timeout=5):
            problems.append(f"settings file has active_switch {s.settings().get('active_switch')!r}, "
                            f"expected {CHOSEN!r}")
        if (s.settings() or {}).get("enabled") is not True:
            problems.append("settings file does not have the sound switched on")
        before = [o for o in found if o[0] < clicked_at - 0.25]
        after = [o for o in found if clicked_at - 0.25 <= o[0] <= clicked_at + 1.5]
        if before:
            problems.append(f"{len(before)} sounds before the click: {before}")
        # Five key presses and their releases; quiet releases may merge into their press.
        if len(after) < 4:
            problems.append(f"{len(after)} sounds after the click, expected the preview burst "
                            f"(five keys): {found}")
        if not s.alive():
            problems.append("Varnel exited\n" + s.log("varnel"))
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
