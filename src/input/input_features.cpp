#include "input/input_features.h"

#include "shell/game_file.h"

bool IO_XInputEnabled() { return (GameFile_Header().featureMask & FEATURE_XINPUT) != 0; }
