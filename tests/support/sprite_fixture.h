#pragma once
// Sprites for tests: box-masked sprites in the sprite table, which instance boxes and collision
// tests read.
#include <cstdint>

// A w x h sprite with its origin at (ox, oy), a full-frame box and `frames` frames, precise when
// asked; returns its index.
int32_t TestSprite_AddBox(int w, int h, int ox, int oy, int frames = 1, bool precise = false);
// Empties the sprite table, then adds one box sprite as above (index 0) and points instance boxes
// at the table.
int32_t TestSprite_ResetWithBox(int w, int h, int ox, int oy, int frames = 1);
