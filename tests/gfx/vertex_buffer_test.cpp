// Vertex buffers and the builder: the bytes each writer stores and where, whole vertices, the
// ordering warning, growth, the table, misuse messages, the release-mode writers, freezing, and
// submission to the batch (whole or in pieces) on the null device.
#include <gtest/gtest.h>

#include "gfx/vertex_builder.h"
#include "platform/gpu/gpu.h"
#include "support/console_capture.h"
#include "support/display_fixture.h"
#include "support/vertex_fixture.h"

namespace vertex_buffer_test {

namespace {

using VertexBufferTest = VertexTest;

// Counts the places where `what` starts in `text`. The search resumes one character after each
// hit, so overlapping matches count as well: "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Builds the same vertex in two buffers, first in declaration order and then with two elements
// swapped, and compares the raw bytes. One vertex takes 20 bytes: two position floats at 0 and 4,
// the colour at 8 to 11, two texture coordinate floats at 12 and 16.
TEST_F(VertexBufferTest, WriterCallsFillWholeVerticesInTheFormatsLayout)
{
    const int32_t format = Pct();
    const auto vb = static_cast<int32_t>(Call("vertex_create_buffer"));
    Call("vertex_begin", {N(vb), N(format)});
    EXPECT_EQ(Call("vertex_position", {N(vb), N(1.5), N(-2)}), 0);
    Call("vertex_colour", {N(vb), N(0x332211), N(1)});
    EXPECT_EQ(Call("vertex_get_number", {N(vb)}), 0) << "two of three elements";
    // The length moves on only when a vertex is complete, so the position and colour already given
    // do not count as stored data yet.
    EXPECT_EQ(VertexBuffer_Get(vb)->length, 0u);
    Call("vertex_texcoord", {N(vb), N(0.25), N(0.75)});
    EXPECT_EQ(Call("vertex_get_number", {N(vb)}), 1);
    const std::vector<uint8_t> bytes = Bytes(vb);
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(FloatAt(bytes, 0), 1.5f);
    EXPECT_EQ(FloatAt(bytes, 4), -2.0f);
    // 0x332211 has red in its low byte, so it is stored as 11 22 33, and alpha 1 becomes 0xFF in
    // the fourth byte.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 12), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0xFF}))
        << "red first, alpha on top";
    EXPECT_EQ(FloatAt(bytes, 12), 0.25f);
    EXPECT_EQ(FloatAt(bytes, 16), 0.75f);

    // The texture coordinate before the colour: one warning, the same bytes.
    ConsoleCapture debug(DebugConsole);
    // A second buffer of the same format gets the same values in another order. Equal bytes prove
    // that each element goes to the offset the format gives it, not to the next free place.
    const auto other = static_cast<int32_t>(Call("vertex_create_buffer"));
    Call("vertex_begin", {N(other), N(format)});
    Call("vertex_position", {N(other), N(1.5), N(-2)});
    Call("vertex_texcoord", {N(other), N(0.25), N(0.75)});
    Call("vertex_colour", {N(other), N(0x332211), N(1)});
    EXPECT_EQ(Bytes(other), bytes);
    // The colour that follows the early texture coordinate is out of order too, but it must not
    // add a second message; the count therefore has to be exactly one rather than at least one.
    EXPECT_EQ(Count(debug.text(),
                    "warning - vertex_texcoord - vertex buffer is being filled out of order, should be filled in same order "
                    "as format declaration\n"),
              1u)
        << debug.text();
    // vertex_begin starts over, keeping the block.
    Call("vertex_begin", {N(other), N(format)});
    EXPECT_EQ(Call("vertex_get_number", {N(other)}), 0);
    // The size is the capacity, which one 20-byte vertex never had to enlarge. It stays as created
    // although the vertex count went back to zero.
    EXPECT_EQ(Call("vertex_get_buffer_size", {N(other)}), 32768);
}

// The format holds only a colour, so each call completes a 4-byte vertex and call i can be read
// back at offset 4 * i.
TEST_F(VertexBufferTest, ColoursTakeAlphaTimes255TruncatedAndClamped)
{
    const int32_t format = Format({"colour"});
    const auto vb = static_cast<int32_t>(Call("vertex_create_buffer"));
    Call("vertex_begin", {N(vb), N(format)});
    // Worked values: 0.5 x 255 = 127.5 is cut to 127 and 0.999 x 255 = 254.745 to 254, where
    // rounding would give 128 and 255. 1.2 would give 306 and is held at 255, and -1 is held at 0.
    const struct {
        double alpha;
        uint8_t top;
    } cases[] = {{0.5, 127}, {1.2, 255}, {-1, 0}, {1, 255}, {0, 0}, {0.999, 254}};
    for (const auto& c : cases) Call("vertex_colour", {N(vb), N(0xABCDEF), N(c.alpha)});
    // This writer takes alpha from the top byte of the word itself, so 0x80112233 is stored low
    // byte first as 33 22 11 80, without any scaling.
    Call("vertex_argb", {N(vb), N(0x80112233)});
    const std::vector<uint8_t> bytes = Bytes(vb);
    ASSERT_EQ(bytes.size(), 4 * std::size(cases) + 4);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(bytes[4 * i], 0xEF) << cases[i].alpha;
        EXPECT_EQ(bytes[4 * i + 3], cases[i].top) << cases[i].alpha;
    }
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x80}));
}

// Writers by type fill that type's elements in declaration order, whatever their usage.
TEST_F(VertexBufferTest, TypeWritersFillTheirTypesElementsInOrder)
{
    // The layout is two floats at 0, four bytes at 8, two floats at 12, one float at 20 and the
    // three-float normal at 24, 36 bytes in all. The two-float type appears twice with different
    // usages, which is what lets the test tell selection by type from selection by usage.
    Call("vertex_format_begin");
    Call("vertex_format_add_custom", {N(2), N(7)});
    Call("vertex_format_add_custom", {N(6), N(9)});
    Call("vertex_format_add_custom", {N(2), N(8)});
    Call("vertex_format_add_custom", {N(1), N(12)});
    Call("vertex_format_add_normal");
    const auto format = static_cast<int32_t>(Call("vertex_format_end"));
    const auto vb = static_cast<int32_t>(Call("vertex_create_buffer"));
    Call("vertex_begin", {N(vb), N(format)});
    // The first two-float call takes the element at offset 0 and the next one the element at 12,
    // even though a three-float call comes between them. Progress is kept for each type, not as
    // one position in the vertex.
    Call("vertex_float2", {N(vb), N(1), N(2)});
    Call("vertex_float3", {N(vb), N(7), N(8), N(9)});  // the normal is the only three-float element
    Call("vertex_float2", {N(vb), N(3), N(4)});
    // 0x104 does not fit a byte; only its low byte, 4, is stored.
    Call("vertex_ubyte4", {N(vb), N(1), N(2), N(3), N(0x104)});
    ErrorScope raising(true);
    // Both two-float elements are filled by now, but the one-float element is still missing, so
    // the vertex is open and a third two-float call has nowhere to go.
    EXPECT_EQ(RaisedMessage([&] {
                  Call("vertex_float2", {N(vb), N(5), N(6)});
              }),
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    // Here the type is absent from the format altogether, which gives a different message from a
    // type whose elements are all used up.
    EXPECT_EQ(RaisedMessage([&] {
                  Call("vertex_float4", {N(vb), N(5), N(6), N(7), N(8)});
              }),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    // The last missing element closes the vertex. The count of one shows that the two refused
    // calls neither wrote anything nor disturbed the open vertex.
    Call("vertex_float1", {N(vb), N(-1)});
    EXPECT_EQ(Call("vertex_get_number", {N(vb)}), 1);
    const std::vector<uint8_t> b = Bytes(vb);
    ASSERT_EQ(b.size(), 36u);
    EXPECT_EQ(FloatAt(b, 0), 1.0f);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12), (std::vector<uint8_t>{1, 2, 3, 4})) << "the low byte of each";
    EXPECT_EQ(FloatAt(b, 12), 3.0f);
    EXPECT_EQ(FloatAt(b, 20), -1.0f);
    EXPECT_EQ(FloatAt(b, 24), 7.0f);
}

// Walks one buffer through its states, since the message depends on the state: not begun, begun
// with a vertex half written, ended, and then with its format deleted. The order of the blocks
// matters, as each relies on the state the previous one left.
TEST_F(VertexBufferTest, MisuseIsReported)
{
    const int32_t format = Pct();
    const auto vb = static_cast<int32_t>(Call("vertex_create_buffer"));
    // The buffer exists but was never begun. `vb + 1` and `format + 1` serve as indices that name
    // nothing.
    Test_ExpectReports({
        {"vertex_create_buffer", {N(1)}, "vertex_create_buffer: Illegal argument count"},
        {"vertex_position", {N(vb), N(1)}, "VERTEX BUILDER: Illegal argument count"},
        {"vertex_position", {N(vb + 1), N(1), N(1)}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_position", {N(vb), N(1), N(1)}, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
        {"vertex_submit", {N(vb), N(4), N(-1)}, "vertex_submit: Must finish with vertex_end() before submitting."},
        {"vertex_submit", {N(vb), N(4)}, "vertex_submit: Illegal argument count"},
        {"vertex_submit", {N(-1), N(4), N(-1)}, "vertex_submit: Illegal vertex buffer specified."},
        {"vertex_begin", {N(vb + 1), N(format)}, "Illegal vertex buffer specified"},
        {"vertex_begin", {N(vb), N(format + 1)}, "Illegal vertex format specified"},
        {"vertex_end", {N(vb + 1)}, "Illegal vertex buffer specified."},
        {"vertex_delete_buffer", {N(vb + 1)}, "vertex_delete_buffer: Invalid vertex buffer specified"},
        {"vertex_get_number", {N(vb + 1)}, "vertex_get_number: specified vertex buffer doesn't exists"},
        {"vertex_get_number", {}, "vertex_get_number: Illegal argument count"},
        {"vertex_get_buffer_size", {N(vb + 1)}, "Vertex Buffer index is out of range"},
        {"vertex_freeze", {N(vb + 1)}, "vertex_freeze: Illegal vertex buffer specified."},
    });
    // Leaves the vertex with two of its three elements, so the next table can show what is refused
    // in the middle of a vertex.
    Call("vertex_begin", {N(vb), N(format)});
    Call("vertex_position", {N(vb), N(1), N(1)});
    Call("vertex_colour", {N(vb), N(0), N(1)});
    Test_ExpectReports({
        {"vertex_position", {N(vb), N(1), N(1)}, "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"},
        {"vertex_normal", {N(vb), N(0), N(0), N(1)}, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
        {"vertex_end", {N(vb)}, "Must finish writing vertex before end."},
        {"vertex_freeze", {N(vb)}, "vertex_freeze: must end the vertex builder first"},
    });
    // Supplies the missing element; without it vertex_end would be refused again and the submits
    // below would report the missing vertex_end instead of the primitive type.
    Call("vertex_texcoord", {N(vb), N(0), N(0)});
    Call("vertex_end", {N(vb)});
    Call("vertex_end", {N(vb)});  // nothing begun: the finished format stays
    Test_ExpectReports({
        {"vertex_submit", {N(vb), N(7), N(-1)}, "vertex_submit: Primitive type error."},
        {"vertex_submit", {N(vb), N(0), N(-1)}, "vertex_submit: Primitive type error."},
    });
    // The format deleted under a buffer that is being built, and under one that is finished.
    const auto building = static_cast<int32_t>(Call("vertex_create_buffer"));
    // `building` and `vb` share the format, so one deletion reaches both. The writer and the
    // submit must each notice it at the time of use, as both buffers accepted the format while it
    // was valid.
    Call("vertex_begin", {N(building), N(format)});
    Call("vertex_format_delete", {N(format)});
    Test_ExpectReports({
        {"vertex_position", {N(building), N(1), N(1)}, "VERTEX BUILDER: vertex format invalid\n\n"},
        {"vertex_submit", {N(vb), N(4), N(-1)}, "vertex_submit: vertex format invalid"},
    });
    // The vertex is whole and the buffer properly ended, so the lack of a colour is the only
    // reason left for the submit to be refused.
    const int32_t noColour = Format({"position", "texcoord"});
    const auto plain = static_cast<int32_t>(Call("vertex_create_buffer"));
    Call("vertex_begin", {N(plain), N(noColour)});
    Call("vertex_position", {N(plain), N(0), N(0)});
    Call("vertex_texcoord", {N(plain), N(0), N(0)});
    Call("vertex_end", {N(plain)});
    Test_ExpectReports(
        {{"vertex_submit",
          {N(plain), N(1), N(-1)},
          "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position and colour)"}});
}

// A requested size below 256 is raised to 256, and a larger one is taken as given. Growth then
// adds half the old capacity plus one vertex.
TEST_F(VertexBufferTest, BlocksStartAtTheirSizeAndGrowByHalfAndAVertex)
{
    EXPECT_EQ(Call("vertex_get_buffer_size", {N(Call("vertex_create_buffer_ext", {N(10)}))}), 256);
    EXPECT_EQ(Call("vertex_get_buffer_size", {N(Call("vertex_create_buffer_ext", {N(1000)}))}), 1000);
    const int32_t format = Pct();
    const auto vb = static_cast<int32_t>(Call("vertex_create_buffer_ext", {N(0)}));
    Call("vertex_begin", {N(vb), N(format)});
    // Twelve vertices take 240 bytes and fit in the 256; the thirteenth would end at 260, so the
    // block grows once, to 20 + 256 + 128 = 404.
    for (int32_t i = 0; i < 13; ++i) WritePct(vb, i);  // 260 bytes: the 13th vertex needs room
    EXPECT_EQ(Call("vertex_get_buffer_size", {N(vb)}), 20 + 256 + 128);
    const std::vector<uint8_t> b = Bytes(vb);
    ASSERT_EQ(b.size(), 260u);
    // The first float of vertex i is i, so this also checks that the twelve vertices written
    // before the growth were carried over to the new block.
    for (int32_t i = 0; i < 13; ++i) EXPECT_EQ(FloatAt(b, 20 * i), static_cast<float>(i)) << i;
    const VertexBuffer* r = VertexBuffer_Get(vb);
    // The 144 bytes between the written data and the new capacity must be zero, not leftovers of
    // the allocation.
    EXPECT_TRUE(std::all_of(r->data + 260, r->data + r->capacity, [](uint8_t x) { return x == 0; }));
}

// Indices are handed out from 0 upwards, and the 33rd buffer makes the table 64 slots long. A
// freed slot is filled before a new index is used, which is why 5 comes back ahead of 33.
TEST_F(VertexBufferTest, TheTableReusesSlotsAndDoubles)
{
    for (int32_t i = 0; i < 33; ++i) EXPECT_EQ(Call("vertex_create_buffer"), i);
    EXPECT_EQ(g_VertexBuffers.slots.size(), 64u);
    EXPECT_EQ(Call("vertex_delete_buffer", {N(5)}), -1);
    EXPECT_EQ(VertexBuffer_Get(5), nullptr);
    EXPECT_EQ(Call("vertex_create_buffer"), 5);
    EXPECT_EQ(Call("vertex_create_buffer"), 33);

    // The writers remember the buffer named last: a deleted one is not written through its index,
    // and the buffer made in its slot is.
    const int32_t format = Pct();
    // Writing to buffer 5 makes it the one the writers remember; the deletion below then has to
    // end that memory, or the next write would go to a buffer that no longer exists.
    Call("vertex_begin", {N(5), N(format)});
    Call("vertex_position", {N(5), N(1), N(1)});
    Call("vertex_delete_buffer", {N(5)});
    Test_ExpectReports({{"vertex_position", {N(5), N(1), N(1)}, "VERTEX BUILDER: Illegal vertex buffer specified."}});
    // The unchecked writers face the same deleted index: the call must do nothing, and it gives no
    // message. The checked set is put back straight after, as the selection stays in force until
    // it is changed.
    VertexBuffer_SelectWriters(false);
    Call("vertex_position", {N(5), N(1), N(1)});
    VertexBuffer_SelectWriters(true);
    EXPECT_EQ(Call("vertex_create_buffer"), 5);
    Call("vertex_begin", {N(5), N(format)});
    // Index 5 now means a new buffer. A count of one shows that the write reached it and not a
    // remembered predecessor.
    WritePct(5, 3);
    EXPECT_EQ(Call("vertex_get_number", {N(5)}), 1);
}

// Release mode: the unchecked writers append each element and count vertices by elements; on the
// same calls they store the same bytes. What they cannot use they leave alone, without messages.
TEST_F(VertexBufferTest, UncheckedWritersStoreTheSameBytes)
{
    // One buffer is filled by each writer set with the same calls, so the checked result is the
    // reference for the unchecked one.
    const int32_t format = Pct();
    const int32_t checked = PctBuffer(format, 5);
    VertexBuffer_SelectWriters(false);
    const int32_t unchecked = PctBuffer(format, 5);
    EXPECT_EQ(Bytes(unchecked), Bytes(checked));
    EXPECT_EQ(Call("vertex_get_number", {N(unchecked)}), 5);
    // Four-float elements into a 20-byte format: the block grows to hold what is written.
    const auto small = static_cast<int32_t>(Call("vertex_create_buffer_ext", {N(0)}));
    // Each call appends 16 bytes, whatever the format asks for: 30 x 16 = 480 bytes, well past the
    // 256 the block starts with. Growth must follow the bytes written, not the number of vertices.
    Call("vertex_begin", {N(small), N(format)});
    for (int i = 0; i < 30; ++i) Call("vertex_float4", {N(small), N(1), N(2), N(3), N(4)});
    EXPECT_EQ(VertexBuffer_Get(small)->length, 480u);
    EXPECT_GE(VertexBuffer_Get(small)->capacity, 480u);
    {
        ErrorScope raising(true);
        // With raising on, a report would come back as the message text, so an empty string means
        // that the call passed silently.
        EXPECT_EQ(RaisedMessage([&] { Call("vertex_position", {N(99), N(1), N(1)}); }), "");
        EXPECT_EQ(RaisedMessage([&] { Call("vertex_normal", {N(checked), N(1), N(1), N(1)}); }), "") << "ended: nothing begun";
        EXPECT_EQ(RaisedMessage([&] { Call("vertex_submit", {N(99), N(4), N(-1)}); }), "");
        EXPECT_EQ(RaisedMessage([&] { Call("vertex_freeze", {N(99)}); }), "");
    }
    // Five vertices of 20 bytes, as before: the normal sent to the ended buffer was not appended.
    EXPECT_EQ(Bytes(checked).size(), 100u);
    VertexBuffer_SelectWriters(true);
    // The call that was silent above is reported again once the checked writers are selected.
    Test_ExpectReports({{"vertex_position", {N(99), N(1), N(1)}, "VERTEX BUILDER: Illegal vertex buffer specified."}});
}

// The writers convert plain reals themselves when the buffer is the one named last; an index of
// another kind goes the full way. Both give the same bytes and vertices for every value, at the
// edges of each conversion's range as well, in both writer sets.
TEST_F(VertexBufferTest, WritersStoreTheSameBytesWhicheverWayTheyGo)
{
    const double big = 1e39, nan = std::nan(""), inf = INFINITY;
    const double justOverFloatMax = 3.4028235170913126e38;  // rounds to FLT_MAX as a cast, to infinity when read
    // The values cover both zeros, one too small for a float, the largest float, one just beyond
    // it, one far beyond it, the infinities and NaN: the places where two ways of converting a
    // double are likeliest to differ.
    const std::vector<double> floats = {0,   -0.0, 1.5, -2.25, 1e-50, 3.4028234663852886e38, justOverFloatMax, -justOverFloatMax,
                                        big, -big, inf, -inf,  nan};
    // Values for whole-number conversion, chosen around its limits: -2147483648.5 and 4294967295.5
    // come back into 32-bit range when the fraction is cut, while 4294967296 is the first value
    // past the unsigned range.
    const std::vector<double> words = {0,          7.9,  0xFFFFFF, -0.5,  -1,  -2.5, -2147483648.5, -3e9, 4294967295.5,
                                       4294967296, 1e19, 1e20,     -1e20, nan, inf};
    const std::vector<double> alphas = {0.5, 1, 0.999, -1, 1.2, 0, -0.0, nan, big, -big, inf, justOverFloatMax};
    struct Case {
        const char* writer;
        int32_t type, usage;                      // of the format's one element
        std::vector<std::vector<double>> values;  // each call's arguments after the buffer
    };
    std::vector<Case> cases = {
        {"vertex_position", 2, 1, {}}, {"vertex_position_3d", 3, 1, {}}, {"vertex_texcoord", 2, 4, {}}, {"vertex_normal", 3, 3, {}},
        {"vertex_float1", 1, 7, {}},   {"vertex_float2", 2, 7, {}},      {"vertex_float3", 3, 7, {}},   {"vertex_float4", 4, 7, {}},
        {"vertex_colour", 5, 2, {}},   {"vertex_argb", 5, 2, {}},        {"vertex_ubyte4", 6, 8, {}},
    };
    for (Case& c : cases) {
        const std::string name = c.writer;
        // The number of values after the buffer index. For the float types 1 to 4 the type number
        // equals the number of floats, so only the colour and byte writers need their own counts.
        const int count = name == "vertex_colour" ? 2 : name == "vertex_argb" ? 1 : name == "vertex_ubyte4" ? 4 : c.type;
        const std::vector<double>& pool = c.type <= 4 ? floats : words;
        for (size_t i = 0; i < pool.size(); ++i) {
            // For a three-float writer, the value at index 4, 1e-50, goes to place 4 % 3 = 1 and
            // makes the call {1, 1e-50, 3}.
            std::vector<double> call;
            // The value under test in each place in turn, ordinary values beside it.
            for (int k = 0; k < count; ++k) call.push_back(k == static_cast<int>(i) % count ? pool[i] : 1 + k);
            // The two arguments of vertex_colour have different ranges, so each comes from its own
            // list. There are 15 words and 12 alphas; the alphas start again at the thirteenth
            // word, so -1e20 is paired with 0.5.
            if (name == "vertex_colour") call = {words[i % words.size()], alphas[i % alphas.size()]};
            c.values.push_back(call);
        }
        // Runs the alphas once more beside an ordinary colour, so a difference in the alpha
        // conversion shows without an extreme colour in the same call.
        if (name == "vertex_colour")
            for (double alpha : alphas) c.values.push_back({0x123456, alpha});
    }
    for (bool checked : {true, false}) {
        VertexBuffer_SelectWriters(checked);
        for (const Case& c : cases) {
            // The format has a single element, which makes each call a whole vertex. That is why
            // the vertex count can be compared with the number of calls further down.
            Call("vertex_format_begin");
            Call("vertex_format_add_custom", {N(c.type), N(c.usage)});
            const auto format = static_cast<int32_t>(Call("vertex_format_end"));
            int32_t vbs[2];
            // The two passes differ only in the kind of the buffer index: the first passes it as a
            // plain real, the second as an Int32, which takes the full way.
            for (int way = 0; way < 2; ++way) {
                vbs[way] = static_cast<int32_t>(Call("vertex_create_buffer_ext", {N(0)}));  // grows on the way
                Call("vertex_begin", {N(vbs[way]), N(format)});
                for (const std::vector<double>& values : c.values) {
                    std::vector<Value> args = {way == 0 ? N(vbs[way]) : Value::Int32(vbs[way])};
                    for (double v : values) args.push_back(N(v));
                    Test_Call(c.writer, args);
                }
            }
            // Comparing bytes rather than floats is essential: NaN is unequal to itself as a
            // float, and 0 and -0.0 compare equal although their bits differ.
            EXPECT_EQ(Bytes(vbs[0]), Bytes(vbs[1])) << c.writer << (checked ? " checked" : " unchecked");
            EXPECT_EQ(Call("vertex_get_number", {N(vbs[0])}), static_cast<double>(c.values.size())) << c.writer;
            EXPECT_EQ(Call("vertex_get_number", {N(vbs[1])}), static_cast<double>(c.values.size())) << c.writer;
        }
    }
    // The loop ends with the unchecked set selected, so the checked one is restored here.
    VertexBuffer_SelectWriters(true);
}

// The list results fit two ceilings at once, 16,384 vertices and 589,824 bytes, rounded down to
// whole primitives. Triangles of 20-byte vertices get 16,383 = 3 x 5,461; lines of 100 bytes get
// 589,824 / 100 = 5,898, already even. Strips and fans share vertices between neighbouring
// primitives, so they cannot simply be cut, and 0 says so.
TEST_F(VertexBufferTest, PiecesHoldWholePrimitivesWithinOneBatch)
{
    const struct {
        int32_t primitive;
        uint32_t size;
        int32_t piece;
    } cases[] = {
        {PR_TRIANGLELIST, 20, 16383}, {PR_LINELIST, 20, 16384}, {PR_POINTLIST, 20, 16384},
        {PR_TRIANGLELIST, 64, 9216},  {PR_LINELIST, 100, 5898}, {PR_POINTLIST, 512, 1152},
        {PR_TRIANGLESTRIP, 20, 0},    {PR_TRIANGLEFAN, 20, 0},  {PR_LINESTRIP, 20, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VertexBuffer_PieceVertices(c.primitive, c.size), c.piece) << c.primitive << " " << c.size;
}

// Adds a null device whose record keeps the vertices of each draw, so tests can compare what was
// submitted with what arrived. Tests note the number of draws first and look only at those added
// after it.
class VertexSubmitTest : public VertexTest {
protected:
    void SetUp() override
    {
        VertexTest::SetUp();
        ASSERT_TRUE(display.Ok());
        record = display.Record();
    }
    void TearDown() override
    {
        // Sends out whatever is still batched while the display exists; as a member it is
        // destroyed only after TearDown has run.
        VertexBuilder_Flush();
        VertexTest::TearDown();
    }
    // The vertices drawn since `from`, end to end.
    std::vector<uint8_t> Drawn(size_t from) const
    {
        // Joining the draws hides where the pieces were cut, so a list sent in several requests
        // can be compared directly with the buffer it came from.
        std::vector<uint8_t> all;
        for (size_t i = from; i < record->draws.size(); ++i)
            all.insert(all.end(), record->draws[i].vertices.begin(), record->draws[i].vertices.end());
        return all;
    }

    DisplayFixture display{GRDeviceBackend::kNull};
    std::shared_ptr<const GpuCallRecord> record;
};

TEST_F(VertexSubmitTest, LargeListsGoInPiecesAndLargeStripsNotAtAll)
{
    // 20,000 vertices of 20 bytes, made from a buffer of numbered bytes.
    const int32_t format = Pct();
    const int32_t buffer = Buffer_Create(400000, BUFFER_FIXED, 1);
    IBuffer* b = Buffer_Get(buffer);
    // 7 is odd, so the bytes run through all 256 values before repeating. A piece lost, doubled or
    // shifted by less than 256 bytes would not match.
    for (int32_t i = 0; i < b->size; ++i) b->data[i] = static_cast<uint8_t>(i * 7);
    // The bytes were stored directly through `data`, which leaves the used size untouched, so it
    // is set by hand to mark the whole block as filled.
    b->usedSize = b->size;
    const auto vb = static_cast<int32_t>(Call("vertex_create_buffer_from_buffer", {N(buffer), N(format)}));
    const std::vector<uint8_t> bytes = Bytes(vb);
    ASSERT_EQ(Call("vertex_get_number", {N(vb)}), 20000);
    size_t base = record->draws.size();
    // The counter is cumulative, so only its difference across the submit and flush means
    // anything.
    int64_t calls = VertexBuilder_GetCounters().allocCalls;
    Call("vertex_submit", {N(vb), N(PR_TRIANGLELIST), N(-1)});
    VertexBuilder_Flush();
    EXPECT_EQ(VertexBuilder_GetCounters().allocCalls - calls, 2) << "16,383 vertices, then 3,617";
    EXPECT_EQ(Drawn(base), bytes);

    // The same 20,000 vertices as a strip are over the limit for one request and cannot be
    // divided, so the submit is dropped with a debug message instead of an error.
    ConsoleCapture debug(DebugConsole);
    base = record->draws.size();
    Call("vertex_submit", {N(vb), N(PR_TRIANGLESTRIP), N(-1)});
    VertexBuilder_Flush();
    EXPECT_EQ(record->draws.size(), base) << "nothing drawn";
    EXPECT_NE(debug.text().find("vertex_submit()::size exceeds maximum allowable size\n"), std::string::npos);

    // A small buffer goes in one request, whose bytes are the buffer's.
    const int32_t three = PctBuffer(format, 3);
    base = record->draws.size();
    Call("vertex_submit", {N(three), N(PR_TRIANGLELIST), N(-1)});
    VertexBuilder_Flush();
    ASSERT_EQ(record->draws.size(), base + 1);
    EXPECT_EQ(record->draws[base].vertexCount, 3u);
    EXPECT_EQ(record->draws[base].stride, 20u);
    EXPECT_EQ(Drawn(base), Bytes(three));
}

TEST_F(VertexSubmitTest, AFrozenBufferDrawsFromItsGpuBuffer)
{
    const int32_t vb = PctBuffer(Pct(), 6);
    // The copy has to be taken before freezing, because the freeze gives up the buffer's own data
    // and leaves the pointer null.
    const std::vector<uint8_t> bytes = Bytes(vb);
    EXPECT_EQ(Call("vertex_freeze", {N(vb)}), 0);
    const VertexBuffer* r = VertexBuffer_Get(vb);
    EXPECT_TRUE(r->frozen);
    EXPECT_EQ(r->data, nullptr);
    // The vertex count outlives the data, since a later submit still needs to know how much to
    // draw.
    EXPECT_EQ(Call("vertex_get_number", {N(vb)}), 6);
    const size_t base = record->draws.size();
    const int64_t calls = VertexBuilder_GetCounters().allocCalls;
    Call("vertex_submit", {N(vb), N(PR_TRIANGLELIST), N(-1)});
    // There is no flush before this check, so the draw must have been issued by vertex_submit
    // itself; the unchanged allocation count below confirms that the batch was bypassed.
    ASSERT_EQ(record->draws.size(), base + 1) << "drawn at once, not batched";
    EXPECT_EQ(VertexBuilder_GetCounters().allocCalls, calls);
    EXPECT_EQ(record->draws[base].vertexCount, 6u);
    EXPECT_EQ(Drawn(base), bytes);
    // A frozen buffer refuses a triangle fan, and it can no longer be frozen, begun or written:
    // those calls treat its index as if it named no buffer.
    Test_ExpectReports({
        {"vertex_submit", {N(vb), N(PR_TRIANGLEFAN), N(-1)}, "vertex_submit: Primitive type error."},
        {"vertex_freeze", {N(vb)}, "vertex_freeze: Illegal vertex buffer specified."},
        {"vertex_begin", {N(vb), N(VERTEX_FORMAT_USER)}, "Illegal vertex buffer specified"},
        {"vertex_position", {N(vb), N(0), N(0)}, "VERTEX BUILDER: Illegal vertex buffer specified."},
    });
    // The device goes: the GPU buffer with it; the buffer then draws nothing.
    VertexBuffer_ReleaseAllGpu();
    // The buffer is still in the table but has nothing left to draw from. The submit has to return
    // quietly, and the number of draws stays where the first submit left it.
    Call("vertex_submit", {N(vb), N(PR_TRIANGLELIST), N(-1)});
    EXPECT_EQ(record->draws.size(), base + 1);
    // Deletion must still work after the GPU buffer has gone, and it empties the slot as for an
    // ordinary buffer.
    EXPECT_EQ(Call("vertex_delete_buffer", {N(vb)}), -1);
    EXPECT_EQ(VertexBuffer_Get(vb), nullptr);
}

}  // namespace

}  // namespace vertex_buffer_test
