#!/usr/bin/env python3
"""Checks the installation data under install/ the way the programs will read it.

The files are kept as UTF-8 and staged as CP932, so everything here is measured on the CP932
bytes: every console message ID and output-log record ID that a program prints or writes must
have exactly one row, within the byte limits of its table, readable after the escape
conversion, and the suite INI must name every sub-command, description and use file that the
required-files gate will look for.

    check_install_data.py [INSTALL_DIR]     check the data (exit 1 on any problem)
    check_install_data.py --selftest        prove the checks catch broken rows
"""

import os
import sys

WS = b" \t\r\n"

# Console messages printed by the frame, the driver and each check program.
CONSOLE_IDS = [
    "00001", "00002", "00003", "00004", "00005",
    "01001", "01002", "01003", "01004", "01005", "01006", "01007", "01008",
    "02001", "02002", "02003", "02004", "02005", "02006",
    "03001", "03002", "03003", "03004", "03006",
    "04001", "04002", "04003", "04004", "04005", "04006", "04007",
    "06001", "06002", "06003",
    "08001", "08002", "08003",
    "10001", "10002", "10003", "10004",
    "11001", "11002", "11003", "11004", "11005", "11006", "11007",
    "12001", "12002", "12003", "12004", "12005", "12006", "12007",
    "13001", "13002", "13003", "13004", "13005", "13006", "13007", "13008",
    "99004", "99005", "99006", "99007", "99008", "99009", "99010",
]

# Output-log records (a name space of their own).
OUTLOG_IDS = [
    "01001", "01002", "01003",
    "02001", "02002", "02003", "02004", "02005", "02006",
    "03001", "03002", "03003",
    "04001", "04002", "04003",
    "06001",
    "08001",
    "10001",
    "11001", "11002",
    "12001", "12002",
    "13001", "13002", "13003",
]

# The one console text that takes a value: the output log path.
FORMAT_ID = "00004"

CHECK_PROGRAMS = [
    "vxfwaudit", "vxnicaudit", "vxsnmpaudit", "vxnameprobe", "vxsvcaudit",
    "vxheapaudit", "vxportprobe", "vxpingprobe", "vxagentprobe", "vxifwatch",
]

# Use-file kinds by program and index; each kind has its own line format.
USE_FILES = {
    ("vxfwaudit", 1): "cmplist",
    ("vxportprobe", 1): "cmplist",
    ("vxsvcaudit", 1): "svclist",
    ("vxagentprobe", 1): "mibfetch",
    ("vxifwatch", 1): "mibfetch",
    ("vxifwatch", 2): "witem",
    ("vxifwatch", 3): "miblist",
}

CMPLIST_LIMITS = [256, 7, 128, 128, 128, 128, 4095, 12, 5, 3, 3]
MIBLIST_LIMITS = [3, 128, 128, 1024]
SVCLIST_LIMITS = [8, 128, 128, 128, 12, 5, 1]


class Problems:
    def __init__(self):
        self.items = []

    def add(self, where, text):
        self.items.append("%s: %s" % (where, text))


def encode_file(path, problems):
    """UTF-8 text -> CP932 bytes, LF line ends. None when unreadable."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        problems.add(path, "cannot read (%s)" % e)
        return None
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        problems.add(path, "not UTF-8 (%s)" % e)
        return None
    out = []
    for no, line in enumerate(text.split("\n"), 1):
        try:
            out.append(line.encode("cp932"))
        except UnicodeEncodeError as e:
            problems.add("%s:%d" % (path, no), "not convertible to CP932: %r" % line[e.start:e.end])
            out.append(line.encode("cp932", "replace"))
    return b"\n".join(out)


def cnv_escapes(data):
    """The programs' escape conversion: ten kinds in order, each replaced everywhere (first
    occurrence from the start, again and again), byte by byte, so the second byte of a
    double-byte character counts as a backslash."""
    kinds = [(b"\\a", b"\a"), (b"\\b", b"\b"), (b"\\f", b"\f"), (b"\\n", b"\n"), (b"\\r", b"\r"),
             (b"\\t", b"\t"), (b"\\v", b"\v"), (b"\\\\", b"\\"), (b"\\'", b"'"), (b'\\"', b'"')]
    for seq, rep in kinds:
        while True:
            i = data.find(seq)
            if i < 0:
                break
            data = data[:i] + rep + data[i + 2:]
    return data


def check_text(where, raw, problems, allow_format=False):
    """raw: a message text as CP932 bytes with its escapes. Its only escape is \\n, and the
    conversion must turn it into exactly the text that was meant."""
    try:
        utf = raw.decode("cp932")
    except UnicodeDecodeError:
        problems.add(where, "text is not CP932")
        return
    meant = utf.replace("\\n", "\n")
    if "\\" in meant:
        problems.add(where, "backslash other than the \\n escape")
        return
    if cnv_escapes(raw) != meant.encode("cp932"):
        problems.add(where, "escape conversion changes the text (a double-byte character "
                            "ending in 0x5C before an escape letter?)")
    if allow_format:
        if raw.count(b"%") != 1 or b"%s" not in raw:
            problems.add(where, 'must hold exactly one "%s" and no other "%"')
    elif b"%" in raw:
        problems.add(where, 'holds "%"')


def rows(data):
    """(line number, trimmed row) for the rows a table reader looks at."""
    for no, line in enumerate(data.split(b"\n"), 1):
        row = line.strip(WS)
        if not row or row.startswith(b"#"):
            continue
        yield no, row


def check_sysmessage(path, problems):
    data = encode_file(path, problems)
    if data is None:
        return
    seen = {}
    for no, line in enumerate(data.split(b"\n"), 1):
        # The loader reads pieces of 4095 bytes; a longer line would become two rows.
        if len(line) > 4095:
            problems.add("%s:%d" % (path, no), "line longer than 4095 bytes")
    for no, row in rows(data):
        where = "%s:%d" % (path, no)
        mid, comma, text = row.partition(b",")
        if len(mid) > 5:
            problems.add(where, "ID longer than 5 bytes (the whole table would fail to load)")
        if len(text) > 2047:
            problems.add(where, "text of %d bytes, over 2047 (the whole table would fail to load)"
                         % len(text))
        sid = mid.decode("cp932", "replace")
        if not (len(mid) == 5 and mid.isdigit()):
            problems.add(where, "ID %r is not five digits" % sid)
        if sid in seen:
            problems.add(where, "ID %s repeated (row %d wins)" % (sid, seen[sid]))
            continue
        seen[sid] = no
        if not comma or not text:
            problems.add(where, "ID %s without a text" % sid)
        check_text("%s [%s]" % (where, sid), text, problems, allow_format=(sid == FORMAT_ID))
    for sid in CONSOLE_IDS:
        if sid not in seen:
            problems.add(path, "console message %s missing" % sid)
    for sid in seen:
        if sid not in CONSOLE_IDS:
            problems.add(path, "console message %s is not used by any program" % sid)


def check_outlog(path, problems):
    data = encode_file(path, problems)
    if data is None:
        return
    seen = {}
    for no, row in rows(data):
        where = "%s:%d" % (path, no)
        fields = row.split(b",", 4)
        fields += [b""] * (5 - len(fields))
        name, level, mid, title, text = fields
        # One malformed row hides every row after it from the writer.
        for field, limit, what in ((name, 24, "name"), (level, 1, "level"),
                                   (mid, 5, "ID"), (title, 1023, "title")):
            if len(field) > limit:
                problems.add(where, "%s longer than %d bytes" % (what, limit))
        sid = mid.decode("cp932", "replace")
        if name != b"VxAudit":
            # The writer passes over rows of other names; such a row provides nothing.
            problems.add(where, 'name is not "VxAudit"')
            continue
        if level not in (b"0", b"1", b"2"):
            problems.add(where, "level %r is not 0, 1 or 2" % level)
        if not (len(mid) == 5 and mid.isdigit()):
            problems.add(where, "ID %r is not five digits" % sid)
        if not title:
            problems.add(where, "empty title")
        if b"%" in title:
            problems.add(where, 'title holds "%"')
        try:
            title.decode("cp932")
        except UnicodeDecodeError:
            problems.add(where, "title is not CP932")
        if not text:
            problems.add(where, "empty text")
        if sid in seen:
            problems.add(where, "ID %s repeated (row %d wins)" % (sid, seen[sid]))
            continue
        seen[sid] = no
        check_text("%s [%s]" % (where, sid), text, problems)
    for sid in OUTLOG_IDS:
        if sid not in seen:
            problems.add(path, "output-log record %s missing" % sid)
    for sid in seen:
        if sid not in OUTLOG_IDS:
            problems.add(path, "output-log record %s is not used by any program" % sid)


def ini_value(data, section, key):
    """The suite INI reader's lookup: None when the section or the key is absent."""
    header = b"[" + section + b"]"
    lines = iter(data.split(b"\n"))
    for line in lines:
        piece = line.lstrip(WS)
        if piece[:len(header)].lower() == header.lower():
            break
    else:
        return None
    for line in lines:
        piece = line.strip(WS)
        if piece.startswith(b"["):
            return None
        eq = piece.find(b"=")
        keytext = (piece if eq < 0 else piece[:eq]).strip(WS)
        if not keytext:
            continue
        if eq >= 0:
            rest = piece[eq + 1:].lstrip(WS)
            if rest and not rest.startswith(b"="):
                if keytext.lower() == key.lower():
                    return rest.split(b"=", 1)[0].strip(WS)
                continue
        if keytext.lower() == key.lower() and len(piece) == len(key) + 1 and piece.endswith(b"="):
            return b""
    return None


def check_fields(where, row, limits, problems):
    fields = row.split(b",")
    for i, limit in enumerate(limits):
        field = fields[i] if i < len(fields) else b""
        if len(field) > limit:
            problems.add(where, "field %d longer than %d bytes" % (i + 1, limit))
    return fields + [b""] * (len(limits) - len(fields))


def check_use_file(kind, path, problems, context):
    data = encode_file(path, problems)
    if data is None:
        return
    count = 0
    for no, row in rows(data):
        where = "%s:%d" % (path, no)
        count += 1
        if kind == "cmplist":
            f = check_fields(where, row, CMPLIST_LIMITS, problems)
            if f[1] not in (b"", b"Windows"):
                problems.add(where, 'OS field is neither empty nor "Windows"')
            if not f[7].isdigit():
                problems.add(where, "port is not a number")
        elif kind == "svclist":
            f = check_fields(where, row, SVCLIST_LIMITS, problems)
            if f[0].lower() != b"windows":
                problems.add(where, 'OS field is not "Windows"')
            if f[6] and not f[6].isdigit():
                problems.add(where, "special flag is not a digit (the check would fail)")
        elif kind == "miblist":
            f = check_fields(where, row, MIBLIST_LIMITS, problems)
            context.setdefault("items", []).extend(f[3].split())
        elif kind == "witem":
            pass
    if kind == "witem":
        context["witem"] = data
    elif count == 0:
        problems.add(path, "no lines")


def check_ini(install, problems):
    path = os.path.join(install, "sys", "vxaudit_WIN.ini")
    data = encode_file(path, problems)
    if data is None:
        return
    data = data.replace(b"\r\n", b"\n")

    def need(section, key):
        v = ini_value(data, section.encode("cp932"), key.encode("cp932"))
        if v is None:
            problems.add(path, "[%s] %s missing" % (section, key))
        return v

    need("RunMode", "ZEKT")
    count = need("CmdList", "CmdNumber")
    subs = []
    if count is not None:
        if not count.isdigit() and count != b"":
            problems.add(path, "CmdNumber is not all digits")
        else:
            for i in range(1, int(count or b"0") + 1):
                name = need("CmdList", "subCMD%d" % i)
                if name is not None:
                    subs.append(name.decode("cp932"))
    if sorted(subs) != sorted(CHECK_PROGRAMS):
        problems.add(path, "sub-commands %s are not the ten check programs" % subs)
    firsts = {}
    for name in subs:
        opt = need(name, "Opt")
        need(name, "DefaultFlg")
        comment = need(name, "Comment")
        if opt is not None:
            if not opt:
                problems.add(path, "[%s] Opt is empty" % name)
            elif opt[:1] in firsts:
                problems.add(path, "[%s] Opt begins like [%s]'s: it would never run"
                             % (name, firsts[opt[:1]]))
            else:
                firsts[opt[:1]] = name
        if comment is not None and not comment:
            problems.add(path, "[%s] Comment is empty" % name)
    context = {}
    for name in ["vxaudit"] + CHECK_PROGRAMS:
        comment = need(name, "Comment")
        if comment is not None and b"%" in comment:
            problems.add(path, '[%s] Comment holds "%%"' % name)
        num = need(name, "FileNumber")
        if num is None:
            continue
        if not num.isdigit() and num != b"":
            problems.add(path, "[%s] FileNumber is not all digits" % name)
            continue
        declared = int(num or b"0")
        expected = sorted(i for (p, i) in USE_FILES if p == name)
        if list(range(1, declared + 1)) != expected:
            problems.add(path, "[%s] FileNumber %d, the program reads use files %s"
                         % (name, declared, expected))
        for i in range(1, declared + 1):
            sect = need(name, "useFile%d" % i)
            if sect is None:
                continue
            sect = sect.decode("cp932")
            folder, fname = need(sect, "FilePath"), need(sect, "FileName")
            if folder is None or fname is None:
                continue
            folder, fname = folder.decode("cp932"), fname.decode("cp932")
            kind = USE_FILES.get((name, i))
            if kind == "mibfetch":
                if (folder, fname) != ("bin", "mibfetch.exe"):
                    problems.add(path, "[%s] use file %d is not bin\\mibfetch.exe" % (name, i))
                continue
            target = os.path.join(install, folder, fname)
            if not os.path.isfile(target):
                problems.add(path, "[%s] use file %s\\%s is not in install/" % (sect, folder, fname))
            elif kind:
                check_use_file(kind, target, problems, context)
    if "witem" in context:
        for item in sorted(set(context.get("items", []))):
            if ini_value(context["witem"], b"WitemID", item) in (None, b""):
                problems.add("monitoring item master", "item %s of the MIB list has no name"
                             % item.decode("cp932"))


def check_all(install):
    problems = Problems()
    check_sysmessage(os.path.join(install, "sys", "SysMessage.csv"), problems)
    check_outlog(os.path.join(install, "sys", "OutLogMessage.csv"), problems)
    check_ini(install, problems)
    return problems.items


def selftest(install):
    """Breaks copies of the real files in the ways that matter and expects each to be caught."""
    import shutil
    import tempfile
    cases = [
        ("sys/SysMessage.csv", lambda t: t.replace("99004,", "#99004,"), "99004 missing"),
        ("sys/SysMessage.csv", lambda t: t.replace("00003,", "00003,%d "), 'holds "%"'),
        ("sys/SysMessage.csv", lambda t: t.replace("00004,", "00004,%s "), 'exactly one "%s"'),
        ("sys/SysMessage.csv", lambda t: t + "08009," + "あ" * 1024 + "\n", "over 2047"),
        ("sys/SysMessage.csv", lambda t: t + "080010,x\n", "longer than 5 bytes"),
        ("sys/SysMessage.csv", lambda t: t.replace("00002,", "00002,\u20ac"), "CP932"),
        ("sys/SysMessage.csv", lambda t: t.replace("00001,", "00001,\\t"), "backslash"),
        ("sys/SysMessage.csv", lambda t: t.replace("00001,", "00001,ソ\\\\n"), "backslash"),
        ("sys/SysMessage.csv", lambda t: t.replace("00001,", "00001,表'"), "escape conversion"),
        ("sys/SysMessage.csv", lambda t: t.replace("00001,", "00001,表\\n"), None),
        ("sys/OutLogMessage.csv", lambda t: t.replace("VxAudit,0,10001", "VxAudit,3,10001"),
         "level"),
        ("sys/OutLogMessage.csv", lambda t: t.replace("VxAudit,1,13003", "VxAudlt,1,13003"),
         "13003 missing"),
        ("sys/OutLogMessage.csv", lambda t: t.replace("VxAudit,0,04003,", "VxAudit,0,04003," +
                                                       "x" * 1024 + ","), "title longer"),
        ("sys/vxaudit_WIN.ini", lambda t: t.replace("Opt=t", "Opt=f"), "never run"),
        ("sys/vxaudit_WIN.ini", lambda t: t.replace("FileNumber=3", "FileNumber=2"), "FileNumber"),
        ("sys/vxaudit_WIN.ini", lambda t: t.replace("Comment=TCPポートの接続チェック", "Comment ="),
         "[vxportprobe] Comment missing"),
        ("def/vxmiblst.csv", lambda t: t + "1,ifInUcastPkts,1.3.6.1.2.1.2.2.1.11,999\n",
         "item 999"),
        ("def/vxsvclst.csv", lambda t: t + "Windows,x,,x,1,tcp,a\n", "special flag"),
        ("def/vxcmplst.csv", lambda t: t + "x" * 257 + ",Windows,,,,,,1,tcp,,\n", "field 1"),
    ]
    failures = 0
    for rel, change, expect in cases:
        with tempfile.TemporaryDirectory() as tmp:
            copy = os.path.join(tmp, "install")
            shutil.copytree(install, copy)
            target = os.path.join(copy, rel)
            with open(target, encoding="utf-8") as f:
                text = f.read()
            broken = change(text)
            if broken == text:
                print("selftest: change to %s did nothing" % rel)
                failures += 1
                continue
            with open(target, "w", encoding="utf-8") as f:
                f.write(broken)
            found = check_all(copy)
            if expect is None:
                # Harmless bytes: a 0x5C second byte before a non-escape letter or a real \n.
                ok = not found
            else:
                ok = any(expect in p for p in found)
            if not ok:
                failures += 1
                print("selftest: %s change expecting %r gave %s" % (rel, expect, found))
    if check_all(install):
        failures += 1
        print("selftest: the real data does not pass")
    print("selftest: %d of %d cases behaved" % (len(cases) + 1 - failures, len(cases) + 1))
    return 1 if failures else 0


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    args = [a for a in argv[1:] if a != "--selftest"]
    install = args[0] if args else os.path.join(here, "..", "..", "install")
    if "--selftest" in argv:
        return selftest(install)
    found = check_all(install)
    for p in found:
        print(p)
    print("%d console messages, %d output-log records: %s"
          % (len(CONSOLE_IDS), len(OUTLOG_IDS), "problems found" if found else "all present"))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
