// The whole game as the route's recording plays it (tests/game/route/orvandel.rec), from the first
// step, set up as the whole-game test sets it up (GameRun: the null GPU, the manual audio output
// pumped one tick per step, the clock of one step per frame, the pinned seed, a fresh save area).
// The time is that of the steps alone; the counters give the steps a second of the whole run and
// of each room it plays (all its stays summed, with its steps in one run; by the main thread's
// processor time, which other work on a shared machine leaves alone, with the wall-clock figures
// beside them), each room's median step (its steady work, without the once-a-game work of a first
// stay, such as a track opened or a texture page decoded when first drawn), and, per room, what
// the collector holds: the most live objects of any of its steps, the youngest generation's
// objects and remembered-set entries at the end of its last stay, and the objects the collector
// marked per step.
// The figures the collector's goal reads (no room slows as the game goes on, and what the game
// drops is let go): each stage's median step against the first stage's, the slowest of those
// ratios, and the live objects of the ending against the title's. (Rooms are not compared by their
// steps a second: the title's 366 steps and the once-a-game work of short stays make that swing
// from run to run.)
//
// To profile one room alone: ORV_PERF_ROOM=<room> ORV_PERF_FIFO=<fifo> with the run under
// `perf record -D -1 --control=fifo:<fifo>`: the replay enables perf while that room plays and
// disables it when it is left or the recording ends. To count its instructions:
// ORV_CALLGRIND_ROOM=<room> with the run under `valgrind --tool=callgrind --instr-atstart=no`: the
// counts cover the room's first stay, and the process ends as it is left (or as the recording
// ends, for the ending's room).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_verdict.h"
#include "core/gc.h"
#include "input/input_recorder.h"
#include "support/game_run.h"
#include "world/rooms/room.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ORV_BENCH_CALLGRIND 1
#endif

namespace {

constexpr const char* kRecording = "orvandel.rec";
constexpr int32_t kTitleRoom = 2, kEndingRoom = 16;
// The stage rooms: stage 0 to stage 9.
constexpr int32_t kFirstStageRoom = 6, kLastStageRoom = 15;

struct RoomTime {
    int64_t steps = 0;
    double seconds = 0;
    double processor = 0;      // seconds of the main thread's processor time
    int32_t mostLive = 0;      // live objects after its fullest step
    int32_t youngObjects = 0;  // generation 0 after its last step
    int32_t youngRemembered = 0;
    int64_t marked = 0;                 // objects and references the collector's steps marked
    std::vector<double> stepProcessor;  // each step's processor seconds, for the median
};

// Turns a waiting perf on while the chosen room plays (see the top of the file).
class PerfRoomControl {
public:
    PerfRoomControl()
    {
        const char* fifo = std::getenv("ORV_PERF_FIFO");
        const char* room = std::getenv("ORV_PERF_ROOM");
        if (fifo && room) control_ = std::fopen(fifo, "w"), room_ = std::atoi(room);
    }
    ~PerfRoomControl()
    {
        if (control_) std::fclose(control_);
    }
    void Entering(int32_t room)
    {
        if (!control_ || (room == room_) == on_) return;
        on_ = !on_;
        std::fputs(on_ ? "enable\n" : "disable\n", control_);
        std::fflush(control_);
    }

private:
    std::FILE* control_ = nullptr;
    int32_t room_ = -1;
    bool on_ = false;
};

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts the chosen room's instructions under callgrind (see the top of the file).
class CallgrindRoomControl {
public:
    CallgrindRoomControl()
    {
        const char* room = std::getenv("ORV_CALLGRIND_ROOM");
        if (room) room_ = std::atoi(room);
    }
    void Entering(int32_t room)
    {
        if (room_ < 0 || (room == room_) == on_) return;
        on_ = !on_;
#if defined(ORV_BENCH_CALLGRIND)
        if (on_) {
            CALLGRIND_START_INSTRUMENTATION;
            CALLGRIND_ZERO_STATS;
            return;
        }
        CALLGRIND_DUMP_STATS;
        CALLGRIND_STOP_INSTRUMENTATION;
        std::_Exit(0);
#endif
    }

private:
    int32_t room_ = -1;
    bool on_ = false;
};

// One run of the whole recording; false, with the benchmark told, when it cannot be played.
bool PlayRecording(benchmark::State& state, std::map<int32_t, RoomTime>& rooms, int64_t& steps, double& seconds)
{
    GameRun game;
    std::error_code ec;
    std::filesystem::create_directories(game.SaveArea(), ec);
    std::filesystem::copy_file(std::filesystem::path(ORV_ROUTE_DIR) / kRecording, game.SaveArea() / kRecording,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (!game.Failure().empty() || !IO_LoadInputPlayback(kRecording) || !IO_StartPlayback() || !game.StartGame()) {
        return BenchVerdict_Fail(state, game.Failure().empty() ? "the recording does not play" : game.Failure().c_str());
    }
    const int32_t total = IO_RecordedFrames();
    static PerfRoomControl perf;
    static CallgrindRoomControl callgrind;
    for (int32_t step = 1; step <= total; ++step) {
        const int32_t room = Room_CurrentIndex();
        perf.Entering(room);
        callgrind.Entering(room);
        const double startProcessor = ThreadSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (game.Run(1) != 1) {
            return BenchVerdict_Fail(state, ("the game ended at step " + std::to_string(step)).c_str());
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double tookProcessor = ThreadSeconds() - startProcessor;
        RoomTime& r = rooms[room];  // the step counts for the room it started in
        ++r.steps;
        r.seconds += took;
        r.processor += tookProcessor;
        r.stepProcessor.push_back(tookProcessor);
        GCStepProfile profile;
        GC_GetStepProfile(&profile);
        r.mostLive = std::max(r.mostLive, GC_LiveCount());
        r.marked += profile.work[GC_STEP_MARK];
        // The generation counts walk the collector's whole table: taken only where a stay ends (the
        // next step starts in another room, or the recording ends), so that no step plays on a
        // cache the benchmark's own bookkeeping has just swept.
        if (Room_CurrentIndex() != room || step == total) {
            GCStats stats;
            GC_GetStats(&stats);
            r.youngObjects = stats.objectsInGeneration[0];
            r.youngRemembered = stats.rememberedInGeneration[0];
        }
        seconds += took;
        ++steps;
    }
    perf.Entering(-1);  // the ending's room is never left: its profile ends with the recording
    callgrind.Entering(-1);
    // A run that no longer wins (a change to the game the recording was not made again for) would
    // time another game: it must end in the ending's room.
    if (Room_CurrentIndex() != kEndingRoom) {
        return BenchVerdict_Fail(state, ("the recording ends in room " + std::to_string(Room_CurrentIndex()) + ", not the ending").c_str());
    }
    return true;
}

void BM_WholeGameReplay(benchmark::State& state)
{
    std::map<int32_t, RoomTime> rooms;
    int64_t steps = 0;
    double seconds = 0;
    for (auto _ : state) {
        double run = 0;
        if (!PlayRecording(state, rooms, steps, run)) return;
        seconds += run;
        state.SetIterationTime(run);
    }
    state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
    state.counters["steps_per_s"] = static_cast<double>(steps) / seconds;
    std::map<int32_t, double> medians;  // seconds of processor time
    for (auto& [room, t] : rooms) {
        const double rate = static_cast<double>(t.steps) / t.processor;
        const double wall = static_cast<double>(t.steps) / t.seconds;
        const std::string name = "room" + std::to_string(room);
        state.counters[name + "_steps_per_s"] = wall;
        state.counters[name + "_cpu_steps_per_s"] = rate;
        state.counters[name + "_steps"] = static_cast<double>(t.steps) / static_cast<double>(state.iterations());
        state.counters[name + "_live"] = t.mostLive;
        state.counters[name + "_gen0"] = t.youngObjects;
        state.counters[name + "_remembered0"] = t.youngRemembered;
        state.counters[name + "_marked_per_step"] = static_cast<double>(t.marked) / static_cast<double>(t.steps);
        const auto middle = t.stepProcessor.begin() + static_cast<std::ptrdiff_t>(t.stepProcessor.size() / 2);
        std::nth_element(t.stepProcessor.begin(), middle, t.stepProcessor.end());
        medians[room] = *middle;
        state.counters[name + "_median_step_us"] = *middle * 1e6;
    }
    // Each stage's median step against the first stage's: no stage should slow as the game goes on.
    // A route that skips a stage, or a first stage without a median, leaves the figures unread.
    for (int32_t room = kFirstStageRoom; room <= kLastStageRoom; ++room)
        if (!medians.count(room) || medians[room] <= 0) {
            BenchVerdict_Fail(state, ("the recording plays no steps in stage room " + std::to_string(room)).c_str());
            return;
        }
    const double first = medians[kFirstStageRoom];
    double slowest = 0;
    int32_t slowestStage = 0;
    std::string line = "whole game: stage median step against stage 0's:";
    for (int32_t room = kFirstStageRoom + 1; room <= kLastStageRoom; ++room) {
        const int32_t stage = room - kFirstStageRoom;
        const double ratio = medians[room] / first;
        state.counters["stage" + std::to_string(stage) + "_median_over_stage0"] = ratio;
        if (ratio > slowest) slowest = ratio, slowestStage = stage;
        char part[32];
        std::snprintf(part, sizeof part, " %d: %.2fx", stage, ratio);
        line += part;
    }
    state.counters["slowest_stage"] = slowestStage;
    state.counters["slowest_stage_median_over_stage0"] = slowest;
    const double liveRatio = static_cast<double>(rooms[kEndingRoom].mostLive) / static_cast<double>(std::max(1, rooms[kTitleRoom].mostLive));
    state.counters["live_ending_over_title"] = liveRatio;
    std::printf("\n%s; slowest stage %d at %.2fx; live objects at the ending %d against the title's %d (%.2fx)\n", line.c_str(),
                slowestStage, slowest, rooms[kEndingRoom].mostLive, rooms[kTitleRoom].mostLive, liveRatio);
}
BENCHMARK(BM_WholeGameReplay)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
