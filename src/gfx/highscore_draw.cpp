// draw_highscore: the high-score table as text.
#include "gfx/highscore_draw.h"

#include <cstdio>

#include "data/highscore.h"
#include "gfx/text.h"
#include "script/arguments.h"
#include "script/builtins.h"

namespace {

// Draws the high-score table as rows of names and right-aligned scores, and puts that routine
// behind the script function draw_highscore, whose four arguments are read as integers.
void F_DrawHighscore(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    HighScore_Draw(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2), Arg_GetInt32(argc, args, 3));
}

}  // namespace

void HighScore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // In 64 bits: any pair of coordinates a script passes is drawn without overflow.
    const int64_t step = (int64_t{y2} - y1) / HIGHSCORE_PLACES;
    for (int32_t place = 1; place <= HIGHSCORE_PLACES; ++place) {
        // From y1 = 0 to y2 = 205 the step is 20, so place 10 starts at 180.
        const float y = static_cast<float>(y1 + (place - 1) * step);
        GR_Text_Draw(static_cast<float>(x1), y, HighScore_GetName(place), -1, -1);
        // Room for -2147483648 and its terminator, 12 bytes.
        char value[16];
        std::snprintf(value, sizeof value, "%d", HighScore_GetValue(place));
        GR_Text_Draw(static_cast<float>(int64_t{x2} - GR_Text_Width(value, -1)), y, value, -1, -1);
    }
}

void HighScore_RegisterDraw() { Code_Function_Replace("draw_highscore", F_DrawHighscore); }
