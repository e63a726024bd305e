// The copy between two plain blocks: source offsets clamped or wrapped, destination offsets cut or
// wrapped, and what is refused.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "data/buffer.h"

namespace block_copy_test {

namespace {

// Runs the block copy over a table of lengths, offsets and wrap flags, checking both the returned
// position and every destination byte. Each row copies from the same ten letters into a new
// destination filled with dots, so a byte written outside the expected range shows up. Three calls
// after the table check the refused arguments.
TEST(BlockCopy, OffsetsAreClampedOrWrappedOnEachSide)
{
    struct Case {
        const char* name;
        int32_t destLength, sourceOffset, count, destOffset;
        bool destWrap, sourceWrap;
        // The position after the last byte written, or -1 when nothing is copied. Offset 1 plus 3
        // bytes gives 4. With wrap it goes round too: 6 bytes from offset 3 into 4 land at 3, 0,
        // 1, 2, 3, 0, so the result is 1.
        int32_t result;
        std::string dest;  // the destination afterwards, '.' for untouched
    };
    // The source is "abcdefghij".
    const Case cases[] = {
        {"straight", 10, 2, 3, 1, false, false, 4, ".cde......"},
        {"a negative count: the whole source, cut to the room", 6, 0, -1, 2, false, false, 6, "..abcd"},
        {"the source cut at its end", 10, 8, 5, 0, false, false, 2, "ij........"},
        {"a source offset past the end is clamped to the last byte", 10, 20, 3, 0, false, false, 1, "j........."},
        {"a negative source offset counts from 0", 10, -4, 2, 0, false, false, 2, "ab........"},
        {"the source wraps", 10, 8, 4, 0, false, true, 4, "ijab......"},
        {"a negative source offset wraps from the end", 10, -1, 2, 0, false, true, 2, "ja........"},
        {"the destination wraps (and goes round again)", 4, 0, 6, 3, true, false, 1, "fcde"},
        {"a negative destination offset wraps", 4, 0, 1, -1, true, false, 0, "...a"},
        {"a negative destination offset without wrap counts from 0", 4, 0, 2, -3, false, false, 2, "ab.."},
        {"a destination offset at the end takes nothing", 4, 0, 2, 4, false, false, -1, "...."},
    };
    const std::string source = "abcdefghij";
    for (const Case& c : cases) {
        std::string dest(static_cast<size_t>(c.destLength), '.');
        EXPECT_EQ(Buffer_CopyMemoryToMemory(reinterpret_cast<uint8_t*>(dest.data()), c.destLength,
                                            reinterpret_cast<const uint8_t*>(source.data()), 10, c.sourceOffset, c.count, c.destOffset,
                                            c.destWrap, c.sourceWrap),
                  c.result)
            << c.name;
        EXPECT_EQ(dest, c.dest) << c.name;
    }
    uint8_t byte = 0;
    // Each of these calls has one bad argument, a null destination, an empty destination or an
    // empty source, so each refusal is tested separately.
    EXPECT_EQ(Buffer_CopyMemoryToMemory(nullptr, 1, &byte, 1, 0, 1, 0, false, false), -1);
    EXPECT_EQ(Buffer_CopyMemoryToMemory(&byte, 0, &byte, 1, 0, 1, 0, false, false), -1);
    EXPECT_EQ(Buffer_CopyMemoryToMemory(&byte, 1, &byte, 0, 0, 1, 0, false, false), -1);
}

}  // namespace

}  // namespace block_copy_test
