// The built-in mapping text: the mappings the database starts with, before "gamecontrollerdb.txt"
// and the environment's lines. Controllers the pads back end maps itself never need a line here
// (they are the standard pads of slots 0 to 3); this text is where lines for joysticks it cannot
// map are added, one controller per line.
#include "input/gamepad_mapping.h"

const char* const kGamepadBuiltinMappings = "# Linux\n";
