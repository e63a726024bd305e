// The program's main line run in-process with -headless on data files written by our writer: the
// start-up lines and exit code of a good file, exit code 1 without a file and for a bad one, the
// restart that -exit asks for, and the registration driver's stage order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/thread.h"
#include "gamedata/gen8.h"
#include "gamedata/room.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "gfx/render_state.h"
#include "platform/window/window.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/error_report.h"
#include "script/random.h"
#include "script/time_source.h"
#include "shell/command_line.h"
#include "shell/run.h"
#include "shell/startup.h"
#include "shell/startup_globals.h"
#include "support/console_capture.h"
#include "support/fake_game.h"
#include "world/views/camera_manager.h"

namespace startup_test {

namespace fs = std::filesystem;

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("orv_startup_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // A game of one room, window 960 x 720.
    std::string WriteGame(const std::string& name, const std::string& displayName = "Orvandel Test")
    {
        gamedata::Writer w;
        gamedata::Gen8 h;
        h.gameName = "startup";
        h.displayName = displayName;
        h.windowWidth = 960;
        h.windowHeight = 720;
        h.roomOrder = {0};
        gamedata::WriteGen8(w, h);
        gamedata::WriteAssetList(w, "ROOM", {"r_first"});
        const std::string path = (dir_ / name).string();
        EXPECT_TRUE(w.Save(path));
        return path;
    }

    int Run(const std::vector<std::string>& args)
    {
        std::vector<const char*> argv{"orvandel"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        return Runner_Main(static_cast<int>(argv.size()), argv.data());
    }

    fs::path dir_;
};

// Each line of `lines` appears in `text`, in this order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << text;
        at = found + line.size();
    }
}

TEST_F(StartupTest, HeadlessRunStartsTheGameAndShutsDownWithoutAFrame)
{
    const std::string game = WriteGame("game.win");
    ConsoleCapture release(ReleaseConsole);
    ConsoleCapture error(ErrorConsole);
    EXPECT_EQ(Run({"-game", game, "-headless"}), 0);
    ExpectInOrder(release.text(), {"Variable_Global_Init()\n", "PrepareGame()\n", "Audio_Init()\n", "Game_Prepare()\n",
                                   "Finished PrepareGame() \n", "Run_Start\n", "Headless: the game is started; no frame runs.\n"});
    EXPECT_EQ(release.text().find("Entering main loop."), std::string::npos) << "no loop is entered";
    EXPECT_EQ(release.text().find("ERROR"), std::string::npos) << release.text();
    // Shut down in order: no window, no game left running.
    EXPECT_FALSE(Window_Exists());
    EXPECT_FALSE(Runner_RestartRequested());
}

TEST_F(StartupTest, InterruptEndsTheMainLoopCleanly)
{
    // Without a display the runner takes the null window, says so, and runs its main loop until
    // Ctrl-C.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    const std::string game = WriteGame("game.win");
    ConsoleCapture release(ReleaseConsole);
    // Ctrl-C once the main loop runs (starting the offscreen GPU device takes a while).
    static std::atomic<bool> looping;
    looping = false;
    Run_SetDebugPoll([] { looping.store(true); });
    std::thread interrupt([] {
        for (int i = 0; i < 2000 && !looping.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::raise(SIGINT);
    });
    const int rc = Run({"-game", game});
    interrupt.join();
    EXPECT_EQ(rc, 0);
    ExpectInOrder(release.text(), {"Run_Start\n", "Entering main loop.\n", "Signal 2: ending the game\n"});
    EXPECT_NE(release.text().find("No display: running with the null window\n"), std::string::npos);
    EXPECT_FALSE(Run_IsRunning());
    EXPECT_FALSE(Window_Exists());
    // The camera manager's instance went with the game, to the collector's last collection.
    EXPECT_EQ(g_CameraManager.GetInstance(), nullptr);
}

// A game whose first room ends it at once with game_end(3).
CodeLinkVariable* g_noVariables[] = {nullptr};
CodeLinkFunction* g_noFunctions[] = {nullptr};
CodeLinkEntry g_endingEntries[] = {
    {"mvl_RoomCC_r_first_0", nullptr,
     [](CInstance* self, CInstance* other) {
         int32_t id = -1;
         Code_Function_Find("game_end", &id);
         RValue result{}, code{};
         result.kind = KIND_UNDEFINED;
         RValue_FromReal(&code, 3);
         Code_Function_Call(id, result, self, other, 1, &code);
     },
     nullptr},
};
StackTraceRecord* g_trace = nullptr;
bool EndingLink(CodeLinkRecord* r)
{
    *r = CodeLinkRecord{nullptr, 0, 0, 0, 1, g_noVariables, g_noFunctions, g_endingEntries, &g_trace};
    return true;
}

// What a plain run (no switch but the game) prints on standard output: the release console's
// start-up and main-loop lines, the output console's lines (objects, game end), and none of the
// start-up log, which stays silent without -debugoutput.
TEST_F(StartupTest, APlainRunPrintsTheReleaseAndOutputConsolesOnly)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    gamedata::Writer w;
    gamedata::Gen8 h;
    h.gameName = "plain";
    h.roomOrder = {0};
    gamedata::WriteGen8(w, h);
    gamedata::RoomRecord room;
    room.name = "r_first";
    room.creationCode = 0;
    gamedata::WriteRoom(w, {room});
    const std::string game = (dir_ / "plain.win").string();
    ASSERT_TRUE(w.Save(game));

    Runner_SetGameLink(EndingLink);
    ::testing::internal::CaptureStdout();
    const int rc = Run({"-game", game});
    const std::string out = ::testing::internal::GetCapturedStdout();
    Runner_SetGameLink(nullptr);
    EXPECT_EQ(rc, 3);
    ExpectInOrder(out, {"Variable_Global_Init()\n", "PrepareGame()\n", "Audio_Init()\n", "Object_Prepare() \n", "Preparing ",
                        "Finished PrepareGame() \n", "Run_Start\n", "###game_end###3\n", "Entering main loop.\n"});
    for (const char* quiet : {"Create Error Form", "RunnerLoadGame", "Process Chunk", "Fini\n", "Get Resolution"})
        EXPECT_EQ(out.find(quiet), std::string::npos) << quiet << " in:\n" << out;
}

TEST_F(StartupTest, DebugOutputWritesTheStageLines)
{
    const std::string game = WriteGame("game.win");
    const std::string log = (dir_ / "debug.log").string();
    ConsoleCapture release(ReleaseConsole);
    EXPECT_EQ(Run({"-game", game, "-headless", "-debugoutput", log}), 0);
    Console_SetDebugOutputFile(nullptr);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ExpectInOrder(text, {"Create Error Form\n", "Qozo Games Runner v2023.4(0)[r113]", "Get Resolution\n", "HighScore..Game..", "Fini\n",
                         "Create Window\n", "Init Graphics\n", "IO Init\n", "VM Init\n", "Create Load Form\n", "Do The Work\n"});
}

TEST_F(StartupTest, MissingOrBadDataFileExitsWithOne)
{
    ConsoleCapture release(ReleaseConsole);
    ConsoleCapture error(ErrorConsole);
    EXPECT_EQ(Run({"-game", (dir_ / "absent.win").string(), "-headless"}), 1);
    EXPECT_EQ(release.text().find("Run_Start"), std::string::npos);

    // Not a FORM container.
    const std::string junk = (dir_ / "junk.win").string();
    std::ofstream(junk) << "this is not a game";
    release.Clear();
    EXPECT_EQ(Run({"-game", junk, "-headless"}), 1);
    EXPECT_EQ(release.text().find("Run_Start"), std::string::npos);

    // A FORM whose header names a room that does not exist.
    gamedata::Writer w;
    gamedata::Gen8 h;
    h.roomOrder = {3};
    gamedata::WriteGen8(w, h);
    gamedata::WriteAssetList(w, "ROOM", {"r_only"});
    const std::string bad = (dir_ / "bad.win").string();
    ASSERT_TRUE(w.Save(bad));
    release.Clear();
    EXPECT_EQ(Run({"-game", bad, "-headless"}), 1);
    EXPECT_EQ(release.text().find("Run_Start"), std::string::npos);

    // A script whose code entry does not exist cannot be linked: the game does not start.
    gamedata::Writer scripts;
    gamedata::Gen8 sh;
    sh.roomOrder = {0};
    gamedata::WriteGen8(scripts, sh);
    gamedata::WriteAssetList(scripts, "ROOM", {"r_only"});
    gamedata::WriteScripts(scripts, {{"scr_missing", 7}});
    const std::string unlinked = (dir_ / "unlinked.win").string();
    ASSERT_TRUE(scripts.Save(unlinked));
    release.Clear();
    EXPECT_EQ(Run({"-game", unlinked, "-headless"}), 1);
    EXPECT_NE(release.text().find("Script_Prepare()"), std::string::npos) << release.text();
    EXPECT_EQ(release.text().find("Run_Start"), std::string::npos);

    // After all that, a good file still runs in the same process.
    EXPECT_EQ(Run({"-game", WriteGame("good.win"), "-headless"}), 0);
}

TEST_F(StartupTest, ExitSwitchStartsASecondRunOnTheNamedFile)
{
    const std::string first = WriteGame("first.win");
    const std::string second = WriteGame("second file.win");
    ConsoleCapture release(ReleaseConsole);
    ConsoleCapture debug(DebugConsole);
    EXPECT_EQ(Run({"-game", first, "-headless", "-exit", second}), 0);
    const std::string& text = release.text();
    const size_t firstStart = text.find("Run_Start\n");
    ASSERT_NE(firstStart, std::string::npos);
    EXPECT_NE(text.find("Run_Start\n", firstStart + 1), std::string::npos) << text;
    ExpectInOrder(debug.text(), {"RunnerLoadGame() - " + first, "RunnerLoadGame() - " + second});
    EXPECT_FALSE(Runner_RestartRequested());
    EXPECT_FALSE(g_RunnerSettings.exitGameFile.has_value());
}

TEST_F(StartupTest, FrameFileSwitchesReachTheInputStart)
{
    // A headless run runs no step: -record leaves the file made and empty; -playback of a missing
    // file says so and the run goes on.
    const std::string game = WriteGame("game.win");
    const std::string frames = (dir_ / "frames.bin").string();
    ConsoleCapture release(ReleaseConsole);
    ConsoleCapture error(ErrorConsole);
    EXPECT_EQ(Run({"-game", game, "-headless", "-record", frames}), 0);
    EXPECT_TRUE(fs::exists(frames));
    EXPECT_EQ(fs::file_size(frames), 0u);
    const std::string missing = (dir_ / "missing.bin").string();
    EXPECT_EQ(Run({"-game", game, "-headless", "-record", frames, "-playback", missing}), 0);
    EXPECT_NE(error.text().find("Unable to open the input frame file '" + missing + "'\n"), std::string::npos) << error.text();
}

TEST(InitModules, AnAbortingErrorEndsTheGameThroughTheWindow)
{
    ConsoleCapture release(ReleaseConsole);
    ASSERT_TRUE(Runner_InitModules());
    ASSERT_TRUE(Window_Create({}));
    Run_SetRunning(true);
    Error_ShowErrorText("boom", true);
    EXPECT_EQ(Run_GetRoomSwitchCode(), ROOM_SWITCH_ABORT);
    Window_ProcessMessages();
    EXPECT_TRUE(Window_QuitRequested());
    EXPECT_FALSE(Run_IsRunning());
    Run_Reset();
    Error_ResetState();
    Window_Shutdown();
}

// The memory manager's failure report raises the script exception on the main thread only;
// another thread gets null and the report's line on the error console.
TEST(InitModules, AllocationFailuresRaiseTheScriptExceptionOnlyOnTheMainThread)
{
    ASSERT_TRUE(Runner_InitModules());
    Thread_SetLocalValue(reinterpret_cast<void*>(1));  // this is the main thread, as start-up says
    Error_SetVariableNamesLoaded(true);
    constexpr size_t kTooMuch = SIZE_MAX / 2;
    {
        ConsoleCapture error(ErrorConsole);
        void* block = &error;
        std::thread([&] { block = MemoryManager_Alloc(kTooMuch, __FILE__, __LINE__, false); }).join();
        EXPECT_EQ(block, nullptr);
        EXPECT_NE(error.text().find("Memory allocation failed: Attempting to allocate"), std::string::npos) << error.text();
    }
    EXPECT_NE(fake_game::CaughtMessage([&] { MemoryManager_Alloc(kTooMuch, __FILE__, __LINE__, false); }).find("Memory allocation failed"),
              std::string::npos);
    Error_SetVariableNamesLoaded(false);
    Error_ResetState();
    Window_Shutdown();
}

TEST(RegisterBuiltins, StagesRunInTheirFixedOrder)
{
    ConsoleCapture debug(DebugConsole);
    Runner_RegisterBuiltins();
    EXPECT_EQ(debug.text(),
              "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..Time..DS..Sound.."
              "Physics..Gamepad..Buffers..Networking..Shaders..Qozo..Multiplayer..Fini\n");
}

// The start-up globals: every owner that exists, in the fixed order, and each leaves its state as a
// fresh process has it.
TEST(StartupGlobals, EveryOwnerInItsOrderBackToItsStartState)
{
    int count = 0;
    const StartupGlobalRow* rows = StartupGlobals_Rows(&count);
    std::vector<std::string> owners;
    for (int i = 0; i < count; ++i) owners.push_back(std::string(rows[i].owner) + ": " + rows[i].global);
    EXPECT_EQ(owners, (std::vector<std::string>{"instances: instances by id",
                                                "variable names: name arrays",
                                                "method values: bound-method cache",
                                                "bytecode: decode map",
                                                "random generator: state",
                                                "clock and time sources: game-speed clock, built-in time sources",
                                                "instances: run-time lists",
                                                "layer effects: effect-instance map, effect support record",
                                                "graphics: render states",
                                                "graphics: surface table",
                                                "sprites: sprite name map",
                                                "cameras: view-rectangle cache",
                                                "input: input state record",
                                                "gamepads: gamepad table",
                                                "audio: audio state record"}));

    Random_SetSeed(1234);
    RenderStateManager::SetRenderState(RS_FILL_MODE, 2);
    Runner_InitStartupGlobals();
    RandomState fresh = g_Random.state;
    Random_SetSeed(0);
    EXPECT_EQ(std::memcmp(&fresh, &g_Random.state, sizeof fresh), 0) << "the seed-0 sequence";
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_FILL_MODE), 3u);
    EXPECT_EQ(TimeSource_Count(), 0);
}

// The game family's 100 rows keep their order: the saved-game rows stand at 85-88, before the
// transition and geometry rows, and the game's compiled calls reach their routines.
TEST(RegisterBuiltins, SavedGameRowsStandInTheGameFamilysOrder)
{
    Code_Function_Clear();
    ConsoleCapture errors(ErrorConsole);
    Runner_RegisterBuiltins();
    EXPECT_EQ(errors.text(), "") << "the runner's own rows register without a warning";
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find("move_random", &first));
    const struct {
        const char* name;
        int32_t position;
    } rows[] = {{"game_restart", 84}, {"game_load", 85}, {"game_save", 86}, {"game_save_buffer", 87},
                {"game_load_buffer", 88}, {"transition_define", 89}, {"rectangle_in_circle", 99}};
    for (const auto& row : rows) {
        int32_t index = -1;
        ASSERT_TRUE(Code_Function_Find(row.name, &index)) << row.name;
        EXPECT_EQ(index - first, row.position) << row.name;
        BuiltinRoutine routine = nullptr;
        ASSERT_TRUE(Code_Function_GetRow(index, nullptr, &routine, nullptr));
        EXPECT_NE(routine, &Builtin_NoOp) << row.name;
    }
}

}  // namespace startup_test
