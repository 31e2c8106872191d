// The checks' progress meter.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "vx/meter.h"

namespace {

const std::string kRuler = "--------------------------------------------------\n";

// The console after the ruler, each step and the end, for both ways of writing the marks.
std::vector<std::string> draw(uint64_t total, const std::vector<uint64_t> &steps, bool stepFlush)
{
    std::vector<std::string> out;
    VxMeter meter(total, stepFlush);
    testing::internal::CaptureStdout();
    vxg_strMeter(&meter);
    out.push_back(testing::internal::GetCapturedStdout());
    for (uint64_t s : steps) {
        testing::internal::CaptureStdout();
        vxg_advMeter(&meter, s);
        out.push_back(testing::internal::GetCapturedStdout());
    }
    testing::internal::CaptureStdout();
    vxg_endMeter(&meter);
    out.push_back(testing::internal::GetCapturedStdout());
    return out;
}

std::string marks(size_t n) { return std::string(n, '#'); }

TEST(Meter, MarksFollowTheShareDoneExactly)
{
    const struct {
        uint64_t total;
        std::vector<uint64_t> steps;
        std::vector<size_t> marksPerStep;
    } cases[] = {
        // A share is rounded up: 17, then 34, then the rest of 50.
        {3, {1, 1, 1}, {17, 17, 16}},
        // Five steps of ten (the firewall check's row).
        {5, {1, 1, 1, 1, 1}, {10, 10, 10, 10, 10}},
        // 100 targets: one mark every second target, 50 at the end.
        {100, std::vector<uint64_t>(100, 1), {}},
        // All of a node's targets at once, a node with none, then the rest.
        {10, {4, 0, 6}, {20, 0, 30}},
        // Nothing to do: no mark at all.
        {0, {0, 0}, {0, 0}},
        // More done than the total names: never more than 50.
        {2, {5, 5}, {50, 0}},
        // A total beyond 32 bits.
        {1ull << 40, {1ull << 39, 1ull << 39}, {25, 25}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.total);
        for (bool stepFlush : {false, true}) {
            std::vector<std::string> got = draw(c.total, c.steps, stepFlush);
            ASSERT_EQ(c.steps.size() + 2, got.size());
            EXPECT_EQ(kRuler, got.front());
            EXPECT_EQ("\n", got.back());
            size_t sum = 0;
            for (size_t i = 0; i < c.steps.size(); ++i) {
                if (!c.marksPerStep.empty()) {
                    EXPECT_EQ(marks(c.marksPerStep[i]), got[i + 1]) << "step " << i;
                }
                sum += got[i + 1].size();
                EXPECT_EQ(marks(got[i + 1].size()), got[i + 1]);
            }
            if (c.total > 0) {
                EXPECT_EQ(50u, sum);
            }
        }
    }
    // The hundred targets: a mark after each odd-numbered one.
    std::vector<std::string> got = draw(100, std::vector<uint64_t>(100, 1), false);
    for (size_t i = 1; i <= 100; ++i)
        EXPECT_EQ(marks(i % 2 == 1 ? 1 : 0), got[i]) << "target " << i;
}

} // namespace
