/*
 * The simulated host's answer to what Windows' conversion of a command line does to CP932
 * text: code page 932 to UTF-16 on the way into CreateProcessA, and back in the child.
 *
 * Every single byte comes back as it was, 0x80, 0xA0 and 0xFD-0xFF included (the system maps
 * them to characters of their own; some converters refuse them). A pair comes back changed
 * when it has no character (it becomes 0x81 0x45, the middle dot) or when it is the second
 * code of a character that has two (it becomes the code the system writes for that
 * character). The table lists those pairs; it was checked against Wine's conversion and
 * glibc's CP932, pair by pair.
 */
#include "host.h"

#include "vxplat.h"

namespace {

struct PairRange {
    unsigned char lead, first, last;  // second bytes first..last (0x7F is never one)
};

const PairRange kChanged[] = {
    // no character
    {0x81, 0xAD, 0xB7}, {0x81, 0xC0, 0xC7}, {0x81, 0xCF, 0xD9}, {0x81, 0xE9, 0xEF},
    {0x81, 0xF8, 0xFB}, {0x82, 0x40, 0x4E}, {0x82, 0x59, 0x5F}, {0x82, 0x7A, 0x80},
    {0x82, 0x9B, 0x9E}, {0x82, 0xF2, 0xFC}, {0x83, 0x97, 0x9E}, {0x83, 0xB7, 0xBE},
    {0x83, 0xD7, 0xFC}, {0x84, 0x61, 0x6F}, {0x84, 0x92, 0x9E}, {0x84, 0xBF, 0xFC},
    {0x85, 0x40, 0xFC}, {0x86, 0x40, 0xFC},
    {0x87, 0x5E, 0x5E}, {0x87, 0x76, 0x7D},
    // NEC row 13: ≒ ≡ ∫ √ ⊥ ∠ ∵ ∩ ∪ also have a code in row 2 (0x81), which comes back
    {0x87, 0x90, 0x92}, {0x87, 0x95, 0x97}, {0x87, 0x9A, 0x9C},
    // no character
    {0x87, 0x9D, 0xFC}, {0x88, 0x40, 0x9E}, {0x98, 0x73, 0x9E}, {0xEA, 0xA5, 0xFC},
    {0xEB, 0x40, 0xFC}, {0xEC, 0x40, 0xFC},
    // NEC-selected IBM extensions: each comes back as the code the system writes for its
    // character, the IBM one (0xFA-0xFC) or, for ￢, 0x81 0xCA
    {0xED, 0x40, 0xFC}, {0xEE, 0x40, 0xEC},
    {0xEE, 0xED, 0xEE},  // no character
    {0xEE, 0xEF, 0xFC},
    {0xEF, 0x40, 0xFC},  // no character
    // IBM extensions with a NEC code (Roman numerals, ¬ ∵ № ℡ ㈱) that comes back
    {0xFA, 0x4A, 0x54}, {0xFA, 0x58, 0x5B},
    // no character
    {0xFC, 0x4C, 0xFC},
};

bool pairChanges(unsigned char lead, unsigned char second)
{
    if (second < 0x40 || second == 0x7F || second > 0xFC)
        return true;
    for (const PairRange &r : kChanged)
        if (r.lead == lead && second >= r.first && second <= r.last)
            return true;
    return false;
}

} // namespace

int vxp_cmdLineKeeps(const char *text)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : "");
    for (; *p != '\0'; ++p) {
        if (!vxposix::isLeadByte(*p))
            continue;
        // A lead byte at the end takes what follows it on the line.
        if (p[1] == '\0' || pairChanges(p[0], p[1]))
            return 0;
        ++p;
    }
    return 1;
}
