// The per-frame scratch pool.
#include "core/scratch_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace scratch_pool_test {

struct Piece {
    unsigned char* p;
    size_t n;
};

// Takes `count` pieces of `n` bytes, each filled with its own byte.
std::vector<Piece> Take(int count, size_t n)
{
    std::vector<Piece> pieces;
    for (int i = 0; i < count; ++i) {
        auto* p = static_cast<unsigned char*>(ScratchPool_Alloc(n));
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        std::memset(p, i & 0xFF, n);
        pieces.push_back({p, n});
    }
    return pieces;
}

bool Intact(const std::vector<Piece>& pieces)
{
    for (size_t i = 0; i < pieces.size(); ++i)
        for (size_t j = 0; j < pieces[i].n; ++j)
            if (pieces[i].p[j] != (i & 0xFF)) return false;
    return true;
}

// True when the pieces were carved one after another from one block.
bool Contiguous(const std::vector<Piece>& frame)
{
    for (size_t i = 1; i < frame.size(); ++i)
        if (frame[i].p != frame[i - 1].p + 1008) return false;
    return true;
}

TEST(ScratchPool, TheMainBlockGrowsUntilTheFramesDemandFitsIt)
{
    // 300 KiB a frame: more than the main block holds at first. Each frame that overflows grows
    // the main block to its largest overflow block, so within a few frames the demand fits.
    int overflowingFrames = 0;
    size_t mainSize = 0;
    for (int frameNo = 0; frameNo < 8; ++frameNo) {
        std::vector<Piece> frame = Take(300, 1000);
        EXPECT_TRUE(Intact(frame));
        if (!Contiguous(frame)) {
            ++overflowingFrames;
            EXPECT_EQ(frameNo, overflowingFrames - 1) << "a frame overflowed after one that fitted";
        }
        ScratchPool_ResetFrame();
        EXPECT_GE(ScratchPool_MainSize(), mainSize);
        mainSize = ScratchPool_MainSize();
    }
    EXPECT_GE(overflowingFrames, 1);
    EXPECT_LE(overflowingFrames, 4);
    EXPECT_GE(mainSize, 300 * 1008u);

    // A single request larger than everything so far.
    auto* big = static_cast<unsigned char*>(ScratchPool_Alloc(5 << 20));
    ASSERT_NE(big, nullptr);
    big[(5 << 20) - 1] = 1;
    ScratchPool_ResetFrame();
    EXPECT_GE(ScratchPool_MainSize(), size_t{5} << 20);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(ScratchPoolDeathTest, AddressSanitizerSeesScratchUsedPastTheFrame)
{
    EXPECT_DEATH(
        {
            auto* p = static_cast<volatile char*>(ScratchPool_Alloc(64));
            ScratchPool_ResetFrame();
            p[0] = 1;
        },
        "use-after-poison");
}
#endif

}  // namespace scratch_pool_test
