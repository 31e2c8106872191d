// The SNMP library's message coding: every value type both ways, request bytes, malformed
// replies refused with the fault's offset, and OID names that round-trip.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "snmp/qjsnmp.h"

namespace {

// Byte strings compared throughout. The expected wire images are written as hex text.
typedef std::vector<unsigned char> Bytes;

// Takes pairs of hex digits in either case and skips every other character, so the wire text can
// be grouped with spaces. A final unpaired digit is dropped.
Bytes hex(const char *text)
{
    Bytes out;
    int half = -1;
    for (const char *p = text; *p; ++p) {
        int v;
        if (*p >= '0' && *p <= '9')
            v = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            v = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            v = *p - 'A' + 10;
        else
            continue;
        if (half < 0) {
            half = v;
        } else {
            out.push_back((unsigned char)(half * 16 + v));
            half = -1;
        }
    }
    return out;
}

// Renders bytes as "3A " groups, so a mismatch prints readable wire images. Three characters and
// the terminator fit x[4].
std::string show(const Bytes &b)
{
    std::string s;
    char x[4];
    for (unsigned char c : b) {
        snprintf(x, sizeof x, "%02X ", c);
        s += x;
    }
    return s;
}

// A message with one binding: SEQUENCE { version 0, "public", pdu { id, 0, 0, { { oid, value } } } }
Bytes message(unsigned char pduTag, const Bytes &requestId, const Bytes &oid, const Bytes &value)
{
    // Encodes a length in short form below 128, as 0x81 plus one byte below 256, and as 0x82 plus
    // two bytes above that. For example, 200 gives 81 C8 and 300 gives 82 01 2C, which is what
    // wire200 and wire300 expect.
    auto tlv = [](unsigned char tag, const Bytes &v) {
        Bytes out{tag};
        if (v.size() < 128) {
            out.push_back((unsigned char)v.size());
        } else if (v.size() < 256) {
            out.push_back(0x81);
            out.push_back((unsigned char)v.size());
        } else {
            out.push_back(0x82);
            out.push_back((unsigned char)(v.size() >> 8));
            out.push_back((unsigned char)v.size());
        }
        out.insert(out.end(), v.begin(), v.end());
        return out;
    };
    // A binding is the OID TLV followed directly by the value TLV. It is wrapped twice: once as
    // the binding SEQUENCE and once as the list.
    Bytes vb = oid;
    vb.insert(vb.end(), value.begin(), value.end());
    Bytes list = tlv(0x30, tlv(0x30, vb));
    Bytes pdu = requestId;
    // The error status and error index are both INTEGER 0.
    Bytes zeros = hex("020100 020100");
    pdu.insert(pdu.end(), zeros.begin(), zeros.end());
    pdu.insert(pdu.end(), list.begin(), list.end());
    Bytes msg = hex("020100 0406 7075626c6963");
    // The request id bytes come from the caller ready-made, so a test can put a malformed id in
    // place.
    Bytes p = tlv(pduTag, pdu);
    msg.insert(msg.end(), p.begin(), p.end());
    return tlv(0x30, msg);
}

// 0x2B is the first two arcs combined (1*40+3 = 43). 0a is the content length of ten.
const Bytes kIfOperStatus3 = hex("060a 2b06010201020201 0803");  // 1.3.6.1.2.1.2.2.1.8.3

// Holds one decode result and frees the decoded PDU when it goes out of scope, so an early ASSERT
// does not leak it.
struct Decoded {
    int32_t rc = 0;
    QJsnmpError err = {0, 0, 0};
    QJsnmpPdu *pdu = nullptr;
    ~Decoded() { QJsnmpFree(pdu); }
};

void decode(const Bytes &b, Decoded &d)
{
    // The return value is nonzero on success. On failure err carries the code and the offset of
    // the fault.
    d.rc = QJsnmpPduDecode(b.data(), (int32_t)b.size(), &d.pdu, &d.err);
}

TEST(MibfetchBer, GetNextRequestBytes)
{
    // What goes on the wire for the first request of an ifOperStatus walk.
    QJsnmpVarBind vb;
    memset(&vb, 0, sizeof vb);
    char oid[] = "1.3.6.1.2.1.2.2.1.8";
    vb.oid = oid;
    vb.type = QJSNMP_NULL;
    QJsnmpPdu pdu;
    memset(&pdu, 0, sizeof pdu);
    unsigned char community[] = {'p', 'u', 'b', 'l', 'i', 'c'};
    pdu.community = community;
    pdu.communityLength = 6;
    pdu.pduType = QJSNMP_PDU_GETNEXT;
    // 65535 has its top bit set in FF FF, so it needs a leading zero byte: 02 03 00 FF FF.
    pdu.requestId = 65535;
    pdu.varBind = &vb;
    unsigned char *packet = nullptr;
    int32_t length = 0;
    QJsnmpError err;
    ASSERT_TRUE(QJsnmpPduEncode(&pdu, &packet, &length, &err));
    Bytes got(packet, packet + length);
    QJsnmpFree(packet);
    EXPECT_EQ(show(got), show(hex("3029 020100 0406 7075626c6963 a11c 020300ffff 020100 020100"
                                  "300f 300d 0609 2b060102010202 0108 0500")));

    // An empty community is an empty string, and a name encodes as its number.
    pdu.communityLength = 0;
    pdu.community = nullptr;
    // This drops six community bytes and shrinks the id to one byte, so the outer length falls
    // from 0x29 to 0x21, eight bytes less.
    pdu.requestId = 0;
    char name[] = "ifOperStatus";
    vb.oid = name;
    ASSERT_TRUE(QJsnmpPduEncode(&pdu, &packet, &length, &err));
    got.assign(packet, packet + length);
    QJsnmpFree(packet);
    EXPECT_EQ(show(got), show(hex("3021 020100 0400 a11a 020100 020100 020100"
                                  "300f 300d 0609 2b060102010202 0108 0500")));
}

struct ValueCase {
    const char *what;
    int32_t type;
    // number is used for INTEGER, COUNTER, GAUGE and TIMETICKS. bytes is used for octets, opaque,
    // the OID text and the four address bytes.
    int64_t number;       // numbers and addresses
    std::string bytes;    // octets, opaque, OID text
    const char *wire;     // the value's TLV
};

TEST(MibfetchBer, EveryTypeEncodesAndDecodes)
{
    const std::string big200(200, 'x');
    const std::string big300(300, '\x5a');
    // The expected long forms: 200 bytes give length 81 C8 and 300 bytes give 82 01 2C.
    std::string wire200 = "0481c8";
    for (int i = 0; i < 200; ++i)
        wire200 += "78";
    std::string wire300 = "0482012c";
    for (int i = 0; i < 300; ++i)
        wire300 += "5a";
    const ValueCase cases[] = {
        {"integer zero", QJSNMP_INTEGER, 0, "", "020100"},
        {"integer 127", QJSNMP_INTEGER, 127, "", "02017f"},
        {"integer 128 needs a sign byte", QJSNMP_INTEGER, 128, "", "02020080"},
        {"integer -1", QJSNMP_INTEGER, -1, "", "0201ff"},
        {"integer -128", QJSNMP_INTEGER, -128, "", "020180"},
        {"integer -129", QJSNMP_INTEGER, -129, "", "0202ff7f"},
        {"integer min", QJSNMP_INTEGER, INT32_MIN, "", "020480000000"},
        {"integer max", QJSNMP_INTEGER, INT32_MAX, "", "02047fffffff"},
        {"octets", QJSNMP_OCTET_STRING, 0, "abc", "0403616263"},
        {"octets empty", QJSNMP_OCTET_STRING, 0, "", "0400"},
        {"octets with zero byte", QJSNMP_OCTET_STRING, 0, std::string("A\0B", 3), "0403410042"},
        {"octets long form 1", QJSNMP_OCTET_STRING, 0, big200, wire200.c_str()},
        {"octets long form 2", QJSNMP_OCTET_STRING, 0, big300, wire300.c_str()},
        {"oid", QJSNMP_OBJECT_IDENTIFIER, 0, "1.3.6.1.4.1", "06052b06010401"},
        {"oid two-byte arc", QJSNMP_OBJECT_IDENTIFIER, 0, "1.3.6.1.4.1.311", "06072b060104018237"},
        {"oid 32-bit arc", QJSNMP_OBJECT_IDENTIFIER, 0, "1.3.4294967295", "06062b8fffffff7f"},
        {"oid first arcs 2.999", QJSNMP_OBJECT_IDENTIFIER, 0, "2.999", "06028837"},
        {"oid zero", QJSNMP_OBJECT_IDENTIFIER, 0, "0.0", "060100"},
        {"null", QJSNMP_NULL, 0, "", "0500"},
        {"ipaddress", QJSNMP_IPADDRESS, 0, std::string("\x0a\x00\x00\x01", 4), "40040a000001"},
        {"counter max", QJSNMP_COUNTER, 4294967295ll, "", "410500ffffffff"},
        {"counter 2^31", QJSNMP_COUNTER, 2147483648ll, "", "41050080000000"},
        {"gauge zero", QJSNMP_GAUGE, 0, "", "420100"},
        {"gauge 10000000", QJSNMP_GAUGE, 10000000, "", "420400989680"},
        {"timeticks 128", QJSNMP_TIMETICKS, 128, "", "43020080"},
        {"opaque", QJSNMP_OPAQUE, 0, std::string("\x9f\x78\x04", 3), "44039f7804"},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.what);
        QJsnmpVarBind vb;
        memset(&vb, 0, sizeof vb);
        char oid[] = "ifOperStatus.3";
        vb.oid = oid;
        vb.type = c.type;
        // vb.value points into keep, so keep must stay alive until the encode is done.
        std::string keep = c.bytes;
        if (c.type == QJSNMP_OCTET_STRING || c.type == QJSNMP_OPAQUE) {
            vb.value = (uintptr_t)keep.data();
            vb.length = (int32_t)keep.size();
        } else if (c.type == QJSNMP_OBJECT_IDENTIFIER) {
            vb.value = (uintptr_t)keep.c_str();
        } else if (c.type == QJSNMP_IPADDRESS) {
            // The four address bytes are copied into the integer in memory order, and the decode
            // check below copies them back the same way.
            uint32_t a;
            memcpy(&a, keep.data(), 4);
            vb.value = a;
        } else {
            // Numbers pass through uint32_t, so -1 goes in as 0xFFFFFFFF and is compared below as
            // uint32_t.
            vb.value = (uintptr_t)(uint32_t)c.number;
        }
        QJsnmpPdu pdu;
        memset(&pdu, 0, sizeof pdu);
        unsigned char community[] = {'p', 'u', 'b', 'l', 'i', 'c'};
        pdu.community = community;
        pdu.communityLength = 6;
        pdu.pduType = QJSNMP_PDU_RESPONSE;
        pdu.requestId = 7;
        pdu.varBind = &vb;
        unsigned char *packet = nullptr;
        int32_t length = 0;
        QJsnmpError err;
        ASSERT_TRUE(QJsnmpPduEncode(&pdu, &packet, &length, &err));
        Bytes got(packet, packet + length);
        QJsnmpFree(packet);
        // The value is the last thing in the message, and the whole message is what a hand
        // built one is.
        Bytes expect = message(0xa2, hex("020107"), kIfOperStatus3, hex(c.wire));
        EXPECT_EQ(show(got), show(expect));

        Decoded d;
        decode(got, d);
        ASSERT_TRUE(d.rc) << d.err.code << ":" << d.err.detail;
        ASSERT_EQ(d.pdu->varBindCount, 1);
        const QJsnmpVarBind &b = d.pdu->varBind[0];
        // The binding was encoded from a name and comes back named again.
        EXPECT_STREQ(b.oid, "ifOperStatus.3");
        EXPECT_EQ(b.type, c.type);
        EXPECT_EQ(d.pdu->requestId, 7);
        EXPECT_EQ(d.pdu->pduType, QJSNMP_PDU_RESPONSE);
        switch (c.type) {
        case QJSNMP_OCTET_STRING:
        case QJSNMP_OPAQUE:
            EXPECT_EQ(std::string((const char *)b.value, (size_t)b.length), c.bytes);
            break;
        case QJSNMP_OBJECT_IDENTIFIER:
            EXPECT_STREQ((const char *)b.value, c.bytes.c_str());
            break;
        case QJSNMP_IPADDRESS: {
            uint32_t a = (uint32_t)b.value;
            EXPECT_EQ(std::string((const char *)&a, 4), c.bytes);
            break;
        }
        case QJSNMP_NULL:
            EXPECT_EQ(b.value, 0u);
            break;
        default:
            EXPECT_EQ((uint32_t)b.value, (uint32_t)c.number);
            break;
        }
    }
}

TEST(MibfetchBer, LenientAndRedundantNumbers)
{
    struct {
        const char *what;
        const char *wire;
        int32_t type;
        uint32_t value;
    } cases[] = {
        // Agents that forget the leading zero byte of a large counter.
        {"counter in four bytes", "4104ffffffff", QJSNMP_COUNTER, 4294967295u},
        {"gauge in one byte, top bit set", "4201ff", QJSNMP_GAUGE, 255u},
        {"integer with a redundant sign byte", "0205ffffffffff", QJSNMP_INTEGER, 0xffffffffu},
        {"integer with redundant zeros", "0203000001", QJSNMP_INTEGER, 1u},
        {"a 64-bit counter is kept as unknown", "460900ffffffffffffffff", 0, 0u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d;
        decode(message(0xa2, hex("020101"), kIfOperStatus3, hex(c.wire)), d);
        ASSERT_TRUE(d.rc) << d.err.code << ":" << d.err.detail;
        EXPECT_EQ(d.pdu->varBind[0].type, c.type);
        EXPECT_EQ((uint32_t)d.pdu->varBind[0].value, c.value);
    }
}

TEST(MibfetchBer, MalformedRepliesAreRefusedWithTheirOffset)
{
    const Bytes good = message(0xa2, hex("020105"), kIfOperStatus3, hex("020101"));
    struct Case {
        const char *what;
        Bytes packet;
        int32_t code;
        // detail is the byte offset of the fault, where a case checks it.
        int32_t detail;  // offset of the fault; -1: not checked
    };
    // cut keeps the first n bytes, and with replaces the single byte at an offset.
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + (ptrdiff_t)n); };
    auto with = [&](size_t at, unsigned char b) {
        Bytes p = good;
        p[at] = b;
        return p;
    };
    Bytes trailing = good;
    trailing.push_back(0);
    // Four length bytes are allowed, but this length is far beyond the six bytes present. The
    // fault is reported at offset 1, the length byte.
    Bytes huge = hex("3084ffffffff");
    // The binding list is an empty SEQUENCE (30 00). The structure is well formed, so the error is
    // QJSNMP_E_NOBINDING rather than a decode fault.
    Bytes noBinding = hex("3018 020100 0406 7075626c6963 a20b 020101 020100 020100 3000");
    const Case cases[] = {
        {"one byte", hex("30"), QJSNMP_E_DECODE, 0},
        {"cut inside the message", cut(20), QJSNMP_E_DECODE, 1},
        {"bytes after the message", trailing, QJSNMP_E_DECODE, (int32_t)good.size()},
        {"indefinite length", with(1, 0x80), QJSNMP_E_DECODE, 1},
        {"five length bytes", with(1, 0x85), QJSNMP_E_DECODE, 1},
        {"length beyond the packet", huge, QJSNMP_E_DECODE, 1},
        {"not a sequence", with(0, 0x31), QJSNMP_E_DECODE, 0},
        {"version not an integer", with(2, 0x04), QJSNMP_E_DECODE, 2},
        {"a trap is no reply", with(13, 0xa4), QJSNMP_E_DECODE, 13},
        {"multi-byte tag", with(13, 0xbf), QJSNMP_E_DECODE, 13},
        {"integer of nine bytes",
         message(0xa2, hex("020900ffffffffffffffff"), kIfOperStatus3, hex("020101")),
         QJSNMP_E_DECODE, 17},
        {"integer beyond 32 bits", message(0xa2, hex("020101"), kIfOperStatus3, hex("02050080000000")),
         QJSNMP_E_DECODE, -1},
        {"counter beyond 32 bits", message(0xa2, hex("020101"), kIfOperStatus3, hex("4105010000000000")),
         QJSNMP_E_DECODE, -1},
        {"empty integer", message(0xa2, hex("020101"), kIfOperStatus3, hex("0200")), QJSNMP_E_DECODE,
         -1},
        {"null with content", message(0xa2, hex("020101"), kIfOperStatus3, hex("050100")),
         QJSNMP_E_DECODE, -1},
        {"address of three bytes", message(0xa2, hex("020101"), kIfOperStatus3, hex("40030a0000")),
         QJSNMP_E_DECODE, -1},
        {"empty oid", message(0xa2, hex("020101"), hex("0600"), hex("020101")), QJSNMP_E_DECODE, -1},
        {"oid ends inside an arc", message(0xa2, hex("020101"), hex("06022b86"), hex("020101")),
         QJSNMP_E_DECODE, -1},
        {"oid arc beyond 32 bits", message(0xa2, hex("020101"), hex("06072b9080808000"), hex("020101")),
         QJSNMP_E_DECODE, -1},
        {"oid arc padded", message(0xa2, hex("020101"), hex("06032b8001"), hex("020101")),
         QJSNMP_E_DECODE, -1},
        {"binding name not an oid", message(0xa2, hex("020101"), hex("0401 41"), hex("020101")),
         QJSNMP_E_DECODE, -1},
        {"binding without value", message(0xa2, hex("020101"), kIfOperStatus3, hex("")),
         QJSNMP_E_DECODE, -1},
        {"no binding", noBinding, QJSNMP_E_NOBINDING, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d;
        decode(c.packet, d);
        EXPECT_EQ(d.rc, 0);
        EXPECT_EQ(d.err.code, c.code);
        if (c.detail >= 0) {
            EXPECT_EQ(d.err.detail, c.detail);
        }
        // No failure leaves a PDU for the caller.
        EXPECT_EQ(d.pdu, nullptr);
    }
    // The good message itself decodes, so the cases above fail for their own reason.
    Decoded d;
    decode(good, d);
    EXPECT_TRUE(d.rc);

    // Every prefix of a valid message is refused cleanly.
    for (size_t n = 1; n < good.size(); ++n) {
        Decoded p;
        decode(cut(n), p);
        EXPECT_EQ(p.rc, 0) << n;
    }
}

TEST(MibfetchBer, ManyBindingsDecodeInOrder)
{
    // Each binding is 17 bytes: 30 0F, the ten-byte OID TLV ending in arc i, and INTEGER i.
    Bytes list;
    for (int i = 1; i <= 3; ++i) {
        Bytes vb = hex("300f 060a 2b06010201020201 08");
        vb.push_back((unsigned char)i);
        vb.push_back(0x02);
        vb.push_back(0x01);
        vb.push_back((unsigned char)i);
        list.insert(list.end(), vb.begin(), vb.end());
    }
    // Every length stays below 128: the list is 51, the PDU 62 and the message 69. So a single
    // length byte is written each time.
    Bytes pdu = hex("020109 020100 020100 30");
    pdu.push_back((unsigned char)list.size());
    pdu.insert(pdu.end(), list.begin(), list.end());
    // 04 00 is an empty community, which decodes to length 0.
    Bytes msg = hex("020100 0400 a2");
    msg.push_back((unsigned char)pdu.size());
    msg.insert(msg.end(), pdu.begin(), pdu.end());
    Bytes whole = {0x30, (unsigned char)msg.size()};
    whole.insert(whole.end(), msg.begin(), msg.end());
    Decoded d;
    decode(whole, d);
    ASSERT_TRUE(d.rc) << d.err.code << ":" << d.err.detail;
    ASSERT_EQ(d.pdu->varBindCount, 3);
    EXPECT_EQ(d.pdu->communityLength, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(d.pdu->varBind[i].oid), "ifOperStatus." + std::to_string(i + 1));
        EXPECT_EQ((int32_t)d.pdu->varBind[i].value, i + 1);
    }
}

// Returns the dotted form, or "<refused>" when the conversion fails, and frees the returned text.
std::string mib2dot(const char *text)
{
    char *out = nullptr;
    QJsnmpError err;
    if (!QJsnmpMib2Dot(text, &out, &err))
        return "<refused>";
    std::string s = out;
    QJsnmpFree(out);
    return s;
}

TEST(MibfetchBer, NamesOfTheSystemAndInterfacesGroups)
{
    // Numbers as the MIB-II definitions give them.
    const struct {
        const char *name;
        const char *oid;
    } names[] = {
        {"mib-2", "1.3.6.1.2.1"},
        {"system", "1.3.6.1.2.1.1"},
        {"sysDescr", "1.3.6.1.2.1.1.1"},
        {"sysObjectID", "1.3.6.1.2.1.1.2"},
        {"sysUpTime", "1.3.6.1.2.1.1.3"},
        {"sysContact", "1.3.6.1.2.1.1.4"},
        {"sysName", "1.3.6.1.2.1.1.5"},
        {"sysLocation", "1.3.6.1.2.1.1.6"},
        {"sysServices", "1.3.6.1.2.1.1.7"},
        {"interfaces", "1.3.6.1.2.1.2"},
        {"ifNumber", "1.3.6.1.2.1.2.1"},
        {"ifTable", "1.3.6.1.2.1.2.2"},
        {"ifEntry", "1.3.6.1.2.1.2.2.1"},
        {"ifIndex", "1.3.6.1.2.1.2.2.1.1"},
        {"ifDescr", "1.3.6.1.2.1.2.2.1.2"},
        {"ifType", "1.3.6.1.2.1.2.2.1.3"},
        {"ifMtu", "1.3.6.1.2.1.2.2.1.4"},
        {"ifSpeed", "1.3.6.1.2.1.2.2.1.5"},
        {"ifPhysAddress", "1.3.6.1.2.1.2.2.1.6"},
        {"ifAdminStatus", "1.3.6.1.2.1.2.2.1.7"},
        {"ifOperStatus", "1.3.6.1.2.1.2.2.1.8"},
        {"ifLastChange", "1.3.6.1.2.1.2.2.1.9"},
        {"ifInOctets", "1.3.6.1.2.1.2.2.1.10"},
        {"ifInUcastPkts", "1.3.6.1.2.1.2.2.1.11"},
        {"ifInNUcastPkts", "1.3.6.1.2.1.2.2.1.12"},
        {"ifInDiscards", "1.3.6.1.2.1.2.2.1.13"},
        {"ifInErrors", "1.3.6.1.2.1.2.2.1.14"},
        {"ifInUnknownProtos", "1.3.6.1.2.1.2.2.1.15"},
        {"ifOutOctets", "1.3.6.1.2.1.2.2.1.16"},
        {"ifOutUcastPkts", "1.3.6.1.2.1.2.2.1.17"},
        {"ifOutNUcastPkts", "1.3.6.1.2.1.2.2.1.18"},
        {"ifOutDiscards", "1.3.6.1.2.1.2.2.1.19"},
        {"ifOutErrors", "1.3.6.1.2.1.2.2.1.20"},
        {"ifOutQLen", "1.3.6.1.2.1.2.2.1.21"},
        {"ifSpecific", "1.3.6.1.2.1.2.2.1.22"},
        {"enterprises", "1.3.6.1.4.1"},
    };
    for (const auto &n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(mib2dot(n.name), n.oid);
        // The decoder names an instance of the object after it, and that text converts back.
        std::string instance = std::string(n.oid) + ".4242";
        {
            QJsnmpVarBind vb;
            memset(&vb, 0, sizeof vb);
            std::string text = instance;
            vb.oid = &text[0];
            vb.type = QJSNMP_NULL;
            QJsnmpPdu pdu;
            // Zeroing leaves the community null with length 0, so it is encoded as an empty
            // string.
            memset(&pdu, 0, sizeof pdu);
            pdu.pduType = QJSNMP_PDU_RESPONSE;
            pdu.varBind = &vb;
            unsigned char *packet = nullptr;
            int32_t length = 0;
            QJsnmpError err;
            ASSERT_TRUE(QJsnmpPduEncode(&pdu, &packet, &length, &err));
            Decoded d;
            d.rc = QJsnmpPduDecode(packet, length, &d.pdu, &d.err);
            QJsnmpFree(packet);
            ASSERT_TRUE(d.rc);
            EXPECT_EQ(std::string(d.pdu->varBind[0].oid), std::string(n.name) + ".4242");
            // The rendered name must convert back to the very numbers that were encoded.
            EXPECT_EQ(mib2dot(d.pdu->varBind[0].oid), instance);
        }
    }
}

TEST(MibfetchBer, OidTexts)
{
    // arcs129 has 129 arcs and arcs128 has 128. The table shows that 128 arcs convert and 129 are
    // refused.
    std::string arcs129 = "1.3";
    for (int i = 0; i < 127; ++i)
        arcs129 += ".1";
    std::string arcs128 = "1";
    for (int i = 0; i < 127; ++i)
        arcs128 += ".1";
    const struct {
        const char *text;
        std::string dotted;
    } cases[] = {
        {"1.3.6.1.2.1.2.2.1.8.3", "1.3.6.1.2.1.2.2.1.8.3"},
        {"ifOperStatus.3", "1.3.6.1.2.1.2.2.1.8.3"},
        {"ifInOctets.10.4294967295", "1.3.6.1.2.1.2.2.1.10.10.4294967295"},
        {"2.999.1", "2.999.1"},
        {"0.0", "0.0"},
        {arcs128.c_str(), arcs128},
        {arcs129.c_str(), "<refused>"},
        {"", "<refused>"},
        {"1", "<refused>"},
        {"3.1", "<refused>"},
        {"1.40", "<refused>"},
        {"1.3.4294967296", "<refused>"},
        {".1.3.6", "<refused>"},
        {"1..3", "<refused>"},
        {"1.3.", "<refused>"},
        {"1.3.6 ", "<refused>"},
        {"ifOperStatus.", "<refused>"},
        {"ifOperStatus.x", "<refused>"},
        {"ifOperStatus3", "<refused>"},
        {"IFOPERSTATUS", "<refused>"},
        {"noSuchObject", "<refused>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mib2dot(c.text), c.dotted);
    }
}

TEST(MibfetchBer, RenderedOidNamesTheLongestKnownPrefix)
{
    const struct {
        const char *wire;
        const char *text;
    } cases[] = {
        {"060a2b060102010202010803", "ifOperStatus.3"},
        {"06092b0601020102020108", "ifOperStatus"},
        {"06082b06010201010300", "sysUpTime.0"},
        {"06092b0601040182370102", "enterprises.311.1.2"},
        {"0603280101", "1.0.1.1"},
        {"06022b06", "dod"},
        {"0603883701", "2.999.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Decoded d;
        decode(message(0xa2, hex("020101"), hex(c.wire), hex("0500")), d);
        ASSERT_TRUE(d.rc) << d.err.code << ":" << d.err.detail;
        EXPECT_STREQ(d.pdu->varBind[0].oid, c.text);
    }
}

TEST(MibfetchBer, EncodeRefusesWhatItCannotWrite)
{
    QJsnmpVarBind vb;
    memset(&vb, 0, sizeof vb);
    char oid[] = "ifOperStatus";
    char bad[] = "ifNoSuch";
    QJsnmpPdu pdu;
    memset(&pdu, 0, sizeof pdu);
    pdu.pduType = QJSNMP_PDU_GETNEXT;
    pdu.varBind = &vb;
    unsigned char *packet = nullptr;
    int32_t length = 0;
    QJsnmpError err;

    // An unknown name gives QJSNMP_E_OID before any packet is written.
    vb.oid = bad;
    vb.type = QJSNMP_NULL;
    EXPECT_EQ(QJsnmpPduEncode(&pdu, &packet, &length, &err), 0);
    EXPECT_EQ(err.code, QJSNMP_E_OID);

    vb.oid = oid;
    // Type 10 is not one the encoder writes, so it gives QJSNMP_E_TYPE.
    vb.type = 10;
    EXPECT_EQ(QJsnmpPduEncode(&pdu, &packet, &length, &err), 0);
    EXPECT_EQ(err.code, QJSNMP_E_TYPE);

    vb.type = QJSNMP_OCTET_STRING;
    vb.length = 3;
    // An octet string of length 3 with no data pointer is an argument error.
    vb.value = 0;
    EXPECT_EQ(QJsnmpPduEncode(&pdu, &packet, &length, &err), 0);
    EXPECT_EQ(err.code, QJSNMP_E_ARGUMENT);

    // The type is reset so that the only fault left is a community length of 4 with a null
    // community.
    vb.type = QJSNMP_NULL;
    pdu.communityLength = 4;
    EXPECT_EQ(QJsnmpPduEncode(&pdu, &packet, &length, &err), 0);
    EXPECT_EQ(err.code, QJSNMP_E_ARGUMENT);
}

}  // namespace
