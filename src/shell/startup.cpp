// The program entry, the start-up sequence and the orderly end of a game run.
#include "shell/startup.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "anim/sequence.h"
#include "anim/tag_store.h"
#include "anim/timeline.h"
#include "audio/audio.h"
#include "audio/sound.h"
#include "audio/sound_builtins.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/job_manager.h"
#include "core/memory_manager.h"
#include "core/thread.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/ds_builtins.h"
#include "data/ds_lock.h"
#include "data/file_builtins.h"
#include "data/file_paths.h"
#include "data/files_state.h"
#include "data/highscore.h"
#include "fx/physics_checks.h"
#include "fx/particle.h"
#include "fx/physics_world.h"
#include "gfx/buffer_surface_builtins.h"
#include "gfx/debug_overlay.h"
#include "gfx/display.h"
#include "gfx/embedded_image.h"
#include "gfx/font.h"
#include "gfx/highscore_draw.h"
#include "gfx/matrix_builtins.h"
#include "gfx/program_images.h"
#include "gfx/shader_builtins.h"
#include "gfx/surface_builtins.h"
#include "gfx/text.h"
#include "gfx/texture_load_manager.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"
#include "input/gamepad.h"
#include "input/gamepad_builtins.h"
#include "input/gesture.h"
#include "input/interaction_builtins.h"
#include "input/io.h"
#include "net/socket_table.h"
#include "platform/dialog/dialog.h"
#include "platform/file_chooser/file_chooser.h"
#include "platform/gpu/gpu.h"
#include "platform/os/os.h"
#include "platform/pads/pads.h"
#include "platform/window/window.h"
#include "script/builtins.h"
#include "script/clock_builtins.h"
#include "script/date.h"
#include "script/error.h"
#include "script/error_report.h"
#include "script/math_registration.h"
#include "script/object_model.h"
#include "script/profiler.h"
#include "script/time_source.h"
#include "script/type_builtins.h"
#include "script/variables.h"
#include "script/vm.h"
#include "shell/command_line.h"
#include "shell/debug_link.h"
#include "shell/extension.h"
#include "shell/external_call.h"
#include "shell/game_file.h"
#include "shell/game_save.h"
#include "shell/misc_builtins.h"
#include "shell/options.h"
#include "shell/platform_builtins.h"
#include "shell/rollback_frame.h"
#include "shell/run.h"
#include "shell/shell_state.h"
#include "shell/startup_globals.h"
#include "shell/wallpaper_link.h"
#include "world/rooms/asset_builtins.h"
#include "world/layers/background.h"
#include "world/instances/builtin_variables.h"
#include "world/views/camera_builtins.h"
#include "world/collision/collision.h"
#include "world/views/device_builtins.h"
#include "world/events/events.h"
#include "world/rooms/game_builtins.h"
#include "world/views/graphic_registration.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer.h"
#include "world/instances/object_table.h"
#include "world/physics/physics_builtins.h"
#include "world/particles/particle_builtins.h"
#include "world/particles/particle_draw.h"
#include "world/world_hooks.h"

namespace {

// Banner values of this runner.
constexpr int kVersionMajor = 2023;
constexpr int kVersionMinor = 4;
constexpr int kVersionRelease = 0;
constexpr int kVersionBuild = 113;

RunnerState& State() { return g_Shell.runner; }

// Runs one list of the start-up or the shutdown: a script exception that escapes it goes to the
// unhandled-exception report, which ends the process; so does a native one (out of memory) as the
// runner's own error.
template <typename Fn>
auto Guarded(Fn fn) -> decltype(fn())
{
    try {
        return fn();
    } catch (const QZMVLException& e) {
        Exception_ReportUnhandled(e);
    } catch (const std::exception&) {
        Error_EndOnNativeException();
    }
}

// The memory manager's report of a request it could not serve. On the main thread it is the
// runtime's error report; another thread may not raise a script exception, so there the line goes
// to the console and the caller gets null (and fails, or throws std::bad_alloc to the thread's
// entry, which reports it on the main thread).
void OutOfMemory(const char* text)
{
    if (Thread_IsMainThread()) Error_Report("%s", text);
    else ErrorConsole->Output("%s", text);
}

// The error report's dialog: true for Abort.
bool ErrorDialog(const char* text, bool offerIgnore) { return Window_ShowErrorDialog(text, offerIgnore) == 1; }

// A quit from the window (closing it, Ctrl-C) ends the main loop after the current tick.
void OnWindowQuit() { Run_SetRunning(false); }

// An error left with Abort ends the game: the error room-switch code, then the quit message.
void AbortGame()
{
    Run_SetRoomSwitchCode(ROOM_SWITCH_ABORT);
    Window_PostQuit();
}

// The overlay banner's game line: the header's name and the options' version.
DebugOverlayBanner OverlayBanner()
{
    const GameFileHeader& header = GameFile_Header();
    DebugOverlayBanner b;
    b.hasGame = header.present;
    b.gameName = header.gameName.c_str();
    b.major = g_Shell.options.options.versionMajor;
    b.minor = g_Shell.options.options.versionMinor;
    b.marker = Object_SpriteMarker();
    return b;
}

void Stage(const char* line) { DebugConsole->Output("%s\n", line); }
void ReleaseStage(const char* line) { ReleaseConsole->Output("%s\n", line); }

// The resource family registers the rows of the newer data format only for such game data.
void RegisterResourceFunctions() { Resource_RegisterFunctions(GameFile_Header().version2); }
void Register3DFunctions() { GR_Register3DBuiltins(GameFile_Header().version2); }

// The file layer of a loaded game (its roots were set when the header was read): the game's option
// may lift the sandbox, and the file built-ins see the command line.
void StartFiles()
{
    LoadSave_SetSandboxOffQuery([] { return g_Shell.options.options.noFileSandbox; });
    Parameter_SetSource({[] { return g_ArgumentList.Count(); }, [](int i) { return g_ArgumentList.At(i); }});
    FileM_InitTempDirectory();
}

void RegisterInteractionFunctions()
{
    const GameFileHeader& header = GameFile_Header();
    Interaction_RegisterBuiltins(header.displayName.c_str(), header.version2);
}

// Pads come from SDL, except in headless runs, which read none. Mapping files are looked for in
// the game data file's folder.
void RegisterGamepadFunctions()
{
    GamepadStartup startup;
    startup.backend = g_Shell.commandLine.settings.headless ? PadsBackendKind::kNull : PadsBackendKind::kSdl;
    startup.bundleFolder = std::filesystem::path(GameFile_Path()).parent_path().string();
    Gamepad_RegisterBuiltins(startup);
}

// Window and graphics start-up, run between the two passes over the game data.
bool StartWindow()
{
    const RunnerSettings& settings = g_Shell.commandLine.settings;
    const GameFileHeader& header = GameFile_Header();
    Stage("Create Window");
    WindowCreateParams params;
    params.width = static_cast<int32_t>(header.windowWidth);
    params.height = static_cast<int32_t>(header.windowHeight);
    params.infoFlags = header.infoFlags;
    params.caption = header.displayName.c_str();
    params.showCursorOption = g_Shell.options.options.showCursor;
    DInput_CreatePadPool();
    const bool created = Window_Create(params);
    // The pad slots, with the joysticks found now, once the window exists.
    DInput_Init(!settings.noDirectInput);
    Stage("Init Graphics");
    if (!created) {
        ErrorConsole->Output("Unable to start graphics: there is no game window\n");
        return false;
    }
    // The display: the window's GPU context where there is a display, else the offscreen device;
    // a headless run draws nothing and takes the null device.
    GR_SetDeviceBackend(settings.headless                                ? GRDeviceBackend::kNull
                        : Window_GetBackend() == WindowBackendKind::kSdl ? GRDeviceBackend::kWindow
                                                                         : GRDeviceBackend::kOffscreen);
    // Linked shader programs are kept for later starts in the runner's own folder under the user
    // data folder (not in the game's save area, which the game's file functions see).
    const std::string dataFolder = OS_GetUserDataFolder();
    GR_SetProgramCacheFolder(dataFolder.empty() ? std::string() : dataFolder + "/orvandel/shader_programs");
    GR_Display_SetVersion2Game(header.version2);
    GR_SetPendingWorkHook(Run_TrimRecycleLists);
    if (g_pTextureLoadManager) g_pTextureLoadManager->SetFileFolder(std::filesystem::path(GameFile_Path()).parent_path().string());
    Stage("GR_D3D_Init()");
    if (!GR_D3D_Init(Window_GetNativeHandle(), params.width, params.height, header.infoFlags)) {
        ErrorConsole->Output("Unable to start graphics: no GPU device could be made\n");
        return false;
    }
    Stage("IO Init");
    IO_Init({settings.record, settings.playback, settings.recordFile});
    Stage("Process Messages");
    Window_ProcessMessages();
    Stage("Splash!");
    Stage("Start Frame");
    Stage("Part Create Textures");
    Stage("Debug Init Remote Interface");
    if (settings.debugPort > 0 && Debug_InitRemoteInterface(settings.debugPort, settings.debugWait)) {
        Debug_SetWaitPump(Window_ProcessMessages);
        if (settings.debugPing > 0) Debug_StartPing("127.0.0.1", settings.debugPing);
    }
    Stage("VM Init");
    VM_Init();
    VM_SetTrace(settings.trace);
    VM_SetMessagePump(Window_ProcessMessages);  // long bytecode loops keep the window answering
    if (settings.wallpaper) {
        Stage("Wallpaper Network");
        Run_SetWallpaperMode(true);
        NetworkManager_Start();
    }
    return true;
}

}  // namespace

// ---- helpers -----------------------------------------------------------------------------------
void Runner_SetGameLink(CodeLinkInitFn link) { State().gameLink = link; }

bool Runner_RestartRequested() { return State().restart; }

const std::string& Runner_CommandLine() { return State().commandLine; }

const std::string& Runner_GetExecutablePath()
{
    static const std::string path = [] {
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : exe.string();
    }();
    return path;
}

int Win32_ShowMessage(const char* text) { return Window_ShowMessage(text); }

// ---- module initialisation ---------------------------------------------------------------------
bool Runner_InitModules()
{
    return Guarded([] {
        MemoryManager_SetOutOfMemoryHandler(OutOfMemory);
        Timer_Init();
        Error_SetDialog(ErrorDialog);
        Error_SetAbortHook(AbortGame);
        Error_SetHeadless(g_Shell.commandLine.settings.headless);
        Error_InstallReportHook();  // the value code reports through the script runtime
        World_InstallHooks();       // instances, rooms and events for the layers below the world
        ObjectModel_Init();         // structs and function values follow the script object model
        EmbeddedImage_SetTable(ProgramImages_Table);  // the images built into the program, when first drawn
        // The window's back end starts before the game data is read, so that a fatal start-up
        // message can already be shown in a message box. Headless runs have no display.
        Window_Init(g_Shell.commandLine.settings.headless ? WindowBackendKind::kNull : WindowBackendKind::kSdl);
        FileChooser_Open(g_Shell.commandLine.settings.headless ? FileChooserKind::kNull : FileChooserKind::kDesktop);
        Dialog_Open(g_Shell.commandLine.settings.headless ? DialogBackendKind::kNull : DialogBackendKind::kSdl);
        Window_SetQuitHandler(OnWindowQuit);
        Run_SetWindowActiveTest(Window_HasFocus);      // the freeze-while-inactive option asks this
        Timer_SetMessagePump(Window_ProcessMessages);  // precise sleeps keep the window answering
        Window_ClearTouchPointers();
        Options_SetPreGraphicsInitHook(External_RunPreGraphicsInit);  // options.ini's library hook
        Runner_InitMemoryManager();                                   // from here on small requests come from the pools
        BuiltinState_Reset();                                         // the shell's game-state values (score, lives, health, captions...)
        BuiltinVariables_Init();                                      // the built-in variable table and its name index
        Camera_RegisterBuiltins();                                    // camera and view rows come before the family stages
        BuiltinVariableHooks hooks = Variable_BuiltIn_Hooks();        // the frame loop's timing values
        hooks.fps = Run_GetFPS;
        hooks.deltaTime = Run_GetDeltaTime;
        hooks.wallpaperConfig = Wallpaper_GetConfig;
        Variable_BuiltIn_SetHooks(hooks);
        DebugOverlaySources overlay = DebugOverlay_GetSources();
        overlay.banner = OverlayBanner;
        DebugOverlay_SetSources(overlay);
        Instance_UseSpriteTable();  // boxes and collision tests read the sprite table
        HighScore_Clear();          // ten default places until the file is loaded
        Window_ProcessMessages();
        return true;
    });
}

void Runner_InitMemoryManager() { MemoryManager_Init(); }

// ---- built-in registration ---------------------------------------------------------------------
void Runner_RegisterBuiltins()
{
    // Each family stage registers into the function table; a family's registration routine lives
    // with the subsystem that owns its objects and is listed here in its stage.
    using Registration = void (*)();
    struct FamilyStage {
        const char* name;
        Registration routines[4];
    };
    static const FamilyStage kStages[] = {
        {"HighScore..", {HighScore_Load}},
        {"Game..", {Game_RegisterFunctions, GameSave_RegisterBuiltins}},
        {"Math..", {Math_RegisterFunctions}},
        {"Graphic..", {Surface_RegisterBuiltins, Graphic_RegisterBuiltins}},
        {"Action..", {}},
        {"File..", {File_RegisterBuiltins}},
        {"Resource..", {RegisterResourceFunctions}},
        {"Interaction..", {RegisterInteractionFunctions, HighScore_RegisterDraw}},
        {"3D..", {Register3DFunctions}},
        {"Particle..", {Particle_RegisterFunctions}},
        {"Misc..", {Misc_RegisterFunctions}},
        {"Time..", {TimeSource_RegisterBuiltins}},
        {"DS..", {DS_RegisterFunctions}},
        {"Sound..", {Audio_RegisterBuiltins}},
        {"Physics..", {Physics_RegisterFunctions}},
        {"Gamepad..", {RegisterGamepadFunctions}},
        {"Buffers..", {Buffer_RegisterBuiltins, BufferSurface_RegisterBuiltins, VertexBuffer_RegisterBuiltins}},
        {"Networking..", {Network_Init}},
        {"Shaders..", {Shader_RegisterBuiltins, VertexFormat_RegisterBuiltins}},
        {"Qozo..",
         {layersys::CLayerManager::RegisterBuiltins, Platform_RegisterFunctions, Win8_RegisterFunctions}},
        {"Multiplayer..", {Wallpaper_RegisterBuiltins, Rollback_RegisterFunctions}},
    };
    g_Net.networkDebug = g_Shell.commandLine.settings.networkDebug;
    for (const FamilyStage& stage : kStages) {
        DebugConsole->Output("%s", stage.name);
        for (Registration routine : stage.routines) {
            if (routine) routine();
        }
    }
    DebugConsole->Output("Fini\n");
}

// ---- game preparation --------------------------------------------------------------------------
bool PrepareGame()
{
    // Debug runs report the values the physics engine would refuse (options.ini has been read).
    if (g_Shell.commandLine.settings.physicsAssertReporter) Physics_InstallAssertHandler();
    else Physics_RemoveAssertHandler();
    Audio_Configure(g_Shell.commandLine.settings.noAudio, g_Shell.options.options.audioOn);
    ReleaseConsole->Output("Audio_Init()\n");
    Audio_Init();
    ReleaseConsole->Output("Game_Prepare()\n");
    Run_PrepareGameState();
    ReleaseConsole->Output("Script_Prepare() \n");
    if (!Script_Prepare()) {
        Win32_ShowMessage("Failed to compile the scripts.");
        return false;
    }
    ReleaseConsole->Output("TimeLine_Prepare() \n");
    if (!TimeLine_PrepareAll()) {
        Win32_ShowMessage("Failed to compile the actions in the time lines.");
        return false;
    }
    ReleaseConsole->Output("Object_Prepare() \n");
    Object_Prepare();
    ReleaseConsole->Output("Room_Prepare() \n");
    Audio_PrepareSounds();
    if (!Sequence_BindEventFunctions()) {
        Win32_ShowMessage("Failed to prepare Sequences");
        return false;
    }
    ReleaseConsole->Output("Finished PrepareGame() \n");
    return true;
}

// ---- start-up ----------------------------------------------------------------------------------
RunnerInitResult Runner_Init()
{
    return Guarded([]() -> RunnerInitResult {
        RunnerState& s = State();
        Thread_AllocLocalSlot();
        Thread_SetLocalValue(reinterpret_cast<void*>(1));
        Stage("Create Error Form");

        if (g_pJobManager == nullptr) {
            g_pJobManager = new JobManager();
            g_pJobManager->Init();
            g_pJobManager->Start();
        }
        if (g_pTextureLoadManager == nullptr) {
            g_pTextureLoadManager = new TextureLoadManager();
            g_pTextureLoadManager->Init();
        }
        DebugConsole->Output(
            "\n***************************************\n*     Qozo Games Runner v%d.%d(%d)[r%d]    *\n"
            "***************************************\t \n",
            kVersionMajor, kVersionMinor, kVersionRelease, kVersionBuild);

        // Locate and read the game data file, then the first pass (which registers the built-ins).
        GameFileLoadHooks hooks;
        hooks.codeLink = s.gameLink;
        hooks.registerBuiltins = Runner_RegisterBuiltins;
        const std::string& path = g_Shell.commandLine.settings.gameFile ? *g_Shell.commandLine.settings.gameFile : std::string();
        if (!GameFile_Open(path.c_str(), hooks)) return RunnerInitResult::kFailed;
        // Without a display the game draws offscreen: that driver starts now, beside the rest of the
        // game data's reading (not earlier: options.ini's pre-graphics library, run by the open,
        // may set up the driver's environment).
        if (!g_Shell.commandLine.settings.headless && Window_GetBackend() != WindowBackendKind::kSdl) Gpu_PrepareOffscreen();
        Stage("Get Resolution");
        if (!GameFile_ReadFirstPass()) return RunnerInitResult::kFailed;
        StartFiles();
        // The sound output opens on a thread of its own from here, beside the window, the graphics
        // and the load, and PrepareGame's Audio_Init takes it up (not earlier: the first pass
        // starts the pads' library subsystems on this thread).
        Audio_Configure(g_Shell.commandLine.settings.noAudio, g_Shell.options.options.audioOn);
        Audio_PrepareOutput();

        if (!StartWindow()) return RunnerInitResult::kFailed;

        Stage("Create Load Form");
        Stage("Do The Work");
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        if (!LoadGameData()) {
            ErrorConsole->Output("Failed to load the game\n");
            return RunnerInitResult::kFailed;
        }
        ReleaseStage("Variable_Global_Init()");
        Variable_Global_Init();
        // -debugwait: the debugger sets its breakpoints before any game code runs.
        Debug_WaitForDebugger();
        ReleaseStage("PrepareGame()");
        if (!PrepareGame()) return RunnerInitResult::kNotStarted;
        ReleaseStage("Run_Start");
        DebugOverlayFlags |= g_Shell.commandLine.settings.debugOverlayFlags;  // -debug, -audiodebug, options.ini
        Audio_PostSystemStatus();
        s.gameStarted = true;
        Run_Start();
        // A quit asked for while the game loaded (the window closed, Ctrl-C) still ends it.
        if (Window_QuitRequested()) Run_SetRunning(false);
        return RunnerInitResult::kStarted;
    });
}

// ---- end of a game run -------------------------------------------------------------------------
void Runner_FinishLoop()
{
    Guarded([] { Window_ClearEvents(); });
}

void Runner_Shutdown()
{
    Guarded([] {
        Profiler::DumpIfDue();  // names its built-ins and code entries while they exist
        Profiler::Shutdown();
        HighScore_Save();    // only when a score went in during the run
        Gesture_Shutdown();  // the queued events' maps go before the data structures
        Audio_Shutdown();    // the mixer stops before anything it reads goes
        Network_Shutdown();  // sockets and servers close before the data structures their events use
        Code_Function_Clear();
        TimeSource_Reset();  // before the collector's end: the sources hold rooted callbacks
        Tags_Reset();
        DS_ClearAll();
        File_Shutdown();
        Files_Reset();
        VertexFormat_FreeAll();
        VertexBuffer_FreeAll();
        Buffer_FreeAll();
        Run_FreeCarryLists();
        Run_Reset();
        Instance_FreeAll();
        Object_FreeAll();
        CPhysicsFixture::DeleteAll();
        TimeLine_FreeAll();
        Sequence_Shutdown();
        Particle_Reset();
        Script_Free();
        BuiltinVariables_Free();
        Variable_Free();
        IO_Shutdown();
        GR_Text_Shutdown();
        Font_Shutdown();
        Particle_FreeShapeTextures();
        GR_Shutdown();
        GameFile_Free();
        CodeLink_Free();
        if (Window_Exists()) Window_Destroy();
        GC_FullCollect();
        GC_Finalise();
    });
}

void Runner_PrepareRestart()
{
    RunnerState& s = State();
    RunnerSettings& settings = g_Shell.commandLine.settings;
    if (!settings.exitGameFile || settings.exitGameFile->empty()) return;
    s.commandLine = "-game " + CommandLine_Quote(*settings.exitGameFile);
    Error_ResetState();
    s.restart = true;
    settings.exitGameFile.reset();
}

void Runner_ResetForRestart()
{
    BuiltinState_Reset();
    g_Shell.commandLine.settings.gameFile.reset();
    State().gameStarted = false;
}

// ---- the program -------------------------------------------------------------------------------
int Runner_Main(int argc, const char* const* argv)
{
    DsLock::RegisterBarrierEarly();  // while this is the only thread: later it waits a grace period
    Runner_InitStartupGlobals();
    RunnerState& s = State();
    g_Shell.commandLine.settings = RunnerSettings{};
    s.commandLine = CommandLine_FromArgv(argc, argv);
    int exitCode = 0;
    do {
        s.restart = false;
        s.gameStarted = false;
        Run_SetExitCode(0);

        // The default game file is "data.win" beside the executable; -game replaces it.
        const std::string defaultPath = GameFile_DefaultPath();
        if (!defaultPath.empty()) g_Shell.commandLine.settings.gameFile = defaultPath;
        else g_Shell.commandLine.settings.gameFile.reset();
        Runner_ParseCommandLine(s.commandLine.c_str());
        RunnerSettings& settings = g_Shell.commandLine.settings;
        if (settings.output) Console_SetOutputFile(settings.outputFile.c_str());
        if (settings.debugOutput) Console_SetDebugOutputFile(settings.debugOutputFile.c_str());
        if (settings.outputDebugString) Console_SetDebuggerOutput(true);
        if (settings.gameFile && !settings.gameFile->empty()) {
            std::error_code ec;
            const std::filesystem::path full = std::filesystem::absolute(*settings.gameFile, ec);
            if (!ec) settings.gameFile = full.string();
        }

        Runner_InitModules();
        Win32_SetSchedulerResolution(Timer_GetMinPeriod());
        const RunnerInitResult result = Runner_Init();

        if (result == RunnerInitResult::kStarted && !settings.headless) {
            while (Run_IsRunning()) {
                Window_SnapshotTouchPointers();
                Run_Tick();
                Window_ProcessMessages();
            }
        }
        if (s.gameStarted && !Run_IsRunning()) {
            Extension_Finalize();
            Run_EndGame();
        }

        // A game that could not be loaded, linked or prepared ends with 1.
        exitCode = result == RunnerInitResult::kStarted ? Run_GetExitCode() : 1;
        Runner_FinishLoop();
        Runner_Shutdown();
        Runner_PrepareRestart();
        Runner_ResetForRestart();
    } while (s.restart);

    if (Win32_GetSchedulerResolution() > 0) Win32_SetSchedulerResolution(0);
    Window_Shutdown();
    FileChooser_Close();
    Dialog_Close();
    Pads_Close();
    delete g_pTextureLoadManager;
    g_pTextureLoadManager = nullptr;
    if (g_pJobManager) {
        g_pJobManager->Shutdown();
        delete g_pJobManager;
        g_pJobManager = nullptr;
    }
    return exitCode;
}
