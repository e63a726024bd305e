#pragma once
// Taking down a game that a benchmark loaded from writer bytes and started: handlers, run state,
// rooms, instances, objects, the file and its link, the built-in table, names and the clocks.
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
