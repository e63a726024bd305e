// The collision pass: pairs found once per pass and handled in order, both events of a pair, the
// solid rule, instances created, destroyed or deactivated by the events, objects without collision
// events left alone, animated precise masks tested every pass, the managed walk, and the refresh of
// tree entries before the pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/gc.h"
#include "gfx/sprite.h"
#include "shell/run.h"
#include "support/frame_driver.h"
#include "support/sprite_fixture.h"
#include "world/collision/collision.h"
#include "world/collision/collision_pass.h"
#include "world/events/event_lists.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"
#include "world/collision/spatial_tree_collision.h"

namespace collision_pass_test {

// Sprite 0: 16 x 16, origin (8, 8), one frame. Sprite 1: the same, precise, with 3 frames.
void MakeSprites()
{
    TestSprite_ResetWithBox(16, 16, 8, 8);
    TestSprite_AddBox(16, 16, 8, 8, 3, true);
}

std::vector<std::string> g_log;
// Runs after the log entry of each collision event.
std::function<void(CInstance* self, CInstance* other)> g_then;

void OnCollision(CInstance* self, CInstance* other)
{
    g_log.push_back(std::to_string(self->id) + ">" + std::to_string(other->id));
    if (g_then) g_then(self, other);
}

class CollisionPassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        g_then = nullptr;
        MakeSprites();
        g_InstanceWholePixelBoxes = false;
        Event_ClearHandlers();
        Object_Init();
        for (const char* name : {"o_a", "o_b", "o_wall", "o_plain", "o_other"}) Object_Add(name, -1)->sprite_index = 0;
        Object_FindByIndex(kWall)->flags |= OBJECT_FLAG_SOLID;
        Event_SetHandler(kA, EV_COLLISION, kB, OnCollision);
        Event_SetHandler(kB, EV_COLLISION, kA, OnCollision);
        Event_SetHandler(kA, EV_COLLISION, kWall, OnCollision);
        Event_SetHandler(kWall, EV_COLLISION, kA, OnCollision);
        Event_SetHandler(kA, EV_COLLISION, kPlain, OnCollision);  // o_plain has none of its own
        Event_SetHandler(kA, EV_COLLISION, kA, OnCollision);
        Room_SetCurrentRoom(&room, 0);
        Collision_ResetTree();
    }
    void Build() { ObjectLists_Build(); }
    void TearDown() override
    {
        g_then = nullptr;
        Collision_ResetTree();
        Collision_State().SetRollbackMode(false);
        room.Active().Clear();  // the instances are the fixture's, not the room's
        Room_SetCurrentRoom(nullptr, -1);
        Event_ClearHandlers();
        // The collector frees the instances once they are no longer roots.
        for (CInstance* inst : instances) GC_RemoveRoot(inst);
        instances.clear();
        Object_FreeAll();
        GC_FullCollect();
        Instance_SetSpriteLookup(nullptr);
        Sprite_ClearTable();
    }

    // An instance of the object at (x, y), entered as the room enters its instances.
    CInstance* Make(int32_t object, float x, float y)
    {
        auto* inst = new CInstance(nextId++, object);
        GC_AddRoot(inst);
        instances.push_back(inst);
        inst->SetObjectIndex(object, true);
        inst->InitPosition(x, y);
        Collision_AddInstance(inst);
        return inst;
    }
    // The start of a step: previous positions remembered, then a move.
    static void Move(CInstance* inst, float x, float y)
    {
        inst->xprevious = inst->x;
        inst->yprevious = inst->y;
        inst->SetPosition(x, y);
    }
    std::vector<std::string> Pass()
    {
        g_log.clear();
        Event_HandleCollisions();
        return g_log;
    }
    static std::string Pair(const CInstance* a, const CInstance* b) { return std::to_string(a->id) + ">" + std::to_string(b->id); }

    static constexpr int32_t kA = 0, kB = 1, kWall = 2, kPlain = 3, kOther = 4;
    CRoom room;
    std::vector<CInstance*> instances;
    int32_t nextId = 100001;
};

TEST_F(CollisionPassTest, OverlappingPairGetsBothEventsEveryStepTestedFirst)
{
    Build();
    CInstance* a = Make(kA, 0, 0);
    CInstance* b = Make(kB, 8, 0);
    // Both were queued: the later one is tested first and finds the other; the pair is found once.
    EXPECT_EQ(Pass(), (std::vector<std::string>{Pair(b, a), Pair(a, b)}));
    EXPECT_EQ(Collision_State().pairs.Count(), 1);
    // Neither moves: each pass queues the partner found, which finds the pair again from its side.
    EXPECT_EQ(Pass(), (std::vector<std::string>{Pair(a, b), Pair(b, a)}));
    EXPECT_EQ(Pass(), (std::vector<std::string>{Pair(b, a), Pair(a, b)}));
    // Apart, they stop colliding; boxes that only touch without covering a pixel centre do not count.
    Move(b, 16, 0);
    EXPECT_TRUE(Pass().empty());
    Move(b, 100, 0);
    EXPECT_TRUE(Pass().empty());
    EXPECT_TRUE(Pass().empty());
    // Moving back in collides again.
    Move(a, 95, 0);
    EXPECT_EQ(Pass(), (std::vector<std::string>{Pair(a, b), Pair(b, a)}));
}

TEST_F(CollisionPassTest, OneSidedEventStillPerformsBothInOrder)
{
    Build();
    CInstance* plain = Make(kPlain, 0, 0);
    CInstance* a = Make(kA, 4, 4);
    // o_plain has no handler: only a's event runs, with plain as other, whichever side is tested.
    EXPECT_EQ(Pass(), (std::vector<std::string>{Pair(a, plain)}));
    EXPECT_EQ(Pass(), (std::vector<std::string>{Pair(a, plain)}));
    // Two instances of an object colliding with itself.
    CInstance* a2 = Make(kA, 4, 0);
    const std::vector<std::string> log = Pass();
    EXPECT_NE(std::find(log.begin(), log.end(), Pair(a2, a)), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), Pair(a, a2)), log.end());
}

TEST_F(CollisionPassTest, ObjectsWithoutCollisionEventsAreSkipped)
{
    Build();
    EXPECT_FALSE(Object_FindByIndex(kOther)->flags & OBJECT_FLAG_COLLIDES);
    CInstance* o1 = Make(kOther, 0, 0);
    CInstance* o2 = Make(kOther, 2, 0);
    Make(kB, 0, 0);                           // o_b collides with o_a only
    EXPECT_EQ(o1->check_link.list, nullptr);  // never queued
    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ(Collision_State().pairs.Count(), 0);
    Move(o2, 1, 0);
    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ(Collision_State().pairs.Count(), 0);
}

TEST_F(CollisionPassTest, SolidPartnersArePutBackBeforeTheEventsAndAfterTheRetest)
{
    struct Case {
        const char* name;
        std::function<void(CInstance* self, CInstance* other)> inEvent;
        float ax;  // a's x after the pass
    };
    const Case cases[] = {
        // After the events both move by their speeds; the retest on the boxes as last computed
        // still overlaps, so both go back again.
        {"still solid", nullptr, 0},
        // An event that recomputes a's box at its put-back position: the move after the events
        // no longer overlaps and stands.
        {"box recomputed", [](CInstance* self, CInstance*) { self->ComputeBoundingBox(false); }, 4},
        // The wall stops being solid in its event: no move after the events.
        {"no longer solid",
         [](CInstance* self, CInstance*) {
             if (self->objectIndex == kWall) self->SetSolid(false);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Build();
        CInstance* a = Make(kA, 0, 0);
        a->PathTimeline()->path_position = 0.25f;
        CInstance* wall = Make(kWall, 24, 0);
        ASSERT_TRUE(wall->HasFlag(INSTANCE_FLAG_SOLID));
        Pass();
        a->SetHSpeed(4);
        a->PathTimeline()->path_positionprevious = 0.25f;
        a->PathTimeline()->path_position = 0.5f;
        Move(a, 12, 0);
        std::vector<float> seen;
        g_then = [&](CInstance* self, CInstance* other) {
            seen.push_back(self->x);
            seen.push_back(other->x);
            seen.push_back(a->PathTimeline()->path_position);
            if (c.inEvent) c.inEvent(self, other);
        };
        // Both events see both instances at their previous positions and a's path position restored.
        EXPECT_EQ(Pass(), (std::vector<std::string>{Pair(a, wall), Pair(wall, a)}));
        EXPECT_EQ(seen, (std::vector<float>{0, 24, 0.25f, 24, 0, 0.25f}));
        EXPECT_EQ(a->x, c.ax);
        EXPECT_EQ(wall->x, 24);
        EXPECT_EQ(a->PathTimeline()->path_position, 0.25f);
    }
}

TEST_F(CollisionPassTest, InstancesDestroyedOrDeactivatedByAnEarlierPairAreSkipped)
{
    struct Case {
        const char* name;
        std::function<void(CInstance*)> change;
    };
    const Case cases[] = {
        {"destroyed", [](CInstance* i) { i->SetFlag(INSTANCE_FLAG_DESTROY_PENDING, true); }},
        {"removed", [](CInstance* i) { i->SetFlag(INSTANCE_FLAG_REMOVED, true); }},
        {"deactivated", [](CInstance* i) { i->SetDeactivated(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Build();
        CInstance* a1 = Make(kA, 0, 0);
        CInstance* b1 = Make(kB, 0, 0);
        CInstance* a2 = Make(kA, 500, 0);
        CInstance* b2 = Make(kB, 500, 0);
        // Tested newest first: the pair of b2 comes before the pair of b1, and its first event
        // takes a1 out.
        bool done = false;
        g_then = [&](CInstance*, CInstance*) {
            if (!done) c.change(a1);
            done = true;
        };
        EXPECT_EQ(Pass(), (std::vector<std::string>{Pair(b2, a2), Pair(a2, b2)}));
        EXPECT_EQ(Collision_State().pairs.Count(), 2);
        // The inactive instance is dropped from the queues and found by nobody.
        g_then = nullptr;
        Move(b1, 1, 0);
        const std::vector<std::string> log = Pass();
        EXPECT_EQ(std::count(log.begin(), log.end(), Pair(b1, a1)), 0);
    }
}

TEST_F(CollisionPassTest, InstancesCreatedDuringThePassCollideFromTheNextPass)
{
    Build();
    CInstance* a = Make(kA, 0, 0);
    CInstance* b = Make(kB, 0, 0);
    CInstance* made = nullptr;
    g_then = [&](CInstance*, CInstance*) {
        if (!made) made = Make(kB, 2, 0);
    };
    EXPECT_EQ(Pass(), (std::vector<std::string>{Pair(b, a), Pair(a, b)}));
    ASSERT_NE(made, nullptr);
    g_then = nullptr;
    const std::vector<std::string> log = Pass();
    EXPECT_NE(std::find(log.begin(), log.end(), Pair(made, a)), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), Pair(a, made)), log.end());
}

TEST_F(CollisionPassTest, AnimatedPreciseMaskIsTestedEveryPass)
{
    Build();
    CInstance* still = Make(kA, 0, 0);
    CInstance* animated = Make(kA, 200, 0);
    animated->SetSpriteIndex(1);
    Collision_FlushMovedList();
    EXPECT_TRUE(animated->HasFlag(INSTANCE_FLAG_PRECISE));
    for (int i = 0; i < 3; ++i) {
        Pass();
        EXPECT_EQ(animated->check_link.list, &Collision_State().checkList);
        EXPECT_EQ(still->check_link.list, nullptr);
    }
    // A partner placed on it without either moving later is found by the animated one's tests.
    CInstance* b = Make(kB, 200, 0);
    Pass();
    EXPECT_EQ(Pass(), (std::vector<std::string>{Pair(animated, b), Pair(b, animated)}));
}

TEST_F(CollisionPassTest, ManagedPairsAreHandledWithoutTheTreeInRollbackMode)
{
    Object_FindByIndex(kB)->flags |= OBJECT_FLAG_MANAGED;
    Build();
    ASSERT_TRUE(CollisionPairs_Contains(kA, kB));
    Collision_State().SetRollbackMode(true);
    CInstance* a = Make(kA, 0, 0);
    CInstance* b = Make(kB, 4, 0);
    EXPECT_FALSE(b->HasFlag(INSTANCE_FLAG_IN_TREE));
    // Only a is in the tree and finds nothing there; the managed walk handles the pair, the
    // instance of the smaller object index first.
    EXPECT_EQ(Pass(), (std::vector<std::string>{Pair(a, b), Pair(b, a)}));
    EXPECT_EQ(Collision_State().pairs.Count(), 0);
    // Without a tree nothing is tested, but the managed walk still runs.
    Collision_State().DeleteTree();
    EXPECT_EQ(Pass(), (std::vector<std::string>{Pair(a, b), Pair(b, a)}));
    // Apart, nothing.
    b->SetPosition(100, 0);
    EXPECT_TRUE(Pass().empty());
}

TEST_F(CollisionPassTest, FlushRefreshesOnlyEntriesThatDoNotHoldTheBox)
{
    Build();
    CInstance* a = Make(kA, 0, 0);
    CInstance* b = Make(kB, 100, 0);
    EXPECT_TRUE(Pass().empty());
    // Moved onto a and its box read before the pass: the read refreshed the entry, and the flush
    // leaves it as it is.
    Move(b, 4, 0);
    b->EnsureBoundingBox();
    EXPECT_TRUE(b->BoxSettled());
    EXPECT_EQ(Pass(), (std::vector<std::string>{Pair(b, a), Pair(a, b)}));
    Move(b, 100, 0);
    EXPECT_TRUE(Pass().empty());
    // Box fields written without a refresh of the entry, as a restored state writes them, are not
    // settled: the flush moves the entry to the box.
    b->x = b->xprevious = 4;
    b->bbox_left = -4, b->bbox_right = 12;
    b->ForgetTreeBox();
    b->MarkCollisionDirty();
    EXPECT_FALSE(b->BoxSettled());
    EXPECT_EQ(Pass(), (std::vector<std::string>{Pair(b, a), Pair(a, b)}));
    // A new tree holds none of the boxes.
    Collision_State().ReplaceTree();
    EXPECT_FALSE(a->BoxSettled());
}

TEST_F(CollisionPassTest, RebuildPutsTheRoomsInstancesBackInTheTreeAndQueues)
{
    Build();
    CInstance* a = Make(kA, 0, 0);
    CInstance* b = Make(kB, 4, 0);
    CInstance* away = Make(kA, 300, 0);
    room.Active().Add(a);
    room.Active().Add(b);
    room.Active().Add(away);
    away->SetDeactivated(true);
    Object_FindByIndex(kOther)->flags |= OBJECT_FLAG_TRACKED;
    // A reset forgets the tree and the queues: nothing is found.
    Collision_ResetTree();
    EXPECT_TRUE(Pass().empty());
    Collision_RebuildTree(true);
    EXPECT_FALSE(Object_FindByIndex(kOther)->flags & OBJECT_FLAG_TRACKED);
    EXPECT_TRUE(a->HasFlag(INSTANCE_FLAG_IN_TREE));
    EXPECT_TRUE(b->HasFlag(INSTANCE_FLAG_IN_TREE));
    EXPECT_FALSE(away->HasFlag(INSTANCE_FLAG_IN_TREE));  // excluded while deactivated
    EXPECT_EQ(Pass().size(), 2u);
    EXPECT_EQ(RTree::NodeCover(Collision_State().tree->Root()).maxX, 12);  // a's and b's boxes only
}

// A game run frame by frame: the collision events come after the Step events and before End Step,
// every frame, for both instances, and the solid one's partner stands where it was.
TEST(CollisionPassFrameTest, CollisionStageRunsBetweenStepAndEndStep)
{
    MakeSprites();
    {
        FrameDriver game(true);
        const int32_t a = game.AddObject("o_a"), wall = game.AddObject("o_wall");
        Object_FindByIndex(a)->sprite_index = 0;
        Object_FindByIndex(wall)->sprite_index = 0;
        Object_FindByIndex(wall)->flags |= OBJECT_FLAG_SOLID;
        game.On(a, EV_STEP, EV_STEP_NORMAL, [](CInstance* self) { self->SetHSpeed(2); });
        game.On(a, EV_COLLISION, wall);
        game.On(wall, EV_COLLISION, a);
        game.On(a, EV_STEP, EV_STEP_END);
        const int32_t room = game.AddRoom(RoomTemplate{});
        const int32_t ia = game.Place(room, a, 0, 0);
        const int32_t iw = game.Place(room, wall, 17, 0);
        game.Start();
        game.Run(1);  // a moves to 2: its box reaches the wall's
        const std::vector<std::string> log = game.TakeLog();
        const std::vector<std::string> expected = {"[step]",
                                                   "o_a:Step #" + std::to_string(ia),
                                                   "[motion]",
                                                   "[other]",
                                                   "[http]",
                                                   "[collision]",
                                                   "o_a:Collision1 #" + std::to_string(ia),
                                                   "o_wall:Collision0 #" + std::to_string(iw),
                                                   "[end_step]",
                                                   "o_a:EndStep #" + std::to_string(ia)};
        auto from = std::find(log.begin(), log.end(), "[step]");
        auto to = std::find(log.begin(), log.end(), "[particles]");
        EXPECT_EQ(std::vector<std::string>(from, to), expected);
        // Put back by the solid wall, each frame again.
        game.Run(2);
        EXPECT_EQ(game.LogWith("Collision").size(), 4u);
        EXPECT_EQ(Instance_FindById(ia)->x, 0);
    }
    Instance_SetSpriteLookup(nullptr);
    Sprite_ClearTable();
}

}  // namespace collision_pass_test
