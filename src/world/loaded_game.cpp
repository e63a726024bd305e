// The world's record of the loaded game data file.
#include "world/loaded_game.h"

#include <utility>

namespace {

LoadedGame g_loaded;

}  // namespace

const LoadedGame& World_LoadedGame() { return g_loaded; }

void World_SetHeaderFacts(bool layerFormat, uint64_t featureMask)
{
    g_loaded.layerFormat = layerFormat;
    g_loaded.featureMask = featureMask;
}

void World_SetGameEndList(std::vector<int32_t> codeEntries) { g_loaded.gameEndList = std::move(codeEntries); }

void World_ForgetLoadedGame() { g_loaded = LoadedGame{}; }
