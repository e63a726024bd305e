// Sprites: the record, masks and per-pixel tests, and the sprite table.
#include "gfx/sprite.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/value_compare.h"  // Math_Epsilon
#include "core/gc.h"
#include "gfx/draw_shapes.h"
#include "gfx/nine_slice.h"
#include "gfx/vector_sprite.h"
#include "gfx/texture_table.h"

namespace {

constexpr double kPi = 3.1415926535897931;

// floor(v) as an int when it lies inside [0, limit); false otherwise (NaN and infinities too).
bool PixelIndex(double v, int32_t limit, int32_t* out)
{
    // The comparisons are negated so that NaN fails them. Past this line v is at least 0, so the
    // truncating cast equals floor.
    if (!(v >= 0.0) || !(v < static_cast<double>(limit))) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// floor / ceil of a float clamped into the int range, so that loop bounds never overflow.
int32_t FloorInt(double v)
{
    // Negated so that NaN is caught as well and becomes INT_MIN; casting it to an int would be
    // undefined.
    if (!(v > static_cast<double>(INT_MIN))) return INT_MIN;
    if (!(v < static_cast<double>(INT_MAX))) return INT_MAX;
    return static_cast<int32_t>(std::floor(v));
}
int32_t CeilInt(double v)
{
    if (!(v > static_cast<double>(INT_MIN))) return INT_MIN;
    if (!(v < static_cast<double>(INT_MAX))) return INT_MAX;
    return static_cast<int32_t>(std::ceil(v));
}

// Maps room offsets (dx, dy) from a frame's placement into frame coordinates.
struct FrameMapping {
    double ox, oy, xscale, yscale, sinA, cosA;
    bool rotated;

    // The angle is in degrees and is negated because Map goes backwards, from the room into the
    // frame.
    FrameMapping(const CSprite& s, float xs, float ys, float angle, bool rotate)
        : ox(s.xoffset), oy(s.yoffset), xscale(xs), yscale(ys), rotated(rotate)
    {
        const double a = -static_cast<double>(angle) * kPi / 180.0;
        sinA = std::sin(a);
        cosA = std::cos(a);
    }
    // Undoes the placement in reverse: turn back, divide by the scale, add the origin. At 90
    // degrees with scale 1, the offset (0, -5) gives u = ox + 5, v = oy, so the frame's right side
    // points up. Neither scale may be 0.
    void Map(double dx, double dy, double* u, double* v) const
    {
        if (rotated) {
            *u = (dy * sinA + dx * cosA) / xscale + ox;
            *v = (dy * cosA - dx * sinA) / yscale + oy;
        } else {
            *u = dx / xscale + ox;
            *v = dy / yscale + oy;
        }
    }
};

// The angle is not wrapped, so 360 counts as rotated and merely takes the longer path through the
// sine and cosine.
bool IsUnrotated(float angle) { return std::fabs(angle) < 0.0001f; }

// The set bit of frame pixel (u, v), floored; false outside the frame.
bool HitAt(const CSprite& s, const uint8_t* mask, double u, double v)
{
    // Both coordinates are checked before the mask is read, because MaskBitSet does no range check
    // of its own.
    int32_t px, py;
    if (!PixelIndex(u, s.width, &px) || !PixelIndex(v, s.height, &py)) return false;
    return s.MaskBitSet(px, py, mask);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The record

CSprite::CSprite() = default;
// Passing null to the two setters lets go of the held objects by the same rules as replacing them.
CSprite::~CSprite()
{
    FreeSkeleton();
    SetNineSlice(nullptr);
    SetSequence(nullptr);
    FreeOwnedEntries();
}

// With the collector on, the sprite keeps its sequence alive through a root; with it off, the
// sprite owns the object and deletes it.
void CSprite::SetSequence(QZObjectBase* sequenceObject)
{
    // Without this return, setting the same object again could delete it and then store the dead
    // pointer.
    if (sequenceObject == sequence) return;
    if (sequence) {
        if (GC_IsOn()) GC_RemoveRoot(sequence);
        else delete sequence;
    }
    sequence = sequenceObject;
    if (sequence && GC_IsOn()) GC_AddRoot(sequence);
}

// Call this only while a nine slice is set; the pointer is read without a check.
bool CSprite::NineSliceOn() const { return nineSlice->enabled; }

void CSprite::SetNineSlice(CNineSliceData* slice)
{
    // Setting the current slice again must do nothing, since the code below could delete it before
    // storing it.
    if (slice == nineSlice) return;
    // An object scripts may hold is dropped (the collector frees it once unreachable); one no
    // script saw is this sprite's alone and deleted.
    if (nineSlice) {
        GC_RemoveRoot(nineSlice);
        if (!nineSlice->scriptVisible) {
            // An index of 0 or more means the collector still lists the object. It has to leave
            // that list and give back its index before it is deleted, or the collector would be
            // left with a dangling pointer.
            if (nineSlice->gcIndex >= 0) {
                GC_RemoveObject(nineSlice);
                GC_ReleaseIndex(nineSlice->gcIndex);
            }
            delete nineSlice;
        }
    }
    nineSlice = slice;
    if (slice) {
        GC_AddRoot(slice);
        slice->changed = true;
    }
}

// The radius is the distance from the origin to the farthest corner, rounded up, so a circle
// around the origin covers the unscaled frame at any angle. A 64 by 48 frame with its origin at
// (0, 0) gives sqrt(4096 + 2304) = 80.
void CSprite::ComputeCullRadius()
{
    float r = 0;
    const float corners[4][2] = {
        {0, 0}, {static_cast<float>(width), 0}, {0, static_cast<float>(height)}, {static_cast<float>(width), static_cast<float>(height)}};
    for (const auto& c : corners) {
        const float dx = c[0] - static_cast<float>(xoffset), dy = c[1] - static_cast<float>(yoffset);
        r = std::max(r, std::ceil(std::sqrt(dx * dx + dy * dy)));
    }
    // 2147483520 is the largest float below 2^31. From there up the radius saturates instead of
    // overflowing the cast.
    cullRadius = r < 2147483520.0f ? static_cast<int32_t>(r) : INT32_MAX;
}

// The fraction is cut towards zero before wrapping. With 4 frames, 5.7 gives 1, -0.5 gives 0 and
// -1 gives 3. NaN, infinities and a sprite without frames give 0.
int32_t CSprite::WrapFrameOutside(double frame) const
{
    if (frames <= 0 || !std::isfinite(frame)) return 0;
    double r = std::fmod(std::trunc(frame), static_cast<double>(frames));
    // fmod keeps the sign of its first argument, so a negative remainder is moved up into the
    // range.
    if (r < 0) r += frames;
    return static_cast<int32_t>(r);
}

// The result is either the address of a texture page entry or a plain texture id, depending on
// which list is filled; entries win when both are. -1 means there is nothing to draw from.
intptr_t CSprite::GetFrameHandle(int32_t frame) const
{
    if (kind == SPRITE_KIND_VECTOR || frames <= 0) return -1;
    const int32_t i = WrapFrame(frame);
    if (!entries.empty())
        return i < static_cast<int32_t>(entries.size()) ? reinterpret_cast<intptr_t>(entries[static_cast<size_t>(i)]) : -1;
    return i < static_cast<int32_t>(textures.size()) ? textures[static_cast<size_t>(i)] : -1;
}

// Each slot is set to -1 once freed, so a second call frees nothing twice. The list keeps its
// length.
void CSprite::FreeTextures()
{
    for (int32_t& id : textures) {
        if (id >= 0) GR_Texture_Free(id);
        id = -1;
    }
}

void CSprite::FreeOwnedEntries()
{
    // Registration was made with the raw address, so it has to end before the entry's memory is
    // freed.
    for (const auto& e : ownedEntries) TextureHandle_Unregister(e.get());
    ownedEntries.clear();
}

void CSprite::FreeSkeleton()
{
    // The pointer is nulled afterwards, which lets Clear and the destructor both call this.
    if (skeleton && Sprite_SkeletonHooks().destroy) Sprite_SkeletonHooks().destroy(skeleton);
    skeleton = nullptr;
}

void CSprite::Clear()
{
    FreeSkeleton();
    FreeTextures();
    textures.clear();
    // This list only borrows pointers, some of them to objects in ownedEntries, so it is emptied
    // before those are destroyed.
    entries.clear();
    FreeOwnedEntries();
    masks.clear();
    bitmaps.clear();
    vector.reset();
    runtimeMasksBuilt = false;
    SetNineSlice(nullptr);
    SetSequence(nullptr);
    sequenceOffset = 0;
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    width = height = 1;
    xoffset = yoffset = 0;
    transparent = true, smooth = false, preload = true;
    bboxMode = 0;
    precise = true;
    // With 0 frames the collision tests answer false and GetFrameHandle gives -1.
    frames = 0;
    name = nullptr;
    index = 0;
    kind = SPRITE_KIND_BITMAP;
    cullRadius = 0;
}

// Expects count frames stored one after another, 4 bytes per pixel with no padding between rows.
// Old textures and entries are released first; masks and the origin are left as they are.
void CSprite::SetFramesFromPixels(int32_t frameWidth, int32_t frameHeight, int32_t count, const uint8_t* rgba)
{
    FreeTextures();
    textures.clear();
    entries.clear();
    FreeOwnedEntries();
    width = frameWidth, height = frameHeight, frames = count;
    // For 64 by 64 frames this is 16384, so frame 2 starts at byte 32768.
    const size_t frameBytes = static_cast<size_t>(frameWidth) * static_cast<size_t>(frameHeight) * 4;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id =
            GR_Texture_Create(frameWidth, frameHeight, rgba + frameBytes * static_cast<size_t>(i), static_cast<uint32_t>(frameBytes));
        textures.push_back(id);
        auto e = std::make_unique<TexturePageEntry>();
        // The page entry holds 16-bit fields, so a frame side may be at most 32767.
        const auto w = static_cast<int16_t>(frameWidth), h = static_cast<int16_t>(frameHeight);
        *e = TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(id)};
        // The raw pointer stays valid after the move below, since moving a unique_ptr does not
        // move the object it owns.
        entries.push_back(e.get());
        TextureHandle_Register(e.get());
        ownedEntries.push_back(std::move(e));
        if (preload) GR_Texture_Preload(id);
    }
    bboxLeft = bboxTop = 0;
    // The box includes its last pixel: a frame 32 wide has a right edge of 31. PlacedFrame adds
    // the 1 back.
    bboxRight = static_cast<float>(frameWidth - 1), bboxBottom = static_cast<float>(frameHeight - 1);
    // Depends on the size set above and on the current origin; a later change to either needs
    // another call.
    ComputeCullRadius();
}

// ---------------------------------------------------------------------------------------------
// Masks

const uint8_t* CSprite::GetMaskData(int32_t frame) const
{
    // A mask is MaskStride() bytes for each row, and SetMaskBit and MaskBitSet use the same
    // layout.
    const size_t size = width > 0 && height > 0 ? static_cast<size_t>(MaskStride()) * static_cast<size_t>(height) : 0;
    if (size == 0) return nullptr;
    // The sprite's own masks take precedence; the data masks, stored back to back, serve only
    // while there are none. A null result is read by the tests as a solid frame.
    if (masks.empty()) {
        if (!dataMasks || dataMaskCount <= 0) return nullptr;
        const int32_t i = perFrameMasks ? ((frame % dataMaskCount) + dataMaskCount) % dataMaskCount : 0;
        return dataMasks + size * static_cast<size_t>(i);
    }
    const int32_t n = static_cast<int32_t>(masks.size());
    // The remainder of a negative number is negative in C++, hence the second step: frame -1 of 4
    // masks picks mask 3. Without per-frame masks, mask 0 stands for all frames.
    const int32_t i = perFrameMasks ? ((frame % n) + n) % n : 0;
    const std::vector<uint8_t>& m = masks[static_cast<size_t>(i)];
    // A mask of the wrong size is never read.
    if (m.size() < size) return nullptr;
    return m.data();
}

// The pixel must lie inside the frame. The leftmost pixel is the highest bit: px = 10 is in byte 1
// of its row, at bit 0x80 >> 2 = 0x20. No mask means solid.
bool CSprite::MaskBitSet(int32_t px, int32_t py, const uint8_t* mask) const
{
    if (!mask) return true;
    return (mask[static_cast<size_t>(py) * static_cast<size_t>(MaskStride()) + static_cast<size_t>(px / 8)] & (0x80 >> (px & 7))) != 0;
}

// Replaces earlier masks with one cleared mask per frame, so no pixel is solid until SetMaskBit
// turns it on. With no frames the list stays empty and GetMaskData falls back to the data masks.
void CSprite::AllocateMasks()
{
    const size_t size = width > 0 && height > 0 ? static_cast<size_t>(MaskStride()) * static_cast<size_t>(height) : 0;
    masks.assign(static_cast<size_t>(std::max(frames, 0)), std::vector<uint8_t>(size, 0));
}

void CSprite::SetMaskBit(int32_t frame, int32_t px, int32_t py, bool on)
{
    // Only the sprite's own masks are ever written, never the data masks. The GetMaskData call
    // confirms that the chosen mask is large enough for the write below.
    if (masks.empty() || px < 0 || py < 0 || px >= width || py >= height || !GetMaskData(frame)) return;
    const int32_t n = static_cast<int32_t>(masks.size());
    std::vector<uint8_t>& m = masks[static_cast<size_t>(perFrameMasks ? ((frame % n) + n) % n : 0)];
    uint8_t& byte = m[static_cast<size_t>(py) * static_cast<size_t>(MaskStride()) + static_cast<size_t>(px / 8)];
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (px & 7));
    byte = on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

// ---------------------------------------------------------------------------------------------
// Pixel tests of one placed frame

bool CSprite::CollidePoint(int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t px, int32_t py) const
{
    if (frames <= 0) return false;
    const FrameMapping map(*this, xscale, yscale, angle, !IsUnrotated(angle));
    double u, v;
    // Subtracting x - 0.5 aims at the pixel's centre: px = x gives 0.5, which at scale 1 floors to
    // the origin's column.
    map.Map(px - (x - 0.5), py - (y - 0.5), &u, &v);
    return HitAt(*this, GetMaskData(frame), std::floor(u), std::floor(v));
}

// Whether some pixel of the overlap of the frame's box and rect that `inside` accepts is set in the
// mask of the frame placed at (x, y) with the scales and angle.
template <class Inside>
bool ScanOverlap(const CSprite& s, const uint8_t* mask, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                 float angle, const SpriteRect& rect, Inside inside)
{
    // The bounds are floored and both ends are scanned, so an overlap from 3.7 to 8.2 covers
    // columns 3 to 8.
    const int32_t i0 = FloorInt(std::max(box.left, rect.left)), i1 = FloorInt(std::min(box.right, rect.right));
    const int32_t j0 = FloorInt(std::max(box.top, rect.top)), j1 = FloorInt(std::min(box.bottom, rect.bottom));
    // An unscaled, unturned frame needs only an addition per pixel, which skips the mapping in the
    // most direct case.
    const bool plain = xscale == 1.0f && yscale == 1.0f && IsUnrotated(angle);
    const FrameMapping map(s, xscale, yscale, angle, true);
    // The counters are 64 bits wide because a bound can be INT_MAX, where a 32-bit increment would
    // overflow.
    for (int64_t j = j0; j <= j1; ++j) {
        for (int64_t i = i0; i <= i1; ++i) {
            if (!inside(i, j)) continue;
            const double dx = static_cast<double>(i) - (x - 0.5), dy = static_cast<double>(j) - (y - 0.5);
            double u, v;
            if (plain) {
                u = dx + s.xoffset;
                v = dy + s.yoffset;
            } else {
                map.Map(dx, dy, &u, &v);
            }
            if (HitAt(s, mask, std::floor(u), std::floor(v))) return true;
        }
    }
    return false;
}

bool CSprite::CollideRectangle(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale, float angle,
                               const SpriteRect& rect) const
{
    if (frames <= 0) return false;
    const uint8_t* mask = GetMaskData(frame);
    // Without a mask the answer is true before the boxes are looked at, so the caller must already
    // know that they overlap.
    if (!mask) return true;
    return ScanOverlap(*this, mask, box, x, y, xscale, yscale, angle, rect, [](int64_t, int64_t) { return true; });
}

bool CSprite::CollideEllipse(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale, float angle,
                             const SpriteRect& rect) const
{
    if (frames <= 0) return false;
    const uint8_t* mask = GetMaskData(frame);
    if (!mask) return true;
    // The ellipse is the one inscribed in rect. For (0, 0) to (10, 6) the centre is (5, 3) and the
    // radii are 5 and 3: pixel (0, 3) gives 1 and is accepted, while the corner (0, 0) gives 2 and
    // is not.
    const double cx = (static_cast<double>(rect.left) + rect.right) / 2, cy = (static_cast<double>(rect.top) + rect.bottom) / 2;
    const double rx = (static_cast<double>(rect.right) - rect.left) / 2, ry = (static_cast<double>(rect.bottom) - rect.top) / 2;
    return ScanOverlap(*this, mask, box, x, y, xscale, yscale, angle, rect, [&](int64_t i, int64_t j) {
        const double ex = (static_cast<double>(i) - cx) / rx, ey = (static_cast<double>(j) - cy) / ry;
        return ex * ex + ey * ey <= 1.0;
    });
}

bool CSprite::CollideLine(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t x1,
                          int32_t y1, int32_t x2, int32_t y2) const
{
    if (frames <= 0) return false;
    const uint8_t* mask = GetMaskData(frame);
    if (!mask) return true;
    // A line along an axis is a rectangle one pixel thick, and handling it here also keeps both
    // slope divisions below away from zero.
    if (x1 == x2 || y1 == y2) {
        const SpriteRect r{static_cast<float>(x1), static_cast<float>(std::min(y1, y2)), static_cast<float>(x2),
                           static_cast<float>(std::max(y1, y2))};
        return CollideRectangle(frame, box, x, y, xscale, yscale, angle, r);
    }
    const FrameMapping map(*this, xscale, yscale, angle, true);
    // Unlike the other tests, one coordinate may be fractional here, as it is a point computed on
    // the line.
    auto hit = [&](double px, double py) {
        double u, v;
        map.Map(px - (x - 0.5), py - (y - 0.5), &u, &v);
        return HitAt(*this, mask, std::floor(u), std::floor(v));
    };
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    // Stepping along the longer axis tests one point in each row or column, so the walk leaves no
    // gaps. From (0, 0) to (2, 10) the slope is 0.2, and row 5 is tested at x = 1.
    if (std::fabs(dx) < std::fabs(dy)) {
        // Walk y from the end with the smaller y.
        const double ya = y1 < y2 ? y1 : y2, xa = y1 < y2 ? x1 : x2;
        const double yb = y1 < y2 ? y2 : y1, xb = y1 < y2 ? x2 : x1;
        const double slope = (xb - xa) / (yb - ya);
        // Rounding inwards keeps the rows between the line's ends and inside the box.
        const int32_t j0 = CeilInt(std::max(static_cast<double>(box.top), ya));
        const int32_t j1 = FloorInt(std::min(static_cast<double>(box.bottom), yb));
        for (int64_t j = j0; j <= j1; ++j)
            if (hit(xa + (static_cast<double>(j) - ya) * slope, static_cast<double>(j))) return true;
    } else {
        // This walk goes from x1 up to x2 and does not swap the ends, so it needs x1 <= x2.
        const double slope = dy / dx;
        const int32_t i0 = CeilInt(std::max(static_cast<double>(box.left), static_cast<double>(x1)));
        const int32_t i1 = FloorInt(std::min(static_cast<double>(box.right), static_cast<double>(x2)));
        for (int64_t i = i0; i <= i1; ++i)
            if (hit(static_cast<double>(i), y1 + (static_cast<double>(i) - x1) * slope)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Two placed frames

namespace {

// Whether frame coordinates (u, v) of a placed frame are solid: inside the usable region and, for
// a precise sprite with a mask, on a set bit. The region of a precise sprite is its box clipped to
// the frame (or the frame alone for the whole-pixel test); a sprite that is not precise counts as
// its box.
struct PlacedFrame {
    // Held by reference, so the sprite has to outlive this object.
    const CSprite& s;
    const uint8_t* mask;
    double left, top, right, bottom;  // usable region, right and bottom exclusive
    FrameMapping map;

    // unitScale: the scales count as exactly 1.
    PlacedFrame(const SpritePlacement& p, bool boxClip, bool rotate, bool unitScale = false)
        : s(*p.sprite),
          mask(p.sprite->precise ? p.sprite->GetMaskData(p.frame) : nullptr),
          map(*p.sprite, unitScale ? 1.0f : p.xscale, unitScale ? 1.0f : p.yscale, p.angle, rotate)
    {
        // Here the mask alone decides, even for pixels outside the sprite's box.
        if (s.precise && !boxClip) {
            left = 0, top = 0, right = s.width, bottom = s.height;
            return;
        }
        // The box's last pixel is included, so 1 is added to make the edge exclusive: 0 to 31
        // becomes 0 to 32.
        left = s.bboxLeft, top = s.bboxTop, right = s.bboxRight + 1.0, bottom = s.bboxBottom + 1.0;
        // Mask bits exist only inside the frame, so a precise sprite's region is cut to it. A
        // sprite that is not precise has no mask here, and its box may reach beyond the frame.
        if (s.precise) {
            left = std::max(left, 0.0), top = std::max(top, 0.0);
            right = std::min(right, static_cast<double>(s.width)), bottom = std::min(bottom, static_cast<double>(s.height));
        }
    }
    // Takes the offset from the placement's position to the sampled point, in room units.
    bool Solid(double dx, double dy) const
    {
        double u, v;
        map.Map(dx, dy, &u, &v);
        if (!(u >= left && u < right && v >= top && v < bottom)) return false;
        if (!mask) return true;
        int32_t px, py;
        if (!PixelIndex(std::floor(u), s.width, &px) || !PixelIndex(std::floor(v), s.height, &py)) return false;
        return s.MaskBitSet(px, py, mask);
    }
};

// Must pass before a PlacedFrame is built: its constructor reads through the sprite pointer, and
// Map divides by both scales.
bool UsablePlacement(const SpritePlacement& p) { return p.sprite && p.sprite->frames > 0 && p.xscale != 0 && p.yscale != 0; }

}  // namespace

bool CSprite::CollideSprite(const SpritePlacement& a, const SpritePlacement& b)
{
    if (!UsablePlacement(a) || !UsablePlacement(b)) return false;
    const double eps = Math_Epsilon;
    const PlacedFrame fa(a, true, std::fabs(a.angle) > eps), fb(b, true, std::fabs(b.angle) > eps);
    // Samples sit at pixel centres. An overlap from 3.2 to 6.1 is tested at 3.5, 4.5, 5.5 and 6.5,
    // since the end rounds up to 7.
    const double x0 = std::floor(std::max(a.box.left, b.box.left)) + 0.5;
    const double x1 = std::ceil(std::min(a.box.right, b.box.right));
    const double y0 = std::floor(std::max(a.box.top, b.box.top)) + 0.5;
    const double y1 = std::ceil(std::min(a.box.bottom, b.box.bottom));
    // Boxes that merely touch at a whole coordinate stop here: an overlap from 5 to 5 gives a
    // start of 5.5 and an end of 5.
    if (!(x0 < x1) || !(y0 < y1)) return false;
    for (double sy = y0; sy < y1; sy += 1.0)
        for (double sx = x0; sx < x1; sx += 1.0)
            if (fa.Solid(sx - a.x, sy - a.y) && fb.Solid(sx - b.x, sy - b.y)) return true;
    return false;
}

// Differs from CollideSprite in that it samples at whole coordinates, and a precise sprite uses
// its whole frame instead of its box.
bool CSprite::CollideSpriteLegacy(const SpritePlacement& a, const SpritePlacement& b)
{
    if (!UsablePlacement(a) || !UsablePlacement(b)) return false;
    const double eps = Math_Epsilon;
    auto near = [eps](double v, double to) { return std::fabs(v - to) <= eps; };
    const bool rotated = !near(a.angle, 0) || !near(b.angle, 0);
    const bool unscaled = near(a.xscale, 1) && near(a.yscale, 1) && near(b.xscale, 1) && near(b.yscale, 1);
    const bool plain = !rotated && unscaled;
    // In the plain case scales within the tolerance of 1 are taken as exactly 1, so a tiny scale
    // error cannot push a sample into the neighbouring pixel.
    const PlacedFrame fa(a, false, rotated, plain), fb(b, false, rotated, plain);
    // Reference points: rounded positions when nothing is scaled or turned, else the positions
    // moved one pixel back along a mirrored axis.
    auto origin = [&](const SpritePlacement& p, double* ox, double* oy) {
        // In the default rounding mode nearbyint sends halves to the even number: 2.5 becomes 2
        // and 3.5 becomes 4. For a mirrored sprite at x = 10 with xscale -1, the reference is 9,
        // so the origin's column lands on pixel 9.
        if (plain) {
            *ox = std::nearbyint(static_cast<double>(p.x));
            *oy = std::nearbyint(static_cast<double>(p.y));
        } else {
            *ox = p.xscale < 0 ? p.x - 1.0 : p.x;
            *oy = p.yscale < 0 ? p.y - 1.0 : p.y;
        }
    };
    double ax, ay, bx, by;
    origin(a, &ax, &ay);
    origin(b, &bx, &by);
    // Both ends are included, so boxes that share just one coordinate, such as 5 to 5, still have
    // that column tested.
    const int32_t i0 = FloorInt(std::max(a.box.left, b.box.left)), i1 = FloorInt(std::min(a.box.right, b.box.right));
    const int32_t j0 = FloorInt(std::max(a.box.top, b.box.top)), j1 = FloorInt(std::min(a.box.bottom, b.box.bottom));
    for (int64_t j = j0; j <= j1; ++j)
        for (int64_t i = i0; i <= i1; ++i) {
            const double di = static_cast<double>(i), dj = static_cast<double>(j);
            if (fa.Solid(di - ax, dj - ay) && fb.Solid(di - bx, dj - by)) return true;
        }
    return false;
}

