// Bounding boxes and collision masks of sprites: the box of each bbox mode, masks built from the
// pixels or as ellipse and diamond shapes, and the box scaled for an instance.
#include <algorithm>
#include <cmath>

#include "gfx/nine_slice.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"

// Works out a sprite's collision box and its per-frame bit masks, and scales the box for drawing.
// Box mode 0 takes the box from the visible pixels, 1 uses the full frame and 2 keeps a box set by
// hand. The box is stored with inclusive edges, and the ellipse and diamond masks are shaped from
// it, so it must be settled before they are built. Masks hold one bit per pixel in rows of
// MaskStride() bytes, and both mask builders drop the old set before making a new one.
void CSprite::ComputeBoundingBox()
{
    ComputeCullRadius();
    if (bboxMode == 2) return;
    // For mode 1 this full-frame box is the result. In mode 0 it is what an opaque sprite keeps
    // when no pixels can be had; otherwise the pixel box below replaces it.
    if (!transparent || bboxMode == 1) {
        bboxLeft = 0, bboxTop = 0;
        bboxRight = static_cast<float>(width - 1), bboxBottom = static_cast<float>(height - 1);
    }
    if (frames == 0) bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    if (kind == SPRITE_KIND_VECTOR) return;  // vector bounds come with the vector data
    if (bboxMode != 0) return;
    // Pixels read back only for this measurement are dropped again at the end, so the sprite does
    // not go on holding bitmaps it did not have before.
    bool readBack = false;
    if (bitmaps.empty()) readBack = GenerateBitmapData();
    if (bitmaps.empty()) return;
    // The box starts inside out so that any frame can widen it: frames covering x 10 to 20 and 5
    // to 15 of a 64-wide sprite take left from 63 to 10 to 5, and right from 0 to 20.
    float l = static_cast<float>(width - 1), t = static_cast<float>(height - 1), r = 0, b = 0;
    for (int32_t i = 0; i < frames && i < static_cast<int32_t>(bitmaps.size()); ++i) {
        const std::array<float, 4> box = bitmaps[static_cast<size_t>(i)].GetOpaqueBBox();
        l = std::min(l, box[0]), t = std::min(t, box[1]), r = std::max(r, box[2]), b = std::max(b, box[3]);
    }
    bboxLeft = l, bboxTop = t, bboxRight = r, bboxBottom = b;
    if (readBack) bitmaps.clear();
}

void CSprite::SetBBox(float left, float top, float right, float bottom)
{
    // In modes 0 and 1 the box is derived, so a hand-set one is accepted only in mode 2.
    if (bboxMode != 2) return;
    bboxLeft = left, bboxTop = top, bboxRight = right, bboxBottom = bottom;
}

void CSprite::SetBBoxMode(int32_t mode)
{
    if (mode < 0 || mode > 2 || mode == bboxMode) return;
    bboxMode = mode;
    // On a switch to mode 2 this leaves the current box in place, as the starting point for
    // SetBBox.
    ComputeBoundingBox();
}

void CSprite::FreeMasks()
{
    masks.clear();
    runtimeMasksBuilt = false;
}

// Fills one frame's mask: kind 0 sets the pixels with non-zero alpha, 2 an ellipse and 3 a diamond
// inside the bounding box. The caller sizes target, which is cleared first, so a null or invalid
// bitmap in kind 0 leaves it empty unless other adds bits.
void CSprite::BuildMask(const std::vector<uint8_t>* other, std::vector<uint8_t>& target, const CBitmap32* bitmap, int32_t maskKind) const
{
    const int32_t stride = MaskStride();
    std::fill(target.begin(), target.end(), uint8_t{0});
    auto set = [&](int32_t x, int32_t y) {
        // The width test matters as much as the size test below: an x past the row's end could
        // otherwise land in padding bits or in the next row.
        if (x < 0 || y < 0 || x >= width) return;
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x / 8);
        // The leftmost pixel is the highest bit: x = 10 falls in byte 1 of its row, with bit 0x80
        // >> 2 = 0x20.
        if (at < target.size()) target[at] = static_cast<uint8_t>(target[at] | (0x80 >> (x & 7)));
    };
    if (maskKind == 0) {
        if (bitmap && bitmap->IsValid()) {
            int32_t bytes = 0;
            const uint8_t* px = bitmap->GetData(&bytes);
            const int32_t bw = bitmap->GetWidth(), bh = bitmap->GetHeight();
            for (int32_t y = 0; y < std::min(bh, height); ++y)
                for (int32_t x = 0; x < std::min(bw, width); ++x)
                    if (px[(static_cast<size_t>(y) * static_cast<size_t>(bw) + static_cast<size_t>(x)) * 4 + 3] != 0) set(x, y);
        }
    } else if (maskKind == 2 || maskKind == 3) {
        // The extra half pixel keeps the edge pixels inside: for a box from 0 to 9 the centre is
        // 4.5 and the half width 5, so x = 0 gives -0.9. Without it, x = 0 would give -1 and fail
        // the strict test below.
        const double cx = (static_cast<double>(bboxLeft) + bboxRight) / 2, hx = cx - bboxLeft + 0.5;
        const double cy = (static_cast<double>(bboxTop) + bboxBottom) / 2, hy = cy - bboxTop + 0.5;
        if (hx > 0 && hy > 0) {
            const int32_t x0 = static_cast<int32_t>(bboxLeft), x1 = static_cast<int32_t>(bboxRight);
            const int32_t y0 = static_cast<int32_t>(bboxTop), y1 = static_cast<int32_t>(bboxBottom);
            for (int32_t y = std::max(y0, 0); y <= y1 && y < height; ++y)
                for (int32_t x = std::max(x0, 0); x <= x1 && x < width; ++x) {
                    const double dx = (x - cx) / hx, dy = (y - cy) / hy;
                    // With a 0 to 9 box on both axes, pixel 2,2 has dx = dy = -0.5: the ellipse
                    // sum is 0.5, so it is in, while the diamond sum is 1.0, so it is out.
                    const bool in = maskKind == 2 ? dx * dx + dy * dy < 1.0 : std::fabs(dx) + std::fabs(dy) < 1.0;
                    if (in) set(x, y);
                }
        }
    }
    if (other)
        for (size_t i = 0; i < target.size() && i < other->size(); ++i) target[i] = static_cast<uint8_t>(target[i] | (*other)[i]);
}

void CSprite::BuildPreciseMasks()
{
    FreeMasks();
    // Only bitmap sprites that hold their own pixels and are both precise and transparent get
    // masks here; the others end with none, as the old set is already freed.
    if (!precise || !transparent || kind != SPRITE_KIND_BITMAP || frames < 1 || HasForeignFrames() || bitmaps.empty()) return;
    const size_t size = width > 0 && height > 0 ? static_cast<size_t>(MaskStride()) * static_cast<size_t>(height) : 0;
    masks.assign(static_cast<size_t>(frames), std::vector<uint8_t>(size, 0));
    for (int32_t i = 0; i < frames; ++i) {
        // A frame without a bitmap still gets a mask, all clear, so masks stays indexed by frame
        // number.
        const CBitmap32* b = i < static_cast<int32_t>(bitmaps.size()) ? &bitmaps[static_cast<size_t>(i)] : nullptr;
        BuildMask(nullptr, masks[static_cast<size_t>(i)], b, 0);
    }
    runtimeMasksBuilt = true;
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, float left, float top, float right, float bottom, int32_t maskKind,
                               uint32_t tolerance)
{
    if (kind == SPRITE_KIND_VECTOR || kind == SPRITE_KIND_SKELETON) return;
    FreeMasks();
    if (HasForeignFrames()) return;
    bboxMode = mode;
    if (mode == 1) {
        bboxLeft = 0, bboxTop = 0, bboxRight = static_cast<float>(width - 1), bboxBottom = static_cast<float>(height - 1);
    } else if (mode == 2) {
        // The upper limit is held at 0 or more because std::clamp is undefined when its high bound
        // is below its low one, as it would be for a sprite of zero width or height.
        auto clamp = [](float v, int32_t hi) { return std::clamp(v, 0.0f, static_cast<float>(std::max(hi, 0))); };
        bboxLeft = clamp(left, width - 1), bboxRight = clamp(right, width - 1);
        bboxTop = clamp(top, height - 1), bboxBottom = clamp(bottom, height - 1);
    } else if (mode == 0) {
        constexpr float kBig = 3.4028235e38f;
        float l = kBig, t = kBig, r = -kBig, b = -kBig;
        // The tolerance sits in the top byte and alpha must exceed it: 0x80000000 gives 128, so a
        // pixel of alpha 128 is ignored and one of 129 widens the box.
        const uint32_t limit = tolerance >> 24;
        for (int32_t i = 0; i < frames && i < static_cast<int32_t>(bitmaps.size()); ++i) {
            const CBitmap32& bm = bitmaps[static_cast<size_t>(i)];
            int32_t bytes = 0;
            const uint8_t* px = bm.GetData(&bytes);
            int32_t minx = INT32_MAX, miny = INT32_MAX, maxx = -1, maxy = -1;
            for (int32_t y = 0; y < bm.GetHeight(); ++y)
                for (int32_t x = 0; x < bm.GetWidth(); ++x) {
                    const uint8_t a = px[(static_cast<size_t>(y) * static_cast<size_t>(bm.GetWidth()) + static_cast<size_t>(x)) * 4 + 3];
                    if (a > limit) {
                        l = std::min(l, float(x)), t = std::min(t, float(y)), r = std::max(r, float(x)), b = std::max(b, float(y));
                    }
                    // The trim limits ignore the tolerance and count any non-zero alpha, so faint
                    // pixels left out of the collision box still belong to the drawn area.
                    if (a != 0) minx = std::min(minx, x), miny = std::min(miny, y), maxx = std::max(maxx, x), maxy = std::max(maxy, y);
                }
            // Owned entries shrink to the visible part of their frame.
            if (FramesOwned() && i < static_cast<int32_t>(ownedEntries.size())) {
                TexturePageEntry& e = *ownedEntries[static_cast<size_t>(i)];
                if (maxx < 0) {
                    e.xOffset = 0, e.yOffset = 0, e.cropWidth = 1, e.cropHeight = 1;
                } else {
                    e.x = static_cast<int16_t>(e.x + minx), e.xOffset = static_cast<int16_t>(minx);
                    // Both limits are inclusive, hence the added one: visible columns 4 to 11 make
                    // a width of 8.
                    e.width = e.cropWidth = static_cast<int16_t>(maxx - minx + 1);
                    e.y = static_cast<int16_t>(e.y + miny), e.yOffset = static_cast<int16_t>(miny);
                    e.height = e.cropHeight = static_cast<int16_t>(maxy - miny + 1);
                }
            }
        }
        // l still holds its start value when no pixel passed the tolerance; the box then falls to
        // zero instead of keeping the huge start values.
        if (l == kBig || frames == 0) l = t = r = b = 0;
        bboxLeft = l, bboxTop = t, bboxRight = r, bboxBottom = b;
    }
    ComputeCullRadius();
    // Kind 1 collides by the box alone, so it ends here with no masks.
    if (maskKind == 1) return;
    const size_t size = width > 0 && height > 0 ? static_cast<size_t>(MaskStride()) * static_cast<size_t>(height) : 0;
    masks.assign(static_cast<size_t>(std::max(frames, 0)), std::vector<uint8_t>(size, 0));
    for (int32_t i = 0; i < frames; ++i) {
        const CBitmap32* b = i < static_cast<int32_t>(bitmaps.size()) ? &bitmaps[static_cast<size_t>(i)] : nullptr;
        const std::vector<uint8_t>* other = separate || i == 0 ? nullptr : &masks[0];
        BuildMask(other, masks[static_cast<size_t>(i)], b, maskKind);
    }
    runtimeMasksBuilt = true;
}

SpriteRect CSprite::GetScaledBBox(float sx, float sy, bool legacy) const
{
    const float e = legacy ? 1.0f : 0.0f;
    // The inclusive right and bottom edges become exclusive ones before scaling: a box from 0 to
    // 31 with origin 16 and scale 2 gives -32 to 32. The legacy form takes one off at the end,
    // giving 31.
    float l = bboxLeft, t = bboxTop, r = bboxRight + 1, b = bboxBottom + 1;
    const float ax = std::fabs(sx), ay = std::fabs(sy);
    SpriteRect out;
    if (NineSliceEnabled()) {
        // Borders keep their size; the middle stretches to fill the drawn size.
        auto axis = [](float u, float size, float lo, float hi, float drawn) {
            float G, F;
            if (lo > drawn) {
                G = 0, F = drawn;
            } else {
                // G is the stretched length of the middle and F where it starts. For size 30,
                // borders of 10 and a drawn size of 60, G is 40 and F is 10, so u = 15 maps to 5 /
                // 10 * 40 + 10 = 30, and u = 30 maps to 60.
                G = drawn >= lo + hi ? drawn - (hi + lo) : 0;
                F = lo;
            }
            float m;
            if (u <= lo) m = u;
            else if (u >= size - hi) m = u - (size - hi) + G + F;
            else m = (size - hi - lo) != 0 ? (u - lo) / (size - hi - lo) * G + F : F;
            // When the borders alone exceed the drawn size, the far one would run past it, so the
            // result is capped: drawn at 15, the same u = 30 comes to 20 and is cut to 15.
            return std::min(m, drawn);
        };
        const CNineSliceData& n = *nineSlice;
        const float E = static_cast<float>(width) * ax, I = static_cast<float>(height) * ay;
        const float W = static_cast<float>(width), H = static_cast<float>(height);
        out.left = axis(l, W, float(n.left), float(n.right), E) - static_cast<float>(xoffset) * ax;
        out.right = axis(r, W, float(n.left), float(n.right), E) - static_cast<float>(xoffset) * ax;
        out.top = axis(t, H, float(n.top), float(n.bottom), I) - static_cast<float>(yoffset) * ay;
        out.bottom = axis(b, H, float(n.top), float(n.bottom), I) - static_cast<float>(yoffset) * ay;
    } else {
        out.left = (l - static_cast<float>(xoffset)) * ax, out.right = (r - static_cast<float>(xoffset)) * ax;
        out.top = (t - static_cast<float>(yoffset)) * ay, out.bottom = (b - static_cast<float>(yoffset)) * ay;
    }
    if (sx < 0) out.left = -out.left, out.right = -out.right;
    if (sy < 0) out.top = -out.top, out.bottom = -out.bottom;
    // Mirroring by a negative scale turns the edges round, so they are swapped back to keep left
    // <= right and top <= bottom. This comes before the legacy step, which must shorten the true
    // right and bottom.
    if (out.left > out.right) std::swap(out.left, out.right);
    if (out.top > out.bottom) std::swap(out.top, out.bottom);
    out.right -= e, out.bottom -= e;
    return out;
}
