// Colour words: merging two colours and packing an alpha byte.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/colour.h"

TEST(Colour, MergeRoundsHalvesToEvenWrapsAndDropsAlpha)
{
    struct Case {
        uint32_t a, b;
        float t;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x000000, 0xFFFFFF, 0.5f, 0x808080},      // 127.5 goes to the even 128
        {0x000000, 0x010101, 0.5f, 0x000000},      // 0.5 goes to the even 0
        {0xFF123456, 0x00ABCDEF, 0.0f, 0x123456},  // a, its top byte cleared
        {0xFF123456, 0xEEABCDEF, 1.0f, 0xABCDEF},  // b, its top byte cleared
        {0x000000, 0x0000C8, 1.5f, 0x00002C},      // red 300 keeps its low 8 bits: 44
        {0x0000FF, 0x000000, -1.0f, 0x0000FE},     // 510 wraps to 254
        {0x0000FF, 0x000000, NAN, 0x000000},
    };
    for (const Case& c : cases) EXPECT_EQ(Colour_Merge(c.a, c.b, c.t), c.expected) << std::hex << c.a << " " << c.b << " " << c.t;
}

TEST(Colour, MakeArgbReplacesTheTopByteWithTheLowByteOfAlpha)
{
    EXPECT_EQ(Colour_MakeARGB(0xFFFFFFFF, 0), 0xFFFFFFu);
    EXPECT_EQ(Colour_MakeARGB(0xFFFFFF, 0x1FF), 0xFFFFFFFFu);
    EXPECT_EQ(Colour_MakeARGB(0x0000FF, 128), 0x800000FFu);
}
