// One game step of a room's layers: layer scrolling, background, sprite and tilemap animation at
// the game speed, the stop at deactivated instances' elements, and the legacy background slots.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/game_file_cursor.h"
#include "core/gc.h"
#include "gamedata/bgnd.h"
#include "gamedata/writer.h"
#include "gfx/sprite.h"
#include "support/tileset_fixture.h"
#include "world/layers/background.h"
#include "world/instances/instance.h"
#include "world/layers/layer.h"
#include "world/rooms/room.h"
#include "world/rooms/room_step.h"

using namespace layersys;

namespace layer_step_test {

// The fixture owns one layer set and drives it through CLayerManager::UpdateLayers alone. The Add
// helpers link elements and hand back the record whose image index a test watches; Steps then runs
// the updates and prints that index. Sprites, backgrounds, ids and the timing mode live outside
// the fixture, so SetUp and TearDown have to put them back for the next test.
class LayerStepTest : public ::testing::Test {
protected:
    void SetUp() override { CLayerManager::ResetIds(); }
    void TearDown() override
    {
        // The layers go first, while the instances their elements point to are still rooted.
        // Unrooting only hands the instances to the collector; nothing is deleted here.
        CLayerManager::ClearRoomLayers(&room);
        for (CInstance* inst : instances) GC_RemoveRoot(inst);
        Sprite_ClearTable();
        Background_FreeAll();
        // The timing mode is global and the room step test leaves it on, so it is switched off
        // again whichever test ran.
        GameSpeed_SetVersion2Timing(false);
    }

    static int32_t AddSprite(int32_t frames, float speed = 1.0f, int32_t speedType = SPRITE_SPEED_PER_FRAME,
                             int32_t kind = SPRITE_KIND_BITMAP)
    {
        auto s = std::make_unique<CSprite>();
        s->frames = frames;
        s->playbackSpeed = speed;
        s->playbackSpeedType = speedType;
        s->kind = kind;
        return Sprite_Add(std::move(s));
    }
    template <class E>
    E* Append(CLayer* layer, E* element)
    {
        // An element taken from its pool has no id yet, so one is drawn before linking. The final
        // true links it at the end of the layer, which makes the order of the Add calls the order
        // in which a step walks the elements.
        element->id = CLayerManager::NextElementID();
        CLayerManager::InsertElement(&room, layer, element, true);
        return element;
    }
    CLayerBackgroundData* AddBackground(CLayer* layer, int32_t sprite, int32_t speedType, float speed)
    {
        auto* e = Append(layer, CLayerManager::AllocBackgroundElement());
        e->background = new CLayerBackgroundData;
        e->background->spriteIndex = sprite;
        // speedType 1 counts imageSpeed in frames per step and 0 in frames per second, as the
        // cases of the first test show: a speed of 30 at 60 steps per second moves 0.5 frames a
        // step.
        e->background->speedType = speedType;
        e->background->imageSpeed = speed;
        return e->background;
    }
    CLayerSpriteElement* AddSpriteElement(CLayer* layer, int32_t sprite, float imageSpeed)
    {
        auto* e = Append(layer, CLayerManager::AllocSpriteElement());
        e->spriteIndex = sprite;
        e->imageSpeed = imageSpeed;
        return e;
    }
    CInstance* AddInstanceElement(CLayer* layer, bool deactivated)
    {
        // The id comes from the number of instances made so far, so it has to be computed before
        // push_back. Instance k of a test is then instances[k], which is how a test reaches one
        // again later.
        auto* inst = new CInstance(INSTANCE_ID_FIRST + static_cast<int32_t>(instances.size()), 0);
        GC_AddRoot(inst);
        inst->SetFlag(INSTANCE_FLAG_DEACTIVATED, deactivated);
        instances.push_back(inst);
        auto* e = CLayerManager::AllocInstanceElement();
        e->instanceId = inst->id;
        // The instance is bound by hand instead of through AddInstance, which would choose the
        // element's place itself. Here the element has to sit exactly where the test appends it.
        e->instance = inst;
        Append(layer, e);
        return inst;
    }
    // The image index after each of `steps` steps, space separated.
    template <class Read>
    std::string Steps(int steps, double fps, Read read)
    {
        // Default stream formatting prints 2.0f as "2" and 0.5f as "0.5", so one string compares a
        // whole run of frames. It suits steps that are exact in binary, such as halves; a third
        // would print rounded.
        std::ostringstream out;
        for (int i = 0; i < steps; ++i) {
            CLayerManager::UpdateLayers(&room, fps);
            out << (i ? " " : "") << read();
        }
        return out.str();
    }

    CLayerSet room;
    std::vector<CInstance*> instances;
};

// With 4 frames, an index that reaches 4 has 4 taken off and one below 0 has 4 added. At -1 per
// step the first step gives -1 + 4 = 3. At -120 per second and 60 steps per second the step is -2,
// so the index swings 0, 2, 0, 2.
TEST_F(LayerStepTest, BackgroundElementsAnimateByStepOrBySecondAndWrapOnce)
{
    struct Case {
        int32_t speedType;
        float imageSpeed;
        double fps;
        const char* frames;
    } cases[] = {
        {1, 1, 60, "1 2 3 0 1"},        {1, -1, 60, "3 2 1 0 3"},
        {1, 1, 0, "1 2 3 0 1"},  // frames per step do not need the game speed
        {0, 30, 60, "0.5 1 1.5 2 2.5"}, {0, -120, 60, "2 0 2 0 2"},
        {0, 5, 0, "0 0 0 0 0"},  // a stopped game does not animate per-second backgrounds
    };
    const int32_t sprite = AddSprite(4);
    for (const Case& c : cases) {
        CLayer* layer = CLayerManager::AddLayer(&room, 0, nullptr);
        CLayerBackgroundData* bg = AddBackground(layer, sprite, c.speedType, c.imageSpeed);
        EXPECT_EQ(Steps(5, c.fps, [&] { return bg->imageIndex; }), c.frames) << c.speedType << " " << c.imageSpeed << " " << c.fps;
        // Without this the next case's updates would also step the layers of the earlier cases, as
        // all of them would still be in the room.
        CLayerManager::ClearRoomLayers(&room);
    }
}

TEST_F(LayerStepTest, BackgroundOfAMissingSpriteCountsOnWithoutWrapping)
{
    // Sprite 7 is never added, so there is no frame count to wrap by. From 5 the index just counts
    // on to 6 and 7.
    CLayerBackgroundData* bg = AddBackground(CLayerManager::AddLayer(&room, 0, nullptr), 7, 1, 1);
    bg->imageIndex = 5;
    EXPECT_EQ(Steps(2, 60, [&] { return bg->imageIndex; }), "6 7");
}

// The step is the sprite's playback speed times the element's image speed, divided by the game
// speed for per-second sprites. Playback 0.5 with image speed -1 gives -0.5, so the first index is
// 3 - 0.5 = 2.5. Unlike a per-step background, a per-frame sprite also stands still at game speed
// 0.
TEST_F(LayerStepTest, SpriteElementsAnimateAtTheSpritePlaybackSpeed)
{
    struct Case {
        float playbackSpeed;
        int32_t playbackType;
        float imageSpeed;
        double fps;
        const char* frames;
    } cases[] = {
        {1, SPRITE_SPEED_PER_FRAME, 1, 60, "1 2 0 1"},
        {1, SPRITE_SPEED_PER_FRAME, 2, 60, "2 1 0 2"},
        {0.5f, SPRITE_SPEED_PER_FRAME, -1, 60, "2.5 2 1.5 1"},
        {30, SPRITE_SPEED_PER_SECOND, 1, 60, "0.5 1 1.5 2"},
        {30, SPRITE_SPEED_PER_SECOND, 1, 0, "0 0 0 0"},
        {1, SPRITE_SPEED_PER_FRAME, 1, 0, "0 0 0 0"},  // a stopped game stops plain sprites of every kind
    };
    for (const Case& c : cases) {
        const int32_t sprite = AddSprite(3, c.playbackSpeed, c.playbackType);
        CLayerSpriteElement* e = AddSpriteElement(CLayerManager::AddLayer(&room, 0, nullptr), sprite, c.imageSpeed);
        EXPECT_EQ(Steps(4, c.fps, [&] { return e->imageIndex; }), c.frames) << c.playbackSpeed << " " << c.imageSpeed << " " << c.fps;
        CLayerManager::ClearRoomLayers(&room);
        // Emptying the table after each case also leaves it empty after the loop, so that index 3
        // below names no sprite.
        Sprite_ClearTable();
    }
    // Without its sprite an element keeps its frame.
    CLayerSpriteElement* e = AddSpriteElement(CLayerManager::AddLayer(&room, 0, nullptr), 3, 1);
    e->imageIndex = 2;
    EXPECT_EQ(Steps(2, 60, [&] { return e->imageIndex; }), "2 2");
}

// A skeletal sprite counts as one animation frame whatever its frames field says, here 9. Deleted,
// negative and too large indices give 0, the count that means there is nothing to animate. With
// one frame, a step of 1 wraps straight back: 0 + 1 - 1 = 0.
TEST_F(LayerStepTest, AnimFrameCountOfMissingBitmapAndSkeletalSprites)
{
    const int32_t bitmap = AddSprite(6);
    const int32_t skeletal = AddSprite(9, 1, SPRITE_SPEED_PER_FRAME, SPRITE_KIND_SKELETON);
    const int32_t deleted = AddSprite(4);
    Sprite_Delete(deleted);
    EXPECT_EQ(Sprite_GetAnimFrameCount(bitmap), 6);
    EXPECT_EQ(Sprite_GetAnimFrameCount(skeletal), 1);
    EXPECT_EQ(Sprite_GetAnimFrameCount(deleted), 0);
    EXPECT_EQ(Sprite_GetAnimFrameCount(-1), 0);
    EXPECT_EQ(Sprite_GetAnimFrameCount(100), 0);
    // A skeletal sprite on a sprite element therefore stays on frame 0.
    CLayerSpriteElement* e = AddSpriteElement(CLayerManager::AddLayer(&room, 0, nullptr), skeletal, 1);
    EXPECT_EQ(Steps(3, 60, [&] { return e->imageIndex; }), "0 0 0");
}

TEST_F(LayerStepTest, EveryLayerScrollsEveryStepVisibleOrNot)
{
    CLayer* shown = CLayerManager::AddLayer(&room, 10, nullptr);
    CLayer* hidden = CLayerManager::AddLayer(&room, 20, nullptr);
    hidden->visible = false;
    shown->hSpeed = 1.5f;
    shown->vSpeed = -2;
    hidden->hSpeed = -3;
    hidden->vSpeed = 0.25f;
    hidden->xOffset = 100;
    // A game speed of 0 stops per-second animation but not scrolling, whose speeds are offsets per
    // step. The hidden layer goes from 100 to 100 - 4 * 3 = 88.
    for (int i = 0; i < 4; ++i) CLayerManager::UpdateLayers(&room, 0);
    EXPECT_FLOAT_EQ(shown->xOffset, 6);
    EXPECT_FLOAT_EQ(shown->yOffset, -8);
    EXPECT_FLOAT_EQ(hidden->xOffset, 88);
    EXPECT_FLOAT_EQ(hidden->yOffset, 1);
}

// A step walks a layer's elements from the front and leaves the layer at the first deactivated
// instance. An active instance does not stop it, so "between" reaches 3 while both elements behind
// the deactivated one stay at 0. The layer itself still scrolls.
TEST_F(LayerStepTest, ElementsAfterADeactivatedInstanceDoNotAnimate)
{
    const int32_t sprite = AddSprite(100);
    CLayer* layer = CLayerManager::AddLayer(&room, 0, nullptr);
    layer->hSpeed = 1;
    CLayerBackgroundData* before = AddBackground(layer, sprite, 1, 1);
    AddInstanceElement(layer, false);
    CLayerSpriteElement* between = AddSpriteElement(layer, sprite, 1);
    AddInstanceElement(layer, true);
    CLayerBackgroundData* after = AddBackground(layer, sprite, 1, 1);
    CLayerSpriteElement* afterSprite = AddSpriteElement(layer, sprite, 1);
    // The next layer is walked as usual, and so is a layer led by a deactivated instance up to it.
    CLayer* next = CLayerManager::AddLayer(&room, 5, nullptr);
    AddInstanceElement(next, true);
    CLayerBackgroundData* nextAfter = AddBackground(next, sprite, 1, 1);
    CLayer* last = CLayerManager::AddLayer(&room, 9, nullptr);
    CLayerBackgroundData* lastBg = AddBackground(last, sprite, 1, 1);

    for (int i = 0; i < 3; ++i) CLayerManager::UpdateLayers(&room, 60);
    EXPECT_FLOAT_EQ(layer->xOffset, 3);
    EXPECT_FLOAT_EQ(before->imageIndex, 3);
    EXPECT_FLOAT_EQ(between->imageIndex, 3);
    EXPECT_FLOAT_EQ(after->imageIndex, 0);
    EXPECT_FLOAT_EQ(afterSprite->imageIndex, 0);
    EXPECT_FLOAT_EQ(nextAfter->imageIndex, 0);
    EXPECT_FLOAT_EQ(lastBg->imageIndex, 3);

    // Reactivated, the instance no longer stops the walk.
    instances[1]->SetFlag(INSTANCE_FLAG_DEACTIVATED, false);
    CLayerManager::UpdateLayers(&room, 60);
    EXPECT_FLOAT_EQ(after->imageIndex, 1);
}

gamedata::BackgroundRecord Tileset(int32_t frameCount, int64_t frameLength)
{
    gamedata::BackgroundRecord b;
    b.name = "ts";
    b.frameCount = frameCount;
    b.tileCount = 1;
    b.frameLength = frameLength;
    // One tile per frame, so the frame list needs frameCount entries.
    b.frames.assign(static_cast<size_t>(frameCount), 0);
    return b;
}

TEST_F(LayerStepTest, TilemapFrameAdvancesByTheTilesetFrameLengthAndWraps)
{
    // Tileset 0: 4 frames per second over 3 frames. 1: no frame length. 2: no frames. 3: empty.
    TilesetFixture_Load({Tileset(3, 250000), Tileset(1, 0), Tileset(0, 250000), std::nullopt});
    CLayer* layer = CLayerManager::AddLayer(&room, 0, nullptr);
    auto tilemap = [&](int32_t tileset) {
        auto* e = Append(layer, CLayerManager::AllocTilemapElement());
        e->tilesetIndex = tileset;
        return e;
    };
    CLayerTilemapElement* animated = tilemap(0);
    // A frame length of 250000 microseconds is 4 frames per second. At 2 steps per second the
    // frame moves by 2: 0, 2, 4 - 3 = 1, 3 - 3 = 0, 2. At 8 steps per second it moves by 0.5 and
    // goes on from 2.
    EXPECT_EQ(Steps(4, 2, [&] { return animated->animFrame; }), "2 1 0 2");
    EXPECT_EQ(Steps(3, 8, [&] { return animated->animFrame; }), "2.5 0 0.5");

    // Without a tileset, a frame length, frames or a running game the frame stays.
    CLayerManager::ClearRoomLayers(&room);
    layer = CLayerManager::AddLayer(&room, 0, nullptr);
    std::vector<CLayerTilemapElement*> still = {tilemap(0), tilemap(1), tilemap(2), tilemap(3), tilemap(-1)};
    for (CLayerTilemapElement* e : still) e->animFrame = 0.5f;
    CLayerManager::UpdateLayers(&room, 0);
    for (int i = 0; i < 4; ++i) CLayerManager::UpdateLayers(&room, 30);
    // Only the first tilemap has a usable tileset. The step at game speed 0 adds nothing, and four
    // steps at 30 add 4/30 each, which ends near 1.03 and so needs no wrap.
    for (CLayerTilemapElement* e : still) EXPECT_FLOAT_EQ(e->animFrame, e == still[0] ? 0.5f + 4 * (4.0f / 30) : 0.5f) << e->tilesetIndex;
}

TEST_F(LayerStepTest, RoomStepScrollsEverySlotAndStepsLayersOnlyInLayerMode)
{
    std::array<CRoomBackground, ROOM_SLOT_COUNT> slots{};
    for (int i = 0; i < ROOM_SLOT_COUNT; ++i) {
        // Every other slot is hidden, yet the same formula is expected of all of them: two scrolls
        // take x from 10i to 12i and y from 0 to -1.
        slots[i].visible = i % 2 == 0;
        slots[i].x = 10.0f * i;
        slots[i].hspeed = static_cast<float>(i);
        slots[i].vspeed = -0.5f;
    }
    Room_ScrollBackgrounds(slots);
    Room_ScrollBackgrounds(slots);
    for (int i = 0; i < ROOM_SLOT_COUNT; ++i) {
        EXPECT_FLOAT_EQ(slots[i].x, 12.0f * i) << i;
        EXPECT_FLOAT_EQ(slots[i].y, -1) << i;
    }

    CLayer* layer = CLayerManager::AddLayer(&room, 0, nullptr);
    layer->hSpeed = 2;
    CLayerBackgroundData* bg = AddBackground(layer, AddSprite(4), 0, 1);
    // Outside layer mode Room_UpdateLayers must leave the layer alone, so its offset is still 0
    // after the first call.
    GameSpeed_SetVersion2Timing(false);
    Room_UpdateLayers(room);
    EXPECT_FLOAT_EQ(layer->xOffset, 0);
    GameSpeed_SetVersion2Timing(true);
    // The clock is global, so it is copied before the rate changes and put back before the checks.
    // At 4 steps per second a background running at 1 frame per second moves 0.25 frames in the
    // one step that counts.
    GameSpeedClock saved = g_GameSpeed;
    GameSpeedClock_SetRate(g_GameSpeed, 4);
    Room_UpdateLayers(room);
    g_GameSpeed = saved;
    EXPECT_FLOAT_EQ(layer->xOffset, 2);
    EXPECT_FLOAT_EQ(bg->imageIndex, 0.25f);
}

}  // namespace layer_step_test
