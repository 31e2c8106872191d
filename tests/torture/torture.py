#!/usr/bin/env python3
"""Allocation-failure run ("torture"): replays end-to-end cases with the torture build, the
first run with no allocation failing (the baseline), then with allocation 1, 2, 3, ... of the
program failing in turn, until a run ends without reaching the failing allocation. Every run
must end as the failing site documents (sites.txt), under ASan with no error and no leak, and
release its command lock.

    torture.py --build-dir build/torture SCENARIO...         every allocation of each
    torture.py --build-dir build/torture SCENARIO --at N     one run, shown in full
    torture.py --build-dir build/torture SCENARIO --census   every allocation and its rule
    torture.py --list

Exit status: 0 every run ended as documented, 1 a run did not, 2 a scenario or rule is
malformed.
"""

import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import vxcase  # noqa: E402

SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
CASES = os.path.join(SOURCE, "tests", "e2e", "cases")

ABORT = "\n障害によりチェックが中断しました。トレースログをご確認ください。\n\n".encode("cp932")
TRACE_START = b"\nThe error occurred when the trace log processing was started.\n\n"

# Exit codes of the sanitizers, apart from every exit code a program of the suite can give.
ASAN_EXIT, LSAN_EXIT = 86, 87
SANITIZER_ENV = {
    b"ASAN_OPTIONS": b"detect_leaks=1:halt_on_error=1:exitcode=%d" % ASAN_EXIT,
    b"LSAN_OPTIONS": b"exitcode=%d" % LSAN_EXIT,
}


class Malformed(Exception):
    pass


# ---------------------------------------------------------------- scenarios and sites

def load_scenarios():
    """scenarios.txt: "name  case-path  what it covers" per line."""
    scenarios = {}
    with open(os.path.join(HERE, "scenarios.txt"), encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split(None, 2)
            if len(parts) < 2 or not parts[1].endswith(".case"):
                raise Malformed("scenarios.txt line %d: name, case path, note" % n)
            scenarios[parts[0]] = os.path.join(CASES, parts[1])
    return scenarios


class Rule:
    """A line of sites.txt. Its chain is the function and its callers, outermost last; each
    caller is either the next frame out ("<") or any frame further out ("<<")."""

    def __init__(self, pattern, outcome, why, lineno):
        self.links = [("<", pattern.split("<")[0])]
        for direct, name in re.findall(r"<(<?)([^<]+)", pattern[len(self.links[0][1]):]):
            self.links.append(("<<" if direct else "<", name))
        self.chain = [name for _, name in self.links]
        self.pattern = pattern
        self.outcome = outcome
        self.why = why
        self.lineno = lineno

    def matches(self, frames, i):
        if frames[i] != self.chain[0]:
            return False
        pos = i
        for how, caller in self.links[1:]:
            if how == "<":
                pos += 1
                if pos >= len(frames) or frames[pos] != caller:
                    return False
            else:
                pos += 1
                while pos < len(frames) and frames[pos] != caller:
                    pos += 1
                if pos == len(frames):
                    return False
        return True

    def __str__(self):
        return "%s (sites.txt line %d: %s)" % (self.pattern, self.lineno, self.why)


NONE_FAILED = Rule("(none)", "same", "no allocation failed", 0)
DEFAULT = Rule("*", "abort", "no documented exception: a memory failure ends the check with "
               "-1 and the abort text", 0)


def load_sites():
    """sites.txt: "function[<caller...]  outcome  why" per line."""
    rules = []
    with open(os.path.join(HERE, "sites.txt"), encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split(None, 2)
            if len(parts) < 3:
                raise Malformed("sites.txt line %d: function, outcome, why" % n)
            outcome = parts[1]
            for alternative in outcome.split("|"):
                if alternative.split("+")[0] not in OUTCOMES or \
                        any(extra not in EXTRAS for extra in alternative.split("+")[1:]):
                    raise Malformed("sites.txt line %d: unknown outcome %r" % (n, outcome))
            rules.append(Rule(parts[0], outcome, parts[2].strip(), n))
    return rules


def rule_for(rules, frames):
    """The rule of the innermost frame that has one, and that frame's index; frames start at
    the allocation's caller. Of several lines for one frame, the one naming the most callers
    holds (the first of those in the file)."""
    for i in range(len(frames)):
        found = [rule for rule in rules if rule.matches(frames, i)]
        if found:
            # The line that names the most callers is the most particular one.
            return max(found, key=lambda rule: len(rule.chain)), i
    return DEFAULT, len(frames)


# ---------------------------------------------------------------- outcomes

class Run:
    def __init__(self, code, out, err, log, lock_left):
        self.code = code
        self.out = out
        self.err = err
        self.failed_at = None       # the allocation number that failed, None: none did
        self.frames = []            # offsets of its stack, the caller first
        self.stacks = []            # census: (number, offsets) of every allocation
        self.count = None
        self.lock_left = lock_left
        for line in log.splitlines():
            words = line.split()
            if words[0] == "fail":
                self.failed_at = int(words[1])
                self.frames = [int(w, 16) for w in words[2:]]
            elif words[0] == "alloc":
                self.stacks.append((int(words[1]), [int(w, 16) for w in words[2:]]))
            elif words[0] == "count":
                self.count = int(words[1])


def same(run, base):
    if run.code != base.code:
        return "exit code %d, the run without failure gave %d" % (run.code, base.code)
    if run.out != base.out:
        return "the console differs from the run without failure"
    return None


def abort(run, base, before=b""):
    if run.code != -1:
        return "exit code %d, expected -1" % run.code
    if not run.out.endswith(ABORT) or run.out.count(ABORT) != 1:
        return "the console does not end with the abort text (once)"
    head = run.out[:-len(ABORT)]
    if not head.startswith(before) or not base.out.startswith(head[len(before):]):
        return "the console before the abort text is not the start of the run without failure"
    return None


def trace_start(run, base):
    return abort(run, base, TRACE_START)


def exits(codes):
    """An end without the abort text, with one of the exit codes."""
    def check(run, base):
        if run.code not in codes:
            return "exit code %d, expected %s" % (run.code, " or ".join(map(str, codes)))
        if ABORT in run.out:
            return "the console holds the abort text"
        return None
    return check


OUTCOMES = {"same": same, "abort": abort, "trace-start": trace_start,
            # a refusal told by a console message (-9999), or the driver's check that could not
            # be started: the run goes on to its end message
            "refused": exits((-1,)),
            "findings": exits((1,)), "clean": exits((0, 1))}
# "+lock-left": the command lock may survive the run (its release is the failing step).
EXTRAS = ("lock-left",)


def judge(run, base, rules, names):
    """None when the run ended as the rule of its failing site documents; otherwise what is
    wrong."""
    if run.code in (ASAN_EXIT, LSAN_EXIT) or b"Sanitizer" in run.err:
        return "the sanitizer reported an error"
    rule = rule_for(rules, names)[0]
    wrong = []
    for alternative in rule.outcome.split("|"):
        kind, extras = alternative.split("+")[0], alternative.split("+")[1:]
        problem = OUTCOMES[kind](run, base)
        if problem is None and run.lock_left and "lock-left" not in extras:
            problem = "the command lock file was left behind"
        if problem is None:
            return None
        wrong.append("%s: %s" % (alternative, problem))
    return "; ".join(wrong)


# ---------------------------------------------------------------- symbols

def base_name(demangled):
    """The plain function name of an addr2line -C line; a lambda counts as its function."""
    name = demangled.replace("(anonymous namespace)::", "")
    depth = 0
    for i, c in enumerate(name):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0:
            name = name[:i]
            break
    name = re.sub(r"<.*>", "", name)
    return name.split()[-1].split("::")[-1] if name.split() else demangled


class Symbols:
    def __init__(self, exe):
        self.exe = exe
        self.names = {}

    def lookup(self, offsets):
        want = sorted(set(o for o in offsets if o not in self.names))
        if want:
            out = subprocess.run(["addr2line", "-f", "-C", "-e", self.exe],
                                 input="".join("%x\n" % o for o in want).encode(),
                                 stdout=subprocess.PIPE, check=True).stdout.decode()
            lines = out.splitlines()
            for n, o in enumerate(want):
                self.names[o] = base_name(lines[2 * n])
        return [self.names[o] for o in offsets]


# ---------------------------------------------------------------- one scenario

class Scenario:
    def __init__(self, name, path, args):
        self.name = name
        self.args = args
        self.case = vxcase.Case(path, vxcase.NativeMode(args), args)
        self.item = self.case.one("run")
        if self.item is None or self.case.all("parallel") or self.case.all("hold"):
            raise Malformed("%s: a scenario runs one program, without <parallel> or <hold>"
                            % path)
        _, self.env = self.case.prepare()
        self.dir = self.case.dir
        self.snapshot = self.dir + ".orig"
        shutil.copytree(self.dir, self.snapshot, symlinks=True)
        program = self.item.attr("program")
        self.exe = os.path.realpath(os.path.join(self.dir, "root", "bin", program + ".exe"))
        self.lock = os.path.join(self.dir, "root", "trace", program + ".flg")
        self.symbols = Symbols(self.exe)
        self.log = os.path.join(os.path.dirname(self.dir), os.path.basename(self.dir) + ".log")

    def run(self, fail):
        """One run on a fresh copy of the case folder; fail 0 is the census. A run that is
        killed for taking too long gets one more try: a loaded machine may stall one, while a
        program that hangs at an allocation hangs there every time."""
        for _ in range(2):
            run = self.run_once(fail)
            if not run.timed_out:
                break
        return run

    def run_once(self, fail):
        shutil.rmtree(self.dir, onerror=vxcase.make_writable)
        shutil.copytree(self.snapshot, self.dir, symlinks=True)
        if os.path.exists(self.log):
            os.remove(self.log)
        env = dict(self.env)
        env.update(SANITIZER_ENV)
        # The fixed pauses (the 100 ms child poll, delete retries) only cost time here.
        env.setdefault(b"VXAUDIT_SLEEP_SCALE", b"100")
        env[b"VXAUDIT_TORTURE_FAIL"] = str(fail).encode()
        env[b"VXAUDIT_TORTURE_LOG"] = self.log.encode()
        proc = self.case.start(self.item, env)
        timeout = float(self.item.attr("timeout", "60"))
        timed_out = False
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            # What still runs tells where it hangs: the program, or a program it started.
            ps = subprocess.run(["ps", "-o", "pid,ppid,stat,wchan:24,args", "-s", str(proc.pid)],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout
            vxcase.kill(proc)
            out, err = proc.communicate()
            err += b"\n(killed after %g s, twice; its processes were:\n%s)" % (timeout, ps)
            timed_out = True
        code = proc.returncode
        if code == 255:
            code = -1
        log = ""
        if os.path.exists(self.log):
            with open(self.log) as f:
                log = f.read()
        run = Run(code, out, err, log, os.path.exists(self.lock))
        run.timed_out = timed_out
        return run

    def cleanup(self):
        for path in (self.dir, self.snapshot):
            if os.path.exists(path):
                shutil.rmtree(path, onerror=vxcase.make_writable)
        if os.path.exists(self.log):
            os.remove(self.log)

    def report(self, n, run, base, rules, names, wrong):
        rule = rule_for(rules, names)[0]
        lines = ["%s: %s, allocation %d: %s" % ("FAILED" if wrong else "ok", self.name, n,
                                                wrong or "ended as documented"),
                 "  failing site: %s" % " < ".join(names),
                 "  documented outcome: %s, by %s" % (rule.outcome, rule),
                 "  exit code %d (without failure %d)" % (run.code, base.code),
                 "  console:"]
        lines += ["    " + v for v in vxcase.visible(run.out)]
        if run.err:
            lines.append("  standard error:")
            lines += ["    " + line for line in run.err.decode("utf-8", "replace").splitlines()]
        lines.append("  again by hand, in the source folder: python3 tests/torture/torture.py "
                     "--build-dir %s %s --at %d --keep" % (
                         os.path.relpath(self.args.build_dir, SOURCE), self.name, n))
        return "\n".join(lines)


def expected_exit(case):
    item = case.one("exit")
    return int("".join(item.lines or []).strip())


# Sampling: an allocation site (one exact stack) that a loop reaches again and again (a
# reader's line buffer, a trace record or a capture repeated per node) fails at its first FIRST
# occurrences and at its last one, which in a reader is the last line. Every site fails at
# least once.
FIRST = 2


def sample(stacks, every=False):
    """The allocation numbers to fail, from the census."""
    if every:
        return [n for n, _ in stacks]
    total = collections.Counter(tuple(frames) for _, frames in stacks)
    seen = collections.Counter()
    numbers = []
    for n, frames in stacks:
        site = tuple(frames)
        seen[site] += 1
        if seen[site] <= FIRST or seen[site] == total[site]:
            numbers.append(n)
    return numbers


def torture(scenario, rules, at=None, census=False, every=False):
    """Runs one scenario; returns (problems, summary)."""
    start = time.monotonic()
    base = scenario.run(0)
    problems = []
    if base.code in (ASAN_EXIT, LSAN_EXIT) or b"Sanitizer" in base.err:
        return ["FAILED: %s without failure: the sanitizer reported an error\n%s"
                % (scenario.name, base.err.decode("utf-8", "replace"))], ""
    if base.code != expected_exit(scenario.case):
        return ["FAILED: %s without failure: exit code %d, the case expects %d"
                % (scenario.name, base.code, expected_exit(scenario.case))], ""
    if base.lock_left:
        return ["FAILED: %s without failure: the command lock was left behind"
                % scenario.name], ""
    if base.count is None or len(base.stacks) != base.count:
        return ["FAILED: %s: the census is incomplete (is this the torture build?)"
                % scenario.name], ""

    if census:
        taken = set(sample(base.stacks, every))
        for n, frames in base.stacks:
            names = scenario.symbols.lookup(frames)
            rule = rule_for(rules, names)[0]
            print("%4d %s %-14s %s" % (n, "run " if n in taken else "skip", rule.outcome,
                                       " < ".join(names)))
        return [], "%d allocations" % base.count

    if at:
        numbers = [at]
    else:
        numbers = base.count and sample(base.stacks, every) or []
        numbers.append(base.count + 1)
    for n in numbers:
        run = scenario.run(n)
        if run.failed_at is None:
            # Fewer than n allocations: nothing failed, so the run must be the baseline's.
            names, sites = ["(none)"], [NONE_FAILED]
        else:
            names, sites = scenario.symbols.lookup(run.frames), rules
        wrong = judge(run, base, sites, names)
        # The census and the runs must count alike, or a run judges another site than the one
        # it was chosen for (and a build that fails nothing would pass every run).
        if (run.failed_at is None) != (n > base.count):
            wrong = "%s; the census counted %d allocations, but allocation %d %s" % (
                wrong or "ended as documented", base.count, n,
                "did not fail" if run.failed_at is None else "failed")
        if wrong:
            problems.append(scenario.report(n, run, base, sites, names, wrong))
        elif at:
            print(scenario.report(n, run, base, sites, names, None))
    return problems, "%d allocations, %d runs, %.1f s" % (base.count, len(numbers),
                                                          time.monotonic() - start)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("scenarios", nargs="*")
    p.add_argument("--build-dir", default="build/torture", help="the torture build folder")
    p.add_argument("--at", type=int, help="run with this allocation failing and show it")
    p.add_argument("--census", action="store_true",
                   help="list every allocation of the run without failure and its rule")
    p.add_argument("--every", action="store_true",
                   help="fail every allocation, also those that the sampling of loops leaves out")
    p.add_argument("--keep", action="store_true", help="keep the case folder")
    p.add_argument("--list", action="store_true", help="list the scenarios")
    args = p.parse_args(argv[1:])
    args.build_dir = os.path.abspath(args.build_dir)
    # What vxcase.Case expects of its arguments.
    args.tmp = None
    args.source_dir = SOURCE
    args.hex = False

    try:
        scenarios = load_scenarios()
        rules = load_sites()
    except Malformed as e:
        print("malformed: %s" % e)
        return 2
    if args.list:
        for name, path in scenarios.items():
            print("%-24s %s" % (name, os.path.relpath(path, CASES)))
        return 0
    if not args.scenarios:
        p.error("no scenario given")

    status = 0
    for name in args.scenarios:
        if name not in scenarios:
            print("malformed: no scenario %s in scenarios.txt" % name)
            return 2
        scenario = None
        try:
            scenario = Scenario(name, scenarios[name], args)
            problems, summary = torture(scenario, rules, args.at, args.census, args.every)
        except (Malformed, vxcase.CaseError, vxcase.Skip) as e:
            print("malformed: %s: %s" % (name, e))
            return 2
        finally:
            if scenario is not None and not args.keep:
                scenario.cleanup()
        if problems:
            status = 1
            print("\n\n".join(problems))
            print("FAILED: %s (%d of its runs)" % (name, len(problems)))
        else:
            print("ok: %s (%s)" % (name, summary))
        if args.keep and scenario is not None:
            print("kept: %s" % scenario.dir)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
