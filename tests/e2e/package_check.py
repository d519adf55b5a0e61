#!/usr/bin/env python3
"""Builds the Debian package from a build with CPack, unpacks it into a scratch
root with dpkg-deb -x and checks what it holds:

  its control fields, Depends computed from the programs' libraries and naming
  the DejaVu font packages, every package it names known to dpkg;
  lintian at its pedantic level: no error and no warning;
  exactly the files a user needs and no maintainer scripts, the programs
  stripped (no .comment either) and runnable, --help and --version;
  the manual pages (flicdump's naming every option of --help), the desktop
  entry, the AppStream metainfo (licence, release) and the icons;
  the licence (the copyright file in Debian's format, with LICENSE's text) and
  the changelogs;
  the thumbnailer, whose Exec line, run by hand, writes frame 1 of FLI;
  the MIME type, in a scratch XDG_DATA_HOME: FLI files get it whatever their
  name, with a desktop (GLib) and without (File::MimeInfo), and the desktop
  entry; FLC files stay video/x-flic, named .fli too; a file without a dot is
  opened with "zoetra --file" by the entry's Exec line, gio open and xdg-open
  without a desktop; nothing of the type is left once the package's file is
  gone.

    package_check.py --cpack CPACK --build BUILD_DIR --work DIR --fli FLI
"""

import argparse
import configparser
import glob
import gzip
import os
import re
import shlex
import shutil
import struct
import subprocess
import time
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from install_check import Failure, check, check_desktop_entry, check_transparency, png_header, run  # noqa: E402

METAINFO = "usr/share/metainfo/org.zoetra.zoetra.metainfo.xml"
MIME_PACKAGE = "usr/share/mime/packages/zoetra.xml"
THUMBNAILER = "usr/share/thumbnailers/zoetra.thumbnailer"
FLI_TYPE = "video/x-zoetra-fli"
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

FILES = {
    "usr/bin/zoetra",
    "usr/bin/flicdump",
    "usr/share/applications/zoetra.desktop",
    "usr/share/icons/hicolor/32x32/apps/zoetra.png",
    "usr/share/icons/hicolor/64x64/apps/zoetra.png",
    "usr/share/man/man1/zoetra.1.gz",
    "usr/share/man/man1/flicdump.1.gz",
    METAINFO,
    MIME_PACKAGE,
    THUMBNAILER,
    "usr/share/doc/zoetra/copyright",
    "usr/share/doc/zoetra/changelog.Debian.gz",
    "usr/share/doc/zoetra/changelog.gz",
    "usr/share/lintian/overrides/zoetra",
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
    check(fields.get("Recommends") == "libfile-mimeinfo-perl", "Recommends: %r" % fields.get("Recommends"))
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
        out = run(["readelf", "-S", "-W", path])
        check(out.returncode == 0 and b" .comment " not in out.stdout, "%s keeps a .comment section" % path)
        # --version prints and ends at once, without a display (zoetra opens
        # no window for it).
        out = run([path, "--version"], env=dict(os.environ, DISPLAY="", WAYLAND_DISPLAY=""), timeout=10)
        first = out.stdout.decode(errors="replace").split("\n")[0]
        check(out.returncode == 0 and re.match(r"^%s \(ZOETRA\) \d+(\.\d+)+$" % program, first)
              and b"MIT" in out.stdout and not out.stderr, "%s --version: %s" % (program, text(out)))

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


def help_options(root):
    """The options that flicdump --help lists (on standard output, exit 0)."""
    out = run([os.path.join(root, "usr", "bin", "flicdump"), "--help"], timeout=10)
    check(out.returncode == 0 and not out.stderr, "flicdump --help: %s" % text(out))
    options = re.findall(r"^\s+(?:-h, )?(--[a-z]+)", out.stdout.decode(), re.M)
    check(len(options) >= 7, "flicdump --help describes only %s" % options)
    return options


def check_man_pages(root):
    for page in ("zoetra", "flicdump"):
        path = os.path.join(root, "usr", "share", "man", "man1", page + ".1.gz")
        with gzip.open(path, "rt", encoding="utf-8") as f:
            source = f.read()
        check(source.startswith(".TH %s 1 " % page.upper()), "%s is not the %s(1) page" % (path, page))
        check(".SH NAME\n%s \\- " % page in source, "%s has no NAME section for %s" % (path, page))
        if page == "flicdump":
            for option in help_options(root):
                check(option.replace("-", "\\-") in source, "man flicdump does not describe %s" % option)
            for words in ("standard input", "bottom", "exclusive", "W H 0 0", "too many levels of symbolic links",
                          "is a directory", "not a regular file", "out of range (1 to 32,767)", "cannot be read"):
                check(words in source, "man flicdump does not say %r" % words)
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


def check_metainfo_licence(root):
    with open(os.path.join(root, METAINFO), encoding="utf-8") as f:
        xml = f.read()
    check("<project_license>MIT</project_license>" in xml, "the metainfo has no project_license MIT")
    check(re.search(r'<release version="[0-9.]+" date="\d{4}-\d\d-\d\d"', xml), "the metainfo has no release")
    check("<mediatype>%s</mediatype>" % FLI_TYPE in xml, "the metainfo does not provide %s" % FLI_TYPE)


def words(text):
    return re.sub(r"\s+", " ", text).strip()


def check_licence(root, version):
    """The copyright file in Debian's machine-readable format, Expat, with the
    text of LICENSE; the changelogs gzipped, the package's naming this version."""
    with open(os.path.join(root, "usr", "share", "doc", "zoetra", "copyright"), encoding="utf-8") as f:
        copyright = f.read()
    check(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
          "the copyright file is not in the machine-readable format")
    paragraphs = copyright.split("\n\n")
    files = [p for p in paragraphs if p.startswith("Files: *\n")]
    check(files and "Copyright: 2026 the ZOETRA developers" in files[0] and "License: Expat" in files[0],
          "the copyright file has no Files: * paragraph for the ZOETRA developers under Expat")
    licence = [p for p in paragraphs if p.startswith("License: Expat\n")]
    check(licence, "the copyright file has no Expat licence text")
    body = "\n".join(line[1:] if line != " ." else "" for line in licence[0].split("\n")[1:])
    with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
        upstream = f.read().split("\n\n", 2)[2]  # after the title and the copyright line
    check(words(body) == words(upstream), "the copyright file's licence text is not LICENSE's")
    with gzip.open(os.path.join(root, "usr", "share", "doc", "zoetra", "changelog.Debian.gz"), "rt") as f:
        changelog = f.read()
    check(re.match(r"^zoetra \(%s\) [a-z]+; urgency=[a-z]+\n\n  \* " % re.escape(version), changelog),
          "changelog.Debian does not begin with version %s:\n%s" % (version, changelog[:200]))
    check(re.search(r"\n -- [^<]+ <[^>]+>  \w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d [+-]\d{4}\n", changelog),
          "changelog.Debian has no trailer line")
    with gzip.open(os.path.join(root, "usr", "share", "doc", "zoetra", "changelog.gz"), "rt") as f:
        check("## %s " % version.split("-")[0] in f.read(), "the project's changelog has no entry for this version")


def check_lintian(deb):
    lintian = shutil.which("lintian")
    check(lintian, "lintian is not installed (Debian package lintian)")
    out = run([lintian, "-I", "-E", "--pedantic", deb], timeout=90)
    said = [line for line in out.stdout.decode(errors="replace").splitlines() if re.match(r"^[EW]: ", line)]
    check(out.returncode == 0 and not said, "lintian:\n%s" % text(out))


def check_scripts(deb, work):
    """Nothing runs at install or removal: what dpkg unpacks is all there is,
    and removing the package takes all of it."""
    control = os.path.join(work, "control")
    out = run(["dpkg-deb", "-e", deb, control])
    check(out.returncode == 0, "dpkg-deb -e: %s" % text(out))
    check(sorted(os.listdir(control)) == ["control", "md5sums"], "the package has maintainer files: %s"
          % sorted(os.listdir(control)))


def read_png(path):
    """(width, height, palette bytes, rows of indices) of an 8-bit indexed PNG."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG file" % path)
    pos, chunks = 8, {}
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunks[kind] = chunks.get(kind, b"") + data[pos + 8:pos + 8 + length]
        pos += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    check((depth, colour) == (8, 3), "%s is not 8-bit indexed (depth %d, colour type %d)" % (path, depth, colour))
    raw = zlib.decompress(chunks[b"IDAT"])
    rows, prev = [], bytes(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, cur = line[0], bytearray(line[1:])
        for x in range(width):
            a = cur[x - 1] if x else 0
            b, c = prev[x], prev[x - 1] if x else 0
            if kind == 1:
                cur[x] = (cur[x] + a) & 255
            elif kind == 2:
                cur[x] = (cur[x] + b) & 255
            elif kind == 3:
                cur[x] = (cur[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[x] = (cur[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(cur))
        prev = cur
    return width, height, chunks[b"PLTE"], rows


def check_thumbnailer(root, fli, work):
    """The thumbnailer's Exec line, run by hand as a file manager would, writes
    frame 1 scaled by a whole number: what flicdump's raw output holds."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(os.path.join(root, THUMBNAILER), encoding="utf-8")
    t = entry["Thumbnailer Entry"]
    check(t.get("TryExec") == "flicdump" and t.get("MimeType") == FLI_TYPE + ";",
          "the thumbnailer: TryExec=%r MimeType=%r" % (t.get("TryExec"), t.get("MimeType")))
    exec_line = t.get("Exec", "")
    for code in ("%i", "%o", "%s"):
        check(code in shlex.split(exec_line), "the thumbnailer's Exec %r has no %s" % (exec_line, code))
    bin_dir = os.path.join(root, "usr", "bin")
    raw = run([os.path.join(bin_dir, "flicdump"), "--frames", "1", fli], timeout=30)
    check(raw.returncode == 0, "flicdump --frames 1: %s" % text(raw))
    cx, cy = 320, 200
    check(len(raw.stdout) == cx * cy + 768, "the test animation is not 320 x 200")
    for size, scale in ((128, 3), (256, 2)):
        out_png = os.path.join(work, "thumb-%d.png" % size)
        args = [{"%i": fli, "%o": out_png, "%s": str(size)}.get(a, a) for a in shlex.split(exec_line)]
        out = run(args, env=dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", "")), timeout=30)
        check(out.returncode == 0, "the thumbnailer for %d: %s" % (size, text(out)))
        width, height, palette, rows = read_png(out_png)
        check((width, height) == (cx // scale, cy // scale), "the %d thumbnail is %dx%d" % (size, width, height))
        check(palette == raw.stdout[cx * cy:], "the thumbnail's palette is not the animation's")
        for y, row in enumerate(rows):
            src = raw.stdout[(y * scale + scale // 2) * cx:]
            check(row == bytes(src[x * scale + scale // 2] for x in range(width)),
                  "the %d thumbnail's row %d is not frame 1's" % (size, y))


def check_mime(root, fli, work):
    """In a scratch XDG_DATA_HOME holding the package's MIME file and desktop
    entry: FLI files are the program's type, whatever their name, and open
    with ZOETRA (with a desktop through GLib, without one through xdg-mime's
    File::MimeInfo); FLC files stay video/x-flic, named .fli too; without the
    file again, nothing of the type is left."""
    for tool in ("update-mime-database", "xdg-mime", "xdg-open", "gio", "update-desktop-database", "mimetype"):
        check(shutil.which(tool), "%s is not installed (shared-mime-info, xdg-utils, libglib2.0-bin, "
              "desktop-file-utils, libfile-mimeinfo-perl)" % tool)
    with open(os.path.join("/usr/share/mime/packages/freedesktop.org.xml"), encoding="utf-8") as f:
        shared = f.read()
    # The name is ZOETRA's own: neither a type nor an alias of the shared database.
    check('"%s"' % FLI_TYPE not in shared, "the shared MIME database already names %s" % FLI_TYPE)
    home = os.path.join(work, "xdg")
    os.makedirs(os.path.join(home, "mime", "packages"))
    os.makedirs(os.path.join(home, "applications"))
    os.makedirs(os.path.join(work, "config"))
    shutil.copy(os.path.join(root, MIME_PACKAGE), os.path.join(home, "mime", "packages"))
    desktop = os.path.join(home, "applications", "zoetra.desktop")
    shutil.copy(os.path.join(root, "usr", "share", "applications", "zoetra.desktop"), desktop)
    check(run(["update-mime-database", os.path.join(home, "mime")]).returncode == 0, "update-mime-database failed")
    check(run(["update-desktop-database", os.path.join(home, "applications")]).returncode == 0,
          "update-desktop-database failed")
    files = os.path.join(work, "files")
    os.makedirs(files)
    with open(fli, "rb") as f:
        data = f.read()
    flc = data[:4] + b"\x12\xaf" + data[6:]
    samples = {"clip.fli": data, "CLIP.FLI": data, "clip.flc": flc, "noname": data, "flc.fli": flc}
    for name, content in samples.items():
        with open(os.path.join(files, name), "wb") as f:
            f.write(content)
    # A zoetra of its own on PATH, which notes how it was started.
    stub_dir = os.path.join(work, "stub")
    os.makedirs(stub_dir)
    started = os.path.join(work, "started")
    with open(os.path.join(stub_dir, "zoetra"), "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s.part' && mv '%s.part' '%s'\n" % (started, started, started))
    os.chmod(os.path.join(stub_dir, "zoetra"), 0o755)
    base = {k: v for k, v in os.environ.items() if k not in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                                             "GNOME_DESKTOP_SESSION_ID", "XDG_CONFIG_DIRS")}
    base.update(XDG_DATA_HOME=home, XDG_DATA_DIRS="/usr/share", XDG_CONFIG_HOME=os.path.join(work, "config"),
                XDG_CONFIG_DIRS=os.path.join(work, "config"), HOME=work, PATH=stub_dir + ":" + os.environ["PATH"],
                DISPLAY=os.environ.get("DISPLAY", ":0"))
    # With a desktop xdg-mime asks GLib (gio), without one File::MimeInfo.
    desktops = {"GNOME": dict(base, XDG_CURRENT_DESKTOP="GNOME"), "no desktop": base}
    want = {"clip.fli": FLI_TYPE, "CLIP.FLI": FLI_TYPE, "clip.flc": "video/x-flic", "noname": FLI_TYPE,
            "flc.fli": "video/x-flic"}

    def filetype(name, env):
        out = run(["xdg-mime", "query", "filetype", os.path.join(files, name)], env=env, timeout=30)
        return out.stdout.decode().strip()

    for label, env in desktops.items():
        for name, mime in want.items():
            got = filetype(name, env)
            check(got == mime, "%s: xdg-mime query filetype %s: %r, expected %s" % (label, name, got, mime))
        out = run(["xdg-mime", "query", "default", FLI_TYPE], env=env, timeout=30)
        check(out.stdout.decode().strip() == "zoetra.desktop",
              "%s: the default for %s is %r" % (label, FLI_TYPE, text(out)))
    # What a launch runs, for a file without a dot: the desktop entry's own
    # Exec line, gio open, and xdg-open without a desktop all start zoetra
    # with --file and the file as named.
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop, encoding="utf-8")
    noname = os.path.join(files, "noname")
    expected = ["--file", noname]
    exec_args = [noname if a == "%f" else a for a in shlex.split(entry["Desktop Entry"]["Exec"])]
    check(exec_args == ["zoetra"] + expected, "the Exec line gives %r" % exec_args)
    for label, command in (("gio open", ["gio", "open", noname]), ("xdg-open without a desktop", ["xdg-open", noname])):
        if os.path.exists(started):
            os.remove(started)
        out = run(command, env=desktops["GNOME" if command[0] == "gio" else "no desktop"], timeout=30)
        check(poll_path(started, 10), "%s started no zoetra: %s" % (label, text(out)))
        with open(started) as f:
            args = f.read().splitlines()
        check(args == expected, "%s started zoetra with %r, expected %r" % (label, args, expected))
    # What the package's removal does: its file gone, the database rebuilt.
    os.remove(os.path.join(home, "mime", "packages", "zoetra.xml"))
    check(run(["update-mime-database", os.path.join(home, "mime")]).returncode == 0, "update-mime-database failed")
    got = filetype("clip.fli", desktops["GNOME"])
    check(got == "video/x-flic", "without the package clip.fli is %r" % got)
    left = [os.path.join(d, n) for d, _, names in os.walk(os.path.join(home, "mime")) for n in names
            if "zoetra" in n]
    check(not left, "the MIME database keeps %s" % left)


def poll_path(path, timeout):
    """True once path exists, within timeout seconds."""
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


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
    ap.add_argument("--fli", required=True, help="a 320 x 200 FLI animation")
    args = ap.parse_args()
    root = os.path.join(args.work, "root")
    try:
        shutil.rmtree(args.work, ignore_errors=True)
        os.makedirs(args.work)
        deb = build_package(args.cpack, args.build, args.work)
        fields = control_fields(deb)
        depends = check_control(fields)
        check_lintian(deb)
        check_scripts(deb, args.work)
        out = run(["dpkg-deb", "-x", deb, root])
        check(out.returncode == 0, "dpkg-deb -x: %s" % text(out))
        check_files(root)
        check_programs(root)
        check_man_pages(root)
        check_desktop_entry(os.path.join(root, "usr", "share", "applications", "zoetra.desktop"))
        check_metainfo(root)
        check_metainfo_licence(root)
        check_icons(root)
        check_licence(root, fields["Version"])
        check_thumbnailer(root, args.fli, args.work)
        check_mime(root, args.fli, args.work)
    except (Failure, OSError, subprocess.SubprocessError) as e:
        print("FAIL package: %s" % e, file=sys.stderr)
        return 1
    print("ok package %s\nDepends: %s" % (os.path.basename(deb), depends))
    return 0


if __name__ == "__main__":
    sys.exit(main())
