// The world's record of the loaded game data file.
#include "world/rooms/loaded_game.h"

#include <utility>

#include "gfx/surface.h"
#include "world/rooms/world_state.h"

const LoadedGame& World_LoadedGame() { return g_World.loadedGame; }

void World_SetHeaderFacts(bool layerFormat, uint64_t featureMask)
{
    g_World.loadedGame.layerFormat = layerFormat;
    GR_Surface_SetVersion2Game(layerFormat);  // the surface stack saves cameras in layer-format games
    g_World.loadedGame.featureMask = featureMask;
}

void World_SetGameEndList(std::vector<int32_t> codeEntries) { g_World.loadedGame.gameEndList = std::move(codeEntries); }

void World_ForgetLoadedGame()
{
    g_World.loadedGame = LoadedGame{};
    GR_Surface_SetVersion2Game(false);
}
