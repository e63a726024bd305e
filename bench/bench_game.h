#pragma once
// Loading a game from writer bytes for a benchmark, and taking down a game that a benchmark loaded from writer bytes and started: handlers, run state,
// rooms, instances, objects, the file and its link, the built-in table, names and the clocks.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/clock.h"
#include "core/gc.h"
#include "core/variable_names.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/error.h"
#include "shell/game_file.h"
#include "shell/run.h"
#include "world/events.h"
#include "world/instance_table.h"
#include "world/object_table.h"
#include "world/room.h"

inline void Bench_UnloadGame()
{
    Event_ClearHandlers();
    Run_Reset();
    Room_Init();
    Instance_FreeAll();
    Object_FreeAll();
    GameFile_Free();
    CodeLink_Free();
    Code_Function_Clear();
    Code_Variable_Free();
    StackTrace_SetHeadAddress(nullptr);
    GameSpeedClock_SetRate(g_GameSpeed, 0);
    GameSpeed_SetVersion2Timing(false);
    GC_FullCollect();
}

// Reads the writer bytes as the running game, with no built-ins registered; false when refused.
// The caller resets the world first (before opening a display, where it needs one).
inline bool Bench_LoadGame(std::vector<uint8_t>& image)
{
    Command_ResetGameEndList();
    GameFileLoadHooks hooks;
    hooks.registerBuiltins = [] { Code_Function_Clear(); };
    return GameFile_OpenImage(image, hooks) && GameFile_ReadFirstPass() && LoadGameData();
}

// A game loaded from writer bytes for one benchmark and taken down with it; Start() runs its first
// room.
class BenchGame {
public:
    explicit BenchGame(std::vector<uint8_t>& image)
    {
        Run_ResetWorldUnpaced();
        ok_ = Bench_LoadGame(image);
        if (!ok_) std::fprintf(stderr, "game data refused: %s\n", GameFile_Error().c_str());
    }
    void Start()
    {
        Run_PrepareGameState();
        Run_Start();
    }
    bool Ok() const { return ok_; }
    ~BenchGame() { Bench_UnloadGame(); }

private:
    bool ok_ = false;
};
