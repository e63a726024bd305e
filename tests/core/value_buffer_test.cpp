// Value records: the exact bytes of each kind, round trips of every kind, faults in the bytes, and
// the value hash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/value_buffer.h"
#include "core/value_stream.h"
#include "support/gc_watch.h"
#include "support/value_fixtures.h"

namespace value_buffer_test {

std::vector<uint8_t> Write(const RValue& v)
{
    MemoryValueSink sink;
    EXPECT_TRUE(RValue_WriteToBuffer(&v, sink));
    return sink.Bytes();
}

// Reads one record from the bytes; the read value is owned by the result.
struct Read {
    Value value;
    bool ok;
    std::vector<std::string> reports;
};
Read ReadBack(const std::vector<uint8_t>& bytes)
{
    ReportCapture reports;
    MemoryValueSource source(bytes);
    Read r;
    RValue_InitUnset(&r.value.v);
    r.ok = RValue_ReadFromBuffer(&r.value.v, source);
    r.reports = reports.messages();
    return r;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }

void Append(std::vector<uint8_t>& out, const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// An array value of the given elements (the array is rooted by the caller's watch if needed).
Value ArrayOf(std::vector<Value> elements)
{
    Value a;
    RValue_SetNewArray(&a.v, nullptr);
    a->arr->Resize(static_cast<int32_t>(elements.size()));
    for (size_t i = 0; i < elements.size(); ++i) RValue_Copy(&a->arr->items[i], &elements[i].v);
    return a;
}

// Arrays are freed by the collector: each test ends with a full collection.
class ValueBuffer : public ::testing::Test {
protected:
    void TearDown() override { GC_FullCollect(); }
};

TEST_F(ValueBuffer, RecordBytes)
{
    std::vector<uint8_t> real = Bytes({0, 0, 0, 0});
    const double x = 2.5;
    Append(real, &x, 8);
    EXPECT_EQ(Write(Value::Real(2.5).v), real);
    EXPECT_EQ(Write(Value::Str("abc").v), Bytes({1, 0, 0, 0, 'a', 'b', 'c', 0}));
    EXPECT_EQ(Write(Value::NoRecord().v), Bytes({1, 0, 0, 0, 4, 0}));
    EXPECT_EQ(Write(ArrayOf({Value::Int32(5), Value::Undefined()}).v), Bytes({2, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0}));
    EXPECT_EQ(Write(Value::Int64(-2).v), Bytes({10, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Write(Value::Of(KIND_OBJECT, 0x1234).v), Bytes({6, 0, 0, 0}));
    EXPECT_EQ(Write(Value::Of(KIND_MARK_DS_LIST | KIND_REAL, 0).v), Bytes({0, 0, 0, 0x40}));
    EXPECT_EQ(Write(Value::Unset().v), Bytes({0xFF, 0xFF, 0xFF, 0}));
    // An array value without an array still has its count, so that the reader stays in step.
    EXPECT_EQ(Write(Value::Of(KIND_ARRAY, 0).v), Bytes({2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ValueBuffer, EveryKindReadsBackEqual)
{
    int anchor = 0;
    const Value cases[] = {
        Value::Real(-0.0),       Value::Real(1e300),          Value::Str("text with ünïcode"),
        Value::Str(""),          Value::Ptr(&anchor),         Value::Undefined(),
        Value::Int32(-7),        Value::Int64(INT64_MIN),     Value::Null(),
        Value::Bool(true),       Value::Ref(0x01000005),      Value::Unset(),
        Value::Of(KIND_VEC3, 0), Value::Of(KIND_ACCESSOR, 0), Value::Of(KIND_ITERATOR, 0),
    };
    for (const Value& v : cases) {
        Read r = ReadBack(Write(v.v));
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(SameValue(r.value.v, v.v)) << RValue_GetKind(&v.v);
    }
    // Objects come back without their object; marked kind words without their payload.
    Read object = ReadBack(Write(Value::Of(KIND_OBJECT, 0x1234).v));
    EXPECT_EQ(object.value->kind, KIND_OBJECT);
    EXPECT_EQ(object.value->obj, nullptr);
    Read marked = ReadBack(Write(Value::Of(KIND_MARK_DS_MAP | KIND_REAL, 0x4010000000000000).v));
    EXPECT_EQ(marked.value->kind, KIND_MARK_DS_MAP | KIND_REAL);
    EXPECT_EQ(marked.value->i64, 0);
}

TEST_F(ValueBuffer, NestedArraysReadBackEqual)
{
    Value inner = ArrayOf({Value::Str("x"), Value::Real(3)});
    Value outer = ArrayOf({Value::Int32(1), inner, ArrayOf({}), Value::Bool(false)});
    Read r = ReadBack(Write(outer.v));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(RValue_GetKind(r.value.p()), KIND_ARRAY);
    RefDynamicArrayOfRValue* a = r.value->arr;
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(a->arrayOwner, nullptr);
    ASSERT_EQ(a->length, 4);
    EXPECT_TRUE(SameValue(a->items[0], Value::Int32(1).v));
    ASSERT_EQ(RValue_GetKind(&a->items[1]), KIND_ARRAY);
    EXPECT_TRUE(SameValue(a->items[1].arr->items[0], Value::Str("x").v));
    EXPECT_TRUE(SameValue(a->items[1].arr->items[1], Value::Real(3).v));
    EXPECT_EQ(a->items[2].arr->length, 0);
    EXPECT_TRUE(SameValue(a->items[3], Value::Bool(false).v));
}

// Every prefix of a good record, and the corrupt fields that matter, fail with a report and leave
// a valid value; none reads past the bytes (the sanitizers watch).
TEST_F(ValueBuffer, FaultsAreReportedNeverOverread)
{
    Value record = ArrayOf({Value::Str("abc"), ArrayOf({Value::Real(1), Value::Int64(2)}), Value::Int32(3)});
    const std::vector<uint8_t> good = Write(record.v);
    for (size_t n = 0; n < good.size(); ++n) {
        Read r = ReadBack(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
        EXPECT_FALSE(r.ok) << n;
        ASSERT_EQ(r.reports.size(), 1u) << n;
        EXPECT_NE(r.reports[0].find("Value record at byte"), std::string::npos) << r.reports[0];
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* report;
    };
    const Case cases[] = {
        {"unknown kind", Bytes({16, 0, 0, 0}), "Value record at byte 0 has an unknown kind"},
        {"stray top bits", Bytes({0, 0, 0, 0x20}), "Value record at byte 0 has an unknown kind"},
        {"negative count", Bytes({2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), "Value record at byte 0 has an array count larger than its data"},
        {"huge count", Bytes({2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 5, 0, 0, 0}),
         "Value record at byte 0 has an array count larger than its data"},
        {"bad element", Bytes({2, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 9, 9, 9, 9}), "Value record at byte 12 has an unknown kind"},
        {"text without end", Bytes({1, 0, 0, 0, 'a', 'b'}), "Value record at byte 4 is cut short"},
    };
    for (const Case& c : cases) {
        Read r = ReadBack(c.bytes);
        EXPECT_FALSE(r.ok) << c.name;
        ASSERT_EQ(r.reports.size(), 1u) << c.name;
        EXPECT_EQ(r.reports[0], c.report) << c.name;
    }
    // A good first element stays read when a later one is bad.
    Read partial = ReadBack(cases[4].bytes);
    ASSERT_EQ(RValue_GetKind(partial.value.p()), KIND_ARRAY);
    EXPECT_TRUE(SameValue(partial.value->arr->items[0], Value::Undefined().v));
}

TEST_F(ValueBuffer, NestingIsBounded)
{
    // Deeper than the limit: refused by the reader, not a stack overflow.
    std::vector<uint8_t> deep;
    for (int i = 0; i < VALUE_RECORD_MAX_DEPTH + 1; ++i) {
        const uint8_t level[] = {2, 0, 0, 0, 1, 0, 0, 0};
        Append(deep, level, sizeof level);
    }
    const uint8_t last[] = {5, 0, 0, 0};
    Append(deep, last, sizeof last);
    Read r = ReadBack(deep);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_NE(r.reports[0].find("nests arrays deeper than"), std::string::npos);

    // An array inside itself is written as undefined there, and reported.
    Value self = ArrayOf({Value::Real(1), Value::Real(2)});
    RValue_Assign(&self->arr->items[1], &self.v);
    ReportCapture reports;
    MemoryValueSink sink;
    EXPECT_TRUE(RValue_WriteToBuffer(&self.v, sink));
    EXPECT_EQ(reports.messages().size(), 1u);
    const Value zero = Value::Real(0);
    RValue_Assign(&self->arr->items[1], &zero.v);  // break the cycle again
    Read back = ReadBack(sink.Bytes());
    ASSERT_TRUE(back.ok);
    EXPECT_TRUE(SameValue(back.value->arr->items[1], Value::Undefined().v));
}

TEST_F(ValueBuffer, Hash)
{
    struct Case {
        const char* name;
        Value v;
        uint32_t hash;
    };
    const Case cases[] = {
        {"abc", Value::Str("abc"), ~0x352441C2u},  // the complement of the standard CRC-32
        {"empty text", Value::Str(""), 0xFFFFFFFFu},
        {"no record", Value::NoRecord(), 0},
        {"1.9", Value::Real(1.9), 1},
        {"-1.9", Value::Real(-1.9), 0xFFFFFFFFu},
        {"NaN", Value::Real(std::nan("")), 0x80000000u},
        {"1e12", Value::Real(1e12), 0x80000000u},
        {"true", Value::Bool(true), 0},
        {"undefined", Value::Undefined(), 1},
        {"int64", Value::Int64(0x1234567800000009), 9},
        {"int32", Value::Int32(-2), 0xFFFFFFFEu},
        {"null", Value::Null(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(RValue_Hash(&c.v.v), c.hash) << c.name;
    Value a = ArrayOf({Value::Real(1)});
    EXPECT_EQ(RValue_Hash(&a.v), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a->arr->items)));
    const Value noArray = Value::Of(KIND_ARRAY, 0);
    EXPECT_EQ(RValue_Hash(&noArray.v), 0u);
    ReportCapture reports;
    const Value unset = Value::Of(KIND_UNSET, 0x700000005);
    EXPECT_EQ(RValue_Hash(&unset.v), 5u);
    EXPECT_EQ(reports.Only(), "HASH argument is unset");
}

}  // namespace value_buffer_test
