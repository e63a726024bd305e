// The ds containers against the standard library on the same work:
// - ds_map_find_value over a map of 100,000 string keys and one of 100,000 real keys, against
//   std::unordered_map<std::string, double> and std::unordered_map<double, double> on the same keys
//   (present keys in a random order), through the built-in as scripts call it and through the
//   container's Find;
// - ds_list_add of 1,000,000 values and ds_list_find_value of each of the 1,000,000 positions in
//   turn (as a script walks a list), against std::vector<RValue> push_back and indexing with the
//   same value copies;
// - ds_grid_sort of a 1000 x 1000 grid of random reals by one column, against std::sort of the row
//   numbers by that column followed by moving the rows of a std::vector<double>.
// At exit the ratio (ours / standard, lower is better for ours) of each pair is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ref_string.h"
#include "data/ds.h"
#include "data/ds_builtins.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "script/builtins.h"

namespace {

// The names "1M" and "1000x1000" in the work strings below are written out by hand, so a change to
// the list or grid size must be made there too.
constexpr int kMapKeys = 100'000;
constexpr int kListItems = 1'000'000;
constexpr int kGridSide = 1000;

// Collects both sides of each comparison under one work name and prints them when the program
// ends. A pair with only one side measured, as when a filter leaves out the other run, still holds
// a 0 there and is skipped, which also avoids a division by zero.
struct Ratios {
    std::map<std::string, std::pair<double, double>> ns;  // work -> (ours, standard), best ns per op
    ~Ratios()
    {
        if (ns.empty()) return;
        std::printf("\nds time / standard library time, best runs (lower is better for ds):\n");
        for (auto& [work, t] : ns)
            if (t.first > 0 && t.second > 0)
                std::printf("  %-40s ds %8.2f ns/op  std %8.2f ns/op  ratio %.2fx\n", work.c_str(), t.first, t.second, t.first / t.second);
    }
    // The library may run one benchmark several times with different iteration counts, so the
    // lowest time is kept; 0 stands for "not measured yet". Results of 120, 90 and 95 ns leave 90.
    void Record(const std::string& work, bool ours, double nsPerOp)
    {
        double& best = ours ? ns[work].first : ns[work].second;
        if (best == 0 || nsPerOp < best) best = nsPerOp;
    }
} ratios;

// Times the loop body over the state's iterations and records ns per operation.
template <class Body>
void Timed(benchmark::State& state, const std::string& work, bool ours, int64_t opsPerIteration, Body&& body)
{
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body(state);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The total covers all iterations: 3 iterations of 100,000 look-ups in 0.03 s make 300,000
    // operations, so 100 ns each.
    const double ops = static_cast<double>(state.iterations()) * static_cast<double>(opsPerIteration);
    state.SetItemsProcessed(static_cast<int64_t>(ops));
    state.SetLabel(work + (ours ? " (ds)" : " (std)"));
    ratios.Record(work, ours, seconds * 1e9 / ops);
}

// The static initialiser fills the function table on the first call and does nothing later, so
// routines already looked up are not disturbed by a second clear.
void Registered()
{
    static const bool once = [] {
        Code_Function_Clear();
        DS_RegisterFunctions();
        return true;
    }();
    (void)once;
}

// Calls a built-in row directly, as compiled code does once it has resolved the name.
struct Builtin {
    explicit Builtin(const char* name)
    {
        // The table must be filled before the name is looked up in it.
        Registered();
        int32_t id = -1;
        Code_Function_Find(name, &id);
        Code_Function_GetRow(id, nullptr, &routine, nullptr);
    }
    // The null default is applied before the constructor's body runs, so it doesn't overwrite the
    // pointer stored by GetRow.
    BuiltinRoutine routine = nullptr;
};

RValue Real(double x)
{
    RValue v;
    v.flags = 0;
    RValue_FromReal(&v, x);
    return v;
}

// ---- maps --------------------------------------------------------------------------------------------

struct MapKeys {
    std::vector<std::string> texts;
    std::vector<double> reals;
    std::vector<int> order;  // a random order of the key positions
};

// Built once and shared by all map runs, so both sides look up the same keys in the same order.
// The fixed seed repeats the data from one program run to the next. Keys, reals and shuffle draw
// from one generator, so an added draw changes everything after it.
const MapKeys& Keys()
{
    static const MapKeys keys = [] {
        MapKeys k;
        std::mt19937_64 rng(11);
        std::uniform_real_distribution<double> real(-1e6, 1e6);
        for (int i = 0; i < kMapKeys; ++i) {
            // The position at the end keeps the texts distinct even when the random number
            // repeats: key_5_0 and key_5_1.
            k.texts.push_back("key_" + std::to_string(rng() % 1000000000) + "_" + std::to_string(i));
            k.reals.push_back(real(rng));
        }
        k.order.resize(kMapKeys);
        std::iota(k.order.begin(), k.order.end(), 0);
        std::shuffle(k.order.begin(), k.order.end(), rng);
        return k;
    }();
    return keys;
}

// range(0): 1 real keys, 0 string keys; range(1): 0 std, 1 the container's Find, 2 the built-in.
void BM_MapFind(benchmark::State& state)
{
    const bool realKeys = state.range(0) != 0;
    const int how = static_cast<int>(state.range(1));
    const MapKeys& k = Keys();
    // Only the direct Find runs get the suffix; the standard run records under the plain name,
    // which the built-in's run shares.
    const std::string work = std::string("ds_map_find_value ") + (realKeys ? "real" : "string") + " keys" + (how == 1 ? " (Find)" : "");
    if (how == 0) {
        std::unordered_map<std::string, double> texts;
        std::unordered_map<double, double> reals;
        // Both branches yield a double&, so the assignment goes into the chosen map and the other
        // stays empty.
        for (int i = 0; i < kMapKeys; ++i) (realKeys ? reals[k.reals[i]] : texts[k.texts[i]]) = i;
        auto body = [&](benchmark::State&) {
            double sum = 0;
            // Every key asked for was inserted above, so the iterator is used without a test
            // against end().
            for (int i : k.order) sum += realKeys ? reals.find(k.reals[i])->second : texts.find(k.texts[i])->second;
            benchmark::DoNotOptimize(sum);
        };
        Timed(state, work, false, kMapKeys, body);
        // Without this copy the "(Find)" row would have no standard time and would not be printed.
        ratios.ns[work + " (Find)"].second = ratios.ns[work].second;  // one standard run serves both
        return;
    }
    DS_Reset();
    CDS_Map* map = new CDS_Map();
    // The built-in gets the map by this index, as a script would, while the Find run uses the
    // pointer and so leaves out the index look-up and the argument passing.
    const int32_t index = g_DS.maps.Insert(map);
    std::vector<RValue> keys(kMapKeys);
    for (int i = 0; i < kMapKeys; ++i) {
        keys[i].flags = 0;
        if (realKeys) RValue_FromReal(&keys[i], k.reals[i]);
        else RValue_InitString(&keys[i], k.texts[i].c_str());
        const RValue v = Real(i);
        map->Add(&keys[i], &v);
    }
    static const Builtin findValue("ds_map_find_value");
    RValue args[2] = {Real(index), Real(0)};
    auto body = [&](benchmark::State&) {
        double sum = 0;
        for (int i : k.order) {
            if (how == 1) {
                sum += map->Find(&keys[i])->value.real;
            } else {
                RValue result = Real(0);
                // The argument only borrows the key: keys holds the strings until they are
                // destroyed after the timing. The values found are reals, so result needs no
                // destroy either.
                args[1] = keys[i];
                findValue.routine(result, nullptr, nullptr, 2, args);
                sum += result.real;
            }
        }
        benchmark::DoNotOptimize(sum);
    };
    Timed(state, work, true, kMapKeys, body);
    for (RValue& key : keys) RValue_Destroy(&key);
    DS_Reset();
}
BENCHMARK(BM_MapFind)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"real", "how"})->Unit(benchmark::kMillisecond);

// ---- lists ---------------------------------------------------------------------------------------------

// range(0): 0 std::vector, 1 ds_list; range(1): 0 add, 1 find_value.
void BM_List(benchmark::State& state)
{
    const bool ours = state.range(0) != 0;
    const bool find = state.range(1) != 0;
    const std::string work = find ? "ds_list_find_value 1M" : "ds_list_add 1M";
    std::vector<int32_t> positions(kListItems);
    std::iota(positions.begin(), positions.end(), 0);
    RValue text;
    text.flags = 0;
    RValue_InitString(&text, "value");
    // Every fourth value (0, 4, 8...) is the shared string, 250,000 in a million, so the copies
    // include string values as well as plain reals.
    auto valueOf = [&](int i) { return (i & 3) == 0 ? text : Real(i); };

    if (!ours) {
        std::vector<RValue> filled;
        // With find false the condition fails at once and filled stays empty; the add run builds
        // its own vector inside the body.
        for (int i = 0; find && i < kListItems; ++i) {
            RValue v = valueOf(i);
            filled.emplace_back();
            RValue_Copy(&filled.back(), &v);
        }
        auto body = [&](benchmark::State&) {
            if (find) {
                double sum = 0;
                for (int32_t p : positions) {
                    RValue out;
                    RValue_Copy(&out, &filled[p]);
                    sum += out.real;
                    RValue_Destroy(&out);
                }
                benchmark::DoNotOptimize(sum);
                return;
            }
            std::vector<RValue> v;
            // No reserve is made, so the vector's regrowth counts as part of adding.
            for (int i = 0; i < kListItems; ++i) {
                const RValue x = valueOf(i);
                v.emplace_back();
                RValue_Copy(&v.back(), &x);
            }
            // Releasing the values is inside the body, to match the Clear at the end of our add
            // body.
            for (RValue& x : v) RValue_Destroy(&x);
            benchmark::DoNotOptimize(v.data());
        };
        Timed(state, work, false, kListItems, body);
        for (RValue& x : filled) RValue_Destroy(&x);
    } else {
        static const Builtin add("ds_list_add"), findValue("ds_list_find_value");
        DS_Reset();
        const int32_t index = g_DS.lists.Insert(new CDS_List);
        RValue args[2] = {Real(index), Real(0)};
        // Serves twice: as preparation outside the timing for find, and as the timed work for add.
        auto fill = [&] {
            for (int i = 0; i < kListItems; ++i) {
                RValue result = Real(0);
                args[1] = valueOf(i);
                add.routine(result, nullptr, nullptr, 2, args);
            }
        };
        if (find) fill();
        auto body = [&](benchmark::State&) {
            if (find) {
                double sum = 0;
                for (int32_t p : positions) {
                    RValue result = Real(0);
                    args[1] = Real(p);
                    findValue.routine(result, nullptr, nullptr, 2, args);
                    sum += result.real;
                    // One result in four is a string, so each must be released, as the vector's
                    // loop does with out.
                    RValue_Destroy(&result);
                }
                benchmark::DoNotOptimize(sum);
                return;
            }
            fill();
            // Empties the list so that each iteration adds to an empty one; otherwise it would
            // grow by a million values a time.
            g_DS.lists.Find(index)->Clear();
        };
        Timed(state, work, true, kListItems, body);
        DS_Reset();
    }
    RValue_Destroy(&text);
}
BENCHMARK(BM_List)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"ds", "find"})->Unit(benchmark::kMillisecond);

// ---- grid sort -------------------------------------------------------------------------------------------

void BM_GridSort(benchmark::State& state)
{
    const bool ours = state.range(0) != 0;
    // Row-major: cell (x, y) is at y * 1000 + x, so column 17 of row 2 is number 2017.
    std::vector<double> numbers(static_cast<size_t>(kGridSide) * kGridSide);
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> real(0, 1);
    for (double& x : numbers) x = real(rng);
    const int32_t column = 17;
    const std::string work = "ds_grid_sort 1000x1000";
    if (ours) {
        CDS_Grid grid(kGridSide, kGridSide);
        auto body = [&](benchmark::State& s) {
            s.PauseTiming();
            // Sort works in place, so the random order is written back before each iteration;
            // otherwise later ones would sort rows already in order.
            for (int32_t y = 0; y < kGridSide; ++y)
                for (int32_t x = 0; x < kGridSide; ++x) RValue_FromReal(grid.CellAt(x, y), numbers[static_cast<size_t>(y) * kGridSide + x]);
            s.ResumeTiming();
            grid.Sort(column, true);
            benchmark::DoNotOptimize(grid.CellAt(0, 0));
        };
        // A whole sort counts as one operation, so the printed ns/op is the time of a full sort.
        Timed(state, work, true, 1, body);
    } else {
        std::vector<double> cells(numbers.size()), sorted(numbers.size());
        std::vector<int32_t> rows(kGridSide);
        auto body = [&](benchmark::State& s) {
            s.PauseTiming();
            cells = numbers;
            s.ResumeTiming();
            // rows still holds the last iteration's permutation and must start again from 0, 1,
            // 2...
            std::iota(rows.begin(), rows.end(), 0);
            std::sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
                return cells[static_cast<size_t>(a) * kGridSide + column] < cells[static_cast<size_t>(b) * kGridSide + column];
            });
            // rows[j] is the old number of the row that goes to place j: column values 0.5, 0.2,
            // 0.9 give rows 1, 0, 2, so old row 1 is copied first. A second buffer is needed
            // because copying in place would overwrite rows not yet moved.
            for (int32_t j = 0; j < kGridSide; ++j)
                std::copy_n(&cells[static_cast<size_t>(rows[j]) * kGridSide], kGridSide, &sorted[static_cast<size_t>(j) * kGridSide]);
            // Exchanges the buffers without copying, leaving the sorted rows in cells; both keep
            // their full size for the next iteration.
            cells.swap(sorted);
            benchmark::DoNotOptimize(cells.data());
        };
        Timed(state, work, false, 1, body);
    }
}
BENCHMARK(BM_GridSort)->Arg(0)->Arg(1)->ArgName("ds")->Unit(benchmark::kMillisecond);

}  // namespace
