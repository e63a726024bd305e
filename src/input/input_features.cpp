// The loaded game's input features.
#include "input/input_features.h"

#include "input/input_state.h"

void IO_SetFeatureMask(uint64_t mask) { g_Input.featureMask = mask; }
// With every bit set, IO_XInputEnabled returns true.
void IO_ResetFeatures() { g_Input.featureMask = ~uint64_t{0}; }
// Mask 6 & 4 gives 4, true; mask 3 gives 0.
bool IO_XInputEnabled() { return (g_Input.featureMask & FEATURE_XINPUT) != 0; }
