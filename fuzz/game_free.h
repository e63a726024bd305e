#pragma once
// What loading a game data file set up, freed between fuzz runs: the file state, the scripts, the
// built-in function table, the variable names and the error state.
#include "core/variable_names.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/error_report.h"
#include "shell/game_file.h"

inline void Fuzz_FreeGame()
{
    GameFile_Free();
    Script_SetGlobalInitList(nullptr, 0);
    Script_Free();
    Code_Function_Clear();
    Code_Variable_Free();
    Error_ResetState();
    Error_SetVariableNamesLoaded(false);
}
