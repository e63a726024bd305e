// The buffer table and the buffer built-ins: slots, messages, every kind's end rules as scripts see
// them, half floats, peek and poke, resize, copies, files, compression, base64 and digests.
#include <gtest/gtest.h>

#include <string>

#include "data/buffer.h"
#include "support/builtin_call.h"
#include "support/files_fixture.h"

namespace buffer_builtins_test {

using BufferBuiltinsTest = FilesTest;

TEST_F(BufferBuiltinsTest, SlotsAreReusedAndTheTableDoubles)
{
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Say("buffer_create", {N(4), N(BUFFER_GROW), N(1)}), std::to_string(i));
    Call("buffer_delete", {N(0)});
    EXPECT_EQ(Say("buffer_create", {N(4), N(BUFFER_FIXED), N(1)}), "0");
    for (int i = 3; i < 33; ++i) Call("buffer_create", {N(1), N(BUFFER_FIXED), N(1)});
    int32_t highest = 0, capacity = 0;
    EXPECT_EQ(Buffer_CountLive(&highest, &capacity), 33);
    EXPECT_EQ(highest, 32);
    EXPECT_EQ(capacity, 64);
    RunSteps({
        {"buffer_exists", {T("3")}, "true"},
        {"buffer_exists", {Test_Reals({3})}, "false"},
        {"buffer_get_type", {N(0)}, "0"},
        {"buffer_get_alignment", {N(77)}, "-1"},
        {"buffer_delete", {N(500)}, "undefined"},
    });
}

TEST_F(BufferBuiltinsTest, MisuseReports)
{
    Call("buffer_create", {N(2), N(BUFFER_FIXED), N(1)});
    Buffer_Get(0)->refCount = 2;
    Test_ExpectReports(
        {
            {"buffer_create", {N(-1), N(0), N(1)}, "buffer_create: Illegal size -1"},
            {"buffer_create", {N(16), N(0), N(0)}, "buffer_create: Illegal alignment size 0"},
            {"buffer_create", {N(16), N(0), N(1025)}, "buffer_create: Illegal alignment size 1025"},
            {"buffer_create",
             {N(16), N(7), N(1)},
             "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer"},
            {"buffer_get_size", {N(9)}, "Illegal Buffer Index 9"},
            {"buffer_delete", {N(0)}, "Cannot delete buffer, it's in use by 2 others"},
            {"buffer_read", {N(0), N(BUFFER_U32)}, "Attempting to read from outside the buffer, returning 0"},
            {"buffer_copy", {N(5), N(0), N(1), N(0), N(0)}, "Illegal Source Buffer Index 5"},
            {"buffer_copy", {N(0), N(0), N(1), N(5), N(0)}, "Illegal Destination Buffer Index 5"},
            {"buffer_copy", {N(0), N(0), N(1), N(0), N(0)}, "Source and Destination buffers can't be the same"},
            {"buffer_set_used_size", {N(0), N(-2)}, "Illegal size passed to buffer_set_used_size -2"},
            {"buffer_compress", {N(4), N(0), N(1)}, "Error in buffer_compress(): Illegal Buffer Index"},
            {"buffer_decompress", {N(4)}, "Error in buffer_decompress(): Illegal Buffer Index"},
        },
        [](const ReportCase& c, const Value& result) {
            if (std::string(c.name) == "buffer_read") {
                EXPECT_EQ(Show(result), "0");
            }
            if (std::string(c.name) == "buffer_create") {
                EXPECT_EQ(Show(result), "-1");
            }
        });
    Buffer_Get(0)->refCount = 0;
}

// The end rules of each kind, as a script sees them through the built-ins.
TEST_F(BufferBuiltinsTest, KindsAtTheirEnd)
{
    const Value fixed = Call("buffer_create", {N(7), N(BUFFER_FIXED), N(1)});
    const Value grow = Call("buffer_create", {N(0), N(BUFFER_GROW), N(1)});
    const Value wrap = Call("buffer_create", {N(10), N(BUFFER_WRAP), N(4)});
    const Value fast = Call("buffer_create", {N(2), N(BUFFER_FAST), N(1)});
    const Value vbuf = Call("buffer_create", {N(3), N(BUFFER_VBUFFER), N(1)});
    RunSteps({
        {"buffer_write", {fixed, N(BUFFER_U32), N(1)}, "0"},
        {"buffer_write", {fixed, N(BUFFER_U32), N(2)}, "-2"},
        {"buffer_tell", {fixed}, "4"},
        {"buffer_write", {vbuf, N(BUFFER_U32), N(1)}, "-2"},
        {"buffer_write", {grow, N(BUFFER_U32), N(0xFFFFFFFF)}, "0"},
        {"buffer_get_size", {grow}, "4"},
        {"buffer_write", {grow, N(BUFFER_TEXT), T(std::string(40, 'x').c_str())}, "0"},
        {"buffer_get_size", {grow}, "64"},
        {"buffer_peek", {grow, N(0), N(BUFFER_U32)}, "i64:4294967295"},
        {"buffer_peek", {grow, N(0), N(BUFFER_S32)}, "i32:-1"},
        {"buffer_peek", {grow, N(62), N(BUFFER_U32)}, "undefined"},
        {"buffer_seek", {wrap, N(0), N(8)}, "8"},
        {"buffer_write", {wrap, N(BUFFER_U32), N(0x04030201)}, "0"},
        {"buffer_tell", {wrap}, "2"},
        {"buffer_peek", {wrap, N(8), N(BUFFER_U32)}, "i64:67305985"},
        {"buffer_peek", {wrap, N(0), N(BUFFER_U16)}, "i32:1027"},
        {"buffer_write", {fast, N(BUFFER_S16), N(1)}, "-4"},
        {"buffer_write", {fast, N(BUFFER_U8), N(300)}, "0"},
        {"buffer_seek", {fast, N(0), N(0)}, "0"},
        {"buffer_read", {fast, N(BUFFER_U8)}, "44"},
        {"buffer_sizeof", {N(BUFFER_F64)}, "8"},
        {"buffer_sizeof", {N(BUFFER_STRING)}, "0"},
    });
}

TEST_F(BufferBuiltinsTest, HalfFloats)
{
    struct Case {
        double x;
        uint16_t half;
    } cases[] = {{1.00048828125, 0x3C01}, {70000, 0x7C00}, {1e-10, 0x0000}, {-2, 0xC000}, {65504, 0x7BFF}, {6e-8, 0x0001}};
    for (const Case& c : cases) EXPECT_EQ(Half_FromDouble(c.x), c.half) << c.x;
    EXPECT_EQ(Half_ToFloat(0x3C01), 1.0009765625f);
    EXPECT_EQ(Half_ToFloat(0x0001), 5.9604644775390625e-8f);
    EXPECT_TRUE(std::isinf(Half_ToFloat(0xFC00)));
}

TEST_F(BufferBuiltinsTest, PokeResizeCopyAndFill)
{
    const Value a = Call("buffer_create", {N(8), N(BUFFER_GROW), N(1)});
    const Value b = Call("buffer_create", {N(4), N(BUFFER_FIXED), N(1)});
    Call("buffer_poke", {a, N(20), N(BUFFER_U8), N(1)});  // never grows
    Call("buffer_poke", {a, N(6), N(BUFFER_U16), N(0x0201)});
    Call("buffer_seek", {a, N(0), N(7)});
    RunSteps({
        {"buffer_get_size", {a}, "8"},
        {"buffer_tell", {a}, "7"},
        {"buffer_peek", {a, N(7), N(BUFFER_U8)}, "i32:2"},
        {"buffer_copy", {a, N(6), N(2), b, N(3)}, "0"},
        {"buffer_peek", {b, N(3), N(BUFFER_U8)}, "i32:1"},
        {"buffer_resize", {a, N(4)}, "undefined"},
        {"buffer_tell", {a}, "0"},
        {"buffer_get_size", {a}, "4"},
        {"buffer_resize", {a, N(-1)}, "undefined"},
        {"buffer_get_size", {a}, "4"},
    });
    Call("buffer_fill", {b, N(0), N(BUFFER_U8), N(9), N(4)});
    EXPECT_EQ(Say("buffer_peek", {b, N(3), N(BUFFER_U8)}), "i32:9");
    Call("buffer_set_used_size", {b, N(99)});
    EXPECT_EQ(Buffer_Get(1)->usedSize, 4);
}

TEST_F(BufferBuiltinsTest, FilesCompressionAndEncodings)
{
    const Value a = Call("buffer_create", {N(0), N(BUFFER_GROW), N(1)});
    Call("buffer_write", {a, N(BUFFER_STRING), T("hello hello hello hello")});
    EXPECT_EQ(Say("buffer_save", {a, T("saves/b.dat")}), "0");
    EXPECT_EQ(Get(Save() / "saves" / "b.dat"), std::string("hello hello hello hello\0", 24));

    const Value loaded = Call("buffer_load", {T("saves/b.dat")});
    EXPECT_EQ(Say("buffer_read", {loaded, N(BUFFER_STRING)}), "\"hello hello hello hello\"");
    EXPECT_EQ(Say("buffer_load", {T("nothing.dat")}), "-1");

    const Value packed = Call("buffer_compress", {a, N(0), N(24)});
    ASSERT_NE(Show(packed), "-1");
    const Value unpacked = Call("buffer_decompress", {packed});
    EXPECT_EQ(Say("buffer_read", {unpacked, N(BUFFER_STRING)}), "\"hello hello hello hello\"");
    EXPECT_EQ(Say("buffer_decompress", {a}), "-1");  // not a zlib stream

    RunSteps({
        {"buffer_md5", {a, N(0), N(5)}, "\"5d41402abc4b2a76b9719d911017c592\""},
        {"buffer_sha1", {a, N(0), N(5)}, "\"aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d\""},
        {"buffer_base64_encode", {a, N(0), N(5)}, "\"aGVsbG8=\""},
        {"buffer_read", {Call("buffer_base64_decode", {T("aGVsbG8=")}), N(BUFFER_TEXT)}, "\"hello\""},
    });
}

}  // namespace buffer_builtins_test
