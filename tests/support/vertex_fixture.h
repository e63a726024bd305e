#pragma once
// The buffer, vertex-buffer and vertex-format families alone in the function table on clean
// tables, with helpers that build a format from the names of its add built-ins and fill vertices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/gc.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/error_capture.h"

class VertexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Function_Clear();
        Reset();
        Buffer_RegisterBuiltins();
        VertexBuffer_RegisterBuiltins();
        VertexFormat_RegisterBuiltins();
    }
    void TearDown() override
    {
        Reset();
        Code_Function_Clear();
        GC_FullCollect();
    }
    static void Reset()
    {
        VertexBuffer_FreeAll();
        VertexFormat_Reset();
        Buffer_FreeAll();
    }

    static Value N(double x) { return Value::Real(x); }
    // The real a built-in gives (NaN for any other kind).
    static double Call(const char* name, const std::vector<Value>& args = {})
    {
        const Value v = Test_Call(name, args);
        return RValue_GetKind(v.p()) == KIND_REAL ? v->real : std::nan("");
    }
    // A finished format from its vertex_format_add_* built-ins ("position", "colour", ...).
    static int32_t Format(const std::vector<const char*>& adds)
    {
        Call("vertex_format_begin");
        for (const char* add : adds) Call((std::string("vertex_format_add_") + add).c_str());
        return static_cast<int32_t>(Call("vertex_format_end"));
    }
    // The position, colour, texcoord format (20 bytes), made once per test.
    static int32_t Pct() { return Format({"position", "colour", "texcoord"}); }
    // One vertex of the 20-byte format: x = y = i, red with alpha 1, u = v = i / 10.
    static void WritePct(int32_t vb, int32_t i)
    {
        Call("vertex_position", {N(vb), N(i), N(i)});
        Call("vertex_colour", {N(vb), N(0x0000FF), N(1)});
        Call("vertex_texcoord", {N(vb), N(i / 10.0), N(i / 10.0)});
    }
    // A vertex buffer of n such vertices, ended.
    static int32_t PctBuffer(int32_t format, int32_t n)
    {
        const auto vb = static_cast<int32_t>(Call("vertex_create_buffer"));
        Call("vertex_begin", {N(vb), N(format)});
        for (int32_t i = 0; i < n; ++i) WritePct(vb, i);
        Call("vertex_end", {N(vb)});
        return vb;
    }
    static std::vector<uint8_t> Bytes(int32_t vb)
    {
        const VertexBuffer* b = VertexBuffer_Get(vb);
        return b && b->data ? std::vector<uint8_t>(b->data, b->data + b->length) : std::vector<uint8_t>{};
    }
    static std::vector<uint8_t> BufferBytes(int32_t index)
    {
        const IBuffer* b = Buffer_Get(index);
        return b ? std::vector<uint8_t>(b->data, b->data + b->size) : std::vector<uint8_t>{};
    }
    static float FloatAt(const std::vector<uint8_t>& bytes, size_t offset)
    {
        float f = 0;
        if (offset + 4 <= bytes.size()) std::memcpy(&f, bytes.data() + offset, 4);
        return f;
    }
};
