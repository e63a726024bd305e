#pragma once
// What input takes from the game data header: the feature mask, whose bit 2 enables the XInput
// pads (scan and polling). The data file reader hands it over when a game is loaded.
#include <cstdint>

constexpr uint64_t FEATURE_XINPUT = uint64_t{1} << 2;

// The loaded game's feature mask (all ones before a game is loaded, and after IO_ResetFeatures).
void IO_SetFeatureMask(uint64_t mask);
void IO_ResetFeatures();
// Whether the loaded game allows XInput pads.
bool IO_XInputEnabled();
