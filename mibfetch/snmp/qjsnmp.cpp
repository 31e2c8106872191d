// qjsnmp.cpp - the SNMP library calls: sessions on UDP sockets, encoding and decoding of
// SNMPv1 messages, and the wait that accepts only the reply to the request just sent.
#include "qjsnmp.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <new>
#include <string>
#include <vector>

#include "ber.h"
#include "vxplat.h"

// On the 32-bit build the records keep the library interface's layout, field for field.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QJsnmpError) == 12 && offsetof(QJsnmpError, detail) == 8, "QJsnmpError");
static_assert(sizeof(QJsnmpVarBind) == 20 && offsetof(QJsnmpVarBind, length) == 12,
              "QJsnmpVarBind");
static_assert(sizeof(QJsnmpPdu) == 52 && offsetof(QJsnmpPdu, errorStatus) == 20 &&
                  offsetof(QJsnmpPdu, varBind) == 48,
              "QJsnmpPdu");
#endif

namespace {

// Every request goes to this port, and a reply is accepted only from it.
const unsigned short kAgentPort = 161;
// Large enough for any UDP datagram over IPv4, so a reply is never cut short by the buffer.
const size_t kDatagramRoom = 65536;
// Winsock reports an ICMP port-unreachable for an earlier send on the next receive, and a
// datagram larger than the room; neither is the reply being waited for.
const int kWsaConnReset = 10054;
const int kWsaMsgSize = 10040;

// One open handle's state. sent, agentAddr, agentPort and requestId describe the last request sent
// successfully, and ReadSelect compares each datagram against them. reply holds the matching
// datagram until QJsnmpReceive takes it.
struct Session {
    bool used;
    VxpUdp sock;
    bool sent;
    uint32_t agentAddr;
    unsigned short agentPort;
    int64_t requestId;
    bool hasReply;
    std::vector<unsigned char> reply;
    std::vector<unsigned char> room;  // receive buffer, kept for the session
};

const int kMaxSessions = 16;
// A handle is an index into this table, from 0 to 15. A slot is free while used is false.
Session g_sessions[kMaxSessions];

// err may be null, in which case nothing is reported. Every success path writes 0, 0, 0.
void setError(QJsnmpError *err, int32_t code, int32_t detail, int32_t extra)
{
    if (err != nullptr) {
        err->code = code;
        err->detail = detail;
        err->extra = extra;
    }
}

// Returns null for an out-of-range handle or a slot that is not open, so callers report an
// argument error.
Session *session(int32_t handle)
{
    if (handle < 0 || handle >= kMaxSessions || !g_sessions[handle].used)
        return nullptr;
    return &g_sessions[handle];
}

// Narrows a BER integer to 32 bits and marks the reader failed when the value does not fit, such
// as a 5-byte 2^32.
bool int32Value(ber::Reader &v, int32_t *out)
{
    int64_t x;
    if (!ber::integerValue(v, &x))
        return false;
    if (x < INT32_MIN || x > INT32_MAX) {
        v.failed = true;
        v.failAt = v.pos;
        return false;
    }
    *out = (int32_t)x;
    return true;
}

// Counters, gauges and time ticks: 0 to 2^32-1. Some agents drop the leading zero byte of a
// value with its top bit set, so four or fewer bytes are read as unsigned.
bool uint32Value(ber::Reader &v, uint32_t *out)
{
    // The offset and byte count are taken before integerValue moves the reader. The count decides
    // the correction below, and the start becomes the failure offset.
    size_t start = v.pos;
    size_t n = v.end - v.pos;
    int64_t x;
    if (!ber::integerValue(v, &x))
        return false;
    if (x >= 0 && x <= (int64_t)UINT32_MAX) {
        *out = (uint32_t)x;
        return true;
    }
    // Two examples: FF FF FF FF decodes to -1 and becomes -1 + 2^32 = 4294967295, and the single
    // byte C8 decodes to -56 and becomes 200. A negative value of five or more bytes is rejected.
    if (x < 0 && n <= 4) {
        *out = (uint32_t)(x + ((int64_t)1 << (8 * n)));
        return true;
    }
    v.failed = true;
    v.failAt = start;
    return false;
}

// A decoded varbind. number holds integer bits, counters and the raw address bytes; bytes is empty
// for those types.
struct Binding {
    std::string oid;
    int32_t type;
    uint32_t number;
    std::string bytes;  // octets, opaque, or the OID value's text
};

struct Message {
    int32_t version;
    std::string community;
    int32_t pduType;
    int32_t requestId;
    int32_t errorStatus;
    int32_t errorIndex;
    std::vector<Binding> bindings;
};

// The reader that failed decides the offset reported.
bool failedAt(const ber::Reader &r, size_t *at)
{
    *at = r.failAt;
    return false;
}

// Reads the value TLV that follows a varbind's OID and sets type plus number or bytes. On failure,
// *at receives the offset where decoding stopped.
bool decodeValue(ber::Reader &vb, Binding *b, size_t *at)
{
    unsigned char tag;
    ber::Reader v;
    // Offset of the value's own tag, reported when the content has the wrong length for NULL or
    // IpAddress.
    size_t start = vb.pos;
    if (!ber::readTlv(vb, &tag, &v))
        return failedAt(vb, at);
    b->number = 0;
    switch (tag) {
    case ber::TAG_INTEGER: {
        int32_t x;
        if (!int32Value(v, &x))
            return failedAt(v, at);
        b->type = QJSNMP_INTEGER;
        // A negative integer keeps its two's complement bits, so -1 is stored as 0xFFFFFFFF.
        b->number = (uint32_t)x;
        return true;
    }
    case ber::TAG_OCTETS:
    case ber::TAG_OPAQUE:
        b->type = tag == ber::TAG_OCTETS ? QJSNMP_OCTET_STRING : QJSNMP_OPAQUE;
        b->bytes.assign((const char *)v.data + v.pos, v.end - v.pos);
        return true;
    case ber::TAG_OID: {
        ber::Arcs arcs;
        if (!ber::oidValue(v, &arcs))
            return failedAt(v, at);
        b->type = QJSNMP_OBJECT_IDENTIFIER;
        b->bytes = ber::dotted(arcs);
        return true;
    }
    case ber::TAG_NULL:
        if (v.end != v.pos) {
            *at = start;
            return false;
        }
        b->type = QJSNMP_NULL;
        return true;
    case ber::TAG_IPADDRESS:
        if (v.end - v.pos != 4) {
            *at = start;
            return false;
        }
        b->type = QJSNMP_IPADDRESS;
        // The four address bytes are copied as they arrive on the wire, not converted to host
        // order.
        memcpy(&b->number, v.data + v.pos, 4);
        return true;
    case ber::TAG_COUNTER:
    case ber::TAG_GAUGE:
    case ber::TAG_TIMETICKS:
        if (!uint32Value(v, &b->number))
            return failedAt(v, at);
        b->type = tag == ber::TAG_COUNTER ? QJSNMP_COUNTER
                  : tag == ber::TAG_GAUGE ? QJSNMP_GAUGE
                                          : QJSNMP_TIMETICKS;
        return true;
    default:
        // A type outside SNMPv1 (a 64-bit counter, an exception value): kept as unknown.
        b->type = 0;
        return true;
    }
}

// Decodes SEQUENCE { version, community, PDU [A0 + type] { request id, error status, error index,
// SEQUENCE of SEQUENCE { OID, value } } }. The atEnd checks reject bytes left over at the message,
// PDU and varbind levels.
bool decodeMessage(const unsigned char *data, size_t length, Message *m, size_t *at)
{
    ber::Reader top = ber::reader(data, length);
    ber::Reader msg, v, pdu, list;
    if (!ber::expectTlv(top, ber::TAG_SEQUENCE, &msg) || !ber::atEnd(top))
        return failedAt(top, at);
    if (!ber::expectTlv(msg, ber::TAG_INTEGER, &v))
        return failedAt(msg, at);
    if (!int32Value(v, &m->version))
        return failedAt(v, at);
    if (!ber::expectTlv(msg, ber::TAG_OCTETS, &v))
        return failedAt(msg, at);
    m->community.assign((const char *)v.data + v.pos, v.end - v.pos);
    size_t pduStart = msg.pos;
    unsigned char tag;
    if (!ber::readTlv(msg, &tag, &pdu) || !ber::atEnd(msg))
        return failedAt(msg, at);
    // Only PDU tags from TAG_PDU_BASE + QJSNMP_PDU_GET through TAG_PDU_BASE + QJSNMP_PDU_SET are
    // accepted, and the error points at that tag.
    if (tag < ber::TAG_PDU_BASE + QJSNMP_PDU_GET || tag > ber::TAG_PDU_BASE + QJSNMP_PDU_SET) {
        *at = pduStart;
        return false;
    }
    m->pduType = tag - ber::TAG_PDU_BASE;
    int32_t *fields[3] = {&m->requestId, &m->errorStatus, &m->errorIndex};
    for (int i = 0; i < 3; ++i) {
        if (!ber::expectTlv(pdu, ber::TAG_INTEGER, &v))
            return failedAt(pdu, at);
        if (!int32Value(v, fields[i]))
            return failedAt(v, at);
    }
    if (!ber::expectTlv(pdu, ber::TAG_SEQUENCE, &list) || !ber::atEnd(pdu))
        return failedAt(pdu, at);
    m->bindings.clear();
    // An empty binding list decodes successfully; QJsnmpPduDecode rejects it afterwards.
    while (list.pos < list.end) {
        ber::Reader vb;
        if (!ber::expectTlv(list, ber::TAG_SEQUENCE, &vb))
            return failedAt(list, at);
        if (!ber::expectTlv(vb, ber::TAG_OID, &v))
            return failedAt(vb, at);
        ber::Arcs arcs;
        if (!ber::oidValue(v, &arcs))
            return failedAt(v, at);
        Binding b;
        // Binding OIDs are returned as names where the table knows a prefix, for example
        // "sysUpTime.0".
        b.oid = ber::mibRender(arcs);
        if (!decodeValue(vb, &b, at))
            return false;
        if (!ber::atEnd(vb))
            return failedAt(vb, at);
        m->bindings.push_back(b);
    }
    return true;
}

// Just enough of a message to match a reply to its request: the PDU tag and request id.
bool messageHeader(const unsigned char *data, size_t length, unsigned char *pduTag,
                   int64_t *requestId)
{
    ber::Reader top = ber::reader(data, length);
    ber::Reader msg, v, pdu;
    if (!ber::expectTlv(top, ber::TAG_SEQUENCE, &msg))
        return false;
    if (!ber::expectTlv(msg, ber::TAG_INTEGER, &v) || !ber::expectTlv(msg, ber::TAG_OCTETS, &v))
        return false;
    if (!ber::readTlv(msg, pduTag, &pdu))
        return false;
    if (!ber::expectTlv(pdu, ber::TAG_INTEGER, &v))
        return false;
    return ber::integerValue(v, requestId);
}

// Appends one SEQUENCE { OID, value } to out. value is read according to type: as a number, as a
// pointer to bytes together with length, or as a pointer to zero-terminated OID text.
bool encodeBinding(std::vector<unsigned char> &out, const QJsnmpVarBind &b, QJsnmpError *err)
{
    ber::Arcs arcs;
    if (b.oid == nullptr || !ber::mibToArcs(b.oid, &arcs)) {
        setError(err, QJSNMP_E_OID, QJSNMP_AT_ENCODE, 0);
        return false;
    }
    std::vector<unsigned char> body;
    // mibToArcs accepted the arcs through parseDotted, which requires them encodable, so the
    // result of putOid is not checked.
    ber::putOid(body, arcs);
    const unsigned char *bytes = (const unsigned char *)b.value;
    switch (b.type) {
    case QJSNMP_INTEGER:
        // Only the low 32 bits count and are read as signed, so a value of 0xFFFFFFFF is sent as
        // -1.
        ber::putInteger(body, ber::TAG_INTEGER, (int32_t)(uint32_t)b.value);
        break;
    case QJSNMP_OCTET_STRING:
    case QJSNMP_OPAQUE:
        // A length of 0 with a null pointer is allowed and sends an empty string.
        if (b.length < 0 || (b.length > 0 && bytes == nullptr)) {
            setError(err, QJSNMP_E_ARGUMENT, QJSNMP_AT_ENCODE, 0);
            return false;
        }
        ber::putTlv(body, b.type == QJSNMP_OCTET_STRING ? ber::TAG_OCTETS : ber::TAG_OPAQUE, bytes,
                    (size_t)b.length);
        break;
    case QJSNMP_OBJECT_IDENTIFIER: {
        ber::Arcs value;
        if (bytes == nullptr || !ber::mibToArcs((const char *)bytes, &value)) {
            setError(err, QJSNMP_E_OID, QJSNMP_AT_ENCODE, 0);
            return false;
        }
        ber::putOid(body, value);
        break;
    }
    case QJSNMP_NULL:
        ber::putTlv(body, ber::TAG_NULL, nullptr, 0);
        break;
    case QJSNMP_IPADDRESS: {
        uint32_t a = (uint32_t)b.value;
        // The low 32 bits go out in memory order, matching how decodeValue stores a received
        // address.
        ber::putTlv(body, ber::TAG_IPADDRESS, (const unsigned char *)&a, 4);
        break;
    }
    case QJSNMP_COUNTER:
    case QJSNMP_GAUGE:
    case QJSNMP_TIMETICKS: {
        unsigned char tag = b.type == QJSNMP_COUNTER ? ber::TAG_COUNTER
                            : b.type == QJSNMP_GAUGE ? ber::TAG_GAUGE
                                                     : ber::TAG_TIMETICKS;
        // Widened as unsigned, so a counter with its top bit set is encoded as a positive value.
        ber::putInteger(body, tag, (int64_t)(uint32_t)b.value);
        break;
    }
    default:
        setError(err, QJSNMP_E_TYPE, QJSNMP_AT_ENCODE, b.type);
        return false;
    }
    ber::putTlv(out, ber::TAG_SEQUENCE, body.data(), body.size());
    return true;
}

}  // namespace

extern "C" {

// Takes the lowest free slot. Each open session does its own vxp_wsaStartup, which QJsnmpClose or
// a failed socket open balances with vxp_wsaCleanup.
int32_t QJsnmpOpen(QJsnmpError *err)
{
    int32_t handle = -1;
    for (int i = 0; i < kMaxSessions; ++i) {
        if (!g_sessions[i].used) {
            handle = i;
            break;
        }
    }
    if (handle < 0) {
        setError(err, QJSNMP_E_HANDLES, QJSNMP_AT_OPEN, 0);
        return -1;
    }
    int rc = vxp_wsaStartup(2, 2);
    if (rc != 0) {
        setError(err, rc, QJSNMP_AT_OPEN, 0);
        return -1;
    }
    VxpUdp sock;
    rc = vxp_udpOpen(&sock);
    if (rc != 0) {
        vxp_wsaCleanup();
        setError(err, rc, QJSNMP_AT_OPEN, 0);
        return -1;
    }
    Session &s = g_sessions[handle];
    s.used = true;
    s.sock = sock;
    // Until a send succeeds, ReadSelect accepts no datagram for this session.
    s.sent = false;
    s.agentAddr = 0;
    s.agentPort = 0;
    s.requestId = 0;
    s.hasReply = false;
    s.reply.clear();
    setError(err, 0, 0, 0);
    return handle;
}

// Returns 1 when closed, and 0 with an argument error for a handle that is not open.
int32_t QJsnmpClose(int32_t handle, QJsnmpError *err)
{
    Session *s = session(handle);
    if (s == nullptr) {
        setError(err, QJSNMP_E_ARGUMENT, QJSNMP_AT_CLOSE, 0);
        return 0;
    }
    vxp_udpClose(s->sock);
    vxp_wsaCleanup();
    s->used = false;
    s->hasReply = false;
    // Swapping with empty vectors releases their memory; clear would keep the capacity.
    std::vector<unsigned char>().swap(s->reply);
    std::vector<unsigned char>().swap(s->room);
    setError(err, 0, 0, 0);
    return 1;
}

// Returns newly allocated dotted text, for example "1.3.6.1.2.1.1.5.0" for "sysName.0". The caller
// releases it with QJsnmpFree.
int32_t QJsnmpMib2Dot(const char *text, char **out, QJsnmpError *err)
{
    if (text == nullptr || out == nullptr) {
        setError(err, QJSNMP_E_ARGUMENT, QJSNMP_AT_MIB2DOT, 0);
        return 0;
    }
    try {
        ber::Arcs arcs;
        if (!ber::mibToArcs(text, &arcs)) {
            setError(err, QJSNMP_E_OID, QJSNMP_AT_MIB2DOT, 0);
            return 0;
        }
        std::string d = ber::dotted(arcs);
        char *copy = (char *)malloc(d.size() + 1);
        if (copy == nullptr) {
            setError(err, QJSNMP_E_MEMORY, QJSNMP_AT_MIB2DOT, 0);
            return 0;
        }
        memcpy(copy, d.c_str(), d.size() + 1);
        *out = copy;
        setError(err, 0, 0, 0);
        return 1;
    } catch (const std::bad_alloc &) {
        setError(err, QJSNMP_E_MEMORY, QJSNMP_AT_MIB2DOT, 0);
        return 0;
    }
}

int32_t QJsnmpPduEncode(const QJsnmpPdu *pdu, unsigned char **packet, int32_t *length,
                        QJsnmpError *err)
{
    if (pdu == nullptr || packet == nullptr || length == nullptr || pdu->communityLength < 0 ||
        (pdu->communityLength > 0 && pdu->community == nullptr) || pdu->varBindCount < 0) {
        setError(err, QJSNMP_E_ARGUMENT, QJSNMP_AT_ENCODE, 0);
        return 0;
    }
    if (pdu->pduType < QJSNMP_PDU_GET || pdu->pduType > QJSNMP_PDU_SET) {
        setError(err, QJSNMP_E_TYPE, QJSNMP_AT_ENCODE, pdu->pduType);
        return 0;
    }
    // A varBindCount of 0 with a non-null varBind array encodes one binding; a negative count was
    // already rejected.
    int32_t count = pdu->varBindCount > 0 ? pdu->varBindCount : (pdu->varBind != nullptr ? 1 : 0);
    if (count > 0 && pdu->varBind == nullptr) {
        setError(err, QJSNMP_E_ARGUMENT, QJSNMP_AT_ENCODE, 0);
        return 0;
    }
    try {
        std::vector<unsigned char> list;
        // Bindings are encoded first, so a bad OID or type stops before anything else is built;
        // encodeBinding has already filled err.
        for (int32_t i = 0; i < count; ++i) {
            if (!encodeBinding(list, pdu->varBind[i], err))
                return 0;
        }
        // Built from the inside out, because each TLV's length header needs its finished content.
        // The order is binding list, PDU body, message, outer SEQUENCE.
        std::vector<unsigned char> body;
        ber::putInteger(body, ber::TAG_INTEGER, pdu->requestId);
        ber::putInteger(body, ber::TAG_INTEGER, pdu->errorStatus);
        ber::putInteger(body, ber::TAG_INTEGER, pdu->errorIndex);
        ber::putTlv(body, ber::TAG_SEQUENCE, list.data(), list.size());
        std::vector<unsigned char> msg;
        ber::putInteger(msg, ber::TAG_INTEGER, pdu->version);
        ber::putTlv(msg, ber::TAG_OCTETS, pdu->community, (size_t)pdu->communityLength);
        ber::putTlv(msg, (unsigned char)(ber::TAG_PDU_BASE + pdu->pduType), body.data(),
                    body.size());
        std::vector<unsigned char> whole;
        ber::putTlv(whole, ber::TAG_SEQUENCE, msg.data(), msg.size());
        // The length is returned as int32_t, so a larger packet cannot be reported.
        if (whole.size() > (size_t)INT32_MAX) {
            setError(err, QJSNMP_E_ARGUMENT, QJSNMP_AT_ENCODE, 0);
            return 0;
        }
        unsigned char *copy = (unsigned char *)malloc(whole.size());
        if (copy == nullptr) {
            setError(err, QJSNMP_E_MEMORY, QJSNMP_AT_ENCODE, 0);
            return 0;
        }
        memcpy(copy, whole.data(), whole.size());
        *packet = copy;
        *length = (int32_t)whole.size();
        setError(err, 0, 0, 0);
        return 1;
    } catch (const std::bad_alloc &) {
        setError(err, QJSNMP_E_MEMORY, QJSNMP_AT_ENCODE, 0);
        return 0;
    }
}

// The packet must at least parse up to its request id. That id, the address and port 161 are
// recorded so ReadSelect can recognise the reply.
int32_t QJsnmpSend(int32_t handle, const unsigned char *packet, int32_t length, const char *address,
                   QJsnmpError *err)
{
    Session *s = session(handle);
    unsigned char tag;
    int64_t requestId;
    if (s == nullptr || packet == nullptr || length <= 0 || address == nullptr ||
        !messageHeader(packet, (size_t)length, &tag, &requestId)) {
        setError(err, QJSNMP_E_ARGUMENT, QJSNMP_AT_SEND, 0);
        return 0;
    }
    uint32_t addr = vxp_inetAddr(address);
    if (addr == 0xFFFFFFFFu) {
        setError(err, QJSNMP_E_ADDRESS, QJSNMP_AT_SEND, 0);
        return 0;
    }
    // A reply still held belongs to an earlier request.
    s->hasReply = false;
    // Cleared before sending, so a failed send leaves the session waiting for nothing.
    s->sent = false;
    int rc = vxp_udpSend(s->sock, addr, kAgentPort, packet, (size_t)length);
    if (rc != 0) {
        setError(err, rc, QJSNMP_AT_SEND, 0);
        return 0;
    }
    s->sent = true;
    s->agentAddr = addr;
    s->agentPort = kAgentPort;
    s->requestId = requestId;
    setError(err, 0, 0, 0);
    return 1;
}

// Only handles[0] is examined, and it must be below nfds. A reply already held returns 1 without
// reading the socket.
int32_t QJsnmpReadSelect(int32_t nfds, QJsnmpReadSet *set, const QJsnmpTimeout *timeout,
                         QJsnmpError *err)
{
    if (set == nullptr || timeout == nullptr || set->count < 1 ||
        set->count > QJSNMP_READSET_SIZE || timeout->seconds < 0 || timeout->microseconds < 0) {
        setError(err, QJSNMP_E_ARGUMENT, QJSNMP_AT_SELECT, 0);
        return 0;
    }
    int32_t handle = set->handles[0];
    Session *s = session(handle);
    if (s == nullptr || handle >= nfds) {
        setError(err, QJSNMP_E_ARGUMENT, QJSNMP_AT_SELECT, 0);
        return 0;
    }
    if (s->hasReply) {
        setError(err, 0, 0, 0);
        return 1;
    }
    typedef std::chrono::steady_clock Clock;
    // A zero timeout reaches the deadline on the first check and never calls receive.
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout->seconds) +
                                 std::chrono::microseconds(timeout->microseconds);
    try {
        std::vector<unsigned char> &buf = s->room;
        buf.resize(kDatagramRoom);
        for (;;) {
            Clock::time_point now = Clock::now();
            if (now >= deadline) {
                setError(err, QJSNMP_E_TIMEOUT, QJSNMP_AT_SELECT, 0);
                return 0;
            }
            int64_t leftUs =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
            // Rounded up so a short remainder still waits. For example, 1500 µs left becomes 2 ms.
            int64_t leftMs = (leftUs + 999) / 1000;
            // unsigned long is 32 bits on Windows; a longer wait is taken in turns.
            unsigned long waitMs = leftMs > 0x7FFFFFFF ? 0x7FFFFFFFul : (unsigned long)leftMs;
            size_t len = 0;
            uint32_t from = 0;
            unsigned short fromPort = 0;
            int rc = vxp_udpRecv(s->sock, buf.data(), buf.size(), &len, &from, &fromPort, waitMs);
            // These errors only restart the wait, and the deadline still ends it.
            if (rc == VXP_WSAETIMEDOUT || rc == kWsaConnReset || rc == kWsaMsgSize)
                continue;
            if (rc != 0) {
                setError(err, rc, QJSNMP_AT_SELECT, 0);
                return 0;
            }
            unsigned char tag;
            int64_t requestId;
            // Another port of the agent's host is another program: its datagram is no reply.
            if (!s->sent || from != s->agentAddr || fromPort != s->agentPort || len > buf.size() ||
                !messageHeader(buf.data(), len, &tag, &requestId) ||
                tag != ber::TAG_PDU_BASE + QJSNMP_PDU_RESPONSE || requestId != s->requestId)
                continue;
            // Only the datagram's own length is kept; room stays at full size for the next call.
            s->reply.assign(buf.begin(), buf.begin() + (ptrdiff_t)len);
            s->hasReply = true;
            setError(err, 0, 0, 0);
            return 1;
        }
    } catch (const std::bad_alloc &) {
        setError(err, QJSNMP_E_MEMORY, QJSNMP_AT_SELECT, 0);
        return 0;
    }
}

// Hands over a copy of the held reply and clears hasReply. Another call then fails with
// QJSNMP_E_NOREPLY until ReadSelect holds a new reply.
int32_t QJsnmpReceive(int32_t handle, unsigned char **packet, int32_t *length, QJsnmpError *err)
{
    Session *s = session(handle);
    if (s == nullptr || packet == nullptr || length == nullptr) {
        setError(err, QJSNMP_E_ARGUMENT, QJSNMP_AT_RECEIVE, 0);
        return 0;
    }
    if (!s->hasReply) {
        setError(err, QJSNMP_E_NOREPLY, QJSNMP_AT_RECEIVE, 0);
        return 0;
    }
    unsigned char *copy = (unsigned char *)malloc(s->reply.size());
    if (copy == nullptr) {
        setError(err, QJSNMP_E_MEMORY, QJSNMP_AT_RECEIVE, 0);
        return 0;
    }
    memcpy(copy, s->reply.data(), s->reply.size());
    *packet = copy;
    *length = (int32_t)s->reply.size();
    s->hasReply = false;
    setError(err, 0, 0, 0);
    return 1;
}

// On a decode failure, detail carries the byte offset from decodeMessage instead of a call site.
// The result is one block, released with a single QJsnmpFree.
int32_t QJsnmpPduDecode(const unsigned char *packet, int32_t length, QJsnmpPdu **pdu,
                        QJsnmpError *err)
{
    if (packet == nullptr || length <= 0 || pdu == nullptr) {
        setError(err, QJSNMP_E_ARGUMENT, QJSNMP_AT_DECODE, 0);
        return 0;
    }
    try {
        Message m;
        size_t at = 0;
        if (!decodeMessage(packet, (size_t)length, &m, &at)) {
            setError(err, QJSNMP_E_DECODE, (int32_t)at, 0);
            return 0;
        }
        if (m.bindings.empty()) {
            setError(err, QJSNMP_E_NOBINDING, QJSNMP_AT_DECODE, 0);
            return 0;
        }
        // One block: the record, the bindings, then every text and byte string, each with a
        // terminating zero byte.
        size_t n = m.bindings.size();
        size_t size = sizeof(QJsnmpPdu) + n * sizeof(QJsnmpVarBind) + m.community.size() + 1;
        for (size_t i = 0; i < n; ++i)
            size += m.bindings[i].oid.size() + 1 + m.bindings[i].bytes.size() + 1;
        // calloc zeroes the block, so each string's terminator is already in place after its bytes
        // are copied.
        unsigned char *block = (unsigned char *)calloc(1, size);
        if (block == nullptr) {
            setError(err, QJSNMP_E_MEMORY, QJSNMP_AT_DECODE, 0);
            return 0;
        }
        QJsnmpPdu *p = (QJsnmpPdu *)block;
        QJsnmpVarBind *vb = (QJsnmpVarBind *)(block + sizeof(QJsnmpPdu));
        unsigned char *text = block + sizeof(QJsnmpPdu) + n * sizeof(QJsnmpVarBind);
        p->version = m.version;
        p->community = text;
        p->communityLength = (int32_t)m.community.size();
        memcpy(text, m.community.data(), m.community.size());
        text += m.community.size() + 1;
        p->pduType = m.pduType;
        p->requestId = m.requestId;
        p->errorStatus = m.errorStatus;
        p->errorIndex = m.errorIndex;
        p->varBindCount = (int32_t)n;
        p->varBind = vb;
        for (size_t i = 0; i < n; ++i) {
            const Binding &b = m.bindings[i];
            vb[i].oid = (char *)text;
            memcpy(text, b.oid.c_str(), b.oid.size() + 1);
            text += b.oid.size() + 1;
            vb[i].type = b.type;
            switch (b.type) {
            case QJSNMP_OCTET_STRING:
            case QJSNMP_OPAQUE:
            case QJSNMP_OBJECT_IDENTIFIER:
                // length counts the bytes without the terminator; for an OID value it is the
                // length of the dotted text.
                vb[i].value = (uintptr_t)text;
                vb[i].length = (int32_t)b.bytes.size();
                memcpy(text, b.bytes.data(), b.bytes.size());
                break;
            default:
                vb[i].value = b.number;
                break;
            }
            // Every binding advances past bytes.size() + 1 bytes, including numeric ones, matching
            // the size summed above.
            text += b.bytes.size() + 1;
        }
        *pdu = p;
        setError(err, 0, 0, 0);
        return 1;
    } catch (const std::bad_alloc &) {
        setError(err, QJSNMP_E_MEMORY, QJSNMP_AT_DECODE, 0);
        return 0;
    }
}

// Releases anything this library returned: dotted text, encoded packets, received replies and
// decoded PDU blocks.
void QJsnmpFree(void *memory)
{
    free(memory);
}

}  // extern "C"
