// The simulated Windows host of the Linux build: its files, their errors, path mapping and
// the limits of its command interpreter. Behaviour that only this backend has; the contract
// shared with the Windows build is tested in the other platform_* tests.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "testhost.h"
#include "vxplat.h"

namespace {

// Quotes the fake program's path so that a path with blanks stays one word on the interpreter
// lines the tests build by appending options to it.
std::string child()
{
    return "\"" + th_fakeProgram("vxchild") + "\"";
}

// Opens a key of the simulated registry and closes it at once, returning only the open's status,
// so a test can check for a missing key or a bad registry file without a handle to release.
long openKey(const char *sub)
{
    VxpRegKey key = nullptr;
    long rc = vxp_regOpen(sub, &key);
    if (rc == 0)
        vxp_regClose(key);
    return rc;
}

// Returns a value's raw bytes from a 256-byte buffer, or marker text "<no key>" or "<error N>".
// Neither marker equals expected data, so one EXPECT_EQ checks both the data and the failure; size
// holds the buffer size going in and the byte count coming out.
std::string queryValue(const char *sub, const char *name, unsigned long *type)
{
    VxpRegKey key = nullptr;
    if (vxp_regOpen(sub, &key) != 0)
        return "<no key>";
    unsigned char buf[256];
    unsigned long size = sizeof buf;
    long rc = vxp_regQueryValue(key, name, type, buf, &size);
    vxp_regClose(key);
    // Building the string with size keeps embedded NULs, so "def" arrives as 4 bytes with its
    // terminator and compares with std::string("def", 4).
    return rc == 0 ? std::string(reinterpret_cast<char *>(buf), size) : "<error " + std::to_string(rc) + ">";
}

TEST(SimHostRegistry, FileSyntax)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    // The text uses CRLF line ends, a comment line, hex data continued after a trailing backslash,
    // and a second section whose name differs from the first only in case.
    ASSERT_TRUE(host.writeHostFile("registry.reg",
                                   "REGEDIT4\r\n"
                                   "\r\n"
                                   "; a comment\r\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vx]\r\n"
                                   "@=\"def\"\r\n"
                                   "\"Esc\"=\"a\\\\b\\\"c\"\r\n"
                                   "\"Dbcs\"=\"ソ表\"\r\n"
                                   "\"Num\"=dword:0000000d\r\n"
                                   "\"Bin\"=hex:01,02,\\\r\n"
                                   "  03,ff\r\n"
                                   "\"NoNul\"=hex(1):41,42\r\n"
                                   "\"Exp\"=hex(2):25,41,25,00\r\n"
                                   "\"Multi\"=hex(7):61,00,62,00,00\r\n"
                                   "\"Empty\"=hex:\r\n"
                                   "[hkey_local_machine\\software\\vx]\r\n"
                                   "\"esc\"=\"replaced\"\r\n"));
    // Expected bytes as the query hands them back: string types carry their terminator, hex(1)
    // without a closing 00 stays 2 bytes with none added, and dword 0000000d (13) comes back as 0d
    // 00 00 00.
    struct {
        const char *name;
        unsigned long type;
        std::string data;
    } cases[] = {
        {"", VXP_REG_SZ, std::string("def", 4)},
        {"Esc", VXP_REG_SZ, std::string("replaced", 9)},    // second section merged, name replaced
        {"Dbcs", VXP_REG_SZ, std::string("ソ表") + '\0'},
        {"Num", VXP_REG_DWORD, std::string("\x0d\0\0\0", 4)},
        {"Bin", VXP_REG_BINARY, std::string("\x01\x02\x03\xff", 4)},
        {"NoNul", VXP_REG_SZ, "AB"},
        {"Exp", VXP_REG_EXPAND_SZ, std::string("%A%", 4)},
        {"Multi", VXP_REG_MULTI_SZ, std::string("a\0b\0", 5)},
        {"Empty", VXP_REG_BINARY, ""},
    };
    for (const auto &c : cases) {
        unsigned long type = 0;
        EXPECT_EQ(queryValue("SOFTWARE\\Vx", c.name, &type), c.data) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    // enumeration follows the file
    VxpRegKey key = nullptr;
    // Index 1 is the second value in the file, "Esc" after the default "@". The later lower-case
    // "esc" replaced its data but kept its place and its spelling.
    ASSERT_EQ(vxp_regOpen("SOFTWARE\\Vx", &key), 0);
    char name[32];
    unsigned long nameSize = sizeof name;
    ASSERT_EQ(vxp_regEnumValue(key, 1, name, &nameSize, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(name, "Esc");
    vxp_regClose(key);
}

TEST(SimHostRegistry, MalformedFileNamesFileAndLine)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    struct {
        const char *text;
        const char *where;      // expected in the message
    } cases[] = {
        {"[HKEY_LOCAL_MACHINE\\A]\n", "registry.reg:1:"},
        {"REGEDIT4\n\"v\"=\"x\"\n", "registry.reg:2:"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=dword:1234567890\n", "registry.reg:3:"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex:1,2\n", "registry.reg:3:"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex:01,\\\n  zz\n", "registry.reg:4:"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"a\\nb\"\n", "registry.reg:3:"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"open\n", "registry.reg:3:"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n", "registry.reg:2:"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n", "registry.reg:2:"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=-\n", "registry.reg:3:"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(host.writeHostFile("registry.reg", c.text));
        // The parse error is expected on stderr during openKey, so the capture must already be
        // running when the key is opened.
        testing::internal::CaptureStderr();
        long rc = openKey("A");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 1009) << c.text;      // ERROR_BADDB
        EXPECT_NE(err.find(c.where), std::string::npos) << c.text << "\n" << err;
    }
}

TEST(SimHostIni, MalformedFileNamesFileAndLine)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    // Each names its first bad line: a key outside a section, an unreadable number, an unknown
    // section or key, an address of three parts and a port above 65535.
    struct {
        const char *text;
        const char *where;
    } cases[] = {
        {"version=6.1\n", "host.ini:1:"},
        {"[os]\nversion=six\n", "host.ini:2:"},
        {"[os]\n[colour]\n", "host.ini:2:"},
        {"[user]\nadministrator=yes\n", "host.ini:2:"},
        {"[net]\naddresses=10.0.0.1,10.0.0\n", "host.ini:2:"},
        {"[snmp]\nport=70000\n", "host.ini:2:"},
        {"[os]\nverison=6.1\n", "host.ini:2:"},
        {"[reverse]\nnot-an-address=x\n", "host.ini:2:"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(host.writeHostFile("host.ini", c.text));
        testing::internal::CaptureStderr();
        unsigned long major = 0, minor = 0;
        long rc = vxp_getWinVersion(&major, &minor);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, VXP_ERROR_BAD_FORMAT) << c.text;
        // A host.ini that fails to parse also leaves the process without administrator rights, not
        // with the bare host's default of 1.
        EXPECT_EQ(vxp_isAdministrator(), 0) << c.text;
        EXPECT_NE(err.find(c.where), std::string::npos) << c.text << "\n" << err;
    }
}

TEST(SimHost, SwitchingAndRewritingHosts)
{
    TestHost outer;
    ASSERT_TRUE(outer.ok());
    ASSERT_TRUE(outer.regSetString("SOFTWARE\\Vx", "Which", "outer"));
    unsigned long type;
    // The 6 expected bytes are "outer" plus the terminator that regSetString stored.
    EXPECT_EQ(queryValue("SOFTWARE\\Vx", "Which", &type), std::string("outer", 6));
    {
        // While inner lives, calls see only its files, so the outer key is missing; once inner is
        // destroyed, the outer host is active again.
        TestHost inner;
        ASSERT_TRUE(inner.ok());
        EXPECT_EQ(openKey("SOFTWARE\\Vx"), VXP_ERROR_FILE_NOT_FOUND);
        ASSERT_TRUE(inner.setting("os", "version", "6.1"));
        unsigned long major = 0, minor = 0;
        ASSERT_EQ(vxp_getWinVersion(&major, &minor), 0);
        // major*10+minor turns 6.1 into 61, so one comparison checks both parts.
        EXPECT_EQ(major * 10 + minor, 61u);
    }
    // back on the outer host, and a rewritten file is read again
    EXPECT_EQ(queryValue("SOFTWARE\\Vx", "Which", &type), std::string("outer", 6));
    ASSERT_TRUE(outer.regSetString("SOFTWARE\\Vx", "Which", "again"));
    EXPECT_EQ(queryValue("SOFTWARE\\Vx", "Which", &type), std::string("again", 6));
}

// A program reads its host once: a file changed under it is not seen, while the test host,
// which announces its rewrites, is.
TEST(SimHost, HostFilesAreReadOncePerHost)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    ASSERT_TRUE(host.setting("os", "version", "6.1"));
    unsigned long major = 0, minor = 0;
    ASSERT_EQ(vxp_getWinVersion(&major, &minor), 0);
    EXPECT_EQ(major * 10 + minor, 61u);

    // This write goes straight into the VXAUDIT_HOST folder without TestHost, so it is the
    // unannounced change: version 5.0 must not be seen, and 61 is still expected.
    std::string ini = std::string(getenv("VXAUDIT_HOST")) + "/host.ini";
    FILE *f = fopen(ini.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("[os]\nversion=5.0\n", f);
    fclose(f);
    ASSERT_EQ(vxp_getWinVersion(&major, &minor), 0);
    EXPECT_EQ(major * 10 + minor, 61u);

    // setting() rewrites host.ini and announces it, so 5.1 is read.
    ASSERT_TRUE(host.setting("os", "version", "5.1"));
    ASSERT_EQ(vxp_getWinVersion(&major, &minor), 0);
    EXPECT_EQ(major * 10 + minor, 51u);
}

TEST(SimHost, BareHost)
{
    // TestHost(true) writes no host files. The defaults are then version 10.0, administrator, an
    // empty registry and no C: drive.
    TestHost host(true);
    ASSERT_TRUE(host.ok());
    // minor starts at 9 to show that the call writes 0 rather than leaving it untouched.
    unsigned long major = 0, minor = 9;
    ASSERT_EQ(vxp_getWinVersion(&major, &minor), 0);
    EXPECT_EQ(major, 10u);
    EXPECT_EQ(minor, 0u);
    EXPECT_EQ(vxp_isAdministrator(), 1);
    EXPECT_EQ(openKey("SOFTWARE"), VXP_ERROR_FILE_NOT_FOUND);
    long err = 0;
    EXPECT_EQ(vxp_fopen("C:\\Windows\\win.ini", "r", &err), nullptr);
    EXPECT_EQ(err, VXP_ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(vxp_fileKind("C:\\"), VXP_KIND_NONE);
    // paths without a drive are the machine's own
    EXPECT_EQ(vxp_fileKind("\\tmp"), VXP_KIND_DIR);
    // host.path("") names the host folder itself, which resolves as a directory of the machine.
    EXPECT_EQ(vxp_fileKind(host.path("").c_str()), VXP_KIND_DIR);
}

TEST(SimHost, DrivePathsMapIntoTheHostFolder)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    const char *root = getenv("VXAUDIT_HOST");
    ASSERT_NE(root, nullptr);
    // The root is in Windows form, with slashes turned to backslashes, so writeFile takes the same
    // kind of path the code under test uses.
    std::string hostRoot = root;
    for (char &c : hostRoot)
        if (c == '/')
            c = '\\';
    // Drive D: lives under drives\d in the host folder.
    ASSERT_TRUE(host.writeFile(hostRoot + "\\drives\\d\\suite\\ソ\\bin\\x.txt", "d"));
    // drive letters in either case, the 0x5C second byte kept inside the name
    EXPECT_EQ(vxp_fileKind("D:\\suite\\ソ\\bin\\x.txt"), VXP_KIND_FILE);
    EXPECT_EQ(vxp_fileKind("d:\\suite\\ソ\\bin\\x.txt"), VXP_KIND_FILE);
    // "D:suite" without a backslash after the colon is read against the drive's root and reaches
    // the same folder.
    EXPECT_EQ(vxp_fileKind("D:suite\\ソ\\bin"), VXP_KIND_DIR);
    // A drive with no folder under drives is reported as nothing, not as an error.
    EXPECT_EQ(vxp_fileKind("E:\\"), VXP_KIND_NONE);
}

TEST(SimHost, ProgramPathInWindowsForm)
{
    char arg0[] = "/opt/suite/bin/vxaudit.exe";
    char arg1[] = "/a/b";
    char *args[] = {arg0, arg1, nullptr};
    char **argv = args;
    int argc = 2;
    // The program's own path is rewritten in Windows form; argv is passed by address so the call
    // may replace the array.
    vxp_initProcess(&argc, &argv);
    EXPECT_STREQ(argv[0], "\\opt\\suite\\bin\\vxaudit.exe");
    EXPECT_STREQ(argv[1], "/a/b");      // only the program's own path
    int none = 0;
    char *empty[] = {nullptr};
    char **noArgs = empty;
    // An empty vector is accepted, and argc stays 0.
    vxp_initProcess(&none, &noArgs);
    EXPECT_EQ(none, 0);
}

TEST(SimHost, SystemFolderIsTheHostsOwn)
{
    char dir[64];
    // The simulated host reports a fixed Windows path as its system folder, not a folder of the
    // machine.
    ASSERT_EQ(vxp_getSystemDir(dir, sizeof dir), 0);
    EXPECT_STREQ(dir, "C:\\Windows\\system32");
}

TEST(SimHostInterpreter, OneCommandOnly)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    const std::string out = host.path("o.txt");
    // Each form the interpreter refuses: a second command, piping, input redirection, a caret
    // escape, two output redirections, text after the target, and '>' with no file. Each must
    // return -1 and name the command interpreter on stderr.
    const char *refused[] = {
        " -o a & echo b", " -o a | more", " -o a < in.txt", " -o a ^& b", " -o a > \"x\" > \"y\"",
        " -o a > \"x\" extra", " -o a >",
    };
    for (const char *r : refused) {
        testing::internal::CaptureStderr();
        int rc = vxp_system((child() + r).c_str());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, -1) << r;
        EXPECT_NE(err.find("command interpreter"), std::string::npos) << r;
    }
    // inside quotes these characters are text
    ASSERT_EQ(vxp_system((child() + " -o \"a & b | c < d > e\" > \"" + out + "\"").c_str()), 0);
    std::string bytes;
    ASSERT_TRUE(host.readFile(out, &bytes));
    EXPECT_EQ(bytes, "a & b | c < d > e\n");
    // A null command asks whether an interpreter is present, as system(NULL) does; nonzero means
    // yes.
    EXPECT_NE(vxp_system(nullptr), 0);
}

TEST(SimHostInterpreter, ExpandsSetVariables)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    // The variable is set in upper case and used in lower case, so expansion ignores case. An
    // unset %NAME% stays as written, as the expected second line shows.
    ASSERT_TRUE(host.setEnv("VXT_WORD", "hello"));
    const std::string out = host.path("o.txt");
    ASSERT_EQ(vxp_system((child() + " -o %vxt_word% -o %VXT_UNSET% > \"" + out + "\"").c_str()), 0);
    std::string bytes;
    ASSERT_TRUE(host.readFile(out, &bytes));
    EXPECT_EQ(bytes, "hello\n%VXT_UNSET%\n");
}

TEST(SimHostProcess, ExitStatusOfAProgramWithoutTheRecord)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    // A program that is not built on this layer reports no whole exit code: its 8 bits are
    // read with 255 as -1, and an end by a signal as abort() ends on Windows.
    const struct {
        const char *body;
        int code;
    } cases[] = {
        {"exit 7", 7},
        {"exit 255", -1},
        {"exit 259", 3},
        {"kill -KILL $$", 3},
    };
    for (const auto &c : cases) {
        const std::string prog = host.path("plain.exe");
        // The program is a shell script named plain.exe, so it is not built on this layer and
        // writes no exit record.
        ASSERT_TRUE(host.writeFile(prog, std::string("#!/bin/sh\n") + c.body + "\n"));
        EXPECT_EQ(vxp_system(("\"" + prog + "\"").c_str()), c.code) << c.body;
    }
}

} // namespace

#endif // _WIN32
