// Conversions between buffers and vertex buffers: vertex counts from used sizes, capacities,
// wrapping sources, new buffers and copies into existing ones, and the refusals.
#include <gtest/gtest.h>

#include <numeric>

#include "support/display_fixture.h"
#include "support/vertex_fixture.h"

namespace vertex_convert_test {

namespace {

using VertexConvertTest = VertexTest;

// A buffer of a kind holding the bytes 0, 1, 2 ... up to its size, used up to `used`.
int32_t PatternBuffer(int32_t size, int32_t kind, int32_t used)
{
    // Alignment 1 lets the buffer hold bytes without gaps, so position in the data and value of
    // the pattern run in step.
    const int32_t index = Buffer_Create(size, kind, 1);
    IBuffer* b = Buffer_Get(index);
    // The counter is a uint8_t and starts over after 255: in a 300-byte buffer byte 256 is 0 again
    // and byte 299 is 43.
    std::iota(b->data, b->data + size, uint8_t{0});
    // The bytes went straight into the data rather than through a write call, so the used size has
    // to be set by hand. It may be less than the size, which lets a test tell whether a conversion
    // goes by one or the other.
    b->usedSize = used;
    return index;
}

// Counts the live buffers, so that two calls around a group of operations show whether any was
// left behind. The two outputs the count also fills are dropped.
int32_t LiveBuffers()
{
    int32_t highest = 0, capacity = 0;
    return Buffer_CountLive(&highest, &capacity);
}

// The bytes PatternBuffer puts at positions from up to, but not including, to. The start is cut to
// a uint8_t and the count wraps as it does there, so Pattern(0, 300) equals a whole 300-byte
// buffer.
std::vector<uint8_t> Pattern(int32_t from, int32_t to)
{
    std::vector<uint8_t> p(static_cast<size_t>(to - from));
    std::iota(p.begin(), p.end(), static_cast<uint8_t>(from));
    return p;
}

// Every source here is 300 bytes in size and only the used part differs, so a conversion that went
// by the size would give 15 vertices of 20 bytes in each such row instead of 5, 2 and 15.
TEST_F(VertexConvertTest, BuffersBecomeVertexBuffersOfWholeVertices)
{
    const int32_t f20 = Pct();
    const int32_t f24 = Format({"position_3d", "colour", "texcoord"});
    struct Case {
        const char* name;
        int32_t format, used;
        double vertices, capacity;
        uint32_t length;
    };
    // Vertices are the used bytes divided by the vertex size, rounded down: 100 / 24 gives 4, with
    // 96 bytes in them. The expected size is 256 for 40 or 100 used bytes, and 300 once the used
    // bytes exceed that.
    const Case cases[] = {
        {"20-byte vertices", f20, 100, 5, 256, 100},
        {"24-byte vertices: the last 4 bytes belong to no vertex", f24, 100, 4, 256, 100},
        {"a small buffer", f20, 40, 2, 256, 40},
        {"a large one", f20, 300, 15, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t buffer = PatternBuffer(300, BUFFER_FIXED, c.used);
        const auto vb = static_cast<int32_t>(Call("vertex_create_buffer_from_buffer", {N(buffer), N(c.format)}));
        ASSERT_GE(vb, 0);
        EXPECT_EQ(Call("vertex_get_number", {N(vb)}), c.vertices);
        EXPECT_EQ(Call("vertex_get_buffer_size", {N(vb)}), c.capacity);
        // The length is the used size and not vertices times vertex size: the 24-byte row still
        // expects all 100 bytes, the 4 left over included.
        EXPECT_EQ(Bytes(vb), Pattern(0, static_cast<int32_t>(c.length)));
        EXPECT_EQ(VertexBuffer_Get(vb)->format, c.format);
        EXPECT_EQ(VertexBuffer_Get(vb)->buildingFormat, -1);
    }
}

TEST_F(VertexConvertTest, TheExtFormReadsFromAnOffsetAndAWrapBufferGoesRound)
{
    const int32_t format = Pct();
    const int32_t wrap = PatternBuffer(50, BUFFER_WRAP, 50);
    const int32_t fixed = PatternBuffer(50, BUFFER_FIXED, 50);
    auto ext = [&](int32_t buffer, int32_t offset, int32_t count) {
        return static_cast<int32_t>(Call("vertex_create_buffer_from_buffer_ext", {N(buffer), N(format), N(offset), N(count)}));
    };
    // Two vertices of 20 bytes from offset 40 of a 50-byte source: bytes 40 to 49, then on from
    // the start with 0 to 29, 40 in all.
    std::vector<uint8_t> round = Pattern(40, 50);
    const std::vector<uint8_t> start = Pattern(0, 30);
    round.insert(round.end(), start.begin(), start.end());
    const int32_t a = ext(wrap, 40, 2);
    EXPECT_EQ(Bytes(a), round);
    EXPECT_EQ(Call("vertex_get_number", {N(a)}), 2);
    // The size is exactly the 40 bytes asked for, where the form without offset and count gives at
    // least 256.
    EXPECT_EQ(Call("vertex_get_buffer_size", {N(a)}), 40);
    // The fixed source has only ten bytes from offset 40 on. The vertex buffer still has its full
    // 40 bytes, the last 30 of them zero.
    std::vector<uint8_t> cut = Pattern(40, 50);
    cut.resize(40, 0);
    EXPECT_EQ(Bytes(ext(fixed, 40, 2)), cut) << "what the source cannot give stays 0";
    // A negative count is taken as no vertices and still makes a buffer, rather than being
    // reported.
    EXPECT_EQ(Call("vertex_get_number", {N(ext(fixed, 0, -3))}), 0);
}

TEST_F(VertexConvertTest, VertexBuffersBecomeBuffersAndCopyIntoThem)
{
    // Five vertices of 20 bytes, 100 bytes in all, so vertex n starts at byte 20 * n in the ranges
    // below.
    const int32_t vb = PctBuffer(Pct(), 5);
    const std::vector<uint8_t> bytes = Bytes(vb);

    const auto whole = static_cast<int32_t>(Call("buffer_create_from_vertex_buffer", {N(vb), N(BUFFER_FIXED), N(1)}));
    ASSERT_GE(whole, 0);
    EXPECT_EQ(BufferBytes(whole), bytes);
    EXPECT_EQ(Buffer_Get(whole)->usedSize, 100);
    EXPECT_EQ(Call("buffer_tell", {N(whole)}), 0);

    // The arguments after the kind are the alignment, the first vertex and the count. Ten vertices
    // from vertex 2 are more than the buffer has, so the count is cut to the three that remain:
    // bytes 40 to 99.
    const auto part = static_cast<int32_t>(Call("buffer_create_from_vertex_buffer_ext", {N(vb), N(BUFFER_GROW), N(4), N(2), N(10)}));
    EXPECT_EQ(BufferBytes(part), std::vector<uint8_t>(bytes.begin() + 40, bytes.end())) << "vertices 2 to 4";
    EXPECT_EQ(Buffer_Get(part)->type, BUFFER_GROW);
    EXPECT_EQ(Buffer_Get(part)->alignment, 4);

    // Into a grow buffer past its size: it grows to the offset plus the bytes.
    const int32_t grow = Buffer_Create(10, BUFFER_GROW, 1);
    // Vertices 1 and 2 are bytes 20 to 59. Written at offset 30 they end at 30 + 40 = 70, which
    // becomes the exact new size of the 10-byte buffer.
    Call("buffer_copy_from_vertex_buffer", {N(vb), N(1), N(2), N(grow), N(30)});
    const std::vector<uint8_t> grown = BufferBytes(grow);
    ASSERT_EQ(grown.size(), 70u);
    EXPECT_EQ(std::vector<uint8_t>(grown.begin() + 30, grown.end()), std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 60));
    // Into a wrap buffer near its end: the bytes carry round; into a fixed one they are cut.
    const int32_t wrap = Buffer_Create(30, BUFFER_WRAP, 1);
    Call("buffer_copy_from_vertex_buffer", {N(vb), N(0), N(1), N(wrap), N(25)});
    std::vector<uint8_t> expected(30, 0);
    // Twenty bytes from offset 25 of 30: the first five fill 25 to 29, the other fifteen land on 0
    // to 14, and 15 to 24 stay 0.
    for (int i = 0; i < 20; ++i) expected[static_cast<size_t>((25 + i) % 30)] = bytes[static_cast<size_t>(i)];
    EXPECT_EQ(BufferBytes(wrap), expected);
    const int32_t fixed = Buffer_Create(30, BUFFER_FIXED, 1);
    // Cut twice: nine vertices from vertex 4 become the one that is left, bytes 80 to 99, and of
    // its 20 bytes only the first five fit behind offset 25.
    Call("buffer_copy_from_vertex_buffer", {N(vb), N(4), N(9), N(fixed), N(25)});
    const std::vector<uint8_t> cut = BufferBytes(fixed);
    EXPECT_EQ(std::vector<uint8_t>(cut.begin() + 25, cut.end()), std::vector<uint8_t>(bytes.begin() + 80, bytes.begin() + 85));
}

TEST_F(VertexConvertTest, RefusalsReportAndMakeNothing)
{
    DisplayFixture display{GRDeviceBackend::kNull};
    ASSERT_TRUE(display.Ok());
    const int32_t format = Pct();
    const int32_t vb = PctBuffer(format, 3);
    const int32_t frozen = PctBuffer(format, 3);
    ASSERT_EQ(Call("vertex_freeze", {N(frozen)}), 0);
    // Created but never begun, so it holds no vertices and serves the rows about an empty vertex
    // buffer.
    const auto empty = static_cast<int32_t>(Call("vertex_create_buffer"));
    const int32_t buffer = PatternBuffer(20, BUFFER_FIXED, 20);
    // The vertices must be written while the format still exists. Deleting it afterwards leaves a
    // filled buffer whose format can no longer be found.
    const int32_t doomed = Pct();
    const int32_t orphan = PctBuffer(doomed, 3);
    Call("vertex_format_delete", {N(doomed)});
    // Taken after the setup, so that the source buffer is in the count and only a buffer made by a
    // refused call would change it.
    const int32_t buffers = LiveBuffers();
    // Each row breaks one condition and keeps its other arguments usable. Index 9 stands for a
    // buffer that does not exist, so the setup must stay below that many. The limits are tried at
    // their edge: with three vertices, start 3 is the first one out of range.
    const std::vector<ReportCase> cases = {
        {"vertex_create_buffer_from_buffer", {N(buffer)}, "vertex_create_buffer_from_buffer: Illegal argument count"},
        {"vertex_create_buffer_from_buffer", {N(9), N(format)}, "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
        {"vertex_create_buffer_from_buffer",
         {N(buffer), N(format + 9)},
         "vertex_create_buffer_from_buffer: specified vertex format doesn't exist"},
        {"vertex_create_buffer_from_buffer_ext",
         {N(9), N(format), N(0), N(1)},
         "vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists"},
        {"buffer_create_from_vertex_buffer",
         {N(9), N(0), N(1)},
         "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer",
         {N(frozen), N(0), N(1)},
         "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
        {"buffer_create_from_vertex_buffer",
         {N(empty), N(0), N(1)},
         "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
        {"buffer_create_from_vertex_buffer", {N(vb), N(0), N(0)}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer", {N(orphan), N(0), N(1)}, "buffer_create_from_vertex_buffer: vertex format is invalid."},
        {"buffer_create_from_vertex_buffer_ext",
         {N(vb), N(0), N(2048), N(0), N(1)},
         "buffer_create_from_vertex_buffer_ext: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext",
         {N(vb), N(0), N(1), N(0), N(0)},
         "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_create_from_vertex_buffer_ext",
         {N(vb), N(0), N(1), N(3), N(1)},
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_create_from_vertex_buffer_ext",
         {N(orphan), N(0), N(1), N(0), N(1)},
         "buffer_create_from_vertex_buffer_ext: vertex format is invalid."},
        {"buffer_create_from_vertex_buffer_ext",
         {N(frozen), N(0), N(1), N(0), N(1)},
         "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer."},
        {"buffer_copy_from_vertex_buffer",
         {N(9), N(0), N(1), N(buffer), N(0)},
         "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
        {"buffer_copy_from_vertex_buffer",
         {N(frozen), N(0), N(1), N(buffer), N(0)},
         "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."},
        {"buffer_copy_from_vertex_buffer",
         {N(empty), N(0), N(1), N(buffer), N(0)},
         "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."},
        {"buffer_copy_from_vertex_buffer",
         {N(vb), N(0), N(-1), N(buffer), N(0)},
         "buffer_copy_from_vertex_buffer: Specified number of verts invalid."},
        {"buffer_copy_from_vertex_buffer",
         {N(vb), N(-1), N(1), N(buffer), N(0)},
         "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer",
         {N(orphan), N(0), N(1), N(buffer), N(0)},
         "buffer_copy_from_vertex_buffer: vertex format is invalid."},
        {"buffer_copy_from_vertex_buffer",
         {N(vb), N(0), N(1), N(9), N(0)},
         "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
    };
    Test_ExpectReports(cases, [](const ReportCase& c, const Value& result) {
        // The functions that make something must answer -1. A result that is not a real number is
        // turned into 0 and so fails the comparison. The copy makes nothing, so its result is left
        // unchecked.
        if (std::string(c.name) != "buffer_copy_from_vertex_buffer") {
            EXPECT_EQ(RValue_GetKind(result.p()) == KIND_REAL ? result->real : 0, -1) << c.message;
        }
    });
    EXPECT_EQ(LiveBuffers(), buffers);
    // Free slots are counted, not used ones: 28 free and four taken make a table of 32. A change
    // to the table's size or another vertex buffer in the setup changes this number.
    EXPECT_EQ(std::count(g_VertexBuffers.slots.begin(), g_VertexBuffers.slots.end(), nullptr), 28) << "the four made above, no more";
    // The refused copies named this buffer as their destination, so its unchanged pattern shows
    // that none wrote before it was refused.
    EXPECT_EQ(BufferBytes(buffer), Pattern(0, 20));
}

}  // namespace

}  // namespace vertex_convert_test
