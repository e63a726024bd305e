// The built-ins of the clocks: game speed, sleeps and the scheduler resolution.
#include "script/clock_builtins.h"

#include "core/clock.h"
#include "core/rvalue.h"
#include "script/arguments.h"
#include "script/builtins.h"

// Adapts the clock functions to the calling form of script built-ins: arguments are read by
// position, and the getters hand their answer back as a real.
void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_AssignReal(&result, GameSpeed_Get(Arg_GetInt32(argc, args, 0)));
}

// Leaves result untouched, so a script sees the undefined that Code_Function_CallByIndex put there
// before the call.
void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const double value = Arg_GetReal(argc, args, 0);
    const int32_t type = Arg_GetInt32(argc, args, 1);
    GameSpeed_Set(value, type);
}

// The product is formed in 64 bits because it can pass the 32-bit range: 3,000,000 gives
// 3,000,000,000, above 2,147,483,647.
void F_Sleep(RValue&, CInstance*, CInstance*, int argc, RValue* args) { Timer_Sleep(int64_t{Arg_GetInt32(argc, args, 0)} * 1000, false); }

void F_SchedulerResolutionGet(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, Win32_GetSchedulerResolution());
}

void F_SchedulerResolutionSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Win32_SetSchedulerResolution(Arg_GetInt32(argc, args, 0));
}

void F_TransitionStub(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, -1.0); }

void Clock_RegisterMiscBuiltins()
{
    // The count matches what the routine reads: positions 0 and 1.
    Code_Function_Add("game_set_speed", F_GameSetSpeed, 2, false);
    Code_Function_Add("game_get_speed", F_GameGetSpeed, 1, false);
}
