#pragma once
// The shell's mutable state in one record, g_Shell: one plain sub-record per module, each member
// one value the module keeps between calls, with its start value. Shell_ResetState()
// (shell/shell_reset.h) brings the whole shell back to those values, so that tests, saving and
// rollback reach the shell's state in one place.
//
// Internal to the shell library: only its .cpp files include this header. Other code uses the
// modules' functions and the public names their headers declare (g_RunnerSettings, g_GameOptions,
// g_ArgumentList, g_Languages), which refer to members of this record. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/game_file_cursor.h"
#include "core/memory_manager.h"
#include "platform/video/video.h"
#include "script/code_link.h"
#include "shell/command_line.h"
#include "shell/extension.h"
#include "shell/external_call.h"
#include "shell/game_file.h"
#include "shell/language.h"
#include "shell/options.h"
#include "shell/run.h"
#include "shell/shell_reset.h"
#include "shell/wallpaper_link.h"

// ---- command line (command_line.cpp) --------------------------------------------------------------
struct CommandLineState {
    ArgumentList arguments;   // g_ArgumentList
    RunnerSettings settings;  // g_RunnerSettings
};

// ---- options (options.cpp) ---------------------------------------------------------------------------
struct OptionsState {
    GameOptions options;  // g_GameOptions
    PreGraphicsInitHook preGraphicsInitHook = nullptr;
};

// ---- the languages (language.cpp) are the LanguageTables record itself (g_Languages) -----------------

// ---- extensions (extension.cpp) -----------------------------------------------------------------------
struct ExtensionsState {
    std::vector<std::unique_ptr<CExtensionPackage>> packages;
    std::vector<ExtensionFunctionRow> functions;
};

// ---- native library calls (external_call.cpp) --------------------------------------------------------
struct ExternalState {
    std::vector<std::unique_ptr<DllFunction>> rows;  // every defined function, in definition order
    std::string lastFailedPath;                      // the last path that failed to load
    std::string lastDiagnosis;                       // and what its inspection found
};

// ---- the game data file (game_file.cpp, game_file_open.cpp, game_file_access.cpp, game_file_code.cpp) ---
struct GameFileDebugSide {
    std::vector<uint8_t> bytes;
    std::unique_ptr<GameFileImage> image;
    // DBGI: code entry -> debug record number, and the record offsets.
    uint32_t indexTable = 0, indexCount = 0;
    uint32_t recordTable = 0, recordCount = 0;
    GameFileChunk scpt, inst;
    // INST: the names of the placed instances' creation code, in order (null: no name).
    std::vector<const char*> instanceNames;
};

// A memory-manager block holding a file image.
struct FreeImageBlock {
    void operator()(uint8_t* p) const { MemoryManager_Free(p); }
};
using ImageBlock = std::unique_ptr<uint8_t[], FreeImageBlock>;

struct GameFileState {
    ImageBlock owned;  // the file as read (or the copied embedded image): its only copy in memory
    std::unique_ptr<GameFileImage> image;
    std::string path;
    std::string error;
    GameFileLoadHooks hooks;
    GameFileHeader header;
    bool firstPassDone = false;

    GameFileChunk strings;  // STRG
    uint32_t stringTable = 0, stringCount = 0;
    bool hasCode = false;
    GameFileChunk code;
    std::vector<GameFileCodeEntry> codeEntries;
    int32_t localCount = 0;
    GameFileChunk vari;

    std::vector<int32_t> globalInit, gameEnd;
    std::vector<const char*> features;
    std::vector<int32_t> textures;
    GameFileChunk tpag;
    bool hasTpag = false;
    GameFileChunk room;
    bool hasRoom = false;

    GameFileDebugSide debug;
};

struct GameFileCodeState {
    uint64_t occurrenceBudget = 0;  // words an occurrence chain may still patch
};

// ---- start-up (startup.cpp) ------------------------------------------------------------------------------
struct RunnerState {
    std::string commandLine;
    bool restart = false;
    bool gameStarted = false;  // Run_Start ran in this game run
    CodeLinkInitFn gameLink = nullptr;
};

// ---- the frame loop (run.cpp) ------------------------------------------------------------------------------
struct RunState {
    // The run flag and the paused flag.
    bool running = false;
    bool paused = false;

    // Tick timing.
    int64_t previousTick = 0;
    int64_t frameStart = 0;
    int64_t secondStart = 0;
    int32_t framesThisSecond = 0;
    int32_t fps = 0;
    int32_t target = 60;
    bool frameLimiting = true;
    int32_t displayReset = 0;
    bool wallpaperMode = false;
    uint64_t wallpaperTicks = 0;
    bool wallpaperHidden = false;
    WallpaperHiddenTest wallpaperTest = nullptr;
    RunDebugPollFn debugPoll = nullptr;

    // Frame body.
    int64_t previousFrameBody = 0;
    int64_t deltaTime = 0;
    int32_t cursorFrame = 0;
    RunFrameCallback frameCallback = nullptr;
    RunFrameCallbackContext callbackContext{};
    bool freezeWhenInactive = false;
    WindowActiveTest windowActive = nullptr;
    RunStageTrace stageTrace = nullptr;
};

// ---- the platform family (os_builtins.cpp, video_builtins.cpp) ----------------------------------------------
// Player states: 1 opening, 2 playing, 4 stopped, 5 paused, 6 end requested, 9 finished (the player
// released; a new open reuses the record).
enum VideoPlayerState : int32_t {
    VIDEO_NONE = 0,
    VIDEO_OPENING = 1,
    VIDEO_PLAYING = 2,
    VIDEO_STOPPED = 4,
    VIDEO_PAUSED = 5,
    VIDEO_END_REQUESTED = 6,
    VIDEO_FINISHED = 9,
};
struct VideoState {
    std::unique_ptr<VideoBackend> player;  // null: no current player
    int32_t state = VIDEO_NONE;
    bool loop = false;
    double appliedVolume = -1;
    double requestedVolume = 1;
    std::vector<uint32_t> frame;  // the latest frame video_draw took
};

struct PlatformBuiltinState {
    // The one-frame pause signal: requested when the window loses the focus, shown for one frame.
    bool pauseRequest = false;
    bool paused = false;
    bool hadFocus = true;
    VideoState video;
};

// ---- the record ------------------------------------------------------------------------------------------------
// ---- the saved game (game_save.cpp) ------------------------------------------------------------------
// The load waiting for the next frame body: its buffer's index (-1 none) and whether game_load made
// that buffer (freed once applied) or the script gave it (kept).
struct GameSaveState {
    int32_t pendingBuffer = -1;
    bool ownsPending = false;
};

struct ShellState {
    CommandLineState commandLine;
    OptionsState options;
    LanguageTables languages;  // g_Languages
    ExtensionsState extensions;
    ExternalState external;
    GameFileState gameFile;
    GameFileCodeState gameFileCode;
    RunnerState runner;
    RunState run;
    PlatformBuiltinState platform;
    WallpaperState wallpaper;
    GameSaveState gameSave;
};

extern ShellState g_Shell;
