#!/usr/bin/env python3
"""The build's boundaries, checked from outside.

includes: for each target of the layers, the preprocessor is asked for every
header that is private to another layer (or test-only), with exactly the
include folders the target compiles with; it must not find one. A header that
the target uses must be found (so that a wrong table cannot pass by finding nothing).
The tree is also read for the two ways around the include folders: a path
with "..", and the window core's core/ including its controls/.

symbols: the shipped programs must define no symbol that a test-only library
defines, and no test hook by name; with --absent, no function whose name
matches either (the seams that only the test libraries call, which the
linker drops from a program linked with --gc-sections).
"""
import argparse
import os
import re
import subprocess
import sys

TEST_HOOK_NAMES = re.compile(r"KernelTest|ForTesting|zoetra::pm::test::|zoetra::drv::SetTestDriver|zoetra::drv::headless::TestSide")


def read_table(path):
    targets, private = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            kind, _, rest = line.rstrip("\n").partition(" ")
            if kind == "target":
                name, control, dirs = (rest.split(" ", 2) + [""])[:3]
                targets[name] = (control, [d for d in dirs.split("|") if d])
            elif kind == "private":
                header, _, owners = rest.partition("=")
                private[header] = {o for o in owners.split(",") if o}
    return targets, private


def preprocess(compiler, dirs, header, work):
    probe = os.path.join(work, "probe.cpp")
    with open(probe, "w", encoding="utf-8") as f:
        f.write('#include "%s"\n' % header)
    cmd = [compiler, "-std=c++20", "-E", "-o", os.devnull] + ["-I" + d for d in dirs] + [probe]
    r = subprocess.run(cmd, capture_output=True, text=True)
    # Found is found, even where what the header includes in turn is not.
    missing = re.search(r"probe\.cpp:1:\d+: fatal error: %s: No such file" % re.escape(header), r.stderr)
    return r.returncode == 0 or missing is None, r.stderr


def read_tree(source):
    """Includes that leave the include folders: "../" paths anywhere in the
    program's and platform's code, and core/ reaching controls/."""
    faults = []
    inc = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
    for top in ("app", "control", "player", "flic", "platform", "tools", "resources"):
        for root, _, files in os.walk(os.path.join(source, top)):
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(root, name)
                rel = os.path.relpath(path, source)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for n, line in enumerate(f, 1):
                        m = inc.match(line)
                        if not m:
                            continue
                        what = m.group(1)
                        if ".." in what.split("/"):
                            faults.append("%s:%d: includes %s, outside the include folders" % (rel, n, what))
                        if rel.startswith("platform/pm/core/") and what.startswith("controls/"):
                            faults.append("%s:%d: the core includes %s of the controls above it" % (rel, n, what))
    return faults


def check_includes(args):
    targets, private = read_table(args.table)
    os.makedirs(args.work, exist_ok=True)
    faults = []
    if not targets or not private:
        faults.append("the table %s names no targets or no headers" % args.table)
    for target, (control, dirs) in sorted(targets.items()):
        found, err = preprocess(args.compiler, dirs, control, args.work)
        if not found:
            faults.append("%s: its own header %s is not found:\n%s" % (target, control, err))
        for header, owners in sorted(private.items()):
            if target in owners:
                continue
            found, _ = preprocess(args.compiler, dirs, header, args.work)
            if found:
                faults.append("%s can include %s, which is private to %s" %
                              (target, header, ", ".join(sorted(owners)) or "the tests"))
    faults += read_tree(args.source)
    for f in faults:
        print("boundaries: " + f, file=sys.stderr)
    if not faults:
        print("boundaries: %d targets reach no private header of another layer (%d headers)" %
              (len(targets), len(private)))
    return 1 if faults else 0


def functions(nm, path):
    r = subprocess.run([nm, "--defined-only", "-C", path], capture_output=True, text=True)
    out = []
    for line in r.stdout.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in "TtWw":
            out.append(parts[2])
    return out


def defined(nm, path, strong_only):
    r = subprocess.run([nm, "--defined-only", "--extern-only", path], capture_output=True, text=True)
    if r.returncode != 0:
        print("boundaries: %s %s failed: %s" % (nm, path, r.stderr), file=sys.stderr)
        sys.exit(1)
    out = set()
    for line in r.stdout.splitlines():
        parts = line.split()
        if len(parts) < 3:
            continue
        kind, name = parts[-2], parts[-1]
        # Weak symbols are the inline functions and templates that any object
        # may carry (std::vector's members, ...): only what a library itself
        # defines counts.
        if strong_only and kind not in "TDBRG":
            continue
        out.add(name)
    return out


def demangle(names):
    r = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    return r.stdout.splitlines() if r.returncode == 0 else list(names)


def check_symbols(args):
    test_only = {}
    for archive in args.test_only:
        for name in defined(args.nm, archive, True):
            test_only[name] = os.path.basename(archive)
    faults = []
    if not test_only:
        faults.append("the test-only libraries define no symbols: %s" % " ".join(args.test_only))
    for program in args.program:
        symbols = defined(args.nm, program, False)
        if not symbols:
            faults.append("%s defines no symbols (stripped?)" % program)
        shared = sorted(s for s in symbols if s in test_only)
        for mangled, plain in zip(shared, demangle(shared)):
            faults.append("%s holds %s of the test-only %s" % (os.path.basename(program), plain, test_only[mangled]))
        for plain in demangle(sorted(symbols)):
            if TEST_HOOK_NAMES.search(plain):
                faults.append("%s holds the test hook %s" % (os.path.basename(program), plain))
        for pattern in args.absent:
            for plain in functions(args.nm, program):
                if re.search(pattern, plain):
                    faults.append("%s holds %s, which only the test libraries call" % (os.path.basename(program), plain))
    for f in sorted(set(faults)):
        print("boundaries: " + f, file=sys.stderr)
    if not faults:
        print("boundaries: %s hold none of the %d symbols of the test-only libraries" %
              (" and ".join(os.path.basename(p) for p in args.program), len(test_only)))
    return 1 if faults else 0


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="what", required=True)
    inc = sub.add_parser("includes")
    inc.add_argument("--compiler", required=True)
    inc.add_argument("--table", required=True)
    inc.add_argument("--work", required=True)
    inc.add_argument("--source", required=True)
    sym = sub.add_parser("symbols")
    sym.add_argument("--nm", required=True)
    sym.add_argument("--test-only", action="append", default=[])
    sym.add_argument("--program", action="append", default=[])
    sym.add_argument("--absent", action="append", default=[])
    args = ap.parse_args()
    return check_includes(args) if args.what == "includes" else check_symbols(args)


if __name__ == "__main__":
    sys.exit(main())
