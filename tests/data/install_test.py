#!/usr/bin/env python3
"""`cmake --install` into a temporary prefix and into a DESTDIR: the installed tree holds
exactly the program and its desktop files, the icons have their sizes, the program runs
from there, and the desktop entry and metainfo pass the freedesktop.org validators.

A validator that is not installed is reported as skipped (exit 77) after every other check
has passed; nothing is skipped silently.
Usage: install_test.py --build <build dir> --version <x.y.z>
"""
import argparse
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

APP_ID = "app.varnel.Varnel"
SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
EXPECTED = sorted(
    ["bin/varnel",
     f"share/applications/{APP_ID}.desktop",
     f"share/metainfo/{APP_ID}.metainfo.xml",
     f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
     "share/man/man1/varnel.1.gz",
     "share/doc/varnel/copyright",
     "share/doc/varnel/changelog.gz"]
    + [f"share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in SIZES])

problems, skipped = [], []


def check(ok, message):
    print(("ok: " if ok else "FAIL: ") + message)
    if not ok:
        problems.append(message)


def tree(root):
    out = []
    for folder, _, files in os.walk(root):
        for f in files:
            out.append(os.path.relpath(os.path.join(folder, f), root))
    return sorted(out)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def install(build, prefix, destdir=None):
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir:
        env["DESTDIR"] = destdir
    p = subprocess.run(["cmake", "--install", build, "--prefix", prefix], env=env,
                       capture_output=True, text=True, timeout=300)
    check(p.returncode == 0, f"cmake --install --prefix {prefix}"
          + (f" with DESTDIR" if destdir else "") + (f": {p.stderr.strip()}" if p.returncode else ""))


def validate(tool, argv, what):
    if shutil.which(tool) is None:
        skipped.append(f"{tool} is not installed: {what} not validated")
        return
    p = subprocess.run([tool, *argv], capture_output=True, text=True, timeout=120)
    output = (p.stdout + p.stderr).strip()
    check(p.returncode == 0, f"{tool} passes {what}" + (f":\n{output}" if p.returncode else ""))
    if output:
        print(output)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="varnel-install-")
    try:
        # A prefix given at install time.
        prefix = os.path.join(work, "prefix")
        install(args.build, prefix)
        got = tree(prefix)
        check(got == EXPECTED, "the installed tree is exactly the program and its desktop files"
              + ("" if got == EXPECTED else f"\n  missing {sorted(set(EXPECTED) - set(got))}"
                 f"\n  extra {sorted(set(got) - set(EXPECTED))}"))

        # DESTDIR stages the same tree below the prefix, touching nothing outside it.
        stage = os.path.join(work, "stage")
        install(args.build, "/usr", destdir=stage)
        staged = tree(os.path.join(stage, "usr"))
        check(staged == EXPECTED and tree(stage) == ["usr/" + f for f in EXPECTED],
              "DESTDIR stages the tree below the prefix")

        for s in SIZES:
            path = os.path.join(prefix, f"share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png")
            check(os.path.exists(path) and png_size(path) == (s, s), f"the {s} px icon is {s} x {s}")
        svg = os.path.join(prefix, f"share/icons/hicolor/scalable/apps/{APP_ID}.svg")
        try:
            root = ET.parse(svg).getroot()
            check(root.tag.endswith("svg") and root.get("viewBox") == "0 0 44 44",
                  "the scalable icon is an SVG on the status icon's 44 x 44 grid")
        except (ET.ParseError, OSError) as e:
            check(False, f"the scalable icon parses: {e}")

        desktop = os.path.join(prefix, f"share/applications/{APP_ID}.desktop")
        text = open(desktop, encoding="utf-8").read() if os.path.exists(desktop) else ""
        for line in ["Exec=varnel", f"Icon={APP_ID}", "Type=Application", "Name=Varnel"]:
            check(line + "\n" in text, f"the desktop entry has {line}")
        metainfo = os.path.join(prefix, f"share/metainfo/{APP_ID}.metainfo.xml")
        try:
            comp = ET.parse(metainfo).getroot()
            check(comp.findtext("id") == APP_ID, "the metainfo id is the application id")
            check(comp.find(f"launchable[@type='desktop-id']").text == f"{APP_ID}.desktop",
                  "the metainfo launches the desktop entry")
            release = comp.find("releases/release")
            check(release is not None and release.get("version") == args.version,
                  f"the metainfo has release notes for {args.version}")
            check(len(comp.findall("screenshots/screenshot/image")) >= 3, "the metainfo names screenshots")
            check(comp.find("content_rating") is not None, "the metainfo has a content rating")
        except (ET.ParseError, OSError, AttributeError) as e:
            check(False, f"the metainfo parses: {e}")

        man = os.path.join(prefix, "share/man/man1/varnel.1.gz")
        page = gzip.open(man, "rt").read() if os.path.exists(man) else ""
        check(page.startswith(".TH VARNEL 1") and "--hidden" in page.replace("\\-", "-"),
              "the manual page is compressed roff naming the options")

        binary = os.path.join(prefix, "bin/varnel")
        p = subprocess.run([binary, "--version"], capture_output=True, text=True, timeout=60)
        check(p.returncode == 0 and p.stdout == f"Varnel {args.version}\n",
              f"the installed program answers --version ({p.stdout.strip()!r})")

        validate("desktop-file-validate", [desktop], "the desktop entry")
        validate("appstreamcli", ["validate", "--no-net", metainfo], "the metainfo")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if problems:
        return 1
    for s in skipped:
        print("SKIPPED:", s)
    return 77 if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
