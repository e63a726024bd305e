// The per-step input update (IO_Update) with four standard pads connected and 20 keys changing each
// step (ten go down, ten come up, through the window's event queue), a mouse move and a typed
// character, against the least work any fold of that state must do: copying the three 256-byte
// key tables and reading four pad records into float arrays. Goal: below 2 us per step.
// At exit the two times and their ratio (update / least work) are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "input/gamepad.h"
#include "input/io.h"
#include "platform/pads/pads.h"
#include "platform/pads/scripted_pads.h"
#include "platform/window/window.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
    double update = 0, least = 0;
    ~Times()
    {
        if (update <= 0 || least <= 0) return;
        std::printf("\ninput update with 4 pads and 20 keys: %.1f ns/step (goal below 2000); least work %.1f ns/step; ratio %.2fx\n",
                    update, least, update / least);
    }
} g_times;

double NsPerIteration(const benchmark::State& state, Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count() * 1e9 / static_cast<double>(state.iterations());
}

void QueueKeys(bool flip)
{
    for (int32_t i = 0; i < 20; ++i) {
        WindowEvent e{(i % 2 == 0) == flip ? WindowEventKind::kKeyDown : WindowEventKind::kKeyUp};
        e.code = 65 + i;
        Window_PushEvent(e);
    }
    WindowEvent move{WindowEventKind::kMouseMove};
    move.x = flip ? 10 : 20;
    move.y = 30;
    Window_PushEvent(move);
    WindowEvent typed{WindowEventKind::kChar};
    typed.code = flip ? 'a' : 8;
    Window_PushEvent(typed);
}

void BM_InputUpdate(benchmark::State& state)
{
    IO_ResetState();
    Pads_Open(PadsBackendKind::kScripted);
    XInput_Load(PadsBackendKind::kScripted);
    DInput_CreatePadPool();
    DInput_Init(true);
    IO_Init();
    for (int user = 0; user < kPadUsers; ++user) PadsScripted_PlugIn(user);
    IO_Update();
    PadState pad;
    pad.buttons = PAD_BUTTON_A;
    pad.thumbLX = 1000;
    bool flip = false;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        flip = !flip;
        QueueKeys(flip);
        pad.leftTrigger = flip ? 200 : 0;
        PadsScripted_SetState(0, pad);
        IO_Update();
        benchmark::DoNotOptimize(IO_KeyPressed(65));
    }
    g_times.update = NsPerIteration(state, start);
    if (Gamepad_Count() != 12 || !Gamepad_Get(3)->IsConnected()) state.SkipWithError("pads not connected");
    IO_ResetState();
    Pads_Close();
    Window_ClearEvents();
}
BENCHMARK(BM_InputUpdate);

void BM_LeastFoldWork(benchmark::State& state)
{
    static uint8_t message[3][256], step[3][256];
    static float buttons[4][16], axes[4][4];
    PadState pads[4];
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        message[0][65] ^= 1;
        std::memcpy(step, message, sizeof step);
        std::memset(message[1], 0, 512);
        for (int p = 0; p < 4; ++p) {
            for (int b = 0; b < 16; ++b) buttons[p][b] = (pads[p].buttons >> b) & 1 ? 1.0f : 0.0f;
            axes[p][0] = pads[p].thumbLX * (1.0f / 32768);
            axes[p][1] = pads[p].thumbLY * (1.0f / 32768);
            axes[p][2] = pads[p].thumbRX * (1.0f / 32768);
            axes[p][3] = pads[p].thumbRY * (1.0f / 32768);
        }
        benchmark::DoNotOptimize(step);
        benchmark::DoNotOptimize(buttons);
        benchmark::DoNotOptimize(axes);
        benchmark::ClobberMemory();
    }
    g_times.least = NsPerIteration(state, start);
}
BENCHMARK(BM_LeastFoldWork);

}  // namespace
