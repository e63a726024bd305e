#pragma once
// Frees what loading a game data file set up: the file state, the compiled link, the built-in
// function table and the variable names.
#include "core/variable_names.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "shell/game_file.h"

inline void Test_UnloadGame()
{
    GameFile_Free();
    CodeLink_Free();
    Code_Function_Clear();
    Code_Variable_Free();
}
