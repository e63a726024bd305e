// The game in-process for tests and benchmarks: the generated data file with the compiled game,
// run frame by frame.
#include "support/game_run.h"

#include <cstdlib>
#include <memory>

#include "audio/audio.h"
#include "audio/ogg_channels.h"
#include "audio/voice.h"
#include "core/clock.h"
#include "core/gc.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "data/ds.h"
#include "data/buffer_table.h"
#include "data/file_paths.h"
#include "data/files_state.h"
#include "game/link/link.h"
#include "platform/audio_device/audio_device.h"
#include "script/builtins.h"
#include "script/random.h"
#include "script/variables.h"
#include "shell/startup.h"
#include "world/instances/builtin_variables.h"
#include "world/views/camera_builtins.h"
#include "world/collision/collision.h"
#include "world/instances/instance_table.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"

namespace {

int64_t g_clock = 0;
int64_t HarnessClock() { return g_clock; }

// `randomize` as the harness runs it: the pinned seed, whatever the clock says.
void PinnedRandomize(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, static_cast<double>(Random_SetSeed(GameRun::kPinnedSeed)));
}

// A built-in's answer, called by name with real arguments.
double CallReal(const char* name, std::initializer_list<double> args)
{
    int32_t index = -1;
    if (!Code_Function_Find(name, &index) || index < 0) return -1;
    RValue argv[4];
    int argc = 0;
    for (double a : args) RValue_FromReal(&argv[argc], a), argv[argc].flags = 0, ++argc;
    RValue result;
    result.i64 = 0, result.flags = 0, result.kind = KIND_UNDEFINED;
    Code_Function_Call(index, result, nullptr, nullptr, argc, argv);
    const double r = RValue_ToReal(&result);
    RValue_Destroy(&result);
    return r;
}

// The built-ins as the runner's start-up registers them: the camera and view rows, then the
// family stages.
void RegisterBuiltins()
{
    Camera_RegisterBuiltins();
    Runner_RegisterBuiltins();
}

}  // namespace

GameRun::GameRun(GRDeviceBackend backend) : FrameDriver(false, backend, 960, 720)
{
    char pattern[] = "/tmp/orv_game_XXXXXX";
    if (!mkdtemp(pattern)) failure_ = "cannot make a temporary folder";
    root_ = pattern;
    save_ = root_ / "Orvandel";
    const char* old = std::getenv("XDG_DATA_HOME");
    hadHome_ = old != nullptr;
    if (old) oldHome_ = old;
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    Files_Reset();
    g_clock = 0;
    Timer_SetTimeSource(&HarnessClock);
    // The collector reads the same clock, which stands still within a step: each frame's collect
    // stage then finishes its pass, the same on every machine, so that what a step destroys is
    // freed at the next frame's end wherever the tests run.
    GC_SetClock(&HarnessClock);
    Random_Reset();
    BuiltinVariables_Init();
    Instance_UseSpriteTable();  // boxes and collision tests read the game's sprites
    if (!LoadGameFile(ORV_GAME_DATA_FILE, &Game_CodeLinkInit, &RegisterBuiltins))
        failure_ = std::string("the game data file does not load: ") + ORV_GAME_DATA_FILE;
    LoadSave_SetGame(ORV_GAME_DATA_FILE, "Orvandel");
    Code_Function_Replace("randomize", &PinnedRandomize);
}

GameRun::~GameRun()
{
    // The game's data structures (every actor's state maps among them) go with the game, and the
    // last collection runs on this thread, so that the arrays it frees are deleted at once rather
    // than parked for a collector thread that no later collection wakes.
    DS_Reset();
    Buffer_FreeAll();  // the game's buffers and an input recording's
    GC_SetThreadWanted(false);
    Audio_Shutdown();
    COggAudio::FailThreadStartsForTest(false);
    audio_ = nullptr;
    Timer_SetTimeSource(nullptr);
    GC_SetClock(nullptr);
    Files_Reset();
    if (hadHome_) setenv("XDG_DATA_HOME", oldHome_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

bool GameRun::StartGame(int32_t room)
{
    // The music's decoding passes run in the frame's audio tick rather than on worker threads, so
    // that a seek or a new voice has taken effect by the time the frame's sound is pumped.
    COggAudio::FailThreadStartsForTest(true);
    auto output = std::make_unique<ManualAudioOutput>();
    audio_ = output.get();
    Audio_UseOutput(std::move(output));
    const bool prepared = PrepareGame();
    if (!prepared) failure_ = "the game was not prepared";
    if (room >= 0) Run_SetRoomSwitchCode(room);
    Start();
    return prepared;
}

int GameRun::Run(int n)
{
    int ran = 0;
    for (; ran < n; ++ran) {
        g_clock += kStepMicros;
        if (FrameDriver::Run(1) == 0) break;
        if (audio_) audio_->Pump(kStepFrames);
    }
    return ran;
}

game::Value GameRun::Global(const char* name)
{
    RValue out;
    const int32_t id = Code_Variable_Find(name);
    if (id < 0 || !Variable_Global_GetValue(id, ARRAY_INDEX_WHOLE, &out, false, false) || RValue_GetKind(&out) == KIND_UNSET)
        return game::Value();
    return game::Value::Adopt(out);
}

game::Value GameRun::Var(CInstance* inst, const char* name)
{
    RValue out;
    const int32_t id = Code_Variable_Find(name);
    if (!inst || id < 0 || !Variable_GetSlot(reinterpret_cast<QZObjectBase*>(inst), id, ARRAY_INDEX_WHOLE, &out, false, false) ||
        RValue_GetKind(&out) == KIND_UNSET)
        return game::Value();
    return game::Value::Adopt(out);
}

bool GameRun::HasVar(CInstance* inst, const char* name)
{
    RValue out;
    const int32_t id = Code_Variable_Find(name);
    const bool found = inst && id >= 0 && Variable_GetSlot(reinterpret_cast<QZObjectBase*>(inst), id, ARRAY_INDEX_WHOLE, &out, false, false) &&
                       RValue_GetKind(&out) != KIND_UNSET;
    if (inst && id >= 0) RValue_Destroy(&out);
    return found;
}

CInstance* GameRun::First(int32_t object)
{
    const double id = CallReal("instance_find", {static_cast<double>(object), 0});
    return id >= 100000 ? Instance_FindById(static_cast<int32_t>(id)) : nullptr;
}

int32_t GameRun::Count(int32_t object) { return static_cast<int32_t>(CallReal("instance_number", {static_cast<double>(object)})); }

int32_t GameRun::CurrentRoom() { return Room_CurrentIndex(); }
