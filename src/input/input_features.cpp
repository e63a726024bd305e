// The loaded game's input features.
#include "input/input_features.h"

namespace {

uint64_t g_featureMask = ~uint64_t{0};

}  // namespace

void IO_SetFeatureMask(uint64_t mask) { g_featureMask = mask; }
void IO_ResetFeatures() { g_featureMask = ~uint64_t{0}; }
bool IO_XInputEnabled() { return (g_featureMask & FEATURE_XINPUT) != 0; }
