#pragma once
// What the world keeps of the loaded game data file: the header facts that rooms, views and event
// lists consult while the game runs, and the game-end code list. The data file reader sets them as
// it reads the file and clears them when it frees it; before a game is read they hold the values
// of "no game" (legacy format, every feature, no game-end code).
#include <cstdint>
#include <vector>

struct LoadedGame {
    bool layerFormat = false;  // header major version 2 or later
    uint64_t featureMask = ~uint64_t{0};
    std::vector<int32_t> gameEndList;  // code entries run once when the game ends
};

const LoadedGame& World_LoadedGame();
void World_SetHeaderFacts(bool layerFormat, uint64_t featureMask);
void World_SetGameEndList(std::vector<int32_t> codeEntries);
void World_ForgetLoadedGame();
