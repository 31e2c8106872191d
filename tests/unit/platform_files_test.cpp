// Files, the lock file and the output file of a child, with Windows rules.
#include <gtest/gtest.h>

#include <stdio.h>
#include <time.h>

#include <string>

#include "testhost.h"
#include "vxplat.h"

namespace {

// Each test gets its own TestHost, and SetUp stops the test if the host is not usable. p() turns a
// backslash-separated relative name into a path inside that host.
struct FileFixture : ::testing::Test {
    TestHost host;
    void SetUp() override { ASSERT_TRUE(host.ok()); }
    std::string p(const char *rel) { return host.path(rel); }
};

TEST_F(FileFixture, KindOfPath)
{
    ASSERT_TRUE(host.writeFile(p("f.txt"), "x"));
    ASSERT_TRUE(host.makeDir(p("sub")));
    EXPECT_EQ(vxp_fileKind(p("f.txt").c_str()), VXP_KIND_FILE);
    EXPECT_EQ(vxp_fileKind(p("sub").c_str()), VXP_KIND_DIR);
    EXPECT_EQ(vxp_fileKind(p("missing").c_str()), VXP_KIND_NONE);
    // A name under a missing folder is reported as VXP_KIND_NONE, just like a missing name in an
    // existing folder.
    EXPECT_EQ(vxp_fileKind(p("missing\\deeper").c_str()), VXP_KIND_NONE);
}

TEST_F(FileFixture, DoubleByteNamesWithBackslashSecondBytes)
{
    // "ソ" and "表" end in 0x5C: the path must not be cut there
    const std::string file = p("ソフト\\表.txt");
    ASSERT_TRUE(host.writeFile(file, "content"));
    EXPECT_EQ(vxp_fileKind(p("ソフト").c_str()), VXP_KIND_DIR);
    EXPECT_EQ(vxp_fileKind(file.c_str()), VXP_KIND_FILE);
    long err = -1;
    FILE *f = vxp_fopen(file.c_str(), "r", &err);
    ASSERT_NE(f, nullptr) << err;
    char buf[16] = {0};
    // Reading at most 15 bytes keeps the zero terminator. A count of 7 shows that the whole
    // content was read, not a file cut at the 0x5C byte.
    EXPECT_EQ(fread(buf, 1, sizeof buf - 1, f), 7u);
    EXPECT_STREQ(buf, "content");
    fclose(f);
}

TEST_F(FileFixture, NamesMatchWithoutRegardToCase)
{
    ASSERT_TRUE(host.writeFile(p("Dir\\File.TXT"), "old"));
    ASSERT_TRUE(host.writeFile(p("ソフト\\ア.txt"), "kana"));
    // Only single-byte letters fold case. The last case shows that a path running through an
    // existing file reports VXP_KIND_NONE.
    struct {
        const char *rel;
        int kind;
    } kinds[] = {
        {"dir\\file.txt", VXP_KIND_FILE},
        {"DIR", VXP_KIND_DIR},
        {"dIR\\fILE.txt", VXP_KIND_FILE},
        {"ソフト\\ア.TXT", VXP_KIND_FILE},
        // a double-byte character has no case: "ヂ" is 0x83 0x61 where "ア" is 0x83 0x41
        {"ソフト\\ヂ.txt", VXP_KIND_NONE},
        {"dir\\file.txt\\x", VXP_KIND_NONE},
    };
    for (const auto &k : kinds)
        EXPECT_EQ(vxp_fileKind(p(k.rel).c_str()), k.kind) << k.rel;

    // writing another spelling writes the file that is there, not a second one
    long err = -1;
    // Mode "w" under another spelling empties and rewrites the existing file. Reading it through
    // its original spelling then gives "new".
    FILE *f = vxp_fopen(p("DIR\\file.txt").c_str(), "w", &err);
    ASSERT_NE(f, nullptr) << err;
    fputs("new", f);
    ASSERT_EQ(fclose(f), 0);
    std::string bytes;
    ASSERT_TRUE(host.readFile(p("Dir\\File.TXT"), &bytes));
    EXPECT_EQ(bytes, "new");
    // vxp_fcreateNew also finds the file under a different spelling and refuses it with
    // VXP_ERROR_FILE_EXISTS.
    EXPECT_EQ(vxp_fcreateNew(p("dir\\FILE.txt").c_str(), &err), nullptr);
    EXPECT_EQ(err, VXP_ERROR_FILE_EXISTS);

    // a new file goes into the folder that is there, under the name as written
    f = vxp_fopen(p("DIR\\Added.log").c_str(), "w", &err);
    ASSERT_NE(f, nullptr) << err;
    ASSERT_EQ(fclose(f), 0);
    EXPECT_TRUE(host.exists(p("Dir\\Added.log")));

    EXPECT_EQ(vxp_remove(p("dir\\FILE.txt").c_str()), 0);
    EXPECT_FALSE(host.exists(p("Dir\\File.TXT")));
}

// A missing file (FILE_NOT_FOUND) and a missing folder (PATH_NOT_FOUND) give different codes, and
// opening a folder as a file gives ACCESS_DENIED. err starts at 0 in each case, so a code left
// over from an earlier call cannot pass.
TEST_F(FileFixture, OpenErrors)
{
    ASSERT_TRUE(host.makeDir(p("dir")));
    struct {
        std::string path;
        const char *mode;
        long err;
    } cases[] = {
        {p("absent.txt"), "r", VXP_ERROR_FILE_NOT_FOUND},
        {p("nofolder\\x.txt"), "r", VXP_ERROR_PATH_NOT_FOUND},
        {p("nofolder\\x.txt"), "w", VXP_ERROR_PATH_NOT_FOUND},
        {p("dir"), "r", VXP_ERROR_ACCESS_DENIED},
        {p("dir"), "a", VXP_ERROR_ACCESS_DENIED},
    };
    for (const auto &c : cases) {
        long err = 0;
        FILE *f = vxp_fopen(c.path.c_str(), c.mode, &err);
        EXPECT_EQ(f, nullptr) << c.path << " " << c.mode;
        if (f)
            fclose(f);
        EXPECT_EQ(err, c.err) << c.path << " " << c.mode;
    }
}

TEST_F(FileFixture, WriteAppendAndTextMode)
{
    const std::string file = p("out.log");
    long err = -1;
    FILE *f = vxp_fopen(file.c_str(), "w", &err);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(err, 0);
    fputs("one\n", f);
    EXPECT_EQ(fclose(f), 0);
    // The 't' letter is accepted, and a null error pointer is allowed.
    f = vxp_fopen(file.c_str(), "at", nullptr);
    ASSERT_NE(f, nullptr);
    fputs("two\n", f);
    EXPECT_EQ(fclose(f), 0);
    std::string bytes;
    ASSERT_TRUE(host.readFile(file, &bytes));
#ifdef _WIN32
    // The Windows runtime writes each '\n' as "\r\n" in text mode. Reading back with "rt" turns it
    // into a plain '\n' again.
    EXPECT_EQ(bytes, "one\r\ntwo\r\n");
#else
    EXPECT_EQ(bytes, "one\ntwo\n");
#endif
    f = vxp_fopen(file.c_str(), "rt", nullptr);
    ASSERT_NE(f, nullptr);
    char line[16];
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "one\n");
    fclose(f);
}

// Both a file and a folder at the name are refused, and the existing file keeps its content. A
// fresh file is created empty, as vxp_fileStat confirms.
TEST_F(FileFixture, CreateNewRefusesAnyExistingEntry)
{
    ASSERT_TRUE(host.writeFile(p("old.log"), "keep"));
    ASSERT_TRUE(host.makeDir(p("dir.log")));
    for (const char *rel : {"old.log", "dir.log"}) {
        long err = 0;
        FILE *f = vxp_fcreateNew(p(rel).c_str(), &err);
        EXPECT_EQ(f, nullptr) << rel;
        if (f)
            fclose(f);
        EXPECT_EQ(err, VXP_ERROR_FILE_EXISTS) << rel;
    }
    std::string bytes;
    ASSERT_TRUE(host.readFile(p("old.log"), &bytes));
    EXPECT_EQ(bytes, "keep");

    long err = -1;
    FILE *f = vxp_fcreateNew(p("new.log").c_str(), &err);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(fclose(f), 0);
    int64_t size = -1, mtime = 0;
    EXPECT_EQ(vxp_fileStat(p("new.log").c_str(), &size, &mtime), 0);
    EXPECT_EQ(size, 0);
}

// A folder and a read-only file are both refused with ACCESS_DENIED, and neither is removed. After
// the flag is cleared, the same file is removed normally.
TEST_F(FileFixture, RemoveRules)
{
    ASSERT_TRUE(host.writeFile(p("ro.txt"), "r"));
    ASSERT_TRUE(host.setReadOnly(p("ro.txt"), true));
    ASSERT_TRUE(host.makeDir(p("dir")));
    EXPECT_EQ(vxp_remove(p("absent.txt").c_str()), VXP_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(vxp_remove(p("dir").c_str()), VXP_ERROR_ACCESS_DENIED);
    EXPECT_EQ(vxp_remove(p("ro.txt").c_str()), VXP_ERROR_ACCESS_DENIED);
    EXPECT_TRUE(host.exists(p("ro.txt")));
    EXPECT_TRUE(host.exists(p("dir")));
    ASSERT_TRUE(host.setReadOnly(p("ro.txt"), false));
    EXPECT_EQ(vxp_remove(p("ro.txt").c_str()), 0);
    EXPECT_FALSE(host.exists(p("ro.txt")));
}

// Append mode and vxp_createOutFile are both refused, and the content stays "r", while reading is
// still allowed. The flag is cleared at the end because RemoveRules shows that a read-only file
// cannot be removed.
TEST_F(FileFixture, ReadOnlyFileIsNotWritten)
{
#ifdef _WIN32
    GTEST_SKIP() << "Wine run as root opens read-only files for writing";
#endif
    ASSERT_TRUE(host.writeFile(p("ro.txt"), "r"));
    ASSERT_TRUE(host.setReadOnly(p("ro.txt"), true));
    long err = 0;
    FILE *f = vxp_fopen(p("ro.txt").c_str(), "a", &err);
    EXPECT_EQ(f, nullptr);
    if (f)
        fclose(f);
    EXPECT_EQ(err, VXP_ERROR_ACCESS_DENIED);
    VxpFile out = nullptr;
    EXPECT_EQ(vxp_createOutFile(p("ro.txt").c_str(), &out), VXP_ERROR_ACCESS_DENIED);
    std::string bytes;
    ASSERT_TRUE(host.readFile(p("ro.txt"), &bytes));
    EXPECT_EQ(bytes, "r");
    f = vxp_fopen(p("ro.txt").c_str(), "r", &err);
    EXPECT_NE(f, nullptr);
    if (f)
        fclose(f);
    ASSERT_TRUE(host.setReadOnly(p("ro.txt"), false));
}

TEST_F(FileFixture, OpenFileCannotBeRemovedUntilClosed)
{
    ASSERT_TRUE(host.writeFile(p("held.txt"), "x"));
    // Both a read handle and an append handle block removal with SHARING_VIOLATION, until fclose
    // releases them.
    for (const char *mode : {"r", "a"}) {
        FILE *f = vxp_fopen(p("held.txt").c_str(), mode, nullptr);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(vxp_remove(p("held.txt").c_str()), VXP_ERROR_SHARING_VIOLATION) << mode;
        EXPECT_TRUE(host.exists(p("held.txt")));
        fclose(f);
    }
    EXPECT_EQ(vxp_remove(p("held.txt").c_str()), 0);
    EXPECT_FALSE(host.exists(p("held.txt")));
}

// When the target exists, both files keep their content. A missing source gives FILE_NOT_FOUND,
// and a folder at the target gives ALREADY_EXISTS.
TEST_F(FileFixture, RenameNeverReplaces)
{
    ASSERT_TRUE(host.writeFile(p("a.log"), "A"));
    ASSERT_TRUE(host.writeFile(p("b.log"), "B"));
    EXPECT_EQ(vxp_rename(p("a.log").c_str(), p("b.log").c_str()), VXP_ERROR_ALREADY_EXISTS);
    std::string a, b;
    ASSERT_TRUE(host.readFile(p("a.log"), &a));
    ASSERT_TRUE(host.readFile(p("b.log"), &b));
    EXPECT_EQ(a, "A");
    EXPECT_EQ(b, "B");

    EXPECT_EQ(vxp_rename(p("a.log").c_str(), p("c.log").c_str()), 0);
    EXPECT_FALSE(host.exists(p("a.log")));
    ASSERT_TRUE(host.readFile(p("c.log"), &a));
    EXPECT_EQ(a, "A");
    EXPECT_EQ(vxp_rename(p("absent.log").c_str(), p("d.log").c_str()), VXP_ERROR_FILE_NOT_FOUND);

    // a folder in the way of the target
    ASSERT_TRUE(host.makeDir(p("e.log")));
    EXPECT_EQ(vxp_rename(p("c.log").c_str(), p("e.log").c_str()), VXP_ERROR_ALREADY_EXISTS);

    // a file held open cannot be moved away
    FILE *f = vxp_fopen(p("c.log").c_str(), "a", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vxp_rename(p("c.log").c_str(), p("f.log").c_str()), VXP_ERROR_SHARING_VIOLATION);
    fclose(f);
    EXPECT_EQ(vxp_rename(p("c.log").c_str(), p("f.log").c_str()), 0);
}

TEST_F(FileFixture, SizeAndModificationTime)
{
    ASSERT_TRUE(host.writeFile(p("s.txt"), "12345"));
    int64_t size = -1, mtime = 0;
    ASSERT_EQ(vxp_fileStat(p("s.txt").c_str(), &size, &mtime), 0);
    EXPECT_EQ(size, 5);
    // mtime is in seconds, on the same scale as time(). The window allows 300 s back and 5 s ahead
    // for coarse timestamps and clock differences.
    int64_t now = static_cast<int64_t>(time(nullptr));
    EXPECT_LE(mtime, now + 5);
    EXPECT_GE(mtime, now - 300);
    EXPECT_EQ(vxp_fileStat(p("absent").c_str(), &size, &mtime), VXP_ERROR_FILE_NOT_FOUND);
}

// The order matters. While the lock is held, a second lock and a removal both fail, but reading
// still works. After vxp_lockClose the file stays, and it blocks a new lock until vxp_remove
// deletes it.
TEST_F(FileFixture, LockIsExclusiveAndUndeletableWhileHeld)
{
    const std::string flg = p("vxaudit.flg");
    VxpLock lock = nullptr, second = nullptr;
    ASSERT_EQ(vxp_lockCreate(flg.c_str(), &lock), 0);
    EXPECT_TRUE(host.exists(flg));
    EXPECT_EQ(vxp_lockCreate(flg.c_str(), &second), VXP_ERROR_FILE_EXISTS);
    EXPECT_EQ(vxp_remove(flg.c_str()), VXP_ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(host.exists(flg));

    // others may still read it
    FILE *f = vxp_fopen(flg.c_str(), "r", nullptr);
    EXPECT_NE(f, nullptr);
    if (f)
        fclose(f);

    EXPECT_EQ(vxp_lockClose(lock), 0);
    EXPECT_TRUE(host.exists(flg));      // closing does not remove it
    EXPECT_EQ(vxp_lockCreate(flg.c_str(), &second), VXP_ERROR_FILE_EXISTS);   // a leftover
    EXPECT_EQ(vxp_remove(flg.c_str()), 0);
    ASSERT_EQ(vxp_lockCreate(flg.c_str(), &second), 0);
    EXPECT_EQ(vxp_lockClose(second), 0);
    EXPECT_EQ(vxp_remove(flg.c_str()), 0);

    ASSERT_TRUE(host.makeDir(p("dir.flg")));
    // A folder at the name is refused, but the exact code is not fixed.
    EXPECT_NE(vxp_lockCreate(p("dir.flg").c_str(), &second), 0);
    EXPECT_EQ(vxp_lockCreate(p("nofolder\\x.flg").c_str(), &second), VXP_ERROR_PATH_NOT_FOUND);
}

TEST_F(FileFixture, OutFileIsEmptiedAndHeld)
{
    const std::string out = p("cap.txt");
    ASSERT_TRUE(host.writeFile(out, "old contents"));
    VxpFile file = nullptr;
    ASSERT_EQ(vxp_createOutFile(out.c_str(), &file), 0);
    // bytes starts non-empty, so an empty result proves that readFile overwrote it and that
    // vxp_createOutFile truncated the old contents.
    std::string bytes = "x";
    ASSERT_TRUE(host.readFile(out, &bytes));
    EXPECT_EQ(bytes, "");
    // The file stays held against removal until vxp_closeOutFile. The flush between them is
    // expected to succeed.
    EXPECT_EQ(vxp_remove(out.c_str()), VXP_ERROR_SHARING_VIOLATION);
    EXPECT_EQ(vxp_flushOutFile(file), 0);
    EXPECT_EQ(vxp_closeOutFile(file), 0);
    EXPECT_EQ(vxp_remove(out.c_str()), 0);

    EXPECT_EQ(vxp_createOutFile(p("nofolder\\cap.txt").c_str(), &file), VXP_ERROR_PATH_NOT_FOUND);
}

TEST_F(FileFixture, ForcedWriteFailure)
{
    const std::string out = p("full.log");
    // host.setting arms a write failure for this one path only. Backends that cannot do this skip
    // the test.
    if (!host.setting("fault", "writefail", out.c_str()))
        GTEST_SKIP() << "this backend cannot make a volume run full";
    FILE *f = vxp_fopen(out.c_str(), "a", nullptr);
    ASSERT_NE(f, nullptr);
    fputs("text\n", f);
    // In append mode the failure shows up at fflush. In "w" mode nothing is flushed before the
    // close, so fclose reports it. The file still exists afterwards.
    EXPECT_NE(fflush(f), 0);
    fclose(f);
    f = vxp_fopen(out.c_str(), "w", nullptr);
    ASSERT_NE(f, nullptr);
    fputs("text\n", f);
    EXPECT_NE(fclose(f), 0);        // the buffered write fails at the close
    EXPECT_TRUE(host.exists(out));
    // other files are not touched by the switch
    f = vxp_fopen(p("fine.log").c_str(), "a", nullptr);
    ASSERT_NE(f, nullptr);
    fputs("text\n", f);
    EXPECT_EQ(fclose(f), 0);
}

} // namespace
