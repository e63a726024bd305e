#pragma once
// Test helpers for script values: an owning value wrapper with constructors for every kind, a
// comparison of two values by kind and payload, and a capture of the runtime error report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/ref_string.h"
#include "core/report_hook.h"
#include "core/rvalue.h"

// A value that releases what it holds.
class Value {
public:
    RValue v;

    Value() { Set(KIND_UNDEFINED, 0); }
    Value(const Value& o) { RValue_Copy(&v, &o.v); }
    Value& operator=(const Value& o)
    {
        RValue_Assign(&v, &o.v);
        return *this;
    }
    ~Value() { RValue_Destroy(&v); }

    RValue* operator->() { return &v; }
    const RValue* operator->() const { return &v; }
    RValue* p() { return &v; }
    const RValue* p() const { return &v; }

    static Value Real(double x)
    {
        Value r;
        r.v.real = x;
        r.v.kind = KIND_REAL;
        return r;
    }
    static Value Bool(bool b)
    {
        Value r;
        r.v.real = b ? 1.0 : 0.0;
        r.v.kind = KIND_BOOL;
        return r;
    }
    static Value Int32(int32_t n) { return Of(KIND_INT32, static_cast<int64_t>(static_cast<uint32_t>(n))); }
    static Value Int64(int64_t n) { return Of(KIND_INT64, n); }
    static Value Ref(int32_t id) { return Of(KIND_REF, static_cast<int64_t>(static_cast<uint32_t>(id))); }
    static Value Ptr(void* p)
    {
        Value r;
        r.v.ptr = p;
        r.v.kind = KIND_PTR;
        return r;
    }
    static Value Undefined() { return Of(KIND_UNDEFINED, 0); }
    static Value Unset() { return Of(KIND_UNSET, 0); }
    static Value Null() { return Of(KIND_NULL, 0); }
    static Value Str(const char* text)
    {
        Value r;
        RValue_SetString(&r.v, text);
        return r;
    }
    // A string value without a record.
    static Value NoRecord() { return Of(KIND_STRING, 0); }
    // Any kind word with the given payload bits (no reference is taken).
    static Value Of(uint32_t kind, int64_t payload)
    {
        Value r;
        r.Set(kind, payload);
        return r;
    }

    std::string Text() const { return v.str && v.str->text ? v.str->text : ""; }

private:
    void Set(uint32_t kind, int64_t payload)
    {
        v.i64 = payload;
        v.flags = 0;
        v.kind = kind;
    }
};

// Equal kind words and equal payloads (reals bit-for-bit, NaN equal to NaN; strings by text).
inline ::testing::AssertionResult SameValue(const RValue& got, const RValue& want)
{
    if (got.kind != want.kind) return ::testing::AssertionFailure() << "kind " << got.kind << ", expected " << want.kind;
    switch (want.kind & KIND_MASK) {
        case KIND_REAL:
        case KIND_BOOL:
            if (got.real == want.real || (std::isnan(got.real) && std::isnan(want.real))) {
                if (got.real == 0.0 && std::signbit(got.real) != std::signbit(want.real))
                    return ::testing::AssertionFailure() << "sign of zero differs";
                return ::testing::AssertionSuccess();
            }
            return ::testing::AssertionFailure() << "real " << got.real << ", expected " << want.real;
        case KIND_INT32:
        case KIND_REF:
            if (got.i32 == want.i32) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "int32 " << got.i32 << ", expected " << want.i32;
        case KIND_STRING: {
            const char* a = got.str && got.str->text ? got.str->text : "";
            const char* b = want.str && want.str->text ? want.str->text : "";
            if (std::strcmp(a, b) == 0) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "string \"" << a << "\", expected \"" << b << "\"";
        }
        default:
            if (got.i64 == want.i64) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "payload " << got.i64 << ", expected " << want.i64;
    }
}

// Collects every error report while it lives; optionally throws from the report as the script
// runtime does.
class ReportCapture {
public:
    struct Thrown {
        std::string text;
    };

    explicit ReportCapture(bool throwing = false)
    {
        Messages().clear();
        Throwing() = throwing;
        previous_ = Report_SetHook(&Hook);
    }
    ~ReportCapture() { Report_SetHook(previous_); }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    const std::vector<std::string>& messages() const { return Messages(); }
    // The only report made, or "" when there was none (a second report fails the test).
    std::string Only() const
    {
        EXPECT_LE(Messages().size(), 1u) << "more than one report";
        return Messages().empty() ? std::string() : Messages().front();
    }
    void Clear() { Messages().clear(); }

private:
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    static bool& Throwing()
    {
        static bool throwing = false;
        return throwing;
    }
    static void Hook(const char* text)
    {
        Messages().emplace_back(text);
        if (Throwing()) throw Thrown{text};
    }

    ReportHook previous_;
};

// Destroys the script objects a test made when it goes out of scope, newest first. Declare it
// before the values that refer to those objects, so that the values are released first.
class ObjectKeeper {
public:
    ObjectKeeper() = default;
    ObjectKeeper(const ObjectKeeper&) = delete;
    ObjectKeeper& operator=(const ObjectKeeper&) = delete;
    ~ObjectKeeper()
    {
        for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) (*it)->Destroy(false);
    }
    template <class T>
    T* operator()(T* obj)
    {
        objects_.push_back(obj);
        return obj;
    }

private:
    std::vector<QZObjectBase*> objects_;
};
