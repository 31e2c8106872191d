// Node policy and node table readers: which lines of a policy file become entries, which
// rows of the node table become nodes, and how nodes named twice are merged.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "nodepolicy.h"
#include "toolroot_fixture.h"
#include "vx/strings.h"

namespace {

// Tests the policy and node table readers. vxl_getNMPList turns the [PO] block of a policy file
// into a RecList<NMPRec>, and vxl_getNODList matches the comma-separated rows of a node table
// against such a list and appends the matched rows to a RecList<NODRec>. Entry and Node flatten
// records into values gtest can compare and print, and row and nodeRow build table rows with
// fields at fixed 1-based positions. Both readers append to the list passed in, so the tests clear
// the fixture lists between cases, and repeated reads into one node list merge nodes named by both
// policy kinds. The last tests check duplicates against plain-scan models and keep communities out
// of the trace.
struct Entry {
    std::string id;
    char flag;
    int32_t kind;
    bool operator==(const Entry &o) const
    {
        return id == o.id && flag == o.flag && kind == o.kind;
    }
};

// Holds a node's text fields as strings, so comparisons check their values and not the addresses
// of the record's buffers.
struct Node {
    std::string host;
    std::string address;
    std::string community;
    char flag;
    int32_t kind;
    bool operator==(const Node &o) const
    {
        return host == o.host && address == o.address && community == o.community &&
               flag == o.flag && kind == o.kind;
    }
};

// gtest finds these PrintTo overloads by argument type, so a failed vector comparison prints each
// value. The flag is printed as a number so that NUL and blanks stay visible.
void PrintTo(const Entry &e, std::ostream *os)
{
    *os << "{" << e.id << "," << (int)e.flag << "," << e.kind << "}";
}
void PrintTo(const Node &n, std::ostream *os)
{
    *os << "{" << n.host << "," << n.address << "," << n.community << "," << (int)n.flag << ","
        << n.kind << "}";
}

// Copies the setting id, flag and kind in list order, so a comparison checks order as well as
// contents.
std::vector<Entry> entriesOf(const RecList<NMPRec> &list)
{
    std::vector<Entry> out;
    for (int32_t i = 0; i < list.count; ++i)
        out.push_back({list.items[i].settingId, list.items[i].checkFlag, list.items[i].funcKind});
    return out;
}

std::vector<Node> nodesOf(const RecList<NODRec> &list)
{
    std::vector<Node> out;
    for (int32_t i = 0; i < list.count; ++i) {
        const NODRec &n = list.items[i];
        // Each node must still have probeResult 0 right after reading, since no test here probes
        // anything.
        EXPECT_EQ(0, n.probeResult);
        out.push_back({n.hostName, n.ipAddress, n.community, n.checkFlag, n.funcKind});
    }
    return out;
}

// A node table row: the given fields at their 1-based positions, every other field empty,
// 30 fields in all unless more are given.
std::string row(std::initializer_list<std::pair<int, std::string>> fields, int count = 30)
{
    // The vector grows to the highest position given, so row({{31, "extra"}}, 30) gives 31 fields.
    // Fields are joined with commas without quoting, so any quotes in a value reach the reader as
    // written.
    std::vector<std::string> cols((size_t)count);
    for (const auto &f : fields) {
        if ((size_t)f.first > cols.size())
            cols.resize((size_t)f.first);
        cols[(size_t)f.first - 1] = f.second;
    }
    std::string out;
    for (size_t i = 0; i < cols.size(); ++i)
        out += (i ? "," : "") + cols[i];
    return out + "\n";
}

// A representative-interface row of node host/address/community for setting id 1.
std::string nodeRow(const std::string &id1, const std::string &host, const std::string &address,
                    const std::string &community, const std::string &flag30 = "1")
{
    // Field 1 holds the setting id, 6 the host name, 8 the community, 17 the address and 30 the
    // flag. With the default flag "1" the row passes the flag check.
    return row({{1, id1}, {6, host}, {8, community}, {17, address}, {30, flag30}});
}

class NodePolicyTest : public vxtest::HostRoot {
protected:
    NodePolicyTest() : HostRoot("nodetest", {"bin", "trace"}, false) {}

    void TearDown() override
    {
        vxg_freeList(&entries_);
        vxg_freeList(&nodes_);
        HostRoot::TearDown();
    }

    std::string put(const char *name, const std::string &bytes)
    {
        // Each call rewrites the named file, so a case loop can reuse one name and the reader sees
        // only the current case.
        std::string p = host_.path(name);
        EXPECT_TRUE(host_.writeFile(p, bytes));
        return p;
    }

    RecList<NMPRec> entries_;
    RecList<NODRec> nodes_;
};

struct PolicyCase {
    const char *name;
    const char *text;
    std::vector<Entry> expected;
};

TEST_F(NodePolicyTest, PolicyFileGivesTheEntriesOfThePOBlock)
{
    // Each case is read as VX_NMP_KIND_MONITOR, which the expectations show as kind 1. The id
    // comes from field 2 with quotes removed, and the flag is the first byte of field 8, or NUL
    // when that field is missing. A block opens at a line starting with [PO] and ends at any other
    // section header. An identical line is stored once, but the same id with another flag becomes
    // a second entry.
    const PolicyCase cases[] = {
        {"quoted id and flag 1, then the same line again",
         "[PO]\nx,\"ID1\",c,d,e,f,g,1,i\nx,\"ID1\",c,d,e,f,g,1,i\n",
         {{"ID1", '1', 1}}},
        {"header with text after the bracket opens the block", "[PO]tail\nx,A,,,,,,0\n",
         {{"A", '0', 1}}},
        {"lower-case header is another section", "[po]\nx,A,,,,,,1\n", {}},
        {"lines before the header and of other sections give nothing",
         "x,PRE,,,,,,1\n[NM]\nx,NM,,,,,,1\n[PO]\nx,IN,,,,,,1\n",
         {{"IN", '1', 1}}},
        {"two consecutive headers keep the block open", "[PO]\nx,A,,,,,,1\n[PO]\nx,B,,,,,,0\n",
         {{"A", '1', 1}, {"B", '0', 1}}},
        {"another section ends the block; a later [PO] is not read",
         "[PO]\nx,A,,,,,,1\n[XX]\nx,X,,,,,,1\n[PO]\nx,B,,,,,,1\n",
         {{"A", '1', 1}}},
        {"comment-like lines are entries", "[PO]\n;c,SEMI,,,,,,1\n#h,HASH,,,,,,0\n",
         {{"SEMI", '1', 1}, {"HASH", '0', 1}}},
        {"fewer than 8 fields: flag NUL; one field: empty id", "[PO]\nx,SHORT,c\nonly\n",
         {{"SHORT", '\0', 1}, {"", '\0', 1}}},
        {"flag is the first byte of field 8 only", "[PO]\nx,A,,,,,,10,more\nx,B,,,,,,X\n",
         {{"A", '1', 1}, {"B", 'X', 1}}},
        {"blanks and CR trimmed, empty lines skipped, quotes anywhere in field 2 removed",
         "  \t[PO]  \r\n\r\n   \n\t x,\"A\"\"B\",,,,,, 1\r\n",
         {{"AB", ' ', 1}}},
        {"same id with another flag is a second entry", "[PO]\nx,A,,,,,,1\nx,A,,,,,,0\n",
         {{"A", '1', 1}, {"A", '0', 1}}},
        {"a header \"[PO\" without its bracket is another section",
         "[PO\nx,A,,,,,,1\n[PO]\nx,B,,,,,,1\n", {{"B", '1', 1}}},
    };
    for (const PolicyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared first because vxl_getNMPList appends to the list it is given.
        vxg_freeList(&entries_);
        std::string p = put("nmhm.ini", c.text);
        ASSERT_EQ(0, vxl_getNMPList(p.c_str(), &entries_, VX_NMP_KIND_MONITOR));
        EXPECT_EQ(c.expected, entriesOf(entries_));
    }
}

TEST_F(NodePolicyTest, PolicyKindComesFromTheCallerAndEqualEntriesOfOtherKindsStay)
{
    std::string p = put("nmnp.ini", "[PO]\nx,A,,,,,,1\n");
    // The file is read as display, then monitor, then display. The third read finds an entry equal
    // in id, flag and kind to the first, so it records a duplicate and adds nothing. The monitor
    // entry differs only in kind and stays, giving kind 2 and then kind 1.
    ASSERT_EQ(0, vxl_getNMPList(p.c_str(), &entries_, VX_NMP_KIND_DISPLAY));
    ASSERT_EQ(0, vxl_getNMPList(p.c_str(), &entries_, VX_NMP_KIND_MONITOR));
    ASSERT_EQ(0, vxl_getNMPList(p.c_str(), &entries_, VX_NMP_KIND_DISPLAY));
    EXPECT_EQ((std::vector<Entry>{{"A", '1', 2}, {"A", '1', 1}}), entriesOf(entries_));
    EXPECT_TRUE(has(records(), "vxl_addNMPRec 重複レコードあり"));
    // Every byte of a record is set, so equal entries are equal as whole records.
    NMPRec zero;
    // The record is built from zeroes, so the bytes after the id's terminator and any padding are
    // zero; memcmp passing shows the reader leaves them zero too.
    memset(&zero, 0, sizeof zero);
    strcpy(zero.settingId, "A");
    zero.checkFlag = '1';
    zero.funcKind = 2;
    EXPECT_EQ(0, memcmp(&zero, &entries_.items[0], sizeof zero));
}

TEST_F(NodePolicyTest, MissingPolicyFileOrFolderIsNoError)
{
    std::string folder = host_.path("pm");
    ASSERT_TRUE(host_.makeDir(folder));
    std::string missing = host_.path("none.ini");
    // A folder in the file's place and a path that does not exist both return 0, add nothing and
    // leave a trace record naming the path.
    ASSERT_EQ(0, vxl_getNMPList(folder.c_str(), &entries_, 1));
    ASSERT_EQ(0, vxl_getNMPList(missing.c_str(), &entries_, 1));
    RecList<NMPRec> policies;
    // A one-entry policy list gives the node reader something to match, so the empty node list
    // comes from the missing table alone.
    ASSERT_EQ(0, vxl_addNMPRec("A", &policies, '1', 1));
    EXPECT_EQ(0, vxl_getNODList(&policies, folder.c_str(), &nodes_));
    EXPECT_EQ(0, vxl_getNODList(&policies, missing.c_str(), &nodes_));
    vxg_freeList(&policies);
    EXPECT_EQ(0, entries_.count);
    EXPECT_EQ(0, nodes_.count);
    std::vector<std::string> recs = records();
    EXPECT_TRUE(has(recs, "vxl_getNMPList 設定ファイルなし[" + folder + "]"));
    EXPECT_TRUE(has(recs, "vxl_getNMPList 設定ファイルなし[" + missing + "]"));
    EXPECT_TRUE(has(recs, "vxl_getNODList 情報ファイルなし[" + folder + "]"));
}

TEST_F(NodePolicyTest, LongSettingIdIsRefusedRatherThanCut)
{
    // Setting ids hold at most 256 bytes. A 257-byte id drops the whole line and is not stored
    // cut, while a 256-byte id, quoted here, is kept whole.
    std::string id256(256, 'i');
    std::string id257(257, 'j');
    std::string p = put("nmhm.ini", "[PO]\nx," + id257 + ",,,,,,1\nx,\"" + id256 + "\",,,,,,1\n");
    ASSERT_EQ(0, vxl_getNMPList(p.c_str(), &entries_, 1));
    EXPECT_EQ((std::vector<Entry>{{id256, '1', 1}}), entriesOf(entries_));
}

struct NodeCase {
    const char *name;
    std::string table;
    std::vector<Node> expected;
};

TEST_F(NodePolicyTest, NodeTableRowsMatchedByAPolicyBecomeNodes)
{
    // Policies: A (probe), B (not probed), C (neither).
    RecList<NMPRec> policies;
    // The flags '1', '0' and NUL are copied into each matched node's checkFlag, which is how the
    // expectations tell which policy a row matched.
    ASSERT_EQ(0, vxl_addNMPRec("A", &policies, '1', 1));
    ASSERT_EQ(0, vxl_addNMPRec("B", &policies, '0', 1));
    ASSERT_EQ(0, vxl_addNMPRec("C", &policies, '\0', 1));
    const std::string long256(256, 'h');
    // A row passes only when field 30 begins with '1'. Its id is looked up in field 1, then field
    // 3, then field 2, and the first field that names a policy wins, so the row with C in field 1
    // takes C's NUL flag even though A and B appear too. Ids match case-sensitively. A host name
    // over 256 bytes is cut, while an address or community over 256 bytes drops the row.
    const NodeCase cases[] = {
        {"quoted fields lose their quotes", nodeRow("\"A\"", "\"host1\"", "\"10.0.0.1\"", "\"pub\""),
         {{"host1", "10.0.0.1", "pub", '1', 1}}},
        {"field 30 starting with 1 passes; empty, missing, 0 or quoted do not",
         nodeRow("A", "h1", "10.0.0.1", "c", "1x") + nodeRow("A", "h2", "10.0.0.2", "c", "") +
             row({{1, "A"}, {6, "h3"}, {17, "10.0.0.3"}}, 29) +
             nodeRow("A", "h4", "10.0.0.4", "c", "0") +
             nodeRow("A", "h5", "10.0.0.5", "c", "\"1\""),
         {{"h1", "10.0.0.1", "c", '1', 1}}},
        {"fields beyond 30 are ignored",
         row({{1, "B"}, {6, "h"}, {17, "1.2.3.4"}, {30, "1"}, {31, "extra"}}, 35),
         {{"h", "1.2.3.4", "", '0', 1}}},
        {"field 1 first, then field 3, then field 2",
         row({{1, "none"}, {2, "B"}, {3, "A"}, {6, "x"}, {17, "1.1.1.1"}, {30, "1"}}) +
             row({{1, "none"}, {2, "B"}, {3, "none"}, {6, "y"}, {17, "2.2.2.2"}, {30, "1"}}) +
             row({{1, "C"}, {2, "B"}, {3, "A"}, {6, "z"}, {17, "3.3.3.3"}, {30, "1"}}),
         {{"x", "1.1.1.1", "", '1', 1}, {"y", "2.2.2.2", "", '0', 1},
          {"z", "3.3.3.3", "", '\0', 1}}},
        {"no match, case differs: skipped", nodeRow("a", "h", "1.1.1.1", "c") +
                                                nodeRow("Z", "h", "1.1.1.1", "c"),
         {}},
        {"the same node twice for one policy is one node; another community is another",
         nodeRow("A", "h", "1.1.1.1", "c") + nodeRow("A", "h", "1.1.1.1", "c") +
             nodeRow("A", "h", "1.1.1.1", "d"),
         {{"h", "1.1.1.1", "c", '1', 1}, {"h", "1.1.1.1", "d", '1', 1}}},
        {"trimmed rows, empty rows skipped", "\r\n  " + nodeRow("A", "h", "1.1.1.1", "c") +
                                                 "\t\n",
         {{"h", "1.1.1.1", "c", '1', 1}}},
        {"host name of 256 bytes kept, longer one cut",
         nodeRow("A", long256, "1.1.1.1", "c") + nodeRow("A", long256 + "zz", "2.2.2.2", "c"),
         {{long256, "1.1.1.1", "c", '1', 1}, {long256, "2.2.2.2", "c", '1', 1}}},
        {"address or community over 256 bytes: row left out",
         nodeRow("A", "h", std::string(257, '1'), "c") +
             nodeRow("A", "h", "1.1.1.1", std::string(257, 'c')) +
             nodeRow("A", "ok", "1.1.1.1", std::string(256, 'c')),
         {{"ok", "1.1.1.1", std::string(256, 'c'), '1', 1}}},
    };
    for (const NodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The node list is cleared and the same file name rewritten for each case, so each table
        // is read alone against the same three policies.
        vxg_freeList(&nodes_);
        std::string p = put("NOD_050100.csv", c.table);
        ASSERT_EQ(0, vxl_getNODList(&policies, p.c_str(), &nodes_));
        EXPECT_EQ(c.expected, nodesOf(nodes_));
    }
    vxg_freeList(&policies);
}

TEST_F(NodePolicyTest, NodeOfBothPoliciesIsMergedOnlyWithTheSameFlag)
{
    RecList<NMPRec> monitor;
    RecList<NMPRec> display;
    std::string hm = put("nmhm.ini", "[PO]\nx,M1,,,,,,1\nx,M0,,,,,,0\n");
    std::string np = put("nmnp.ini", "[PO]\nx,D1,,,,,,1\nx,D0,,,,,,1\n");
    // Monitor entries get kind 1 and display entries kind 2. M0's flag 0 differs from D0's flag 1,
    // so the two diff rows can never merge.
    ASSERT_EQ(0, vxl_getNMPList(hm.c_str(), &monitor, VX_NMP_KIND_MONITOR));
    ASSERT_EQ(0, vxl_getNMPList(np.c_str(), &display, VX_NMP_KIND_DISPLAY));
    // same: named by M1 and D1 with flag 1; diff: M0 (flag 0) and D0 (flag 1);
    // twice: merged to 3 and matched again by the monitor policy.
    std::string table = nodeRow("M1", "same", "1.1.1.1", "c") + nodeRow("D1", "same", "1.1.1.1", "c") +
                        nodeRow("M0", "diff", "2.2.2.2", "c") + nodeRow("D0", "diff", "2.2.2.2", "c") +
                        nodeRow("M1", "twice", "3.3.3.3", "c") + nodeRow("D1", "twice", "3.3.3.3", "c") +
                        nodeRow("M1", "twice", "3.3.3.3", "c");
    std::string p = put("NOD_050100.csv", table);
    // The first read stores same, diff and twice, and drops the repeated twice row. The display
    // read merges same and twice into kind 3, because host, address, community and flag agree, and
    // appends diff with flag 1 as a fourth node. The last read finds every match already present.
    ASSERT_EQ(0, vxl_getNODList(&monitor, p.c_str(), &nodes_));
    ASSERT_EQ(0, vxl_getNODList(&display, p.c_str(), &nodes_));
    ASSERT_EQ(0, vxl_getNODList(&monitor, p.c_str(), &nodes_));
    EXPECT_EQ((std::vector<Node>{{"same", "1.1.1.1", "c", '1', 3},
                                 {"diff", "2.2.2.2", "c", '0', 1},
                                 {"twice", "3.3.3.3", "c", '1', 3},
                                 {"diff", "2.2.2.2", "c", '1', 2}}),
              nodesOf(nodes_));
    std::vector<std::string> recs = records();
    // These are the three outcomes of vxl_addNODRec: a node equal apart from kind, a node equal
    // including kind, and the kind changed to 3 with no record added.
    EXPECT_TRUE(has(recs, "vxl_addNODRec 機能名以外が重複するデータあり"));
    EXPECT_TRUE(has(recs, "vxl_addNODRec 機能名も重複するのでレコード追加なし"));
    EXPECT_TRUE(has(recs, "vxl_addNODRec "
                          "両方の機能が対象のため機能名を「3:両方」に変更し、レコード追加なし"));
    vxg_freeList(&monitor);
    vxg_freeList(&display);
}

// Generated policies and a node table full of repeats: the entries refused, the entry each
// row matches (the first of its id in list order, also when the id recurs with another
// flag) and the nodes merged are those of plain scans over what was read.
TEST_F(NodePolicyTest, RepeatedEntriesAndNodesAsThePlainScanGivesThem)
{
    // The generator has a fixed seed, so every run writes the same files. The low 8 bits of each
    // state are shifted away before the modulo.
    uint32_t seed = 99;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const char flags[] = {'0', '1', 'x'};
    std::vector<Entry> want[2];
    std::string files[2];
    for (int k = 0; k < 2; ++k) {
        std::string text = "[PO]\n";
        // 300 lines drawn from 60 ids and 3 flags repeat earlier id and flag pairs often. want
        // keeps the first of each equal id, flag and kind in file order, which is the list the
        // reader is expected to build.
        for (int i = 0; i < 300; ++i) {
            Entry e{"P" + std::to_string(next(60)), flags[next(3)], k + 1};
            text += "x,\"" + e.id + "\",,,,,," + std::string(1, e.flag) + "\n";
            bool dup = false;
            for (const Entry &w : want[k])
                dup = dup || w == e;
            if (!dup)
                want[k].push_back(e);
        }
        files[k] = put(k == 0 ? "nmhm.ini" : "nmnp.ini", text);
    }
    RecList<NMPRec> lists[2];
    ASSERT_EQ(0, vxl_getNMPList(files[0].c_str(), &lists[0], VX_NMP_KIND_MONITOR));
    ASSERT_EQ(0, vxl_getNMPList(files[1].c_str(), &lists[1], VX_NMP_KIND_DISPLAY));
    EXPECT_EQ(want[0], entriesOf(lists[0]));
    EXPECT_EQ(want[1], entriesOf(lists[1]));

    struct Row {
        std::string ids[3], host, address, community;
    };
    std::vector<Row> rows;
    std::string table;
    for (int i = 0; i < 1500; ++i) {
        Row r;
        // Rows draw ids from P0..P79 while policies use only P0..P59, and about one id in four is
        // "none", so some rows match nothing. 40 hosts, 4 addresses and 3 communities make
        // repeated nodes common.
        for (std::string &id : r.ids)
            id = next(4) == 0 ? "none" : "P" + std::to_string(next(80));
        r.host = "h" + std::to_string(next(40));
        r.address = "127.0.0." + std::to_string(next(4));
        r.community = "c" + std::to_string(next(3));
        rows.push_back(r);
        table += row({{1, r.ids[0]}, {2, r.ids[1]}, {3, r.ids[2]}, {6, r.host},
                      {8, r.community}, {17, r.address}, {30, "1"}});
    }
    std::string path = put("NOD_050100.csv", table);
    std::vector<Node> nodes;
    for (int k = 0; k < 2; ++k) {
        // The model replays each read in table order. It matches on field 1, then 3, then 2,
        // searching want in list order, so an id stored with several flags always matches its
        // first entry.
        ASSERT_EQ(0, vxl_getNODList(&lists[k], path.c_str(), &nodes_));
        for (const Row &r : rows) {
            const Entry *match = nullptr;
            for (int f : {0, 2, 1}) // field 1, then 3, then 2
                for (size_t i = 0; i < want[k].size() && match == nullptr; ++i)
                    if (want[k][i].id == r.ids[f])
                        match = &want[k][i];
            if (match == nullptr)
                continue;
            Node n{r.host, r.address, r.community, match->flag, match->kind};
            // A node equal in host, address, community and flag is not added again, and if its
            // kind differs the stored node becomes VX_NMP_KIND_BOTH.
            bool merged = false;
            for (Node &stored : nodes) {
                if (stored.host == n.host && stored.address == n.address &&
                    stored.community == n.community && stored.flag == n.flag) {
                    if (stored.kind != n.kind)
                        stored.kind = VX_NMP_KIND_BOTH;
                    merged = true;
                    break;
                }
            }
            if (!merged)
                nodes.push_back(n);
        }
    }
    // Makes sure the generated data yields enough nodes for the comparison to mean something.
    EXPECT_GT(nodes.size(), 100u);
    EXPECT_EQ(nodes, nodesOf(nodes_));
    vxg_freeList(&lists[0]);
    vxg_freeList(&lists[1]);
}

TEST_F(NodePolicyTest, TraceNamesTheMatchButNeverTheCommunity)
{
    RecList<NMPRec> policies;
    ASSERT_EQ(0, vxl_addNMPRec("A", &policies, '1', 1));
    // The three rows give three traced outcomes: a match on A, a field 30 other than '1' (7), and
    // an id Q that names no policy. The first row's community is a distinctive string, so its
    // absence from every record can be checked.
    std::string p = put("NOD_050100.csv", nodeRow("A", "h", "1.1.1.1", "s3cretCommunity") +
                                              nodeRow("A", "h", "1.1.1.1", "x", "7") +
                                              nodeRow("Q", "h", "1.1.1.1", "x"));
    ASSERT_EQ(0, vxl_getNODList(&policies, p.c_str(), &nodes_));
    vxg_freeList(&policies);
    std::vector<std::string> recs = records();
    EXPECT_TRUE(has(recs, "vxl_getNODList 一致行発見[A]"));
    EXPECT_TRUE(has(recs, "vxl_getNODList 代表IFフラグが'1'以外[7]"));
    EXPECT_TRUE(has(recs, "vxl_getNODList 設定IDが無い"));
    // Every record is searched, not only the match record, since any trace line could carry the
    // community.
    for (const std::string &r : recs)
        EXPECT_EQ(std::string::npos, r.find("s3cretCommunity")) << r;
}

} // namespace
