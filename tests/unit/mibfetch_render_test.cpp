// mibfetch's pieces: type names, value texts, the OID helpers, the text, address and line
// classes, and the number rule of its command line.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>

#include "nmclass.h"
#include "walk.h"

namespace {

// Builds a zeroed var-bind with only type, value and length set; value holds the number itself for
// numeric types, or a pointer cast to uintptr_t for octet, opaque and OID types.
QJsnmpVarBind binding(int32_t type, uintptr_t value, int32_t length = 0)
{
    QJsnmpVarBind b;
    // Clearing the whole struct leaves every other field, oid included, zero.
    memset(&b, 0, sizeof b);
    b.type = type;
    b.value = value;
    b.length = length;
    return b;
}

TEST(MibfetchRender, TypeNames)
{
    // Codes 1 to 9 have names; 0, 10 and -1 check that codes on both sides of that range give
    // UNKNOWN.
    const struct {
        int32_t type;
        const char *name;
    } cases[] = {
        {1, "INTEGER"}, {2, "OCTET_STRING"}, {3, "OBJECT_IDENTIFIER"}, {4, "NULL"},
        {5, "IPADDRESS"}, {6, "COUNTER"}, {7, "GAUGE"}, {8, "TIMETICKS"},
        {9, "OPAQUE"}, {0, "UNKNOWN"}, {10, "UNKNOWN"}, {-1, "UNKNOWN"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(TypeName(c.type).Text(), c.name) << c.type;
}

TEST(MibfetchRender, ValueTexts)
{
    static const char abc[] = "abc";
    // Three bytes with no terminator: the text part stops at the zero byte while the dump still
    // covers all three, giving A[ 41 00 42 ].
    static const char a0b[] = {'A', '\0', 'B'};
    static const char oid[] = "1.3.6.1.4.1";
    static const char empty[] = "";
    const unsigned char ip[4] = {10, 0, 0, 1};
    uint32_t ipValue;
    memcpy(&ipValue, ip, 4);
    // Type 1 renders signed (0x80000000 gives -2147483648), while counter, gauge and timeticks
    // render unsigned; octets and opaque render their text and then a hex dump of length bytes; a
    // length of 0 or a null pointer renders (null) followed by the dump of those six characters;
    // OID cases pass length 0, and their dump covers the whole dotted text.
    const struct {
        const char *what;
        QJsnmpVarBind b;
        const char *text;
    } cases[] = {
        {"integer -1", binding(1, (uint32_t)-1), "-1"},
        {"integer min", binding(1, 0x80000000u), "-2147483648"},
        {"integer 42", binding(1, 42), "42"},
        {"counter all bits", binding(6, 0xffffffffu), "4294967295"},
        {"gauge 0", binding(7, 0), "0"},
        {"timeticks stay a count", binding(8, 360000), "360000"},
        {"ipaddress in memory order", binding(5, ipValue), "10.0.0.1"},
        {"octets", binding(2, (uintptr_t)abc, 3), "abc[ 61 62 63 ]"},
        {"octets with a zero byte", binding(2, (uintptr_t)a0b, 3), "A[ 41 00 42 ]"},
        {"octets of length 0", binding(2, (uintptr_t)abc, 0), "(null)[ 28 6e 75 6c 6c 29 ]"},
        {"octets without bytes", binding(2, 0, 3), "(null)[ 28 6e 75 6c 6c 29 ]"},
        {"opaque", binding(9, (uintptr_t)abc, 2), "ab[ 61 62 ]"},
        {"oid", binding(3, (uintptr_t)oid), "1.3.6.1.4.1[ 31 2e 33 2e 36 2e 31 2e 34 2e 31 ]"},
        {"oid empty", binding(3, (uintptr_t)empty), "(null)[ 28 6e 75 6c 6c 29 ]"},
        {"oid absent", binding(3, 0), "(null)[ 28 6e 75 6c 6c 29 ]"},
        {"null", binding(4, 0), "(null)"},
        {"unknown 0", binding(0, 5), "(null)"},
        {"unknown 10", binding(10, 5), "(null)"},
        {"unknown -1", binding(-1, 5), "(null)"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(ValueText(c.b).Text(), c.text) << c.what;

    // A long string: the text, then three bytes of dump per byte, all of them.
    std::string big(1000, '\xff');
    // 1000 bytes of 0xff make a dump of 3000 characters, checked in full, so the rendering must
    // not cut long values.
    QJsnmpVarBind b = binding(2, (uintptr_t)big.data(), (int32_t)big.size());
    std::string expect = big + "[ ";
    for (size_t i = 0; i < big.size(); ++i)
        expect += "ff ";
    expect += "]";
    EXPECT_EQ(std::string(ValueText(b).Text()), expect);
}

TEST(MibfetchRender, MibToDotAndSubtree)
{
    // A name resolves to its dotted form, a numeric suffix after the name is kept, dotted input
    // comes back unchanged, and an unknown name gives empty text.
    EXPECT_STREQ(MibToDot("ifOperStatus").Text(), "1.3.6.1.2.1.2.2.1.8");
    EXPECT_STREQ(MibToDot("ifOperStatus.3").Text(), "1.3.6.1.2.1.2.2.1.8.3");
    EXPECT_STREQ(MibToDot("1.3.6.1.2.1.2.2.1.8.3").Text(), "1.3.6.1.2.1.2.2.1.8.3");
    EXPECT_STREQ(MibToDot("no-such-name").Text(), "");
    // A null name throws CNMExpt with code 2, detail 44 and extra 0.
    try {
        MibToDot(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (CNMExpt &e) {
        EXPECT_EQ(e.code, 2);
        EXPECT_EQ(e.detail, 44);
        EXPECT_EQ(e.extra, 0);
    }

    const char base[] = "1.3.6.1.2.1.2.2.1.8";
    // The oid may be a name or dotted; an oid equal to the base counts as inside, while a parent
    // of the base, text that is not an oid and empty text count as outside; ifSpecific.4 being
    // inside 1.3.6.1.2.1.2 shows names are resolved before comparing.
    const struct {
        const char *base;
        const char *oid;
        bool in;
    } cases[] = {
        {base, "1.3.6.1.2.1.2.2.1.9.1", false},
        {base, "1.3.6.1.2.1.2.2.1.8.3", true},
        {base, "ifOperStatus.3", true},
        {base, "ifAdminStatus.3", false},
        {base, "ifOperStatus", true},
        {base, "1.3.6.1.2.1.2.2.1", false},
        {base, "not an oid", false},
        {base, "", false},
        // Whole arcs only: column 10 is not inside column 1.
        {"1.3.6.1.2.1.2.2.1.1", "1.3.6.1.2.1.2.2.1.10.1", false},
        {"1.3.6.1.2.1.2.2.1.1", "1.3.6.1.2.1.2.2.1.1.10", true},
        {"1.3.6.1.2.1.2", "ifSpecific.4", true},
        {"1.3.6.1.2.1.2", "1.3.6.1.2.1.20.1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsInSubtree(c.base, c.oid), c.in) << c.base << " " << c.oid;
    // Case 0 passes a null base and case 1 a null oid; both must throw code 2, detail 60.
    for (int i = 0; i < 2; ++i) {
        try {
            IsInSubtree(i == 0 ? nullptr : base, i == 0 ? "1.3" : nullptr);
            ADD_FAILURE() << "no exception";
        } catch (CNMExpt &e) {
            EXPECT_EQ(e.code, 2);
            EXPECT_EQ(e.detail, 60);
        }
    }
}

TEST(MibfetchRender, StringGrowsAndCopies)
{
    CNMString s;
    // A new string starts with capacity 32 and empty text.
    EXPECT_EQ(s.Capacity(), 32u);
    EXPECT_STREQ(s.Text(), "");
    s = "abc";
    EXPECT_EQ(s.Capacity(), 32u);
    std::string longer(40, 'x');
    s = longer.c_str();
    // Capacity grows to exactly the 40 characters needed, and a later shorter text keeps the 40.
    EXPECT_EQ(s.Capacity(), 40u);
    EXPECT_EQ(std::string(s.Text()), longer);
    s = "short";
    EXPECT_EQ(s.Capacity(), 40u);
    EXPECT_STREQ(s.Text(), "short");
    s += std::string(50, 'y').c_str();
    // Appending 50 characters to the 5 of short grows capacity to exactly 55.
    EXPECT_EQ(s.Capacity(), 55u);
    EXPECT_EQ(std::string(s.Text()), "short" + std::string(50, 'y'));
    // Assigning null empties the text, and appending null changes nothing.
    s = nullptr;
    EXPECT_STREQ(s.Text(), "");
    s += "ab";
    s += nullptr;
    s += "cd";
    EXPECT_STREQ(s.Text(), "abcd");

    // The copy keeps its own text after the source changes.
    CNMString copy(s);
    s = "changed";
    EXPECT_STREQ(copy.Text(), "abcd");
    CNMString &same = copy;
    // Self-assignment through a reference must leave the text intact.
    copy = same;
    EXPECT_STREQ(copy.Text(), "abcd");
    // The source overlaps the target's own buffer: abcd plus one gives bcd.
    copy = copy.Text() + 1;  // a text inside the string's own buffer
    EXPECT_STREQ(copy.Text(), "bcd");

    EXPECT_TRUE(copy == "bcd");
    EXPECT_FALSE(copy == "bc");
    // Comparing with null is false even for an empty string, while the empty text compares equal
    // to an empty string.
    EXPECT_FALSE(copy == nullptr);
    CNMString empty;
    EXPECT_FALSE(empty == nullptr);
    EXPECT_TRUE(empty == "");

    CNMString t;
    t = "abc";
    EXPECT_STREQ(t.Left(3).Text(), "abc");
    // Left of the full length gives capacity exactly 3, Left(0) keeps the default 32, and a length
    // past the text throws code 2, detail 398.
    EXPECT_EQ(t.Left(3).Capacity(), 3u);
    EXPECT_STREQ(t.Left(1).Text(), "a");
    EXPECT_STREQ(t.Left(0).Text(), "");
    EXPECT_EQ(t.Left(0).Capacity(), 32u);
    try {
        t.Left(4);
        ADD_FAILURE() << "no exception";
    } catch (CNMExpt &e) {
        EXPECT_EQ(e.code, 2);
        EXPECT_EQ(e.detail, 398);
        EXPECT_EQ(e.extra, 0);
    }
    t.Clear();
    EXPECT_STREQ(t.Text(), "");
}

TEST(MibfetchRender, Address)
{
    CNMAddress a;
    // A new address has addr -1 and empty text.
    EXPECT_EQ(a.addr, -1);
    EXPECT_STREQ(a.text.Text(), "");
    a.SetText("10.0.0.1");
    EXPECT_STREQ(a.text.Text(), "10.0.0.1");
    const unsigned char bytes[4] = {10, 0, 0, 1};
    uint32_t expect;
    memcpy(&expect, bytes, 4);
    EXPECT_EQ((uint32_t)a.addr, expect);

    // Refused texts leave no address and no text, whatever was there.
    const char *refused[] = {"255.255.255.255", "10.0.0.256", "host.example", ""};
    for (const char *r : refused) {
        // Each refused text follows a valid one, showing that refusal also wipes the earlier
        // address and text.
        a.SetText("10.0.0.1");
        a.SetText(r);
        EXPECT_EQ(a.addr, -1) << r;
        EXPECT_STREQ(a.text.Text(), "") << r;
    }

    // SetAddr derives the text from the number, in the same memory byte order SetText produces.
    a.SetAddr(expect);
    EXPECT_STREQ(a.text.Text(), "10.0.0.1");
    EXPECT_EQ((uint32_t)a.addr, expect);
}

TEST(MibfetchRender, LogPrintsOneLineAndCutsAtItsBuffer)
{
    CNMLog log;
    testing::internal::CaptureStdout();
    // Print takes a printf format, appends a newline and returns the log, so calls chain; of the
    // 3000-character line only 2047 characters are printed; a %d passed in as an argument is
    // printed as it is.
    log.Print("%s : %s : %d", "ifOperStatus.1", "INTEGER", 1).Print("second");
    std::string long3000(3000, 'z');
    log.Print("%s", long3000.c_str());
    log.Print("%%d stays %s", "%d");
    std::string out = testing::internal::GetCapturedStdout();
    std::string expect = "ifOperStatus.1 : INTEGER : 1\nsecond\n" + std::string(2047, 'z') +
                         "\n%d stays %d\n";
    EXPECT_EQ(out, expect);
}

TEST(MibfetchRender, NumbersOfTheCommandLine)
{
    // ReadNumber returns 1 or 0: it skips leading whitespace, takes an optional sign directly
    // before the digits, and stops at the first non-digit after at least one digit, so 5s gives 5
    // and 2.5 gives 2; values outside the 32-bit signed range, texts with no digits and a sign
    // followed by a space are refused.
    const struct {
        const char *text;
        int ok;
        int32_t value;
    } cases[] = {
        {"5", 1, 5},
        {"5s", 1, 5},
        {"2.5", 1, 2},
        {"  7", 1, 7},
        {"\t-3", 1, -3},
        {"+4", 1, 4},
        {"0", 1, 0},
        {"2147483647", 1, 2147483647},
        {"-2147483648", 1, INT32_MIN},
        {"2147483648", 0, 0},
        {"-2147483649", 0, 0},
        {"99999999999999999999", 0, 0},
        {"", 0, 0},
        {"word", 0, 0},
        {"s5", 0, 0},
        {"-", 0, 0},
        {"+ 5", 0, 0},
    };
    for (const auto &c : cases) {
        // v is checked only when ReadNumber succeeds.
        int32_t v = -99;
        EXPECT_EQ(ReadNumber(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace
