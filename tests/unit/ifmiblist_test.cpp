// The MIB information list reader of the interface polling check, on a tool root whose use
// file 3 is the test's own list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "miblist.h"
#include "toolroot_fixture.h"
#include "vx/vxcommon.h"

namespace {

using vxtest::writeFile;

// Each test gets a fresh tool root whose suite INI sends use file 3 to the MibList section, so the
// reader loads def/vxmiblst.csv. That file is written anew by each read() call, and the list is
// freed both before each read and at teardown.
class MibList : public vxtest::ToolRoot {
protected:
    RecList<MibLstInfo> list;

    void SetUp() override
    {
        ToolRoot::SetUp();
        // FileNumber=3 with useFile3=MibList is what points the list reader at the [MibList]
        // section; FilePath and FileName there must match the path that read() writes.
        writeFile(root / "sys" / "vxaudit_WIN.ini",
                  "[vxifwatch]\nComment=IF点検\nFileNumber=3\nuseFile3=MibList\n"
                  "[MibList]\nFilePath=def\nFileName=vxmiblst.csv\n");
        startTrace("vxifwatch");
    }
    void TearDown() override
    {
        vxg_freeList(&list);
        ToolRoot::TearDown();
    }
    // Freeing first means each call sees only the rows of its own text, even when a test reads
    // several times. The result is vxl_getMIBList's return: 0 when the file was read, -1 on the
    // failures tested below.
    int read(const std::string &text)
    {
        vxg_freeList(&list);
        writeFile(root / "def" / "vxmiblst.csv", text);
        return vxl_getMIBList(&list);
    }
    // Trace records that end with ":" + record.
    int traced(const std::string &record) const
    {
        // Matching only the end of a record counts records that end with ":" + record, wherever
        // their earlier part differs.
        int n = 0;
        const std::string tail = ":" + record;
        for (const std::string &line : trace())
            if (line.size() >= tail.size() &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                ++n;
        return n;
    }
    // Joining the four fields with "|" keeps empty fields visible, so a row with only two fields
    // shows as "1|n||".
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list.count; ++i) {
            const MibLstInfo &r = list.items[i];
            out.push_back(std::string(r.kindCode) + "|" + r.mibName + "|" + r.getKey + "|" +
                          r.itemIds);
        }
        return out;
    }
};

// The limits taken here (a three-digit kind code, 128-byte name and key, 1024-byte item list) are
// the largest that pass; FieldOverItsLimitFails uses one byte more.
TEST_F(MibList, ReadsRowsInFileOrder)
{
    const std::string items1024(1024, '7');
    struct Case {
        const char *what;
        std::string text;
        std::vector<std::string> rows;
    } cases[] = {
        {"empty file", "", {}},
        {"comments and blank lines only", "# a,b,c,d\n\n \t\r\n  # x,y,z,w\r\n", {}},
        {"trimmed, CR LF, last line without line feed",
         " \t1,ifInOctets,1.3.6.1.2.1.2.2.1.10,101 103\t\r\n3,ifInErrors,k3,301",
         {"1|ifInOctets|1.3.6.1.2.1.2.2.1.10|101 103", "3|ifInErrors|k3|301"}},
        {"duplicates kept", "5,a,b,1\n5,a,b,1\n", {"5|a|b|1", "5|a|b|1"}},
        {"missing fields become empty, not the previous row's", "7,m,k,9\n1,n\n",
         {"7|m|k|9", "1|n||"}},
        {"fields at their limits", "999," + std::string(128, 'm') + "," + std::string(128, 'k') +
                                       "," + items1024 + "\n",
         {"999|" + std::string(128, 'm') + "|" + std::string(128, 'k') + "|" + items1024}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(0, read(c.text));
        EXPECT_EQ(c.rows, rows());
    }
}

// Forty-five rows make the list grow while it is being read; the expected rows check that none are
// lost or reordered across the growth.
TEST_F(MibList, GrowsPastTwentyRows)
{
    std::string text;
    std::vector<std::string> expect;
    for (int i = 0; i < 45; ++i) {
        text += "1,m" + std::to_string(i) + ",k,1\n";
        expect.push_back("1|m" + std::to_string(i) + "|k|1");
    }
    ASSERT_EQ(0, read(text));
    EXPECT_EQ(expect, rows());
}

// Each bad line comes after a valid row, so the -1 comes from the oversized field and not from an
// empty file. The trace is not cleared between iterations, so the format-error count rises 1, 2,
// 3, 4.
TEST_F(MibList, FieldOverItsLimitFails)
{
    const char *const fails[] = {"kindCode", "mibName", "getKey", "itemIds"};
    const std::string lines[] = {
        "1234,m,k,1\n",
        "1," + std::string(129, 'm') + ",k,1\n",
        "1,m," + std::string(129, 'k') + ",1\n",
        "1,m,k," + std::string(1025, '1') + "\n",
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(fails[i]);
        EXPECT_EQ(-1, read("1,ok,k,1\n" + lines[i]));
        EXPECT_EQ(i + 1, traced("vxl_getMIBList フォーマットエラー"));
    }
}

// No read() runs, so no list file exists; the reader returns -1, leaves the list empty and traces
// the open error once.
TEST_F(MibList, MissingFileFails)
{
    EXPECT_EQ(-1, vxl_getMIBList(&list));
    EXPECT_EQ(0, list.count);
    EXPECT_EQ(1, traced("vxl_getMIBList 外部ファイル オープンエラー"));
}

} // namespace
