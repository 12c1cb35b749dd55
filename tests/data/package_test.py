#!/usr/bin/env python3
"""The Debian package made by CPack: its file list, its dependencies (computed from the
program's shared libraries) and lintian's verdict (no errors; warnings are printed).

Packs from the build directory it is given, into a temporary folder. Without dpkg-deb,
dpkg-shlibdeps or lintian it says which is missing and exits 77 (skipped).
Usage: package_test.py --build <build dir> --version <x.y.z>
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

APP_ID = "app.varnel.Varnel"
SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
FILES = sorted(
    ["./usr/bin/varnel",
     f"./usr/share/applications/{APP_ID}.desktop",
     f"./usr/share/metainfo/{APP_ID}.metainfo.xml",
     f"./usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
     "./usr/share/man/man1/varnel.1.gz",
     "./usr/share/doc/varnel/copyright",
     "./usr/share/doc/varnel/changelog.gz"]
    + [f"./usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in SIZES])

problems = []


def check(ok, message):
    print(("ok: " if ok else "FAIL: ") + message)
    if not ok:
        problems.append(message)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    missing = [t for t in ("dpkg-deb", "dpkg-shlibdeps", "lintian") if shutil.which(t) is None]
    if missing:
        print("SKIPPED: not installed: " + ", ".join(missing) + " (tools/setup.sh installs them)")
        return 77

    work = tempfile.mkdtemp(prefix="varnel-package-")
    try:
        p = subprocess.run(["cpack", "--config", os.path.join(args.build, "CPackConfig.cmake"),
                            "-B", work], capture_output=True, text=True, timeout=900)
        check(p.returncode == 0, "cpack made the package" + ("" if p.returncode == 0 else ":\n" + p.stdout + p.stderr))
        debs = [f for f in os.listdir(work) if f.endswith(".deb")]
        check(len(debs) == 1, f"one .deb was written ({debs})")
        if len(debs) != 1:
            return 1
        deb = os.path.join(work, debs[0])
        check(debs[0].startswith(f"varnel_{args.version}_"), f"the package is named {debs[0]}")

        listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True,
                                 check=True).stdout.splitlines()
        files = sorted(line.split()[-1] for line in listing if not line.startswith("d"))
        check(files == FILES, "the package holds exactly the program and its desktop files"
              + ("" if files == FILES else f"\n  missing {sorted(set(FILES) - set(files))}"
                 f"\n  extra {sorted(set(files) - set(FILES))}"))
        owners = {line.split()[1] for line in listing}
        check(owners == {"root/root"}, f"every file belongs to root ({owners})")

        fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Version", "Depends"],
                                capture_output=True, text=True, check=True).stdout
        print(fields.strip())
        depends = next((l for l in fields.splitlines() if l.startswith("Depends:")), "")
        for lib in ("libc6", "libsdl2", "libsystemd0", "libzstd1", "libpng16"):
            check(lib in depends, f"the package depends on {lib}")

        p = subprocess.run(["lintian", "--tag-display-limit", "0", deb], capture_output=True,
                           text=True, timeout=900)
        report = (p.stdout + p.stderr).strip()
        print("lintian:\n" + (report or "(nothing to report)"))
        errors = [l for l in report.splitlines() if l.startswith("E:")]
        check(not errors, f"lintian reports no errors ({len(errors)})")
        warnings = [l for l in report.splitlines() if l.startswith("W:")]
        print(f"lintian warnings: {len(warnings)}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
