// Instance collision tests: box edges in both collision modes, precise masks with scale and
// rotation, rotated-rectangle sprites, point / rectangle / line / ellipse queries, instances
// without a sprite, mask_index, and stale boxes that must not lead the mask tests out of a frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gfx/sprite.h"
#include "support/sprite_fixture.h"
#include "world/collision/collision.h"
#include "world/collision/spatial_tree_collision.h"

namespace collision_test {

struct Box {
    float l, t, r, b;
};

class CollisionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sprite_ClearTable();
        Instance_UseSpriteTable();
        g_InstanceWholePixelBoxes = false;
        Collision_State().ResetTree();
        // 16 x 16 box sprite, origin (0, 0).
        box16 = AddSprite(16, 16, 0, 0, SPRITE_COLLISION_BOX);
        // 16 x 16 precise sprite whose mask is the strip x < 4, origin (0, 0).
        strip = AddSprite(16, 16, 0, 0, SPRITE_COLLISION_PRECISE);
        CSprite* s = Sprite_Get(strip);
        s->AllocateMasks();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 4; ++x) s->SetMaskBit(0, x, y, true);
        // 16 x 16 rotated rectangle, origin at its centre.
        rotated = AddSprite(16, 16, 8, 8, SPRITE_COLLISION_ROTATED_RECT);
        // 1 x 1 precise sprite with its pixel set.
        dot = AddSprite(1, 1, 0, 0, SPRITE_COLLISION_PRECISE);
        Sprite_Get(dot)->AllocateMasks();
        Sprite_Get(dot)->SetMaskBit(0, 0, 0, true);
        // Precise sprite without mask data; sprite without frames.
        solidPrecise = AddSprite(16, 16, 0, 0, SPRITE_COLLISION_PRECISE);
        noFrames = AddSprite(16, 16, 0, 0, SPRITE_COLLISION_BOX);
        Sprite_Get(noFrames)->frames = 0;
    }
    void TearDown() override
    {
        instances.clear();
        Collision_State().ResetTree();
        Instance_SetSpriteLookup(nullptr);
        Sprite_ClearTable();
        g_InstanceWholePixelBoxes = false;
    }

    static int32_t AddSprite(int w, int h, int ox, int oy, int32_t kind)
    {
        const int32_t index = TestSprite_AddBox(w, h, ox, oy, 1, kind == SPRITE_COLLISION_PRECISE);
        Sprite_Get(index)->rotatedRect = kind == SPRITE_COLLISION_ROTATED_RECT;
        return index;
    }

    CInstance* Make(int32_t sprite, float x, float y, float xscale = 1, float yscale = 1, float angle = 0)
    {
        instances.push_back(std::make_unique<CInstance>(100000 + static_cast<int32_t>(instances.size()), 0));
        CInstance* inst = instances.back().get();
        inst->SetSpriteIndex(sprite);
        inst->SetPosition(x, y);
        inst->SetImageXScale(xscale);
        inst->SetImageYScale(yscale);
        inst->SetImageAngle(angle);
        inst->ComputeBoundingBox(false);
        return inst;
    }
    // Sets the box directly, as the tree visitors see it.
    static void SetBox(CInstance* inst, const Box& b)
    {
        inst->bbox_left = b.l, inst->bbox_top = b.t, inst->bbox_right = b.r, inst->bbox_bottom = b.b;
        inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
    }

    int32_t box16 = -1, strip = -1, rotated = -1, dot = -1, solidPrecise = -1, noFrames = -1;
    std::vector<std::unique_ptr<CInstance>> instances;
};

TEST_F(CollisionTest, BoxOverlapEdgesInBothModes)
{
    struct Case {
        Box a, b;
        bool whole, expected;
    };
    const Case cases[] = {
        {{0, 0, 16, 16}, {15.6f, 0, 31.6f, 16}, false, false},  // 0.4 overlap covers no pixel centre
        {{0, 0, 16, 16}, {15.6f, 0, 31.6f, 16}, true, true},
        {{0, 0, 16, 16}, {15.4f, 0, 31.4f, 16}, false, true},    // covers the centre 15.5
        {{0, 0, 16, 16}, {16, 0, 32, 16}, false, false},         // touching
        {{0, 0, 16, 16}, {0, 16, 16, 32}, false, false},         // touching below
        {{0, 0, 15, 15}, {16, 0, 31, 15}, true, false},          // adjacent whole pixels
        {{0, 0, 15, 15}, {15, 0, 30, 15}, true, true},           // one shared column
        {{0, 0, 15, 15}, {0, 15, 15, 30}, true, true},           // one shared row
        {{0, 0, 16, 16}, {-10, -10, 0.4f, 0.4f}, false, false},  // corner overlap under half a pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "b.left " << c.b.l << " b.top " << c.b.t << " whole " << c.whole);
        g_InstanceWholePixelBoxes = c.whole;
        CInstance* a = Make(box16, 0, 0);
        CInstance* b = Make(box16, 0, 0);
        SetBox(a, c.a);
        SetBox(b, c.b);
        EXPECT_EQ(CInstance::CollisionInstance(a, b, false), c.expected);
        EXPECT_EQ(CInstance::CollisionInstance(b, a, false), c.expected);
    }
}

TEST_F(CollisionTest, InstanceNeverCollidesWithItselfAbsentOrSpritelessInstances)
{
    CInstance* a = Make(box16, 100, 100);
    CInstance* b = Make(box16, 104, 104);
    EXPECT_TRUE(CInstance::CollisionInstance(a, b, true));
    EXPECT_FALSE(CInstance::CollisionInstance(a, a, true));
    CInstance* none = Make(-1, 108, 108);  // box is the point (108, 108), inside a's box
    EXPECT_FALSE(CInstance::CollisionInstance(a, none, true));
    EXPECT_FALSE(none->CollisionPoint(108, 108, false));
    CInstance* empty = Make(noFrames, 100, 100);
    EXPECT_FALSE(CInstance::CollisionInstance(a, empty, true));
    EXPECT_FALSE(empty->CollisionPoint(104, 104, false));
    for (uint32_t flag : {INSTANCE_FLAG_REMOVED, INSTANCE_FLAG_DEACTIVATED, INSTANCE_FLAG_DESTROY_PENDING}) {
        b->SetFlag(flag, true);
        EXPECT_FALSE(CInstance::CollisionInstance(a, b, true)) << flag;
        EXPECT_FALSE(b->CollisionPoint(106, 106, false)) << flag;
        EXPECT_FALSE(b->CollisionRectangle(100, 100, 120, 120, false)) << flag;
        b->SetFlag(flag, false);
    }
}

// The frame count the per-step animation reads through the frames-only look-up is the one the full
// look-up gives, for sprites with and without frames and indices that name no sprite; a full
// look-up connected alone answers for both.
TEST_F(CollisionTest, FrameCountsAgreeWithTheFullLookup)
{
    const int32_t fiveFrames = TestSprite_AddBox(8, 8, 0, 0, 5, false);
    for (bool framesLookup : {true, false}) {
        if (!framesLookup) Instance_SetSpriteLookup(Instance_SpriteTableLookup);
        for (int32_t sprite : {box16, noFrames, fiveFrames, -1, 9999}) {
            InstanceSpriteInfo info;
            const int32_t expected = Instance_SpriteTableLookup(sprite, &info) && sprite >= 0 ? info.frames : 0;
            EXPECT_EQ(Instance_GetSpriteFrames(sprite), expected) << sprite << (framesLookup ? "" : " (full look-up only)");
            CInstance inst(100999, 0);
            inst.sprite_index = sprite;
            EXPECT_EQ(inst.GetImageNumber(), static_cast<float>(expected)) << sprite;
        }
    }
    EXPECT_EQ(Instance_GetSpriteFrames(fiveFrames), 5);
}

TEST_F(CollisionTest, MaskIndexGivesTheCollisionShape)
{
    CInstance* a = Make(box16, 100, 50);
    EXPECT_TRUE(a->CollisionPoint(110, 55, true));
    a->SetMaskIndex(strip);
    EXPECT_FALSE(a->CollisionPoint(110, 55, true));  // the box changed with the mask: still in, mask clear
    EXPECT_TRUE(a->CollisionPoint(101, 55, true));
    CInstance* b = Make(box16, 106, 50);
    EXPECT_FALSE(CInstance::CollisionInstance(a, b, true));
    a->SetMaskIndex(-1);
    EXPECT_TRUE(CInstance::CollisionInstance(a, b, true));
}

TEST_F(CollisionTest, PointQueries)
{
    struct Case {
        int32_t sprite;
        float xscale, angle;
        bool whole;
        float px, py;
        bool precise, expected;
    };
    // Every instance sits at (100, 50). Sprite 'strip' is solid for frame x < 4 only.
    const Case cases[] = {
        {box16, 1, 0, false, 100, 50, false, true},
        {box16, 1, 0, false, 116, 55, false, false},  // right edge without whole pixels
        {box16, 1, 0, true, 115, 55, false, true},    // inclusive right edge
        {box16, 1, 0, true, 116, 55, false, false},
        {box16, 1, 0, false, 99.9f, 55, false, false},
        {strip, 1, 0, false, 101, 55, true, true},
        {strip, 1, 0, false, 110, 55, true, false},
        {strip, 1, 0, false, 110, 55, false, true},  // not precise: the box answers
        {strip, 2, 0, false, 107, 55, true, true},   // scaled strip reaches 107.5
        {strip, 2, 0, false, 108, 55, true, false},
        {strip, 1, 90, false, 110, 48, true, true},  // turned: the strip lies along the bottom edge
        {strip, 1, 90, false, 110, 40, true, false},
        {strip, 1, 90, false, 110, 40, false, true},
        {solidPrecise, 1, 0, false, 110, 55, true, true},  // no mask data: solid
        {rotated, 1, 45, false, 100, 50, false, true},
        {rotated, 1, 45, false, 109, 59, false, false},  // inside the box, outside the turned square
        {rotated, 1, 45, false, 105, 50, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sprite " << c.sprite << " scale " << c.xscale << " angle " << c.angle << " point " << c.px
                                        << "," << c.py << " precise " << c.precise);
        g_InstanceWholePixelBoxes = c.whole;
        CInstance* inst = Make(c.sprite, 100, 50, c.xscale, 1, c.angle);
        EXPECT_EQ(inst->CollisionPoint(c.px, c.py, c.precise), c.expected);
    }
}

TEST_F(CollisionTest, RectangleQueries)
{
    struct Case {
        int32_t sprite;
        bool whole;
        Box r;
        bool precise, expected;
    };
    // Instances at (100, 50): box (100, 50, 116, 66), or (100, 50, 115, 65) in whole pixels.
    const Case cases[] = {
        {box16, false, {116, 50, 120, 60}, false, false},
        {box16, true, {115, 50, 120, 60}, false, true},
        {box16, true, {116, 50, 120, 60}, false, false},
        {box16, false, {115.6f, 55, 120, 60}, false, false},  // covers no pixel centre
        {box16, false, {115.4f, 55, 120, 60}, false, true},
        {box16, false, {120, 60, 115.4f, 55}, false, true},  // corners in either order
        {strip, false, {105, 55, 110, 60}, true, false},
        {strip, false, {105, 55, 110, 60}, false, true},
        {strip, false, {102, 55, 110, 60}, true, true},
        {strip, true, {104, 55, 110, 60}, true, false},
        {strip, true, {103, 55, 110, 60}, true, true},
        // Rotated-rectangle sprite at angle 0: its turned box ends at 107.5, half a pixel inside
        // the bounding box; a rectangle starting past it misses.
        {rotated, false, {107.7f, 40, 120, 60}, false, false},
        {rotated, false, {107.2f, 40, 120, 60}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sprite " << c.sprite << " whole " << c.whole << " rect " << c.r.l << "," << c.r.t << ","
                                        << c.r.r << "," << c.r.b << " precise " << c.precise);
        g_InstanceWholePixelBoxes = c.whole;
        CInstance* inst = Make(c.sprite, 100, 50);
        EXPECT_EQ(inst->CollisionRectangle(c.r.l, c.r.t, c.r.r, c.r.b, c.precise), c.expected);
    }
}

TEST_F(CollisionTest, LineQueries)
{
    struct Case {
        int32_t sprite;
        Box line;  // (x1, y1) to (x2, y2)
        bool precise, expected;
    };
    const Case cases[] = {
        {box16, {0, 55, 200, 55}, false, true},   {box16, {90, 40, 130, 45}, false, false},  // above the box
        {box16, {95, 45, 125, 75}, false, true},                                             // through it diagonally
        {box16, {125, 75, 95, 45}, false, true},                                             // the same, reversed
        {box16, {90, 55, 105, 40}, false, false},                                            // passes beside the top-left corner
        {strip, {110, 40, 110, 70}, true, false},                                            // vertical, beside the strip
        {strip, {102, 40, 102, 70}, true, true},  {strip, {110, 50, 100, 60}, true, true},   // diagonal reaching the strip
        {strip, {115, 50, 108, 57}, true, false}, {strip, {115, 50, 108, 57}, false, true}, {rotated, {0, 50, 200, 50}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sprite " << c.sprite << " line " << c.line.l << "," << c.line.t << " - " << c.line.r << ","
                                        << c.line.b << " precise " << c.precise);
        CInstance* inst =
            Make(c.sprite, c.sprite == rotated ? 108 : 100, c.sprite == rotated ? 58 : 50, 1, 1, c.sprite == rotated ? 45 : 0);
        EXPECT_EQ(inst->CollisionLine(c.line.l, c.line.t, c.line.r, c.line.b, c.precise), c.expected);
    }
}

TEST_F(CollisionTest, EllipseAndCircleQueries)
{
    struct Case {
        int32_t sprite;
        float cx, cy, r;
        bool precise, expected;
    };
    // Instances at (100, 50): the box's bottom-right corner is (116, 66).
    const Case cases[] = {
        {box16, 120, 70, 5, false, false},  // beside the corner, too small to reach it
        {box16, 120, 70, 6, false, true},   {box16, 108, 58, 3, false, true}, {box16, 120, 58, 3, false, false},
        {strip, 110, 58, 3, true, false},   {strip, 110, 58, 3, false, true}, {strip, 104, 58, 3, true, true},
        {rotated, 100, 50, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sprite " << c.sprite << " circle " << c.cx << "," << c.cy << " r " << c.r << " precise "
                                        << c.precise);
        CInstance* inst = Make(c.sprite, 100, 50);
        EXPECT_EQ(inst->CollisionEllipse(c.cx - c.r, c.cy - c.r, c.cx + c.r, c.cy + c.r, c.precise), c.expected);
    }
    // A flat ellipse is the rectangle test.
    for (bool whole : {false, true}) {
        g_InstanceWholePixelBoxes = whole;
        CInstance* inst = Make(strip, 100, 50);
        for (float x : {99.f, 100.f, 102.f, 110.f, 115.f, 116.f})
            for (bool precise : {false, true})
                EXPECT_EQ(inst->CollisionEllipse(x, 40, x, 70, precise), inst->CollisionRectangle(x, 40, x, 70, precise))
                    << x << " " << whole << " " << precise;
    }
}

TEST_F(CollisionTest, PreciseInstanceAgainstInstance)
{
    struct Case {
        int32_t spriteA;
        float xscale, angle;
        bool whole;
        float bx, by;
        bool expected;
    };
    // a is at (100, 50); b is a 16 x 16 box sprite at (bx, by).
    const Case cases[] = {
        {strip, 1, 0, false, 106, 50, false},                                         // boxes overlap, mask clear there
        {strip, 1, 0, false, 102, 50, true},  {strip, 2, 0, false, 106, 50, true},    // scaled strip reaches 107.5
        {strip, 2, 0, false, 108, 50, false}, {strip, 1, 90, false, 105, 30, false},  // turned: strip lies in rows 46 to 50
        {strip, 1, 90, false, 105, 33, true}, {strip, 1, 0, true, 104, 50, false},   {strip, 1, 0, true, 103, 50, true},
        {strip, -1, 0, true, 90, 50, true},   // mirrored strip covers 96 to 99
        {strip, -1, 0, true, 70, 50, false},  // meets only frame columns 14 and 15
        {strip, 1, 90, true, 105, 30, false}, {strip, 1, 90, true, 105, 33, true},   {solidPrecise, 1, 0, false, 110, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.xscale << " angle " << c.angle << " whole " << c.whole << " b at " << c.bx << ","
                                        << c.by);
        g_InstanceWholePixelBoxes = c.whole;
        CInstance* a = Make(c.spriteA, 100, 50, c.xscale, 1, c.angle);
        CInstance* b = Make(box16, c.bx, c.by);
        EXPECT_EQ(CInstance::CollisionInstance(a, b, true), c.expected);
        EXPECT_EQ(CInstance::CollisionInstance(b, a, true), c.expected);
    }
    // Two one-pixel precise sprites 0.4 apart share the sample (10.5, 10.5).
    CInstance* d1 = Make(dot, 10, 10);
    CInstance* d2 = Make(dot, 10.4f, 10);
    EXPECT_TRUE(CInstance::CollisionInstance(d1, d2, true));
}

TEST_F(CollisionTest, RotatedRectanglesSeparateOnTheirOwnAxes)
{
    // Two squares turned 45 degrees whose bounding boxes overlap but whose sides do not meet.
    CInstance* a = Make(rotated, 100, 100, 1, 1, 45);
    CInstance* b = Make(rotated, 112, 112, 1, 1, 45);
    EXPECT_LT(b->bbox_left, a->bbox_right);
    EXPECT_FALSE(CInstance::CollisionInstance(a, b, true));
    b->SetPosition(110, 110);
    EXPECT_TRUE(CInstance::CollisionInstance(a, b, true));

    // A turned box against a rectangle: the rectangle's own x axis separates a rectangle that
    // passes the whole-pixel box test just beyond the turned box's tip (at about 110.8).
    g_InstanceWholePixelBoxes = true;
    CInstance* c = Make(rotated, 100, 50, 1, 1, 45);
    EXPECT_EQ(c->bbox_right, 110.0f);
    EXPECT_FALSE(c->CollisionRectangle(110.9f, 30, 120, 70, false));
    EXPECT_TRUE(c->CollisionRectangle(110.5f, 30, 120, 70, false));
    EXPECT_FALSE(c->CollisionRectangle(120, 70, 110.9f, 30, false));
    g_InstanceWholePixelBoxes = false;

    OrientedBox p, q;
    const float px[4] = {0, 10, 10, 0}, py[4] = {0, 0, 10, 10};
    std::copy(px, px + 4, p.x), std::copy(py, py + 4, p.y);
    q = p;
    for (float& v : q.x) v += 10;  // touching counts as separate
    EXPECT_FALSE(p.Overlaps(q));
    for (float& v : q.x) v -= 0.5f;
    EXPECT_TRUE(p.Overlaps(q));
    EXPECT_FALSE(p.ContainsPoint(10, 5));
    EXPECT_TRUE(p.ContainsPoint(9.9f, 5));
    EXPECT_TRUE(p.OverlapsSegment(-5, -5, 15, 15));
    EXPECT_FALSE(p.OverlapsSegment(11, -5, 30, 15));
    EXPECT_TRUE(p.OverlapsEllipse(13, 5, 4, 1));
    EXPECT_FALSE(p.OverlapsEllipse(15, 5, 4, 1));
}

TEST_F(CollisionTest, StaleBoxesNeverLeadMaskTestsOutsideTheFrame)
{
    // Boxes far larger than the frames, as when an instance moved after its box was refreshed:
    // the answer may change, the memory read may not (the sanitizers watch this).
    for (bool whole : {false, true}) {
        g_InstanceWholePixelBoxes = whole;
        CInstance* a = Make(strip, 100, 50, 1, 1, 30);
        CInstance* b = Make(dot, 400, 400, -3, 2, 10);
        SetBox(a, {-200, -200, 600, 600});
        SetBox(b, {-200, -200, 600, 600});
        (void)CInstance::CollisionInstance(a, b, false);
        CSprite* s = Sprite_Get(strip);
        const SpriteRect big{-300, -300, 700, 700};
        EXPECT_FALSE(s->CollideRectangle(0, big, 100, 50, 1, 1, 0, SpriteRect{300, 300, 310, 310}));
        EXPECT_FALSE(s->CollideLine(0, big, 100, 50, 1, 1, 0, -300, 300, 700, 310));
        EXPECT_FALSE(s->CollideEllipse(0, big, 100, 50, 1, 1, 0, SpriteRect{300, 300, 320, 320}));
        EXPECT_FALSE(s->CollidePoint(0, 100, 50, 0, 0, 0, 101, 51));  // zero scale hits nothing
    }
}

}  // namespace collision_test
using namespace collision_test;

namespace collision_test {

// Instances test the masks a sprite builds from its pixels and shapes: two 16 x 16 discs whose
// boxes overlap at their corners do not touch; moved closer they do.
TEST_F(CollisionTest, InstancesTestMasksBuiltFromPixelsAndShapes)
{
    std::vector<uint8_t> opaque(16 * 16 * 4, 255);
    auto disc = std::make_unique<CSprite>();
    disc->SetFromPixels(opaque.data(), 16, 16, 1, true, true, false, 0, 0, true);
    disc->transparent = true;
    disc->SetCollisionMask(true, 1, 0, 0, 0, 0, 2, 0);  // an ellipse in the full box
    const int32_t index = Sprite_Add(std::move(disc));
    CInstance* a = Make(index, 0, 0);
    CInstance* b = Make(index, 13, 13);
    EXPECT_TRUE(CInstance::CollisionInstance(Make(box16, 0, 0), Make(box16, 13, 13), true)) << "boxes there overlap";
    EXPECT_FALSE(CInstance::CollisionInstance(a, b, true)) << "the discs do not";
    CInstance* c = Make(index, 8, 8);
    EXPECT_TRUE(CInstance::CollisionInstance(a, c, true));
    EXPECT_FALSE(a->CollisionPoint(0, 0, true)) << "the corner lies outside the disc";
    EXPECT_TRUE(a->CollisionPoint(8, 8, true));
    // A precise mask from the pixels: only the left half is opaque.
    std::vector<uint8_t> half(16 * 16 * 4, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) half[(static_cast<size_t>(y) * 16 + x) * 4 + 3] = 255;
    auto left = std::make_unique<CSprite>();
    left->SetFromPixels(half.data(), 16, 16, 1, true, true, false, 0, 0, true);
    left->transparent = true;
    left->SetCollisionMask(true, 1, 0, 0, 0, 0, 0, 0);
    CInstance* d = Make(Sprite_Add(std::move(left)), 0, 0);
    EXPECT_TRUE(d->CollisionPoint(3, 5, true));
    EXPECT_FALSE(d->CollisionPoint(12, 5, true));
    EXPECT_TRUE(d->CollisionPoint(12, 5, false));
}

}  // namespace collision_test
using namespace collision_test;
