// Skeletal sprites stored in the game data: the writer's scrambled texts read back, the atlas page
// taking the sprite's texture page, the instance's skeleton drawn on the offscreen GPU and read back,
// and an animation event reaching Other event 59 with its event_data map.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/ds_map.h"
#include "data/ds_native.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/skeleton.h"
#include "gamedata/sprt.h"
#include "gfx/gpu_device.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"
#include "shell/game_file.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/ds_map_read.h"
#include "support/frame_driver.h"
#include "world/instances/builtin_variables.h"
#include "world/events/events.h"
#include "world/views/graphic_registration.h"
#include "world/instances/instance.h"
#include "world/skeletons/skeleton_sprite.h"
#include "world/rooms/world_state.h"

namespace skeleton_data_test {

// The fixture writes a whole game into memory, with one skeletal sprite, one object and one room,
// and loads it through the frame driver before each test. One test inspects the loaded sprite; the
// other hooks the object's events, runs frames, then checks the event's values and the pixels of
// the last picture. The window and the room share one size, so room coordinates can be compared
// directly with pixel positions.
constexpr int32_t kW = 64, kH = 64;
// Alpha is in the top byte and red in the lowest.
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFF0000FF;

bool Offscreen() { return GR_Device() && GR_Device()->Kind() == GpuBackendKind::kGlOffscreen; }

class SkeletonData : public ::testing::Test {
protected:
    void SetUp() override
    {
        gamedata::Gen8 header;
        header.windowWidth = kW, header.windowHeight = kH;
        header.roomOrder = {0};
        gamedata::WriteGen8(w, header);
        gamedata::SpriteRecord hero = pages.Sprite(w, "spr_hero", {gamedata::SolidImage(64, 64, kRed)});
        hero.kind = 2;
        hero.masks.clear();
        hero.skeletonJson = gamedata::SkeletonJson(gamedata::HeroSkeleton());
        hero.skeletonAtlas = gamedata::SkeletonAtlas(gamedata::HeroAtlas());
        hero.skeletonPages = {{64, 64}};
        gamedata::WriteSprites(w, {hero});
        gamedata::ObjectRecord object;
        object.name = "o_hero";
        object.sprite = 0;
        gamedata::WriteObjt(w, header.version, {object});
        gamedata::RoomRecord room = gamedata::SingleDrawerRoom("r_hero", kW, kH, kBlack);
        // This position fixes the pixel bounds the drawing test expects.
        room.instances[0].x = 32, room.instances[0].y = 50;
        gamedata::WriteRoom(w, {room});
        pages.Write(w);
        image = w.Bytes();
        // The assertion is fatal, so a game that fails to load stops the test before its body
        // runs.
        ASSERT_TRUE(d.LoadGame(image, nullptr, Graphic_RegisterBuiltins)) << GameFile_Error();
    }

    ConsoleCapture release{ReleaseConsole};
    // Members are destroyed in reverse order, so the image declared above the driver outlives it.
    std::vector<uint8_t> image;
    gamedata::Writer w;
    gamedata::PixelPages pages;
    FrameDriver d{false, GRDeviceBackend::kOffscreen, kW, kH};
};

TEST_F(SkeletonData, TheSpriteReadsItsTextsAndUsesItsTexturePage)
{
    const CSprite* s = Sprite_Get(0);
    ASSERT_TRUE(s);
    const CSkeletonSprite* skeleton = SkeletonSprite_Of(s);
    ASSERT_TRUE(skeleton && skeleton->IsLoaded());
    EXPECT_EQ(skeleton->data->animations.size(), 2u);
    ASSERT_EQ(skeleton->GetAtlasPageCount(), 1);
    ASSERT_FALSE(s->entries.empty());
    // The atlas page must share the texture of the sprite's own entry instead of bringing another.
    EXPECT_EQ(skeleton->GetAtlasPageTexture(0), s->entries[0]->textureId);
    EXPECT_EQ(s->width, 20);
}

TEST_F(SkeletonData, TheInstanceDrawsItsRegionAndReportsAnimationEvents)
{
    struct Seen {
        std::string name, text;
        double track = -1, integer = 0, real = 0;
        int32_t map = -1;
    };
    // The handler below holds this by reference, so it has to stay alive while frames run.
    std::vector<Seen> seen;
    d.On(0, EV_CREATE, 0, [](CInstance* self) { Test_Call("skeleton_animation_set", {Value::Str("walk")}, self); });
    d.On(0, EV_OTHER, 59, [&seen](CInstance*) {
        // The id is taken inside the event because the global is back at -1 afterwards, and the
        // map's values are copied out here for the same reason: the map no longer exists once the
        // run is over.
        const int32_t map = g_World.builtins.global.eventData;
        seen.push_back({Test_MapString(map, "name"), Test_MapString(map, "string"), Test_MapReal(map, "track"), Test_MapReal(map, "integer"),
                        Test_MapReal(map, "float"), map});
    });
    d.Start();
    ASSERT_GT(d.Run(40), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].name, "step");
    EXPECT_EQ(seen[0].text, "left");
    EXPECT_EQ(seen[0].track, 0);
    EXPECT_EQ(seen[0].integer, 3);
    EXPECT_EQ(seen[0].real, 1.5);
    EXPECT_EQ(g_World.builtins.global.eventData, -1);  // valid only inside the event
    EXPECT_FALSE(DsMap_Get(seen[0].map));
    // The event checks above need no GPU and have already run; only the pixel checks are skipped.
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    // The body region stands on the root, which the walk moves to the right of x 32.
    std::vector<uint32_t> px = d.FramePixels();
    ASSERT_EQ(px.size(), size_t(kW) * kH);
    // The bounds start inverted so that the first red pixel sets all four. With no red at all the
    // width would come out as -1 - 64 + 1 = -64 and fail.
    int32_t red = 0, left = kW, right = -1, top = kH, bottom = -1;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            if (px[static_cast<size_t>(y * kW + x)] == kRed) {
                ++red;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_EQ(right - left + 1, 20);
    // The instance stands at y 50 and the region is 40 high, so it fills rows 10 to 49.
    EXPECT_EQ(top, 10);
    EXPECT_EQ(bottom, 49);
    // Half of the 20 pixel width left of x 32 gives 22, and the walk only moves it further right.
    EXPECT_GE(left, 22);
    // 800 exact matches fill the 20 by 40 box, so there are no holes or blended edges.
    EXPECT_EQ(red, 20 * 40);
}

}  // namespace skeleton_data_test
