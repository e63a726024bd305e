// The PATH chunk through the game data reader: the table is replaced on every load, and a bad
// chunk fails the load with a message naming the chunk.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/variable_names.h"
#include "gamedata/gen8.h"
#include "gamedata/path.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "shell/game_file.h"
#include "support/error_capture.h"
#include "support/game_unload.h"
#include "world/motion/path.h"

namespace path_chunk_test {

// Writes small game images with a PATH chunk, loads them through the game data reader and looks at
// the path table afterwards. Load opens an image, runs the first pass and then loads the game
// data, giving false if either step fails. The path table outlives a load, so TearDown unloads the
// game and empties the table for the next test.
std::vector<uint8_t> GameWithPaths(const std::vector<std::optional<gamedata::PathRecord>>& paths)
{
    gamedata::Writer w;
    gamedata::Gen8 header;
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::WriteAssetList(w, "ROOM", {"r_start"});
    gamedata::WritePath(w, paths);
    return w.Bytes();
}

class PathChunkLoad : public ::testing::Test {
protected:
    void TearDown() override
    {
        Test_UnloadGame();
        Path_FreeAll();
    }
    bool Load(std::vector<uint8_t>& bytes)
    {
        GameFile_OpenImage(bytes, {});
        return GameFile_ReadFirstPass() && LoadGameData();
    }
    ErrorScope errors{false};
};

TEST_F(PathChunkLoad, LoadReplacesTheTableAndBadChunksFail)
{
    gamedata::PathRecord square;
    square.name = "pth_square";
    square.closed = 1;
    square.points = {{0, 0, 100}, {10, 0, 100}, {10, 10, 100}, {0, 10, 100}};

    // These two entries stand for paths left from earlier; the load has to drop them, "__newpath0"
    // included.
    Path_Add();
    Path_Add();
    std::vector<uint8_t> good = GameWithPaths({std::nullopt, square});
    ASSERT_TRUE(Load(good)) << GameFile_Error();
    // The empty slot 0 counts towards the length, and the square keeps index 1.
    EXPECT_EQ(Path_TableLength(), 2);
    EXPECT_EQ(Path_FindByName("pth_square"), 1);
    // Four sides of 10, the closing one included; an open path would give 30.
    EXPECT_FLOAT_EQ(Path_Get(1)->GetLength(), 40);
    EXPECT_EQ(Path_FindByName("__newpath0"), -1);
    GameFile_Free();

    gamedata::PathRecord cut = square;
    // The record claims five points but holds four.
    cut.pointCount = 5;
    std::vector<uint8_t> bad = GameWithPaths({square, cut});
    EXPECT_FALSE(Load(bad));
    EXPECT_NE(GameFile_Error().find("Bad data file: chunk PATH"), std::string::npos) << GameFile_Error();
    // The valid first path is not kept either.
    EXPECT_EQ(Path_TableLength(), 0);
    errors.Take();
}

}  // namespace path_chunk_test
