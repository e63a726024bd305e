// The game family of built-ins in a running room: the collision and place queries against a
// brute-force check over the same instances (box, rotated, scaled and precise masks, in both box
// modes), the motion built-ins on hand-worked cases, the instance built-ins on unknown, destroyed
// and deactivated instances, the geometry tests, and room changes at their point in the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/rvalue.h"
#include "data/ds.h"
#include "data/ds_list.h"
#include "data/ds_native.h"
#include "gfx/sprite.h"
#include "script/builtins.h"
#include "shell/run.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/frame_driver.h"
#include "support/sprite_fixture.h"
#include "world/collision/collision.h"
#include "world/events/events.h"
#include "world/rooms/game_builtins.h"
#include "world/instances/instance.h"
#include "world/instances/instance_commands.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"

namespace game_builtins_test {

using Ids = std::set<int32_t>;

// The id of an instance reference, -4 for noone, -999 for anything else.
int32_t RefId(const RValue& v)
{
    if (v.kind == KIND_REF) return static_cast<int32_t>(static_cast<uint32_t>(v.i64));
    if (v.kind == KIND_REAL && v.real == -4) return -4;
    return -999;
}

double Real(RValue v)
{
    const double r = v.kind == KIND_REAL ? v.real : (v.kind == KIND_BOOL ? v.real : -999);
    RValue_Destroy(&v);
    return r;
}

// Sprites: 0 a 16 x 16 box (origin 0, 0); 1 the same as a rotated rectangle with its origin at the
// centre; 2 a 16 x 16 precise mask holding only its left quarter (x < 4) and a disc of radius 4
// around (11, 11).
void MakeSprites()
{
    TestSprite_ResetWithBox(16, 16, 0, 0);
    Sprite_Get(TestSprite_AddBox(16, 16, 8, 8))->rotatedRect = true;
    CSprite* precise = Sprite_Get(TestSprite_AddBox(16, 16, 0, 0, 1, true));
    precise->AllocateMasks();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (x < 4 || (x - 11) * (x - 11) + (y - 11) * (y - 11) <= 16) precise->SetMaskBit(0, x, y, true);
}

RValue Call(const char* name, CInstance* self, const std::vector<double>& args) { return Test_CallBuiltin(name, self, args); }
int32_t CallId(const char* name, CInstance* self, const std::vector<double>& args)
{
    RValue v = Call(name, self, args);
    const int32_t id = RefId(v);
    RValue_Destroy(&v);
    return id;
}
// The ids a list query put in a fresh list, with its returned count checked against them.
Ids CallList(const char* name, CInstance* self, std::vector<double> args)
{
    const int32_t list = DsList_CreateNew();
    // Every list form takes the list and ordered as its last two arguments.
    args.push_back(list);
    args.push_back(0);
    RValue count = Call(name, self, args);
    Ids ids;
    CDS_List* l = DsList_Get(list);
    for (int32_t i = 0; i < l->Size(); ++i) ids.insert(RefId(*l->GetItem(i)));
    EXPECT_EQ(count.real, static_cast<double>(l->Size())) << name;
    RValue_Destroy(&count);
    DS_DestroyList(list);
    return ids;
}

class GameBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeSprites();
        g_InstanceWholePixelBoxes = false;
        wall = d.AddObject("o_wall");
        mover = d.AddObject("o_mover");
        child = d.AddObject("o_child", wall);
        Object_FindByIndex(wall)->flags |= OBJECT_FLAG_SOLID;
        for (int32_t o : {wall, mover, child}) Object_FindByIndex(o)->sprite_index = 0;
        RoomTemplate r;
        r.width = 320;
        r.height = 240;
        room0 = d.AddRoom(r);
        room1 = d.AddRoom(r);
    }
    void TearDown() override
    {
        g_InstanceWholePixelBoxes = false;
        Sprite_ClearTable();
    }
    void Start()
    {
        d.Start();
        Code_Function_Clear();
        Game_RegisterFunctions();
    }

    CInstance* Make(int32_t object, float x, float y) { return Command_CreateAtDepth(object, x, y, 0, nullptr, nullptr); }
    FrameDriver d;
    int32_t wall = -1, mover = -1, child = -1, room0 = -1, room1 = -1;
};

// A scene of mixed masks scattered over the room: boxes, rotated and scaled rectangles and precise
// masks with scale and rotation, some of a child object.
std::vector<CInstance*> Scatter(int32_t wallObject, int32_t childObject, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(0, 300), scale(0.5f, 2.5f), angle(0, 360);
    std::vector<CInstance*> made;
    for (int i = 0; i < 60; ++i) {
        CInstance* inst = Command_CreateAtDepth(i % 5 == 0 ? childObject : wallObject, pos(rng), pos(rng), 0, nullptr, nullptr);
        inst->SetSpriteIndex(i % 3);
        if (i % 4 == 1) inst->SetImageAngle(angle(rng));
        if (i % 4 == 2) {
            inst->SetImageXScale(scale(rng));
            inst->SetImageYScale(scale(rng));
        }
        made.push_back(inst);
    }
    return made;
}

// Each query against the instances' own tests run one by one over the scene, for the whole
// target (-3) and an object with descendants, precise and not, in both box modes.
TEST(GameBuiltinsAgreement, CollisionQueriesAgreeWithBruteForce)
{
    for (bool wholePixel : {false, true}) {
        SCOPED_TRACE(wholePixel ? "whole-pixel boxes" : "float boxes");
        MakeSprites();
        g_InstanceWholePixelBoxes = wholePixel;
        FrameDriver local;
        const int32_t w = local.AddObject("o_wall"), c = local.AddObject("o_child", w), m = local.AddObject("o_mover");
        for (int32_t o : {w, c, m}) Object_FindByIndex(o)->sprite_index = 0;
        RoomTemplate r;
        r.width = 320;
        r.height = 320;
        local.AddRoom(r);
        local.Start();
        Code_Function_Clear();
        Game_RegisterFunctions();
        const std::vector<CInstance*> scene = Scatter(w, c, wholePixel ? 7u : 3u);
        CInstance* self = Command_CreateAtDepth(m, 100, 100, 0, nullptr, nullptr);

        std::mt19937 rng(11);
        std::uniform_real_distribution<float> coord(-10, 320), size(0, 60);
        for (int q = 0; q < 60; ++q) {
            const float x1 = coord(rng), y1 = coord(rng), x2 = x1 + size(rng), y2 = y1 + size(rng);
            const double prec = q % 2, target = q % 3 == 0 ? w : -3;
            auto matches = [&](const CInstance* inst) { return target == -3 || inst->objectIndex == w || inst->objectIndex == c; };
            auto brute = [&](auto test) {
                Ids ids;
                for (CInstance* inst : scene)
                    if (matches(inst) && test(inst)) ids.insert(inst->id);
                return ids;
            };
            struct Query {
                const char* single;
                const char* list;
                std::vector<double> args;
                Ids expected;
            };
            const Query queries[] = {
                {"collision_point", "collision_point_list", {x1, y1, target, prec, 1}, brute([&](CInstance* i) {
                     return i->CollisionPoint(x1, y1, prec != 0);
                 })},
                {"collision_rectangle", "collision_rectangle_list", {x1, y1, x2, y2, target, prec, 1}, brute([&](CInstance* i) {
                     return i->CollisionRectangle(x1, y1, x2, y2, prec != 0);
                 })},
                {"collision_ellipse", "collision_ellipse_list", {x1, y1, x2, y2, target, prec, 1}, brute([&](CInstance* i) {
                     return i->CollisionEllipse(x1, y1, x2, y2, prec != 0);
                 })},
                {"collision_circle", "collision_circle_list", {x1, y1, x2 - x1, target, prec, 1}, brute([&](CInstance* i) {
                     return i->CollisionEllipse(x1 - (x2 - x1), y1 - (x2 - x1), x2, y1 + (x2 - x1), prec != 0);
                 })},
                {"collision_line", "collision_line_list", {x1, y1, x2, y2 - 2 * (y2 - y1), target, prec, 1}, brute([&](CInstance* i) {
                     return i->CollisionLine(x1, y1, x2, y2 - 2 * (y2 - y1), prec != 0);
                 })},
                {"instance_position", "instance_position_list", {x1, y1, target}, brute([&](CInstance* i) {
                     return i->CollisionPoint(x1, y1, true);
                 })},
            };
            for (const Query& query : queries) {
                SCOPED_TRACE(std::string(query.single) + " query " + std::to_string(q));
                EXPECT_EQ(CallList(query.list, self, query.args), query.expected);
                const int32_t one = CallId(query.single, self, query.args);
                if (query.expected.empty()) EXPECT_EQ(one, -4);
                else EXPECT_TRUE(query.expected.count(one)) << one;
            }
            // The caller moved to (x1, y1) against the same instances.
            self->SetPosition(x1, y1);
            const Ids placed = brute([&](CInstance* i) { return CInstance::CollisionInstance(self, i, true); });
            self->SetPosition(100, 100);
            EXPECT_EQ(CallList("instance_place_list", self, {x1, y1, target}), placed);
            EXPECT_EQ(Real(Call("place_meeting", self, {x1, y1, target})), placed.empty() ? 0 : 1);
            EXPECT_EQ(Real(Call("place_empty", self, {x1, y1, target})), placed.empty() ? 1 : 0);
            EXPECT_EQ(self->x, 100);
        }
        // Self names no object for collision_point; place_meeting turns it into the caller's id, and
        // the caller never meets itself. Noone is 0 without a search.
        EXPECT_EQ(CallId("collision_point", self, {100, 100, -1, 0, 0}), -4);
        EXPECT_EQ(Real(Call("place_meeting", self, {100, 100, -4})), 0);
        EXPECT_EQ(Real(Call("place_meeting", self, {100, 100, -1})), 0);
    }
    g_InstanceWholePixelBoxes = false;
    Sprite_ClearTable();
}

TEST_F(GameBuiltinsTest, ListQueriesAppendOrderedByDistanceAndReportMissingLists)
{
    Start();
    CInstance* self = Make(mover, 0, 0);
    CInstance* far = Make(wall, 60, 0);
    CInstance* near = Make(wall, 20, 0);
    const int32_t list = DsList_CreateNew();
    RValue held;
    RValue_FromReal(&held, 7);
    DsList_Get(list)->Add(&held);
    // A line from the right: ordered from its start point, not its middle.
    EXPECT_EQ(Real(Call("collision_line_list", self, {100, 8, 0, 8, static_cast<double>(wall), 0, 1, static_cast<double>(list), 1})), 2);
    CDS_List* l = DsList_Get(list);
    ASSERT_EQ(l->Size(), 3);
    EXPECT_EQ(l->GetItem(0)->real, 7);
    EXPECT_EQ(RefId(*l->GetItem(1)), far->id);
    EXPECT_EQ(RefId(*l->GetItem(2)), near->id);
    DS_DestroyList(list);

    ErrorScope errors(true);
    EXPECT_EQ(RaisedMessage([&] {
                  Real(Call("collision_point_list", self, {20, 0, static_cast<double>(wall), 0, 0, 999, 0}));
              }),
              "Data structure with index does not exist.");
}

// Hand-worked moves of a 16 x 16 box against 16 x 16 solid walls.
TEST_F(GameBuiltinsTest, MotionBuiltInsMatchHandWorkedCases)
{
    Start();
    CInstance* right = Make(wall, 32, 0);
    CInstance* m = Make(mover, 0, 0);

    // Contact: one-pixel steps while free, ending against the wall.
    Real(Call("move_contact_solid", m, {0, 100}));
    EXPECT_EQ(m->x, 16);
    EXPECT_EQ(Real(Call("place_free", m, {17, 0})), 0);
    // Outside: from inside the wall, one-pixel steps right until free.
    m->SetPosition(40, 0);
    Real(Call("move_outside_solid", m, {0, 100}));
    EXPECT_EQ(m->x, 48);
    // Bounce: back to the previous position, the horizontal speed reversed.
    m->xprevious = 16;
    m->yprevious = 0;
    m->SetPosition(20, 0);
    Real(Call("motion_set", m, {0, 4}));
    Real(Call("move_bounce_solid", m, {0}));
    EXPECT_EQ(m->x, 16);
    EXPECT_FLOAT_EQ(m->hspeed, -4);

    struct Case {
        const char* name;
        float x, y;
        std::vector<double> args;
        float ex, ey;
        size_t hits;
    };
    const Case cases[] = {
        // Step 2 of 4 meets the wall; the probes at j = 1 and 2 are blocked, the upper one at j = 3
        // is free and uses up the remaining 30.
        {"slides over the wall", 0, 0, {40, 0, (double)wall}, 10 + 7.0710678f, -21.213203f, 1},
        {"starts inside: no move", 40, 0, {40, 0, (double)wall}, 40, 0, 0},
        {"noone: no move", 0, 0, {40, 0, -4}, 0, 0, 0},
        {"below epsilon: no move", 0, 0, {0.000001, 0, (double)wall}, 0, 0, 0},
        {"free path", 0, 100, {40, 0, (double)wall}, 40, 100, 0},
        {"x limited to 0 with eight arguments", 0, 100, {40, 10, (double)wall, 4, 0, 0, 0, -1}, 0, 110, 0},
        {"limits ignored with seven arguments", 0, 100, {40, 10, (double)wall, 4, 0, 0, 0}, 40, 110, 0},
        // One iteration: the full length at once; blocked, the first probe at j = 1 (up and
        // right at 45 degrees, 40 long) is free.
        {"one iteration", 0, 0, {40, 0, (double)wall, 1}, 28.284271f, -28.284271f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->SetPosition(c.x, c.y);
        RValue r = Call("move_and_collide", m, c.args);
        ASSERT_EQ(r.kind, KIND_ARRAY);
        EXPECT_FLOAT_EQ(m->x, c.ex);
        EXPECT_FLOAT_EQ(m->y, c.ey);
        EXPECT_EQ(static_cast<size_t>(r.arr ? r.arr->length : 0), c.hits);
        if (c.hits) {
            EXPECT_EQ(RefId(r.arr->items[0]), right->id);
        }
        RValue_Destroy(&r);
    }

    // A corner of walls: moving diagonally into it, every probe is blocked; each wall met is listed
    // once.
    Make(wall, 32, 16);
    Make(wall, 16, 32);
    Make(wall, 32, 32);
    m->SetPosition(16, 16);
    RValue r = Call("move_and_collide", m, {10, 10, (double)wall});
    EXPECT_EQ(m->x, 16);
    EXPECT_EQ(m->y, 16);
    ASSERT_EQ(r.kind, KIND_ARRAY);
    std::set<int32_t> met;
    for (int64_t i = 0; i < r.arr->length; ++i) EXPECT_TRUE(met.insert(RefId(r.arr->items[i])).second);
    EXPECT_GE(met.size(), 2u);
    RValue_Destroy(&r);

    // Wrapping with margin 0; snapping; heading for a point.
    m->SetPosition(-1, 5);
    Real(Call("move_wrap", m, {1, 0, 0}));
    EXPECT_EQ(m->x, 319);
    EXPECT_EQ(m->y, 5);
    m->SetPosition(13, 27);
    Real(Call("move_snap", m, {10, 10}));
    EXPECT_EQ(m->x, 10);
    EXPECT_EQ(m->y, 30);
    Real(Call("move_towards_point", m, {10, 0, 3}));
    EXPECT_NEAR(m->vspeed, -3, 1e-5);
    EXPECT_NEAR(m->hspeed, 0, 1e-5);

    ErrorScope errors(true);
    EXPECT_EQ(RaisedMessage([&] {
                  Real(Call("move_and_collide", nullptr, {1, 1, -3}));
              }),
              "Error:: move_and_collide::current self is not an instance");
}

TEST_F(GameBuiltinsTest, InstanceBuiltInsOnUnknownDestroyedAndDeactivatedInstances)
{
    Start();
    CInstance* a = Make(wall, 0, 0);
    CInstance* b = Make(child, 50, 0);
    CInstance* gone = Make(wall, 100, 0);
    CInstance* self = Make(mover, 200, 0);
    Real(Call("instance_destroy", gone, {}));
    EXPECT_EQ(Real(Call("instance_exists", self, {static_cast<double>(gone->id)})), 0);
    EXPECT_EQ(Real(Call("instance_number", self, {static_cast<double>(wall)})), 2);  // the child counts
    EXPECT_EQ(Real(Call("instance_exists", self, {987654})), 0);
    EXPECT_EQ(CallId("instance_find", self, {static_cast<double>(wall), 5}), -4);
    EXPECT_EQ(CallId("instance_nearest", self, {90, 0, static_cast<double>(wall)}), b->id);
    EXPECT_EQ(CallId("instance_furthest", self, {90, 0, static_cast<double>(wall)}), a->id);

    Real(Call("instance_deactivate_object", self, {static_cast<double>(child)}));
    Run_FlushDeferredChanges();
    EXPECT_EQ(Real(Call("instance_exists", self, {static_cast<double>(b->id)})), 0);
    EXPECT_EQ(Real(Call("instance_number", self, {static_cast<double>(wall)})), 1);
    EXPECT_EQ(CallId("instance_nearest", self, {90, 0, static_cast<double>(wall)}), a->id);
    EXPECT_EQ(CallId("collision_point", self, {55, 5, -3, 0, 0}), -4);
    Real(Call("instance_activate_all", self, {}));
    Run_FlushDeferredChanges();
    EXPECT_EQ(CallId("collision_point", self, {55, 5, -3, 0, 0}), b->id);

    // A copy is a new instance of the same object where the source stands.
    const int32_t copy = CallId("instance_copy", a, {0});
    EXPECT_GT(copy, self->id);
    EXPECT_EQ(Real(Call("instance_number", self, {static_cast<double>(wall)})), 3);
    EXPECT_EQ(Real(Call("instance_id_get", self, {0})), a->id);  // a real, not a reference
    EXPECT_EQ(Real(Call("instance_id_get", self, {99})), -4);
}

TEST_F(GameBuiltinsTest, GeometryTests)
{
    Start();
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    const Case cases[] = {
        {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
        {"point_in_rectangle", {5, 5, 10, 0, 0, 10}, 0},  // not normalised
        {"point_in_circle", {3, 4, 0, 0, 5}, 1},
        {"point_in_circle", {3, 4.01, 0, 0, 5}, 0},
        {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},   // the first corner
        {"point_in_triangle", {10, 0, 0, 0, 10, 0, 0, 10}, 0},  // the second
        {"point_in_triangle", {0, 10, 0, 0, 10, 0, 0, 10}, 0},  // the third
        {"point_in_triangle", {1, 1, 0, 0, 5, 5, 10, 10}, 0},   // no area
        {"rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1},
        {"rectangle_in_rectangle", {10, 0, 20, 10, 0, 0, 10, 10}, 2},  // a shared edge
        {"rectangle_in_rectangle", {11, 0, 20, 10, 0, 0, 10, 10}, 0},
        {"rectangle_in_rectangle", {20, 10, 11, 0, 30, 0, 0, 10}, 1},  // normalised both
        {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"rectangle_in_triangle", {-1, -1, 2, 2, 0, 0, 10, 0, 0, 10}, 2},
        // A side on the edge between the second and third corners, the rest outside.
        {"rectangle_in_triangle", {5, 5, 8, 8, 0, 0, 10, 0, 0, 10}, 0},
        {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
        {"rectangle_in_circle", {0, 0, 10, 10, 0, 0, 5}, 2},
        {"rectangle_in_circle", {10, 10, 20, 20, 0, 0, 5}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Real(Call(c.name, nullptr, c.args)), c.expected) << c.name << " " << c.args[0];

    CInstance* self = Make(mover, 0, 0);
    EXPECT_EQ(Real(Call("distance_to_point", self, {19, 20})), 5);  // box 0..16 (right edge 16)
    EXPECT_EQ(Real(Call("distance_to_object", self, {static_cast<double>(wall)})), 1000000);
    Make(wall, 8, 8);
    EXPECT_EQ(Real(Call("distance_to_object", self, {static_cast<double>(wall)})), 0);
    EXPECT_EQ(Real(Call("place_snapped", self, {0, 0})), 1);
    self->SetPosition(5, 10);
    EXPECT_EQ(Real(Call("place_snapped", self, {10, 5})), 0);
    EXPECT_EQ(Real(Call("place_snapped", self, {5, 5})), 1);
}

// A room change asked for in Begin Step ends the step there: no Step event that frame, and the
// next frame runs in the new room.
TEST_F(GameBuiltinsTest, RoomChangesActAtTheirPointInTheFrame)
{
    d.Place(room0, mover);
    d.Place(room1, wall);
    d.On(mover, EV_STEP, EV_STEP_BEGIN, [this](CInstance* self) { Real(Call("room_goto_next", self, {})); });
    d.On(mover, EV_STEP, EV_STEP_NORMAL);
    d.On(wall, EV_STEP, EV_STEP_NORMAL);
    d.On(mover, EV_OTHER, EV_OTHER_ROOM_END);
    Start();
    d.TakeLog();
    d.Run(2);
    const std::vector<std::string> log = d.TakeLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_NE(log[0].find("o_mover:BeginStep"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("o_mover:RoomEnd"), std::string::npos) << log[1];
    EXPECT_NE(log[2].find("o_wall:Step"), std::string::npos) << log[2];
    EXPECT_EQ(Room_CurrentIndex(), room1);

    ErrorScope errors(true);
    EXPECT_EQ(RaisedMessage([&] { Real(Call("room_goto_next", nullptr, {})); }), "Moving to next room after the last room.");
    EXPECT_EQ(Run_GetRoomSwitchCode(), ROOM_SWITCH_ABORT);
    Run_SetRoomSwitchCode(ROOM_SWITCH_NONE);
    EXPECT_EQ(RaisedMessage([&] { Real(Call("room_goto", nullptr, {7})); }), "Unexisting room number: 7");
    Run_SetRoomSwitchCode(ROOM_SWITCH_NONE);
    EXPECT_EQ(Real(Call("room_next", nullptr, {static_cast<double>(room0)})), room1);
    EXPECT_EQ(Real(Call("room_previous", nullptr, {static_cast<double>(room0)})), -1);
    Real(Call("room_restart", nullptr, {}));
    EXPECT_EQ(Run_GetRoomSwitchCode(), room1);
    Real(Call("game_restart", nullptr, {}));
    EXPECT_EQ(Run_GetRoomSwitchCode(), ROOM_SWITCH_RESTART);
    Run_SetRoomSwitchCode(ROOM_SWITCH_NONE);
}

// game_end in Begin Step: the rest of that step is skipped, the frame loop stops, the exit code is
// the argument and the game-end line is written.
TEST_F(GameBuiltinsTest, GameEndStopsTheLoopAtTheEndOfItsStage)
{
    ConsoleCapture console{OutputConsole};
    d.Place(room0, mover);
    d.On(mover, EV_STEP, EV_STEP_BEGIN, [](CInstance* self) { Real(Call("game_end", self, {3})); });
    d.On(mover, EV_STEP, EV_STEP_NORMAL);
    Start();
    d.TakeLog();
    EXPECT_EQ(d.Run(5), 1);
    EXPECT_TRUE(d.LogWith(":Step ").empty());
    EXPECT_EQ(Run_GetExitCode(), 3);
    EXPECT_NE(console.text().find("###game_end###3\n"), std::string::npos);
    Run_SetExitCode(0);
}

// event_perform_async queues the event: the asynchronous stage of the next step performs the
// Other event of its subtype with async_load set to the map, then destroys the map.
TEST_F(GameBuiltinsTest, AsynchronousEventsArriveInTheNextStepWithTheirMap)
{
    d.Place(room0, mover);
    int32_t seen = -2;
    d.On(mover, EV_OTHER, 70, [&seen](CInstance*) { seen = g_DS.asyncLoad; });
    Start();
    Event_RegisterFunctions();
    const int32_t map = DsMap_CreateWithEntries({});
    Real(Call("event_perform_async", nullptr, {70, static_cast<double>(map)}));
    EXPECT_EQ(seen, -2);  // not at once
    d.Run(1);
    EXPECT_EQ(seen, map);
    EXPECT_EQ(g_DS.asyncLoad, -1);
    EXPECT_EQ(DsMap_Get(map), nullptr);
}

}  // namespace game_builtins_test
