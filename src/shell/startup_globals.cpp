// The start-up globals: each owner's reset, run once in the fixed order before start-up.
#include "shell/startup_globals.h"

#include "audio/audio_state.h"
#include "core/clock.h"
#include "core/variable_names.h"
#include "gfx/sprite_chunk.h"
#include "input/io.h"
#include "script/method_builtins.h"
#include "shell/run.h"
#include "world/instance_table.h"
#include "world/view.h"

namespace {

const StartupGlobalRow kRows[] = {
    {"instances", "instances by id", Instance_FreeAll},
    {"variable names", "name arrays", Code_Variable_Free},
    {"method values", "bound-method cache", MethodCache_Clear},
    {"clock", "game-speed clock", Timer_Init},
    {"instances", "run-time lists", Run_ClearDeferredInstanceLists},
    {"sprites", "sprite name map", Sprite_Init},
    {"cameras", "view-rectangle cache", View_ClearRectCache},
    {"input", "input state record", IO_ResetState},
    {"audio", "audio state record", Audio_ResetState},
};

}  // namespace

const StartupGlobalRow* StartupGlobals_Rows(int* count)
{
    *count = static_cast<int>(sizeof kRows / sizeof kRows[0]);
    return kRows;
}

void Runner_InitStartupGlobals()
{
    for (const StartupGlobalRow& row : kRows) row.make();
}
