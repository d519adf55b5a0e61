#!/usr/bin/env python3
"""Installs a build into a fresh prefix, stripped as a package would be, and
checks what a desktop needs from it:

  bin/zoetra and bin/flicdump, still carrying their resources;
  share/applications/zoetra.desktop, valid, offering video/x-zoetra-fli;
  share/mime/packages/zoetra.xml (that type, a sub-class of video/x-flic) and
  share/thumbnailers/zoetra.thumbnailer;
  share/icons/hicolor/{32x32,64x64}/apps/zoetra.png of those sizes, with clear
  and opaque pixels, drawn from the program's own icon resource.

    install_check.py --cmake CMAKE --build BUILD_DIR --work DIR
"""

import argparse
import configparser
import os
import shutil
import struct
import subprocess
import sys


class Failure(Exception):
    pass


def check(cond, message):
    if not cond:
        raise Failure(message)


def run(args, **kw):
    kw.setdefault("timeout", 60)
    return subprocess.run(args, capture_output=True, **kw)


def png_header(path):
    """(width, height, bit depth, colour type) of a PNG file."""
    with open(path, "rb") as f:
        head = f.read(33)
    check(len(head) == 33 and head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR",
          "%s is not a PNG file" % path)
    return struct.unpack(">IIBB", head[16:26])


def check_transparency(png):
    """The icon's picture has clear pixels (the desktop shows through around
    the drum) and opaque ones: its masks were read the right way round."""
    convert = "/usr/bin/convert" if os.access("/usr/bin/convert", os.X_OK) else shutil.which("convert")
    if not convert:
        print("note: ImageMagick is not installed; the icon's transparency is not checked")
        return
    out = run([convert, png, "-alpha", "extract", "-format", "%[fx:minima] %[fx:maxima]", "info:"])
    check(out.returncode == 0, "convert %s: %s" % (png, out.stderr.decode(errors="replace")))
    lo, hi = (float(v) for v in out.stdout.split())
    check(lo == 0 and hi == 1, "%s: alpha from %g to %g; the icon should have clear and opaque pixels" % (png, lo, hi))


def check_desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    check(entry.has_section("Desktop Entry"), "no [Desktop Entry] group in %s" % path)
    d = entry["Desktop Entry"]
    want = {"Type": "Application", "Name": "ZOETRA", "Exec": "zoetra --file %f", "Icon": "zoetra",
            "Terminal": "false", "Categories": "AudioVideo;Video;Player;", "MimeType": "video/x-zoetra-fli;"}
    for key, value in want.items():
        check(d.get(key) == value, "%s: %s=%r, expected %r" % (path, key, d.get(key), value))
    check(d.get("Comment"), "%s has no Comment" % path)
    validate = shutil.which("desktop-file-validate")
    if validate:
        out = run([validate, path])
        check(out.returncode == 0 and not out.stdout.strip(),
              "desktop-file-validate: %s" % (out.stdout + out.stderr).decode(errors="replace"))
    else:
        print("note: desktop-file-validate is not installed (desktop-file-utils); not validated")


def check_mime_known():
    """The system's MIME database has to know video/x-flic, the parent of the
    program's own type; Debian's shared-mime-info defines it with *.fli and
    *.flc."""
    packages = "/usr/share/mime/packages"
    if not os.path.isdir(packages):
        print("note: no shared MIME database on this machine")
        return
    for name in os.listdir(packages):
        with open(os.path.join(packages, name), encoding="utf-8", errors="replace") as f:
            text = f.read()
        if 'type="video/x-flic"' in text:
            print("video/x-flic is defined in %s/%s" % (packages, name))
            return
    raise Failure("the shared MIME database does not define video/x-flic")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cmake", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    prefix = os.path.join(args.work, "prefix")
    try:
        shutil.rmtree(args.work, ignore_errors=True)
        os.makedirs(args.work)
        out = run([args.cmake, "--install", args.build, "--prefix", prefix, "--strip"])
        check(out.returncode == 0, "cmake --install failed:\n%s" % (out.stdout + out.stderr).decode(errors="replace"))

        for program in ("zoetra", "flicdump"):
            path = os.path.join(prefix, "bin", program)
            check(os.path.isfile(path) and os.access(path, os.X_OK), "%s is not installed" % path)
        flicdump = os.path.join(prefix, "bin", "flicdump")
        out = run([flicdump, "--null", "#302"])
        check(out.returncode == 0, "the installed flicdump cannot play its own sample: %s"
              % out.stderr.decode(errors="replace"))

        check_desktop_entry(os.path.join(prefix, "share", "applications", "zoetra.desktop"))
        for path in (("mime", "packages", "zoetra.xml"), ("thumbnailers", "zoetra.thumbnailer")):
            path = os.path.join(prefix, "share", *path)
            check(os.path.isfile(path), "%s is not installed" % path)
        out = run(["update-mime-database", os.path.join(prefix, "share", "mime")])
        check(out.returncode == 0, "update-mime-database refuses the installed type: %s"
              % (out.stdout + out.stderr).decode(errors="replace"))

        iconpng = os.path.join(args.build, "tools", "iconpng", "zoetra_iconpng")
        for size in (32, 64):
            png = os.path.join(prefix, "share", "icons", "hicolor", "%dx%d" % (size, size), "apps", "zoetra.png")
            check(os.path.isfile(png), "%s is not installed" % png)
            width, height, depth, colour = png_header(png)
            check((width, height, depth, colour) == (size, size, 8, 6),
                  "%s is %dx%d, depth %d, colour type %d (want %dx%d RGBA)"
                  % (png, width, height, depth, colour, size, size))
            check_transparency(png)
            # The stripped program still carries the icon it was drawn from.
            if os.access(iconpng, os.X_OK):
                again = os.path.join(args.work, "again-%d.png" % size)
                out = run([iconpng, os.path.join(prefix, "bin", "zoetra"), str(size), again])
                check(out.returncode == 0, "no icon in the installed zoetra: %s" % out.stderr.decode(errors="replace"))
                with open(png, "rb") as a, open(again, "rb") as b:
                    check(a.read() == b.read(), "the installed icon is not the one in the installed zoetra")

        check_mime_known()
    except (Failure, OSError, subprocess.SubprocessError) as e:
        print("FAIL install: %s" % e, file=sys.stderr)
        return 1
    print("ok install (into %s)" % prefix)
    return 0


if __name__ == "__main__":
    sys.exit(main())
