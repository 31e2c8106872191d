#!/usr/bin/env python3
"""Proves that a rewrite of the end-to-end cases (a conversion to fragments, a harness change)
leaves every case as it was: prepares every case of an older revision with that revision's
own harness and every case of the working tree with its harness, natively, and compares the
resulting case folders byte for byte (files, folders, link targets, mode bits), the
environment each program would run in, and the items each case comes to (tags, attributes,
lines: what it runs and expects).

    compare_prepared.py --build-dir build/native --rev main

Exit status: 0 no difference, 1 a difference (listed), 2 the comparison could not run.
"""

import argparse
import difflib
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import vxcase  # noqa: E402

# Run in a child process with a tree's own vxcase.py: prepares each case into OUT/<n>/ and
# writes OUT/cases.json with the outcome, environment and items of each.
PREPARE = r'''
import argparse, json, os, shutil, sys
tree, build, out = sys.argv[1:4]
sys.path.insert(0, os.path.join(tree, "tests", "e2e"))
import vxcase
args = argparse.Namespace(build_dir=build, source_dir=tree, mode="native", tmp=out,
                          keep=False, hex=False, expect_failure=False)
top = os.path.join(tree, "tests", "e2e")
paths = []
for sub in ("cases", "selftest"):
    for d, _, files in os.walk(os.path.join(top, sub)):
        paths += [os.path.join(d, f) for f in files if f.endswith(".case")]
result = {}
for n, path in enumerate(sorted(paths)):
    rel = os.path.relpath(path, top)
    entry = result[rel] = {}
    case = None
    try:
        case = vxcase.Case(path, vxcase.NativeMode(args), args)
        entry["items"] = [[it.tag, sorted(it.attrs.items()), it.lines, it.inline]
                          for it in case.items]
        _, env = case.prepare()
        entry["env"] = sorted([k.decode("utf-8", "surrogateescape"),
                               v.decode("utf-8", "surrogateescape").replace(case.dir, "<CASE>")]
                              for k, v in env.items())
        os.rename(case.dir, os.path.join(out, str(n)))
        entry["folder"] = str(n)
        entry["dir"] = case.dir
    except (vxcase.CaseError, vxcase.Skip) as e:
        entry["outcome"] = "%s: %s" % (type(e).__name__, e)
        if case is not None and getattr(case, "dir", None):
            shutil.rmtree(case.dir, onerror=vxcase.make_writable)
with open(os.path.join(out, "cases.json"), "w") as f:
    json.dump(result, f)
'''


def prepare(tree, build, out):
    os.makedirs(out)
    r = subprocess.run([sys.executable, "-c", PREPARE, tree, build, out])
    if r.returncode != 0:
        raise SystemExit(2)
    with open(os.path.join(out, "cases.json")) as f:
        return json.load(f)


def listing(folder, case_dir):
    """Every entry below folder: kind, mode bits and content or link target. The case
    folder's own path, wherever it occurs (also as the program names it, with '\\'), reads
    <CASE>."""
    names = [(case_dir.encode(), b"<CASE>"), (case_dir.replace("/", "\\").encode(), b"<CASE>")]
    found = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            rel = os.path.relpath(path, folder)
            st = os.lstat(path)
            if os.path.islink(path):
                found[rel] = ("link", os.readlink(path).replace(case_dir, "<CASE>"))
            elif os.path.isdir(path):
                found[rel] = ("folder", oct(st.st_mode & 0o7777))
            else:
                with open(path, "rb") as f:
                    data = f.read()
                for name, mark in names:
                    data = data.replace(name, mark)
                found[rel] = ("file", oct(st.st_mode & 0o7777), data)
    return found


def compare(old, new, old_out, new_out):
    problems = []
    for rel in sorted(set(old) | set(new)):
        a, b = old.get(rel), new.get(rel)
        if a is None or b is None:
            problems.append("%s: only in the %s tree" % (rel, "new" if a is None else "old"))
            continue
        for key in ("outcome", "env", "items"):
            x, y = a.get(key) or [], b.get(key) or []
            if x != y:
                n = next((n for n, (i, j) in enumerate(zip(x, y)) if i != j), min(len(x), len(y)))
                problems.append("%s: the %s differ from entry %d on:\n  old %r\n  new %r"
                                % (rel, key, n, x[n:n + 1], y[n:n + 1]))
        if "folder" in a and "folder" in b:
            la = listing(os.path.join(old_out, a["folder"]), a["dir"])
            lb = listing(os.path.join(new_out, b["folder"]), b["dir"])
            for path in sorted(set(la) | set(lb)):
                x, y = la.get(path), lb.get(path)
                if x == y:
                    continue
                if x and y and x[0] == y[0] == "file" and x[1] == y[1]:
                    lines = difflib.unified_diff(vxcase.visible(x[2]), vxcase.visible(y[2]),
                                                 "old", "new", lineterm="", n=1)
                    problems.append("%s: %s differs:\n%s" % (rel, path, "\n".join(lines)))
                else:
                    problems.append("%s: %s differs:\n  old %r\n  new %r"
                                    % (rel, path, x and x[:2], y and y[:2]))
    return problems


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build-dir", required=True, help="the native build folder")
    p.add_argument("--rev", required=True, help="the revision to compare the working tree with")
    args = p.parse_args(argv[1:])
    build = os.path.abspath(args.build_dir)
    work = tempfile.mkdtemp(prefix="vxcompare-")
    try:
        old_tree = os.path.join(work, "tree")
        os.makedirs(old_tree)
        archive = subprocess.run(["git", "-C", SOURCE, "archive", args.rev, "tests/e2e",
                                  "install"], stdout=subprocess.PIPE)
        if archive.returncode != 0:
            return 2
        subprocess.run(["tar", "-x", "-C", old_tree], input=archive.stdout, check=True)
        old = prepare(old_tree, build, os.path.join(work, "old"))
        new = prepare(SOURCE, build, os.path.join(work, "new"))
        problems = compare(old, new, os.path.join(work, "old"), os.path.join(work, "new"))
        prepared = sum(1 for e in new.values() if "folder" in e)
        if problems:
            print("\n".join(problems))
            print("%d differences in %d cases" % (len(problems), len(new)))
            return 1
        print("no difference: %d cases (%d prepared, %d refused alike)"
              % (len(new), prepared, len(new) - prepared))
        return 0
    finally:
        shutil.rmtree(work, onerror=vxcase.make_writable)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
