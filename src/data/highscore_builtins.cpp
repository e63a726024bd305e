// The high-score table's built-ins.
#include "data/highscore_builtins.h"

#include "core/ref_string.h"
#include "core/rvalue.h"
#include "data/highscore.h"
#include "script/arguments.h"

// Forwards script calls to the high-score table: arguments are read by index, one HighScore_
// function does the work, and only the value and name lookups fill the result; clearing and adding
// leave it as it came in.
void F_HighscoreClear(RValue&, CInstance*, CInstance*, int, RValue*) { HighScore_Clear(); }

void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    HighScore_Add(Arg_GetString(argc, args, 0), Arg_GetInt32(argc, args, 1));
}

void F_HighscoreValue(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&r, HighScore_GetValue(Arg_GetInt32(argc, args, 0)));
}

void F_HighscoreName(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetString(&r, HighScore_GetName(Arg_GetInt32(argc, args, 0)));
}
