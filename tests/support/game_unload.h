#pragma once
// Frees what loading a game data file set up: the file state, the scripts, the compiled link, the
// built-in function table, the variable names, the fonts and the text state.
#include "core/variable_names.h"
#include "gfx/font.h"
#include "gfx/text.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "shell/game_file.h"

inline void Test_UnloadGame()
{
    GR_Text_Shutdown();
    Font_Shutdown();  // fonts of the file point into it and hold textures of the table
    GameFile_Free();
    Script_SetGlobalInitList(nullptr, 0);
    Script_Free();  // the scripts chunk's table
    CodeLink_Free();
    Code_Function_Clear();
    Code_Variable_Free();
}
