// Tilesets for tests, loaded through the backgrounds chunk reader.
#include "support/tileset_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/game_file_cursor.h"
#include "gamedata/writer.h"
#include "world/layers/background.h"

void TilesetFixture_Load(const std::vector<std::optional<gamedata::BackgroundRecord>>& tilesets)
{
    gamedata::Writer w;
    gamedata::WriteBgnd(w, tilesets);
    std::vector<uint8_t> bytes = w.Bytes();
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunk c;
    // Stays false when the walk meets no BGND chunk, so a missing chunk fails the assertion below
    // as a refused one does.
    bool loaded = false;
    for (GameFileChunkWalk walk(image); walk.Next(c);)
        if (c.tag == GameFile_Tag("BGND")) loaded = Background_Load(GameFileCursor(image, c), true);
    // A fatal failure returns from this function only; the calling test runs on unless it checks.
    ASSERT_TRUE(loaded && !image.Failed()) << image.Error();
}
