// The parts of the frame a program run cannot reach: a start without argv[0], and the end
// sequence's mapping of every result (the gates themselves are run end to end).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "toolroot_fixture.h"
#include "vx/frame.h"
#include "vx/vxcommon.h"

namespace {

using vxtest::lfText;

// Without argv[0], vxg_strAuditCom returns VX_RC_NG and leaves both frame texts null.
// vxg_endAuditCom maps that result to -1, so the console holds only the trace-start text followed
// by the abort text.
TEST(Frame, StartWithoutOwnPathFailsLikeTheTraceStart)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    char *noArgs[] = {nullptr};
    char outLog[VX_OUTLOG_PATH_SIZE] = "";
    VxInstallInfo info;
    memset(&info, 0, sizeof info);

    ::testing::internal::CaptureStdout();
    int r = vxg_strAuditCom(0, noArgs, outLog, &info);
    int code = vxg_endAuditCom(r);
    std::string console = lfText(::testing::internal::GetCapturedStdout());

    EXPECT_EQ(VX_RC_NG, r);
    EXPECT_EQ(-1, code);
    EXPECT_EQ(std::string(VX_TXT_TRACE_START) + VX_TXT_ABORT, console);
    EXPECT_EQ(nullptr, g_vxFrame.basePath);
    EXPECT_EQ(nullptr, g_vxFrame.programName);
}

// OK maps to 0 and FINDINGS to 1. NG and REPORTED both map to -1, but only NG prints the abort
// text. The frame texts are duplicated anew in each round because each end call releases them.
TEST(Frame, EndSequenceTurnsResultsIntoExitCodes)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    const std::string root = host.path("root");
    ASSERT_TRUE(host.makeDir(root + "\\trace"));
    struct Case {
        int result;
        int code;
        bool abortText;
    } cases[] = {
        {VX_RC_OK, 0, false},
        {VX_RC_FINDINGS, 1, false},
        {VX_RC_NG, -1, true},
        {VX_RC_REPORTED, -1, false},
    };
    std::string expectTrace;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        g_vxFrame.basePath = strdup(root.c_str());
        g_vxFrame.programName = strdup("vxprobe");
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(c.code, vxg_endAuditCom(c.result));
        std::string console = lfText(::testing::internal::GetCapturedStdout());
        EXPECT_EQ(c.abortText ? std::string(VX_TXT_ABORT) : std::string(), console);
        // The end banner is the last record; the frame texts are released.
        EXPECT_EQ(nullptr, g_vxFrame.basePath);
        EXPECT_EQ(nullptr, g_vxFrame.programName);
        expectTrace += "vxprobe:vxg_endAuditCom return[" + std::to_string(c.code) + "]\n";
        expectTrace += "vxprobe:vxg_TraceMemFree ▲[vxprobe]コマンド終了▲\n";
    }
    std::string trace;
    ASSERT_TRUE(host.readFile(root + "\\trace\\trace.log", &trace));
    // Strip the time stamps: "[MM/DD/YYYY_hh:mm:ss] " before every record.
    std::string bare;
    // Splits the trace at line feeds and drops everything up to the first "] " in each line; a
    // line without it is kept whole. When the last line has no line feed, find returns npos and
    // substr takes the rest.
    for (size_t pos = 0; pos < trace.size();) {
        size_t end = trace.find('\n', pos);
        std::string line = lfText(trace.substr(pos, end == std::string::npos ? end : end - pos + 1));
        size_t cut = line.find("] ");
        bare += cut == std::string::npos ? line : line.substr(cut + 2);
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    EXPECT_EQ(expectTrace, bare);
}

} // namespace
