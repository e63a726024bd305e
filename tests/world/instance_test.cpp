// Instance built-in state: construction values, motion consistency, bounding box, image, alarms,
// depth and the path/timeline record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world/instance.h"
#include "world/instance_list.h"
#include "world/object_table.h"
#include "world/spatial_tree_collision.h"

namespace {

// Sprites for the box tests: 0 is 16 x 16 with box (0, 0, 15, 15) and origin (8, 8); 1 has 4 frames.
bool FakeSprites(int32_t sprite, InstanceSpriteInfo* out)
{
    if (sprite == 0) {
        *out = InstanceSpriteInfo{};
        out->frames = 1;
        out->width = out->height = 16;
        out->xoffset = out->yoffset = 8;
        // The right and bottom edges are inclusive pixels, so 15 stands for a box 16 wide; the box
        // test sees this as a width of 108 - 92.
        out->bboxRight = out->bboxBottom = 15;
        out->precise = true;
        return true;
    }
    if (sprite == 1) {
        *out = InstanceSpriteInfo{};
        out->frames = 4;
        out->width = out->height = 8;
        return true;
    }
    // Any other index, -1 included, counts as no sprite.
    return false;
}

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Instance_SetSpriteLookup(FakeSprites);
        // The setting is global, so it is put back both before and after a test.
        g_InstanceWholePixelBoxes = false;
        Collision_State().ResetTree();
    }
    void TearDown() override
    {
        // The instance is a member and is destroyed after TearDown, so it leaves the collision
        // tree and queues first; they would otherwise hold a pointer to a dead object.
        inst.RemoveFromCollision();
        Collision_State().ResetTree();
        Instance_SetSpriteLookup(nullptr);
        g_InstanceWholePixelBoxes = false;
        // SetDepth puts the instance on a global list that would also outlive it.
        Instance_DepthChangeList().Clear();
    }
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
    // An exact comparison, so a new instance has no other flag set: it is neither visible nor
    // solid until it takes an object's state.
    EXPECT_EQ(inst.instanceFlags, INSTANCE_FLAG_DRAWN_BY_SEQUENCE);
    for (int a : inst.alarm) EXPECT_EQ(a, -1);
    // One call also fills the start and previous positions, not just the current one.
    inst.InitPosition(3, 4);
    EXPECT_EQ(inst.xstart, 3);
    EXPECT_EQ(inst.yprevious, 4);
}

TEST_F(InstanceTest, SpeedAndDirectionStayConsistent)
{
    // The y axis points down, so a vspeed of -4 is upwards: the speed is the root of 9 + 16, which
    // is 5, and the direction about 53.13 degrees.
    inst.SetHSpeed(3);
    inst.SetVSpeed(-4);
    EXPECT_EQ(inst.speed, 5.0f);  // snapped
    EXPECT_NEAR(inst.direction, 53.13f, 0.01f);
    EXPECT_NE(inst.direction, std::round(inst.direction));  // not snapped

    inst.SetSpeed(2);
    inst.SetDirection(90);
    // Exact comparison on purpose: the cosine of 90 degrees in floating point is a tiny non-zero
    // number, so the component has to be snapped to 0.
    EXPECT_EQ(inst.hspeed, 0.0f);
    EXPECT_EQ(inst.vspeed, -2.0f);

    // Directions wrap into the range from 0 up to but not including 360: -90 becomes 270 and 720
    // becomes 0.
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
    // A marker value written past the setter, so the components and the speed disagree; if it
    // survives, SetHSpeed returned without recomputing.
    inst.speed = 7;  // would be recomputed to 2 by a real change
    inst.SetHSpeed(2);
    EXPECT_EQ(inst.speed, 7.0f);
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));

    inst.SetPosition(5, 0);
    inst.instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    inst.SetPosition(5, 0);
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
    // NaN compares unequal to every value, so this write always counts as a change and marks the
    // box dirty.
    inst.SetPosition(std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
}

TEST_F(InstanceTest, FrictionAndGravity)
{
    inst.SetSpeed(0.5f);
    inst.friction = 1;
    inst.ApplyFrictionAndGravity();
    // Friction larger than the speed stops the instance at 0 and does not push it to -0.5.
    EXPECT_EQ(inst.speed, 0.0f);

    inst.friction = 0;
    inst.gravity = 0.5f;
    // Gravity pulls towards the default direction of 270, which is down, so two steps of 0.5 add
    // up to a vspeed of 1.
    inst.ApplyFrictionAndGravity();
    inst.ApplyFrictionAndGravity();
    EXPECT_FLOAT_EQ(inst.vspeed, 1.0f);
    EXPECT_EQ(inst.direction, 270.0f);

    inst.AddMotion(0, 1);  // right
    EXPECT_FLOAT_EQ(inst.hspeed, 1.0f);
}

TEST_F(InstanceTest, BoundingBox)
{
    inst.SetPosition(100, 50);
    inst.ComputeBoundingBox(true);
    EXPECT_EQ(inst.bbox_left, 100);  // no sprite: the point
    EXPECT_EQ(inst.bbox_bottom, 50);
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_PRECISE));

    inst.SetSpriteIndex(0);
    inst.ComputeBoundingBox(true);
    // The origin of 8 puts the left edge at 100 - 8 = 92, and the inclusive edge of 15 plus 1 puts
    // the right one at 92 + 16 = 108. Vertically the same sums give 42 and 58.
    EXPECT_EQ(inst.bbox_left, 92);
    EXPECT_EQ(inst.bbox_top, 42);
    EXPECT_EQ(inst.bbox_right, 108);
    EXPECT_EQ(inst.bbox_bottom, 58);
    EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_PRECISE));
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_BBOX_DIRTY));

    // With whole pixel boxes the far edges stay on the last covered pixel, one less than before:
    // 107 and 57.
    g_InstanceWholePixelBoxes = true;
    inst.ComputeBoundingBox(true);
    EXPECT_EQ(inst.bbox_right, 107);
    EXPECT_EQ(inst.bbox_bottom, 57);

    g_InstanceWholePixelBoxes = false;
    // Scaling by -1 about the centre swaps the edges, so the raw left would be 108 and the raw
    // right 92; they have to be put back in order.
    inst.SetImageXScale(-1);  // mirrored: the box stays ordered
    inst.ComputeBoundingBox(true);
    EXPECT_EQ(inst.bbox_left, 92);
    EXPECT_EQ(inst.bbox_right, 108);

    inst.SetImageXScale(1);
    inst.SetImageAngle(90);  // a square about its centre covers the same box
    inst.ComputeBoundingBox(true);
    // The rotated corners go through sine and cosine, so they are compared with a tolerance.
    EXPECT_NEAR(inst.bbox_left, 92, 1e-3);
    EXPECT_NEAR(inst.bbox_right, 108, 1e-3);
    EXPECT_NEAR(inst.bbox_top, 42, 1e-3);
    EXPECT_NEAR(inst.bbox_bottom, 58, 1e-3);
}

TEST_F(InstanceTest, SpriteChangeKeepsFrameOnlyWhenItExists)
{
    // Frame 6.5 does not exist in a sprite with 4 frames, so the change resets it to 0. Further
    // down, 3.9 is below 4 and is kept with its fraction.
    inst.image_index = 6.5f;
    inst.SetSpriteIndex(1);
    EXPECT_EQ(inst.image_index, 0.0f);
    EXPECT_EQ(inst.GetImageNumber(), 4.0f);
    // Going through no sprite makes the next SetSpriteIndex(1) a real change again.
    inst.SetSpriteIndex(-1);
    inst.image_index = 3.9f;
    inst.SetSpriteIndex(1);
    EXPECT_EQ(inst.image_index, 3.9f);
}

TEST_F(InstanceTest, PlainDrawFlag)
{
    // A new instance does not have this flag yet, so it is worked out explicitly once; the alpha
    // and blend setters then keep it up to date.
    inst.UpdatePlainDrawFlag();
    EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_PLAIN_DRAW));
    inst.SetImageAlpha(0.5f);
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_PLAIN_DRAW));
    // Alpha goes back to 1 first, so the blend colour alone accounts for the flag being cleared
    // next.
    inst.SetImageAlpha(1);
    inst.SetImageBlend(0xFF);
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_PLAIN_DRAW));
    inst.SetImageBlend(0xFFFFFF);
    EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_PLAIN_DRAW));
}

TEST_F(InstanceTest, AlarmsDepthAndPathTimeline)
{
    inst.SetAlarm(3, 10);
    // Indices outside the alarm array are ignored on write and read back as -1, the same value as
    // an alarm that is not set.
    inst.SetAlarm(12, 5);
    inst.SetAlarm(-1, 5);
    EXPECT_EQ(inst.GetAlarm(3), 10);
    EXPECT_EQ(inst.GetAlarm(12), -1);
    EXPECT_EQ(inst.alarm[0], -1);

    inst.SetDepth(5);
    inst.SetDepth(5);
    inst.SetDepth(6);
    // Three writes, two of them changes, still leave a single entry, because the list holds an
    // instance once.
    EXPECT_EQ(Instance_DepthChangeList().Count(), 1);

    // Reading gives the default without creating the path and timeline record; the first write
    // through a setter creates it.
    EXPECT_EQ(inst.GetPathIndex(), -1);
    EXPECT_EQ(inst.path_timeline, nullptr);
    inst.SetPathPosition(1.5f);
    ASSERT_NE(inst.path_timeline, nullptr);
    // Path positions are clamped to the range 0 to 1, so 1.5 becomes 1 and -2 becomes 0.
    EXPECT_EQ(inst.path_timeline->path_position, 1.0f);
    inst.SetPathPositionPrevious(-2);
    EXPECT_EQ(inst.path_timeline->path_positionprevious, 0.0f);
    EXPECT_EQ(inst.path_timeline->timeline_speed, 1.0f);
    EXPECT_EQ(inst.GetTimelineIndex(), -1);
}

TEST(InstanceObjectTest, SetObjectIndexTakesTheObjectsState)
{
    Object_Init();
    CObject* plain = Object_Add("o_plain", -1);
    CObject* wall = Object_Add("o_wall", -1);
    wall->flags |= OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_MANAGED;
    // Objects start out visible, so clearing the flag here shows that a cleared flag is carried
    // over as well as the set ones.
    wall->flags &= ~OBJECT_FLAG_VISIBLE;
    wall->sprite_index = 3;
    wall->mask_index = 4;
    wall->depth = -50;
    {
        // The inner scope destroys the instance before Object_FreeAll releases the objects it has
        // pointed to.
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

        // Changing the object also moves the instance from one object's instance list to the
        // other's, and flags the new object lacks are cleared.
        inst.SetObjectIndex(plain->index, true);
        EXPECT_FALSE(wall->instances.Contains(&inst));
        EXPECT_TRUE(plain->instances.Contains(&inst));
        EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_SOLID));
        EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_VISIBLE));
        EXPECT_EQ(inst.sprite_index, -1);

        inst.SetObjectIndex(-1, true);  // no object, index 0
        EXPECT_EQ(inst.object, nullptr);
        EXPECT_EQ(inst.objectIndex, 0);
        EXPECT_FALSE(plain->instances.Contains(&inst));
        inst.RemoveFromCollision();
    }
    Collision_State().ResetTree();
    Object_FreeAll();
}

// The instance side of the spatial tree: queues, entry refresh, removal.
TEST_F(InstanceTest, SpatialTreeQueuesAndEntries)
{
    CObject object;
    object.flags = OBJECT_FLAG_TREE_ENABLED;
    // Assigned directly, since this local object is not in the object table and SetObjectIndex
    // could not find it by index.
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
    // SetSolid queues the refresh by itself, without any movement.
    EXPECT_EQ(c.movedList.Count(), 1);
    EXPECT_TRUE(c.checkList.Empty());
    inst.ComputeBoundingBox(true);
    EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_IN_TREE));
    ASSERT_TRUE(c.tree);
    object.flags |= OBJECT_FLAG_COLLIDES;
    inst.SetPosition(50, 10);
    // The box update did not take the instance off the moved list, so this move finds it there
    // already.
    EXPECT_EQ(c.movedList.Count(), 1);  // once only
    EXPECT_EQ(c.checkList.Count(), 1);
    inst.ComputeBoundingBox(true);  // the entry moves with the box

    // Clearing solid keeps a marked object's instance in the tree; without marks it leaves.
    inst.SetSolid(false);
    EXPECT_TRUE(inst.HasFlag(INSTANCE_FLAG_IN_TREE));
    object.flags = OBJECT_FLAG_TREE_ENABLED;
    // The value is unchanged, but the call still checks again whether the instance belongs in the
    // tree. With the collides mark gone it leaves, and both queues drop it too.
    inst.SetSolid(false);
    EXPECT_FALSE(inst.HasFlag(INSTANCE_FLAG_IN_TREE));
    EXPECT_TRUE(c.movedList.Empty());
    EXPECT_TRUE(c.checkList.Empty());
    // The local object is gone before TearDown runs, and RemoveFromCollision must not find a
    // pointer to it in the instance.
    inst.object = nullptr;
}

}  // namespace
