// Behaviours where a backend has to work around its system: exclusive creation through the
// mode letters, a datagram nobody answers, and (Windows) that the calls give back every
// handle they take.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "testhost.h"
#include "vxplat.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(ExclusiveMode, CreatesOnlyWhatIsNotThere)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    const std::string file = host.path("x.log");
    long err = -1;
    FILE *f = vxp_fopen(file.c_str(), "wx", &err);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_GE(fputs("one\n", f), 0);
    EXPECT_EQ(fclose(f), 0);
    std::string bytes;
    ASSERT_TRUE(host.readFile(file, &bytes));
#ifdef _WIN32
    EXPECT_EQ(bytes, "one\r\n");    // text mode, as a plain "w"
#else
    EXPECT_EQ(bytes, "one\n");
#endif

    // an existing file or folder stays as it is
    ASSERT_TRUE(host.makeDir(host.path("dir.log")));
    for (const char *rel : {"x.log", "dir.log"}) {
        for (const char *mode : {"wx", "w+x", "wbx"}) {
            err = 0;
            f = vxp_fopen(host.path(rel).c_str(), mode, &err);
            EXPECT_EQ(f, nullptr) << rel << " " << mode;
            if (f)
                fclose(f);
            EXPECT_EQ(err, VXP_ERROR_FILE_EXISTS) << rel << " " << mode;
        }
    }
    ASSERT_TRUE(host.readFile(file, &bytes));
#ifdef _WIN32
    EXPECT_EQ(bytes, "one\r\n");
#else
    EXPECT_EQ(bytes, "one\n");
#endif

    // binary and update forms write what they are given and read it back
    f = vxp_fopen(host.path("b.bin").c_str(), "w+bx", &err);
    ASSERT_NE(f, nullptr) << err;
    ASSERT_EQ(fwrite("a\nb", 1, 3, f), 3u);
    rewind(f);
    char back[4] = {0};
    EXPECT_EQ(fread(back, 1, 3, f), 3u);
    EXPECT_STREQ(back, "a\nb");
    EXPECT_EQ(fclose(f), 0);
    ASSERT_TRUE(host.readFile(host.path("b.bin"), &bytes));
    EXPECT_EQ(bytes, "a\nb");

    err = 0;
    EXPECT_EQ(vxp_fopen(host.path("nofolder\\y.log").c_str(), "wx", &err), nullptr);
    EXPECT_EQ(err, VXP_ERROR_PATH_NOT_FOUND);
}

TEST(UdpNoAnswer, ClosedPortIsATimeOutNotAFailure)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    ASSERT_EQ(vxp_wsaStartup(2, 2), 0);
    // a port that was just free: nobody listens there any more
    unsigned short port = 0;
    intptr_t gone = th_udpBind(&port);
    ASSERT_GE(gone, 0);
    th_closePeer(gone);

    VxpUdp s = nullptr;
    ASSERT_EQ(vxp_udpOpen(&s), 0);
    const uint32_t loopback = vxp_inetAddr("127.0.0.1");
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(vxp_udpSend(s, loopback, port, "\x30\x00", 2), 0);
        unsigned char buf[16];
        size_t len = 0;
        uint32_t from = 0;
        unsigned short fromPort = 0;
        // Windows would report the ICMP answer to the first datagram as a reset here.
        EXPECT_EQ(vxp_udpRecv(s, buf, sizeof buf, &len, &from, &fromPort, 150),
                  VXP_WSAETIMEDOUT)
            << "round " << round;
    }
    vxp_udpClose(s);
    vxp_wsaCleanup();
}

#ifdef _WIN32
// The value of a fresh handle: the system hands out the lowest free slot, so handles that
// were kept push it up. (Wine does not count handles for GetProcessHandleCount.)
uintptr_t freshHandle()
{
    HANDLE h = CreateEventA(NULL, FALSE, FALSE, NULL);
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    CloseHandle(h);
    return v;
}

// Without the application manifest Windows 8.1 and later report 6.2 to a program; with it,
// the truth. Wine keeps the version it plays in its own registry key, which says what the
// truth is; on a real system this cannot be known from inside.
TEST(WindowsVersion, ManifestGetsTheTrueVersion)
{
    char played[32] = {0};
    DWORD size = sizeof played;
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Wine", "Version", RRF_RT_REG_SZ, NULL, played,
                     &size) != ERROR_SUCCESS)
        GTEST_SKIP() << "not under Wine with a set Windows version";
    struct {
        const char *name;
        unsigned long major, minor;
    } known[] = {{"win10", 10, 0}, {"win81", 6, 3}, {"win8", 6, 2}, {"win7", 6, 1}};
    for (const auto &k : known) {
        if (strcmp(played, k.name) != 0)
            continue;
        unsigned long major = 0, minor = 0;
        ASSERT_EQ(vxp_getWinVersion(&major, &minor), 0);
        EXPECT_EQ(major, k.major) << played;
        EXPECT_EQ(minor, k.minor) << played;
        return;
    }
    GTEST_SKIP() << "Wine plays " << played;
}

// Each operation runs many times, on its good and its failing paths; a handle kept per call
// would push the next handle up by hundreds of slots, while the system may open a few.
TEST(WindowsHandles, GivenBackOnEveryPath)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    ASSERT_TRUE(host.regSetString("SOFTWARE\\VxAuditTest\\Handles", "v", "1"));
    const std::string child = "\"" + th_fakeProgram("vxchild") + "\" -x 3";
    auto everything = [&](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            vxp_isAdministrator();

            VxpRegKey key = nullptr;
            if (vxp_regOpen("SOFTWARE\\VxAuditTest\\Handles", &key) == 0)
                vxp_regClose(key);
            vxp_regOpen("SOFTWARE\\VxAuditTest\\NoSuchKey", &key);

            VxpLock lock = nullptr;
            if (vxp_lockCreate(host.path("h.flg").c_str(), &lock) == 0)
                vxp_lockClose(lock);
            vxp_remove(host.path("h.flg").c_str());
            vxp_lockCreate(host.path("nofolder\\h.flg").c_str(), &lock);

            FILE *f = vxp_fcreateNew(host.path("n.log").c_str(), nullptr);
            if (f)
                fclose(f);
            vxp_fcreateNew(host.path("n.log").c_str(), nullptr);
            vxp_remove(host.path("n.log").c_str());

            VxpFile out = nullptr;
            if (vxp_createOutFile(host.path("cap.txt").c_str(), &out) == 0) {
                VxpProc proc = nullptr;
                if (vxp_procStart(child.c_str(), out, &proc) == 0) {
                    int running = 1, code = 0;
                    while (running && vxp_procPoll(proc, &running, &code) == 0)
                        vxp_sleep(5);
                    vxp_procClose(proc, nullptr, nullptr);
                }
                vxp_flushOutFile(out);
                vxp_closeOutFile(out);
            }
            VxpProc none = nullptr;
            vxp_procStart("\"C:\\vx-no-such-folder\\nothing.exe\"", nullptr, &none);
            vxp_createOutFile(host.path("nofolder\\cap.txt").c_str(), &out);
        }
    };
    everything(3);  // the system's own first-use handles
    uintptr_t before = freshHandle();
    everything(40);
    uintptr_t after = freshHandle();
    // handle values step by 4
    EXPECT_LT(after, before + 20 * 4) << "fresh handle before " << before << ", after " << after;
}
#endif

} // namespace
