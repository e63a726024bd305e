// The creation code of placed instances: the table of bodies against the rooms of the data file,
// the codes run right after Create in every stage room, and the tuned objects acting on them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/link/entries.h"
#include "game/link/link.h"
#include "game/rooms/creation_code.h"
#include "support/script_room.h"
#include "world/instances/object_table.h"

namespace creation_code_test {

using namespace game;
using game::rooms::Body;
using game::rooms::CreationCode;

constexpr int32_t kView = 47;
constexpr int32_t kSolid = 66;
constexpr int32_t kGroundTop = 185;
constexpr int32_t kCrawler = 56;
constexpr int32_t kTrackPlatform = 18;
constexpr int32_t kTimedBlock = 19;
constexpr int32_t kGunPlatform = 20;
constexpr int32_t kShot = 192;
constexpr int32_t kLauncher = 74;
constexpr int32_t kLauncherA = 76;
constexpr int32_t kLauncherAEnemy = 33;
constexpr int32_t kFlyerSpawner = 59;
constexpr int32_t kFlyer = 155;
constexpr int32_t kTrioSpawner = 83;
constexpr int32_t kFirstStage = 6;  // r_stage0; r_stage9 is 15
const Text kIdle{"idle"};
const Text kMove{"move"};

// The object a body tunes, as the variables and methods it sets say; "spawner" for `time`.
std::string TunedObject(const Body& b)
{
    if (b.method == &v_init) return b.argc == 3 ? "o_plat05" : "o_plat06";
    if (b.method == &v_idle || b.variable == &v_type) return "o_enemy03";
    if (b.variable == &v_tx) return "o_plat04";
    if (b.variable == &v_time) return "spawner";
    return "?";
}

// Room and code number of a creation code entry's name ("mvl_RoomCC_r_stage2_5_Create").
bool ParseEntry(const std::string& name, std::string* room, int* n)
{
    const std::string head = "mvl_RoomCC_", tail = "_Create";
    if (name.rfind(head, 0) != 0 || name.size() < head.size() + tail.size()) return false;
    const std::string mid = name.substr(head.size(), name.size() - head.size() - tail.size());
    const size_t cut = mid.rfind('_');
    if (cut == std::string::npos) return false;
    *room = mid.substr(0, cut);
    *n = std::atoi(mid.c_str() + cut + 1);
    return true;
}

// The placed instances of a room template that carry a creation code: the body each runs.
struct Coded {
    const RoomInstanceTemplate* placed;
    const Body* body;
};
std::vector<Coded> CodedInstances(const RoomTemplate& room)
{
    std::vector<Coded> out;
    for (const RoomInstanceTemplate& t : room.instances) {
        if (t.creationCodeIndex < 0) continue;
        std::string name;
        int n = -1;
        EXPECT_TRUE(ParseEntry(LinkEntries()[t.creationCodeIndex].name, &name, &n));
        EXPECT_EQ(name, room.name);
        out.push_back({&t, rooms::FindCreationCode(name, n)});
    }
    return out;
}

TEST(CreationCode, TheTableMatchesTheStageRoomsOfTheDataFile)
{
    GameHarness game;
    const std::map<std::string, int> perRoom = {{"r_stage0", 10}, {"r_stage1", 5},  {"r_stage2", 32}, {"r_stage3", 12}, {"r_stage4", 7},
                                                {"r_stage5", 20}, {"r_stage6", 12}, {"r_stage7", 8},  {"r_stage8", 14}, {"r_stage9", 1}};
    std::map<std::string, int> inTable;
    for (const CreationCode& code : rooms::CreationCodes()) inTable[code.room] += code.last - code.first + 1;
    EXPECT_EQ(inTable, perRoom);

    const std::set<std::string> spawners = {"o_enemy04_hat", "o_enemy12_hat", "o_enemy12a_hat", "o_enemy15_hat"};
    std::map<std::string, int> inFile;
    for (int32_t r = 0; r < Room_Count(); ++r) {
        const RoomTemplate* room = Room_Get(r);
        for (const Coded& c : CodedInstances(*room)) {
            ++inFile[room->name];
            ASSERT_NE(c.body, nullptr) << room->name;
            const std::string object = Object_GetName(c.placed->objectIndex);
            const std::string tuned = TunedObject(*c.body);
            if (tuned == "spawner") {
                EXPECT_TRUE(spawners.count(object)) << room->name << ": " << object;
            } else {
                EXPECT_EQ(object, tuned) << room->name;
            }
        }
    }
    EXPECT_EQ(inFile, perRoom);

    // One body, two entries: the same code number in two rooms is two functions.
    const Body* a = rooms::FindCreationCode("r_stage5", 7);
    const Body* b = rooms::FindCreationCode("r_stage6", 6);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->method, b->method);
    EXPECT_EQ(a->argc, b->argc);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a->args[i], b->args[i]);
    EXPECT_EQ(a->args[2], 140);
    EXPECT_NE(&mvl_RoomCC_r_stage5_7_Create, &mvl_RoomCC_r_stage6_6_Create);
}

// Each stage room, entered in turn: after its start (Create and creation code, no step yet) every
// coded instance shows its body's values.
TEST(CreationCode, EveryStageRoomsPlacedInstancesRunTheirCodeAfterCreate)
{
    GameHarness game;
    game.StartGame(kFirstStage);
    int checked = 0, still = 0, moving = 0;
    for (int32_t r = kFirstStage; r < kFirstStage + 10; ++r) {
        if (r > kFirstStage) {
            ScriptRoom::Builtin("room_goto", {r});
            game.Run(1);
        }
        ASSERT_EQ(GameHarness::CurrentRoom(), r);
        const RoomTemplate* room = Room_Get(r);
        for (const Coded& coded : CodedInstances(*room)) {
            SCOPED_TRACE(testing::Message() << room->name << " instance " << coded.placed->id);
            ASSERT_NE(coded.body, nullptr);
            const Body& b = *coded.body;
            CInstance* inst = Instance_FindById(coded.placed->id);
            ASSERT_NE(inst, nullptr);
            const Code c(inst, inst);
            ++checked;
            if (b.variable) {
                EXPECT_EQ(c[*b.variable].real(), b.value);
            }
            if (b.method == &v_idle) {
                EXPECT_TRUE(c[v_anim] == (b.args[0] ? Value(kMove) : Value(kIdle)));
                EXPECT_EQ(c[v_xspd].real(), b.args[0] ? c[v_dir].real() * 3 : 0);
            } else if (b.method == &v_init && b.argc == 3) {
                EXPECT_EQ(c[v_start_tm].real(), b.args[0]);
                EXPECT_EQ(c[v_active_tm].real(), b.args[1]);
                EXPECT_EQ(c[v_wait_tm].real(), b.args[2]);
            } else if (b.method == &v_init) {
                EXPECT_EQ(c[v_max_x].real() - c[v_min_x].real(), std::abs(b.args[0]));
                EXPECT_EQ(c[v_max_y].real() - c[v_min_y].real(), std::abs(b.args[1]));
                EXPECT_EQ(c[v_xspd].real(), b.args[0] <= 0 ? -0.5 : 0.5);
                // Vertically it draws between staying and going toward dy.
                const double yspd = c[v_yspd].real(), toward = b.args[1] <= 0 ? -0.5 : 0.5;
                EXPECT_TRUE(yspd == 0 || yspd == toward) << yspd;
                (yspd == 0 ? still : moving) += 1;
            }
        }
    }
    EXPECT_EQ(checked, 121);
    EXPECT_EQ(still + moving, 12) << "the gun platforms of stages 2 and 6";
    EXPECT_GT(still, 0) << "some start still";
    EXPECT_GT(moving, 0) << "some start toward dy";
}

// The code runs after Create: a crawler made vertical moves on y from its first move; one without a
// code keeps its Create's values, as does a gun platform.
TEST(CreationCode, ACrawlerMadeVerticalMovesOnYAndOneWithoutCodeKeepsItsCreate)
{
    ScriptRoom room;
    const int32_t vertical = room.Put(kCrawler, 100, 100);
    room.Template().instances.back().creationCode = mvl_RoomCC_r_stage0_0_Create;  // type = 1
    const int32_t onFloor = room.Put(kCrawler, 200, 100);
    room.Template().instances.back().creationCode = mvl_RoomCC_r_stage8_3_Create;  // type = 1
    room.Put(kSolid, 200, 100);
    const int32_t plain = room.Put(kCrawler, 300, 100);
    const int32_t gun = room.Put(kGunPlatform, 400, 100);
    room.Begin();
    const Code v = ScriptRoom::As(vertical), f = ScriptRoom::As(onFloor), p = ScriptRoom::As(plain), g = ScriptRoom::As(gun);
    EXPECT_EQ(v[v_type].real(), 1);
    EXPECT_EQ(p[v_type].real(), 0);
    EXPECT_EQ(p[v_hp].real(), 5);
    EXPECT_EQ(g[v_shot_time].real(), 240);
    EXPECT_FALSE(g[v_min_x].exists());
    struct Row {
        const Code& crawler;
        double xspd, yspd;
    } rows[] = {{v, 0, 3}, {f, 0, -3}, {p, 3, 0}};
    for (const Row& r : rows) {
        r.crawler.invoke(r.crawler[v_idle], true);
        EXPECT_EQ(r.crawler[v_xspd].real(), r.xspd);
        EXPECT_EQ(r.crawler[v_yspd].real(), r.yspd);
    }
}

// tx from the code: the track runs between x and tx, set up in the first step, once the code has run.
TEST(CreationCode, ATrackPlatformTakesItsTrackFromTx)
{
    ScriptRoom room;
    const int32_t right = room.Put(kTrackPlatform, 416, 192);
    room.Template().instances.back().creationCode = mvl_RoomCC_r_stage1_0_Create;  // tx = 576
    const int32_t left = room.Put(kTrackPlatform, 1392, 192);
    room.Template().instances.back().creationCode = mvl_RoomCC_r_stage1_3_Create;  // tx = 1152
    room.Begin();
    const Code r = ScriptRoom::As(right), l = ScriptRoom::As(left);
    EXPECT_EQ(r[v_step].real(), 0);
    EXPECT_FALSE(r[v_min_x].exists());
    room.Run(1);
    struct Row {
        const Code& platform;
        double minX, maxX, xspd;
    } rows[] = {{r, 416, 576, 1}, {l, 1152, 1392, -1}};
    for (const Row& row : rows) {
        EXPECT_EQ(row.platform[v_step].real(), 1);
        EXPECT_EQ(row.platform[v_min_x].real(), row.minX);
        EXPECT_EQ(row.platform[v_max_x].real(), row.maxX);
        EXPECT_EQ(row.platform[v_xspd].real(), row.xspd);
    }
}

// init(60, 100, 260): the block shows in its 60th step, hides 100 steps later and shows again 260
// steps after that; while shown a ground top stands at its place.
TEST(CreationCode, ATimedBlockFollowsItsTimetable)
{
    ScriptRoom room;
    room.Put(kView);
    const int32_t block = room.Put(kTimedBlock, 100, 100);
    room.Template().instances.back().creationCode = mvl_RoomCC_r_stage2_2_Create;
    room.Begin();
    const Code b = ScriptRoom::As(block);
    struct Phase {
        int steps;
        bool before, after;
    } phases[] = {{60, false, true}, {100, true, false}, {260, false, true}};
    for (const Phase& ph : phases) {
        SCOPED_TRACE(ph.steps);
        room.Run(ph.steps - 1);
        EXPECT_EQ(b[v_visible].get().truthy(), ph.before);
        EXPECT_EQ(GameHarness::Count(kGroundTop), ph.before ? 1 : 0);
        room.Run(1);
        EXPECT_EQ(b[v_visible].get().truthy(), ph.after);
        ASSERT_EQ(GameHarness::Count(kGroundTop), ph.after ? 1 : 0);
        if (ph.after) {
            EXPECT_EQ(b.at(b[v_plat])[v_x].real(), 100);
        }
    }
}

// init(48, 96), then shot_time 120: the first volley, one shot each side, after 120 steps when in
// view; out of view the count restarts without a shot.
TEST(CreationCode, AGunPlatformGivenShotTime120FiresItsFirstVolleyAfter120Steps)
{
    ScriptRoom room;
    room.Put(kView);
    const int32_t seen = room.Put(kGunPlatform, 100, 100);
    room.Template().instances.back().creationCode = mvl_RoomCC_r_stage2_19_Create;
    const int32_t unseen = room.Put(kGunPlatform, 500, 400);
    room.Template().instances.back().creationCode = mvl_RoomCC_r_stage2_23_Create;
    room.Begin();
    const Code s = ScriptRoom::As(seen), u = ScriptRoom::As(unseen);
    EXPECT_EQ(s[v_min_x].real(), 100);
    EXPECT_EQ(s[v_max_x].real(), 148);
    EXPECT_EQ(s[v_max_y].real(), 196);
    room.Run(119);
    EXPECT_EQ(GameHarness::Count(kShot), 0);
    room.Run(1);
    ASSERT_EQ(GameHarness::Count(kShot), 2);
    for (const Code& p : {s, u}) EXPECT_EQ(p[v_shot_time].real(), 240);
    double sides = 0;
    ScriptRoom::As(seen).with(kShot, [&](Code& shot) {
        const double xd = shot[v_xd].real();
        // From beside the platform, on its side, before the platform's half-pixel move of the step.
        EXPECT_NEAR(shot[v_xstart].real() - s[v_x].real(), 9 * xd, 0.5);
        EXPECT_NEAR(shot[v_ystart].real() - s[v_y].real(), 10, 0.5);
        EXPECT_EQ(shot[v_speed].real(), 3);
        EXPECT_EQ(shot[v_direction].real(), xd > 0 ? 0 : 180);
        sides += xd;
    });
    EXPECT_EQ(sides, 0) << "one shot to each side";
}

// time = 90: the launcher of object 33 fires after 90 steps instead of 180.
TEST(CreationCode, ASpawnerGivenAHeadStartSpawnsSooner)
{
    ScriptRoom room;
    room.Put(kLauncherA, 100, 100);
    room.Template().instances.back().creationCode = mvl_RoomCC_r_stage4_4_Create;
    room.Put(kLauncher, 200, 100);
    room.Begin();
    room.Run(89);
    EXPECT_EQ(GameHarness::Count(kLauncherAEnemy), 0);
    room.Run(1);
    EXPECT_EQ(GameHarness::Count(kLauncherAEnemy), 1);
    EXPECT_EQ(GameHarness::Count(143), 1) << "object 33 is a child of 143; the other launcher has not fired";
    room.Run(90);
    EXPECT_EQ(GameHarness::Count(kLauncherAEnemy), 0) << "its shell has burst, and the next is 180 steps away";
    EXPECT_EQ(GameHarness::Count(143), 1) << "the uncoded launcher fires after 180";
}

// The spawner of flyers counts on from its head start only while in view (time = 40: its first
// flyer 20 steps in); the trio spawner counts every step (time = 180: it restarts 90 steps in).
TEST(CreationCode, TheOtherSpawnersCountOnFromTheirHeadStart)
{
    ScriptRoom room;
    room.Put(kView);
    const int32_t seen = room.Put(kFlyerSpawner, 100, 100);
    room.Template().instances.back().creationCode = mvl_RoomCC_r_stage5_1_Create;
    const int32_t unseen = room.Put(kFlyerSpawner, 500, 400);
    room.Template().instances.back().creationCode = mvl_RoomCC_r_stage5_1_Create;
    const int32_t trio = room.Put(kTrioSpawner, 100, 300);
    room.Template().instances.back().creationCode = mvl_RoomCC_r_stage4_6_Create;
    room.Begin();
    room.Run(19);
    EXPECT_EQ(GameHarness::Count(kFlyer), 0);
    room.Run(1);
    EXPECT_EQ(GameHarness::Count(kFlyer), 1);
    EXPECT_EQ(ScriptRoom::As(seen)[v_time].real(), 0);
    EXPECT_EQ(ScriptRoom::As(unseen)[v_time].real(), 40) << "out of view the count stands";
    room.Run(69);
    EXPECT_EQ(ScriptRoom::As(trio)[v_time].real(), 269);
    room.Run(1);
    EXPECT_EQ(ScriptRoom::As(trio)[v_time].real(), 0);
}

}  // namespace creation_code_test
