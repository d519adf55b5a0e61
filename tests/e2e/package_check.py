#!/usr/bin/env python3
"""Builds the Debian package from a build with CPack, unpacks it into a scratch
root with dpkg-deb -x and checks what it holds:

  its control fields, Depends computed from the programs' libraries and naming
  the DejaVu font packages, every package it names known to dpkg;
  exactly the files a user needs, the programs stripped and runnable;
  the manual pages, the desktop entry, the AppStream metainfo and the icons.

    package_check.py --cpack CPACK --build BUILD_DIR --work DIR
"""

import argparse
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from install_check import Failure, check, check_desktop_entry, check_transparency, png_header, run  # noqa: E402

METAINFO = "usr/share/metainfo/org.zoetra.zoetra.metainfo.xml"

FILES = {
    "usr/bin/zoetra",
    "usr/bin/flicdump",
    "usr/share/applications/zoetra.desktop",
    "usr/share/icons/hicolor/32x32/apps/zoetra.png",
    "usr/share/icons/hicolor/64x64/apps/zoetra.png",
    "usr/share/man/man1/zoetra.1.gz",
    "usr/share/man/man1/flicdump.1.gz",
    METAINFO,
}


def text(out):
    return (out.stdout + out.stderr).decode(errors="replace")


def build_package(cpack, build, work):
    out = run([cpack, "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work])
    check(out.returncode == 0, "cpack failed:\n%s" % text(out))
    debs = glob.glob(os.path.join(work, "zoetra_*.deb"))
    check(len(debs) == 1, "cpack left %d packages in %s: %s" % (len(debs), work, debs))
    return debs[0]


def control_fields(deb):
    out = run(["dpkg-deb", "--field", deb])
    check(out.returncode == 0, "dpkg-deb --field: %s" % text(out))
    fields = {}
    key = None
    for line in out.stdout.decode().splitlines():
        if line[:1] in (" ", "\t") and key:
            fields[key] += "\n" + line
        elif ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def check_control(fields):
    for key, want in {"Package": "zoetra", "Section": "video", "Architecture": None,
                      "Maintainer": None, "Version": None, "Description": None}.items():
        check(fields.get(key), "control has no %s field" % key)
        check(want is None or fields[key] == want, "control: %s: %s, expected %s" % (key, fields[key], want))
    check(re.match(r"^\d+(\.\d+)+-\d+$", fields["Version"]), "version %r is not <upstream>-<release>"
          % fields["Version"])
    check("\n" in fields["Description"], "the description has no long text")
    depends = {}
    for item in fields.get("Depends", "").split(","):
        m = re.match(r"^\s*([a-z0-9][a-z0-9+.-]*)\s*(\(.*\))?\s*$", item)
        check(m, "Depends: cannot read %r" % item)
        depends[m.group(1)] = m.group(2) or ""
    # What dpkg-shlibdeps computes carries the versions the programs were
    # linked against; a list written by hand would not.
    for lib in ("libsdl2-2.0-0", "libfreetype6", "libfontconfig1", "libc6"):
        check(lib in depends, "Depends lacks %s: %s" % (lib, fields.get("Depends")))
        check(depends[lib].startswith("(>="), "Depends: %s without a minimum version" % lib)
    for font in ("fonts-dejavu-core", "fonts-dejavu-extra"):
        check(font in depends, "Depends lacks %s: %s" % (font, fields.get("Depends")))
    # The machine that built it has every one of them: a misspelt name fails.
    for name in depends:
        out = run(["dpkg-query", "-W", "-f", "${Status}", name])
        check(out.returncode == 0 and b"installed" in out.stdout, "Depends names %s, which dpkg does not know"
              % name)
    return fields["Depends"]


def check_files(root):
    found = set()
    for dirpath, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(dirpath, name), root))
    check(found == FILES, "the package holds %s; missing %s, unexpected %s"
          % (sorted(found), sorted(FILES - found), sorted(found - FILES)))


def check_programs(root):
    for program in ("zoetra", "flicdump"):
        path = os.path.join(root, "usr", "bin", program)
        check(os.access(path, os.X_OK), "%s is not executable" % path)
        out = run(["file", "-b", path])
        check(out.returncode == 0 and b"ELF" in out.stdout and b", stripped" in out.stdout,
              "%s is not a stripped program: %s" % (path, text(out)))
        out = run(["ldd", path])
        check(out.returncode == 0 and b"not found" not in out.stdout, "ldd %s:\n%s" % (path, text(out)))

    flicdump = os.path.join(root, "usr", "bin", "flicdump")
    out = run([flicdump, "--rects", "#302"])
    check(out.returncode == 0 and len(out.stdout.splitlines()) > 1,
          "the installed flicdump cannot decode its sample: %s" % text(out))

    # zoetra on the headless display plays its sample until it is stopped; a
    # program that cannot start (a library, its resources) ends at once.
    env = dict(os.environ, ZOETRA_DISPLAY="headless")
    log = os.path.join(root, "..", "zoetra.log")
    with open(log, "wb") as f:
        p = subprocess.Popen([os.path.join(root, "usr", "bin", "zoetra"), "#302"], env=env,
                             stdout=f, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline and p.poll() is None:
            time.sleep(0.1)
        if p.poll() is not None:
            with open(log, "rb") as f:
                raise Failure("the installed zoetra ended with %s: %s" % (p.returncode, f.read().decode(errors="replace")))
    finally:
        if p.poll() is None:
            p.kill()
        p.wait(timeout=10)


def check_man_pages(root):
    for page in ("zoetra", "flicdump"):
        path = os.path.join(root, "usr", "share", "man", "man1", page + ".1.gz")
        with gzip.open(path, "rt", encoding="utf-8") as f:
            source = f.read()
        check(source.startswith(".TH %s 1 " % page.upper()), "%s is not the %s(1) page" % (path, page))
        check(".SH NAME\n%s \\- " % page in source, "%s has no NAME section for %s" % (path, page))
        man = shutil.which("man")
        if man:
            out = run([man, "--warnings", "-l", path], env=dict(os.environ, MANWIDTH="80", MAN_KEEP_STDERR="1"))
            check(out.returncode == 0 and not out.stderr.strip(), "man -l %s: %s" % (path, text(out)))


def check_metainfo(root):
    validate = shutil.which("appstreamcli")
    check(validate, "appstreamcli is not installed (Debian package appstream)")
    out = run([validate, "validate", "--no-net", os.path.join(root, METAINFO)])
    check(out.returncode == 0, "appstreamcli validate:\n%s" % text(out))
    # The tree as a whole: the metainfo's launchable names the desktop entry.
    out = run([validate, "validate-tree", "--no-net", root])
    check(out.returncode == 0, "appstreamcli validate-tree:\n%s" % text(out))


def check_icons(root):
    for size in (32, 64):
        png = os.path.join(root, "usr", "share", "icons", "hicolor", "%dx%d" % (size, size), "apps", "zoetra.png")
        check(png_header(png)[:2] == (size, size), "%s is not %dx%d" % (png, size, size))
        check_transparency(png)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cpack", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    root = os.path.join(args.work, "root")
    try:
        shutil.rmtree(args.work, ignore_errors=True)
        os.makedirs(args.work)
        deb = build_package(args.cpack, args.build, args.work)
        depends = check_control(control_fields(deb))
        out = run(["dpkg-deb", "-x", deb, root])
        check(out.returncode == 0, "dpkg-deb -x: %s" % text(out))
        check_files(root)
        check_programs(root)
        check_man_pages(root)
        check_desktop_entry(os.path.join(root, "usr", "share", "applications", "zoetra.desktop"))
        check_metainfo(root)
        check_icons(root)
    except (Failure, OSError, subprocess.SubprocessError) as e:
        print("FAIL package: %s" % e, file=sys.stderr)
        return 1
    print("ok package %s\nDepends: %s" % (os.path.basename(deb), depends))
    return 0


if __name__ == "__main__":
    sys.exit(main())
