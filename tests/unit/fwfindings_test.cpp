// Findings list and JRE version of the firewall check.
#include "toolroot_fixture.h"

#include <string.h>

#include "fwfindings.h"

using namespace vxtest;

namespace {

// The trace is started as vxfwaudit, so records begin with "vxfwaudit:". TearDown frees the list
// after each test.
class FwFindings : public ToolRoot {
protected:
    void SetUp() override
    {
        ToolRoot::SetUp();
        startTrace("vxfwaudit");
    }
    void TearDown() override
    {
        vxl_freeWarList(&list);
        ToolRoot::TearDown();
    }
    // Builds a zeroed record whose protocol is always "tcp".
    CmpLstInfo line(const char *name, const char *port, const char *path)
    {
        CmpLstInfo rec;
        memset(&rec, 0, sizeof rec);
        strcpy(rec.funcName, name);
        strcpy(rec.port, port);
        strcpy(rec.protocol, "tcp");
        strcpy(rec.programPath, path);
        return rec;
    }
    int traceCount(const std::string &text) const
    {
        int n = 0;
        for (const std::string &l : trace())
            n += l.find(text) != std::string::npos;
        return n;
    }
    WarList list = {0, 0, 0, nullptr};
};

// A null scope stores an error record, and any other scope, "" included, stores a warning. a, a, b
// give 2 errors, one duplicate. a with "LocalSubnet" twice, "*x" and "" give 3 warnings, one
// duplicate, which makes 2 duplicate traces. Items keep insertion order: 0 a, 1 b, 2 LocalSubnet,
// 3 *x, 4 "".
TEST_F(FwFindings, EqualRecordsAreStoredOnce)
{
    CmpLstInfo a = line("web", "80", "C:\\a.exe");
    CmpLstInfo b = line("web", "81", "C:\\a.exe");
    EXPECT_EQ(0, vxl_addWarRec(&a, &list, nullptr));
    EXPECT_EQ(0, vxl_addWarRec(&a, &list, nullptr));
    EXPECT_EQ(0, vxl_addWarRec(&b, &list, nullptr));
    // The same line as a warning, and as warnings with different scopes, are other records.
    EXPECT_EQ(0, vxl_addWarRec(&a, &list, "LocalSubnet"));
    EXPECT_EQ(0, vxl_addWarRec(&a, &list, "LocalSubnet"));
    EXPECT_EQ(0, vxl_addWarRec(&a, &list, "*x"));
    // An empty scope is still a warning.
    EXPECT_EQ(0, vxl_addWarRec(&a, &list, ""));
    EXPECT_EQ(2, list.errCount);
    EXPECT_EQ(3, list.warnCount);
    EXPECT_EQ(2, traceCount("vxfwaudit:vxl_addWarRec 重複レコードあり"));
    EXPECT_STREQ("80/tcp", list.items[0].portProto);
    EXPECT_STREQ("81/tcp", list.items[1].portProto);
    EXPECT_EQ(0, list.items[1].isWarning);
    EXPECT_STREQ("LocalSubnet", list.items[2].scope);
    EXPECT_EQ(1, list.items[4].isWarning);
    EXPECT_STREQ("", list.items[4].scope);
}

// 45 records grow the room in steps of 20, from 20 to 40 to 60. Even i passes a null scope, giving
// 23 errors for 0 to 44, and odd i gives 22 warnings. portProto is the port, "/" and the protocol.
TEST_F(FwFindings, GrowsByTwentyAndKeepsOrder)
{
    for (int i = 0; i < 45; ++i) {
        CmpLstInfo rec = line("f", std::to_string(i).c_str(), "C:\\p.exe");
        ASSERT_EQ(0, vxl_addWarRec(&rec, &list, i % 2 ? "s" : nullptr));
    }
    EXPECT_EQ(60, list.capacity);
    EXPECT_EQ(23, list.errCount);
    EXPECT_EQ(22, list.warnCount);
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(std::to_string(i) + "/tcp", list.items[i].portProto);
}

// Major 11 and 12 give "1.4.1". For 13, minor 0 gives "1.4.2" only with the exact type "JBSV" and
// "1.4.1" otherwise, minor 1 gives "1.4.2", minor 2 gives "1.5.0", and minor 3 returns 0 with an
// empty value and a trace. Any other major returns -1.
TEST_F(FwFindings, JreVersionTable)
{
    const struct {
        uint32_t mj, mi;
        const char *type;
        int rc;
        const char *value;
        const char *trace;
    } cases[] = {
        {11, 7, "OMSV", 0, "1.4.1", nullptr},
        {12, 0, "JBSV", 0, "1.4.1", nullptr},
        {13, 0, "JBSV", 0, "1.4.2", nullptr},
        {13, 0, "jbsv", 0, "1.4.1", nullptr},
        {13, 0, "OMSV", 0, "1.4.1", nullptr},
        {13, 1, "OMSV", 0, "1.4.2", nullptr},
        {13, 2, "CL", 0, "1.5.0", nullptr},
        {13, 3, "JBSV", 0, "", "vxl_getJreVer 未対応マイナーバージョン[3]"},
        {10, 0, "JBSV", -1, "", "vxl_getJreVer 未対応メジャーバージョン[10]"},
        {14, 0, "JBSV", -1, "", "vxl_getJreVer 未対応メジャーバージョン[14]"},
        {0, 0, "", -1, "", "vxl_getJreVer 未対応メジャーバージョン[0]"},
    };
    for (const auto &c : cases) {
        VxInstallInfo info;
        memset(&info, 0, sizeof info);
        info.VersionMJ = c.mj;
        info.VersionMI = c.mi;
        strcpy(info.InstallType, c.type);
        // The "old" prefill shows that the value is overwritten with "" even when no version is
        // found.
        char value[VX_JREVER_SIZE] = "old";
        EXPECT_EQ(c.rc, vxl_getJreVer(value, &info)) << c.mj << "." << c.mi << " " << c.type;
        EXPECT_STREQ(c.value, value) << c.mj << "." << c.mi << " " << c.type;
        if (c.trace != nullptr) {
            EXPECT_EQ(1, traceCount(c.trace)) << c.trace;
        }
    }
}

} // namespace
