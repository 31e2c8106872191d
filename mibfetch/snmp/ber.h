// ber.h - the BER pieces of the SNMP library: a bounded reader, a writer, OID arcs and texts.
// Internal to mibfetch/snmp; the tests and the fuzz target reach it through qjsnmp.h.
#ifndef MIBFETCH_BER_H
#define MIBFETCH_BER_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace ber {

enum : unsigned char {
    TAG_INTEGER = 0x02,
    TAG_OCTETS = 0x04,
    TAG_NULL = 0x05,
    TAG_OID = 0x06,
    TAG_SEQUENCE = 0x30,
    TAG_IPADDRESS = 0x40,
    TAG_COUNTER = 0x41,
    TAG_GAUGE = 0x42,
    TAG_TIMETICKS = 0x43,
    TAG_OPAQUE = 0x44,
    TAG_PDU_BASE = 0xA0
};

// An OID holds 2 to 128 arcs of 32 bits each.
enum { MAX_ARCS = 128 };

typedef std::vector<uint32_t> Arcs;

// A window on a packet. Every read checks against end; a failure records the offset (from the
// start of the packet) where it was found and leaves the reader failed.
struct Reader {
    const unsigned char *data;  // the whole packet
    size_t pos;
    size_t end;
    bool failed;
    size_t failAt;
};

Reader reader(const unsigned char *data, size_t length);

// Reads one tag-length-value; *content is a reader over the value alone. Only single-byte tags
// and definite lengths of up to four length bytes are taken.
bool readTlv(Reader &r, unsigned char *tag, Reader *content);
// readTlv, and the tag must be the expected one.
bool expectTlv(Reader &r, unsigned char tag, Reader *content);
// True when nothing is left; otherwise the reader fails at the first byte left over.
bool atEnd(Reader &r);

// Two's complement of 1 to 8 bytes (the value window).
bool integerValue(Reader &v, int64_t *out);
// Subidentifiers of an OID value into arcs (the first byte holds the first two arcs).
bool oidValue(Reader &v, Arcs *arcs);

// Writer side: appends tag, length (short or long form) and value.
void putTlv(std::vector<unsigned char> &out, unsigned char tag, const unsigned char *value,
            size_t length);
void putInteger(std::vector<unsigned char> &out, unsigned char tag, int64_t value);
// false when the arcs cannot be encoded (fewer than 2, more than 128, first above 2,
// second above 39 under 0 or 1).
bool putOid(std::vector<unsigned char> &out, const Arcs &arcs);

// "1.3.6.1" -> arcs; false unless it is digits and dots only, every arc within 32 bits, and
// the arcs encodable.
bool parseDotted(const char *text, Arcs *arcs);
bool arcsEncodable(const Arcs &arcs);
std::string dotted(const Arcs &arcs);
/* Appends arcs[from..] to s, each after a '.' (the first one without when from is 0). */
void appendArcs(std::string &s, const Arcs &arcs, size_t from);
// <0, 0, >0 as a is before, equal to or after b in OID order.
int compareArcs(const Arcs &a, const Arcs &b);

// MIB object names: text (a name, a name followed by ".arcs", or numeric) -> arcs.
bool mibToArcs(const char *text, Arcs *arcs);
// arcs -> the longest known name followed by the remaining arcs, or numeric text.
std::string mibRender(const Arcs &arcs);

}  // namespace ber

#endif
