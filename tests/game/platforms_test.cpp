// The platforms that stand still: the parent's depth, the animated strip drawn tile by tile, the
// door block with its solid part, the breakable blocks with their debris, and the timed blocks
// with their timetable, their ground and their appearing frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/draw_spy.h"
#include "support/player_room.h"
#include "support/sound_priority.h"

namespace platforms_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kPlat = 12, kBlock = 13, kBlock03 = 17, kBlock10 = 34, kBlock13 = 35;
constexpr int32_t kStrip = 27, kDoor = 39, kSolid = 66, kGroundTop = 185, kTimed = 19;
constexpr int32_t kDebris = 162, kDebris03 = 173, kDebris13 = 129;
constexpr int32_t kBuster = 116, kStripSprite = 38, kBreakSound = 11, kAppearSound = 66;

const Code kCode(nullptr, nullptr);
bool Playing(int32_t sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }

struct Room : PlayerRoom {
    Room() { Start(); }
    static Code::Target At(const Value& inst) { return kCode.at(inst); }
};

// The platforms take their depth from the parent (the strip its own, behind them) and the strip
// animates one frame every 10 steps.
TEST(FixedPlatforms, DepthsAndTheStripsFrames)
{
    Room room;
    for (int32_t object : {kPlat, kBlock, kBlock13, 18, 20, kDoor}) {
        const Value p = Room::Create(0, 300, object);
        EXPECT_EQ(Room::At(p)[v_depth].real(), 9) << object;
        ScriptRoom::Builtin("instance_destroy", {p});
    }
    const Value strip = Room::Create(0, 300, kStrip);
    EXPECT_EQ(Room::At(strip)[v_depth].real(), 12);
    room.Run(10);
    EXPECT_NEAR(Room::At(strip)[v_image_index].real(), 1, 1e-5);
}

// The strip draws one unscaled tile per started unit of its x scale, from x on, on its one frame.
TEST(FixedPlatforms, TheStripDrawsOneTilePerStartedUnit)
{
    Room room;
    const double scales[] = {2.5, 1, 0, -1};
    for (size_t i = 0; i < std::size(scales); ++i) Room::At(Room::Create(100, 20 + 20 * i, kStrip))[v_image_xscale] = scales[i];
    draw_spy::Install();
    room.Run(1);
    std::vector<std::vector<double>> tiles[std::size(scales)];
    for (const auto& call : draw_spy::Calls("draw_sprite", kStripSprite)) tiles[static_cast<size_t>((call[3] - 20) / 20)].push_back(call);
    ASSERT_EQ(tiles[0].size(), 3u);
    for (int t = 0; t < 3; ++t) EXPECT_EQ(tiles[0][t][2], 100 + 16 * t);
    EXPECT_EQ(tiles[1].size(), 1u);
    EXPECT_TRUE(tiles[2].empty());
    EXPECT_TRUE(tiles[3].empty());
    EXPECT_TRUE(draw_spy::Calls("draw_sprite_ext", kStripSprite).empty()) << "the default drawing is replaced";
}

// The door makes its block, the solid stretched 4 x 2 at (x - 16, y - 48), which goes with it.
TEST(FixedPlatforms, TheDoorOwnsItsSolidBlock)
{
    Room room;
    const int32_t solids = GameHarness::Count(kSolid);
    const Value door = Room::Create(200, 200, kDoor);
    const Code::Target block = Room::At(Room::At(door)[v_plat]);
    ASSERT_TRUE(block);
    EXPECT_EQ(block[v_object_index].real(), kSolid);
    EXPECT_EQ(block[v_x].real(), 184);
    EXPECT_EQ(block[v_y].real(), 152);
    EXPECT_EQ(block[v_image_xscale].real(), 4);
    EXPECT_EQ(block[v_image_yscale].real(), 2);
    EXPECT_EQ(GameHarness::Count(kSolid), solids + 1);
    ScriptRoom::Builtin("instance_destroy", {door});
    EXPECT_EQ(GameHarness::Count(kSolid), solids);
}

// A block hit by a weak shot, a strong one, a piercing one, and a melee hitbox, for every block:
// whether it breaks (sound 11, four pieces of its debris at its quarters' corners thrown at the
// pattern's speeds and directions) and whether the attack survives.
TEST(BreakableBlocks, StrongShotsAndHitsBreakBlocksIntoTheirDebris)
{
    struct Attack {
        const char* what;
        bool hitbox;
        double ap, once;
        bool breaks, survives;
    };
    const Attack attacks[] = {
        {"weak shot", false, 2, 1, false, true},
        {"strong shot", false, 3, 1, true, false},
        {"piercing shot", false, 5, 0, true, true},
        {"hitbox", true, 0, 1, true, true},
    };
    struct Block {
        int32_t object, debris;
    };
    const Block blocks[] = {{kBlock, kDebris}, {kBlock03, kDebris03}, {kBlock10, kDebris03}, {kBlock13, kDebris13}};
    struct Piece {
        double x, y, speed, direction;
    };
    const std::vector<Piece> pattern = {{100, 100, 3, 100}, {116, 100, 3, 80}, {100, 116, 2.5, 120}, {116, 116, 2.5, 60}};
    Room room;
    for (const Block& b : blocks) {
        for (const Attack& a : attacks) {
            SCOPED_TRACE(testing::Message() << b.object << " " << a.what);
            ScriptRoom::Builtin("audio_stop_all", {});
            const Value block = Room::Create(100, 100, b.object);
            EXPECT_EQ(Room::At(block)[v_eft].real(), b.debris);
            const Value attack = Room::Create(116, 116, a.hitbox ? kHitbox : kBuster);
            const Code::Target t = Room::At(attack);
            t[v_sprite_index] = kShotSprite;
            t[v_speed] = 0;
            t[v_ap] = a.ap;
            t[v_once] = a.once;
            room.Run(1);
            EXPECT_EQ(Room::Exists(block), !a.breaks);
            EXPECT_EQ(Room::Exists(attack), a.survives);
            EXPECT_EQ(Playing(kBreakSound), a.breaks);
            EXPECT_EQ(SoundPriority(kBreakSound), a.breaks ? 3 : -1);
            std::vector<Piece> pieces;
            kCode.with(kDebris, [&](Code& d) {
                EXPECT_EQ(d[v_object_index].real(), b.debris);
                pieces.push_back({d[v_xstart].real(), d[v_ystart].real(), d[v_speed].real(), d[v_direction].real()});
                d.call(fn_instance_destroy);
            });
            std::sort(pieces.begin(), pieces.end(), [](const Piece& p, const Piece& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
            ASSERT_EQ(pieces.size(), a.breaks ? 4u : 0u);
            for (size_t i = 0; i < pieces.size(); ++i) {
                EXPECT_EQ(pieces[i].x, pattern[i].x);
                EXPECT_EQ(pieces[i].y, pattern[i].y);
                EXPECT_EQ(pieces[i].speed, pattern[i].speed);
                EXPECT_EQ(pieces[i].direction, pattern[i].direction);
            }
            Room::Remove({block, attack});
        }
    }
}

// A timed block placed with init(start, active, wait): whether it is present after each step.
std::vector<bool> Timetable(Room& room, double start, double active, double wait, int steps, Value* block = nullptr)
{
    const Value b = Room::Create(100, 100, kTimed);
    kCode.invoke(Room::At(b)[v_init], start, active, wait);
    if (block) *block = b;
    std::vector<bool> present;
    for (int i = 0; i < steps; ++i) {
        room.Run(1);
        present.push_back(Room::At(b)[v_visible].get().truthy());
    }
    return present;
}

// The block comes up in its start_tm-th step (the first for 1 or less), stays active_tm steps,
// stays away wait_tm steps, and so on; it stands on a ground top twice the ground's width only
// while present.
TEST(TimedBlocks, TheTimetableAndTheGroundUnderIt)
{
    struct Case {
        double start;
        int first;  // the step it comes up in
    };
    for (const Case& k : {Case{0, 1}, Case{1, 1}, Case{5, 5}}) {
        SCOPED_TRACE(k.start);
        Room room;
        Value b;
        const std::vector<bool> present = Timetable(room, k.start, 3, 4, 20, &b);
        for (int step = 1; step <= 20; ++step) {
            const int since = step - k.first;
            const bool want = since >= 0 && since % 7 < 3;
            EXPECT_EQ(present[step - 1], want) << "step " << step;
        }
        // Step 20: in a present phase for start 5 (15 % 7 = 1), absent for the others.
        const bool now = Room::At(b)[v_visible].get().truthy();
        EXPECT_EQ(GameHarness::Count(kGroundTop), now ? 1 : 0);
        if (now) {
            const Code::Target g = Room::At(Room::At(b)[v_plat]);
            EXPECT_EQ(g[v_x].real(), 100);
            EXPECT_EQ(g[v_y].real(), 100);
            EXPECT_EQ(g[v_image_xscale].real(), 2);
        }
    }
}

// Delays 0, 60 and 120 with the rooms' times (100 present, 140 away) bring one more block up every
// 60 steps.
TEST(TimedBlocks, StaggeredDelaysComeUpOneAfterAnother)
{
    Room room;
    std::vector<Value> blocks;
    for (double start : {0, 60, 120}) {
        blocks.push_back(Room::Create(100 + start, 100, kTimed));
        kCode.invoke(Room::At(blocks.back())[v_init], start, 100, 140);
    }
    using Shown = std::vector<bool>;
    const auto shown = [&] {
        Shown v;
        for (const Value& b : blocks) v.push_back(Room::At(b)[v_visible].get().truthy());
        return v;
    };
    const std::pair<int, Shown> checks[] = {
        {1, {true, false, false}},  {59, {true, false, false}}, {60, {true, true, false}},
        {100, {true, true, false}}, {101, {false, true, false}}, {120, {false, true, true}},
    };
    int step = 0;
    for (const auto& [at, want] : checks) {
        room.Run(at - step);
        step = at;
        EXPECT_EQ(shown(), want) << "step " << at;
    }
    EXPECT_EQ(GameHarness::Count(kGroundTop), 2);
}

// The appearing frames: a quarter frame a step up to the last, from 0 again at each reappearance;
// the sound only for a block on screen.
TEST(TimedBlocks, TheAppearingFramesAndTheSound)
{
    Room room;
    ScriptRoom::Builtin("audio_stop_all", {});
    Value b;
    Timetable(room, 1, 20, 2, 1, &b);
    const Code::Target t = Room::At(b);
    EXPECT_TRUE(Playing(kAppearSound));
    EXPECT_EQ(t[v_image_index].real(), 0);
    const double last = t[v_image_number].real() - 1;
    ASSERT_EQ(last, 3);
    room.Run(4);
    EXPECT_EQ(t[v_image_index].real(), 1);
    room.Run(12);
    EXPECT_EQ(t[v_image_index].real(), last);
    room.Run(3);
    EXPECT_EQ(t[v_image_index].real(), last) << "it stops on the last frame";
    ScriptRoom::Builtin("audio_stop_all", {});
    room.Run(3);  // gone after 20 steps, back after 2 more
    EXPECT_TRUE(t[v_visible].get().truthy());
    EXPECT_EQ(t[v_image_index].real(), 0);
    EXPECT_TRUE(Playing(kAppearSound));
    ScriptRoom::Builtin("audio_stop_all", {});
    const Value far = Room::Create(1000, 100, kTimed);
    kCode.invoke(Room::At(far)[v_init], 0, 20, 2);
    room.Run(1);
    EXPECT_TRUE(Room::At(far)[v_visible].get().truthy());
    EXPECT_FALSE(Playing(kAppearSound)) << "off screen it comes up silently";
}

}  // namespace platforms_test
