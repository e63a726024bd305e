// The object model's hot paths, each next to the nearest plain C++ or runtime fast path:
//   - a struct literal of 8 members built by "@@NewObject@@" (names resolved, values copied) and
//     dropped (freed as a sweep frees it), against a std::unordered_map<std::string, RValue> of the
//     same 8 entries built and destroyed;
//   - a call through a bound method value (Method_Call) against a std::function that captures the
//     self and calls the same compiled function;
//   - variable_struct_get by name through the built-in table, against the compiled code's member
//     read by variable id (QZObjectBase::GetVarRef and a copy), and against a find by name in a
//     std::unordered_map<std::string, RValue> of the same members and a copy (goal: within 3x);
//   - a 1,000-element mixed array written as a value record and read back, against the same fields
//     written with memcpy into a std::vector<uint8_t> and read back into a vector of std::variant.
// At exit the ratio (runtime time / comparison time) of each pair is printed.
#include <benchmark/benchmark.h>

#include "ratio_report.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/value_buffer.h"
#include "core/value_stream.h"
#include "core/variable_names.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/object_model.h"
#include "script/struct_builtins.h"

namespace {

using Clock = RatioReport::Clock;

RatioReport g_ratios{"object model: runtime time / comparison time (lower is better for the runtime)", "runtime", "comparison"};

void Record(benchmark::State& state, const char* key, bool oursSide, Clock::time_point start)
{
    g_ratios.Record(state, key, oursSide, start);
}

RValue Real(double x)
{
    RValue v;
    v.real = x;
    v.flags = 0;
    v.kind = KIND_REAL;
    return v;
}

RValue Text(const char* t)
{
    RValue v;
    v.flags = 0;
    RValue_InitString(&v, t);
    return v;
}

// The object model start-up makes before any script value exists (the pools are the benchmark
// program's own set-up, as in the executable).
void StartUp()
{
    static const bool started = (ObjectModel_Init(), true);
    (void)started;
}

// The row of a built-in, registering its family when another benchmark emptied the table.
int32_t RowOf(const char* name, void (*registerFamily)())
{
    StartUp();
    int32_t row = -1;
    if (!Code_Function_Find(name, &row) || row >= FUNCTION_ID_SCRIPT) {
        registerFamily();
        Code_Function_Find(name, &row);
    }
    return row;
}

const char* const kMemberNames[8] = {"bench_om_a", "bench_om_b", "bench_om_c", "bench_om_d",
                                     "bench_om_e", "bench_om_f", "bench_om_g", "bench_om_h"};

// ---------------------------------------------------------------------------------------------
// Struct literal of 8 members

void BM_StructLiteral_NewObject(benchmark::State& state)
{
    const int32_t row = RowOf("@@NewObject@@", Object_RegisterInternalBuiltins);
    RValue args[16];
    RValue* pointers[16];
    for (int i = 0; i < 8; ++i) {
        args[2 * i] = Text(kMemberNames[i]);
        args[2 * i + 1] = Real(i);
    }
    for (int i = 0; i < 16; ++i) pointers[i] = &args[i];
    RValue result = Real(0);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        Code_Function_CallByIndex(nullptr, nullptr, result, 16, row, pointers);
        benchmark::DoNotOptimize(result.obj);
        result.obj->Destroy(true);  // what the sweep does with it
        result = Real(0);
    }
    Record(state, "struct literal (8)", true, start);
    for (RValue& a : args) RValue_Destroy(&a);
}
BENCHMARK(BM_StructLiteral_NewObject);

void BM_StructLiteral_StdMap(benchmark::State& state)
{
    StartUp();
    std::vector<std::string> names(kMemberNames, kMemberNames + 8);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        std::unordered_map<std::string, RValue> members;
        for (int i = 0; i < 8; ++i) members.emplace(names[static_cast<size_t>(i)], Real(i));
        benchmark::DoNotOptimize(members);
    }
    Record(state, "struct literal (8)", false, start);
}
BENCHMARK(BM_StructLiteral_StdMap);

// ---------------------------------------------------------------------------------------------
// Bound method call

RValue& BenchBoundLeaf(CInstance* self, CInstance*, RValue& result, int argc, RValue** args)
{
    ScriptFrame frame(self, "mvl_Script_bench_bound_leaf");
    frame.Line(1);
    result.real = (argc > 0 ? args[0]->real : 0.0) + (self ? 1.0 : 0.0);
    result.kind = KIND_REAL;
    return result;
}

void BM_BoundMethod_MethodCall(benchmark::State& state)
{
    StartUp();
    QZObjectBase* self = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    RValue method = Real(0);
    Method_FromFunction(method, &BenchBoundLeaf, self);
    RValue a = Real(2);
    RValue* args[1] = {&a};
    RValue result = Real(0);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        Method_Call(nullptr, nullptr, result, 1, method, args);
        benchmark::DoNotOptimize(result.real);
    }
    Record(state, "bound method call", true, start);
    method.obj->Destroy(false);
    self->Destroy(false);
}
BENCHMARK(BM_BoundMethod_MethodCall);

void BM_BoundMethod_StdFunction(benchmark::State& state)
{
    StartUp();
    QZObjectBase* self = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    auto* s = reinterpret_cast<CInstance*>(self);
    std::function<RValue&(RValue&, int, RValue**)> method = [s](RValue& r, int argc, RValue** args) -> RValue& {
        return BenchBoundLeaf(s, nullptr, r, argc, args);
    };
    RValue a = Real(2);
    RValue* args[1] = {&a};
    RValue result = Real(0);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        method(result, 1, args);
        benchmark::DoNotOptimize(result.real);
    }
    Record(state, "bound method call", false, start);
    self->Destroy(false);
}
BENCHMARK(BM_BoundMethod_StdFunction);

// ---------------------------------------------------------------------------------------------
// variable_struct_get against a compiled member read

QZObjectBase* StructOfEight()
{
    QZObjectBase* obj = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    Struct_InitPlainObject(obj);
    for (int i = 0; i < 8; ++i) obj->AddReal(kMemberNames[i], i, RVALUE_FLAGS_MEMBER);
    return obj;
}

void BM_MemberRead_VariableStructGet(benchmark::State& state)
{
    const int32_t row = RowOf("variable_struct_get", Struct_RegisterBuiltins);
    QZObjectBase* obj = StructOfEight();
    RValue target;
    target.obj = obj;
    target.flags = 0;
    target.kind = KIND_OBJECT;
    RValue name = Text(kMemberNames[5]);
    RValue* args[2] = {&target, &name};
    RValue result = Real(0);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        Code_Function_CallByIndex(nullptr, nullptr, result, 2, row, args);
        benchmark::DoNotOptimize(result.real);
    }
    Record(state, "member read by name", true, start);
    Record(state, "member read, std map", true, start);
    RValue_Destroy(&name);
    obj->Destroy(false);
}
BENCHMARK(BM_MemberRead_VariableStructGet);

void BM_MemberRead_CompiledById(benchmark::State& state)
{
    StartUp();
    QZObjectBase* obj = StructOfEight();
    const int32_t id = Code_Variable_FindMember(kMemberNames[5]);
    RValue result = Real(0);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(id);
        RValue_Assign(&result, obj->GetVarRef(id));
        benchmark::DoNotOptimize(result.real);
    }
    Record(state, "member read by name", false, start);
    obj->Destroy(false);
}
BENCHMARK(BM_MemberRead_CompiledById);

// The same read from a std::unordered_map<std::string, RValue> of the same 8 members, by a name
// held as a std::string (a script text is its own string object, made once).
void BM_MemberRead_StdUnorderedMap(benchmark::State& state)
{
    StartUp();
    std::unordered_map<std::string, RValue> members;
    for (int i = 0; i < 8; ++i) members.emplace(kMemberNames[i], Real(i));
    const std::string name = kMemberNames[5];
    RValue result = Real(0);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(name.data());
        const auto it = members.find(name);
        if (it != members.end()) RValue_Assign(&result, &it->second);
        benchmark::DoNotOptimize(result.real);
    }
    Record(state, "member read, std map", false, start);
}
BENCHMARK(BM_MemberRead_StdUnorderedMap);

// ---------------------------------------------------------------------------------------------
// Value records of a 1,000-element mixed array

constexpr int kElements = 1000;

// Element i: a real, a text, an int32, an int64, a bool or undefined, in turn.
RValue MixedElement(int i)
{
    RValue v;
    v.flags = 0;
    switch (i % 6) {
        case 0: return Real(i * 0.5);
        case 1: {
            const std::string t = "element " + std::to_string(i);
            return Text(t.c_str());
        }
        case 2:
            v.i64 = 0;
            v.i32 = i;
            v.kind = KIND_INT32;
            return v;
        case 3:
            v.i64 = int64_t{i} << 33;
            v.kind = KIND_INT64;
            return v;
        case 4: RValue_FromBool(&v, i & 1); return v;
        default:
            v.i64 = 0;
            v.kind = KIND_UNDEFINED;
            return v;
    }
}

void BM_ValueRecords_WriteRead(benchmark::State& state)
{
    StartUp();
    RValue array = Real(0);
    RValue_SetNewArray(&array, nullptr);
    array.arr->Resize(kElements);
    for (int i = 0; i < kElements; ++i) array.arr->items[i] = MixedElement(i);
    MemoryValueSink sink;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        sink.Clear();
        RValue_WriteToBuffer(&array, sink);
        MemoryValueSource source(sink.Bytes());
        RValue back;
        RValue_InitUnset(&back);
        back.flags = 0;
        RValue_ReadFromBuffer(&back, source);
        benchmark::DoNotOptimize(back.arr);
        RefDynamicArrayOfRValue* read = back.arr;
        RValue_Destroy(&back);
        read->Destroy(false);
    }
    Record(state, "value records (1000)", true, start);
    RefDynamicArrayOfRValue* a = array.arr;
    RValue_Destroy(&array);
    a->Destroy(false);
}
BENCHMARK(BM_ValueRecords_WriteRead);

void BM_ValueRecords_StdBytes(benchmark::State& state)
{
    StartUp();
    using Element = std::variant<std::monostate, double, std::string, int32_t, int64_t, bool>;
    std::vector<Element> elements;
    for (int i = 0; i < kElements; ++i) {
        RValue v = MixedElement(i);
        switch (v.kind) {
            case KIND_REAL: elements.emplace_back(v.real); break;
            case KIND_STRING: elements.emplace_back(std::string(v.str->text)); break;
            case KIND_INT32: elements.emplace_back(v.i32); break;
            case KIND_INT64: elements.emplace_back(v.i64); break;
            case KIND_BOOL: elements.emplace_back(v.real != 0); break;
            default: elements.emplace_back(std::monostate{}); break;
        }
        RValue_Destroy(&v);
    }
    std::vector<uint8_t> bytes;
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        bytes.clear();
        const uint32_t count = kElements;
        put(&count, 4);
        for (const Element& e : elements) {
            const uint32_t kind = static_cast<uint32_t>(e.index());
            put(&kind, 4);
            if (auto* d = std::get_if<double>(&e)) put(d, 8);
            else if (auto* s = std::get_if<std::string>(&e)) put(s->c_str(), s->size() + 1);
            else if (auto* n = std::get_if<int32_t>(&e)) put(n, 4);
            else if (auto* l = std::get_if<int64_t>(&e)) put(l, 8);
            else if (auto* b = std::get_if<bool>(&e)) {
                const double x = *b ? 1.0 : 0.0;
                put(&x, 8);
            }
        }
        std::vector<Element> back;
        size_t at = 4;
        back.reserve(kElements);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t kind;
            std::memcpy(&kind, &bytes[at], 4);
            at += 4;
            switch (kind) {
                case 1: {
                    double d;
                    std::memcpy(&d, &bytes[at], 8);
                    at += 8;
                    back.emplace_back(d);
                    break;
                }
                case 2: {
                    const char* s = reinterpret_cast<const char*>(&bytes[at]);
                    const size_t n = std::strlen(s);
                    back.emplace_back(std::string(s, n));
                    at += n + 1;
                    break;
                }
                case 3: {
                    int32_t n;
                    std::memcpy(&n, &bytes[at], 4);
                    at += 4;
                    back.emplace_back(n);
                    break;
                }
                case 4: {
                    int64_t n;
                    std::memcpy(&n, &bytes[at], 8);
                    at += 8;
                    back.emplace_back(n);
                    break;
                }
                case 5: {
                    double d;
                    std::memcpy(&d, &bytes[at], 8);
                    at += 8;
                    back.emplace_back(d != 0);
                    break;
                }
                default: back.emplace_back(std::monostate{}); break;
            }
        }
        benchmark::DoNotOptimize(back.data());
    }
    Record(state, "value records (1000)", false, start);
}
BENCHMARK(BM_ValueRecords_StdBytes);

}  // namespace
