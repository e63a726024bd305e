// The lobbing emitter: its first try 30 steps after it is made and one every 20 after, a lob
// aimed to reach the player's x in 46 steps when the player is within 80 px across (81: none),
// straight up at 0 px, and nothing out of view or without a player, the rhythm going on.
#include <gtest/gtest.h>

#include "support/player_room.h"

namespace lobbing_emitter_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kEmitter = 42, kLob = 3;

const Code kCode(nullptr, nullptr);

TEST(LobbingEmitter, ItLobsAtAPlayerWithin80PxEvery20Steps)
{
    struct Case {
        float playerDx;
        int lobs;  // after 30 and 50 steps
        double xspd, xscale;
    };
    const Case cases[] = {
        {80, 1, 80.0 / 46, 1}, {-40, 1, -40.0 / 46, -1}, {0, 1, 0, 1}, {81, 0, 0, 0}, {-81, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.playerDx);
        PlayerRoom room;
        const int32_t id = room.Put(kEmitter, 160, 120);
        room.Put(room.character, 160 + k.playerDx, 200);
        room.Start();
        EXPECT_FALSE(ScriptRoom::As(id)[v_visible].get().truthy());
        room.Run(29);
        EXPECT_EQ(GameHarness::Count(kLob), 0);
        room.Run(1);
        ASSERT_EQ(GameHarness::Count(kLob), k.lobs);
        if (k.lobs) {
            const Code::Target lob = kCode.at(kLob);
            EXPECT_EQ(lob[v_xstart].real(), 160);
            EXPECT_EQ(lob[v_ystart].real(), 120);
            EXPECT_NEAR(lob[v_xspd].real(), k.xspd, 1e-9);
            EXPECT_EQ(lob[v_image_xscale].real(), k.xscale);
            EXPECT_NEAR(lob[v_yspd].real(), -3.8, 1e-9) << "thrown at -4, one step of gravity run";
        }
        room.Run(19);
        EXPECT_EQ(GameHarness::Count(kLob), k.lobs);
        room.Run(1);
        EXPECT_EQ(GameHarness::Count(kLob), 2 * k.lobs);
    }
}

// Out of view, or with no player, it throws nothing; brought into view with a player, it throws on
// its 20-step rhythm.
TEST(LobbingEmitter, OutOfViewOrWithoutAPlayerItThrowsNothing)
{
    PlayerRoom room;
    const int32_t id = room.Put(kEmitter, 400, 120);
    room.Start();
    room.Run(30);
    EXPECT_EQ(GameHarness::Count(kLob), 0);
    ScriptRoom::As(id)[v_x] = 160;
    room.Run(20);
    EXPECT_EQ(GameHarness::Count(kLob), 0);
    PlayerRoom::Create(180, 200, room.character);
    room.Run(19);
    EXPECT_EQ(GameHarness::Count(kLob), 0);
    room.Run(1);
    EXPECT_EQ(GameHarness::Count(kLob), 1);
}

}  // namespace lobbing_emitter_test
