#pragma once
// Tilesets for tests: a backgrounds chunk written with our writer of the format and read back
// through the real reader (Background_Load, layer format on) into the background table.
#include <optional>
#include <vector>

#include "gamedata/bgnd.h"

// Replaces the background table with the tilesets (index order); a test failure when the chunk
// does not load.
void TilesetFixture_Load(const std::vector<std::optional<gamedata::BackgroundRecord>>& tilesets);
