// Collector benchmarks.
// - One incremental step over 1M live objects (held by arrays, or by one ds list), against its 100
//   microsecond budget: elapsed time of every step, of the marking steps and of the final steps,
//   processor time of every step, and a breakdown of the longest step.
// - A full collection of 1M unreachable small structs, and of a graph of arrays with 1M array
//   elements, in nanoseconds per object; compared with new/delete of the same number of objects
//   of the same size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/object.h"
#include "data/ds_list.h"

namespace {

constexpr int kMember = 100000 + 9001;
constexpr int kObjects = 1000000;

int64_t ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A fixed piece of arithmetic that touches no memory, timed between the steps: its spread is
// what the machine adds to any piece of work (on a virtual machine whose processor the host takes
// away, the thread's own processor time goes on counting, so only such a control tells the two
// apart).
int64_t ControlWorkNs()
{
    volatile double x = 1.0;
    const int64_t t0 = NowNs();
    for (int k = 0; k < 20000; ++k) x = x * 1.0000001 + 1e-9;  // about as long as a step
    return NowNs() - t0;
}

QZObjectBase* NewSmallStruct()
{
    QZObjectBase* s = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    RValue* cell = s->GetOrAddVarRef(kMember);
    cell->real = 1.0;
    cell->flags = 0;
    cell->kind = KIND_REAL;
    return s;
}

void StoreObject(RValue* cell, QZObjectBase* container, QZObjectBase* obj)
{
    cell->obj = obj;
    cell->flags = 0;
    cell->kind = KIND_OBJECT;
    GC_WriteBarrier(container, obj);
}

// 1000 arrays of 1000 structs each; the arrays are rooted when `rooted`.
std::vector<RefDynamicArrayOfRValue*> BuildStructGraph(bool rooted)
{
    std::vector<RefDynamicArrayOfRValue*> arrays;
    for (int a = 0; a < kObjects / 1000; ++a) {
        auto* arr = new RefDynamicArrayOfRValue(1000);
        for (int i = 0; i < 1000; ++i) StoreObject(&arr->items[i], arr, NewSmallStruct());
        if (rooted) GC_AddRoot(arr);
        arrays.push_back(arr);
    }
    return arrays;
}

// One step of a young pass over 1M live objects (nothing promotes them, so every pass covers all).
// Mark steps are those that return with the pass still in progress (marking, or marking finished
// past the deadline with the sweep left to the next step); the final step is the one that sweeps.
// Every step is also measured in processor time of this thread: a step whose elapsed time is far
// above its processor time waited for the core (another process ran), one whose processor time is
// long did the work itself. The longest step is broken down: its phase with the most time, that
// phase's work, and the page faults and involuntary switches the step met. `churn` structs are made
// and dropped between steps (untimed), as a running game makes garbage.
void StepBenchmark(benchmark::State& state, int churn = 0)
{
    GC_SetTargetFrameTime(100);
    GC_CollectPass(0, 0, true);  // settle: one complete pass
    std::vector<int64_t> markSteps, lastSteps, allSteps, allCpu, gaps, control, margins;
    int64_t worstNs = -1;
    GCStepProfile worstProfile{};
    int64_t worstCpuNs = 0, worstMinor = 0, worstMajor = 0, worstSwitches = 0;
    int frame = 1;
    for (auto _ : state) {
        rusage r0{}, r1{};
        getrusage(RUSAGE_THREAD, &r0);
        const int64_t c0 = ThreadCpuNs();
        const int64_t t0 = NowNs();
        const bool done = GC_CollectPass(0, frame, false);
        const int64_t dt = NowNs() - t0;
        const int64_t cpu = ThreadCpuNs() - c0;
        getrusage(RUSAGE_THREAD, &r1);
        allCpu.push_back(cpu);
        allSteps.push_back(dt);
        GCStepProfile profile{};
        GC_GetStepProfile(&profile);
        gaps.push_back(profile.longestGap * 1000);
        margins.push_back(profile.margin * 1000);
        state.PauseTiming();
        control.push_back(ControlWorkNs());
        for (int i = 0; i < churn; ++i) NewSmallStruct();
        state.ResumeTiming();
        (done ? lastSteps : markSteps).push_back(dt);
        if (dt > worstNs) {
            worstNs = dt;
            worstCpuNs = cpu;
            worstProfile = profile;
            worstMinor = r1.ru_minflt - r0.ru_minflt;
            worstMajor = r1.ru_majflt - r0.ru_majflt;
            worstSwitches = r1.ru_nivcsw - r0.ru_nivcsw;
        }
        if (done) ++frame;
    }
    auto stat = [](std::vector<int64_t>& v, double q) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return static_cast<double>(v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))]) / 1000.0;
    };
    state.counters["step_p50_us"] = stat(allSteps, 0.5);
    state.counters["step_p99_us"] = stat(allSteps, 0.99);
    state.counters["step_max_us"] = stat(allSteps, 1.0);
    state.counters["mark_step_p50_us"] = stat(markSteps, 0.5);
    state.counters["mark_step_p99_us"] = stat(markSteps, 0.99);
    // Against the per-frame target: 1.0 is a step that keeps exactly to its budget.
    state.counters["step_p99_to_budget"] = stat(allSteps, 0.99) / 100.0;
    state.counters["final_step_p50_us"] = stat(lastSteps, 0.5);
    state.counters["final_step_max_us"] = stat(lastSteps, 1.0);
    // Every step in processor time of this thread: what the step costs when no other process takes
    // the core from it (on a busy machine the elapsed times above include such waits).
    state.counters["step_cpu_p99_us"] = stat(allCpu, 0.99);
    state.counters["step_cpu_max_us"] = stat(allCpu, 1.0);
    int worstPhase = 0;
    for (int p = 1; p < GC_STEP_PHASES; ++p)
        if (worstProfile.micros[p] > worstProfile.micros[worstPhase]) worstPhase = p;
    // The longest stretch without a clock read inside a step: p99 over the steps, and in the longest.
    state.counters["step_gap_p50_us"] = stat(gaps, 0.5);
    state.counters["step_gap_p99_us"] = stat(gaps, 0.99);
    state.counters["worst_step_gap_us"] = static_cast<double>(worstProfile.longestGap);
    // How far before the end of the budget the steps stopped working (learnt from their overruns).
    state.counters["margin_p50_us"] = stat(margins, 0.5);
    state.counters["margin_max_us"] = stat(margins, 1.0);
    // The control's spread: how much longer than its median the machine made a fixed piece of work.
    const double controlMedian = stat(control, 0.5);
    state.counters["control_p50_us"] = controlMedian;
    state.counters["control_p99_over_p50_us"] = stat(control, 0.99) - controlMedian;
    state.counters["control_max_over_p50_us"] = stat(control, 1.0) - controlMedian;
    state.counters["worst_step_cpu_us"] = static_cast<double>(worstCpuNs) / 1000.0;
    state.counters["worst_step_phase"] = worstPhase;  // GCStepPhase
    state.counters["worst_step_phase_us"] = static_cast<double>(worstProfile.micros[worstPhase]);
    state.counters["worst_step_phase_work"] = static_cast<double>(worstProfile.work[worstPhase]);
    state.counters["worst_step_minor_faults"] = static_cast<double>(worstMinor);
    state.counters["worst_step_major_faults"] = static_cast<double>(worstMajor);
    state.counters["worst_step_preempted"] = static_cast<double>(worstSwitches);
    state.counters["steps_per_pass"] =
        lastSteps.empty() ? 0.0 : static_cast<double>(markSteps.size() + lastSteps.size()) / static_cast<double>(lastSteps.size());
}

void BM_GC_IncrementalStep_1MLive(benchmark::State& state)
{
    std::vector<RefDynamicArrayOfRValue*> roots = BuildStructGraph(true);
    StepBenchmark(state);
    for (RefDynamicArrayOfRValue* a : roots) GC_RemoveRoot(a);
    GC_FullCollect();
}
BENCHMARK(BM_GC_IncrementalStep_1MLive)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// The same with the collector thread, as the program runs, and Arg structs of garbage made between
// steps: the sweep hands batches to the thread. The mark quota grows with the allocation: a step
// marks at least three times the objects made per step (smoothed) before it reads the clock, so at
// 1,000 a step it runs past the budget by that rule.
void BM_GC_IncrementalStep_1MLiveThreadChurn(benchmark::State& state)
{
    GC_StartThread();
    GC_SetThreadWanted(true);
    std::vector<RefDynamicArrayOfRValue*> roots = BuildStructGraph(true);
    StepBenchmark(state, static_cast<int>(state.range(0)));
    for (RefDynamicArrayOfRValue* a : roots) GC_RemoveRoot(a);
    GC_FullCollect();
    GC_StopThread();
}
BENCHMARK(BM_GC_IncrementalStep_1MLiveThreadChurn)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// The same steps with the 1M structs held by one ds list: the list is marked a slice at a time like
// an array, so no step marks the whole list.
void BM_GC_IncrementalStep_1MInDsList(benchmark::State& state)
{
    auto* list = new CDS_List();
    for (int i = 0; i < kObjects; ++i) {
        RValue v{};
        v.obj = NewSmallStruct();
        v.kind = KIND_OBJECT;
        list->Add(&v);
    }
    StepBenchmark(state);
    delete list;
    GC_FullCollect();
}
BENCHMARK(BM_GC_IncrementalStep_1MInDsList)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// Full collection of 1M unreachable small structs (one member each). Arg: collector thread on.
// With the thread, the time is the main thread's share; the thread's freeing is drained untimed.
void BM_GC_FullCollect_1MStructs(benchmark::State& state)
{
    const bool threaded = state.range(0) != 0;
    if (threaded) GC_StartThread();
    GC_SetThreadWanted(threaded);
    GC_FullCollect();  // takes up the thread setting
    int64_t collectNs = 0, allocNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int64_t a0 = NowNs();
        for (int i = 0; i < kObjects; ++i) NewSmallStruct();
        allocNs += NowNs() - a0;
        state.ResumeTiming();
        const int64_t t0 = NowNs();
        GC_Collect(GC_NUM_GENERATIONS - 1);
        collectNs += NowNs() - t0;
        state.PauseTiming();
        GC_DrainThread();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(kObjects) * static_cast<double>(state.iterations());
    state.counters["collect_ns_per_object"] = static_cast<double>(collectNs) / n;
    state.counters["alloc_ns_per_object"] = static_cast<double>(allocNs) / n;
    GC_StopThread();
    GC_SetThreadWanted(true);
}
BENCHMARK(BM_GC_FullCollect_1MStructs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// Full collection of 1000 arrays holding 1M one-element arrays, all unreachable.
void BM_GC_FullCollect_ArrayGraph1M(benchmark::State& state)
{
    GC_SetThreadWanted(false);
    GC_FullCollect();
    int64_t collectNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int a = 0; a < kObjects / 1000; ++a) {
            auto* outer = new RefDynamicArrayOfRValue(1000);
            for (int i = 0; i < 1000; ++i) {
                auto* inner = new RefDynamicArrayOfRValue(1);
                Array_IncRef(inner);
                outer->items[i].arr = inner;
                outer->items[i].flags = 0;
                outer->items[i].kind = KIND_ARRAY;
                GC_WriteBarrier(outer, inner);
            }
        }
        state.ResumeTiming();
        const int64_t t0 = NowNs();
        GC_Collect(GC_NUM_GENERATIONS - 1);
        collectNs += NowNs() - t0;
    }
    state.counters["collect_ns_per_object"] =
        static_cast<double>(collectNs) / (static_cast<double>(kObjects + kObjects / 1000) * static_cast<double>(state.iterations()));
    GC_SetThreadWanted(true);
}
BENCHMARK(BM_GC_FullCollect_ArrayGraph1M)->Unit(benchmark::kMillisecond)->Iterations(5);

// The comparison: new and delete of 1M objects of the struct's size plus its member storage
// (a variable map of 8 entries and one 16-byte cell), and of the array's size plus a 16-byte block.
template <size_t ObjectSize, size_t ExtraA, size_t ExtraB>
void NewDelete(benchmark::State& state)
{
    struct Obj {
        alignas(16) unsigned char bytes[ObjectSize];
    };
    struct A {
        alignas(16) unsigned char bytes[ExtraA];
    };
    struct B {
        alignas(16) unsigned char bytes[ExtraB];
    };
    std::vector<Obj*> objs(kObjects);
    std::vector<A*> as(kObjects);
    std::vector<B*> bs(kObjects);
    const int64_t t0 = NowNs();
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            objs[static_cast<size_t>(i)] = new Obj;
            as[static_cast<size_t>(i)] = ExtraA ? new A : nullptr;
            bs[static_cast<size_t>(i)] = new B;
        }
        benchmark::DoNotOptimize(objs.data());
        for (int i = 0; i < kObjects; ++i) {
            delete objs[static_cast<size_t>(i)];
            delete as[static_cast<size_t>(i)];
            delete bs[static_cast<size_t>(i)];
        }
    }
    state.counters["new_delete_ns_per_object"] =
        static_cast<double>(NowNs() - t0) / (static_cast<double>(kObjects) * static_cast<double>(state.iterations()));
}

void BM_NewDelete_1MStructSized(benchmark::State& state)
{
    NewDelete<sizeof(QZObjectBase), sizeof(HashMap) + 8 * sizeof(HashMap::Entry), sizeof(RValue)>(state);
}
BENCHMARK(BM_NewDelete_1MStructSized)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NewDelete_1MArraySized(benchmark::State& state) { NewDelete<sizeof(RefDynamicArrayOfRValue), 0, sizeof(RValue)>(state); }
BENCHMARK(BM_NewDelete_1MArraySized)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
