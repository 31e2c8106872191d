#!/usr/bin/env python3
"""End-to-end case runner: builds a fresh tool root and simulated host for one case file,
runs the program, and compares its console output, exit code, output log, trace records and
files with what the case expects. The case format is described in README.md.

    vxcase.py --build-dir DIR [--mode native|wine] [--source-dir DIR] [--keep] [--hex]
              [--expect-failure] [--wine-template DIR] [--wine-locales DIR] CASE...
    vxcase.py --build-dir DIR --prepare-wine [--wine-template DIR] [--wine-locales DIR]

Exit status: 0 every case passed, 1 a case failed, 2 a case file is malformed, 77 skipped
(a program the case needs is not built, or the case is for the simulation only).
"""

import argparse
import difflib
import fcntl
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import traceback

SKIP = 77
CASE_ERROR = 2

HERE = os.path.dirname(os.path.abspath(__file__))

# Where the build puts each program (relative to the build folder).
SUITE_CHECKS = ["vxfwaudit", "vxnicaudit", "vxsnmpaudit", "vxnameprobe", "vxsvcaudit",
                "vxheapaudit", "vxportprobe", "vxpingprobe", "vxagentprobe", "vxifwatch"]
SUITE = ["vxaudit"] + SUITE_CHECKS + ["mibfetch"]

STAMP = re.compile(rb"\[\d{2}/\d{2}/\d+_\d{2}:\d{2}:\d{2}\]")
EXPECT_TAGS = ("stdout", "stderr", "exit", "outlog", "trace", "expect-file", "parallel-stdout")
SETUP_TAGS = ("file", "exe", "edit", "remove", "mkdir", "chmod")
OTHER_TAGS = ("title", "info", "simulation-only", "run", "parallel", "hold", "env", "mask",
              "selftest-expect", "tool-root")
CASE_TAGS = EXPECT_TAGS + SETUP_TAGS + OTHER_TAGS + ("include",)

# Shared pieces of cases (<include fragment="NAME" ...>): fragments/NAME.frag.
FRAGMENTS = os.path.join(HERE, "fragments")
FRAGMENT_VAR = re.compile(r"%\{([^}]*)\}")
FRAGMENT_BODY = "body"
FRAGMENT_BODY_LINE = "%{body}"


class CaseError(Exception):
    """The case file itself is wrong."""


class Skip(Exception):
    pass


# ---------------------------------------------------------------- case file parsing

class Item:
    def __init__(self, tag, attrs, lines, lineno, inline=False):
        self.tag = tag
        self.attrs = attrs
        self.lines = lines          # content lines without their line feeds; None: no block
        self.lineno = lineno
        self.inline = inline        # <tag>text</tag> on one line: the text has no line feed

    def attr(self, name, default=None):
        return self.attrs.get(name, default)

    def flag(self, name):
        v = self.attrs.get(name, "no")
        if v not in ("yes", "no"):
            raise CaseError("line %d: %s=\"%s\" must be yes or no" % (self.lineno, name, v))
        return v == "yes"

    def text(self):
        """The block as text: every line with its line feed, unless nonewline="yes"."""
        if self.inline:
            return self.lines[0]
        body = "".join(line + "\n" for line in self.lines or [])
        if self.flag("nonewline") and body.endswith("\n"):
            body = body[:-1]
        return body


OPEN_TAG = re.compile(r'^<([a-z][a-z0-9-]*)((?:\s+[a-z][a-z0-9-]*="[^"]*")*)\s*(/?)>(.*)$')
ATTR = re.compile(r'([a-z][a-z0-9-]*)="([^"]*)"')


def read_items(path, tags):
    """The items of a case-format file as written; a tag outside tags is an error."""
    with open(path, "rb") as f:
        raw = f.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        raise CaseError("not UTF-8: %s" % e)
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    items = []
    i = 0
    while i < len(lines):
        line = lines[i].rstrip("\r")
        lineno = i + 1
        i += 1
        if not line.strip() or line.startswith("#"):
            continue
        m = OPEN_TAG.match(line)
        if not m:
            raise CaseError("line %d: expected a <tag>, got %r" % (lineno, line))
        tag, attrtext, selfclose, rest = m.groups()
        if tag not in tags:
            raise CaseError("line %d: unknown tag <%s>" % (lineno, tag))
        attrs = dict(ATTR.findall(attrtext))
        if selfclose:
            if rest.strip():
                raise CaseError("line %d: text after <%s/>" % (lineno, tag))
            items.append(Item(tag, attrs, None, lineno))
            continue
        close = "</%s>" % tag
        if rest:
            if not rest.endswith(close):
                raise CaseError("line %d: <%s> with text must close on the same line"
                                % (lineno, tag))
            items.append(Item(tag, attrs, [rest[:-len(close)]], lineno, inline=True))
            continue
        body = []
        while True:
            if i >= len(lines):
                raise CaseError("line %d: <%s> is never closed" % (lineno, tag))
            content = lines[i]
            i += 1
            if content.rstrip("\r") == close:
                break
            body.append(content)
        items.append(Item(tag, attrs, body, lineno))
    return items


def parse_case(path, fragments=FRAGMENTS):
    """The case's items, each <include> replaced by the items of its fragment."""
    items = []
    for item in read_items(path, CASE_TAGS):
        items += include(item, fragments) if item.tag == "include" else [item]
    return items


def include(item, folder):
    """The items an <include fragment="NAME" var="value" ...> stands for: those of
    folder/NAME.frag with every %{var} replaced and a content line %{body} replaced by the
    include's own lines. Every variable the fragment declares must be given, and nothing
    else; a fault anywhere refuses the whole include, so it is never half applied."""
    where = "line %d: " % item.lineno
    name = item.attr("fragment", "")
    if not re.fullmatch(r"[a-z0-9][a-z0-9-]*", name):
        raise CaseError(where + "<include> needs fragment=\"NAME\" (a file NAME.frag of %s/)"
                        % os.path.basename(folder))
    path = os.path.join(folder, name + ".frag")
    if not os.path.isfile(path):
        raise CaseError(where + "unknown fragment %s (there is no %s)"
                        % (name, fragment_label(path)))
    declared, items = read_fragment(path)
    given = {k: v for k, v in item.attrs.items() if k != "fragment"}
    if FRAGMENT_BODY in given:
        raise CaseError(where + "%s is the include's own lines, not an attribute"
                        % FRAGMENT_BODY)
    unknown = sorted(set(given) - set(declared))
    if unknown:
        raise CaseError(where + "fragment %s has no variable %s" % (name, ", ".join(unknown)))
    unset = [v for v in declared if v != FRAGMENT_BODY and v not in given]
    if unset:
        raise CaseError(where + "variable %s of fragment %s left unset"
                        % (", ".join(unset), name))
    if item.lines is not None and FRAGMENT_BODY not in declared:
        raise CaseError(where + "fragment %s takes no lines" % name)

    def fill(text):
        return FRAGMENT_VAR.sub(lambda m: given[m.group(1)], text)

    out = []
    for frag in items:
        lines = None
        if frag.lines is not None:
            lines = []
            for line in frag.lines:
                lines += (item.lines or []) if line == FRAGMENT_BODY_LINE else [fill(line)]
        out.append(Item(frag.tag, {k: fill(v) for k, v in frag.attrs.items()}, lines,
                        item.lineno, frag.inline))
    return out


def fragment_label(path):
    return "%s/%s" % (os.path.basename(os.path.dirname(path)), os.path.basename(path))


def read_fragment(path):
    """A fragment's declared variables (its <vars> block: one name per line, then what it
    means) and its other items, once the fragment has been checked whole: it only lays out
    files, uses every variable it declares and no other, and %{body} stands alone on a
    content line."""
    label = "fragment %s: " % fragment_label(path)
    try:
        items = read_items(path, SETUP_TAGS + ("vars",))
    except CaseError as e:
        raise CaseError(label + str(e))
    declared = []
    for item in [it for it in items if it.tag == "vars"]:
        if declared or item.lines is None or item.inline:
            raise CaseError(label + "line %d: one <vars> block" % item.lineno)
        for line in item.lines:
            if line.strip():
                var = line.split()[0]
                if not re.fullmatch(r"[a-z][a-z0-9-]*", var) or var in declared or \
                        var == "fragment":
                    raise CaseError(label + "line %d: variable %r" % (item.lineno, var))
                declared.append(var)
    items = [it for it in items if it.tag != "vars"]
    used = set()
    for item in items:
        texts = list(item.attrs.values())
        for line in item.lines or []:
            if line == FRAGMENT_BODY_LINE and not item.inline:
                used.add(FRAGMENT_BODY)
            else:
                texts.append(line)
        for text in texts:
            for var in FRAGMENT_VAR.findall(text):
                if var not in declared or var == FRAGMENT_BODY:
                    raise CaseError(label + "line %d: %%{%s} %s" % (
                        item.lineno, var, "stands alone on a content line"
                        if var == FRAGMENT_BODY else "is not declared in <vars>"))
                used.add(var)
    unused = [v for v in declared if v not in used]
    if unused:
        raise CaseError(label + "variable %s is never used" % ", ".join(unused))
    return declared, items


# ---------------------------------------------------------------- text helpers

class Vars:
    """%NAME% substitution in case texts. Only the names below are replaced, so texts such as
    %ZEKTDIR% or %s pass unchanged."""

    def __init__(self, values):
        self.values = values

    def bytes(self, text, encoding="cp932"):
        out = bytearray()
        pos = 0
        for m in re.finditer(r"%(ROOT|CASE|CASEPATH|CR|TAB|HEX\(([0-9A-Fa-f ]*)\))%", text):
            out += self._enc(text[pos:m.start()], encoding)
            name = m.group(1)
            if name.startswith("HEX("):
                out += bytes.fromhex(m.group(2))
            elif name == "CR":
                out += b"\r"
            elif name == "TAB":
                out += b"\t"
            else:
                out += self._enc(self.values[name], encoding)
            pos = m.end()
        out += self._enc(text[pos:], encoding)
        return bytes(out)

    def str(self, text):
        return self.bytes(text, "utf-8").decode("utf-8", "surrogateescape")

    @staticmethod
    def _enc(text, encoding):
        try:
            return text.encode(encoding)
        except UnicodeEncodeError as e:
            raise CaseError("%r cannot be written in %s" % (text[e.start:e.end], encoding))


def visible(data):
    """Bytes as readable lines: CP932 characters as themselves, CR/LF/TAB and every other
    control or undecodable byte spelled out."""
    out, cur, i = [], "", 0
    while i < len(data):
        c = data[i]
        if c == 0x0A:
            out.append(cur + "<LF>")
            cur = ""
        elif c == 0x0D:
            cur += "<CR>"
        elif c == 0x09:
            cur += "<TAB>"
        elif 0x20 <= c < 0x7F:
            cur += chr(c)
        elif (0x81 <= c <= 0x9F or 0xE0 <= c <= 0xFC) and i + 1 < len(data):
            try:
                cur += data[i:i + 2].decode("cp932")
                i += 2
                continue
            except UnicodeDecodeError:
                cur += "<x%02X>" % c
        elif 0xA1 <= c <= 0xDF:
            cur += data[i:i + 1].decode("cp932")
        else:
            cur += "<x%02X>" % c
        i += 1
    if cur:
        out.append(cur + "<no line end>")
    return out


def hexlines(data):
    out = []
    for line in data.split(b"\n"):
        out.append(" ".join("%02X" % b for b in line) + " (LF)")
    out[-1] = out[-1][:-5]
    return out


def first_difference(expected, actual):
    n = 0
    while n < min(len(expected), len(actual)) and expected[n] == actual[n]:
        n += 1
    start = max(0, n - 4)
    show = lambda b: " ".join("%02X" % c for c in b[start:n + 12]) or "(end)"
    return "first difference at byte %d:\n  expected %s\n  actual   %s" % (
        n, show(expected), show(actual))


def diff(expected, actual, label, force_hex=False):
    ev, av = visible(expected), visible(actual)
    if force_hex or ev == av:
        ev, av = hexlines(expected), hexlines(actual)
    lines = difflib.unified_diff(ev, av, "expected " + label, "actual " + label,
                                 lineterm="", n=3)
    return "\n".join(lines) + "\n" + first_difference(expected, actual)


def apply_masks(data, masks):
    for rx, rep in masks:
        data = rx.sub(rep, data)
    return data


def subsequence(expected, actual):
    """Index of the first expected line not found in order, or None when all are found."""
    pos = 0
    for n, line in enumerate(expected):
        while pos < len(actual) and actual[pos] != line:
            pos += 1
        if pos == len(actual):
            return n
        pos += 1
    return None


# ---------------------------------------------------------------- modes

class NativeMode:
    """Runs the native build on the posix backend's simulated host (VXAUDIT_HOST)."""

    name = "native"

    def __init__(self, args):
        self.build_dir = args.build_dir

    def program(self, name):
        for rel in ("driver", os.path.join("checks", name), "mibfetch",
                    os.path.join("tests", "fakes")):
            p = os.path.join(self.build_dir, rel, name + ".exe")
            if os.path.isfile(p):
                return p
        return None

    @staticmethod
    def winpath(path):
        # The backend gives the program its own path with '/' turned into '\'.
        return path.replace("/", "\\")

    install_crlf = False        # the native build writes and reads LF text files
    read_crlf_as_lf = False     # so a CR on its console or in its output log is a real fault

    def check(self, case):
        """Raises CaseError when the case asks for what this mode cannot give."""

    def prepare_host(self, case_dir, env):
        host = os.path.join(case_dir, "host")
        if os.path.isdir(host) and os.listdir(host):
            env.setdefault(b"VXAUDIT_HOST", host.encode())

    @staticmethod
    def unix_text(data):
        """A CP932 argument or environment value as it is handed to the program's process."""
        return data

    @staticmethod
    def resolve(case_dir, rel):
        """The path of a case-relative name."""
        return os.path.join(case_dir, rel)

    @staticmethod
    def own_path(exe):
        """The program's path as argv[0] brings it when the case does not say otherwise."""
        return exe.encode()

    def command(self, exe, argv0, args):
        return exe, [argv0] + args

    def finish(self, proc, timeout):
        """Waits for the program: its console output and exit status. When it runs longer, it
        is killed and TimeoutExpired carries what it wrote."""
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            kill(proc)
            out, err = proc.communicate()
            raise subprocess.TimeoutExpired(proc.args, timeout, output=out)
        return out, err, proc.returncode

    def stop(self):
        """Ends whatever the case's runs left behind."""


# Windows versions by the number host.ini gives, as Wine names them.
WINE_VERSIONS = {"4.0": "nt40", "5.0": "win2k", "5.1": "winxp", "5.2": "win2003",
                 "6.0": "vista", "6.1": "win7", "6.2": "win8", "6.3": "win81", "10.0": "win10"}
WINE_DEFAULT_VERSION = "win10"      # the simulated host's default, Windows 10.0
# Top-level files of the template that every case prefix needs a private copy of: the server
# rewrites the registry files in place.
WINE_PRIVATE = ("system.reg", "user.reg", "userdef.reg", ".update-timestamp")
WINE_READY = "vxe2e-ready"
WINE_ENV = {b"WINEDEBUG": b"-all", b"WINEDLLOVERRIDES": b"mscoree,mshtml=",
            b"LC_ALL": b"ja_JP.UTF-8", b"LANG": b"ja_JP.UTF-8"}
# Folders of system32 that a 32-bit program reaches unredirected on a 64-bit Windows.
WOW64_NOT_REDIRECTED = (("catroot",), ("catroot2",), ("drivers", "etc"), ("logfiles",),
                        ("spool",))
PE_I386 = 0x14C
PE_AMD64 = 0x8664


def pe_machine(path):
    """The machine field of a PE program's file header (0x14C i386, 0x8664 x86_64)."""
    with open(path, "rb") as f:
        head = f.read(4096)
    if head[:2] != b"MZ" or len(head) < 0x40:
        return None
    pe = int.from_bytes(head[0x3C:0x40], "little")
    if head[pe:pe + 4] != b"PE\0\0":
        return None
    return int.from_bytes(head[pe + 4:pe + 6], "little")


class WineMode(NativeMode):
    """Runs the Windows build under Wine. Each case gets a private prefix (<case>/wineprefix)
    linked from a template made once per build (prepare_template); the case's
    host/registry.reg is imported with "regedit /S", host/drives/c is merged into the
    prefix's C: drive and the other host/drives/<x> become its drive letters; the tool root is
    reached through Z:. Console, output log and trace are read with CR LF as LF. The prefix is
    a 64-bit Windows: a 32-bit build gets the registry view and system folder that WoW64 gives
    it (the case's registry.reg imported by the 32-bit regedit, its C:\Windows\system32 files
    placed in syswow64); a 64-bit build gets the 64-bit ones (the 64-bit regedit, system32)."""

    name = "wine"
    install_crlf = True
    read_crlf_as_lf = True

    def __init__(self, args):
        super().__init__(args)
        self.source_dir = args.source_dir
        self.template = args.wine_template or os.path.join(self.build_dir, "wine-e2e", "template")
        self.locales = args.wine_locales or os.path.join(self.build_dir, "wine-e2e", "locales")
        self.run_script = os.path.join(self.source_dir, "scripts", "wine-run")
        self.server = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
        self.prefix = None
        self.log = None
        self.started = False
        self.programs = set()
        # A 32-bit build runs through WoW64, as the deliverable does on a 64-bit Windows: it
        # reads the 32-bit registry view and its system32 is syswow64. The x86_64 build (for a
        # machine that runs no 32-bit programs) reads the 64-bit view and system32 itself.
        exe = self.program("vxaudit") or self.program("vxecho")
        machine = pe_machine(exe) if exe else None
        if machine not in (None, PE_I386, PE_AMD64):
            raise Failure("%s is no i386 or x86_64 program (machine 0x%X)" % (exe, machine))
        self.wow64 = machine == PE_I386

    @staticmethod
    def winpath(path):
        # Z: is the root of the Linux file system in every prefix.
        return "Z:" + path.replace("/", "\\")

    @staticmethod
    def unix_text(data):
        # Wine reads arguments and the environment in the locale's charset (UTF-8) and hands
        # them to the program in its code page (932): what arrives is the CP932 text again.
        try:
            text = data.decode("cp932")
        except UnicodeDecodeError:
            text = None
        # A duplicate code (an NEC or IBM character that has a second code) comes back as
        # the code Windows prefers, not as given.
        if text is None or text.encode("cp932") != data:
            raise CaseError("%r is not CP932 text that Wine hands over unchanged; mark the "
                            "case <simulation-only>reason</simulation-only>" % data)
        return text.encode("utf-8")

    # -- what Wine cannot express

    def check(self, case):
        def refuse(what):
            raise CaseError("%s cannot be given under Wine; mark the case "
                            "<simulation-only>reason</simulation-only>" % what)
        # The programs the case starts by name get their Windows version too.
        self.programs = {it.attr("program", "").lower() + ".exe"
                         for it in case.all("run") + case.all("parallel")}
        if case.all("hold"):
            refuse("<hold> (a file held the simulated host's way)")
        for item in case.all("env"):
            for line in item.lines or []:
                name = line.lstrip("-").partition("=")[0].strip()
                if name.upper() == "PATH":
                    refuse("PATH (Wine makes it from its registry)")
        for item in case.all("file"):
            name = item.attr("name", "")
            if name == "host/host.ini":
                self.host_ini_version(case.vars.str(item.text()), refuse)
            elif name.startswith("host/") and name != "host/registry.reg" and \
                    not re.match(r"host/drives/[a-y]/", name):
                refuse("%s (the host holds registry.reg, host.ini and drives a: to y:)" % name)

    @staticmethod
    def host_ini_version(text, refuse):
        """The Wine version name host.ini asks for; refuse() for any other setting."""
        version = WINE_DEFAULT_VERSION
        section = ""
        for line in text.split("\n"):
            line = line.strip()
            if not line or line[0] in ";#":
                continue
            if line.startswith("["):
                section = line.strip("[]").strip().lower()
                continue
            key, _, value = line.partition("=")
            key, value = key.strip().lower(), value.strip()
            if section == "os" and key == "version" and value in WINE_VERSIONS:
                version = WINE_VERSIONS[value]
            elif section == "user" and key == "administrator" and value == "1":
                pass        # Wine's user is an administrator
            else:
                refuse("host.ini [%s] %s=%s" % (section, key, value))
        return version

    # -- the template prefix

    def wine_env(self, prefix):
        env = {k: v for k, v in os.environb.items() if not k.startswith(b"VXAUDIT_")}
        env.update(WINE_ENV)
        env[b"WINEPREFIX"] = prefix.encode()
        env[b"LOCPATH"] = self.locales.encode()
        # Wine keeps the server's folder in TMPDIR and names it in the prefix: inside the
        # prefix it goes away with it.
        env[b"TMPDIR"] = os.path.join(prefix, "tmp").encode()
        return env

    def prepare_template(self, force=False):
        """Makes the template prefix unless it is there and ready; one process at a time."""
        os.makedirs(os.path.dirname(self.template), exist_ok=True)
        with open(self.template + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            ready = os.path.join(self.template, WINE_READY)
            if not force and os.path.isfile(ready):
                with open(ready) as f:
                    if f.read() == self.wine_version():
                        return
            self.build_template()

    def wine_version(self):
        out = subprocess.run([self.run_script, "--version"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return out.stdout.decode("utf-8", "replace").strip()

    def build_template(self):
        if not os.path.isfile(os.path.join(self.locales, "ja_JP.UTF-8", "LC_CTYPE")):
            os.makedirs(self.locales, exist_ok=True)
            r = subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8",
                                os.path.join(self.locales, "ja_JP.UTF-8")],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if not os.path.isfile(os.path.join(self.locales, "ja_JP.UTF-8", "LC_CTYPE")):
                raise Failure("cannot compile the ja_JP.UTF-8 locale (install Debian's "
                              "\"locales\"): %s" % r.stdout.decode("utf-8", "replace"))
        new = self.template + ".new"
        for old in (new, self.template):
            if os.path.lexists(old):
                self.run_server(old, "-k")
                shutil.rmtree(old, onerror=make_writable)
        os.makedirs(os.path.join(new, "tmp"))
        env = self.wine_env(new)
        log = new + ".log"
        with open(log, "wb") as f:
            # Output to a file: the prefix's services inherit the handles and outlive wineboot.
            subprocess.run([self.run_script, "wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                           stdout=f, stderr=f, timeout=600)
            acp = subprocess.run([self.run_script, "reg", "query",
                                  "HKLM\\System\\CurrentControlSet\\Control\\Nls\\CodePage",
                                  "/v", "ACP"], env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=f, timeout=120)
        # The server saves the registry when it ends, which it does once every process of the
        # prefix has.
        self.run_server(new, "-w", timeout=120)
        if not re.search(rb"ACP\s+REG_SZ\s+932", acp.stdout):
            raise Failure("the template prefix does not run with code page 932: %r (see %s)"
                          % (acp.stdout, log))
        if not os.path.isfile(os.path.join(new, "system.reg")):
            raise Failure("the template prefix has no registry (see %s)" % log)
        shutil.rmtree(os.path.join(new, "tmp"), onerror=make_writable)
        with open(os.path.join(new, WINE_READY), "w") as f:
            f.write(self.wine_version())
        os.rename(new, self.template)

    def run_server(self, prefix, flag, timeout=60):
        try:
            subprocess.run([self.server, flag], env=self.wine_env(prefix),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=timeout)
        except subprocess.TimeoutExpired:
            subprocess.run([self.server, "-k"], env=self.wine_env(prefix),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=timeout)

    # -- one case's prefix

    def link_template(self, prefix):
        """Copies the template cheaply: folders made anew, the registry private, every other
        file a hard link (the programs and Wine only read them; a case's own file replaces
        its link, never writes through it)."""
        for top, dirs, files in os.walk(self.template):
            rel = os.path.relpath(top, self.template)
            dest = os.path.normpath(os.path.join(prefix, rel))
            os.makedirs(dest, exist_ok=True)
            for name in dirs + files:
                src = os.path.join(top, name)
                dst = os.path.join(dest, name)
                if os.path.islink(src):
                    os.symlink(os.readlink(src), dst)
                    if name in dirs:
                        dirs.remove(name)
                elif name in files:
                    if rel == ".":
                        if name in WINE_PRIVATE:
                            shutil.copy2(src, dst)
                        continue        # the server's own files, the ready mark
                    try:
                        os.link(src, dst)
                    except OSError:
                        os.symlink(src, dst)     # another file system

    @staticmethod
    def merge(src, dest):
        """Puts the files of the folder src into the folder dest, matching names without regard
        to case as Windows does; a file replaces the one there (its link, not its content)."""
        for name in sorted(os.listdir(src)):
            s = os.path.join(src, name)
            match = [n for n in os.listdir(dest) if n.lower() == name.lower()]
            d = os.path.join(dest, match[0] if match else name)
            if os.path.isdir(s) and not os.path.islink(s):
                if os.path.lexists(d) and not os.path.isdir(d):
                    os.remove(d)
                os.makedirs(d, exist_ok=True)
                WineMode.merge(s, d)
            else:
                if os.path.isdir(d) and not os.path.islink(d):
                    shutil.rmtree(d)
                elif os.path.lexists(d):
                    os.remove(d)
                if os.path.islink(s):
                    shutil.copy2(os.path.realpath(s), d)
                else:
                    shutil.copy2(s, d)

    def prepare_host(self, case_dir, env):
        self.prepare_template()
        prefix = os.path.join(case_dir, "wineprefix")
        self.prefix = prefix
        self.link_template(prefix)
        os.mkdir(os.path.join(prefix, "tmp"))
        drives = os.path.join(case_dir, "host", "drives")
        if os.path.isdir(drives):
            for letter in sorted(os.listdir(drives)):
                path = os.path.join(drives, letter)
                if letter == "c":
                    # Wine's system folder lives on its own C:, so the case's C: files join
                    # it; the case's folder then shows the drive the programs saw.
                    self.merge(path, os.path.join(prefix, "drive_c"))
                    shutil.rmtree(path, onerror=make_writable)
                    os.symlink(os.path.join(prefix, "drive_c"), path)
                else:
                    os.symlink(path, os.path.join(prefix, "dosdevices", letter + ":"))
        env.update(self.wine_env(prefix))
        self.import_registry(case_dir, env)

    def registry_file(self, case_dir):
        """The case's registry.reg as it is (Wine's regedit reads REGEDIT4 text in the
        prefix's code page, 932), followed by the Windows version of every program."""
        data = b"REGEDIT4\r\n"
        reg = os.path.join(case_dir, "host", "registry.reg")
        if os.path.isfile(reg):
            with open(reg, "rb") as f:
                data = f.read()
            if not data.startswith(b"REGEDIT4"):
                raise CaseError("host/registry.reg does not start with REGEDIT4")
        ini = os.path.join(case_dir, "host", "host.ini")
        version = WINE_DEFAULT_VERSION
        if os.path.isfile(ini):
            with open(ini, "rb") as f:
                version = self.host_ini_version(f.read().decode("cp932", "replace"),
                                                lambda what: None)
        programs = set(self.programs)
        for top, dirs, files in os.walk(case_dir):
            if top == self.prefix:
                dirs[:] = []
                continue
            programs.update(n.lower() for n in files if n.lower().endswith(".exe"))
        lines = [""]
        for name in sorted(programs):
            lines += ["", "[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\%s]" % name,
                      "\"Version\"=\"%s\"" % version]
        return data + "\r\n".join(lines).encode("ascii") + b"\r\n"

    def import_registry(self, case_dir, env):
        path = os.path.join(self.prefix, "vxe2e-import.reg")
        with open(path, "wb") as f:
            f.write(self.registry_file(case_dir))
        self.log = os.path.join(self.prefix, "vxe2e-wine.log")
        self.started = True
        with open(self.log, "ab") as log:
            # The prefix's services start here and keep these handles: a file, not the pipe
            # of a program's console that the harness reads to its end.
            regedit = "C:\\windows\\%sregedit.exe" % ("syswow64\\" if self.wow64 else "")
            r = subprocess.run([self.run_script, regedit, "/S", self.winpath(path)], env=env,
                               stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=120)
        if r.returncode != 0:
            raise Failure("regedit /S %s ended with %d" % (path, r.returncode))

    # -- running

    def own_path(self, exe):
        return self.winpath(exe).encode("utf-8")

    def resolve(self, case_dir, rel):
        # A drive's names match without regard to case, as the programs see them: the case's
        # C:\Windows is the prefix's C:\windows. A 32-bit build's C:\Windows\system32 is
        # syswow64, but for the folders that stay shared.
        parts = [self.unix_name(p) for p in rel.split("/")]
        low = [p.lower() for p in parts]
        if self.wow64 and low[:5] == ["host", "drives", "c", "windows", "system32"] and \
                not any(tuple(low[5:5 + len(x)]) == x for x in WOW64_NOT_REDIRECTED):
            parts[4] = "syswow64"
        path = case_dir
        for n, part in enumerate(parts):
            if n > 2 and parts[:2] == ["host", "drives"] and os.path.isdir(path) and \
                    not os.path.lexists(os.path.join(path, part)):
                match = [e for e in sorted(os.listdir(path)) if e.lower() == part.lower()]
                part = match[0] if match else part
            path = os.path.join(path, part)
        return path

    @staticmethod
    def unix_name(name):
        """Wine keeps file names on disk in UTF-8: a name given as CP932 bytes (%HEX(..)%) is
        stored as the text the programs see."""
        raw = name.encode("utf-8", "surrogateescape")
        try:
            raw.decode("utf-8")
            return name
        except UnicodeDecodeError:
            pass
        try:
            return raw.decode("cp932")
        except UnicodeDecodeError:
            return name

    def command(self, exe, argv0, args):
        # The program starts by its Windows path (or the name argv0 gives), which Wine puts
        # first on the command line it builds from the arguments.
        return self.run_script, [self.run_script, argv0] + args

    def finish(self, proc, timeout):
        # Reading to the end of the output is not enough: a process the program started may
        # keep the pipe open. The program's own end decides; what it wrote is in the pipe.
        chunks = {}

        def drain(name, stream):
            chunks[name] = stream.read()

        readers = [threading.Thread(target=drain, args=(n, s), daemon=True)
                   for n, s in (("out", proc.stdout), ("err", proc.stderr))]
        for t in readers:
            t.start()
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            kill(proc)
            self.stop()
            for t in readers:
                t.join(5)
            raise subprocess.TimeoutExpired(proc.args, timeout, output=chunks.get("out", b""))
        for t in readers:
            t.join(5)
        if any(t.is_alive() for t in readers):
            self.stop()
            for t in readers:
                t.join(5)
        return chunks.get("out", b""), chunks.get("err", b""), proc.returncode

    def stop(self):
        if self.prefix and self.started:
            self.run_server(self.prefix, "-k")
            self.run_server(self.prefix, "-w")
            self.started = False


# ---------------------------------------------------------------- running one case

class Failure(Exception):
    pass


def for_mode(items, mode):
    """The items that hold in this mode: an expectation may hold for one mode only
    (only="wine": what Wine does where the simulation follows Windows more closely, such as
    the order of values)."""
    kept = []
    for item in items:
        want = item.attr("only") if item.tag in EXPECT_TAGS + ("selftest-expect",) else None
        if want is not None:
            if want not in ("native", "wine"):
                raise CaseError("line %d: only=\"%s\" must be native or wine"
                                % (item.lineno, want))
            if want != mode:
                continue
        kept.append(item)
    return kept


class Case:
    def __init__(self, path, mode, args):
        self.path = path
        self.mode = mode
        self.args = args
        self.items = for_mode(parse_case(path), mode.name)
        self.report = []

    def one(self, tag):
        found = [it for it in self.items if it.tag == tag]
        if len(found) > 1:
            raise CaseError("line %d: <%s> given twice" % (found[1].lineno, tag))
        return found[0] if found else None

    def all(self, tag):
        return [it for it in self.items if it.tag == tag]

    def where(self, rel, item):
        """A case-relative path (root/..., host/..., anything else in the case folder)."""
        rel = self.vars.str(rel)
        if not rel or rel.startswith("/") or ".." in rel.split("/"):
            raise CaseError("line %d: path %r must stay inside the case folder"
                            % (item.lineno, rel))
        return self.mode.resolve(self.dir, rel)

    # -- setup

    def root_folder(self):
        """The tool root's folder: root/, or the folder <tool-root name="..."/> names, which
        root/ then links to so that every root/... name of the case still reaches it."""
        item = self.one("tool-root")
        if item is None:
            return os.path.join(self.dir, "root")
        rel = item.attr("name", "")
        top = rel.split("/")[0]
        if not rel or rel.endswith("/") or top in ("root", "host", "wineprefix") or \
                rel.startswith("/") or ".." in rel.split("/"):
            raise CaseError("line %d: <tool-root name=...> must be a new folder of the case, "
                            "outside root/ and host/" % item.lineno)
        return os.path.join(self.dir, *rel.split("/"))

    def stage_root(self):
        root = self.root_dir
        if root != os.path.join(self.dir, "root"):
            os.makedirs(root)
            os.symlink(root, os.path.join(self.dir, "root"))
        for sub in ("bin", "sys", "def", "trace"):
            os.makedirs(os.path.join(root, sub))
        for name in SUITE:
            exe = self.mode.program(name)
            if exe:
                os.symlink(exe, os.path.join(root, "bin", name + ".exe"))
        install = os.path.join(self.args.source_dir, "install")
        for sub in ("sys", "def"):
            for fname in sorted(os.listdir(os.path.join(install, sub))):
                src = os.path.join(install, sub, fname)
                with open(src, encoding="utf-8") as f:
                    text = f.read()
                if self.mode.install_crlf:
                    text = text.replace("\n", "\r\n")
                with open(os.path.join(root, sub, fname), "wb") as f:
                    f.write(text.encode("cp932"))

    def mode_bits(self, item):
        try:
            return int(item.attr("mode", ""), 8)
        except ValueError:
            raise CaseError("line %d: mode=\"%s\" is not octal" % (item.lineno, item.attr("mode")))

    @staticmethod
    def own_copy(path):
        """A staged program is a link into the build; changing it must not change the build."""
        if os.path.islink(path):
            real = os.path.realpath(path)
            os.remove(path)
            shutil.copy2(real, path)

    def setup(self, item):
        target = self.where(item.attr("name", ""), item)
        if item.tag in ("edit", "chmod"):
            self.own_copy(target)
        if item.tag == "file":
            if item.lines is None:
                raise CaseError("line %d: <file> needs content (use <mkdir/> for a folder)"
                                % item.lineno)
            enc = item.attr("encoding", "cp932")
            if enc not in ("cp932", "utf-8"):
                raise CaseError("line %d: encoding must be cp932 or utf-8" % item.lineno)
            data = self.vars.bytes(item.text(), enc)
            if item.flag("crlf"):
                data = data.replace(b"\n", b"\r\n")
            self.clear(target)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data)
            if item.attr("mode"):
                os.chmod(target, self.mode_bits(item))
        elif item.tag == "exe":
            exe = self.mode.program(item.attr("program", ""))
            if not exe:
                raise Skip("program %s is not built" % item.attr("program"))
            self.clear(target)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            os.symlink(exe, target)
        elif item.tag == "edit":
            if not os.path.isfile(target):
                raise CaseError("line %d: <edit> of a missing file" % item.lineno)
            with open(target, "rb") as f:
                data = f.read()
            crlf = b"\r\n" in data
            lines = data.replace(b"\r\n", b"\n").split(b"\n")
            if lines and lines[-1] == b"":
                lines.pop()
            for op in item.lines or []:
                if op.startswith("-"):
                    rx = re.compile(self.vars.bytes(op[1:]))
                    kept = [ln for ln in lines if not rx.search(ln)]
                    if len(kept) == len(lines):
                        raise CaseError("line %d: %r removes no line" % (item.lineno, op))
                    lines = kept
                elif op.startswith("+"):
                    lines.append(self.vars.bytes(op[1:]))
                else:
                    raise CaseError("line %d: an <edit> line starts with - or +" % item.lineno)
            data = b"".join(ln + b"\n" for ln in lines)
            if crlf:
                data = data.replace(b"\n", b"\r\n")
            with open(target, "wb") as f:
                f.write(data)
        elif item.tag == "remove":
            if not os.path.lexists(target):
                raise CaseError("line %d: <remove> of %s, which is not there"
                                % (item.lineno, item.attr("name")))
            self.clear(target)
        elif item.tag == "mkdir":
            self.clear(target)
            os.makedirs(target)
        elif item.tag == "chmod":
            os.chmod(target, self.mode_bits(item))

    @staticmethod
    def clear(path):
        if os.path.islink(path):
            os.remove(path)
        elif os.path.isfile(path):
            os.chmod(path, 0o644)
            os.remove(path)
        elif os.path.isdir(path):
            shutil.rmtree(path, onerror=make_writable)

    def environment(self):
        env = {k: v for k, v in os.environb.items() if not k.startswith(b"VXAUDIT_")}
        self.mode.prepare_host(self.dir, env)
        for item in self.all("env"):
            for line in item.lines or []:
                if not line.strip() or line.startswith("#"):
                    continue
                if line.startswith("-"):
                    env.pop(line[1:].strip().encode(), None)
                    continue
                name, eq, value = line.partition("=")
                if not eq or not name:
                    raise CaseError("line %d: <env> lines are NAME=value or -NAME" % item.lineno)
                env[name.encode()] = self.mode.unix_text(self.vars.bytes(value))
        return env

    def cwd(self, item):
        where = item.attr("cwd", "root")
        if where == "case":
            return self.dir
        path = self.where(where, item)
        if not os.path.isdir(path):
            raise CaseError("line %d: cwd %s is not a folder" % (item.lineno, where))
        return path

    def start(self, item, env, **kw):
        name = item.attr("program")
        if not name:
            raise CaseError("line %d: <%s> needs program=" % (item.lineno, item.tag))
        exe = os.path.join(self.root_dir, "bin", name + ".exe")
        if not os.path.lexists(exe):
            built = self.mode.program(name)
            if not built:
                raise Skip("program %s is not built" % name)
            os.symlink(built, exe)
        argv0 = item.attr("argv0")
        argv0 = self.vars.bytes(argv0) if argv0 is not None else self.mode.own_path(exe)
        argv0 = self.mode.unix_text(argv0)
        args = [self.mode.unix_text(self.vars.bytes(a)) for a in (item.lines or [])]
        executable, argv = self.mode.command(exe, argv0, args)
        return subprocess.Popen(argv, executable=executable, cwd=self.cwd(item), env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, start_new_session=True, **kw)

    # -- the run

    def prepare(self):
        """Lays out the case folder (tool root, host, the case's files): the title and the
        environment the program runs in. Also the start of the allocation-failure run
        (tests/torture), which runs the case's program again and again on it."""
        title = self.one("title")
        only = self.one("simulation-only")
        if only and self.mode.name != "native":
            raise Skip("simulation only: " + " ".join(only.lines or []))
        run = self.one("run")
        if run is None:
            raise CaseError("no <run>")
        if self.mode.program(run.attr("program", "")) is None:
            raise Skip("program %s is not built" % run.attr("program"))

        base = self.args.tmp or os.environ.get("TMPDIR") or "/tmp"
        self.dir = tempfile.mkdtemp(prefix="vxe2e-", dir=base)
        self.root_dir = self.root_folder()
        self.vars = Vars({"ROOT": self.mode.winpath(self.root_dir),
                          "CASE": self.mode.winpath(self.dir), "CASEPATH": self.dir})
        self.mode.check(self)
        self.masks = {"stdout": [], "stderr": [], "outlog": [], "trace": [], "file": []}
        for item in self.all("mask"):
            kinds = item.attr("for", "all")
            for line in item.lines or []:
                pattern, arrow, rep = line.partition(" => ")
                if not arrow:
                    raise CaseError("line %d: mask lines are REGEX => TEXT" % item.lineno)
                pair = (re.compile(self.vars.bytes(pattern), re.MULTILINE), self.vars.bytes(rep))
                for kind in self.masks:
                    if kinds in ("all", kind):
                        self.masks[kind].append(pair)

        self.stage_root()
        for item in self.items:
            if item.tag in SETUP_TAGS:
                self.setup(item)
        return title, self.environment()

    def run(self):
        title, env = self.prepare()
        run = self.one("run")

        held = []
        parallel = self.one("parallel")
        pproc = None
        try:
            for item in self.all("hold"):
                path = self.where(item.attr("name", ""), item)
                if item.flag("create") and not os.path.exists(path):
                    open(path, "wb").close()
                self.own_copy(path)
                fd = os.open(path, os.O_RDONLY)
                # The simulated host's rule: a holder keeps a shared flock, a remove needs an
                # exclusive one.
                fcntl.flock(fd, fcntl.LOCK_SH)
                held.append(fd)
            if parallel is not None:
                pproc = self.start(parallel, env)
                self.wait_for(parallel, pproc)
            proc = self.start(run, env)
            timeout = float(run.attr("timeout", "60"))
            out, err, code = self.finish(proc, timeout, "the program")
            if pproc is not None:
                pout, perr, pcode = self.finish(pproc, float(parallel.attr("timeout", "60")),
                                                "the parallel program")
        finally:
            for fd in held:
                os.close(fd)
            if pproc is not None and pproc.poll() is None:
                kill(pproc)
            self.mode.stop()

        self.compare_stream("stdout", out)
        self.compare_stream("stderr", err)
        exit_item = self.one("exit")
        if exit_item is None:
            raise CaseError("no <exit>")
        self.compare_exit(exit_item, code, "exit code")
        if parallel is not None:
            if parallel.attr("exit") is not None:
                self.compare_exit(Item("exit", {}, [parallel.attr("exit")], parallel.lineno),
                                  pcode, "exit code of the parallel program")
            pitem = self.one("parallel-stdout")
            if pitem is not None:
                self.compare_text(pitem, pout, "parallel stdout", self.masks["stdout"])
        for item in self.all("outlog"):
            self.compare_file(item, "outlog", [(STAMP, b"[*]")] + self.masks["outlog"])
        for item in self.all("expect-file"):
            masks = ([(STAMP, b"[*]")] if item.flag("mask") else []) + self.masks["file"]
            self.compare_file(item, "file", masks)
        for item in self.all("trace"):
            if item.attr("name") is None:
                item.attrs["name"] = "root/trace/trace.log"
            self.compare_file(item, "trace", [(STAMP, b"[*]")] + self.masks["trace"],
                              default_match="contains", crlf_as_lf=True)
        if not self.report:
            return title
        raise Failure("\n".join(self.report))

    def wait_for(self, item, proc):
        when = item.attr("start-when")
        delay = float(item.attr("delay", "0"))
        if when:
            path = self.where(when, item)
            deadline = time.monotonic() + float(item.attr("timeout", "60"))
            while not os.path.exists(path):
                if proc.poll() is not None:
                    o, e = proc.communicate()
                    raise Failure("the parallel program ended (exit %d) before %s appeared\n"
                                  "stdout:\n%s\nstderr:\n%s" % (proc.returncode, when,
                                  "\n".join(visible(o)), "\n".join(visible(e))))
                if time.monotonic() > deadline:
                    raise Failure("%s never appeared" % when)
                time.sleep(0.02)
        time.sleep(delay)

    def finish(self, proc, timeout, what):
        try:
            out, err, code = self.mode.finish(proc, timeout)
        except subprocess.TimeoutExpired as e:
            raise Failure("%s ran longer than %g s and was killed\nstdout so far:\n%s"
                          % (what, timeout, "\n".join(visible(e.output or b""))))
        if code < 0:
            raise Failure("%s was killed by signal %d\nstderr:\n%s"
                          % (what, -code, "\n".join(visible(err))))
        if code == 255:
            code = -1       # ExitProcess(-1) arrives as 255
        return out, err, code

    # -- comparisons

    def fail(self, text):
        self.report.append(text)

    def compare_exit(self, item, code, label):
        text = "".join(item.lines or []).strip()
        try:
            want = int(text)
        except ValueError:
            raise CaseError("line %d: <%s> holds %r, not a number" % (item.lineno, item.tag, text))
        if want != code:
            self.fail("%s: expected %d, got %d" % (label, want, code))

    def compare_stream(self, tag, actual):
        item = self.one(tag)
        if item is None:
            return
        self.compare_text(item, actual, tag, self.masks[tag])

    def expected_bytes(self, item):
        return self.vars.bytes(item.text(), item.attr("encoding", "cp932"))

    def compare_text(self, item, actual, label, masks, default_match="exact", crlf_as_lf=None):
        if crlf_as_lf is None:
            crlf_as_lf = self.mode.read_crlf_as_lf
        if crlf_as_lf:
            actual = actual.replace(b"\r\n", b"\n")
        expected = self.expected_bytes(item)
        actual, expected = apply_masks(actual, masks), apply_masks(expected, masks)
        match = item.attr("match", default_match)
        if match == "exact":
            if actual != expected:
                self.fail("%s differs:\n%s" % (label, diff(expected, actual, label,
                                                           self.args.hex)))
            return
        want = expected.split(b"\n")
        if want and want[-1] == b"":
            want.pop()
        have = actual.split(b"\n")
        if match == "contains":
            missing = subsequence(want, have)
            if missing is not None:
                self.fail("%s lacks, in order, the line:\n  %s\nfrom the expected lines:\n%s\n"
                          "actual %s:\n%s" % (
                              label, "".join(visible(want[missing] + b"\n")),
                              "\n".join("  " + v for v in visible(expected)), label,
                              "\n".join("  " + v for v in visible(actual))))
        elif match == "none":
            for line in want:
                for got in have:
                    if line and line in got:
                        self.fail("%s holds %s in the line:\n  %s" % (
                            label, "".join(visible(line + b"\n")), "".join(visible(got))))
        else:
            raise CaseError("line %d: match must be exact, contains or none" % item.lineno)

    def compare_file(self, item, kind, masks, default_match="exact", crlf_as_lf=None):
        name = item.attr("name")
        if not name:
            raise CaseError("line %d: <%s> needs name=" % (item.lineno, item.tag))
        path = self.where(name, item)
        if item.flag("absent"):
            if os.path.lexists(path):
                self.fail("%s exists but should not" % name)
            return
        if not os.path.isfile(path):
            self.fail("%s does not exist" % name)
            return
        with open(path, "rb") as f:
            actual = f.read()
        if item.lines is None:
            return          # existence alone was asked for
        self.compare_text(item, actual, name, masks, default_match, crlf_as_lf)

    def cleanup(self, keep):
        self.mode.stop()
        if getattr(self, "dir", None) and not keep:
            shutil.rmtree(self.dir, onerror=make_writable)


def kill(proc):
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except OSError:
        pass


def make_writable(func, path, exc):
    parent = os.path.dirname(path)
    os.chmod(parent, os.stat(parent).st_mode | stat.S_IWUSR | stat.S_IXUSR)
    if os.path.isdir(path) and not os.path.islink(path):
        os.chmod(path, os.stat(path).st_mode | stat.S_IWUSR | stat.S_IXUSR)
    func(path)


# ---------------------------------------------------------------- main

def run_one(path, args):
    name = os.path.relpath(path, os.path.join(HERE, "cases")) if path.startswith(HERE) else path
    case = None
    outcome = 1  # what the clean-up sees when the run breaks off with no outcome
    try:
        mode = {"native": NativeMode, "wine": WineMode}[args.mode](args)
        case = Case(path, mode, args)
        title = case.run()
        outcome, text = 0, "ok: %s%s" % (name, " (%s)" % " ".join(title.lines) if title else "")
    except Skip as e:
        outcome, text = SKIP, "skipped: %s: %s" % (name, e)
    except CaseError as e:
        outcome, text = CASE_ERROR, "case error: %s: %s" % (name, e)
    except Exception as e:
        # A fault of the harness or of the machine (a tool that timed out, say) fails the case
        # like a failed comparison, with the error that came first.
        why = e if isinstance(e, Failure) else traceback.format_exc().rstrip()
        outcome, text = 1, "FAILED: %s\n%s" % (name, why)
    finally:
        if case is not None:
            try:
                case.cleanup(args.keep or (outcome == 1 and not args.expect_failure))
            except Exception:
                if outcome != 1:
                    outcome, text = 1, "FAILED: %s\n%s" % (name, traceback.format_exc().rstrip())
    # Whatever the outcome, a folder left behind is named: a failure names it on its first
    # line, every other report on a line of its own.
    folder = getattr(case, "dir", None)
    if folder and os.path.isdir(folder):
        head, sep, rest = text.partition("\n")
        if outcome == 1:
            text = "%s (kept in %s)%s%s" % (head, folder, sep, rest)
        else:
            text += "\n  kept in %s" % folder

    if args.expect_failure:
        # The harness's own test: the case must fail (or be refused as malformed, when its
        # <selftest-expect outcome="case-error"> says so), and the report must say why. The
        # expectation is read from the case file as written, as a refused case has no items.
        wanted, want = [], 1
        try:
            for item in for_mode(read_items(path, CASE_TAGS), args.mode):
                if item.tag == "selftest-expect":
                    wanted += [line for line in item.lines or [] if line.strip()]
                    if item.attr("outcome", "failure") not in ("failure", "case-error"):
                        return 1, "harness self-test: %s: outcome must be failure or " \
                                  "case-error" % name
                    if item.attr("outcome") == "case-error":
                        want = CASE_ERROR
        except CaseError:
            pass
        if outcome == SKIP:
            return outcome, text
        if outcome != want:
            return 1, "harness self-test: %s should have %s; it gave:\n%s" % (
                name, "been refused as malformed" if want == CASE_ERROR else "failed", text)
        lacking = [w for w in wanted if w not in text]
        if lacking:
            return 1, "harness self-test: the report of %s lacks %s:\n%s" % (name, lacking, text)
        return 0, "ok: %s failed as expected" % name
    return outcome, text


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("cases", nargs="*")
    p.add_argument("--build-dir", required=True, help="the CMake build folder")
    p.add_argument("--source-dir", default=os.path.normpath(os.path.join(HERE, "..", "..")))
    p.add_argument("--mode", choices=["native", "wine"], default="native")
    p.add_argument("--tmp", help="folder for the case folders (default $TMPDIR or /tmp)")
    p.add_argument("--keep", action="store_true", help="keep every case folder")
    p.add_argument("--hex", action="store_true", help="show differences as hex bytes")
    p.add_argument("--expect-failure", action="store_true",
                   help="self-test: pass only when the case fails as its <selftest-expect> says")
    p.add_argument("--prepare-wine", action="store_true",
                   help="(re)make the template Wine prefix of the wine mode and end")
    p.add_argument("--wine-template", help="the template prefix (default BUILD/wine-e2e/template)")
    p.add_argument("--wine-locales", help="compiled locales for Wine's LOCPATH "
                   "(default BUILD/wine-e2e/locales)")
    args = p.parse_args(argv[1:])
    args.build_dir = os.path.abspath(args.build_dir)
    if args.prepare_wine:
        try:
            WineMode(args).prepare_template(force=True)
        except Failure as e:
            print("cannot prepare the Wine prefix: %s" % e)
            return 1
        print("ok: the Wine prefix template is ready")
        return 0
    if not args.cases:
        p.error("no case given")
    worst = 0
    for path in args.cases:
        outcome, text = run_one(os.path.abspath(path), args)
        print(text)
        if outcome == SKIP:
            worst = worst or SKIP
        elif outcome != 0:
            worst = outcome if worst in (0, SKIP) else worst
    return worst


if __name__ == "__main__":
    sys.exit(main(sys.argv))
