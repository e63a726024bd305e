// Instance built-in state: construction values, motion consistency, bounding box, image, alarms,
// depth and the path/timeline record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/value_convert.h"
#include "support/value_fixtures.h"
#include "world/instances/instance.h"
#include "world/instances/instance_list.h"
#include "world/instances/object_table.h"
#include "world/collision/spatial_tree_collision.h"
#include "world/world_hooks.h"

namespace instance_test {

// Sprite 3's nine-slice box relative to the origin, the same at every scale.
bool NineSliceBox(int32_t, float, float, float* l, float* t, float* r, float* b)
{
    *l = -5, *t = -6, *r = 7, *b = 8;
    // The edges stay fixed whatever the scale. At (10, 20) with both scales 3 the expected box is
    // 5, 14, 17, 28, which is 10 - 5, 20 - 6, 10 + 7 and 20 + 8.
    return true;
}

// Sprites for the box tests: 0 is 16 x 16 with box (0, 0, 15, 15) and origin (8, 8); 1 has 4 frames;
// 2 has the box (2, 3, 9, 12) and origin (4, 5); 3 is 2 with nine-slice data.
bool FakeSprites(int32_t sprite, InstanceSpriteInfo* out)
{
    if (sprite == 0) {
        *out = InstanceSpriteInfo{};
        out->frames = 1;
        out->width = out->height = 16;
        out->xoffset = out->yoffset = 8;
        // The right and bottom edges name the last covered pixel, so 0 to 15 is 16 pixels wide. At
        // x 100 with origin 8 the box runs from 100 - 8 = 92 to 100 - 8 + 15 + 1 = 108.
        out->bboxRight = out->bboxBottom = 15;
        out->precise = true;
        return true;
    }
    if (sprite == 1) {
        *out = InstanceSpriteInfo{};
        // Four frames make 0 up to just below 4 the range of image_index that survives a change to
        // this sprite.
        out->frames = 4;
        out->width = out->height = 8;
        return true;
    }
    if (sprite == 2 || sprite == 3) {
        *out = InstanceSpriteInfo{};
        out->frames = 1;
        out->width = out->height = 16;
        out->xoffset = 4;
        out->yoffset = 5;
        out->bboxLeft = 2;
        out->bboxTop = 3;
        out->bboxRight = 9;
        out->bboxBottom = 12;
        // Sprite 3 differs from 2 only by this callback, so a difference between their expected
        // boxes comes from the nine-slice path.
        if (sprite == 3) out->scaledBBox = NineSliceBox;
        return true;
    }
    // An index not handled above, such as -1 or 7, counts as no sprite, and the bounding box then
    // shrinks to the instance's position.
    return false;
}

// The sprite lookup, the whole-pixel switch, the collision state and the depth list are shared by
// the whole process. SetUp puts the first three into a known state and TearDown undoes what a test
// left behind, so tests do not depend on the order they run in.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Instance_SetSpriteLookup(FakeSprites);
        g_InstanceWholePixelBoxes = false;
        Collision_State().ResetTree();
    }
    void TearDown() override
    {
        // The instance is still alive here, as members are destroyed after TearDown. It leaves the
        // collision queues and the tree first, so that neither keeps a pointer to it once the
        // fixture is gone.
        inst.RemoveFromCollision();
        Collision_State().ResetTree();
        Instance_SetSpriteLookup(nullptr);
        g_InstanceWholePixelBoxes = false;
        // SetDepth puts the instance's address in this list. Left there, it would dangle after the
        // fixture dies and would upset a later test that counts the entries.
        Instance_DepthChangeList().Clear();
    }
    // Googletest builds a new fixture object for each test, so every test starts from the state
    // checked in ConstructionValues.
    CInstance inst{100000, 0};
};

TEST_F(InstanceTest, ConstructionValues)
{
    EXPECT_EQ(inst.sprite_index, -1);
    EXPECT_EQ(inst.mask_index, -1);
    EXPECT_EQ(inst.image_speed, 1.0f);
    EXPECT_EQ(inst.image_blend, 0xFFFFFFu);
    EXPECT_EQ(inst.gravity_direction, 270.0f);
    EXPECT_EQ(inst.layer, -1);
    EXPECT_EQ(inst.last_frame_count, -1.0f);
    // The whole flag word is compared, so no other flag may be set at construction. Later tests
    // lean on this: a dirty or plain-draw flag they find must come from a call they made.
    EXPECT_EQ(inst.instanceFlags, INSTANCE_FLAG_DRAWN_BY_SEQUENCE);
    for (int a : inst.alarm) EXPECT_EQ(a, -1);
    // One call fills both the start and the previous position. Checking x of one pair and y of the
    // other also catches swapped arguments.
    inst.InitPosition(3, 4);
    EXPECT_EQ(inst.xstart, 3);
    EXPECT_EQ(inst.yprevious, 4);
}

TEST_F(InstanceTest, SpeedAndDirectionStayConsistent)
{
    // Vertical speed grows downwards while angles turn counter-clockwise, so (3, -4) points up and
    // to the right: the angle is atan(4 / 3) = 53.13 degrees and the length is sqrt(9 + 16) = 5.
    inst.SetHSpeed(3);
    inst.SetVSpeed(-4);
    EXPECT_EQ(inst.speed, 5.0f);  // snapped
    EXPECT_NEAR(inst.direction, 53.13f, 0.01f);
    EXPECT_NE(inst.direction, std::round(inst.direction));  // not snapped

    inst.SetSpeed(2);
    // The cosine of 90 degrees is not exactly 0 in floating point, so the exact comparisons below
    // hold only because the components are snapped to a near integer.
    inst.SetDirection(90);
    EXPECT_EQ(inst.hspeed, 0.0f);
    EXPECT_EQ(inst.vspeed, -2.0f);

    // Directions are stored from 0 up to but not including 360: -90 becomes 270, and 720 becomes
    // 0.
    inst.SetDirection(-90);
    EXPECT_EQ(inst.direction, 270.0f);
    EXPECT_EQ(inst.vspeed, 2.0f);
    inst.SetDirection(720);
    EXPECT_EQ(inst.direction, 0.0f);
    EXPECT_EQ(inst.hspeed, 2.0f);

    // hspeed 0 with vspeed down is 270, with nothing 0.
    inst.SetHSpeed(0);
    inst.SetVSpeed(5);
    EXPECT_EQ(inst.direction, 270.0f);
    inst.SetVSpeed(0);
    EXPECT_EQ(inst.direction, 0.0f);
    EXPECT_EQ(inst.speed, 0.0f);
}

TEST_F(InstanceTest, UnchangedWritesDoNothing)
{
    inst.SetHSpeed(2);
    inst.instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    // The value 7 is a tripwire. It disagrees with hspeed 2 on purpose, so a recomputation by the
    // repeated SetHSpeed would overwrite it and show up.
    inst.speed = 7;  // would be recomputed to 2 by a real change
    inst.SetHSpeed(2);
    EXPECT_EQ(inst.speed, 7.0f);
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));

    inst.SetPosition(5, 0);
    inst.instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    inst.SetPosition(5, 0);
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
    // NaN is unequal to everything, itself included, so a setter that skips equal values must
    // still treat it as a change and mark the box dirty.
    inst.SetPosition(std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
}

TEST_F(InstanceTest, FrictionAndGravity)
{
    // Friction 1 is larger than the speed 0.5. The result stops at 0 and does not become -0.5.
    inst.SetSpeed(0.5f);
    inst.friction = 1;
    inst.ApplyFrictionAndGravity();
    EXPECT_EQ(inst.speed, 0.0f);

    inst.friction = 0;
    // gravity_direction is still 270 from construction, so each step adds 0.5 downwards, and two
    // steps give vspeed 1.
    inst.gravity = 0.5f;
    inst.ApplyFrictionAndGravity();
    inst.ApplyFrictionAndGravity();
    EXPECT_FLOAT_EQ(inst.vspeed, 1.0f);
    EXPECT_EQ(inst.direction, 270.0f);

    // AddMotion adds a vector to the motion already there: the instance gains 1 to the right and
    // does not turn its existing speed to direction 0.
    inst.AddMotion(0, 1);  // right
    EXPECT_FLOAT_EQ(inst.hspeed, 1.0f);
}

TEST_F(InstanceTest, BoundingBox)
{
    inst.SetPosition(100, 50);
    inst.ComputeBoundingBox(true);
    EXPECT_EQ(inst.bbox_left, 100);  // no sprite: the point
    EXPECT_EQ(inst.bbox_bottom, 50);
    // Without a sprite there is no pixel mask to test, so the precise flag stays off until sprite
    // 0 supplies one.
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_PRECISE));

    inst.SetSpriteIndex(0);
    inst.ComputeBoundingBox(true);
    EXPECT_EQ(inst.bbox_left, 92);
    EXPECT_EQ(inst.bbox_top, 42);
    EXPECT_EQ(inst.bbox_right, 108);
    EXPECT_EQ(inst.bbox_bottom, 58);
    EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_PRECISE));
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));

    // The switch is global and marks no instance dirty. The call below still recomputes the box,
    // although the flag was just seen to be clear, and the far edges become the last covered
    // pixel: 108 - 1 = 107.
    g_InstanceWholePixelBoxes = true;
    inst.ComputeBoundingBox(true);
    EXPECT_EQ(inst.bbox_right, 107);
    EXPECT_EQ(inst.bbox_bottom, 57);

    g_InstanceWholePixelBoxes = false;
    // A scale of -1 turns the offsets -8 and 8 into 8 and -8. Without reordering, left would be
    // 108 and right 92.
    inst.SetImageXScale(-1);  // mirrored: the box stays ordered
    inst.ComputeBoundingBox(true);
    EXPECT_EQ(inst.bbox_left, 92);
    EXPECT_EQ(inst.bbox_right, 108);

    inst.SetImageXScale(1);
    // The turn goes through sine and cosine, so the edges carry a small rounding error and are
    // compared with a tolerance.
    inst.SetImageAngle(90);  // a square about its centre covers the same box
    inst.ComputeBoundingBox(true);
    EXPECT_NEAR(inst.bbox_left, 92, 1e-3);
    EXPECT_NEAR(inst.bbox_right, 108, 1e-3);
    EXPECT_NEAR(inst.bbox_top, 42, 1e-3);
    EXPECT_NEAR(inst.bbox_bottom, 58, 1e-3);
}

TEST_F(InstanceTest, SpriteChangeKeepsFrameOnlyWhenItExists)
{
    inst.image_index = 6.5f;
    inst.SetSpriteIndex(1);
    EXPECT_EQ(inst.image_index, 0.0f);
    EXPECT_EQ(inst.GetImageNumber(), 4.0f);
    // Dropping the sprite in between is needed, because setting sprite 1 while it is already set
    // does nothing and would not test the frame. Frame 3.9 still lies within the 4 frames and is
    // kept.
    inst.SetSpriteIndex(-1);
    inst.image_index = 3.9f;
    inst.SetSpriteIndex(1);
    EXPECT_EQ(inst.image_index, 3.9f);
}

TEST_F(InstanceTest, PlainDrawFlag)
{
    // Construction leaves the flag off, so it has to be computed once here. After that the alpha
    // and blend setters keep it up to date by themselves.
    inst.UpdatePlainDrawFlag();
    EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_PLAIN_DRAW));
    inst.SetImageAlpha(0.5f);
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_PLAIN_DRAW));
    inst.SetImageAlpha(1);
    inst.SetImageBlend(0xFF);
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_PLAIN_DRAW));
    inst.SetImageBlend(0xFFFFFF);
    EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_PLAIN_DRAW));
}

TEST_F(InstanceTest, AlarmsDepthAndPathTimeline)
{
    // Index 3 is valid, while 12 and -1 are refused without harm: reading 12 gives -1 and alarm 0
    // keeps its -1.
    inst.SetAlarm(3, 10);
    inst.SetAlarm(12, 5);
    inst.SetAlarm(-1, 5);
    EXPECT_EQ(inst.GetAlarm(3), 10);
    EXPECT_EQ(inst.GetAlarm(12), -1);
    EXPECT_EQ(inst.alarm[0], -1);

    // Two real changes and one repeat leave a single entry, because the list holds an instance at
    // most once.
    inst.SetDepth(5);
    inst.SetDepth(5);
    inst.SetDepth(6);
    EXPECT_EQ(Instance_DepthChangeList().Count(), 1);

    // Reading the path index gives the default -1 without creating the record, which the null
    // pointer on the next line shows.
    EXPECT_EQ(inst.GetPathIndex(), -1);
    EXPECT_EQ(inst.path_timeline, nullptr);
    // The first write creates the record. Positions are held to the range 0 to 1, so 1.5 is stored
    // as 1 and -2 as 0.
    inst.SetPathPosition(1.5f);
    ASSERT_NE(inst.path_timeline, nullptr);
    EXPECT_EQ(inst.path_timeline->path_position, 1.0f);
    inst.SetPathPositionPrevious(-2);
    EXPECT_EQ(inst.path_timeline->path_positionprevious, 0.0f);
    // A record created by a path write also starts its timeline half with defaults: speed 1 and no
    // timeline.
    EXPECT_EQ(inst.path_timeline->timeline_speed, 1.0f);
    EXPECT_EQ(inst.GetTimelineIndex(), -1);
}

// This test does not use the fixture, so it sets up and frees the object table itself. The
// instances live in inner scopes so that they are destroyed before Object_FreeAll frees the
// objects they point to.
TEST(InstanceObjectTest, SetObjectIndexTakesTheObjectsState)
{
    Object_Init();
    CObject* plain = Object_Add("o_plain", -1);
    CObject* wall = Object_Add("o_wall", -1);
    // The wall differs from the plain object in each property that is checked, so a value that was
    // not copied cannot pass by being equal to a default.
    wall->flags |= OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_MANAGED;
    wall->flags &= ~OBJECT_FLAG_VISIBLE;
    wall->sprite_index = 3;
    wall->mask_index = 4;
    wall->depth = -50;
    {
        CInstance inst{100000, 0};
        inst.SetObjectIndex(wall->index, true);
        EXPECT_EQ(inst.object, wall);
        EXPECT_EQ(inst.objectIndex, wall->index);
        EXPECT_TRUE(wall->instances.Contains(&inst));
        EXPECT_EQ(inst.sprite_index, 3);
        EXPECT_EQ(inst.mask_index, 4);
        EXPECT_EQ(inst.depth, -50.0f);
        EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_SOLID));
        EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_PERSISTENT));
        EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_MANAGED));
        EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_VISIBLE));

        // Changing the object moves the instance from one object's list to the other and replaces
        // the copied state, including going back to sprite -1 and visible.
        inst.SetObjectIndex(plain->index, true);
        EXPECT_FALSE(wall->instances.Contains(&inst));
        EXPECT_TRUE(plain->instances.Contains(&inst));
        EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_SOLID));
        EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_VISIBLE));
        EXPECT_EQ(inst.sprite_index, -1);

        // The index ends as 0, which is also a possible object index. Only the null object pointer
        // tells that the instance has no object.
        inst.SetObjectIndex(-1, true);  // no object, index 0
        EXPECT_EQ(inst.object, nullptr);
        EXPECT_EQ(inst.objectIndex, 0);
        EXPECT_FALSE(plain->instances.Contains(&inst));
        inst.RemoveFromCollision();
    }
    {
        // Construction binds the object without joining its lists (the creator joins them).
        CInstance inst{100001, wall->index};
        EXPECT_EQ(inst.object, wall);
        EXPECT_FALSE(wall->instances.Contains(&inst));
        EXPECT_EQ(inst.sprite_index, 3);
        EXPECT_EQ(inst.depth, -50.0f);
        EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_SOLID));
        inst.RemoveFromCollision();
    }
    // The tree is reset after both instances have left it and before the objects are freed.
    Collision_State().ResetTree();
    Object_FreeAll();
}

// The instance side of the spatial tree: queues, entry refresh, removal.
TEST_F(InstanceTest, SpatialTreeQueuesAndEntries)
{
    // The object lives on the stack and is not in the object table; only its flags matter here.
    // Enabling the tree is not enough by itself to put an instance into it.
    CObject object;
    object.flags = OBJECT_FLAG_TREE_ENABLED;
    inst.object = &object;
    CollisionBookkeeping& c = Collision_State();

    // Neither marked nor solid: a move queues nothing and the box update keeps it out of the tree.
    inst.SetSpriteIndex(0);
    inst.SetPosition(10, 10);
    EXPECT_TRUE(c.movedList.Empty());
    inst.ComputeBoundingBox(true);
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_IN_TREE));

    // Solid: queued for a refresh, entered by the box update; a collides mark also queues the check.
    inst.SetSolid(true);
    EXPECT_EQ(c.movedList.Count(), 1);
    EXPECT_TRUE(c.checkList.Empty());
    inst.ComputeBoundingBox(true);
    EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_IN_TREE));
    ASSERT_TRUE(c.tree);
    object.flags |= OBJECT_FLAG_COLLIDES;
    inst.SetPosition(50, 10);
    // The solid change had already queued the instance and the box update did not empty the queue,
    // so the move finds it there and the count stays 1.
    EXPECT_EQ(c.movedList.Count(), 1);  // once only
    EXPECT_EQ(c.checkList.Count(), 1);
    inst.ComputeBoundingBox(true);  // the entry moves with the box

    // Clearing solid keeps a marked object's instance in the tree; without marks it leaves.
    inst.SetSolid(false);
    EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_IN_TREE));
    object.flags = OBJECT_FLAG_TREE_ENABLED;
    // Solid is already false, yet the call is not skipped: it looks at the object's flags again,
    // takes the instance out of the tree and out of both queues.
    inst.SetSolid(false);
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_IN_TREE));
    EXPECT_TRUE(c.movedList.Empty());
    EXPECT_TRUE(c.checkList.Empty());
    // The local object dies at the end of this body, before TearDown calls RemoveFromCollision on
    // the instance, so the pointer must not be left behind.
    inst.object = nullptr;
}

// One row of the box table: sprite, mask (-1 uses the sprite's own box), position, scales and
// angle, then the whole-pixel switch and the four expected edges.
struct BoxCase {
    const char* name;
    int32_t sprite, mask;
    float x, y, xscale, yscale, angle;
    bool whole;
    float left, top, right, bottom;
};

// Sprite 2 at (10, 20) unless noted; the rotated cases are the cover of the turned rectangle.
TEST_F(InstanceTest, BoundingBoxCases)
{
    // Sprite 2 reaches from 2 - 4 = -2 to 9 + 1 - 4 = 6 in x and from -2 to 8 in y, so at (10, 20)
    // the box is 8, 18, 16, 28. Mirroring gives x offsets -6 to 2, hence 4 to 12. Turning by 90
    // maps (x, y) to (y, -x): x runs from -2 to 8 and y from -6 to 2, hence 8, 14, 18, 22.
    const BoxCase cases[] = {
        {"plain", 2, -1, 10, 20, 1, 1, 0, false, 8, 18, 16, 28},
        {"plain whole-pixel", 2, -1, 10, 20, 1, 1, 0, true, 8, 18, 15, 27},
        {"mirrored", 2, -1, 10, 20, -1, 1, 0, false, 4, 18, 12, 28},
        {"mirrored whole-pixel", 2, -1, 10, 20, -1, 1, 0, true, 4, 18, 11, 27},
        {"flipped", 2, -1, 10, 20, 1, -1, 0, false, 8, 12, 16, 22},
        {"scaled", 2, -1, 10, 20, 2, 0.5f, 0, false, 6, 19, 22, 24},
        // left 8.5 and right 18.5 round halves to even: 8 and 18 (then 17 inclusive).
        {"whole-pixel halves to even", 2, -1, 11, 20, 1.25f, 1, 0, true, 8, 18, 17, 27},
        {"turned 90", 2, -1, 10, 20, 1, 1, 90, false, 8, 14, 18, 22},
        {"turned 90 whole-pixel", 2, -1, 10, 20, 1, 1, 90, true, 8, 14, 17, 21},
        {"turned 180", 2, -1, 10, 20, 1, 1, 180, false, 4, 12, 12, 22},
        {"mask replaces sprite", 0, 2, 10, 20, 1, 1, 0, false, 8, 18, 16, 28},
        {"nine-slice, not rounded", 3, -1, 10, 20, 3, 3, 0, true, 5, 14, 17, 28},
        {"nine-slice turned 90 whole-pixel", 3, -1, 10, 20, 1, 1, 90, true, 4, 12, 18, 24},
        {"no sprite: the point", 7, -1, 10, 20, 2, 2, 45, true, 10, 20, 10, 20},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance i{100001, 0};
        i.SetSpriteIndex(c.sprite);
        i.SetMaskIndex(c.mask);
        i.SetPosition(c.x, c.y);
        i.SetImageXScale(c.xscale);
        i.SetImageYScale(c.yscale);
        i.SetImageAngle(c.angle);
        // The flag is set by hand so that finding it clear afterwards proves that
        // ComputeBoundingBox cleared it.
        i.SetFlag(INSTANCE_FLAG_PRECISE, true);
        g_InstanceWholePixelBoxes = c.whole;
        i.ComputeBoundingBox(true);
        EXPECT_NEAR(i.bbox_left, c.left, 1e-4);
        EXPECT_NEAR(i.bbox_top, c.top, 1e-4);
        EXPECT_NEAR(i.bbox_right, c.right, 1e-4);
        EXPECT_NEAR(i.bbox_bottom, c.bottom, 1e-4);
        EXPECT_FALSE(i.HasFlag(INSTANCE_FLAG_PRECISE));  // none of these sprites is precise
        EXPECT_FALSE(i.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
    }
}

TEST_F(InstanceTest, SpeedAndDirectionFromHVSpeed)
{
    struct Case {
        float h, v, direction, speed;
    };
    // Rows with v above 0 point down, so (1, 1) gives 315 and not 45. Its speed, the square root
    // of 2, is far from an integer and stays unrounded.
    const Case cases[] = {
        {0, 5, 270, 5},    {0, -5, 90, 5}, {0, 0, 0, 0}, {-1, 0, 180, 1}, {1, 1, 315, std::sqrt(2.0f)},
        {1, -1e-6f, 0, 1},  // 0.00006 degrees snaps to 0
        {1, 1e-6f, 0, 1},   // 359.99994 snaps to 360, stored as 0
        {1e-5f, 0, 0, 0},   // a speed within 0.0001 of 0 snaps to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "h " << c.h << " v " << c.v);
        CInstance i{100001, 0};
        // The fields are written directly, as SetHSpeed and SetVSpeed would already update speed
        // and direction before the call under test.
        i.hspeed = c.h;
        i.vspeed = c.v;
        i.UpdateSpeedDirection();
        EXPECT_EQ(i.direction, c.direction);
        EXPECT_EQ(i.speed, c.speed);
        EXPECT_TRUE(i.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
    }
}

TEST_F(InstanceTest, HVSpeedFromSpeedAndDirection)
{
    struct Case {
        float speed, direction, h, v;
    };
    // A negative speed runs against the direction: -2 at 90 degrees gives vspeed 2, downwards. For
    // 45 degrees each component is 3 x 0.70710678 = 2.1213203.
    const Case cases[] = {
        {2, 90, 0, -2}, {2, 180, -2, 0}, {2, 270, 0, 2},
        {1, 0, 1, 0},   {-2, 90, 0, 2},  {3, 45, 2.1213203f, -2.1213203f},  // not near an integer: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " direction " << c.direction);
        CInstance i{100001, 0};
        i.speed = c.speed;
        // Direction 0 is also the construction value, and that row still expects hspeed 1.
        // SetDirection must therefore derive the components even when the angle does not change.
        i.SetDirection(c.direction);
        // Whole expected values are compared exactly, because snapping has to produce the integer
        // itself. The others allow the usual few units of rounding.
        if (c.h == std::round(c.h)) EXPECT_EQ(i.hspeed, c.h);
        else EXPECT_FLOAT_EQ(i.hspeed, c.h);
        if (c.v == std::round(c.v)) EXPECT_EQ(i.vspeed, c.v);
        else EXPECT_FLOAT_EQ(i.vspeed, c.v);
    }
}

TEST_F(InstanceTest, FrictionNeverReverses)
{
    struct Case {
        float speed, friction, after;
    };
    // Friction works on the size of the speed and keeps its sign, so -3 with friction 1 becomes
    // -2, and it stops at 0 when it would pass it.
    const Case cases[] = {
        {0.5f, 1, 0}, {-0.5f, 1, 0}, {3, 1, 2}, {-3, 1, -2}, {2, -1, 3},  // negative friction accelerates
        {0, 1, 0},    {0, -1, 0},                                         // at rest nothing changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " friction " << c.friction);
        CInstance i{100001, 0};
        i.SetSpeed(c.speed);
        i.friction = c.friction;
        i.ApplyFrictionAndGravity();
        EXPECT_EQ(i.speed, c.after);
        EXPECT_EQ(i.hspeed, c.after);  // direction 0: all of it along x
        EXPECT_EQ(i.vspeed, 0.0f);
    }

    // Friction first, then gravity: speed 2 right, friction 0.5, gravity 1 down.
    CInstance i{100001, 0};
    i.SetSpeed(2);
    i.friction = 0.5f;
    i.gravity = 1;
    i.ApplyFrictionAndGravity();
    // Friction leaves 2 - 0.5 = 1.5 to the right, then gravity adds 1 down: the length is
    // sqrt(2.25 + 1) and the angle 360 - atan(1 / 1.5) = 326.31. With gravity first, friction
    // would shorten the combined vector and hspeed would be about 1.55.
    EXPECT_EQ(i.hspeed, 1.5f);
    EXPECT_EQ(i.vspeed, 1.0f);
    EXPECT_FLOAT_EQ(i.speed, std::sqrt(3.25f));
    EXPECT_NEAR(i.direction, 326.31f, 0.01f);

    // Gravity along gravity_direction 0 pushes right; motion_add upwards.
    CInstance g{100002, 0};
    g.gravity = 1;
    g.gravity_direction = 0;
    g.ApplyFrictionAndGravity();
    EXPECT_EQ(g.hspeed, 1.0f);
    g.AddMotion(90, 1);
    EXPECT_EQ(g.vspeed, -1.0f);
    EXPECT_EQ(g.direction, 45.0f);
}

TEST_F(InstanceTest, SpriteChangeRestartsFramesPastTheEnd)
{
    struct Case {
        float before, after;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Frame 4.0 is the first one past the end of a 4-frame sprite. Only the upper end is checked,
    // so -0.5 is kept. 1e10 and infinity do not fit a 32-bit integer and must restart as well.
    const Case cases[] = {{6.5f, 0}, {4.0f, 0}, {3.9f, 3.9f}, {-0.5f, -0.5f}, {1e10f, 0}, {inf, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        CInstance i{100001, 0};
        // A value other than -1 makes the reset of last_frame_count visible, also in the rows
        // where image_index is kept.
        i.last_frame_count = 3;
        i.image_index = c.before;
        i.SetSpriteIndex(1);  // 4 frames
        EXPECT_EQ(i.image_index, c.after);
        EXPECT_EQ(i.last_frame_count, -1.0f);
        i.image_index = c.before;
        i.SetSpriteIndex(1);  // the same sprite: nothing happens
        EXPECT_EQ(i.image_index, c.before);
    }
}

}  // namespace instance_test
using namespace instance_test;

TEST(InstanceObject, InstancesListInCreationOrderAndShareTheInstancePrototype)
{
    // Counts are taken relative to this value, so instances that already exist do not disturb the
    // test.
    const int before = CInstance::Count();
    const int32_t firstId = CInstance::NextId();
    auto* a = new CInstance(firstId, 3, 16);
    auto* b = new CInstance(firstId + 1, 4);
    EXPECT_GE(firstId, INSTANCE_ID_FIRST);
    EXPECT_EQ(CInstance::Count(), before + 2);
    EXPECT_EQ(a->objectKind, OBJKIND_INSTANCE);
    EXPECT_EQ(a->slotCount, 16u);
    EXPECT_EQ(a->slots, nullptr) << "instances keep their variables in the map";
    EXPECT_EQ(CInstance::FindById(firstId + 1), b);
    // Next follows the order of creation, so the second instance comes directly after the first.
    EXPECT_EQ(a->Next(), b);
    EXPECT_EQ(a->prototype, b->prototype);
    EXPECT_STREQ(a->prototype->className, "[[Instance]]");
    EXPECT_EQ(a->prototype->prototype, Object_GetPrototype());

    // Destroy takes the instance out of both the id lookup and the count. The pointer is not used
    // again after it.
    a->Destroy(false);
    EXPECT_EQ(CInstance::FindById(firstId), nullptr);
    EXPECT_EQ(CInstance::Count(), before + 1);
    b->Destroy(false);
    EXPECT_EQ(CInstance::Count(), before);
}

TEST(InstanceObject, AnInstanceValueConvertsToItsId)
{
    World_InstallHooks();
    ObjectKeeper keep;
    CInstance* inst = keep(new CInstance(100123, 0));
    // The value carries the instance's address, so a result of 100123 can only come from reading
    // the id through it.
    Value iv = Value::Of(KIND_OBJECT, reinterpret_cast<intptr_t>(inst));
    ReportCapture reports;
    EXPECT_EQ(RValue_ToReal(iv.p()), 100123.0);
    EXPECT_EQ(RValue_ToInt32(iv.p()), 100123);
    EXPECT_EQ(RValue_ToInt64(iv.p()), 100123);
    // The conversion is a normal one and must not raise a report on the way.
    EXPECT_TRUE(reports.messages().empty());
}
