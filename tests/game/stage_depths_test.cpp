// The drawing order of a stage as the objects' depths give it, read from the pixels: the HUD over
// the walls from the stage's first frame, a floor's body over its ground top, and a character
// over the ladder it stands on; and the same order after the pause has deactivated and activated
// everything again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "game/assets/assets.h"
#include "support/stage_room.h"

namespace stage_depths_test {

using namespace game;
using game::assets::FrameColour;
using stage_room::StageRoom;

constexpr int32_t kX = 97, kSolid = 66, kGround = 185, kLadder = 190, kPausable = 170;
constexpr int32_t kSolidSprite = 82, kGroundSprite = 206, kLadderSprite = 210, kHudFrameSprite = 60, kXSprite = 126;
constexpr int kScale = 3;

// The colour drawn at a point of the room (the middle of its screen pixels), as 0xBBGGRR.
uint32_t At(const StageRoom& room, double x, double y)
{
    const int sx = static_cast<int>(x - StageRoom::CamX()) * kScale + 1, sy = static_cast<int>(y - StageRoom::CamY()) * kScale + 1;
    return room.FramePixel(sx, sy) & 0xFFFFFFu;
}
uint32_t Colour(int32_t sprite) { return FrameColour(sprite, 0) & 0xFFFFFFu; }
// Within the software rasteriser's rounding of each other.
bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
    return true;
}
bool Holds(double x, double y, int32_t object) { return ScriptRoom::Builtin("position_meeting", {x, y, object}).truthy(); }

// Everything the pause freezes deactivated and activated again, as the pause menu does.
void PauseAndResume(StageRoom& room)
{
    ScriptRoom::Builtin("instance_deactivate_object", {kPausable});
    room.Run(1);
    ScriptRoom::Builtin("instance_activate_all", {});
    room.Run(1);
}

// Stage 0's first frames: the HUD's frame stands over the left wall, and the floor's body over its
// ground top, before a pause and after it.
TEST(StageDepths, TheHudIsOverTheStageAndAFloorOverItsTopBeforeAndAfterAPause)
{
    StageRoom room(0, 0, {}, false, GRDeviceBackend::kOffscreen);
    room.Run(1);
    const double hudX = StageRoom::CamX() + 5, hudY = StageRoom::CamY() + 6;  // inside the HUD's frame
    ASSERT_TRUE(Holds(hudX, hudY, kSolid)) << "a wall under the HUD there";
    const double floorX = 600, floorY = 2120;  // half way down the ground top of the start's floor
    ASSERT_TRUE(Holds(floorX, floorY, kSolid) && Holds(floorX, floorY, kGround));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "the first frames" : "after a pause");
        EXPECT_PRED2(Near, At(room, hudX, hudY), Colour(kHudFrameSprite)) << "the wall's: " << std::hex << Colour(kSolidSprite);
        EXPECT_PRED2(Near, At(room, floorX, floorY), Colour(kSolidSprite)) << "the ground top's: " << std::hex << Colour(kGroundSprite);
        PauseAndResume(room);
    }
}

// A character standing at the foot of the first ladder is drawn over it.
TEST(StageDepths, ACharacterIsDrawnOverItsLadder)
{
    StageRoom room(0, 0, {}, false, GRDeviceBackend::kOffscreen);
    // The ladder of shaft 1 spans x 1200 to 1215, down to the floor at 2112; the camera is held
    // over it (a character stays inside the camera's view).
    StageRoom::HoldCam(1056, 1920);
    const Code none(nullptr, nullptr);
    const Code::Target x = none.at(StageRoom::Create(1208, 2111, kX));
    room.Run(10);
    ASSERT_EQ(x[v_x].real(), 1208);
    ASSERT_EQ(x[v_y].real(), 2111) << "standing";
    ASSERT_TRUE(Holds(1206, 2100, kLadder));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "at first" : "after a pause");
        const uint32_t drawn = At(room, 1206, 2100);
        EXPECT_EQ(drawn & 0xFF, uint32_t(kXSprite)) << std::hex << drawn << ": a frame of the character";
        PauseAndResume(room);
    }
}

}  // namespace stage_depths_test
