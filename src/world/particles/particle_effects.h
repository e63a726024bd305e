#pragma once
// Effects: twelve ready-made particle bursts (explosion, ring, ellipse, firework, smoke, smoke up,
// star, spark, flare, cloud, rain, snow; kinds 0-11) in three sizes (0 small, 2 large, any other
// medium), drawn by two persistent systems, one below everything and one above, with 35 particle
// types made on first use. Speeds, lives and growth follow the game speed so that effects look the
// same at any frame rate.
#include <cstdint>

// Makes the systems and types when missing, then the effect at (x, y); a kind outside 0-11 makes
// nothing more.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// Both systems when missing (below at depth 50, above at -15000), and the 35 types when not made.
void Effect_EnsureResources();
// Removes every effect particle; the systems and types stay.
void Effect_ClearAll();
// The time factor of the effects: 30 / the game speed (or the measured rate when that lags behind)
// above 30 frames per second, else 1.
double Effect_TimeFactor();
