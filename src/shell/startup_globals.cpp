// The start-up globals: each owner's reset, run once in the fixed order before start-up.
#include "shell/startup_globals.h"

#include "audio/audio_state.h"
#include "core/clock.h"
#include "core/variable_names.h"
#include "gfx/render_state.h"
#include "gfx/sprite_chunk.h"
#include "gfx/surface.h"
#include "input/gamepad.h"
#include "input/io.h"
#include "script/method_builtins.h"
#include "script/random.h"
#include "script/time_source.h"
#include "script/vm.h"
#include "shell/run.h"
#include "world/views/effects.h"
#include "world/instances/instance_table.h"
#include "world/views/view.h"

namespace {

// Two resets share one row here because a row holds a single function pointer. The game-speed
// clock is set up first, then the time sources are reset.
void ClockAndTimeSources()
{
    Timer_Init();
    TimeSource_Reset();
}

// The array order is the run order, so moving a row changes start-up. An owner can appear more
// than once, as "instances" and "graphics" do, so the owner text is no unique key; it only labels
// the row.
const StartupGlobalRow kRows[] = {
    {"instances", "instances by id", Instance_FreeAll},
    {"variable names", "name arrays", Code_Variable_Free},
    {"method values", "bound-method cache", MethodCache_Clear},
    {"bytecode", "decode map", VM_ResetState},
    {"random generator", "state", Random_Reset},
    {"clock and time sources", "game-speed clock, built-in time sources", ClockAndTimeSources},
    {"instances", "run-time lists", Run_ClearDeferredInstanceLists},
    {"layer effects", "effect-instance map, effect support record", Effects_Reset},
    {"graphics", "render states", RenderStateManager::Reset},
    {"graphics", "surface table", Surface_Reset},
    {"sprites", "sprite name map", Sprite_Init},
    {"cameras", "view-rectangle cache", View_ClearRectCache},
    {"input", "input state record", IO_ResetState},
    {"gamepads", "gamepad table", Gamepad_Shutdown},
    {"audio", "audio state record", Audio_ResetState},
};

}  // namespace

// The count comes from the array's own size, so a new row needs no edit here. count is written
// without a null check, and the returned pointer refers to static storage that the caller must not
// free.
const StartupGlobalRow* StartupGlobals_Rows(int* count)
{
    *count = static_cast<int>(sizeof kRows / sizeof kRows[0]);
    return kRows;
}

// Nothing records that the table has run: a second call would run every reset again, starting with
// Instance_FreeAll.
void Runner_InitStartupGlobals()
{
    for (const StartupGlobalRow& row : kRows) row.make();
}
