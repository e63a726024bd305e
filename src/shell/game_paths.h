#pragma once
// Where the shell's built-ins look for the files a script names: the save area first, then the
// game's folder (the folder of the game data file). A name that would leave either folder (an
// absolute path, or one with a ".." part) is found in neither.
//
// Least form: the files issue brings the save area with its permitted-path lists; until it is
// merged, the save area is $XDG_DATA_HOME/<game name>/ (else ~/.local/share/<game name>/) and
// these routines stand where its lookups will.
#include <optional>
#include <string>

// The save area's folder with a trailing '/' ("" when no home is known).
std::string GamePaths_SaveArea();
// The game's folder with a trailing '/' ("" before a game data file was opened: the working folder).
std::string GamePaths_GameFolder();
// The full path of an existing regular file of that name in the save area, or in the game's folder.
std::optional<std::string> GamePaths_FindInSaveArea(const char* name);
std::optional<std::string> GamePaths_FindInGameFolder(const char* name);
// The save area's file first, else the game folder's.
std::optional<std::string> GamePaths_Find(const char* name);
// Reads a whole file; false when it cannot be read.
bool GamePaths_ReadFile(const std::string& path, std::string* bytes);
