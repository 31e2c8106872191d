// fake_snmp_agent: a scripted SNMPv1 agent on 127.0.0.1 for tests.
//
// Started in the test's folder. It binds a free UDP port on 127.0.0.1, writes the port number
// to "snmp_agent.port" (tests put it in host.ini as [snmp] port=), logs every request to
// "snmp_agent.log" as "request id=N community=C pdu=T oid=O", and answers the requests one
// script line each from "snmp_agent.txt" (or the file named by its first argument).
// It ends after 20 seconds without a request, or after 120 seconds in all.
//
// Script lines ('#' starts a comment; OIDs numeric; beyond the last line nothing is answered):
//   reply OID TYPE VALUE       answer: a GetResponse with the binding OID = VALUE
//   error STATUS OID           answer: error-status STATUS, the binding OID = NULL
//   silent                     no answer to this request
//   broken                     answer with the right request id and a binding cut short
//   nobinding                  answer with the right request id and no binding
//   stray-id OID TYPE VALUE    first, the reply under another request id (then the next line)
//   stray-addr OID TYPE VALUE  first, the reply sent from 127.0.0.2
//   stray-port OID TYPE VALUE  first, the reply sent from another port of 127.0.0.1
//   stray-type OID TYPE VALUE  first, a GetRequest (not a reply) with the right request id
//   garbage HEX                first, these bytes as one datagram
// TYPE: integer, octets (VALUE: the rest of the line), hex (octets given in hex), oid, null,
// ipaddress, counter, gauge, timeticks, opaque (hex).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "vxplat.h"

namespace {

typedef std::vector<unsigned char> Bytes;

void tlv(Bytes &out, unsigned char tag, const Bytes &v)
{
    out.push_back(tag);
    size_t n = v.size();
    if (n < 128) {
        out.push_back((unsigned char)n);
    } else if (n < 256) {
        out.push_back(0x81);
        out.push_back((unsigned char)n);
    } else {
        out.push_back(0x82);
        out.push_back((unsigned char)(n >> 8));
        out.push_back((unsigned char)n);
    }
    out.insert(out.end(), v.begin(), v.end());
}

Bytes integer(int64_t v, bool isUnsigned)
{
    Bytes b;
    uint64_t u = (uint64_t)v;
    for (int i = 7; i >= 0; --i)
        b.push_back((unsigned char)(u >> (8 * i)));
    size_t s = 0;
    while (s < 7 && ((b[s] == 0 && !(b[s + 1] & 0x80)) || (!isUnsigned && b[s] == 0xff && (b[s + 1] & 0x80))))
        ++s;
    return Bytes(b.begin() + (long)s, b.end());
}

bool oidBytes(const std::string &text, Bytes &out)
{
    std::vector<uint64_t> arcs;
    const char *p = text.c_str();
    while (*p) {
        char *e;
        arcs.push_back(strtoull(p, &e, 10));
        if (e == p)
            return false;
        p = *e == '.' ? e + 1 : e;
        if (*e != '.' && *e != '\0')
            return false;
    }
    if (arcs.size() < 2)
        return false;
    out.clear();
    std::vector<uint64_t> subs;
    subs.push_back(arcs[0] * 40 + arcs[1]);
    subs.insert(subs.end(), arcs.begin() + 2, arcs.end());
    for (uint64_t s : subs) {
        unsigned char tmp[10];
        int n = 0;
        do {
            tmp[n++] = (unsigned char)(s & 0x7f);
            s >>= 7;
        } while (s);
        while (n > 1)
            out.push_back((unsigned char)(tmp[--n] | 0x80));
        out.push_back(tmp[0]);
    }
    return true;
}

Bytes fromHex(const std::string &h)
{
    Bytes b;
    int half = -1;
    for (char c : h) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0)
            continue;
        if (half < 0) {
            half = v;
        } else {
            b.push_back((unsigned char)(half * 16 + v));
            half = -1;
        }
    }
    return b;
}

// One binding "OID TYPE VALUE" -> its SEQUENCE bytes.
bool binding(const std::string &spec, Bytes &out)
{
    size_t a = spec.find(' ');
    if (a == std::string::npos)
        return false;
    std::string oid = spec.substr(0, a);
    std::string rest = spec.substr(a + 1);
    size_t b = rest.find(' ');
    std::string type = rest.substr(0, b);
    std::string value = b == std::string::npos ? "" : rest.substr(b + 1);
    Bytes o, v, body;
    if (!oidBytes(oid, o))
        return false;
    tlv(body, 0x06, o);
    if (type == "integer") {
        tlv(body, 0x02, integer(strtoll(value.c_str(), nullptr, 10), false));
    } else if (type == "octets") {
        tlv(body, 0x04, Bytes(value.begin(), value.end()));
    } else if (type == "hex") {
        tlv(body, 0x04, fromHex(value));
    } else if (type == "opaque") {
        tlv(body, 0x44, fromHex(value));
    } else if (type == "oid") {
        if (!oidBytes(value, v))
            return false;
        tlv(body, 0x06, v);
    } else if (type == "null") {
        tlv(body, 0x05, Bytes());
    } else if (type == "ipaddress") {
        uint32_t addr = vxp_inetAddr(value.c_str());
        const unsigned char *p = (const unsigned char *)&addr;
        tlv(body, 0x40, Bytes(p, p + 4));
    } else if (type == "counter" || type == "gauge" || type == "timeticks") {
        unsigned char tag = type == "counter" ? 0x41 : type == "gauge" ? 0x42 : 0x43;
        tlv(body, tag, integer((int64_t)strtoull(value.c_str(), nullptr, 10), true));
    } else {
        return false;
    }
    tlv(out, 0x30, body);
    return true;
}

Bytes message(unsigned char pduTag, int64_t requestId, int64_t status, const Bytes &bindings,
              const std::string &community)
{
    Bytes pdu, list, msg, whole;
    tlv(pdu, 0x02, integer(requestId, false));
    tlv(pdu, 0x02, integer(status, false));
    tlv(pdu, 0x02, integer(status ? 1 : 0, false));
    tlv(list, 0x30, bindings);
    pdu.insert(pdu.end(), list.begin(), list.end());
    tlv(msg, 0x02, integer(0, false));
    tlv(msg, 0x04, Bytes(community.begin(), community.end()));
    tlv(msg, pduTag, pdu);
    tlv(whole, 0x30, msg);
    return whole;
}

// A bounded reader for the requests.
struct In {
    const unsigned char *p;
    size_t n;
};

bool take(In &in, unsigned char *tag, In *val)
{
    if (in.n < 2)
        return false;
    *tag = in.p[0];
    size_t len = in.p[1], hdr = 2;
    if (len & 0x80) {
        size_t k = len & 0x7f;
        if (k == 0 || k > 2 || in.n < 2 + k)
            return false;
        len = 0;
        for (size_t i = 0; i < k; ++i)
            len = (len << 8) | in.p[2 + i];
        hdr += k;
    }
    if (in.n - hdr < len)
        return false;
    val->p = in.p + hdr;
    val->n = len;
    in.p += hdr + len;
    in.n -= hdr + len;
    return true;
}

int64_t intOf(const In &v)
{
    int64_t x = v.n && (v.p[0] & 0x80) ? -1 : 0;
    for (size_t i = 0; i < v.n && i < 8; ++i)
        x = (int64_t)(((uint64_t)x << 8) | v.p[i]);
    return x;
}

std::string oidOf(const In &v)
{
    std::string s;
    uint64_t sub = 0;
    bool first = true;
    char num[32];
    for (size_t i = 0; i < v.n; ++i) {
        sub = (sub << 7) | (v.p[i] & 0x7f);
        if (v.p[i] & 0x80)
            continue;
        if (first) {
            uint64_t a = sub < 40 ? 0 : sub < 80 ? 1 : 2;
            snprintf(num, sizeof num, "%llu.%llu", (unsigned long long)a,
                     (unsigned long long)(sub - 40 * a));
            first = false;
        } else {
            snprintf(num, sizeof num, ".%llu", (unsigned long long)sub);
        }
        s += num;
        sub = 0;
    }
    return s;
}

struct Request {
    int64_t id;
    std::string community;
    int pdu;
    std::string oid;
};

bool parseRequest(const unsigned char *data, size_t len, Request *r)
{
    In in = {data, len}, msg, v, pdu, list, vb;
    unsigned char tag;
    if (!take(in, &tag, &msg) || tag != 0x30)
        return false;
    if (!take(msg, &tag, &v) || tag != 0x02)
        return false;
    if (!take(msg, &tag, &v) || tag != 0x04)
        return false;
    r->community.assign((const char *)v.p, v.n);
    if (!take(msg, &tag, &pdu) || (tag & 0xe0) != 0xa0)
        return false;
    r->pdu = tag & 0x1f;
    if (!take(pdu, &tag, &v) || tag != 0x02)
        return false;
    r->id = intOf(v);
    if (!take(pdu, &tag, &v) || !take(pdu, &tag, &v) || !take(pdu, &tag, &list))
        return false;
    r->oid.clear();
    if (take(list, &tag, &vb) && take(vb, &tag, &v) && tag == 0x06)
        r->oid = oidOf(v);
    return true;
}

std::vector<std::string> readScript(const char *path)
{
    std::vector<std::string> lines;
    FILE *f = fopen(path, "rb");
    if (f == nullptr)
        return lines;
    char buf[4096];
    while (fgets(buf, sizeof buf, f)) {
        std::string s = buf;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        size_t start = s.find_first_not_of(" \t");
        if (start == std::string::npos || s[start] == '#')
            continue;
        lines.push_back(s.substr(start));
    }
    fclose(f);
    return lines;
}

}  // namespace

int main(int argc, char **argv)
{
    vxp_initProcess(&argc, &argv);
    const char *scriptPath = argc > 1 ? argv[1] : "snmp_agent.txt";
    std::vector<std::string> script = readScript(scriptPath);
    if (vxp_wsaStartup(2, 2) != 0)
        return 2;
    const uint32_t loopback = vxp_inetAddr("127.0.0.1");
    VxpUdp sock, otherAddr = nullptr, otherPort = nullptr;
    unsigned short port = 0;
    int rc = vxp_udpOpenAt(&sock, loopback, 0, &port);
    if (rc != 0) {
        fprintf(stderr, "fake_snmp_agent: bind failed %d\n", rc);
        return 2;
    }
    FILE *log = fopen("snmp_agent.log", "wb");
    FILE *pf = fopen("snmp_agent.port.tmp", "wb");
    if (log == nullptr || pf == nullptr)
        return 2;
    fprintf(pf, "%u\n", (unsigned)port);
    fclose(pf);
    // The port file appears whole or not at all.
    remove("snmp_agent.port");
    rename("snmp_agent.port.tmp", "snmp_agent.port");

    typedef std::chrono::steady_clock Clock;
    Clock::time_point start = Clock::now(), last = start;
    size_t next = 0;
    std::vector<unsigned char> buf(65536);
    for (;;) {
        Clock::time_point now = Clock::now();
        if (now - last > std::chrono::seconds(20) || now - start > std::chrono::seconds(120))
            break;
        size_t len = 0;
        uint32_t from = 0;
        unsigned short fromPort = 0;
        rc = vxp_udpRecv(sock, buf.data(), buf.size(), &len, &from, &fromPort, 500);
        if (rc == VXP_WSAETIMEDOUT)
            continue;
        if (rc != 0)
            continue;
        last = Clock::now();
        Request req;
        if (!parseRequest(buf.data(), len, &req)) {
            fprintf(log, "request unreadable\n");
            fflush(log);
            continue;
        }
        fprintf(log, "request id=%lld community=%s pdu=%d oid=%s\n", (long long)req.id,
                req.community.c_str(), req.pdu, req.oid.c_str());
        fflush(log);
        // Lines before the answer of this request, then the answer itself.
        while (next < script.size()) {
            const std::string line = script[next++];
            size_t sp = line.find(' ');
            std::string word = line.substr(0, sp);
            std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
            Bytes vb;
            if (word == "silent")
                break;
            if (word == "reply" || word == "stray-id" || word == "stray-addr" ||
                word == "stray-port" || word == "stray-type") {
                if (!binding(rest, vb)) {
                    fprintf(log, "bad script line: %s\n", line.c_str());
                    break;
                }
                int64_t id = word == "stray-id" ? (req.id + 1000) % 65536 : req.id;
                unsigned char tag = word == "stray-type" ? 0xa0 : 0xa2;
                Bytes m = message(tag, id, 0, vb, req.community);
                if (word == "stray-addr" || word == "stray-port") {
                    bool port = word == "stray-port";
                    VxpUdp &other = port ? otherPort : otherAddr;
                    const char *at = port ? "127.0.0.1" : "127.0.0.2";
                    if (other == nullptr &&
                        vxp_udpOpenAt(&other, vxp_inetAddr(at), 0, nullptr) != 0) {
                        fprintf(log, "cannot bind %s\n", at);
                        continue;
                    }
                    vxp_udpSend(other, from, fromPort, m.data(), m.size());
                    continue;
                }
                vxp_udpSend(sock, from, fromPort, m.data(), m.size());
                if (word == "reply")
                    break;
                continue;
            }
            if (word == "error") {
                size_t sp2 = rest.find(' ');
                int64_t status = strtoll(rest.substr(0, sp2).c_str(), nullptr, 10);
                std::string oid = sp2 == std::string::npos ? "" : rest.substr(sp2 + 1);
                if (!binding(oid + " null", vb)) {
                    fprintf(log, "bad script line: %s\n", line.c_str());
                    break;
                }
                Bytes m = message(0xa2, req.id, status, vb, req.community);
                vxp_udpSend(sock, from, fromPort, m.data(), m.size());
                break;
            }
            if (word == "broken" || word == "nobinding") {
                if (word == "broken") {
                    // A binding whose OID claims more bytes than the binding holds.
                    vb = fromHex("3005 0609 2b0601");
                }
                Bytes m = message(0xa2, req.id, 0, vb, req.community);
                vxp_udpSend(sock, from, fromPort, m.data(), m.size());
                break;
            }
            if (word == "garbage") {
                Bytes g = fromHex(rest);
                vxp_udpSend(sock, from, fromPort, g.data(), g.size());
                continue;
            }
            fprintf(log, "bad script line: %s\n", line.c_str());
            break;
        }
        fflush(log);
    }
    fclose(log);
    vxp_udpClose(sock);
    vxp_udpClose(otherAddr);
    vxp_udpClose(otherPort);
    vxp_wsaCleanup();
    return 0;
}
