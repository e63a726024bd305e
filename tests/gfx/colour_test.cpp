// Colour words: merging two colours and packing an alpha byte.
#include <gtest/gtest.h>

#include <cmath>

#include "core/colour.h"
#include "gfx/draw_builtins.h"

namespace colour_test {

// Pins down colour arithmetic on words that hold red in the low byte, then green, then blue, with
// alpha on top. Tables of inputs and exact results cover merging, including factors outside 0 to 1
// and NaN; further checks cover alpha packing, channel packing, conversion to and from HSV, and
// the three-byte memory form.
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
    // An alpha of 0 clears a top byte that was already set, so the old alpha is replaced and not
    // combined with the new one.
    EXPECT_EQ(Colour_MakeARGB(0xFFFFFFFF, 0), 0xFFFFFFu);
    EXPECT_EQ(Colour_MakeARGB(0xFFFFFF, 0x1FF), 0xFFFFFFFFu);
    EXPECT_EQ(Colour_MakeARGB(0x0000FF, 128), 0x800000FFu);
}

TEST(Colour, RgbChannelsAndHsvFollowTheirRules)
{
    EXPECT_EQ(make_colour_rgb(255, 0, 0), 255);
    EXPECT_EQ(make_colour_rgb(300, 0, 0), 300) << "no masking: red spills into green";
    // 300 is 256 + 44, so the green byte reads 1 and red would read 44.
    EXPECT_EQ(Colour_GetGreen(300), 1u);
    EXPECT_EQ(make_colour_rgb(1, 2, 3), 1 + 2 * 256 + 3 * 65536);
    EXPECT_EQ(Colour_MakeRGB(0x1FF, 2, 3), 0x0302FFu) << "the byte form masks";
    // Hue, saturation and value all run from 0 to 255, so a hue in degrees is scaled by 255 / 360:
    // 120 becomes 85 and 240 becomes 170.
    struct Hsv {
        uint32_t colour;
        float h, s, v;
    } hsv[] = {
        {0x00FF00, 85, 255, 255},   // green: 120 degrees
        {0xFF0000, 170, 255, 255},  // blue: 240 degrees
        {0x0000FF, 0, 255, 255},    // red
        {0x808080, 0, 0, 128},      // grey: no hue, no saturation
        {0x000000, 0, 0, 0},
    };
    for (const Hsv& c : hsv) {
        const ColourHSV r = Colour_ToHSV(c.colour);
        EXPECT_FLOAT_EQ(r.h, c.h) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(r.s, c.s) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(r.v, c.v) << std::hex << c.colour;
    }
    EXPECT_EQ(Colour_FromHSV(Colour_ClampHSV(0, 0, 255)), 0xFFFFFFu) << "white";
    EXPECT_EQ(Colour_FromHSV(Colour_ClampHSV(255, 255, 255)), 0x0000FFu) << "hue 360 is red again";
    EXPECT_EQ(Colour_FromHSV(Colour_ClampHSV(85, 255, 255)), 0x00FF00u);
    // The inputs become hue 0, saturation 255 and value 0; a value of 0 gives black whatever the
    // other two are.
    EXPECT_EQ(Colour_FromHSV(Colour_ClampHSV(-10, 999, NAN)), 0x000000u) << "clamped, NaN counts as 0";
    const ColourHSV clamped = Colour_ClampHSV(-1, 300, 12);
    EXPECT_FLOAT_EQ(clamped.h, 0);
    EXPECT_FLOAT_EQ(clamped.s, 255);
    EXPECT_FLOAT_EQ(clamped.v, 12);
    uint8_t triple[3];
    Colour_StoreRGBBytes(triple, 1, 2, 3);
    EXPECT_EQ(triple[0], 3) << "blue first in memory";
    // Packing reverses the store: the first byte, 3, returns to bits 16 to 23 as blue, and the
    // last, 1, to the low byte as red.
    EXPECT_EQ(Colour_PackRGBBytes(triple), 0x030201u);
}

}  // namespace colour_test
