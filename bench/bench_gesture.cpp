// The gesture step (Gesture_Step) with ten fingers down on a clock that moves 1/60 s a step: resting
// (ten drags that post nothing, and the 45 pairs looked at for pinch and rotate), and dragging
// (ten dragging events a step, each with its map made and destroyed: the run fails unless every
// step posts exactly those ten), beside a game with no gesture event, whose step must cost next to
// nothing. Goal: below 10 us a step with ten fingers. The dragging step's share that is the ds
// layer's (its ten event maps) is measured apart, through the same calls the step makes.
// The least work to compare with: storing ten samples a step into per-finger rings. At exit the
// times and their ratios to the least work are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "core/clock.h"
#include "data/ds.h"
#include "data/ds_native.h"
#include "input/gesture.h"
#include "input/gesture_internal.h"
#include "input/io.h"
#include "platform/window/window.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
    double resting = 0, dragging = 0, none = 0, least = 0, maps = 0;
    ~Times()
    {
        if (least <= 0) return;
        std::printf(
            "\ngesture step, ten fingers resting: %.1f ns/step, dragging: %.1f ns/step, of which their ten event maps %.1f ns "
            "(goal below 10000); no gesture event: %.1f ns/step; least work %.1f ns/step; ratios %.1fx, %.1fx\n",
            resting, dragging, maps, none, least, resting / least, dragging / least);
    }
} g_times;

double NsPerIteration(const benchmark::State& state, Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count() * 1e9 / static_cast<double>(state.iterations());
}

int64_t g_now = 0;
int64_t Now() { return g_now; }
int32_t g_objects = 1;
int32_t CountObjects() { return g_objects; }
// The events posted, and of them the dragging events.
int64_t g_posted = 0, g_dragging = 0;
void Dispatch(int32_t kind, int32_t, const std::vector<int32_t>&)
{
    ++g_posted;
    if (kind == GESTURE_DRAGGING) ++g_dragging;
}

// Ten fingers down, 40 pixels apart, for 0.2 s: each is a drag by then.
void PutTenFingersDown()
{
    Window_ClearEvents();
    IO_ResetState();
    IO_Init();
    g_now = 1000000;
    Timer_SetTimeSource(Now);
    GestureWorld world;
    world.countObjects = CountObjects;
    world.dispatchEvent = Dispatch;
    Gesture_SetWorld(world);
    IO_Update();  // the first step after a reset drops what came before it
    IO_OnMouseMove(20, 100);
    IO_OnMouseDown(1, 20, 100);
    for (int32_t d = 1; d < GESTURE_MAX_FINGERS; ++d) IO_OnTouch(d, true, 20 + 40 * d, 100);
    IO_Update();
    for (int i = 0; i < 12; ++i) {
        g_now += 16667;
        Gesture_Step();
    }
}

void TakeDown()
{
    Gesture_Shutdown();
    Gesture_SetWorld({});
    IO_ResetState();
    Timer_SetTimeSource(nullptr);
    DS_Reset();
}

void Run(benchmark::State& state, int32_t pixelsPerStep, double* out)
{
    PutTenFingersDown();
    int32_t y = 100;
    const auto step = [&] {
        g_now += 16667;
        if (pixelsPerStep != 0) {
            y = y > 400 ? 100 : y + pixelsPerStep;
            for (int32_t d = 0; d < GESTURE_MAX_FINGERS; ++d) IO_SetRawMouse(d, 20 + 40 * d, y);
        }
        Gesture_Step();
    };
    step();  // a drag that had not begun posts its start here, outside the timed steps
    g_posted = g_dragging = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) step();
    *out = NsPerIteration(state, start);
    const int64_t steps = static_cast<int64_t>(state.iterations());
    if (Gesture_RecogniserCount() != GESTURE_MAX_FINGERS) state.SkipWithError("the fingers are not followed");
    if (pixelsPerStep == 0 && g_posted != 0) state.SkipWithError("resting fingers posted events");
    if (pixelsPerStep != 0 && (g_dragging != GESTURE_MAX_FINGERS * steps || g_posted != g_dragging))
        state.SkipWithError("a dragging step did not post exactly ten dragging events");
    TakeDown();
}

void BM_GestureStepTenFingersResting(benchmark::State& state) { Run(state, 0, &g_times.resting); }
BENCHMARK(BM_GestureStepTenFingersResting);

void BM_GestureStepTenFingersDragging(benchmark::State& state) { Run(state, 3, &g_times.dragging); }
BENCHMARK(BM_GestureStepTenFingersDragging);

void BM_GestureStepNoGestureEvent(benchmark::State& state)
{
    g_objects = 0;
    PutTenFingersDown();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        g_now += 16667;
        Gesture_Step();
    }
    g_times.none = NsPerIteration(state, start);
    if (Gesture_HistoryCount() != 0) state.SkipWithError("histories made without gesture events");
    TakeDown();
    g_objects = 1;
}
BENCHMARK(BM_GestureStepNoGestureEvent);

// What the dragging step spends on its events' maps alone: ten maps of the dragging event's 20 real
// entries made as the step makes them (Gesture_NewMap, with keys made once and shared) and
// destroyed as the next step destroys them (under the ds lock).
void BM_GestureTenEventMaps(benchmark::State& state)
{
    static const char* const kKeys[] = {"gesture",      "touch",        "posX",         "posY",          "rawposX",
                                        "rawposY",      "guiposX",      "guiposY",      "diffX",         "diffY",
                                        "rawdiffX",     "rawdiffY",     "guidiffX",     "guidiffY",      "rawstartposX",
                                        "rawstartposY", "guistartposX", "guistartposY", "viewstartposX", "viewstartposY"};
    DsMapEntryInit entries[20];
    for (int i = 0; i < 20; ++i) entries[i] = {kKeys[i], static_cast<double>(i)};
    int32_t maps[GESTURE_MAX_FINGERS];
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        for (int32_t& m : maps) m = Gesture_NewMap(entries, 20);
        for (int32_t m : maps) {
            DsMutexLock lock;
            DS_DestroyMap(m);
        }
    }
    g_times.maps = NsPerIteration(state, start);
    DS_Reset();
}
BENCHMARK(BM_GestureTenEventMaps);

void BM_GestureLeastWork(benchmark::State& state)
{
    struct Sample {
        int64_t time;
        int32_t x, y;
        float ix, iy;
    };
    static Sample rings[GESTURE_MAX_FINGERS][64];
    int32_t write = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        g_now += 16667;
        for (int32_t d = 0; d < GESTURE_MAX_FINGERS; ++d) {
            const int32_t x = IO_GetRawMouseX(d), y = IO_GetRawMouseY(d);
            rings[d][write] = {g_now, x, y, static_cast<float>(x) / 96, static_cast<float>(y) / 96};
        }
        write = (write + 1) % 64;
        benchmark::DoNotOptimize(rings);
        benchmark::ClobberMemory();
    }
    g_times.least = NsPerIteration(state, start);
}
BENCHMARK(BM_GestureLeastWork);

}  // namespace
