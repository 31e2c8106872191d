#!/usr/bin/env python3
"""mibfetch end to end.

  mibfetch_e2e.py fake   --mibfetch EXE --agent EXE   runs mibfetch against the scripted agent
  mibfetch_e2e.py snmpd  --mibfetch EXE               walks Debian's snmpd and compares the
                                                       values with snmpwalk -v1 (exit 77: skipped)

Each case gets its own folder: the simulated host (host.ini with the agent's port standing in
for 161) and the agent's script, port file and request log.
"""
import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
USAGE = ("Usage: mibfetch -a ip-address -m mib-name\r\n"
         "            [-c community=quorel] [-t timeout=5s] [-r retry=0] [-d delay=0s]\n")
OPER = "1.3.6.1.2.1.2.2.1.8"
ADMIN = "1.3.6.1.2.1.2.2.1.7"
LAST_CHANGE = "1.3.6.1.2.1.2.2.1.9"
PHYS = "1.3.6.1.2.1.2.2.1.6"


def show(text):
    """A text with CR, LF and bytes outside ASCII made visible."""
    out = []
    for ch in text:
        if ch == "\r":
            out.append("\\r")
        elif ch == "\n":
            out.append("\\n\n")
        elif ord(ch) < 32 or ord(ch) > 126:
            out.append("\\x%02x" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


class Failures:
    def __init__(self):
        self.items = []

    def check(self, case, what, got, want):
        if got != want:
            self.items.append("%s: %s\n--- got\n%s\n--- want\n%s" % (case, what, show(str(got)),
                                                                     show(str(want))))


def run_mibfetch(exe, args, host, timeout=60):
    env = dict(os.environ)
    env["VXAUDIT_HOST"] = host
    env.pop("VXAUDIT_SLEEP_SCALE", None)  # the pauses are measured
    start = time.monotonic()
    p = subprocess.run(["mibfetch"] + args, executable=exe, env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=timeout, cwd=host)
    return p.returncode, p.stdout.decode("latin-1"), time.monotonic() - start


class Agent:
    """The scripted agent in a case folder; the host there points port 161 at it."""

    def __init__(self, exe, folder, script):
        self.folder = folder
        with open(os.path.join(folder, "snmp_agent.txt"), "w") as f:
            f.write("\n".join(script) + "\n")
        self.proc = subprocess.Popen([exe], cwd=folder, stdout=subprocess.DEVNULL)
        port_file = os.path.join(folder, "snmp_agent.port")
        deadline = time.monotonic() + 10
        while not os.path.exists(port_file):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError("the fake agent did not start")
            time.sleep(0.02)
        with open(port_file) as f:
            self.port = int(f.read().strip())
        with open(os.path.join(folder, "host.ini"), "w") as f:
            f.write("[snmp]\nport=%d\n" % self.port)

    def requests(self):
        self.stop()
        with open(os.path.join(self.folder, "snmp_agent.log")) as f:
            return [line.rstrip("\n") for line in f]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def req(i, oid, community="quorel"):
    return "request id=%d community=%s pdu=1 oid=%s" % (i, community, oid)


def fake_cases():
    """(name, script, arguments, expected output, expected requests or None, (min s, max s))"""
    base = ["-a", "127.0.0.1", "-m", "ifOperStatus"]
    walk3 = ["reply %s.1 integer 1" % OPER, "reply %s.2 integer 2" % OPER,
             "reply %s.3 integer 7" % OPER, "reply %s.1 integer 0" % LAST_CHANGE]
    lines3 = ("ifOperStatus.1 : INTEGER : 1\nifOperStatus.2 : INTEGER : 2\n"
              "ifOperStatus.3 : INTEGER : 7\n")
    cases = [
        ("walk leaves the subtree", walk3, base, lines3,
         [req(0, OPER), req(1, OPER + ".1"), req(2, OPER + ".2"), req(3, OPER + ".3")], None),
        ("silent agent, two retries", [], base + ["-r", "2", "-t", "1"],
         "WARNING: Retry start. [%s]\nWARNING: Retry start. [%s]\nERROR: Request timed out.\n"
         % (OPER, OPER), [req(0, OPER), req(1, OPER), req(2, OPER)], (2.8, 6)),
        ("silent agent, no retry", [], base + ["-t", "1"], "ERROR: Request timed out.\n",
         [req(0, OPER)], (0.9, 3)),
        ("one time-out per step is survived", [walk3[0], "silent", walk3[1], "silent", walk3[2],
                                               walk3[3]], base + ["-r", "1", "-t", "1"],
         "ifOperStatus.1 : INTEGER : 1\nWARNING: Retry start. [ifOperStatus.1]\n"
         "ifOperStatus.2 : INTEGER : 2\nWARNING: Retry start. [ifOperStatus.2]\n"
         "ifOperStatus.3 : INTEGER : 7\n",
         [req(0, OPER), req(1, OPER + ".1"), req(2, OPER + ".1"), req(3, OPER + ".2"),
          req(4, OPER + ".2"), req(5, OPER + ".3")], None),
        # A later step that stays silent past its retries ends the walk after its values.
        ("retries of a later step run out", [walk3[0], "silent", "silent", walk3[1]],
         base + ["-r", "1", "-t", "1"],
         "ifOperStatus.1 : INTEGER : 1\nWARNING: Retry start. [ifOperStatus.1]\n"
         "ERROR: Request timed out.\n",
         [req(0, OPER), req(1, OPER + ".1"), req(2, OPER + ".1")], (1.8, 5)),
        ("stray replies are ignored", [
            "stray-id %s.9 integer 9" % OPER, "stray-addr %s.8 integer 8" % OPER,
            "stray-port %s.6 integer 6" % OPER, "stray-type %s.7 integer 7" % OPER,
            "garbage 30 03 02 01", "garbage ff", walk3[0], walk3[3]], base + ["-t", "2"],
         "ifOperStatus.1 : INTEGER : 1\n", [req(0, OPER), req(1, OPER + ".1")], (0, 1.9)),
        # The right request id from the agent's address but another port is no answer: the
        # walk waits out its time-out, resends, and ends as with a silent agent. Each request
        # gets its reply from the other port, then nothing ("silent").
        ("a reply from another port times out",
         ["stray-port %s.1 integer 1" % OPER, "silent", "stray-port %s.1 integer 1" % OPER],
         base + ["-r", "1", "-t", "1"],
         "WARNING: Retry start. [%s]\nERROR: Request timed out.\n" % OPER,
         [req(0, OPER), req(1, OPER)], (1.8, 5)),
        ("an OID equal to the one asked for ends the walk",
         [walk3[0], "reply %s.1 integer 5" % OPER, walk3[2]], base,
         "ifOperStatus.1 : INTEGER : 1\n", [req(0, OPER), req(1, OPER + ".1")], None),
        ("an OID before the one asked for ends the walk",
         [walk3[1], "reply %s.1 integer 5" % OPER, walk3[2]], base,
         "ifOperStatus.2 : INTEGER : 2\n", [req(0, OPER), req(1, OPER + ".2")], None),
        ("empty community", walk3, base + ["-c", ""], lines3,
         [req(i, o, "") for i, o in enumerate([OPER, OPER + ".1", OPER + ".2", OPER + ".3"])],
         None),
        ("community given", walk3[3:], base + ["-c", "pub lic"], "",
         [req(0, OPER, "pub lic")], None),
        ("address given twice, the later one counts", walk3[3:],
         ["-a", "10.0.0.1", "-m", "ifOperStatus", "-a", "127.0.0.1", "-t", "2"], "",
         [req(0, OPER)], (0, 1.9)),
        ("a pause after every value", walk3[1:], base + ["-d", "1"],
         "ifOperStatus.2 : INTEGER : 2\nifOperStatus.3 : INTEGER : 7\n", None, (1.9, 5)),
        ("numeric base", walk3, ["-a", "127.0.0.1", "-m", OPER], lines3, None, None),
        ("undecodable reply", ["broken"], base,
         "ERROR: Failed in decode of SNMP-Response [-20:29:0]\n", [req(0, OPER)], None),
        ("reply without a binding", ["nobinding"], base,
         "ERROR: Failed in decode of SNMP-Response [-21:7:0]\n", [req(0, OPER)], None),
        ("every value type", [
            "reply 1.3.6.1.2.1.1.1.0 octets Linux box",
            "reply 1.3.6.1.2.1.1.2.0 oid 1.3.6.1.4.1.8072.3.2.10",
            "reply 1.3.6.1.2.1.1.3.0 timeticks 4294967295",
            "reply 1.3.6.1.2.1.1.4.0 hex",
            "reply 1.3.6.1.2.1.1.5.0 null",
            "reply 1.3.6.1.2.1.1.6.0 ipaddress 10.0.0.1",
            "reply 1.3.6.1.2.1.1.7.0 integer -72",
            "reply 1.3.6.1.2.1.1.7.1 counter 4294967295",
            "reply 1.3.6.1.2.1.1.7.2 gauge 0",
            "reply 1.3.6.1.2.1.1.7.3 opaque 9f7804",
            "reply 1.3.6.1.2.1.1.7.4 hex 410042",
            "reply 1.3.6.1.2.1.2.1.0 integer 4"],
         ["-a", "127.0.0.1", "-m", "system"],
         "sysDescr.0 : OCTET_STRING : Linux box[ 4c 69 6e 75 78 20 62 6f 78 ]\n"
         "sysObjectID.0 : OBJECT_IDENTIFIER : 1.3.6.1.4.1.8072.3.2.10"
         "[ 31 2e 33 2e 36 2e 31 2e 34 2e 31 2e 38 30 37 32 2e 33 2e 32 2e 31 30 ]\n"
         "sysUpTime.0 : TIMETICKS : 4294967295\n"
         "sysContact.0 : OCTET_STRING : (null)[ 28 6e 75 6c 6c 29 ]\n"
         "sysName.0 : NULL : (null)\n"
         "sysLocation.0 : IPADDRESS : 10.0.0.1\n"
         "sysServices.0 : INTEGER : -72\n"
         "sysServices.1 : COUNTER : 4294967295\n"
         "sysServices.2 : GAUGE : 0\n"
         "sysServices.3 : OPAQUE : \x9fx\x04[ 9f 78 04 ]\n"
         "sysServices.4 : OCTET_STRING : A[ 41 00 42 ]\n", None, None),
    ]
    # Line ends and zero bytes reach the output raw: the text up to the first zero byte, then
    # the dump of every byte (the first is a hardware address that split a line in CI).
    cases.append(("line ends and zero bytes in octet strings", [
        "reply %s.1 hex 0abfa3c5a6ff" % PHYS, "reply %s.2 hex 0d0a41000a0d42" % PHYS,
        "reply %s.3 hex 00" % PHYS, "reply %s.4 hex 0d" % PHYS, "reply %s.1 integer 1" % ADMIN],
        ["-a", "127.0.0.1", "-m", "ifPhysAddress"],
        "ifPhysAddress.1 : OCTET_STRING : \n\xbf\xa3\xc5\xa6\xff[ 0a bf a3 c5 a6 ff ]\n"
        "ifPhysAddress.2 : OCTET_STRING : \r\nA[ 0d 0a 41 00 0a 0d 42 ]\n"
        "ifPhysAddress.3 : OCTET_STRING : [ 00 ]\n"
        "ifPhysAddress.4 : OCTET_STRING : \r[ 0d ]\n",
        [req(0, PHYS), req(1, PHYS + ".1"), req(2, PHYS + ".2"), req(3, PHYS + ".3"),
         req(4, PHYS + ".4")], None))
    names = {1: "tooBig", 2: "noSuchName", 3: "badValue", 4: "readOnly", 5: "genErr"}
    for status in (1, 2, 3, 4, 5, 7, -1):
        text = ("ERROR: %s. [ifOperStatus.2]\n" % names[status] if status in names
                else "Unknown. [%d:ifOperStatus.2]\n" % status)
        cases.append(("error status %d" % status, ["error %d %s.2" % (status, OPER)], base, text,
                      [req(0, OPER)], None))
    # An error status ends the walk after the values before it.
    cases.append(("error status after values", [walk3[0], "error 5 %s.1" % OPER], base,
                  "ifOperStatus.1 : INTEGER : 1\nERROR: genErr. [ifOperStatus.1]\n",
                  [req(0, OPER), req(1, OPER + ".1")], None))
    # The request id runs modulo 65536 over the whole run, resends included.
    many = ["reply %s.%d integer %d" % (ADMIN, i, i) for i in range(1, 65538)]
    many.append("reply %s.1 integer 0" % OPER)
    cases.append(("request ids wrap", many, ["-a", "127.0.0.1", "-m", "ifAdminStatus"],
                  "".join("ifAdminStatus.%d : INTEGER : %d\n" % (i, i) for i in range(1, 65538)),
                  "wrap", None))
    return cases


def argument_cases():
    """Runs without a request: (name, arguments, output[, more host.ini])."""
    ok = ["-a", "127.0.0.1", "-m", "ifOperStatus"]
    return [
        # The library is opened before "-m" is missed, so its failure is what shows.
        ("library cannot start", ["-a", "127.0.0.1"], "ERROR: Catch exception [10091:1:0]\n",
         "[net]\nwsastartup=10091\n"),
        ("library cannot start, no argument", [], USAGE, "[net]\nwsastartup=10091\n"),
        ("no argument", [], USAGE),
        ("broadcast address", ["-a", "255.255.255.255", "-m", "ifOperStatus"],
         "ERROR: Invalid address\n"),
        ("bad address stops before later bad arguments", ["-a", "10.0.0.300", "-t", "x", "-z"],
         "ERROR: Invalid address\n"),
        ("host name is no address", ["-a", "localhost", "-m", "ifOperStatus"],
         "ERROR: Invalid address\n"),
        ("unknown MIB name", ["-a", "127.0.0.1", "-m", "ifNoSuch"], "ERROR: Invalid MIB name\n"),
        ("no -m", ["-a", "127.0.0.1"], USAGE),
        ("no -a", ["-m", "ifOperStatus"], USAGE),
        ("time-out 0", ok + ["-t", "0"], USAGE),
        ("time-out word", ok + ["-t", "five"], USAGE),
        ("time-out beyond 32 bits", ok + ["-t", "4294967301"], USAGE),
        ("retries -1", ok + ["-r", "-1"], USAGE),
        ("delay -3", ok + ["-d", "-3"], USAGE),
        ("option without value", ok + ["-r"], USAGE),
        ("unknown option", ok + ["-x", "1"], USAGE),
        ("option names are case-sensitive", ["-A", "127.0.0.1", "-m", "ifOperStatus"], USAGE),
    ]


def run_fake(args):
    failures = Failures()
    root = tempfile.mkdtemp(prefix="mibfetch-e2e-")
    try:
        for n, case in enumerate(argument_cases()):
            name, argv, want = case[:3]
            folder = os.path.join(root, "args%02d" % n)
            os.makedirs(folder)
            with open(os.path.join(folder, "host.ini"), "w") as f:
                f.write("[snmp]\nport=9\n" + (case[3] if len(case) > 3 else ""))
            before = len(failures.items)
            rc, out, _ = run_mibfetch(args.mibfetch, argv, folder)
            failures.check(name, "exit code", rc, 0)
            failures.check(name, "output", out, want)
            print("%-50s %s" % (name, "ok" if len(failures.items) == before else "FAILED"))
        for n, (name, script, argv, want, requests, timing) in enumerate(fake_cases()):
            folder = os.path.join(root, "case%02d" % n)
            os.makedirs(folder)
            before = len(failures.items)
            agent = Agent(args.agent, folder, script)
            try:
                rc, out, seconds = run_mibfetch(args.mibfetch, argv, folder, timeout=120)
            finally:
                got = agent.requests()
            failures.check(name, "exit code", rc, 0)
            failures.check(name, "output", out, want)
            if requests == "wrap":
                ids = [int(re.search(r"id=(\d+)", line).group(1)) for line in got]
                failures.check(name, "request count", len(ids), 65538)
                failures.check(name, "ids", ids == [i % 65536 for i in range(len(ids))], True)
            elif requests is not None:
                failures.check(name, "requests", "\n".join(got), "\n".join(requests))
            if timing is not None and not timing[0] <= seconds <= timing[1]:
                failures.items.append("%s: took %.2f s, expected %.1f to %.1f s"
                                      % (name, seconds, timing[0], timing[1]))
            print("%-50s %s %.1f s" % (name, "ok" if len(failures.items) == before else "FAILED",
                                       seconds))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for f in failures.items:
        print(f)
    return 1 if failures.items else 0


# ---- interoperability with Debian's snmpd ----

# Names as mibfetch gives them, from the MIB-II definitions.
NAMES = {
    "1.3.6.1.2.1.2": "interfaces", "1.3.6.1.2.1.2.1": "ifNumber", "1.3.6.1.2.1.2.2": "ifTable",
    "1.3.6.1.2.1.2.2.1": "ifEntry",
}
for n, col in enumerate(["ifIndex", "ifDescr", "ifType", "ifMtu", "ifSpeed", "ifPhysAddress",
                         "ifAdminStatus", "ifOperStatus", "ifLastChange", "ifInOctets",
                         "ifInUcastPkts", "ifInNUcastPkts", "ifInDiscards", "ifInErrors",
                         "ifInUnknownProtos", "ifOutOctets", "ifOutUcastPkts", "ifOutNUcastPkts",
                         "ifOutDiscards", "ifOutErrors", "ifOutQLen", "ifSpecific"], start=1):
    NAMES["1.3.6.1.2.1.2.2.1.%d" % n] = col

# Values the test's snmpd serves on every machine, as ifPhysAddress rows beyond any real
# interface: line ends and zero bytes must not depend on the machine's hardware addresses.
# The first is the address that split a line in CI; the second's text ends a line with what
# looks like the dump of its first byte.
SERVED = {
    "1.3.6.1.2.1.2.2.1.6.2147483646": bytes.fromhex("0abfa3c5a6ff"),
    "1.3.6.1.2.1.2.2.1.6.2147483647": b"x[ 78 ]\n\r\x00\n",
}

TYPES = {"INTEGER": "INTEGER", "STRING": "OCTET_STRING", "Hex-STRING": "OCTET_STRING",
         "OID": "OBJECT_IDENTIFIER", "IpAddress": "IPADDRESS", "Counter32": "COUNTER",
         "Gauge32": "GAUGE", "Timeticks": "TIMETICKS", "Opaque": "OPAQUE", "NULL": "NULL"}


def render(oid):
    arcs = oid.split(".")
    for n in range(len(arcs), 0, -1):
        name = NAMES.get(".".join(arcs[:n]))
        if name:
            return ".".join([name] + arcs[n:])
    return oid


def snmp_env(folder):
    env = dict(os.environ)
    env["SNMP_PERSISTENT_DIR"] = os.path.join(folder, "persist")
    env["MIBS"] = ""
    env["MIBDIRS"] = os.path.join(folder, "nomibs")
    os.makedirs(env["SNMP_PERSISTENT_DIR"], exist_ok=True)
    os.makedirs(env["MIBDIRS"], exist_ok=True)
    return env


def free_udp_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start_snmpd(folder, community):
    """snmpd on a free loopback port, in the foreground of a child; (process, port)."""
    snmpd = shutil.which("snmpd") or ("/usr/sbin/snmpd" if os.path.exists("/usr/sbin/snmpd")
                                      else None)
    env = snmp_env(folder)
    for attempt in range(5):
        port = free_udp_port()
        conf = os.path.join(folder, "snmpd.conf")
        with open(conf, "w") as f:
            f.write("agentaddress udp:127.0.0.1:%d\n" % port)
            f.write("rocommunity %s 127.0.0.1\n" % community)
            for oid, data in SERVED.items():
                f.write("override .%s octet_str 0x%s\n" % (oid, data.hex()))
        log = open(os.path.join(folder, "snmpd.log"), "w")
        proc = subprocess.Popen([snmpd, "-f", "-Lo", "-C", "-c", conf, "-p",
                                 os.path.join(folder, "snmpd.pid")],
                                env=env, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and proc.poll() is None:
            p = subprocess.run(["snmpget", "-v1", "-c", community, "-t", "0.5", "-r", "0",
                                "127.0.0.1:%d" % port, "1.3.6.1.2.1.1.3.0"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if p.returncode == 0:
                return proc, port
            time.sleep(0.2)
        proc.kill()
        proc.wait()
        log.close()
    with open(os.path.join(folder, "snmpd.log")) as f:
        tail = f.read()[-2000:]
    raise RuntimeError("snmpd did not answer; the end of its log:\n" + tail)


def snmpwalk(folder, community, port, oid):
    """[(numeric oid, mibfetch type name, value text)] of snmpwalk -v1 -On."""
    p = subprocess.run(["snmpwalk", "-v1", "-c", community, "-On", "-Oe", "-Ox",
                        "127.0.0.1:%d" % port, oid], env=snmp_env(folder),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    rows = []
    for line in p.stdout.decode("latin-1").splitlines():
        m = re.match(r"^\.([\d.]+) = (?:([A-Za-z0-9-]+): )?(.*)$", line)
        if m:
            rows.append([m.group(1), m.group(2), m.group(3)])
        elif rows:  # a hex string continued on the next line
            rows[-1][2] += " " + line.strip()
    out = []
    for oid_, kind, value in rows:
        if kind is None and value == '""':
            kind, value = "Hex-STRING", ""
        if kind == "Timeticks":
            value = re.match(r"\((\d+)\)", value).group(1)
        out.append((oid_, TYPES.get(kind, kind), value.strip()))
    return out


VALUE = re.compile(r"(\S+) : ([A-Z_]+) : ")
DUMP = re.compile(r"\[ ((?:[0-9a-f]{2} )*)\]\n")


def read_values(out):
    """mibfetch's values as [(oid, type, text, bytes of the dump or None)], and an error text.

    The text of an OCTET_STRING, OPAQUE or OBJECT_IDENTIFIER value is written raw and may hold
    line ends; the value ends with the first dump whose bytes up to the first zero byte are that
    text and after which the output ends or the next value starts."""
    values, pos = [], 0
    while pos < len(out):
        m = VALUE.match(out, pos)
        if not m:
            return values, "no value at byte %d: %r" % (pos, out[pos:pos + 80])
        oid, kind, start = m.group(1), m.group(2), m.end()
        if kind not in ("OCTET_STRING", "OPAQUE", "OBJECT_IDENTIFIER"):
            end = out.find("\n", start)
            if end < 0:
                return values, "%s: no line end" % oid
            values.append((oid, kind, out[start:end], None))
            pos = end + 1
            continue
        at = out.find("[ ", start)
        while at >= 0:
            d = DUMP.match(out, at)
            if d:
                data = bytes.fromhex(d.group(1))
                if (out[start:at] == data.split(b"\0")[0].decode("latin-1")
                        and (d.end() == len(out) or VALUE.match(out, d.end()))):
                    break
            at = out.find("[ ", at + 1)
        if at < 0:
            return values, "%s: no hex dump ends the value %r" % (oid, out[start:start + 80])
        values.append((oid, kind, out[start:at], data))
        pos = d.end()
    return values, None


def same_value(kind, text, data, theirs):
    if kind in ("OCTET_STRING", "OPAQUE"):
        want = bytes.fromhex(theirs)
        return data == (want or b"(null)")
    if kind == "OBJECT_IDENTIFIER":
        return text == theirs.lstrip(".")
    if kind in ("COUNTER", "TIMETICKS"):
        # Counted while the two walks ran one after the other: never smaller the second time.
        return 0 <= (int(theirs) - int(text)) % (1 << 32) < (1 << 31)
    return text == theirs


def run_snmpd(args):
    missing = [t for t in ("snmpd", "snmpwalk", "snmpget")
               if not (shutil.which(t) or os.path.exists("/usr/sbin/" + t))]
    if missing:
        print("SKIP: not installed: " + ", ".join(missing))
        return SKIP
    failures = Failures()
    folder = tempfile.mkdtemp(prefix="mibfetch-snmpd-")
    community = "vx-interop"
    proc = None
    try:
        proc, port = start_snmpd(folder, community)
        with open(os.path.join(folder, "host.ini"), "w") as f:
            f.write("[snmp]\nport=%d\n" % port)
        for name, numeric in (("ifOperStatus", "1.3.6.1.2.1.2.2.1.8"),
                              ("interfaces", "1.3.6.1.2.1.2")):
            rc, out, _ = run_mibfetch(args.mibfetch, ["-a", "127.0.0.1", "-m", name, "-c",
                                                      community, "-d", "0"], folder)
            theirs = snmpwalk(folder, community, port, numeric)
            failures.check(name, "exit code", rc, 0)
            mine, error = read_values(out)
            if error:
                failures.items.append("%s: %s" % (name, error))
            failures.check(name, "value count", len(mine), len(theirs))
            if not theirs:
                failures.items.append("%s: snmpwalk found nothing" % name)
            for m, t in zip(mine, theirs):
                want_oid = render(t[0])
                if m[0] != want_oid or m[1] != t[1] or not same_value(t[1], m[2], m[3], t[2]):
                    failures.items.append("%s: mibfetch %r, snmpwalk %r (%s)"
                                          % (name, m, t, want_oid))
            if name == "interfaces":
                got = {t[0]: bytes.fromhex(t[2]) for t in theirs if t[0] in SERVED}
                failures.check(name, "served values", got, SERVED)
            print("%-50s %d values %s" % ("snmpd walk of " + name, len(mine),
                                          "FAILED" if failures.items else "ok"))
        # A community the agent does not know: v1 agents stay silent.
        rc, out, _ = run_mibfetch(args.mibfetch, ["-a", "127.0.0.1", "-m", "ifOperStatus", "-c",
                                                  "wrong", "-t", "1"], folder)
        failures.check("wrong community", "output", out, "ERROR: Request timed out.\n")
    finally:
        if proc is not None:
            proc.kill()
            proc.wait()
        if failures.items:
            print("snmpd's folder kept: " + folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)
    for f in failures.items:
        print(f)
    return 1 if failures.items else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mode", choices=["fake", "snmpd"])
    ap.add_argument("--mibfetch", required=True)
    ap.add_argument("--agent")
    args = ap.parse_args()
    args.mibfetch = os.path.abspath(args.mibfetch)
    if args.agent:
        args.agent = os.path.abspath(args.agent)
    if args.mode == "fake":
        return run_fake(args)
    return run_snmpd(args)


if __name__ == "__main__":
    sys.exit(main())
