// A sprite's own sequence, read from the sprite chunk through the reader the world installs: the
// sprite holds the sequence (a collector root while it does), a bad record fails the chunk with
// its place, and a sprite without the reader keeps only the offset.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "anim/sequence.h"
#include "anim/sequence_track.h"
#include "core/game_file_cursor.h"
#include "core/gc.h"
#include "gamedata/sprt.h"
#include "gamedata/writer.h"
#include "gfx/sprite.h"
#include "gfx/sprite_chunk.h"
#include "world/world_hooks.h"

namespace sprite_sequence_test {

gamedata::SpriteRecord SpriteWithSequence(const char* model)
{
    gamedata::SpriteRecord r;
    r.name = "spr_seq";
    r.width = r.height = 4;
    r.frames = {gamedata::Label{}};
    r.extended = true;
    r.layoutVersion = 2;
    gamedata::SequenceRecord s;
    s.name = "spr_seq_frames";
    s.length = 2;
    gamedata::SequenceTrackRecord frames;
    frames.model = model;
    frames.name = "frames";
    gamedata::SequenceKeyRecord key;
    key.index = 1;
    gamedata::SequenceKeyframeRecord k;
    k.frame = 1;
    k.channels = {key};
    frames.keyframes = {k};
    s.tracks = {frames};
    r.sequence = s;
    return r;
}

class SpriteSequenceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Sprite_ClearTable();
        GC_FullCollect();  // frees the sequences the sprites let go
        World_InstallHooks();
    }
    // Reads a sprite chunk of one sprite; the chunk reader's answer.
    bool Load(const gamedata::SpriteRecord& sprite)
    {
        gamedata::Writer w;
        gamedata::WriteSprites(w, {sprite});
        bytes = w.Bytes();
        image = std::make_unique<GameFileImage>(bytes.data(), bytes.size());
        GameFileChunk c;
        GameFileChunkWalk walk(*image);
        EXPECT_TRUE(walk.Next(c));
        return Sprite_LoadChunk(GameFileCursor(*image, c), true);
    }

    std::vector<uint8_t> bytes;
    std::unique_ptr<GameFileImage> image;
};

TEST_F(SpriteSequenceTest, TheSpriteHoldsItsOwnSequence)
{
    World_InstallHooks();
    ASSERT_TRUE(Load(SpriteWithSequence("GMSpriteFramesTrack"))) << image->Error();
    CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->HasSequence());
    ASSERT_NE(sprite->sequence, nullptr);
    EXPECT_TRUE(GC_IsRoot(sprite->sequence));
    auto* sequence = static_cast<CSequence*>(sprite->sequence);
    EXPECT_EQ(sequence->objectKind, OBJKIND_SEQUENCE);
    EXPECT_EQ(*sequence->name, "spr_seq_frames");
    EXPECT_EQ(sequence->index, 0);
    EXPECT_EQ(SequenceManager::GetSequence(0), nullptr);  // in no table
    ASSERT_NE(sequence->firstTrack, nullptr);
    EXPECT_EQ(sequence->firstTrack->type, TRACK_SPRITE_FRAMES);
    IKeyframeStore* store = sequence->firstTrack->GetKeyStore();
    ASSERT_EQ(store->count, 1);
    EXPECT_EQ(static_cast<CSpriteFramesTrackKey*>(store->keys[0]->FirstKeyBase())->imageIndex, 1);

    QZObjectBase* held = sprite->sequence;
    Sprite_ClearTable();
    EXPECT_FALSE(GC_IsRoot(held));  // released to the collector with the sprite
}

TEST_F(SpriteSequenceTest, ABadRecordFailsTheChunkAndNoReaderKeepsTheOffset)
{
    World_InstallHooks();
    EXPECT_FALSE(Load(SpriteWithSequence("GMNoSuchTrack")));
    EXPECT_EQ(image->Error().rfind("Bad data file: chunk SPRT offset 0x", 0), 0u) << image->Error();
    EXPECT_NE(image->Error().find("unknown track model name \"GMNoSuchTrack\""), std::string::npos) << image->Error();
    Sprite_ClearTable();

    Sprite_SetSequenceReader(nullptr);
    ASSERT_TRUE(Load(SpriteWithSequence("GMSpriteFramesTrack"))) << image->Error();
    EXPECT_TRUE(Sprite_Get(0)->HasSequence());
    EXPECT_EQ(Sprite_Get(0)->sequence, nullptr);
}

}  // namespace sprite_sequence_test
