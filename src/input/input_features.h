#pragma once
// What input takes from the game data header: the feature mask, whose bit 2 enables the XInput
// pads (scan and polling).
#include <cstdint>

constexpr uint64_t FEATURE_XINPUT = uint64_t{1} << 2;

// Whether the loaded game allows XInput pads (true before a game is loaded: the mask is all ones).
bool IO_XInputEnabled();
