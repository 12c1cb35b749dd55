"""Screenshots of every preset view, checked at known places for the colours the pages must
show there: the selected tile's outline, the pad's puck, lit and unlit progress bars, grey and
half-grey covers, the asleep moon, disabled slider knobs, selected chips, radio marks and
switches.

Each view is rendered by the program's own screenshot mode at its default size (960 x 700)
inside a private X server. Places are found from the pages' own landmarks (a cover's colour,
the pad's card) rather than from fixed coordinates wherever the frame around the pages could
move them. Exits 0 on success, 1 on failure."""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib

VIEWS = ("onboarding-1", "onboarding-2", "onboarding-3", "pack", "tune", "tune-mouse", "tune-volume",
         "tune-typing", "tune-return", "space", "settings", "off", "sleep", "permission-again")

INK = (0x0D, 0x0E, 0x10)
CARD = (0x16, 0x17, 0x1A)
TEXT = (0xF3, 0xF3, 0xF5)
KNOB_OFF = (0x56, 0x58, 0x5D)
UNLIT = (0x33, 0x35, 0x3B)
OAT = (0xC9, 0x9A, 0x64)          # "Oat Biscuit" cover background, the default sound
OAT_CAP = (0xF4, 0xDD, 0xB8)
OAT_OFF = (89, 89, 89)            # round(0.55 * luma) of OAT
OAT_ASLEEP = (145, 122, 95)       # half-way between OAT and OAT_OFF


def add_bytes(a, b):
    """Byte-wise sum modulo 256 of two equally long byte strings, carry-free on big integers."""
    n = len(a)
    x, y = int.from_bytes(a, "little"), int.from_bytes(b, "little")
    low, high = int.from_bytes(b"\x7f" * n, "little"), int.from_bytes(b"\x80" * n, "little")
    return (((x & low) + (y & low)) ^ ((x ^ y) & high)).to_bytes(n, "little")


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
        pos, idat = 8, b""
        while pos < len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            if kind == b"IHDR":
                self.w, self.h, depth, colour = struct.unpack(">IIBB", body[:10])
                assert depth == 8 and colour == 6, "expected 8-bit RGBA"
            elif kind == b"IDAT":
                idat += body
            pos += 12 + length
        raw = zlib.decompress(idat)
        stride = self.w * 4
        rows, prev = [], bytes(stride)
        for y in range(self.h):
            f = raw[y * (stride + 1)]
            line = raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
            if f == 2:
                line = add_bytes(line, prev)
            elif f == 1:
                out = bytearray(line)
                for i in range(4, stride, 4):
                    out[i:i + 4] = add_bytes(out[i:i + 4], out[i - 4:i])
                line = bytes(out)
            elif f in (3, 4):
                out = bytearray(line)
                for i in range(stride):
                    a = out[i - 4] if i >= 4 else 0
                    b = prev[i]
                    if f == 3:
                        out[i] = (out[i] + (a + b) // 2) & 255
                    else:
                        c = prev[i - 4] if i >= 4 else 0
                        p = a + b - c
                        pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                        out[i] = (out[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
                line = bytes(out)
            rows.append(line)
            prev = line
        self.rows = rows

    def px(self, x, y):
        x, y = int(round(x)), int(round(y))
        r = self.rows[y]
        return tuple(r[x * 4:x * 4 + 3])

    def find(self, colour, x0=0, y0=0, x1=None, y1=None):
        """The first pixel of exactly `colour`, scanning rows top-down in the region."""
        x1, y1 = x1 or self.w, y1 or self.h
        for y in range(y0, y1):
            for x in range(x0, x1):
                if self.px(x, y) == colour:
                    return x, y
        return None

    def count(self, colour, x0=0, y0=0, x1=None, y1=None, tol=0):
        x1, y1 = x1 or self.w, y1 or self.h
        n = 0
        for y in range(y0, y1):
            for x in range(x0, x1):
                if close(self.px(x, y), colour, tol):
                    n += 1
        return n

    def bbox(self, colour, x0, y0, x1, y1):
        xs, ys = [], []
        for y in range(y0, y1):
            for x in range(x0, x1):
                if self.px(x, y) == colour:
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def close(a, b, tol=6):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


class Checks:
    def __init__(self):
        self.problems = []

    def expect(self, ok, what):
        if not ok:
            self.problems.append(what)
        return ok

    def colour_at(self, img, view, x, y, colour, what, tol=6):
        got = img.px(x, y)
        return self.expect(close(got, colour, tol), f"{view}: {what} at ({x:.0f}, {y:.0f}) is {got}, expected {colour}")


def billboard_cover(img, colour=OAT):
    """Top-left of the billboard's cover: its top edge is the first row of the sound's colour,
    its left edge the first such pixel 20 rows lower (below the rounded corner)."""
    top = img.find(colour, 0, 60, img.w // 2, 200)
    if not top:
        return None
    left = img.find(colour, 0, top[1] + 20, img.w // 2, top[1] + 21)
    return (left[0], top[1]) if left else None


def check_pack(img, c):
    origin = c.expect(billboard_cover(img), "pack: no billboard cover in the default sound's colour")
    if not origin:
        return
    x0, y0 = origin
    # Walk down the middle of the cover past the billboard to the first tile's top edge.
    x = x0 + 50
    y = y0 + 20
    while y < img.h and img.px(x, y) == OAT:
        y += 1
    while y < img.h and img.px(x, y) != OAT:
        y += 1
    if not c.expect(y < img.h - 10, "pack: no first tile below the billboard"):
        return
    c.colour_at(img, "pack", x, y - 1, TEXT, "top outline of the tile in use")
    c.colour_at(img, "pack", x, y - 2, TEXT, "top outline of the tile in use")
    c.colour_at(img, "pack", x0 - 1, y + 40, TEXT, "left outline of the tile in use")
    c.colour_at(img, "pack", x0 - 2, y + 40, TEXT, "left outline of the tile in use")
    c.expect(img.count(TEXT, 0, y0, img.w, y0 + 60, tol=0) > 100, "pack: no \"In use\" pill on the billboard")


def check_grey_cover(img, c, view, colour, moon):
    spot = billboard_cover(img, colour)
    if not c.expect(spot, f"{view}: no billboard cover in {colour}"):
        return
    c.expect(img.find(OAT, 0, 60, img.w, spot[1] + 150) is None,
             f"{view}: the billboard still shows the awake colour")
    moon_pixels = img.count(OAT_CAP, 0, spot[1], img.w // 2, spot[1] + 200)
    if moon:
        c.expect(moon_pixels > 60, f"{view}: no moon on the billboard ({moon_pixels} cap-coloured pixels)")
    else:
        c.expect(moon_pixels == 0, f"{view}: awake cap colour on a switched-off billboard")


def pad(img, view, c):
    """The pad's outer box: its card-coloured inside (rows that are mostly card) grown by its
    1-pt outline."""
    rows = [y for y in range(130, 560) if sum(img.px(x, y) == CARD for x in range(0, 370, 3)) > 60]
    if not c.expect(rows, f"{view}: no pad"):
        return None
    mid = (rows[0] + rows[-1]) // 2
    cols = [x for x in range(0, 370) if img.px(x, mid) == CARD]
    x0, y0, x1, y1 = cols[0] - 1, rows[0] - 1, cols[-1] + 1, rows[-1] + 1
    c.expect(abs((x1 - x0 + 1) - 330) <= 2 and abs((y1 - y0 + 1) - 290) <= 2,
             f"{view}: pad is {x1 - x0 + 1} x {y1 - y0 + 1}, expected 330 x 290")
    return x0, y0, x1, y1


def check_puck(img, c, view, x, y):
    box = pad(img, view, c)
    if not box:
        return None
    x0, y0, x1, y1 = box
    w, h = x1 - x0 + 1, y1 - y0 + 1
    px, py = x0 + 22 + x * (w - 44), y1 + 1 - 22 - y * (h - 44)
    c.colour_at(img, view, px, py, TEXT, "pad puck")
    c.colour_at(img, view, px + 5, py, TEXT, "pad puck")
    # The halo: white at alpha 31 over the card.
    halo = tuple(round(ch + (255 - ch) * 31 / 255) for ch in CARD)
    c.colour_at(img, view, px, py - 14, halo, "puck halo", tol=8)
    return box


def right_strip_text(img, y0, y1):
    """`text`-coloured pixels in the column of switches and radio marks at the right edge."""
    return img.count(TEXT, img.w - 110, y0, img.w - 20, y1)


def check(view, img, c):
    c.expect((img.w, img.h) == (960, 700), f"{view}: image is {img.w} x {img.h}")
    if view.startswith("onboarding-") or view == "permission-again":
        step = {"onboarding-1": 0, "onboarding-2": 1, "onboarding-3": 2}.get(view)
        for bar in range(3):
            where = (48 + 32 * bar + 13, 50)
            if step is None:
                c.colour_at(img, view, *where, INK, f"no progress bar {bar + 1}")
            else:
                c.colour_at(img, view, *where, TEXT if bar <= step else UNLIT, f"progress bar {bar + 1}")
        if view == "onboarding-1":
            c.expect(img.find(OAT, 40, 100, 200, 400), "onboarding-1: no starter tile of the first sound")
    elif view == "pack":
        check_pack(img, c)
    elif view == "off":
        check_grey_cover(img, c, view, OAT_OFF, moon=False)
    elif view == "sleep":
        check_grey_cover(img, c, view, OAT_ASLEEP, moon=True)
    elif view == "tune":
        check_puck(img, c, view, 0.48, 0.5)
        c.expect(right_strip_text(img, 400, 540) < 60, "tune: a mouse switch is on by default")
    elif view == "tune-mouse":
        c.expect(right_strip_text(img, 400, 540) > 400, "tune-mouse: the \"Click sounds\" switch is not on")
    elif view == "space":
        box = check_puck(img, c, view, 0.0, 0.25)
        if box:
            chips = img.count(TEXT, box[0], box[3] + 30, box[2], box[3] + 80)
            c.expect(chips > 300, f"space: no selected preset chip ({chips} light pixels)")
    elif view == "tune-volume":
        knobs = img.count(KNOB_OFF, img.w // 2, 100, img.w, 500)
        c.expect(knobs > 100, f"tune-volume: no disabled slider knobs ({knobs} pixels)")
    elif view == "tune-typing":
        on = right_strip_text(img, 130, 460)
        c.expect(on > 4 * 400, f"tune-typing: fewer than four switches on ({on} light pixels)")
    elif view == "tune-return":
        dots = right_strip_text(img, 130, 260)
        c.expect(100 < dots < 1200, f"tune-return: no selected radio mark ({dots} light pixels)")
    elif view == "settings":
        c.colour_at(img, view, 26 + 165, 240, CARD, "access card")
        on = right_strip_text(img, 280, 420)
        c.expect(on > 2 * 400, f"settings: the two menu-bar switches are not on ({on} light pixels)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--varnel", required=True)
    parser.add_argument("--keep", help="folder to keep the screenshots in")
    parser.add_argument("views", nargs="*", default=VIEWS)
    args = parser.parse_args()
    out = args.keep or tempfile.mkdtemp(prefix="varnel-shots-")
    os.makedirs(out, exist_ok=True)
    c = Checks()
    for view in args.views:
        path = os.path.join(out, view + ".png")
        if os.path.exists(path):
            os.remove(path)
        run = subprocess.run([args.varnel, "--screenshot", path, "--view", view], capture_output=True,
                             text=True, timeout=120)
        if not c.expect(os.path.exists(path), f"{view}: no screenshot written (exit {run.returncode})\n{run.stderr}"):
            continue
        check(view, Image(path), c)
    for p in c.problems:
        print("FAIL: " + p)
    print(f"{len(args.views)} views, {len(c.problems)} problems" + (f", kept in {out}" if args.keep else ""))
    return 1 if c.problems else 0


if __name__ == "__main__":
    sys.exit(main())
