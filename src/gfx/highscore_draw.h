#pragma once
// draw_highscore: the high-score table (data/highscore.h) drawn with the current font, colour and
// alignment. Its row is registered by the "Interaction.." family; the renderer's routine replaces
// it once that family is in (HighScore_RegisterDraw).
#include <cstdint>

// Places 1 to 10 from y1 down, (y2 - y1) / 10 apart (integer division): the name at x1, the score
// at x2 less its width, so that scores end at x2.
void HighScore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Gives the row "draw_highscore" this routine.
void HighScore_RegisterDraw();
