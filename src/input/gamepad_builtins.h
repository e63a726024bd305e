#pragma once
// The "Gamepad.." family of built-ins (input/gamepad_builtins.cpp): gamepad_is_supported to
// gamepad_get_option, registered in their fixed order. After the rows, the mapping database is
// filled (the built-in text, then "gamecontrollerdb.txt" from the save area or the game's folder,
// then the lines of the environment variable SDL_GAMECONTROLLERCONFIG) and the pads back end is
// opened.
#include <string>

#include "platform/pads/pads.h"

struct GamepadStartup {
    PadsBackendKind backend = PadsBackendKind::kSdl;  // opened unless a back end is open already
    std::string saveFolder;                           // where mapping files are looked for first
    std::string bundleFolder;                         // then here (the game data file's folder)
};
void Gamepad_RegisterBuiltins(const GamepadStartup& startup);
