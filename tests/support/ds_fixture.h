#pragma once
// The ds built-ins called by name on a clean ds state, with arguments of any kind, and a short
// text of each result so that tables of cases read as the scripts would see them.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "data/ds.h"
#include "data/ds_builtins.h"
#include "script/builtins.h"
#include "support/error_capture.h"
#include "support/value_fixtures.h"

// What a script would print for a value: numbers as %.10g, strings quoted, "undefined", "true" /
// "false", "i64:<n>", "i32:<n>", arrays as [a,b], "struct", "unset"; a "!" prefix when a mark is
// still set on the kind word.
inline std::string Show(const RValue& v)
{
    std::string marks = (v.kind & DS_MARKS) ? "!" : "";
    char buf[64];
    switch (RValue_GetKind(&v)) {
        case KIND_REAL: std::snprintf(buf, sizeof buf, "%.10g", v.real); return marks + buf;
        case KIND_STRING: return marks + "\"" + RValue_GetCString(&v) + "\"";
        case KIND_UNDEFINED: return marks + "undefined";
        case KIND_BOOL: return marks + (v.real != 0 ? "true" : "false");
        case KIND_INT64: return marks + "i64:" + std::to_string(v.i64);
        case KIND_INT32: return marks + "i32:" + std::to_string(v.i32);
        case KIND_OBJECT: return marks + "struct";
        case KIND_UNSET: return marks + "unset";
        case KIND_ARRAY: {
            std::string s = "[";
            for (int32_t i = 0; v.arr && i < v.arr->length; ++i) s += (i ? "," : "") + Show(v.arr->items[i]);
            return marks + s + "]";
        }
        default: return marks + "kind" + std::to_string(RValue_GetKind(&v));
    }
}
inline std::string Show(const Value& v) { return Show(v.v); }

class DsTest : public ::testing::Test {
protected:
    // The collector runs with its thread, as the runner does by default: the threadless sweep frees
    // an array before an array that holds it has released it.
    void SetUp() override
    {
        GC_StartThread();
        Code_Function_Clear();
        DS_RegisterFunctions();
        DS_Reset();
    }
    void TearDown() override
    {
        DS_Reset();
        Code_Function_Clear();
        GC_FullCollect();  // what the structures held
        GC_StopThread();
        GC_FullCollect();  // with the thread gone, the arrays it parked are deleted
    }

    static Value N(double x) { return Value::Real(x); }
    static Value T(const char* text) { return Value::Str(text); }
    static Value Undefined() { return Value::Undefined(); }
    // A new array value holding the numbers.
    static Value Array(std::initializer_list<double> numbers)
    {
        Value a;
        RValue_SetNewArray(&a.v, nullptr);
        a.v.arr->Resize(static_cast<int32_t>(numbers.size()));
        int32_t i = 0;
        for (double x : numbers) RValue_FromReal(&a.v.arr->items[i++], x);
        return a;
    }

    // Calls the built-in of that name (a failure when none is registered); the result.
    static Value CallWith(const char* name, const std::vector<Value>& args)
    {
        Value result;
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        std::vector<RValue> raw;
        for (const Value& a : args) raw.push_back(a.v);
        if (id >= 0) Code_Function_Call(id, result.v, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
        return result;
    }
    static Value Call(const char* name, std::initializer_list<Value> args = {}) { return CallWith(name, args); }
    // The same, shown.
    static std::string Say(const char* name, std::initializer_list<Value> args = {}) { return Show(Call(name, args)); }

    // A call and the result it must show.
    struct Step {
        const char* name;
        std::vector<Value> args;
        const char* result;
    };
    static void RunSteps(const std::vector<Step>& steps)
    {
        for (const Step& s : steps) EXPECT_EQ(Show(CallWith(s.name, s.args)), s.result) << s.name;
    }

    ErrorScope errors{false};
};
