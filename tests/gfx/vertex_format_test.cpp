// Vertex formats: element offsets, sizes and masks, ids, the renderer's input elements, the
// lookup cache, and the messages of misuse.
#include <gtest/gtest.h>

#include "gfx/vertex_builder.h"
#include "support/vertex_fixture.h"

namespace vertex_format_test {

namespace {

using VertexFormatTest = VertexTest;

// Builds vertex formats through the scripted vertex_format_* calls, then reads the result back
// with VertexFormat_Find and compares offsets, masks and layout. A format is made between one
// begin and one end, and the end call gives the id that the lookups take. The expected ids start
// at VERTEX_FORMAT_USER in a test, so the order in which it ends its formats matters. Refused
// calls go through Test_ExpectReports, and later checks show that they left no trace in the format
// or the id count.
TEST_F(VertexFormatTest, ElementsLieEndToEndWithTheirBitsAndUsages)
{
    // The length of offsets doubles as the expected element count.
    struct Case {
        const char* name;
        std::vector<const char*> adds;
        std::vector<uint32_t> offsets;
        uint32_t size, fullMask, usageMask;
    };
    // Offsets are running sums of the sizes before them: 8 + 4 + 8 = 20 for the first row, 12 + 12
    // + 4 = 28 for the second. In the usage masks, 0x16 is bits 1, 2 and 4 and 0x0E is bits 1, 2
    // and 3, so the 2D and 3D positions share a usage bit.
    const Case cases[] = {
        {"position, colour, texcoord", {"position", "colour", "texcoord"}, {0, 8, 12}, 20, 7, 0x16},
        {"position_3d, normal, colour", {"position_3d", "normal", "colour"}, {0, 12, 24}, 28, 7, 0x0E},
        {"the other spellings", {"position", "color", "textcoord"}, {0, 8, 12}, 20, 7, 0x16},
        {"no elements", {}, {}, 0, 0, 0},
    };
    // Declared outside the loop because the count runs on through the cases; the format with no
    // elements takes an id too.
    int32_t expectedId = VERTEX_FORMAT_USER;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t id = Format(c.adds);
        EXPECT_EQ(id, expectedId++) << "ids count from 0x1000000 in the order formats are ended";
        const VertexFormat* f = VertexFormat_Find(id);
        ASSERT_NE(f, nullptr);
        // Must stop the test on a mismatch, since the loop below indexes elements by the expected
        // count.
        ASSERT_EQ(f->elements.size(), c.offsets.size());
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_EQ(f->elements[i].offset, c.offsets[i]) << i;
            // The bit follows the element's place in the format, not its usage; three elements
            // give 1 | 2 | 4 = 7, the fullMask.
            EXPECT_EQ(f->elements[i].bit, 1u << i) << i;
        }
        EXPECT_EQ(f->vertexSize, c.size);
        EXPECT_EQ(f->fullMask, c.fullMask);
        EXPECT_EQ(f->usageMask, c.usageMask);
    }
    // The batch reads the size of a script format (one that has no bytes counts as 1).
    EXPECT_EQ(VertexFormat_Size(VERTEX_FORMAT_USER), 20);
    // This is the empty fourth case. Its stored vertexSize is 0, as checked above; the 1 comes
    // from VertexFormat_Size alone.
    EXPECT_EQ(VertexFormat_Size(VERTEX_FORMAT_USER + 3), 1);
}

TEST_F(VertexFormatTest, CustomElementsTakeAnyTypeAndUsage)
{
    Call("vertex_format_begin");
    Call("vertex_format_add_custom", {N(4), N(5)});  // blend weights are kept as a texture coordinate
    // Type 6 takes four bytes, as a colour does, but is read as unsigned integers instead of
    // normalised values.
    Call("vertex_format_add_custom", {N(6), N(8)});
    // Usage 14 is accepted here while 15 is refused in the misuse test, so this is the upper edge.
    Call("vertex_format_add_custom", {N(1), N(14)});
    const VertexFormat* f = VertexFormat_Find(static_cast<int32_t>(Call("vertex_format_end")));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->elements.size(), 3u);
    EXPECT_EQ(f->elements[0].type, 4u);
    EXPECT_EQ(f->elements[0].usage, VERTEX_USAGE_TEXCOORD);
    EXPECT_EQ(f->elements[1].offset, 16u);
    EXPECT_EQ(f->elements[2].offset, 20u);
    // 16 bytes for type 4, then 4 for type 6 and 4 for type 1.
    EXPECT_EQ(f->vertexSize, 24u);
    EXPECT_EQ(f->layout[1].format, GpuFormat::kR8G8B8A8Uint);
    EXPECT_STREQ(f->layout[1].semantic, "TANGENT");
}

// The renderer's description: one entry per element, semantic index counting the earlier elements
// of the same usage, data format by type, the element's offset.
TEST_F(VertexFormatTest, TheInputElementsCountSemanticIndicesPerUsage)
{
    // A colour stands between the texture coordinates, so an index taken from the place in the
    // format, or from the previous element alone, would come out wrong.
    Call("vertex_format_begin");
    Call("vertex_format_add_position_3d");
    Call("vertex_format_add_texcoord");
    Call("vertex_format_add_colour");
    Call("vertex_format_add_texcoord");
    // The custom element with usage 4 joins the same count as the two plain texture coordinates
    // and gets index 2.
    Call("vertex_format_add_custom", {N(4), N(4)});
    const VertexFormat* f = VertexFormat_Find(static_cast<int32_t>(Call("vertex_format_end")));
    ASSERT_NE(f, nullptr);
    struct Entry {
        const char* semantic;
        uint32_t index;
        GpuFormat format;
        uint32_t offset;
    };
    const Entry expected[] = {{"POSITION", 0, GpuFormat::kR32G32B32Float, 0},
                              {"TEXCOORD", 0, GpuFormat::kR32G32Float, 12},
                              {"COLOR", 0, GpuFormat::kR8G8B8A8Unorm, 20},
                              {"TEXCOORD", 1, GpuFormat::kR32G32Float, 24},
                              {"TEXCOORD", 2, GpuFormat::kR32G32B32A32Float, 32}};
    ASSERT_EQ(f->layout.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(f->layout[i].semantic, expected[i].semantic) << i;
        EXPECT_EQ(f->layout[i].semanticIndex, expected[i].index) << i;
        EXPECT_EQ(f->layout[i].format, expected[i].format) << i;
        EXPECT_EQ(f->layout[i].offset, expected[i].offset) << i;
    }
    // What a shader input of a usage and index reads from it.
    GpuInputElement e;
    // Index 1 must pick the fourth element, at 12 + 8 + 4 = 24, and not the first texture
    // coordinate at 12.
    ASSERT_TRUE(VertexFormat_InputElement(*f, VERTEX_USAGE_TEXCOORD, 1, &e));
    EXPECT_EQ(e.offset, 24u);
    EXPECT_FALSE(VertexFormat_InputElement(*f, VERTEX_USAGE_NORMAL, 0, &e));
}

TEST_F(VertexFormatTest, MisuseIsReportedAndChangesNothing)
{
    // These run while no format is open. Both spellings of a call report under one name, so
    // add_color is reported as add_colour. If the begin with an argument opened a format, the
    // plain begin below would be the refused one.
    Test_ExpectReports({
        {"vertex_format_add_normal", {}, "vertex_format_add_normal(): haven't started a new format."},
        {"vertex_format_add_color", {}, "vertex_format_add_colour(): haven't started a new format."},
        {"vertex_format_add_texcoord", {}, "vertex_format_add_textcoord(): haven't started a new format."},
        {"vertex_format_add_custom", {N(1), N(1)}, "vertex_format_add_custom(): haven't started a new format."},
        {"vertex_format_end", {}, "vertex_format_end(): Can't end format, you haven't started one yet."},
        {"vertex_format_begin", {N(1)}, "vertex_format_begin(): Illegal argument count"},
    });
    Call("vertex_format_begin");
    // Types 0 and 7 and usages 0 and 15 lie just outside the accepted values. The refused begin
    // must leave the open format as it was.
    Test_ExpectReports({
        {"vertex_format_begin", {}, "vertex_format_begin(): Can't start a new format, still creating another one."},
        {"vertex_format_add_custom", {N(7), N(1)}, "vertex_format_add_custom(): illegal types"},
        {"vertex_format_add_custom", {N(0), N(1)}, "vertex_format_add_custom(): illegal types"},
        {"vertex_format_add_custom", {N(1), N(15)}, "vertex_format_add_custom(): illegal usage"},
        {"vertex_format_add_custom", {N(1), N(0)}, "vertex_format_add_custom(): illegal usage"},
    });
    // 32 is the limit that fits one bit per element in a 32-bit mask.
    for (int i = 0; i < 32; ++i) Call("vertex_format_add_custom", {N(1), N(1)});
    Test_ExpectReports({
        {"vertex_format_add_position", {}, "vertex_format_add_position(): Too many elements"},
        {"vertex_format_add_custom", {N(1), N(1)}, "vertex_format_add_custom(): Too many elements"},
    });
    const VertexFormat* f = VertexFormat_Find(static_cast<int32_t>(Call("vertex_format_end")));
    ASSERT_NE(f, nullptr);
    // Exactly the accepted elements remain: 32 bits set, and 32 * 4 = 128 bytes.
    EXPECT_EQ(f->elements.size(), 32u);
    EXPECT_EQ(f->fullMask, 0xFFFFFFFFu);
    EXPECT_EQ(f->vertexSize, 128u);
    EXPECT_EQ(f->id, VERTEX_FORMAT_USER) << "nothing refused took an id";
}

TEST_F(VertexFormatTest, DeletedFormatsAreGoneAndTheirIdsNotMadeAgain)
{
    // a takes VERTEX_FORMAT_USER and b the id after it, which fixes the ids expected further down.
    const int32_t a = Pct();
    const int32_t b = Format({"position", "colour"});
    EXPECT_EQ(VertexFormat_Find(a)->vertexSize, 20u);  // the cache now holds a
    Call("vertex_format_delete", {N(a)});
    EXPECT_EQ(VertexFormat_Find(a), nullptr) << "the cache forgot it";
    EXPECT_EQ(VertexFormat_Find(b)->vertexSize, 12u);
    Call("vertex_format_delete", {N(a)});  // unknown ids are ignored
    Call("vertex_format_delete", {N(12345)});
    // The id count is not wound back by a delete: the next format gets + 2, although a's id is
    // free.
    EXPECT_EQ(Format({"position"}), VERTEX_FORMAT_USER + 2);
    // Ids that share a bucket are told apart.
    for (int i = 3; i < 130; ++i) Format({"position"});
    // The loop used up ids + 3 to + 129, so c is + 130, and 130 & 127 = 2 puts it in the bucket of
    // + 2.
    const int32_t c = Format({"position_3d"});
    EXPECT_EQ(c & 127, (VERTEX_FORMAT_USER + 2) & 127);
    // The sizes differ, 12 against 8, so a cache that compared only the low bits would give the
    // wrong one here.
    EXPECT_EQ(VertexFormat_Find(c)->vertexSize, 12u);
    EXPECT_EQ(VertexFormat_Find(VERTEX_FORMAT_USER + 2)->vertexSize, 8u);

    const auto vb = static_cast<int32_t>(Call("vertex_create_buffer"));
    // Drawing has to refuse a deleted id as well, not just the lookup.
    Test_ExpectReports({{"vertex_begin", {N(vb), N(a)}, "Illegal vertex format specified"}});
}

}  // namespace

}  // namespace vertex_format_test
