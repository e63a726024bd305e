#pragma once
// The high-score table's built-ins (data/highscore.h): highscore_clear, highscore_add,
// highscore_value and highscore_name. Their rows are registered by the "Interaction.." family in
// its order; draw_highscore, which needs the renderer, is gfx/highscore_draw.h's.
#include "script/builtins.h"

BuiltinFunction_t F_HighscoreClear, F_HighscoreAdd, F_HighscoreValue, F_HighscoreName;
