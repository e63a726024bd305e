// Script-built geometry against plain C++ on the same work:
//   - 100,000 vertices of the position, colour, texcoord format (20 bytes) written by three writer
//     calls each (vertex_position, vertex_colour, vertex_texcoord), through the checked writers and
//     through the unchecked ones of release mode, against appending the same 20 bytes per vertex,
//     converted from the same argument values, to a std::vector (goals: unchecked within 2x,
//     checked within 6x). The routines are called as the function table holds them: the cost of
//     the call machinery itself is bench_calls' subject.
//   - the call machinery's floor: the same loop calling a routine that does nothing, three times a
//     vertex through a pointer the compiler cannot see through, printed as a ratio against the C++
//     loop (what no writer can go below).
//   - vertex_submit of those 100,000 vertices against copying their bytes into the batch in the same
//     requests (goal: within 1.5x). No device is made, so the batch's flushes draw nothing and the
//     time is the CPU's.
// At exit the ratio (vertex time / C++ time) of each pair is printed.
#include <benchmark/benchmark.h>

#include "ratio_report.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/rvalue.h"
#include "data/buffer_table.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_builder.h"
#include "gfx/vertex_format.h"
#include "script/builtins.h"

namespace {

constexpr int kVertices = 100'000;
// Argument values for this many vertices, used in turn: compiled code hands over values it has just
// made (hot in the cache), not a stream from memory.
constexpr int kArgumentSets = 64;

RatioReport g_ratios{"vertex builder time / C++ time", "vertex", "C++", [](const RatioReport& r) {
                         const double floor = r.Get("call floor", true), cpp = r.Get("unchecked writers", false);
                         if (floor > 0 && cpp > 0)
                             std::printf("  call machinery's floor (three empty routine calls a vertex) %10.2f ns/op  ratio %.2fx\n", floor,
                                         floor / cpp);
                         std::printf("  goals: unchecked writers <= 2x, checked writers <= 6x, vertex_submit <= 1.5x\n");
                     }};

using Clock = RatioReport::Clock;

BuiltinRoutine Routine(const char* name)
{
    int32_t id = -1;
    BuiltinRoutine routine = nullptr;
    Code_Function_Find(name, &id);
    Code_Function_GetRow(id, nullptr, &routine, nullptr);
    return routine;
}

RValue Real(double x)
{
    RValue v{};
    RValue_FromReal(&v, x);
    return v;
}

// The vertex family registered, one format and one vertex buffer, and each vertex's arguments as
// compiled code hands them over.
struct Scene {
    int32_t format = -1, vb = -1;
    BuiltinRoutine position, colour, texcoord, submit, begin, end;
    std::vector<RValue> args;  // per set: buffer, x, y | buffer, colour, alpha | buffer, u, v

    Scene()
    {
        Code_Function_Clear();
        VertexBuffer_FreeAll();
        VertexFormat_Reset();
        Buffer_RegisterBuiltins();
        VertexBuffer_RegisterBuiltins();
        VertexFormat_RegisterBuiltins();
        RValue result{};
        Routine("vertex_format_begin")(result, nullptr, nullptr, 0, nullptr);
        for (const char* add : {"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"})
            Routine(add)(result, nullptr, nullptr, 0, nullptr);
        Routine("vertex_format_end")(result, nullptr, nullptr, 0, nullptr);
        format = static_cast<int32_t>(result.real);
        Routine("vertex_create_buffer")(result, nullptr, nullptr, 0, nullptr);
        vb = static_cast<int32_t>(result.real);
        begin = Routine("vertex_begin");
        end = Routine("vertex_end");
        submit = Routine("vertex_submit");
        Select(true);
        args.reserve(kArgumentSets * 9);
        for (int i = 0; i < kArgumentSets; ++i) {
            const double x = i % 960, y = i / 960;
            for (double a : {double(vb), x, y, double(vb), double(0x336699 + i), 0.75, double(vb), x / 960, y / 720})
                args.push_back(Real(a));
        }
    }
    RValue* Args(int vertex) { return &args[static_cast<size_t>(vertex % kArgumentSets) * 9]; }
    void Select(bool checked)
    {
        VertexBuffer_SelectWriters(checked);
        position = Routine("vertex_position");
        colour = Routine("vertex_colour");
        texcoord = Routine("vertex_texcoord");
    }
    // vertex_begin, every vertex, vertex_end.
    void Build()
    {
        RValue result{};
        RValue two[2] = {Real(vb), Real(format)};
        begin(result, nullptr, nullptr, 2, two);
        for (int i = 0; i < kVertices; ++i) {
            RValue* a = Args(i);
            position(result, nullptr, nullptr, 3, a);
            colour(result, nullptr, nullptr, 3, a + 3);
            texcoord(result, nullptr, nullptr, 3, a + 6);
        }
        end(result, nullptr, nullptr, 1, two);
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void Writers(benchmark::State& state, bool checked, const char* key)
{
    Scene& s = TheScene();
    s.Select(checked);
    const auto start = Clock::now();
    for (auto _ : state) {
        s.Build();
        benchmark::DoNotOptimize(VertexBuffer_Get(s.vb)->data);
    }
    g_ratios.Record(state, key, true, start);
    state.SetItemsProcessed(state.iterations() * kVertices);
    s.Select(true);
}

void BM_Vertex_CheckedWriters(benchmark::State& state) { Writers(state, true, "checked writers"); }
void BM_Vertex_UncheckedWriters(benchmark::State& state) { Writers(state, false, "unchecked writers"); }
BENCHMARK(BM_Vertex_CheckedWriters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vertex_UncheckedWriters)->Unit(benchmark::kMillisecond);

// A routine of the writers' signature that does nothing.
[[gnu::noinline]] void EmptyRoutine(RValue&, CInstance*, CInstance*, int, RValue*) {}

// The writers' loop with every call made to the empty routine: what the calls themselves cost.
void BM_Vertex_CallFloor(benchmark::State& state)
{
    Scene& s = TheScene();
    BuiltinRoutine empty = EmptyRoutine;
    const auto start = Clock::now();
    for (auto _ : state) {
        RValue result{};
        for (int i = 0; i < kVertices; ++i) {
            benchmark::DoNotOptimize(empty);  // the pointer is read again: no call is inlined or dropped
            RValue* a = s.Args(i);
            empty(result, nullptr, nullptr, 3, a);
            empty(result, nullptr, nullptr, 3, a + 3);
            empty(result, nullptr, nullptr, 3, a + 6);
        }
    }
    g_ratios.Record(state, "call floor", true, start);
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Vertex_CallFloor)->Unit(benchmark::kMillisecond);

// The same bytes appended element by element, from the same argument values.
void CppVertices(benchmark::State& state, const char* key)
{
    Scene& s = TheScene();
    std::vector<uint8_t> bytes;
    const auto append = [&bytes](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    const auto start = Clock::now();
    for (auto _ : state) {
        bytes.clear();
        for (int i = 0; i < kVertices; ++i) {
            const RValue* a = s.Args(i);
            const float position[2] = {static_cast<float>(a[1].real), static_cast<float>(a[2].real)};
            append(position, 8);
            const float alpha = static_cast<float>(a[5].real) * 255.0f;
            const uint32_t colour = (static_cast<uint32_t>(a[4].real) & 0xFFFFFF) | static_cast<uint32_t>(std::clamp(alpha, 0.0f, 255.0f))
                                                                                        << 24;
            append(&colour, 4);
            const float uv[2] = {static_cast<float>(a[7].real), static_cast<float>(a[8].real)};
            append(uv, 8);
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    g_ratios.Record(state, key, false, start);
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_Cpp_CheckedWriters(benchmark::State& state) { CppVertices(state, "checked writers"); }
void BM_Cpp_UncheckedWriters(benchmark::State& state) { CppVertices(state, "unchecked writers"); }
BENCHMARK(BM_Cpp_CheckedWriters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cpp_UncheckedWriters)->Unit(benchmark::kMillisecond);

void BM_Vertex_Submit(benchmark::State& state)
{
    Scene& s = TheScene();
    s.Build();
    RValue result{};
    RValue args[3] = {Real(s.vb), Real(PR_TRIANGLELIST), Real(-1)};
    const auto start = Clock::now();
    for (auto _ : state) {
        s.submit(result, nullptr, nullptr, 3, args);
        VertexBuilder_Flush();
    }
    g_ratios.Record(state, "vertex_submit", true, start);
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Vertex_Submit)->Unit(benchmark::kMicrosecond);

void BM_Cpp_Submit(benchmark::State& state)
{
    Scene& s = TheScene();
    s.Build();
    const VertexBuffer* vb = VertexBuffer_Get(s.vb);
    const int32_t piece = VertexBuffer_PieceVertices(PR_TRIANGLELIST, 20);
    const auto start = Clock::now();
    for (auto _ : state) {
        for (int32_t first = 0; first < kVertices; first += piece) {
            const int32_t n = std::min(piece, kVertices - first);
            void* to = VertexBuilder_AllocVerts(PR_TRIANGLELIST, nullptr, s.format, n);
            std::memcpy(to, vb->data + static_cast<size_t>(first) * 20, static_cast<size_t>(n) * 20);
        }
        VertexBuilder_Flush();
    }
    g_ratios.Record(state, "vertex_submit", false, start);
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Cpp_Submit)->Unit(benchmark::kMicrosecond);

}  // namespace
