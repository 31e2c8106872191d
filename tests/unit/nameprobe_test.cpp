// Name resolution check: the dotted-address test, the node column of a listing line and the
// reader of the node listing output.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "nameprobe_core.h"
#include "toolroot_fixture.h"
#include "vx/cluster.h"
#include "vx/strings.h"
#include "vxplat.h"

namespace {

// Checks three name-resolution helpers: the 0/-1 answer of vxg_chkIpAddr for dotted addresses and
// other text, the third-column pick of vxg_getNodeColumn into a bounded buffer, and
// vxl_readNodeNames, which reads a listing stream into a RecList<HostsInfo>. The fixture writes
// listing bytes to a file under its host root and reopens it, so the reader gets a real FILE
// stream. Reader cases compare the trace records added by each call, counted from recordCount
// before the call and read with recordsSince after it. Each list is released with vxg_freeList.
class NameProbeTest : public vxtest::HostRoot {
protected:
    NameProbeTest() : HostRoot("nameprobetest", {"bin", "trace"}, false) {}

    // A stream over bytes, read the way the check reads the captured listing.
    FILE *streamOf(const std::string &bytes)
    {
        // The bytes go through a file so the reader gets a stream opened by vxp_fopen in read
        // mode. EXPECT is used because a helper that returns a value cannot use ASSERT, so callers
        // check the result for nullptr themselves.
        std::string p = host_.path("listing.txt");
        EXPECT_TRUE(host_.writeFile(p, bytes));
        FILE *fp = vxp_fopen(p.c_str(), "r", nullptr);
        EXPECT_NE(nullptr, fp);
        return fp;
    }
};

TEST(NameProbeAddress, DottedAddressesAndEverythingElse)
{
    // Expected 0 means accepted and -1 rejected. Empty parts at either end or between dots are
    // dropped before the parts are counted, so "1..2.3.4" still has four parts and passes, while
    // "...." has none and fails.
    struct {
        const char *text;
        int expected;
    } cases[] = {
        {"", 0},
        {"192.168.1.1", 0},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0},
        {"010.001.000.009", 0},        // leading zeros are still decimal digits
        {".1.2.3.4", 0},               // empty parts vanish at either end
        {"1.2.3.4.", 0},
        {"1..2.3.4", 0},
        {"192.168.1", -1},             // three parts
        {"1.2.3.4.5", -1},             // a fifth part
        {"300.1.1.1", -1},             // a value over 255
        {"1.2.3.256", -1},
        {"1.2.3.99999999999999999999", -1},  // a long digit run must not wrap to a small value
        {"1.2.3.-4", -1},
        {"1.2.3.4a", -1},
        {"1.2.3. 4", -1},
        {"host1", -1},
        {"*", -1},
        {"....", -1},
    };
    // SCOPED_TRACE tags any failure with the input text, because the loop gives no other way to
    // tell the cases apart.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, vxg_chkIpAddr(c.text));
    }
}

TEST(NameProbeColumn, ThirdColumnWithRunsOfTabsAsOneSeparator)
{
    // rc 0 means a third non-empty column was found. 14 means fewer than three, and out is then
    // left as an empty string. Only tabs separate, and a run of tabs counts as one separator, so
    // "a\t\tb\tnode2\ttcp/ip" has the columns a, b, node2 and tcp/ip.
    struct {
        const char *line;
        int rc;
        const char *column;
    } cases[] = {
        {"a\tb\tc\td", 0, "c"},
        {"\t\ta\tb\tnode1\ttcp/ip", 0, "node1"},   // leading tabs skipped
        {"a\t\tb\tnode2\ttcp/ip", 0, "node2"},      // an empty column is not counted
        {"a\tb c\tnode 3", 0, "node 3"},            // blanks are no separator
        {"a\tb\tc", 0, "c"},
        {"a\tb", 14, ""},
        {"a\tb\t", 14, ""},
        {"", 14, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        char out[16];
        // The buffer is filled with 'x' first, so STREQ proves the function writes a terminator,
        // the empty string on failure included, and does not leave old bytes behind.
        memset(out, 'x', sizeof out);
        EXPECT_EQ(c.rc, vxg_getNodeColumn(c.line, out, sizeof out));
        EXPECT_STREQ(c.column, out);
    }
}

TEST(NameProbeColumn, ALongColumnIsCutToItsRoom)
{
    char out[8];
    // With 8 bytes of room, a 7-byte column fits with its terminator and gives 0. An 8-byte column
    // is cut to its first 7 bytes, and the result 1 reports the cut.
    EXPECT_EQ(0, vxg_getNodeColumn("a\tb\t1234567\tz", out, sizeof out));
    EXPECT_STREQ("1234567", out);
    EXPECT_EQ(1, vxg_getNodeColumn("a\tb\t12345678\tz", out, sizeof out));
    EXPECT_STREQ("1234567", out);
}

TEST_F(NameProbeTest, ListingGivesEachNodeOnceInOrder)
{
    // 1100 bytes is over the 1023-byte limit for a node name, so the last case expects the name
    // cut to 1023 bytes and a trace record that carries the cut name.
    const std::string longName(1100, 'h');
    // Lines are trimmed of blanks, tabs and CR at both ends before the column is taken, so "
    // \tn\t\ts\thost1\ttcp/ip  \r" gives host1. Lines with fewer than three columns give nothing,
    // and duplicate names are found case-sensitively.
    struct {
        const char *name;
        std::string text;
        std::vector<std::string> nodes;
        std::vector<std::string> trace;
    } cases[] = {
        {"nothing", "", {}, {}},
        {"the first line counts too", "n\ts\tfirst\ttcp/ip\nn\ts\tsecond\n",
         {"first", "second"}, {}},
        {"blank and short lines skipped, both ends trimmed, CR LF",
         "\r\n  \t \r\nn\ts\r\n  \tn\t\ts\thost1\ttcp/ip  \r\nlast\tline\tno-feed",
         {"host1", "no-feed"}, {}},
        {"a name given twice is kept once",
         "n\ts\th1\nn\ts\th2\nm\tt\th1\tx\n",
         {"h1", "h2"}, {"vxl_addHostsInfo 重複レコードあり"}},
        {"names differing in case are two nodes", "n\ts\tHost1\nn\ts\thost1\n",
         {"Host1", "host1"}, {}},
        {"an overlong name is cut to 1023 bytes with a record",
         "n\ts\t" + longName + "\ttcp/ip\n",
         {std::string(1023, 'h')},
         {"reader ノード名が長すぎるため切り詰め[" + std::string(1023, 'h') + "]"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FILE *fp = streamOf(c.text);
        ASSERT_NE(nullptr, fp);
        RecList<HostsInfo> list;
        // The trace persists across cases, so the count taken here lets recordsSince return only
        // the records this read added.
        size_t before = recordCount();
        EXPECT_EQ(0, vxl_readNodeNames(fp, &list, "reader"));
        fclose(fp);
        std::vector<std::string> got;
        for (int32_t i = 0; i < list.count; ++i) {
            got.push_back(list.items[i].name);
            // The reader fills only the name; the address and host name stay empty.
            EXPECT_STREQ("", list.items[i].ipAddr);
            EXPECT_STREQ("", list.items[i].hostName);
        }
        EXPECT_EQ(c.nodes, got);
        EXPECT_EQ(c.trace, recordsSince(before));
        vxg_freeList(&list);
    }
}

TEST_F(NameProbeTest, ListsGrowPastTheirFirstRoomAndKeepAppending)
{
    // Two reads into one list, as the two listings of a run: the second adds only new names.
    std::string first, second;
    // The first listing holds node0..node44 and the second node40..node49. Five names overlap, so
    // only node45..node49 are added, 50 entries in all, in first-seen order.
    for (int i = 0; i < 45; ++i)
        first += "n\ts\tnode" + std::to_string(i) + "\n";
    for (int i = 40; i < 50; ++i)
        second += "n\ts\tnode" + std::to_string(i) + "\n";
    RecList<HostsInfo> list;
    FILE *fp = streamOf(first);
    ASSERT_NE(nullptr, fp);
    EXPECT_EQ(0, vxl_readNodeNames(fp, &list, "reader"));
    fclose(fp);
    fp = streamOf(second);
    ASSERT_NE(nullptr, fp);
    EXPECT_EQ(0, vxl_readNodeNames(fp, &list, "reader"));
    fclose(fp);
    ASSERT_EQ(50, list.count);
    // The capacity is pinned exactly as well, so any change in how the list grows past its first
    // allocation shows up here.
    EXPECT_EQ(60, list.capacity);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ("node" + std::to_string(i), std::string(list.items[i].name));
    vxg_freeList(&list);

    RecList<ErrNode> errs;
    ErrNode e;
    // Zeroed first, so the two added records are equal byte for byte apart from the name.
    memset(&e, 0, sizeof e);
    strcpy(e.name, "ghost");
    EXPECT_EQ(0, vxl_addErrNode(&errs, &e));
    // Adding the same name again still returns 0 but keeps one copy. The name comparison is
    // case-sensitive, so "Ghost" becomes a second entry.
    EXPECT_EQ(0, vxl_addErrNode(&errs, &e));
    strcpy(e.name, "Ghost");
    EXPECT_EQ(0, vxl_addErrNode(&errs, &e));
    ASSERT_EQ(2, errs.count);
    EXPECT_STREQ("ghost", errs.items[0].name);
    EXPECT_STREQ("Ghost", errs.items[1].name);
    vxg_freeList(&errs);
}

}  // namespace
