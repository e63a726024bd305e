// The shuttling crawler: the first direction from its probe, its cycle of moves and blinking
// pauses between solids on either axis, and the early start from creation code that keeps it
// hidden and unhittable until the camera reaches it.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "support/player_room.h"

namespace crawler_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kCrawler = 56, kSolid = 66, kGroundTop = 185, kBuster = 116;

std::string Anim(const Code& t) { return t[v_anim].get().text(); }

// Its box spans x - 8 to x + 7 and y - 14 to y (y is the placed y - 1).
TEST(Crawler, ItsProbeFourPixelsAheadChoosesTheFirstDirection)
{
    struct Case {
        const char* name;
        double type;
        float solidX, solidY;  // solidX < 0: no solid
        double dir;
    };
    const Case cases[] = {
        {"a wall 4 px right of its box: left", 0, 111, 92, -1},
        {"a wall 5 px right of its box: right", 0, 112, 92, 1},
        {"nothing: right", 0, -1, 0, 1},
        {"a floor 4 px below: up", 1, 92, 102, -1},
        {"nothing below: down", 1, -1, 0, 1},
    };
    // Each case 100 px right of the last, its crawler at (100, 100) relative to its solid.
    PlayerRoom room;
    std::vector<int32_t> ids;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const float dx = 100 * static_cast<float>(i);
        ids.push_back(room.Put(kCrawler, 100 + dx, 100));
        if (cases[i].solidX >= 0) room.Put(kSolid, cases[i].solidX + dx, cases[i].solidY);
    }
    room.Start();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.name);
        const Code c = ScriptRoom::As(ids[i]);
        EXPECT_EQ(c[v_hp].real(), 5);
        EXPECT_EQ(c[v_ap].real(), 4);
        EXPECT_EQ(Anim(c), "wait");
        c[v_type] = k.type;
        c.invoke(c[v_idle], false);
        EXPECT_EQ(c[v_dir].real(), k.dir);
        EXPECT_EQ(Anim(c), "idle");
    }
}

// Awake in step 1 it pauses 76 steps, that step included (frames 1, 0, 1), moves right at 3 px a
// step until the wall stops it, pauses again as long and comes back; it never falls over the gap
// below it.
TEST(Crawler, ItShuttlesBetweenWallsWithABlinkingPause)
{
    PlayerRoom room;
    const int32_t id = room.Put(kCrawler, 100, 100);
    room.Put(kSolid, 160, 92);
    room.Start();
    const Code c = ScriptRoom::As(id);
    std::vector<double> frames;
    for (int i = 0; i < 76; ++i) {
        room.Run(1);
        frames.push_back(c[v_image_index].real());
        if (i == 0) {
            EXPECT_EQ(Anim(c), "idle");
            EXPECT_TRUE(c[v_visible].get().truthy());
        }
    }
    std::vector<double> pause(5, 1);
    pause.insert(pause.end(), 64, 0);
    pause.insert(pause.end(), 6, 1);
    pause.push_back(2);
    EXPECT_EQ(frames, pause);
    EXPECT_EQ(Anim(c), "move");
    EXPECT_EQ(c[v_x].real(), 100);
    room.Run(1);
    EXPECT_EQ(c[v_x].real(), 103);
    room.Run(13);
    EXPECT_EQ(c[v_x].real(), 142);
    room.Run(4);
    EXPECT_EQ(c[v_x].real(), 152) << "in contact with the wall at 160";
    EXPECT_EQ(Anim(c), "idle");
    EXPECT_EQ(c[v_dir].real(), -1);
    EXPECT_EQ(c[v_y].real(), 99);
    room.Run(75);
    EXPECT_EQ(Anim(c), "move");
    EXPECT_EQ(c[v_x].real(), 152);
    room.Run(1);
    EXPECT_EQ(c[v_x].real(), 149);
}

// Moving down it stops on a ground top or on a solid; moving up a ground top does not stop it, a
// solid does.
TEST(Crawler, DownItStopsOnAGroundTopOrASolidUpOnlyOnASolid)
{
    for (int32_t floor : {kGroundTop, kSolid}) {
        SCOPED_TRACE(floor);
        PlayerRoom room;
        const int32_t id = room.Put(kCrawler, 100, 100);
        room.Put(floor, 92, 140);
        room.Put(kGroundTop, 92, 60);
        room.Put(kSolid, 92, 20);
        room.Start();
        const Code c = ScriptRoom::As(id);
        c[v_type] = 1;
        c.invoke(c[v_idle], true);
        EXPECT_EQ(Anim(c), "move") << "idle(true) moves at once";
        EXPECT_EQ(c[v_yspd].real(), 3);
        room.Run(20);
        EXPECT_EQ(c[v_y].real(), 139) << "standing on the floor's top row";
        EXPECT_EQ(Anim(c), "idle");
        room.Run(76 + 40);
        EXPECT_EQ(Anim(c), "idle");
        EXPECT_EQ(c[v_y].real(), 27 + 15) << "its head under the solid (rows 20 to 27), through the ground top";
    }
}

// Started by creation code out of view, it moves hidden and unhittable, and wakes in view.
TEST(Crawler, AnEarlyStartedCrawlerStaysHiddenUntilInView)
{
    PlayerRoom room;
    const int32_t id = room.Put(kCrawler, 360, 100);
    room.Put(kSolid, 368, 92);
    room.Start();
    const Code c = ScriptRoom::As(id);
    c.invoke(c[v_idle], true);
    EXPECT_EQ(c[v_dir].real(), -1);
    room.Run(1);
    EXPECT_EQ(c[v_x].real(), 357);
    const Value shot = PlayerRoom::Create(357, 92, kBuster);
    game::Code(nullptr, nullptr).at(shot)[v_speed] = 0;
    room.Run(1);
    EXPECT_FALSE(c[v_visible].get().truthy());
    EXPECT_EQ(c[v_miss].real(), 1);
    EXPECT_EQ(c[v_hp].real(), 5);
    PlayerRoom::Remove({shot});
    room.Run(9);
    EXPECT_EQ(c[v_x].real(), 327);
    EXPECT_FALSE(c[v_visible].get().truthy());
    room.Run(1);
    EXPECT_TRUE(c[v_visible].get().truthy()) << "its box has reached the view's right edge";
    EXPECT_EQ(c[v_x].real(), 324);
    EXPECT_EQ(c[v_miss].real(), 0);
    EXPECT_EQ(c[v_met].real(), 1);
    EXPECT_EQ(Anim(c), "move");
}

}  // namespace crawler_test
