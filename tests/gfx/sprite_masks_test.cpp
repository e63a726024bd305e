// Sprite boxes and collision masks: the box of each bbox mode and tolerance, masks of every kind
// built from pixels or shapes, the box scaled for an instance, and the precise tests checked
// against hand-worked cases.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/nine_slice.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"

namespace sprite_masks_test {

// A run-time sprite of `frames` frames w x h whose pixels are transparent except those listed
// (frame, x, y, alpha).
struct Dot {
    int frame, x, y;
    uint8_t alpha;
};
std::unique_ptr<CSprite> MakeSprite(int w, int h, int frames, const std::vector<Dot>& dots, int ox = 0, int oy = 0)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * frames * h * 4, 0);
    for (const Dot& d : dots) {
        uint8_t* p = &rgba[(static_cast<size_t>(d.y) * w * frames + static_cast<size_t>(d.frame) * w + d.x) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = d.alpha;
    }
    auto s = std::make_unique<CSprite>();
    s->SetFromPixels(rgba.data(), w * frames, h, frames, true, true, false, ox, oy, true);
    s->transparent = true;
    return s;
}

bool Bit(const CSprite& s, int frame, int x, int y) { return s.MaskBitSet(x, y, s.GetMaskData(frame)); }

class SpriteMaskTest : public ::testing::Test {
protected:
    void TearDown() override { GR_Texture_ClearTable(); }
};

TEST_F(SpriteMaskTest, AutomaticBoxFollowsTheToleranceWhileThePreciseMaskKeepsEveryVisiblePixel)
{
    auto s = MakeSprite(4, 4, 1, {{0, 2, 1, 1}});
    s->SetCollisionMask(true, 0, 0, 0, 0, 0, 0, 0u << 24);
    EXPECT_EQ((std::vector<float>{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}), (std::vector<float>{2, 1, 2, 1}));
    s->SetCollisionMask(true, 0, 0, 0, 0, 0, 0, 1u << 24);
    EXPECT_EQ((std::vector<float>{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_TRUE(Bit(*s, 0, 2, 1));
    EXPECT_FALSE(Bit(*s, 0, 1, 1));
}

TEST_F(SpriteMaskTest, BoxModesFullAndManualClampToTheFrame)
{
    auto s = MakeSprite(32, 32, 1, {{0, 5, 5, 255}});
    EXPECT_EQ(s->bboxLeft, 5);  // loading computed the automatic box
    s->SetCollisionMask(true, 2, -5, -5, 100, 100, 1, 0);
    EXPECT_EQ((std::vector<float>{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}), (std::vector<float>{0, 0, 31, 31}));
    EXPECT_TRUE(s->masks.empty());  // rectangle: no mask
    s->SetCollisionMask(true, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(s->bboxRight, 31);
    // SetBBox only stores in manual mode; SetBBoxMode ignores unknown and unchanged modes.
    s->SetBBox(1, 2, 3, 4);
    EXPECT_EQ(s->bboxLeft, 0);
    s->SetBBoxMode(2);
    s->SetBBox(1, 2, 3, 4);
    EXPECT_EQ(s->bboxTop, 2);
    s->SetBBoxMode(3);
    EXPECT_EQ(s->bboxMode, 2);
    s->SetBBoxMode(0);
    EXPECT_EQ((std::vector<float>{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}), (std::vector<float>{5, 5, 5, 5}));
}

TEST_F(SpriteMaskTest, EllipseAndDiamondMasksFillTheBox)
{
    auto s = MakeSprite(10, 10, 1, {});
    // Box (0, 0, 9, 9): centre 4.5, half size 5.
    s->SetCollisionMask(true, 1, 0, 0, 0, 0, 2, 0);
    struct Case {
        int x, y;
        bool ellipse, diamond;
    };
    const Case cases[] = {
        {0, 4, true, false},  // dx -0.9, dy -0.1: 0.82 inside the ellipse; 1.0 not inside the diamond
        {0, 0, false, false}, // dx = dy = -0.9
        {1, 4, true, true},   // 0.7 + 0.1 < 1
        {4, 4, true, true},
        {9, 5, true, false},
        {2, 1, true, false},  // (-0.5, -0.7): 0.74 ellipse, 1.2 diamond
    };
    for (const Case& c : cases) EXPECT_EQ(Bit(*s, 0, c.x, c.y), c.ellipse) << c.x << "," << c.y;
    s->SetCollisionMask(true, 1, 0, 0, 0, 0, 3, 0);
    for (const Case& c : cases) EXPECT_EQ(Bit(*s, 0, c.x, c.y), c.diamond) << c.x << "," << c.y;
    // An unknown kind builds clear masks.
    s->SetCollisionMask(true, 1, 0, 0, 0, 0, 7, 0);
    EXPECT_FALSE(Bit(*s, 0, 4, 4));
}

TEST_F(SpriteMaskTest, SharedMasksOrTheFirstFrameIntoEveryOther)
{
    auto s = MakeSprite(4, 2, 2, {{0, 0, 0, 255}, {1, 3, 1, 255}});
    s->SetCollisionMask(false, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(Bit(*s, 1, 0, 0));
    EXPECT_TRUE(Bit(*s, 1, 3, 1));
    EXPECT_FALSE(Bit(*s, 0, 3, 1));
    s->SetCollisionMask(true, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(Bit(*s, 1, 0, 0));
}

TEST_F(SpriteMaskTest, ScaledBoxesAsInstancesUseThem)
{
    auto s = MakeSprite(32, 32, 1, {}, 16, 16);
    s->SetCollisionMask(true, 1, 0, 0, 0, 0, 1, 0);
    struct Case {
        float sx, sy;
        bool legacy;
        SpriteRect want;
    };
    const Case cases[] = {
        {2, 2, false, {-32, -32, 32, 32}},
        {2, 2, true, {-32, -32, 31, 31}},
        {-1, -1, false, {-16, -16, 16, 16}},
        {1, 0.5f, false, {-16, -8, 16, 8}},
    };
    for (const Case& c : cases) {
        const SpriteRect r = s->GetScaledBBox(c.sx, c.sy, c.legacy);
        EXPECT_EQ((std::vector<float>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<float>{c.want.left, c.want.top, c.want.right, c.want.bottom}))
            << c.sx << " " << c.sy << " " << c.legacy;
    }
    // Nine-slice: borders of 8 keep their size, the middle stretches to the drawn size.
    auto* n = new CNineSliceData();
    n->left = n->top = n->right = n->bottom = 8;
    n->enabled = true;
    s->SetNineSlice(n);
    const SpriteRect r = s->GetScaledBBox(2, 1);
    EXPECT_EQ((std::vector<float>{r.left, r.top, r.right, r.bottom}), (std::vector<float>{-32, -16, 32, 16}));
    s->xoffset = 0;
    n->left = 40;  // a border wider than the drawn size is cut to it
    const SpriteRect c = s->GetScaledBBox(1, 1);
    EXPECT_EQ(c.right, 32);
}

TEST_F(SpriteMaskTest, PreciseTestsAgainstHandWorkedCases)
{
    // A 4 x 4 frame, origin (1, 1), solid only at (0, 2) and (3, 3).
    auto s = MakeSprite(4, 4, 1, {{0, 0, 2, 255}, {0, 3, 3, 255}}, 1, 1);
    ASSERT_FALSE(s->masks.empty());
    const SpriteRect box{-1, -1, 3, 3};  // the instance at (0, 0)
    struct PointCase {
        const char* what;
        float xs, ys, angle;
        int px, py;
        bool hit;
    };
    const PointCase points[] = {
        {"frame pixel (0, 2) at room (-1, 1)", 1, 1, 0, -1, 1, true},
        {"frame pixel (1, 1) is clear", 1, 1, 0, 0, 0, false},
        {"outside the frame", 1, 1, 0, 5, 5, false},
        {"scale 2: room (2, 4) is frame (3.25, 3.25)", 2, 2, 0, 5, 5, true},
        {"mirrored: room (0, 1) is frame (0.5, 2.5)", -1, 1, 0, 0, 1, true},
        {"unmirrored: room (0, 1) is frame (1.5, 2.5)", 1, 1, 0, 0, 1, false},
        {"angle 90: (x + 1, y) lands below the origin, at frame (0, 2)", 1, 1, 90, 1, 0, true},
        {"angle 90: (x, y + 1) lands left of it, at frame (2, 1)", 1, 1, 90, 0, 1, false},
    };
    for (const PointCase& c : points) EXPECT_EQ(s->CollidePoint(0, 0, 0, c.xs, c.ys, c.angle, c.px, c.py), c.hit) << c.what;

    struct ShapeCase {
        const char* what;
        SpriteRect r;
        bool rect, ellipse;
    };
    const ShapeCase shapes[] = {
        {"covers (0, 2)", {-2, 0, -1, 2}, true, true},
        {"only clear pixels", {0, -1, 1, 0}, false, false},
        {"the ellipse of the box misses its corner (2, 2)", {-1, 1, 2, 4}, true, false},
    };
    for (const ShapeCase& c : shapes) {
        EXPECT_EQ(s->CollideRectangle(0, box, 0, 0, 1, 1, 0, c.r), c.rect) << c.what;
        EXPECT_EQ(s->CollideEllipse(0, box, 0, 0, 1, 1, 0, c.r), c.ellipse) << c.what;
    }
    // Lines: a horizontal single point, a diagonal through (2, 2) and one past every set pixel.
    EXPECT_TRUE(s->CollideLine(0, box, 0, 0, 1, 1, 0, 2, 2, 2, 2));
    EXPECT_FALSE(s->CollideLine(0, box, 0, 0, 1, 1, 0, 0, 0, 0, 0));
    EXPECT_TRUE(s->CollideLine(0, box, 0, 0, 1, 1, 0, -1, 1, 1, 3));
    EXPECT_FALSE(s->CollideLine(0, box, 0, 0, 1, 1, 0, 0, -1, 2, 1));
    // A sprite without frames never collides; a frame without a mask is solid.
    CSprite empty;
    EXPECT_FALSE(empty.CollidePoint(0, 0, 0, 1, 1, 0, 0, 0));
    s->FreeMasks();
    EXPECT_TRUE(s->CollideRectangle(0, box, 0, 0, 1, 1, 0, SpriteRect{0, -1, 1, 0}));
}

TEST_F(SpriteMaskTest, SpriteAgainstSpriteSamplesPixelCentres)
{
    auto a = MakeSprite(1, 1, 1, {{0, 0, 0, 255}});
    auto b = MakeSprite(1, 1, 1, {{0, 0, 0, 255}});
    const SpritePlacement pa{a.get(), 0, {10, 10, 11, 11}, 10, 10, 1, 1, 0};
    const SpritePlacement pb{b.get(), 0, {10.4f, 10, 11.4f, 11}, 10.4f, 10, 1, 1, 0};
    EXPECT_TRUE(CSprite::CollideSprite(pa, pb));
    // Moved past the sample at 10.5 the second dot no longer covers it.
    const SpritePlacement pc{b.get(), 0, {10.6f, 10, 11.6f, 11}, 10.6f, 10, 1, 1, 0};
    EXPECT_FALSE(CSprite::CollideSprite(pa, pc));
    EXPECT_TRUE(CSprite::CollideSpriteLegacy(pa, pb));
    // Two 8 x 8 frames with one set pixel each, overlapping boxes but not pixels.
    auto c = MakeSprite(8, 8, 1, {{0, 0, 0, 255}});
    auto d = MakeSprite(8, 8, 1, {{0, 7, 7, 255}});
    const SpritePlacement qc{c.get(), 0, {0, 0, 8, 8}, 0, 0, 1, 1, 0};
    const SpritePlacement qd{d.get(), 0, {4, 4, 12, 12}, 4, 4, 1, 1, 0};
    EXPECT_FALSE(CSprite::CollideSprite(qc, qd));
    // Turned by 180 degrees about its origin at (8, 8), d's pixel (7, 7) lands on c's (0, 0).
    const SpritePlacement qr{d.get(), 0, {0, 0, 8, 8}, 8, 8, 1, 1, 180};
    EXPECT_TRUE(CSprite::CollideSprite(qc, qr));
}

}  // namespace sprite_masks_test
