// The bytecode interpreter against the runtime calls compiled code makes for the same work:
//   - a loop of one million iterations adding 1 to a local (the loop counter a local too), run by
//     the interpreter, against the same loop over RValue locals through RValue_Less and
//     RValue_AddAssign;
//   - a loop of one million iterations calling a built-in with two arguments and keeping its
//     result in a local, against the same loop through Code_Function_CallByIndex.
// At exit the ratio (interpreter CPU time / compiled CPU time) of each pair is printed, with the
// interpreter's time per instruction (a plain switch interpreter runs such loops at 5-20 ns per
// instruction).
// BM_Interpreter_SelfArrays times the moving-sprite loop's kind of work on its own: over 1,000
// positions, self.xs[i] += self.vxs[i] and self.count += 1 (three element and two member accesses
// of self an iteration, the index a local), and reports the time per access of self.
// BM_Interpreter_InstanceMembers times a moving instance's: 1,000 times x += vx and y += vy on an
// instance (x and y its built-in variables, vx and vy its own: six accesses of self an iteration).
// BM_Interpreter_MovingSprites runs the bytecode of the moving-sprites benchmark's draw form over
// 1,000 positions: its Step event (the bounce of each position, kept in self arrays) and its Draw
// event (one call of a four-argument built-in per position, here one that does nothing), and
// reports the time per position.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <map>
#include <string>

#include "bytecode_loop.h"
#include "core/array.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/rvalue.h"
#include "core/value_compare.h"
#include "core/value_ops.h"
#include "core/variable_names.h"
#include "gamedata/bytecode.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/vm.h"
#include "script/vm_buffer.h"
#include "world/instances/builtin_variables.h"
#include "world/instances/instance.h"

namespace {

constexpr int kLoops = 1000000;

void BenchVmAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result.real = argc == 2 ? args[0].real + args[1].real : 0;
    result.kind = KIND_REAL;
}

// The built-in's row, registered when the function table does not hold it (other suites clear it).
int32_t BuiltinIndex()
{
    int32_t index = -1;
    if (!Code_Function_Find("bench_vm_add", &index) || index < 0) {
        Code_Function_Add("bench_vm_add", &BenchVmAdd, 2, false);
        Code_Function_Find("bench_vm_add", &index);
    }
    return index;
}

RValue Real(double x)
{
    RValue v;
    v.real = x;
    v.flags = 0;
    v.kind = KIND_REAL;
    return v;
}

// Loop bodies: locals 0 (the counter) and 1 (the sum). The loop's instructions are counted from
// "loop:" to "b loop".
const std::string kAddLoop = Bench_AddLoopLines(kLoops);
constexpr int kAddLoopInstructions = kBenchAddLoopInstructions;

const char* const kCallLoop = R"(
    push.d 0
    conv.d.v
    pop.v.v local.i
    push.d 0
    conv.d.v
    pop.v.v local.sum
loop:
    pushloc local.i
    push.d 1000000
    set.d.v lt
    bf done
    push.d 1
    conv.d.v
    pushloc local.sum
    call.i bench_vm_add 2
    pop.v.v local.sum
    pushloc local.i
    push.d 1
    add.d.v
    pop.v.v local.i
    b loop
done:
    pushloc local.sum
    ret.v
)";
constexpr int kCallLoopInstructions = 14;

CCode* Entry(const std::string& lines) { return Bench_BytecodeEntry(lines, "bench_vm"); }

// ---------------------------------------------------------------------------------------------
// Ratios

struct Ratios {
    std::map<std::string, std::map<bool, double>> ns;  // key -> {interpreter side?, ns per loop}
    std::map<std::string, int> instructions;
    ~Ratios()
    {
        if (ns.empty()) return;
        std::printf("\ninterpreter time / compiled runtime time (per loop iteration):\n");
        for (auto& [key, sides] : ns) {
            if (sides.size() != 2) continue;
            std::printf("  %-14s interpreter %7.2f ns  compiled %7.2f ns  ratio %.2fx  (%.2f ns per instruction)\n", key.c_str(),
                        sides[true], sides[false], sides[true] / sides[false], sides[true] / instructions[key]);
        }
    }
} g_ratios;

// The thread's CPU time in seconds: on a loaded machine wall time says more about the neighbours.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void Record(benchmark::State& state, const char* key, bool interpreter, double start)
{
    const double loops = static_cast<double>(state.iterations()) * kLoops;
    g_ratios.ns[key][interpreter] = (CpuSeconds() - start) * 1e9 / loops;
}

void RunInterpreter(benchmark::State& state, const std::string& lines, const char* key, int instructions)
{
    BuiltinIndex();
    VM_Init();
    VM_SetGameLocalCount(2);
    CCode* code = Entry(lines);
    RValue result = Real(0);
    const double start = CpuSeconds();
    for (auto _ : state) {
        VM_ExecCode(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(result);
    }
    Record(state, key, true, start);
    g_ratios.instructions[key] = instructions;
    if (result.real != kLoops) state.SkipWithError("the loop gave a wrong sum");
    RValue_Destroy(&result);
    delete code;
}

void BM_Interpreter_AddToLocal(benchmark::State& state) { RunInterpreter(state, kAddLoop, "add to local", kAddLoopInstructions); }
BENCHMARK(BM_Interpreter_AddToLocal)->Unit(benchmark::kMillisecond);

void BM_Compiled_AddToLocal(benchmark::State& state)
{
    const RValue limit = Real(kLoops), one = Real(1);
    const double start = CpuSeconds();
    for (auto _ : state) {
        RValue i = Real(0), sum = Real(0);
        while (RValue_Less(&i, &limit)) {
            RValue_AddAssign(&sum, &one);
            RValue_AddAssign(&i, &one);
        }
        benchmark::DoNotOptimize(sum);
    }
    Record(state, "add to local", false, start);
}
BENCHMARK(BM_Compiled_AddToLocal)->Unit(benchmark::kMillisecond);

void BM_Interpreter_CallBuiltin(benchmark::State& state) { RunInterpreter(state, kCallLoop, "call built-in", kCallLoopInstructions); }
BENCHMARK(BM_Interpreter_CallBuiltin)->Unit(benchmark::kMillisecond);

void BM_Compiled_CallBuiltin(benchmark::State& state)
{
    const int32_t index = BuiltinIndex();
    const RValue limit = Real(kLoops), one = Real(1);
    const double start = CpuSeconds();
    for (auto _ : state) {
        RValue i = Real(0), sum = Real(0), result = Real(0);
        RValue* args[2] = {&sum, const_cast<RValue*>(&one)};
        while (RValue_Less(&i, &limit)) {
            Code_Function_CallByIndex(nullptr, nullptr, result, 2, index, args);
            RValue_Assign(&sum, &result);
            RValue_AddAssign(&i, &one);
        }
        benchmark::DoNotOptimize(sum);
    }
    Record(state, "call built-in", false, start);
}
BENCHMARK(BM_Compiled_CallBuiltin)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Member and element access of self

constexpr int kPositions = 1000;
constexpr int kSelfAccesses = 5;  // an iteration: three element accesses, two member accesses

std::string PositionLoop(const std::string& body)
{
    const std::string n = std::to_string(kPositions);
    return "push.d 0\nconv.d.v\npop.v.v local.i\nloop:\npushloc local.i\npush.d " + n + "\nset.d.v lt\nbf done\n" + body +
           "pushloc local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb loop\ndone:\nexit.i\n";
}

// Locals by their order of first use, the variables of self by their names' ids, built-ins by name.
CCode* SelfEntry(const std::string& lines, QZObjectBase* self, const char* name = "bench_vm_self")
{
    gamedata::Bytecode b = gamedata::Assemble(lines);
    std::map<std::string, int32_t> locals;
    gamedata::LinkBytecode(
        b,
        [&](const std::string& variable, int32_t kind) {
            if (kind == -1) return Code_Variable_FindOrAdd(self, variable.c_str());
            return locals.emplace(variable, static_cast<int32_t>(locals.size())).first->second;
        },
        [](const std::string& function) {
            int32_t index = -1;
            Code_Function_Find(function.c_str(), &index);
            return index;
        });
    auto* code = new CCode(1 << 20, 0);
    code->name = name;
    code->codeWords = VMBuffer_Copy(b.bytes.data(), static_cast<int32_t>(b.bytes.size()));
    code->localCount = 2;
    return code;
}

// Runs `create` once, then the entries of `step` (loops over the positions) in turn as the timed
// work, with self; reports the processor time per unit (an access of self, a sprite) as `counter`.
// Returns the steps run.
int64_t TimeSelfSteps(benchmark::State& state, CCode* create, std::initializer_list<CCode*> step, QZObjectBase* self, int unitsPerPosition,
                      const char* counter = "ns_per_access")
{
    RValue result = Real(0);
    VM_ExecCode(create, self, nullptr, &result, nullptr, 0, nullptr);
    int64_t steps = 0;
    const double start = CpuSeconds();
    for (auto _ : state) {
        for (CCode* code : step) VM_ExecCode(code, self, nullptr, &result, nullptr, 0, nullptr);
        ++steps;
    }
    state.counters[counter] = (CpuSeconds() - start) * 1e9 / (static_cast<double>(steps) * kPositions * unitsPerPosition);
    RValue_Destroy(&result);
    return steps;
}

void BM_Interpreter_SelfArrays(benchmark::State& state)
{
    VM_Init();
    VM_SetGameLocalCount(2);
    QZObjectBase* self = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    const std::string at = "pushloc local.i\nconv.v.i\n";
    CCode* create =
        SelfEntry(PositionLoop("pushloc local.i\n" + at + "pop.v.v self.xs[]\npush.d 1\nconv.d.v\n" + at + "pop.v.v self.vxs[]\n"), self);
    CCode* step = SelfEntry("push.d 0\nconv.d.v\npop.v.v self.count\n" +
                                PositionLoop(at + "push.v self.xs[]\n" + at + "push.v self.vxs[]\nadd.v.v\n" + at +
                                             "pop.v.v self.xs[]\npush.v self.count\npush.d 1\nadd.d.v\npop.v.v self.count\n"),
                            self);
    const int64_t steps = TimeSelfSteps(state, create, {step}, self, kSelfAccesses);
    // Every step moved each position by one: the last holds its index plus the steps.
    const int32_t xs = Code_Variable_FindOrAdd(self, "xs"), count = Code_Variable_FindOrAdd(self, "count");
    const RValue* cell = self->FindOwnVarRef(xs);
    const RValue* counted = self->FindOwnVarRef(count);
    if (!cell || RValue_GetKind(cell) != KIND_ARRAY || !cell->arr || cell->arr->length != kPositions ||
        cell->arr->items[kPositions - 1].real != kPositions - 1 + static_cast<double>(steps) || !counted || counted->real != kPositions)
        state.SkipWithError("the loop moved the positions wrongly");
    delete create;
    delete step;
    self->Destroy(false);
}
BENCHMARK(BM_Interpreter_SelfArrays)->Unit(benchmark::kMicrosecond);

constexpr int kInstanceAccesses = 6;  // an iteration: x, vx, x, y, vy, y

void BM_Interpreter_InstanceMembers(benchmark::State& state)
{
    VM_Init();
    VM_SetGameLocalCount(2);
    BuiltinVariables_Init();
    auto* inst = new CInstance(CInstance::NextId(), 0);
    GC_AddRoot(inst);
    QZObjectBase* self = reinterpret_cast<QZObjectBase*>(inst);
    CCode* create = SelfEntry("push.d 1\nconv.d.v\npop.v.v self.vx\npush.d 0.5\nconv.d.v\npop.v.v self.vy\nexit.i\n", self);
    const std::string axis[2][2] = {{"x", "vx"}, {"y", "vy"}};
    std::string body;
    for (const auto& [p, v] : axis) body += "push.v self." + p + "\npush.v self." + v + "\nadd.v.v\npop.v.v self." + p + "\n";
    CCode* step = SelfEntry("push.d 0\nconv.d.v\npop.v.v self.x\npush.d 0\nconv.d.v\npop.v.v self.y\n" + PositionLoop(body), self);
    TimeSelfSteps(state, create, {step}, self, kInstanceAccesses);
    // Every step starts at the origin and moves the instance 1,000 times by (1, 0.5).
    if (inst->x != kPositions || inst->y != kPositions / 2) state.SkipWithError("the loop moved the instance wrongly");
    delete create;
    delete step;
    GC_RemoveRoot(inst);
    BuiltinVariables_Free();
}
BENCHMARK(BM_Interpreter_InstanceMembers)->Unit(benchmark::kMicrosecond);

// The draw form's events as the moving-sprites benchmark writes them (positions in 0 .. 944 x 0 ..
// 704), with the draw call going to a built-in that does nothing.
void BenchVmDraw(RValue& result, CInstance*, CInstance*, int, RValue*) { result.kind = KIND_UNDEFINED; }

std::string SpritesAxis(const std::string& p, const std::string& v, const std::string& max, const std::string& tag)
{
    auto get = [](const std::string& a) { return "pushloc local.i\nconv.v.i\npush.v self." + a + "[]\n"; };
    auto put = [](const std::string& a) { return "pushloc local.i\nconv.v.i\npop.v.v self." + a + "[]\n"; };
    return get(p) + get(v) + "add.v.v\npop.v.v local.n\npushloc local.n\npush.d 0\nset.d.v lt\nbt flip" + tag +
           "\npushloc local.n\npush.d " + max + "\nset.d.v gt\nbf keep" + tag + "\nflip" + tag + ":\n" + get(v) + "neg.v\n" + put(v) +
           get(p) + "pop.v.v local.n\nkeep" + tag + ":\npushloc local.n\n" + put(p);
}

void BM_Interpreter_MovingSprites(benchmark::State& state)
{
    VM_Init();
    VM_SetGameLocalCount(2);
    int32_t draw = -1;
    if (!Code_Function_Find("bench_vm_draw", &draw) || draw < 0) Code_Function_Add("bench_vm_draw", &BenchVmDraw, 4, false);
    QZObjectBase* self = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    const std::string n = std::to_string(kPositions);
    const std::string head = "push.d 0\nconv.d.v\npop.v.v local.i\nloop:\npushloc local.i\npush.d " + n + "\nset.d.v lt\nbf done\n";
    const std::string tail = "pushloc local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb loop\ndone:\nexit.i\n";
    auto store = [](const std::string& a) { return "pushloc local.i\nconv.v.i\npop.v.v self." + a + "[]\n"; };
    auto elem = [](const std::string& a) { return "pushloc local.i\nconv.v.i\npush.v self." + a + "[]\n"; };
    // Positions i * 0.9 and i * 0.7, velocities 1.5 and -2.5: some bounce every step.
    CCode* create = SelfEntry(head + "pushloc local.i\npush.d 0.9\nmul.d.v\n" + store("xs") + "pushloc local.i\npush.d 0.7\nmul.d.v\n" +
                                  store("ys") + "push.d 1.5\nconv.d.v\n" + store("vxs") + "push.d -2.5\nconv.d.v\n" + store("vys") + tail,
                              self, "bench_vm_sprites");
    CCode* step =
        SelfEntry(head + SpritesAxis("xs", "vxs", "944", "x") + SpritesAxis("ys", "vys", "704", "y") + tail, self, "bench_vm_sprites");
    CCode* drawCode =
        SelfEntry(head + elem("ys") + elem("xs") + "push.d 0\nconv.d.v\npush.d 0\nconv.d.v\ncall.i bench_vm_draw 4\npopz.v\n" + tail, self,
                  "bench_vm_sprites");
    TimeSelfSteps(state, create, {step, drawCode}, self, 1, "ns_per_sprite");
    // Every position stays inside its range.
    const RValue* xs = self->FindOwnVarRef(Code_Variable_FindOrAdd(self, "xs"));
    if (!xs || RValue_GetKind(xs) != KIND_ARRAY || !xs->arr || xs->arr->length != kPositions) state.SkipWithError("no positions");
    else
        for (int i = 0; i < kPositions; ++i)
            if (xs->arr->items[i].real < 0 || xs->arr->items[i].real > 944) state.SkipWithError("a position left its range");
    delete create;
    delete step;
    delete drawCode;
    self->Destroy(false);
}
BENCHMARK(BM_Interpreter_MovingSprites)->Unit(benchmark::kMicrosecond);

}  // namespace
