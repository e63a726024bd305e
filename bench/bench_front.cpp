// The front end's work in every frame of the game: o_input's Begin Step plus o_audio's End Step
// with the title music current (goal: under 3 us a frame), from the keyboard alone and with a pad
// plugged in (its stick, d-pad and buttons are then read besides the keys), beside a whole frame
// of an empty room.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_orvandel.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "input/gamepad.h"
#include "platform/pads/scripted_pads.h"
#include "ratio_report.h"
#include "shell/run.h"
#include "world/instances/instance_table.h"

using namespace game;

namespace {

constexpr int32_t kAudio = 57, kInput = 120;
constexpr double kTitleMusic = 55;
constexpr double kGoalNs = 3000;

const char* const kKeys[] = {"input + music, keys", "input + music, pad"};

RatioReport g_report("Front end (per frame)", "controllers", "empty room frame", [](const RatioReport& r) {
    for (const char* key : kKeys)
        if (const double ns = r.Get(key, true); ns > 0)
            std::printf("  o_input Begin Step + o_audio End Step (%s): %.0f ns a frame (goal %.0f)\n", key + 15, ns, kGoalNs);
});

// The pads as start-up makes them, on the scripted back end, with a pad in slot 0 when asked.
struct ScriptedPads {
    explicit ScriptedPads(bool plugged)
    {
        Pads_Open(PadsBackendKind::kScripted);
        XInput_Load(PadsBackendKind::kScripted);
        DInput_CreatePadPool();
        DInput_Init(true);
        if (plugged) PadsScripted_PlugIn(0);
    }
    ~ScriptedPads() { Pads_Close(); }
};

void BM_FrontEndEvents(benchmark::State& state)
{
    const bool plugged = state.range(0) != 0;
    BenchOrvandel game;
    ScriptedPads pads(plugged);
    game.Place(kInput, 0, 0);
    game.Place(kAudio, 0, 0);
    game.Start();
    Run_Tick();  // the pad is seen connected
    CInstance* input = Instance_FindById(200001);
    CInstance* audio = Instance_FindById(200002);
    const Code music(audio, audio);
    music.invoke(music[v_bgm_play], kTitleMusic);
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        mvl_Object_o_input_Step_1(input, input);
        mvl_Object_o_audio_Step_2(audio, audio);
    }
    g_report.Record(state, kKeys[plugged], true, start);
    if (Code(input, input)[v_cpad].real() != (plugged ? 0 : -1)) state.SkipWithError("the pad was not seen as it stands");
}
BENCHMARK(BM_FrontEndEvents)->Arg(0)->Arg(1);

void BM_EmptyRoomFrame(benchmark::State& state)
{
    BenchOrvandel game;
    game.Start();
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) Run_Tick();
    for (const char* key : kKeys) g_report.Record(state, key, false, start);
}
BENCHMARK(BM_EmptyRoomFrame);

}  // namespace
