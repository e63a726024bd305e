// Sprites read from the game data with every mask kind the writer makes: the masks are used in
// place and the precise tests answer from them; nine-slice records become settings objects.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/game_file_cursor.h"
#include "gamedata/sprt.h"
#include "gamedata/writer.h"
#include "gfx/nine_slice.h"
#include "gfx/sprite.h"
#include "gfx/sprite_chunk.h"

namespace sprite_chunk_test {

using gamedata::MaskKind;

// Sprite records go through the data writer into a byte image, the chunk is found again by walking
// that image, and the loader fills the sprite table from it. The test then asks the loaded sprites
// for single points, flags and nine-slice values. Loaded masks stay in the image's bytes, so the
// table has to be emptied while the fixture still holds them.
class SpriteChunkTest : public ::testing::Test {
protected:
    void Load(const std::vector<std::optional<gamedata::SpriteRecord>>& sprites)
    {
        gamedata::Writer w;
        gamedata::WriteSprites(w, sprites);
        bytes = w.Bytes();
        image = std::make_unique<GameFileImage>(bytes.data(), bytes.size());
        GameFileChunk c;
        GameFileChunkWalk walk(*image);
        ASSERT_TRUE(walk.Next(c));
        ASSERT_TRUE(Sprite_LoadChunk(GameFileCursor(*image, c), true)) << image->Error();
    }
    // Runs before the fixture's members are destroyed, so no sprite outlives the bytes its masks
    // lie in.
    void TearDown() override { Sprite_ClearTable(); }

    // Declared before the image that points into it, so it is destroyed after the image.
    std::vector<uint8_t> bytes;
    std::unique_ptr<GameFileImage> image;
};

TEST_F(SpriteChunkTest, EveryMaskKindOfTheWriterReadsBackAndAnswersTheTests)
{
    // A 10 x 10 frame, opaque only in its left column.
    gamedata::PixelImage frame{10, 10, std::vector<uint32_t>(100, 0)};
    // Index y * 10 is column 0 of row y.
    for (int y = 0; y < 10; ++y) frame.rgba[static_cast<size_t>(y) * 10] = 0xFFFFFFFF;
    std::vector<std::optional<gamedata::SpriteRecord>> records;
    for (MaskKind kind : {MaskKind::kPrecise, MaskKind::kRectangle, MaskKind::kEllipse, MaskKind::kDiamond}) {
        gamedata::SpriteRecord r;
        r.name = "spr";
        r.width = r.height = 10;
        // Box edges are inclusive: ten pixels run from 0 to 9.
        r.bboxRight = r.bboxBottom = 9;
        r.frames = {gamedata::Label{}};
        gamedata::SetMasks(r, {frame}, kind);
        records.push_back(r);
    }
    records[3]->layoutVersion = 3;
    records[3]->nineSlice = gamedata::NineSliceRecord{1, 2, 3, 4, true, {0, 1, 2, 3, 4}};
    ASSERT_NO_FATAL_FAILURE(Load(records));
    struct Case {
        const char* what;
        int32_t sprite, x, y;
        bool hit;
    };
    // From centre 4.5 in half sizes of 5, (0, 4) is (-0.9, -0.1): 0.81 + 0.01 is inside the
    // ellipse, but 0.9 + 0.1 reaches the diamond's edge.
    const Case cases[] = {
        {"precise: the opaque column", 0, 0, 5, true},
        {"precise: a clear pixel", 0, 5, 5, false},
        {"rectangle: no mask, every pixel", 1, 5, 5, true},
        {"ellipse: (0, 4) inside", 2, 0, 4, true},
        {"ellipse: the corner outside", 2, 0, 0, false},
        {"diamond: (0, 4) on the edge, outside", 3, 0, 4, false},
        {"diamond: (1, 4) inside", 3, 1, 4, true},
    };
    for (const Case& c : cases) {
        const CSprite* s = Sprite_Get(c.sprite);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->CollidePoint(0, 0, 0, 1, 1, 0, c.x, c.y), c.hit) << c.what;
    }
    EXPECT_TRUE(Sprite_Get(0)->precise);
    EXPECT_FALSE(Sprite_Get(1)->precise);
    EXPECT_EQ(Sprite_Get(1)->dataMaskCount, 0);
    // All four records are named "spr".
    EXPECT_EQ(Sprite_FindByName("spr"), 3);  // the last of the equal names
    const CNineSliceData* n = Sprite_Get(3)->nineSlice;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->top, 2);
    EXPECT_EQ(n->tileModes[4], 4);
    EXPECT_TRUE(n->enabled);
}

}  // namespace sprite_chunk_test
