// Collision tests of one instance against points, rectangles, lines, ellipses and instances.
#include "world/collision/collision.h"
#include "world/rooms/world_state.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "gfx/sprite.h"
#include "world/instances/instance_table.h"
#include "world/skeletons/skeleton_instance.h"
#include "world/rooms/room.h"

namespace {

// Answers whether an instance is hit, going from coarse to fine: bounding box, then the mask
// sprite's turned rectangle, then its pixels or the skeleton's polygons. A test ends at the first
// stage that misses, and the last stage runs only for precise collisions. The instance's box must
// be current before it is read, and g_World.instances.wholePixelBoxes decides how far its right
// and bottom edges reach. The end of the code connects instances to the sprite table through
// hooks, which also mark boxes for recomputing when a sprite changes.
constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = kPi / 180.0f;
// Margin of the point, line and ellipse box tests outside the whole-pixel mode.
constexpr float kThinMargin = -0.00001f;

// Nearest integer, halves to even, as a float.
float RoundF(float v) { return static_cast<float>(std::nearbyint(static_cast<double>(v))); }

// Nearest integer, halves to even, clamped into the int range (NaN gives 0).
int32_t RoundInt(float v)
{
    const double r = std::nearbyint(static_cast<double>(v));
    // Written as a negated comparison so that NaN lands here too; r != r then tells it apart from
    // a value that is too small.
    if (!(r > static_cast<double>(INT_MIN))) return r != r ? 0 : INT_MIN;
    if (!(r < static_cast<double>(INT_MAX))) return INT_MAX;
    return static_cast<int32_t>(r);
}

// The frame an instance shows: its image index truncated (0 when it is not a finite int).
int32_t FrameOf(float imageIndex)
{
    // The limit is the largest float below 2^31, and NaN fails the comparison as well, so the cast
    // below stays defined. 2.9 gives 2 and -1.5 gives -1.
    if (!(std::fabs(imageIndex) < 2147483520.0f)) return 0;
    return static_cast<int32_t>(imageIndex);
}

// A negative mask_index means that the instance has no mask of its own.
int32_t MaskSpriteIndex(const CInstance* inst) { return inst->mask_index >= 0 ? inst->mask_index : inst->sprite_index; }

// The mask sprite when it has at least one frame.
const CSprite* MaskSprite(const CInstance* inst)
{
    const CSprite* s = Sprite_Get(MaskSpriteIndex(inst));
    // A sprite without frames is treated like a missing one, and the tests then report no
    // collision even when the boxes overlap.
    return s && s->frames > 0 ? s : nullptr;
}

SpriteRect BoxOf(const CInstance* inst) { return SpriteRect{inst->bbox_left, inst->bbox_top, inst->bbox_right, inst->bbox_bottom}; }

// Common start of the point, rectangle, line and ellipse tests: false for an absent instance,
// else the box is made current.
// The skeleton record that answers an instance's collisions: a skeletal sprite without a mask.
CSkeletonInstance* SkeletonFor(CInstance* inst) { return inst->mask_index < 0 ? SkeletonInstance_Get(inst) : nullptr; }

bool Prepare(CInstance* inst)
{
    // An inactive instance leaves before its box is touched. The callers read the bbox fields
    // straight after a true result.
    if (!inst->IsActive()) return false;
    inst->EnsureBoundingBox();
    return true;
}

// Instance a shows a skeleton without a mask: the boxes first, then (precise) its polygons
// against b's polygons or b's mask sprite.
bool CollisionSkeleton(CInstance* a, CInstance* b, bool precise)
{
    a->EnsureBoundingBox();
    b->EnsureBoundingBox();
    const float e = g_World.instances.wholePixelBoxes ? 1.0f : kThinMargin;
    if (b->bbox_left >= a->bbox_right + e || a->bbox_left >= b->bbox_right + 1 || b->bbox_top >= a->bbox_bottom + e ||
        a->bbox_top >= b->bbox_bottom + 1)
        return false;
    // Needed even when b shows a skeleton itself: without a mask sprite b cannot be hit.
    const CSprite* sb = MaskSprite(b);
    if (!sb) return false;
    const CSprite* sa = Sprite_Get(a->sprite_index);
    const bool anyPrecise = (sa && sa->CollisionKind() == SPRITE_COLLISION_PRECISE) || sb->CollisionKind() == SPRITE_COLLISION_PRECISE;
    // When neither sprite is of the precise kind, the overlap of the boxes is the answer.
    if (!precise || !anyPrecise) return true;
    // Not null here, because CollisionInstance passes as a only an instance for which SkeletonFor
    // found a record.
    CSkeletonInstance* ska = SkeletonInstance_Get(a);
    if (CSkeletonInstance* skb = SkeletonFor(b)) return ska->HitSkeleton(a, *skb, b);
    return ska->HitSprite(a, sb, FrameOf(b->image_index), BoxOf(b), b->x, b->y, b->image_xscale, b->image_yscale, b->image_angle);
}

// Projections of n points on the axis (ax, ay).
void Project(const float* xs, const float* ys, int n, float ax, float ay, float* lo, float* hi)
{
    // Starts from point 0, so n must be at least 1.
    float mn = xs[0] * ax + ys[0] * ay, mx = mn;
    for (int i = 1; i < n; ++i) {
        const float p = xs[i] * ax + ys[i] * ay;
        mn = std::min(mn, p);
        mx = std::max(mx, p);
    }
    *lo = mn;
    *hi = mx;
}

// Unit normal of the edge (x0, y0) -> (x1, y1); false for an edge of length 0.
bool EdgeNormal(float x0, float y0, float x1, float y1, float* nx, float* ny)
{
    const float dx = x1 - x0, dy = y1 - y0;
    const float len = std::sqrt(dx * dx + dy * dy);
    // The negated form also refuses a NaN length, and no division by 0 follows.
    if (!(len > 0)) return false;
    *nx = -dy / len;
    *ny = dx / len;
    return true;
}

// Whether the axis normal to edge (i, i+1) of box separates the two point sets (touching counts
// as separate). An edge of length 0 separates nothing.
bool Separates(const OrientedBox& box, int edge, const float* xs, const float* ys, int n)
{
    // Edge i runs from corner i to i + 1, so the corners must go round the box in order. The
    // callers pass only edges 0 and 1, as the opposite sides have the same axes.
    float nx, ny;
    if (!EdgeNormal(box.x[edge], box.y[edge], box.x[edge + 1], box.y[edge + 1], &nx, &ny)) return false;
    float bmin, bmax, omin, omax;
    Project(box.x, box.y, 4, nx, ny, &bmin, &bmax);
    Project(xs, ys, n, nx, ny, &omin, &omax);
    // With the box projected to 0..10 and the points to 10..20, 10 <= 10 holds and the two count
    // as apart.
    return bmax <= omin || bmin >= omax;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Oriented boxes

bool OrientedBox::Overlaps(const OrientedBox& other) const
{
    // Two rectangles are apart exactly when a side direction of one of them separates them, so two
    // axes from each box settle it.
    return !Separates(*this, 0, other.x, other.y, 4) && !Separates(*this, 1, other.x, other.y, 4) && !Separates(other, 0, x, y, 4) &&
           !Separates(other, 1, x, y, 4);
}

bool OrientedBox::ContainsPoint(float px, float py) const
{
    for (int edge = 0; edge < 2; ++edge) {
        float nx, ny;
        // Unlike in Separates, a side of length 0 is a miss: a box without area contains no point.
        if (!EdgeNormal(x[edge], y[edge], x[edge + 1], y[edge + 1], &nx, &ny)) return false;
        float lo, hi;
        Project(x, y, 4, nx, ny, &lo, &hi);
        const float p = px * nx + py * ny;
        // A point exactly on the border is outside.
        if (p >= hi || p <= lo) return false;
    }
    return true;
}

bool OrientedBox::OverlapsSegment(float x1, float y1, float x2, float y2) const
{
    const float sx[2] = {x1, x2}, sy[2] = {y1, y2};
    if (Separates(*this, 0, sx, sy, 2) || Separates(*this, 1, sx, sy, 2)) return false;
    float nx, ny;
    // The segment's own normal catches a line that passes a corner. For a box of 0..10 in both
    // axes and a segment (9, -3) to (13, 1), the x and y ranges overlap, but on this axis the box
    // spans about -7.07 to 7.07 and the segment lies at -8.49. A segment of length 0 has no normal
    // and relies on the box axes alone.
    if (EdgeNormal(x1, y1, x2, y2, &nx, &ny)) {
        float bmin, bmax, smin, smax;
        Project(x, y, 4, nx, ny, &bmin, &bmax);
        Project(sx, sy, 2, nx, ny, &smin, &smax);
        if (bmax <= smin || bmin >= smax) return false;
    }
    return true;
}

bool OrientedBox::OverlapsEllipse(float cx, float cy, float rx, float ry) const
{
    // A flat ellipse is its axis segment.
    if (rx == 0 || ry == 0) return OverlapsSegment(cx - rx, cy - ry, cx + rx, cy + ry);
    // Squeeze x so that the ellipse becomes a circle of radius |ry|.
    const float k = std::fabs(ry / rx), r = std::fabs(ry);
    // A copy, since only this test works in the squeezed space.
    OrientedBox scaled = *this;
    for (float& v : scaled.x) v *= k;
    // With rx = 20 and ry = 10, k is 0.5: a centre at x = 100 moves to 50 and the circle's radius
    // is 10. The y values stay as they are.
    const float ccx = cx * k;
    for (int edge = 0; edge < 2; ++edge) {
        float nx, ny;
        // Taken from the squeezed corners, because squeezing a turned box changes the directions
        // of its sides.
        if (!EdgeNormal(scaled.x[edge], scaled.y[edge], scaled.x[edge + 1], scaled.y[edge + 1], &nx, &ny)) continue;
        float lo, hi;
        Project(scaled.x, scaled.y, 4, nx, ny, &lo, &hi);
        const float p = ccx * nx + cy * ny;
        // On a unit axis a circle covers p - r to p + r; touching counts as a miss here too.
        if (p - r >= hi || p + r <= lo) return false;
    }
    return true;
}

bool CInstance::GetOrientedBox(OrientedBox* out) const
{
    const int32_t index = MaskSpriteIndex(this);
    InstanceSpriteInfo spr;
    if (!Instance_GetSprite(index, &spr)) return false;
    const float xs = image_xscale, ys = image_yscale;
    float l, t, r, b;
    // A nine-slice sprite supplies its own scaled box. If there is no such function or it returns
    // false, the plain scaling below is used.
    if (!(spr.scaledBBox && spr.scaledBBox(index, xs, ys, &l, &t, &r, &b))) {
        const float ox = static_cast<float>(spr.xoffset), oy = static_cast<float>(spr.yoffset);
        // fmin and fmax allow for swapped edges, and the + 1 counts the last pixel. A box of 0..15
        // with origin 8 and scale 2 gives l = 2 * (0 - 8) = -16 and r = (15 - 8 + 1) * 2 = 16,
        // which is 16 pixels doubled. A negative scale swaps l and r, which does no harm since
        // Project takes the minimum and maximum itself.
        l = xs * (std::fmin(spr.bboxLeft, spr.bboxRight) - ox);
        r = (std::fmax(spr.bboxLeft, spr.bboxRight) - ox + 1) * xs;
        t = ys * (std::fmin(spr.bboxTop, spr.bboxBottom) - oy);
        b = (std::fmax(spr.bboxTop, spr.bboxBottom) - oy + 1) * ys;
    }
    // Negated because y grows downwards, so a positive angle turns counterclockwise on the screen:
    // at 90 degrees the offset (1, 0) becomes (0, -1).
    const float a = -image_angle * kDegToRad;
    const float c = std::cos(a), s = std::sin(a);
    // The corners go round the box, as the edge tests require.
    const float px[4] = {l, r, r, l}, py[4] = {t, t, b, b};
    for (int i = 0; i < 4; ++i) {
        // The whole box is shifted by half a pixel: offsets of -16 and 16 around x = 100 give 83.5
        // and 115.5.
        out->x[i] = c * px[i] - s * py[i] + (x - 0.5f);
        out->y[i] = s * px[i] + c * py[i] + (y - 0.5f);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Instance tests

bool CInstance::CollisionPoint(float px, float py, bool precise)
{
    if (!Prepare(this)) return false;
    const float e = g_World.instances.wholePixelBoxes ? 1.0f : kThinMargin;
    // The left and top edges belong to the box. With bbox_right at 31 the whole-pixel mode accepts
    // 31.9 and rejects 32; otherwise a point on the right edge itself is already out.
    if (px >= bbox_right + e || bbox_left > px || py >= bbox_bottom + e || bbox_top > py) return false;
    const CSprite* spr = MaskSprite(this);
    if (!spr) return false;
    // The bounding box of a turned rectangle has empty corners, so the point must lie in the
    // oriented box as well.
    if (spr->CollisionKind() == SPRITE_COLLISION_ROTATED_RECT) {
        OrientedBox box;
        if (!GetOrientedBox(&box) || !box.ContainsPoint(px, py)) return false;
    }
    // The sprite's own kind decides here; the other tests read the instance's precise bit.
    if (precise && spr->CollisionKind() == SPRITE_COLLISION_PRECISE) {
        if (CSkeletonInstance* skeleton = SkeletonFor(this)) return skeleton->ContainsPoint(this, px, py);
        return spr->CollidePoint(FrameOf(image_index), RoundInt(x), RoundInt(y), image_xscale, image_yscale, image_angle, RoundInt(px),
                                 RoundInt(py));
    }
    return true;
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise)
{
    if (!Prepare(this)) return false;
    const bool whole = g_World.instances.wholePixelBoxes;
    const float e = whole ? 1.0f : 0.0f;
    // The corners may be given in any order.
    const float lx = std::min(x1, x2), hx = std::max(x1, x2), ly = std::min(y1, y2), hy = std::max(y1, y2);
    if (lx >= bbox_right + e || bbox_left > hx || ly >= bbox_bottom + e || bbox_top > hy) return false;
    const CSprite* spr = MaskSprite(this);
    if (!spr) return false;
    if (spr->CollisionKind() == SPRITE_COLLISION_ROTATED_RECT) {
        OrientedBox self, rect;
        // The same corner order as in GetOrientedBox, so edges 0 and 1 of the rectangle are
        // adjacent sides.
        const float rx[4] = {lx, hx, hx, lx}, ry[4] = {ly, ly, hy, hy};
        std::copy(rx, rx + 4, rect.x);
        std::copy(ry, ry + 4, rect.y);
        if (!GetOrientedBox(&self) || !self.Overlaps(rect)) return false;
    }
    if (precise && HasFlag(INSTANCE_FLAG_PRECISE)) {
        SpriteRect rect{lx, ly, hx, hy};
        if (whole) rect = SpriteRect{RoundF(lx), RoundF(ly), RoundF(hx), RoundF(hy)};
        // The skeleton gets the corners as they were passed, neither sorted nor rounded.
        if (CSkeletonInstance* skeleton = SkeletonFor(this)) return skeleton->HitRectangle(this, x1, y1, x2, y2);
        return spr->CollideRectangle(FrameOf(image_index), BoxOf(this), RoundInt(x), RoundInt(y), image_xscale, image_yscale, image_angle,
                                     rect);
    }
    // In this mode the overlap found above is enough.
    if (whole) return true;
    // The overlap must cover a pixel centre in both axes.
    if (std::floor(std::max(lx, bbox_left) + 0.5f) == std::floor(std::min(hx, bbox_right) + 0.5f)) return false;
    // An overlap from 10.4 to 10.6 gives floor(10.9) = 10 and floor(11.1) = 11, a hit on the
    // centre at 10.5; one from 10.6 to 11.4 gives 11 twice, a miss.
    if (std::floor(std::max(ly, bbox_top) + 0.5f) == std::floor(std::min(hy, bbox_bottom) + 0.5f)) return false;
    return true;
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise)
{
    if (!Prepare(this)) return false;
    const float e = g_World.instances.wholePixelBoxes ? 1.0f : kThinMargin;
    const float R = bbox_right + e, B = bbox_bottom + e;
    if (std::min(x1, x2) >= R || bbox_left > std::max(x1, x2) || std::min(y1, y2) >= B || bbox_top > std::max(y1, y2)) return false;
    // The clipping below relies on x1 being the left end; y goes along so that the line stays the
    // same.
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    // Clip to the box in x.
    if (bbox_left > x1) {
        // No division by 0: x1 lies left of the box while x2 reaches it, so they differ. For a
        // line (0, 0) to (20, 10) and a left edge of 10, y1 becomes 0 + 10 * 10 / 20 = 5.
        y1 += (bbox_left - x1) * (y2 - y1) / (x2 - x1);
        x1 = bbox_left;
    }
    if (x2 > R && x2 != x1) {
        // The remaining piece (10, 5) to (20, 10) with R at 15 gets y2 = 10 - 5 * 5 / 10 = 7.5.
        y2 += (R - x2) * (y2 - y1) / (x2 - x1);
        x2 = R;
    }
    // The line's y range was compared before clipping; the piece left between the sides can still
    // pass wholly above or below the box.
    if ((bbox_top > y1 && bbox_top > y2) || (y1 >= B && y2 >= B)) return false;
    const CSprite* spr = MaskSprite(this);
    if (!spr) return false;
    if (spr->CollisionKind() == SPRITE_COLLISION_ROTATED_RECT) {
        OrientedBox box;
        if (!GetOrientedBox(&box) || !box.OverlapsSegment(x1, y1, x2, y2)) return false;
    }
    if (precise && HasFlag(INSTANCE_FLAG_PRECISE)) {
        if (CSkeletonInstance* skeleton = SkeletonFor(this)) return skeleton->HitLine(this, x1, y1, x2, y2);
        // The mask is tested against the clipped piece, not the whole line.
        return spr->CollideLine(FrameOf(image_index), BoxOf(this), RoundInt(x), RoundInt(y), image_xscale, image_yscale, image_angle,
                                RoundInt(x1), RoundInt(y1), RoundInt(x2), RoundInt(y2));
    }
    return true;
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise)
{
    if (!Prepare(this)) return false;
    const float e = g_World.instances.wholePixelBoxes ? 1.0f : kThinMargin;
    const float R = bbox_right + e, B = bbox_bottom + e;
    if (std::min(x1, x2) >= R || bbox_left > std::max(x1, x2) || std::min(y1, y2) >= B || bbox_top > std::max(y1, y2)) return false;
    // An ellipse that rounds to no width or height is tested as a rectangle. This also keeps rx
    // and ry below at 0.5 or more, so their divisions hold.
    if (RoundF(x1) == RoundF(x2) || RoundF(y1) == RoundF(y2)) return CollisionRectangle(x1, y1, x2, y2, precise);
    const float gx = RoundF(std::min(x1, x2)), gy = RoundF(std::min(y1, y2));
    const float hx = RoundF(std::max(x1, x2)), hy = RoundF(std::max(y1, y2));
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // Only with the centre outside in both axes is a corner the box's nearest point; in other
    // positions the overlap found above is enough.
    if ((cx < bbox_left || cx > bbox_right) && (cy < bbox_top || cy > bbox_bottom)) {
        // Beside a corner of the box: the nearest corners decide.
        const float mx = (gx + hx) / 2, my = (gy + hy) / 2, rx = (hx - gx) / 2, ry = (hy - gy) / 2;
        auto inside = [&](float px, float py) {
            // The ellipse equation, in double. For an ellipse of 0..20 by 0..10 the corner (16, 8)
            // gives 0.36 + 0.36 = 0.72 and is inside, while (18, 9) gives 0.64 + 0.64 = 1.28 and
            // is not.
            const double dx = (static_cast<double>(px) - mx) / rx, dy = (static_cast<double>(py) - my) / ry;
            return dx * dx + dy * dy <= 1.0;
        };
        // All four corners are tried, which saves working out which one is nearest.
        if (!inside(bbox_left, bbox_top) && !inside(bbox_left, bbox_bottom) && !inside(bbox_right, bbox_top) &&
            !inside(bbox_right, bbox_bottom))
            return false;
    }
    const CSprite* spr = MaskSprite(this);
    if (!spr) return false;
    if (spr->CollisionKind() == SPRITE_COLLISION_ROTATED_RECT) {
        OrientedBox box;
        // Uses the centre and half-axes as passed, while the skeleton and mask tests below take
        // the rounded bounds.
        if (!GetOrientedBox(&box) || !box.OverlapsEllipse(cx, cy, std::fabs(x1 - x2) / 2, std::fabs(y2 - y1) / 2)) return false;
    }
    if (precise && HasFlag(INSTANCE_FLAG_PRECISE)) {
        if (CSkeletonInstance* skeleton = SkeletonFor(this)) return skeleton->HitEllipse(this, gx, gy, hx, hy);
        return spr->CollideEllipse(FrameOf(image_index), BoxOf(this), RoundInt(x), RoundInt(y), image_xscale, image_yscale, image_angle,
                                   SpriteRect{gx, gy, hx, hy});
    }
    return true;
}

bool CInstance::CollisionInstance(CInstance* a, CInstance* b, bool refreshBoxes)
{
    if (!a || !b || a == b || !a->IsActive() || !b->IsActive()) return false;
    if (SkeletonFor(a)) return CollisionSkeleton(a, b, true);
    // The arguments change places because CollisionSkeleton expects the skeleton first. Both
    // skeleton paths bring the boxes up to date whatever refreshBoxes says.
    if (SkeletonFor(b)) return CollisionSkeleton(b, a, true);
    // With false the caller answers for both boxes being current.
    if (refreshBoxes) {
        b->EnsureBoundingBox();
        a->EnsureBoundingBox();
    }
    const float e = g_World.instances.wholePixelBoxes ? 1.0f : 0.0f;
    // In whole-pixel mode a right edge of 31 and a left edge of 32 are apart, since 32 >= 31 + 1,
    // while sharing column 31 is an overlap. Otherwise touching edges are apart.
    if (b->bbox_left >= a->bbox_right + e || a->bbox_left >= b->bbox_right + e || b->bbox_top >= a->bbox_bottom + e ||
        a->bbox_top >= b->bbox_bottom + e)
        return false;
    const CSprite* sa = MaskSprite(a);
    const CSprite* sb = MaskSprite(b);
    if (!sa || !sb) return false;
    const bool anyPrecise = sa->CollisionKind() == SPRITE_COLLISION_PRECISE || sb->CollisionKind() == SPRITE_COLLISION_PRECISE;
    const bool anyRotatedRect =
        sa->CollisionKind() == SPRITE_COLLISION_ROTATED_RECT || sb->CollisionKind() == SPRITE_COLLISION_ROTATED_RECT;
    // For precise masks this rejects turned pairs before any pixels are compared; it is left out
    // when neither instance is turned.
    if (anyRotatedRect || (anyPrecise && (a->image_angle != 0 || b->image_angle != 0))) {
        OrientedBox oa, ob;
        if (!a->GetOrientedBox(&oa) || !b->GetOrientedBox(&ob) || !oa.Overlaps(ob)) return false;
    }
    if (anyPrecise) {
        const SpritePlacement pa{sa, FrameOf(a->image_index), BoxOf(a), a->x, a->y, a->image_xscale, a->image_yscale, a->image_angle};
        const SpritePlacement pb{sb, FrameOf(b->image_index), BoxOf(b), b->x, b->y, b->image_xscale, b->image_yscale, b->image_angle};
        return g_World.instances.wholePixelBoxes ? CSprite::CollideSpriteLegacy(pa, pb) : CSprite::CollideSprite(pa, pb);
    }
    if (g_World.instances.wholePixelBoxes) return true;
    const float L = std::max(a->bbox_left, b->bbox_left), R = std::min(a->bbox_right, b->bbox_right);
    const float T = std::max(a->bbox_top, b->bbox_top), B = std::min(a->bbox_bottom, b->bbox_bottom);
    // The same pixel-centre rule as in CollisionRectangle: the common area must contain a centre
    // in both axes.
    return std::floor(L + 0.5f) != std::floor(R + 0.5f) && std::floor(T + 0.5f) != std::floor(B + 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Sprite table seam

namespace {

// Nine-slice sprites: the box relative to the origin at the instance's scales.
bool NineSliceScaledBox(int32_t sprite, float xs, float ys, float* l, float* t, float* r, float* b)
{
    const CSprite* s = Sprite_Get(sprite);
    // False sends GetOrientedBox back to its plain scaling.
    if (!s || !s->NineSliceEnabled()) return false;
    const SpriteRect box = s->GetScaledBBox(xs, ys, false);
    *l = box.left, *t = box.top, *r = box.right, *b = box.bottom;
    return true;
}

// Instances of the current room that show the sprite (not those using it only as mask) recompute
// their boxes.
void MarkInstancesOfSprite(int32_t sprite)
{
    CRoom* room = Room_Current();
    if (!room) return;
    auto mark = [sprite](const InstanceList& list) {
        for (int i = 0; i < list.Count(); ++i) {
            CInstance* inst = list.At(i);
            if (!inst || inst->sprite_index != sprite) continue;
            // The box is only marked here, not computed.
            inst->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
            inst->MarkCollisionDirty();
        }
    };
    mark(Room_ActiveInstances());
    // Deactivated instances are marked as well, or they would return with a box from the old
    // sprite.
    mark(room->deactivated);
}

// The image index of the instance running the current built-in, floored.
int32_t CallerFrame()
{
    const QZObjectBase* self = g_pCurrentSelf;
    // The current self may be something other than an instance, so its kind is checked before the
    // cast.
    if (!self || self->objectKind != OBJKIND_INSTANCE) return 0;
    // Floored, unlike in FrameOf: -0.5 gives -1 here and 0 there.
    return static_cast<int32_t>(std::floor(static_cast<const CInstance*>(self)->image_index));
}

}  // namespace

bool Instance_SpriteTableLookup(int32_t sprite, InstanceSpriteInfo* out)
{
    const CSprite* s = Sprite_Get(sprite);
    // On false nothing has been written to out.
    if (!s) return false;
    // Every field written once.
    out->frames = s->frames;
    out->width = s->width;
    out->height = s->height;
    out->xoffset = s->xoffset;
    out->yoffset = s->yoffset;
    out->bboxLeft = s->bboxLeft;
    out->bboxTop = s->bboxTop;
    out->bboxRight = s->bboxRight;
    out->bboxBottom = s->bboxBottom;
    out->precise = s->precise;
    out->kind = s->kind;
    // Null tells GetOrientedBox that plain scaling applies.
    out->scaledBBox = s->NineSliceEnabled() ? NineSliceScaledBox : nullptr;
    return true;
}

int32_t Instance_SpriteTableFrames(int32_t sprite)
{
    const CSprite* s = Sprite_Get(sprite);
    // -1 tells a missing sprite from one with 0 frames.
    return s ? s->frames : -1;
}

void Instance_UseSpriteTable()
{
    Instance_SetSpriteLookup(Instance_SpriteTableLookup, Instance_SpriteTableFrames);
    // Through these two hooks the sprite code reaches the room's instances and the running
    // instance's frame.
    Sprite_SetInstancesDirtyHook(MarkInstancesOfSprite);
    Sprite_SetCallerFrameHook(CallerFrame);
}
