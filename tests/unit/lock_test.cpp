// The command lock and the administrator gate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolroot_fixture.h"
#include "vx/lock.h"
#include "vx/process.h"
#include "vx/trace.h"
#include "vxplat.h"

namespace {

class LockTest : public vxtest::HostRoot {
protected:
    LockTest() : HostRoot("locktest", {"bin", "trace"}, true) {}

    void SetUp() override
    {
        HostRoot::SetUp();
        lockPath_ = root_ + "\\trace\\locktest.flg";
    }
    void TearDown() override
    {
        vxg_unrCommand();
        HostRoot::TearDown();
    }

    // A start that finds a lock file it cannot remove: refused, no lock taken, the leftover
    // and the refusal traced.
    void expectLeftoverRefused()
    {
        size_t before = recordCount();
        EXPECT_EQ(VX_RC_LOCKED, vxg_rocCommand());
        EXPECT_EQ(nullptr, g_vxFrame.commandLock);
        std::vector<std::string> recs = recordsSince(before);
        ASSERT_EQ(2u, recs.size());
        EXPECT_EQ("vxg_rocCommand コマンドロックフラグファイル残存[" + lockPath_ + "]", recs[0]);
        EXPECT_EQ("vxg_rocCommand ■二重起動 又は ファイルロック■[" + lockPath_ + "]", recs[1]);
    }

    std::string lockPath_;
};

TEST_F(LockTest, TakesAndReleasesTheLock)
{
    size_t before = recordCount();
    ASSERT_EQ(VX_RC_OK, vxg_rocCommand());
    EXPECT_NE(nullptr, g_vxFrame.commandLock);
    EXPECT_TRUE(host_.exists(lockPath_));
    EXPECT_TRUE(recordsSince(before).empty());

    // Nobody may delete it while it is held.
    EXPECT_NE(0, vxp_remove(lockPath_.c_str()));
    EXPECT_TRUE(host_.exists(lockPath_));

    vxg_unrCommand();
    EXPECT_EQ(nullptr, g_vxFrame.commandLock);
    EXPECT_FALSE(host_.exists(lockPath_));
    // Nothing held: another instance's file (here one nobody holds) stays untouched.
    ASSERT_TRUE(host_.writeFile(lockPath_, ""));
    vxg_unrCommand();
    EXPECT_TRUE(host_.exists(lockPath_));
    EXPECT_TRUE(recordsSince(before).empty());
}

TEST_F(LockTest, LeftoverOfAKilledRunIsRemoved)
{
    ASSERT_TRUE(host_.writeFile(lockPath_, ""));
    size_t before = recordCount();
    ASSERT_EQ(VX_RC_OK, vxg_rocCommand());
    EXPECT_NE(nullptr, g_vxFrame.commandLock);
    std::vector<std::string> recs = recordsSince(before);
    ASSERT_EQ(2u, recs.size());
    EXPECT_EQ("vxg_rocCommand コマンドロックフラグファイル残存[" + lockPath_ + "]", recs[0]);
    EXPECT_EQ("vxg_rocCommand コマンドロックフラグファイル消去成功", recs[1]);
    EXPECT_TRUE(host_.exists(lockPath_));
}

TEST_F(LockTest, SecondInstanceIsRefusedAndLeavesTheHoldersLock)
{
    ASSERT_EQ(VX_RC_OK, vxg_rocCommand());
    VxpLock first = g_vxFrame.commandLock;

    // The second instance starts with an empty frame lock.
    g_vxFrame.commandLock = nullptr;
    ASSERT_NO_FATAL_FAILURE(expectLeftoverRefused());

    // Its end sequence must not touch the holder's file.
    vxg_unrCommand();
    EXPECT_TRUE(host_.exists(lockPath_));
    EXPECT_NE(0, vxp_remove(lockPath_.c_str()));

    g_vxFrame.commandLock = first;
    vxg_unrCommand();
    EXPECT_FALSE(host_.exists(lockPath_));
}

TEST_F(LockTest, FolderInTheWayIsRefusedAndLeftAlone)
{
    ASSERT_TRUE(host_.makeDir(lockPath_));
    size_t before = recordCount();
    EXPECT_EQ(VX_RC_LOCKED, vxg_rocCommand());
    EXPECT_EQ(nullptr, g_vxFrame.commandLock);
    std::vector<std::string> recs = recordsSince(before);
    ASSERT_EQ(1u, recs.size());
    EXPECT_EQ("vxg_rocCommand ファイルオープンエラー[" + lockPath_ + "]", recs[0]);
    EXPECT_EQ(VX_RC_ISDIR, vxg_getFileType(lockPath_.c_str()));
}

TEST_F(LockTest, ReadOnlyLeftoverIsRefusedLikeAHeldLock)
{
    ASSERT_TRUE(host_.writeFile(lockPath_, ""));
    if (!host_.setReadOnly(lockPath_, true))
        GTEST_SKIP() << "read-only files not available";
    ASSERT_NO_FATAL_FAILURE(expectLeftoverRefused());
    EXPECT_EQ(VX_RC_ISFILE, vxg_getFileType(lockPath_.c_str()));
    host_.setReadOnly(lockPath_, false);
}

// A release whose removal fails leaves the file and a record; the lock counts as released.
TEST_F(LockTest, FailedReleaseIsTracedAndLeavesTheFile)
{
    ASSERT_EQ(VX_RC_OK, vxg_rocCommand());
    if (!host_.setReadOnly(lockPath_, true))
        GTEST_SKIP() << "read-only files not available";
    size_t before = recordCount();
    vxg_unrCommand();
    EXPECT_EQ(nullptr, g_vxFrame.commandLock);
    EXPECT_EQ(VX_RC_ISFILE, vxg_getFileType(lockPath_.c_str()));
    EXPECT_EQ(std::vector<std::string>{"vxg_unrCommand ■二重起動 又は ファイルロック■[" + lockPath_ + "]"},
              recordsSince(before));
    host_.setReadOnly(lockPath_, false);
}

TEST(AdminTest, FollowsThePlatformAnswer)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    struct {
        const char *setting;
        int expected;
    } cases[] = {{"1", 1}, {"0", 0}};
    for (const auto &c : cases) {
        if (!host.setting("user", "administrator", c.setting))
            continue;  // the real system shows only what it is
        EXPECT_EQ(c.expected, vxl_chkAdmin_Sub()) << c.setting;
    }
}

}  // namespace
