// Vector sprites: the bounds-checked reader of the vector data block (with its ramp and bitmap
// textures and masks), loading into a sprite from the game data or a ".qzs" file, and drawing a
// frame's placed shapes with their fills, outlines and anti-aliasing fringe.
#include "gfx/vector_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/matrix.h"
#include "data/file_paths.h"
#include "data/zlib_stream.h"
#include "gfx/draw_state.h"
#include "gfx/gpu_device.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/image_decode.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"

namespace {

// Turns a block of vector shape data into triangles in two stages. VectorData_Read walks the block
// with a Reader whose first failure sticks, and makes gradient and bitmap textures once everything
// has read well; CSprite::LoadVectorData then takes the result over with its size, masks and
// bounds. DrawVectorFrame builds the transform and tint, walks a frame's placements with a stencil
// count for nested clips, and hands items to DrawShape, whose triangles reach the vertex batch
// through Emitter. Stored coordinates are 20 to the pixel, which kTwip undoes. Drawing changes
// render and sampler state and puts it back at the end.
constexpr float kTwip = 0.05f;
constexpr uint32_t kMaxCount = 1u << 24;  // no count of the block is larger (nor could it fit)

// A forward reader that refuses to step past the block.
class Reader {
public:
    // The block is borrowed: it must outlive the reader and the pointers that Bytes hands out.
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool Ok() const { return ok_; }
    void Fail(const char* why)
    {
        // Keeps the first reason, because the reads after it fail as a consequence and would hide
        // the cause.
        if (ok_) why_ = why;
        ok_ = false;
    }
    const char* Why() const { return why_; }
    uint32_t U32()
    {
        // After a failure this gives 0 without moving, so parsing code may read several fields in
        // a row and test Ok once before relying on them.
        if (!Need(4)) return 0;
        uint32_t v;
        std::memcpy(&v, p_, 4);
        p_ += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32()
    {
        const uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, 4);
        // Infinities and NaN become 0 so that they cannot spread through matrices and bounds.
        return std::isfinite(f) ? f : 0.0f;
    }
    // Stored in 32 bits and kept in 16, so 65537 becomes 1. Emitter checks the indexes against the
    // point count before use.
    uint16_t Index() { return static_cast<uint16_t>(U32() & 0xFFFF); }
    // A count that the rest of the block can hold at `each` bytes per entry.
    uint32_t Count(size_t each)
    {
        // Keeps a corrupt count from causing a huge allocation. With 40 bytes left and 12 bytes
        // per entry, 3 passes (36) and 4 fails (48). The product is formed in 64 bits so that it
        // cannot wrap.
        const uint32_t n = U32();
        if (!ok_) return 0;
        if (n > kMaxCount || (each > 0 && static_cast<uint64_t>(n) * each > static_cast<uint64_t>(end_ - p_))) {
            Fail("a count runs past the end of the block");
            return 0;
        }
        return n;
    }
    const uint8_t* Bytes(size_t n)
    {
        // The result points into the block without a copy; it is null after a failure or when
        // fewer than n bytes remain.
        if (!Need(n)) return nullptr;
        const uint8_t* at = p_;
        p_ += n;
        return at;
    }
    void Align(size_t n)
    {
        // Byte runs are padded to a multiple of 4: n = 10 gives a pad of 2, and for n = 8 the
        // outer % 4 turns 4 into 0.
        const size_t pad = (4 - n % 4) % 4;
        Bytes(pad);
    }

private:
    bool Need(size_t n)
    {
        // Compares with the bytes that remain instead of forming p_ + n, which could run past the
        // valid pointer range.
        if (!ok_ || static_cast<size_t>(end_ - p_) < n) {
            Fail("the block ends early");
            return false;
        }
        return true;
    }
    const uint8_t* p_;
    const uint8_t* end_;
    bool ok_ = true;
    const char* why_ = "";
};

void ReadMatrix(Reader& r, float m[6])
{
    // A stored matrix takes nine words, 36 bytes. Six are kept; the last three are read past to
    // stay in step with the next field.
    for (int i = 0; i < 6; ++i) m[i] = r.F32();
    r.U32(), r.U32(), r.U32();
}

void ReadFloats(Reader& r, uint32_t pairs, std::vector<float>& out)
{
    // The callers pass a number that went through Count, which bounds this allocation by the size
    // of the block.
    out.resize(static_cast<size_t>(pairs) * 2);
    for (float& f : out) f = r.F32();
}
void ReadIndices(Reader& r, uint32_t n, std::vector<uint16_t>& out)
{
    out.resize(n);
    for (uint16_t& i : out) i = r.Index();
}

// A bitmap item's image blocks, decoded once the block reads whole.
struct PendingBitmap {
    size_t item;
    int32_t imageKind, width, height;
    // These point into the block being read, with lengths in na, nb and nc. What each run holds
    // depends on imageKind, as DecodeBitmap shows.
    const uint8_t *a, *b, *c;
    uint32_t na, nb, nc;
};

// Gives an empty block for an unknown kind or for raw data too short for its stated size. The raw
// kinds compare size and byte count before allocating, which keeps their copy loops inside the
// data.
PixelBlock DecodeBitmap(const PendingBitmap& p, const uint8_t* tables, uint32_t tableLength)
{
    switch (p.imageKind) {
        case 0: {
            // The table bytes shared by the whole block go in front of this image's own, since a
            // JPEG decoder needs its tables before the picture data.
            std::vector<uint8_t> joined(tables, tables + tableLength);
            joined.insert(joined.end(), p.a, p.a + p.na);
            return ReadJPEG(joined.data(), joined.size());
        }
        case 1: return ReadJPEG(p.a, p.na);
        case 2: {
            PixelBlock img = ReadJPEG(p.a, p.na);
            // Fewer than four bytes cannot hold the length word of the alpha data, so the image
            // stays as decoded.
            if (!img || p.nb < 4) return img;
            uint32_t n;
            std::memcpy(&n, p.b, 4);
            std::vector<uint8_t> alpha;
            // The length word is capped at the bytes that follow it. The callback asks to stop
            // once there is more than one alpha byte per pixel, so a small stream cannot grow
            // without bound.
            Zlib_Inflate(p.b + 4, std::min<uint32_t>(n, p.nb - 4), [&](const uint8_t* d, size_t k) {
                alpha.insert(alpha.end(), d, d + k);
                return alpha.size() <= img.ByteSize() / 4;
            });
            // Alpha may come up short or long. The smaller count is applied, and pixels beyond it
            // keep the alpha they were decoded with.
            const size_t count = std::min(alpha.size(), img.ByteSize() / 4);
            for (size_t i = 0; i < count; ++i) img.pixels[i * 4 + 3] = alpha[i];
            return img;
        }
        case 3: return PNG_LoadFromMemory(p.a, p.na, false);
        case 4: return ReadGIF(p.a, p.na, false);
        case 5:
        case 8: {
            if (p.width <= 0 || p.height <= 0 || p.width > kImageMaxSide || p.height > kImageMaxSide) return {};
            // Rows of palette indexes are padded to four bytes: a width of 5 gives (5 + 3) & ~3 =
            // 8.
            const size_t stride = (static_cast<size_t>(p.width) + 3) & ~size_t{3};
            if (stride * static_cast<size_t>(p.height) > p.na) return {};
            PixelBlock img = PixelBlock::Allocate(p.width, p.height);
            if (!img) return {};
            const uint32_t entries = p.nc / 4;
            for (int32_t y = 0; y < p.height; ++y)
                for (int32_t x = 0; x < p.width; ++x) {
                    const uint8_t i = p.a[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
                    uint8_t* o = &img.pixels[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4];
                    // An index beyond the palette gives transparent black instead of a read past
                    // p.c. Without a palette, entries is 0 and each pixel goes this way.
                    if (i >= entries) {
                        std::memset(o, 0, 4);
                        continue;
                    }
                    const uint8_t* e = p.c + static_cast<size_t>(i) * 4;
                    // Palette entries are stored blue, green, red, alpha, while the pixel block is
                    // red first, so two bytes swap places.
                    o[0] = e[2], o[1] = e[1], o[2] = e[0], o[3] = e[3];
                }
            return img;
        }
        case 6:
        case 7:
        case 9: {
            if (p.width <= 0 || p.height <= 0 || p.width > kImageMaxSide || p.height > kImageMaxSide) return {};
            const size_t n = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
            // Four bytes per pixel without row padding, so the whole image can be checked and
            // copied as one run.
            if (n * 4 > p.na) return {};
            PixelBlock img = PixelBlock::Allocate(p.width, p.height);
            if (!img) return {};
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* s = p.a + i * 4;
                img.pixels[i * 4] = s[2], img.pixels[i * 4 + 1] = s[1], img.pixels[i * 4 + 2] = s[0], img.pixels[i * 4 + 3] = s[3];
            }
            return img;
        }
        default: return {};
    }
}

int32_t RampTexture(const VectorFillStyle& g)
{
    // Kind 0 becomes a strip with one texel for each ratio, and the other kind a 64 x 64 disc.
    // Both byte counts equal width x height x 4, which makes GR_Texture_Create take the texels as
    // raw RGBA.
    if (g.gradientKind == 0) {
        std::vector<uint32_t> texels(256);
        for (int32_t i = 0; i < 256; ++i) texels[static_cast<size_t>(i)] = VectorGradient_Lookup(g, i);
        return GR_Texture_Create(256, 1, reinterpret_cast<const uint8_t*>(texels.data()), 256 * 4);
    }
    std::vector<uint32_t> texels(64 * 64);
    for (int32_t r = 0; r < 64; ++r)
        for (int32_t c = 0; c < 64; ++c) {
            // Distance from texel (31, 31), scaled so that a radius of 31 is ratio 255. Column 46
            // in row 31 gives 15 / 31 * 255 = 123; the corner (0, 0) gives 360, which the lookup
            // clamps to 255.
            const double dx = c - 31, dy = r - 31;
            const auto t = static_cast<int32_t>(std::sqrt(dx * dx + dy * dy) / 31.0 * 255.0);
            texels[static_cast<size_t>(r) * 64 + static_cast<size_t>(c)] = VectorGradient_Lookup(g, t);
        }
    return GR_Texture_Create(64, 64, reinterpret_cast<const uint8_t*>(texels.data()), 64 * 64 * 4);
}

}  // namespace

// The data owns the texture rows made for it, so they go back to the table here. An id below 0
// marks an item or fill without one. The table ties this to the main thread.
VectorData::~VectorData()
{
    for (VectorItem& item : items) {
        if (item.texture >= 0) GR_Texture_Free(item.texture);
        for (VectorStyleGroup& g : item.groups)
            for (VectorFillStyle& f : g.fills)
                if (f.texture >= 0) GR_Texture_Free(f.texture);
    }
}

uint32_t VectorGradient_Lookup(const VectorFillStyle& g, int32_t ratio)
{
    ratio = std::clamp(ratio, 0, 255);
    if (g.stops.empty()) return 0;
    // Ratios before the first stop take its colour and ratios after the last take the last one's.
    // In between, the search ends with r0 <= ratio <= r1, which keeps t in 0..256 even when stops
    // are out of order.
    if (ratio < g.stops[0].first) return g.stops[0].second;
    size_t i = 1;
    while (i < g.stops.size() && g.stops[i].first < ratio) ++i;
    if (i >= g.stops.size()) return g.stops.back().second;
    const auto [r0, c0] = g.stops[i - 1];
    const auto [r1, c1] = g.stops[i];
    // Stop ratios are any 32-bit words of the data: the difference and the product take 64 bits.
    const auto t = static_cast<int32_t>(r1 == r0 ? 0 : ((int64_t{ratio} - r0) * 256) / (int64_t{r1} - r0));
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        // For one channel: stops at 0 (value 0) and 255 (value 200) with ratio 51 give t = 51 *
        // 256 / 255 = 51 and v = 200 * 51 / 256 = 39. At t = 256 the first stop drops out and the
        // second's value is exact.
        const int32_t a = static_cast<int32_t>((c0 >> (8 * k)) & 0xFF), b = static_cast<int32_t>((c1 >> (8 * k)) & 0xFF);
        const int32_t v = (b * t) / 256 + (a * (256 - t)) / 256;
        out |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << (8 * k);
    }
    return out;
}

// Parses in one forward pass, then makes the textures. On failure the items are cleared, but out
// may still hold frames and masks read so far, so the caller has to drop it. The data must stay
// valid during the call, because bitmaps are decoded from pointers into it.
bool VectorData_Read(const uint8_t* data, size_t size, VectorData* out, std::string* error)
{
    if (!data) return false;
    Reader r(data, size);
    VectorData& v = *out;
    const uint32_t head = r.U32();
    // The top bit says that a version word follows; without it the version is 4. The other 31 bits
    // are the length of the shared JPEG tables: 0x8000000A means a version word, then 10 table
    // bytes and 2 of padding.
    uint32_t tableLength = head & 0x7FFFFFFF;
    v.version = (head & 0x80000000u) ? r.I32() : 4;
    const uint8_t* tables = tableLength ? r.Bytes(tableLength) : nullptr;
    if (tableLength) r.Align(tableLength);
    std::vector<PendingBitmap> bitmaps;
    // An item takes at least eight bytes, its kind and its id.
    const uint32_t itemCount = r.Count(8);
    v.items.resize(itemCount);
    for (uint32_t i = 0; i < itemCount && r.Ok(); ++i) {
        VectorItem& item = v.items[i];
        item.kind = r.I32();
        item.id = r.I32();
        if (item.kind == 1) {
            for (int k = 0; k < 4; ++k) r.U32();
            item.groups.resize(r.Count(12));
            for (VectorStyleGroup& g : item.groups) {
                const uint32_t nf = r.Count(4), ns = r.Count(4), nk = r.Count(4);
                // A failed read leaves the counts at 0. This ends the groups, and the test in the
                // item loop then ends the items.
                if (!r.Ok()) break;
                g.fills.resize(nf);
                for (VectorFillStyle& f : g.fills) {
                    f.type = r.I32();
                    if (f.type == 1) {
                        f.colour = r.U32();
                    } else if (f.type == 2) {
                        f.gradientKind = r.I32();
                        if (v.version >= 8) f.frameIndex = r.I32();
                        ReadMatrix(r, f.matrix);
                        const uint32_t c = r.Count(8);
                        f.stops.resize(c);
                        for (auto& s : f.stops) s.first = r.I32(), s.second = r.U32();
                    } else if (f.type == 3) {
                        f.fillKind = r.I32();
                        const int32_t id = r.I32();
                        ReadMatrix(r, f.matrix);
                        // Resolves the id to an item index among the items read so far, so a
                        // bitmap has to come before the shapes that use it. With duplicate ids the
                        // first one wins.
                        for (uint32_t k = 0; k < i; ++k)
                            if (v.items[k].id == id) {
                                f.bitmap = static_cast<int32_t>(k);
                                break;
                            }
                    }
                }
                g.lines.resize(ns);
                for (uint32_t& c : g.lines) c = r.U32();
                g.subshapes.resize(nk);
                for (VectorSubshape& s : g.subshapes) {
                    r.U32();
                    s.fill = r.I32(), s.line = r.I32();
                    // The counts stand together before the arrays, and the reads below must keep
                    // this order. The sizes are those of stored entries: 8 bytes for a point or an
                    // edge, 12 for a triangle of three index words.
                    const uint32_t P = r.Count(8), E = r.Count(8), T = r.Count(12), LP = r.Count(8), LT = r.Count(12);
                    // Fringe data exists from version 5 for fills and from version 6 for outlines.
                    // Counts of 0 make the matching reads below do nothing for older data.
                    const uint32_t AE = v.version >= 5 ? r.Count(8) : 0, AV = v.version >= 5 ? r.Count(8) : 0;
                    const uint32_t LAE = v.version >= 6 ? r.Count(8) : 0, LAV = v.version >= 6 ? r.Count(8) : 0;
                    ReadFloats(r, P, s.points);
                    // These edges are read to stay in step with the block and then dropped.
                    std::vector<uint16_t> edges;
                    ReadIndices(r, E * 2, edges);
                    ReadIndices(r, T * 3, s.triangles);
                    ReadFloats(r, LP, s.linePoints);
                    ReadIndices(r, LT * 3, s.lineTriangles);
                    ReadIndices(r, AE * 2, s.aaEdges);
                    ReadFloats(r, AV, s.aaVectors);
                    ReadIndices(r, LAE * 2, s.lineAaEdges);
                    ReadFloats(r, LAV, s.lineAaVectors);
                    if (!r.Ok()) break;
                }
            }
        } else if (item.kind == 2) {
            // A braced list is evaluated left to right, so the kind, width and height are read in
            // their stored order; function arguments would not promise that.
            PendingBitmap p{i, r.I32(), r.I32(), r.I32(), nullptr, nullptr, nullptr, 0, 0, 0};
            item.width = p.width, item.height = p.height;
            // From version 8 a bitmap names a sprite frame and no image bytes follow, so nothing
            // is queued for decoding.
            if (v.version >= 8) {
                item.frameIndex = r.I32();
            } else {
                p.na = r.U32(), p.nb = r.U32(), p.nc = r.U32();
                // Summed in 64 bits so that three large lengths cannot wrap to a small total. The
                // padding belongs to the sum: lengths 5, 6 and 2 make 13 and take 3 bytes of
                // padding.
                const uint64_t total = uint64_t{p.na} + p.nb + p.nc;
                if (total > size) r.Fail("a bitmap runs past the end of the block");
                p.a = r.Bytes(p.na), p.b = r.Bytes(p.nb), p.c = r.Bytes(p.nc);
                r.Align(static_cast<size_t>(total % 4));
                if (r.Ok()) bitmaps.push_back(p);
            }
        }
    }
    // The frame table.
    r.U32();
    const uint32_t frameCount = r.Count(20);
    v.xmin = r.F32() * kTwip, v.xmax = r.F32() * kTwip, v.ymin = r.F32() * kTwip, v.ymax = r.F32() * kTwip;
    const uint32_t maskCount = r.Count(4);
    v.maskWidth = r.I32(), v.maskHeight = r.I32();
    if (maskCount > 0 && (v.maskWidth <= 0 || v.maskHeight <= 0 || v.maskWidth > kImageMaxSide || v.maskHeight > kImageMaxSide))
        r.Fail("collision masks of a bad size");
    v.frames.resize(frameCount);
    for (VectorFrame& f : v.frames) {
        // One placement is 25 words: 4 of head, 8 of colour, 4 read past and 9 of matrix.
        const uint32_t n = r.Count(100);
        f.xmin = r.F32() * kTwip, f.xmax = r.F32() * kTwip, f.ymin = r.F32() * kTwip, f.ymax = r.F32() * kTwip;
        f.placements.resize(n);
        for (VectorPlacement& p : f.placements) {
            p.present = r.U32() != 0;
            p.item = r.I32(), p.depth = r.I32(), p.clipDepth = r.I32();
            int32_t mul[4], add[4];
            for (int32_t& m : mul) m = r.I32();
            for (int32_t& a : add) a = r.I32();
            // Stored blue, green, red, alpha; kept in colour-word order.
            p.multiply[0] = mul[2], p.multiply[1] = mul[1], p.multiply[2] = mul[0], p.multiply[3] = mul[3];
            p.add[0] = add[2], p.add[1] = add[1], p.add[2] = add[0], p.add[3] = add[3];
            for (int k = 0; k < 4; ++k) r.F32();
            ReadMatrix(r, p.matrix);
        }
        if (!r.Ok()) break;
    }
    // The width is checked only when there are masks: without them it may be anything.
    const bool masks = r.Ok() && maskCount > 0;
    // Mask rows are whole bytes: a width of 10 gives (10 + 7) / 8 = 2.
    const size_t stride = masks ? static_cast<size_t>((v.maskWidth + 7) / 8) : 0;
    v.masks.resize(masks ? maskCount : 0);
    for (std::vector<uint8_t>& m : v.masks) {
        const uint32_t n = r.Count(1);
        const uint8_t* runs = r.Bytes(n);
        r.Align(n);
        if (!r.Ok()) break;
        // Starts clear, so runs that end early leave the remaining pixels off.
        m.assign(stride * static_cast<size_t>(v.maskHeight), 0);
        const size_t pixels = static_cast<size_t>(v.maskWidth) * static_cast<size_t>(v.maskHeight);
        size_t at = 0;
        // Each byte is a run: the top bit tells whether its pixels are set and the low seven bits
        // hold the length less one, so 0x83 sets 4 pixels and 0x03 skips 4. Runs continue across
        // row ends, and both loops stop at the last pixel.
        for (uint32_t k = 0; k < n && at < pixels; ++k) {
            const bool on = (runs[k] & 0x80) != 0;
            for (size_t len = (runs[k] & 0x7F) + 1u; len > 0 && at < pixels; --len, ++at) {
                if (!on) continue;
                const size_t x = at % static_cast<size_t>(v.maskWidth), y = at / static_cast<size_t>(v.maskWidth);
                // The leftmost pixel of a byte is its highest bit: x = 10 sets 0x80 >> 2 = 0x20 in
                // byte 1.
                m[y * stride + x / 8] = static_cast<uint8_t>(m[y * stride + x / 8] | (0x80 >> (x & 7)));
            }
        }
    }
    if (!r.Ok()) {
        if (error) *error = r.Why();
        v.items.clear();  // nothing made textures yet
        return false;
    }
    // The block read whole: ramps and bitmaps become textures.
    for (VectorItem& item : v.items)
        for (VectorStyleGroup& g : item.groups)
            for (VectorFillStyle& f : g.fills)
                if (f.type == 2 && (f.gradientKind == 0 || f.gradientKind == 1)) f.texture = RampTexture(f);
    for (const PendingBitmap& p : bitmaps) {
        const PixelBlock img = DecodeBitmap(p, tables, tableLength);
        // A bitmap that cannot be decoded does not fail the sprite: its item keeps the stated size
        // and gets no texture here.
        if (!img) continue;
        VectorItem& item = v.items[p.item];
        item.texture = GR_Texture_Create(img.width, img.height, img.pixels.get(), static_cast<uint32_t>(img.ByteSize()));
        item.width = img.width, item.height = img.height;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Loading into a sprite

bool CSprite::LoadVectorData(const uint8_t* data, size_t size, int32_t ox, int32_t oy)
{
    if (!data) return false;
    // Built aside and moved in as the last step, so malformed data leaves the sprite as it was.
    auto v = std::make_unique<VectorData>();
    std::string why;
    if (!VectorData_Read(data, size, v.get(), &why)) {
        OutputConsole->Output("Vector sprite data is malformed: %s\n", why.c_str());
        return false;
    }
    // Without masks the size comes from the far edges of the bounds, and a run-time sprite turns
    // precise collision off. With masks the size is theirs, and a run-time sprite turns it on. A
    // sprite from the game data keeps its own flag either way.
    if (v->masks.empty()) {
        width = static_cast<int32_t>(v->xmax), height = static_cast<int32_t>(v->ymax);
        if (!fromGameData) precise = false;
    } else {
        width = v->maskWidth, height = v->maskHeight;
        if (!fromGameData) precise = true;
        FreeMasks();
        if (precise) {
            // Copied, so the sprite's masks do not depend on the vector data staying in place.
            masks = v->masks;
            runtimeMasksBuilt = true;
        }
    }
    // A game-data sprite without precise collision keeps the box and origin it already has.
    if (!fromGameData || precise) {
        if (!fromGameData) bboxMode = 0, preload = true;
        bboxLeft = v->xmin, bboxTop = v->ymin, bboxRight = v->xmax, bboxBottom = v->ymax;
        xoffset = ox, yoffset = oy;
    }
    frames = static_cast<int32_t>(v->frames.size());
    transparent = true;
    // The cull radius is the distance from the origin to the farthest corner of the box: 0..30 by
    // 0..40 with the origin at (0, 0) gives 50.
    float r = 0;
    for (float cx : {bboxLeft, bboxRight})
        for (float cy : {bboxTop, bboxBottom}) {
            const float dx = cx - static_cast<float>(xoffset), dy = cy - static_cast<float>(yoffset);
            r = std::max(r, std::sqrt(dx * dx + dy * dy));
        }
    // 2147483520 is the largest float below 2^31. Converting a float beyond the int32_t range is
    // undefined, so larger radii become INT32_MAX.
    cullRadius = r < 2147483520.0f ? static_cast<int32_t>(r) : INT32_MAX;
    vector = std::move(v);
    return true;
}

bool CSprite::LoadVectorFile(const char* name, int32_t ox, int32_t oy)
{
    std::string bytes;
    bool read = false;
    // A save-area file hides one of the same name in the game folder: once it exists, a failed
    // read does not go on to the other.
    if (LoadSave_SaveFileExists(name)) read = LoadSave_ReadSaveFile(name, &bytes);
    else if (File_ExistsInGameFolder(name)) read = LoadSave_ReadBundleFile(name, &bytes);
    if (!read) return false;
    const bool ok = LoadVectorData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ox, oy);
    // Set after success, so a failed load leaves the sprite's kind alone.
    if (ok) kind = SPRITE_KIND_VECTOR;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

// A 2D affine map for row vectors: x' = m00 x + m10 y + m30, y' = m01 x + m11 y + m31.
struct Affine {
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1, m30 = 0, m31 = 0;
    // The data holds two rows of three, x' = d0 x + d1 y + d2 and y' = d3 x + d4 y + d5, so the
    // elements are reordered for row vectors.
    static Affine FromData(const float d[6]) { return {d[0], d[3], d[1], d[4], d[2], d[5]}; }
    static Affine Translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Affine Scale(float x, float y) { return {x, 0, 0, y, 0, 0}; }
    // this, then b.
    Affine Then(const Affine& b) const
    {
        // Order matters: Translate(2, 0).Then(Scale(3, 3)) gives x' = 3x + 6, while scaling first
        // gives 3x + 2.
        return {m00 * b.m00 + m01 * b.m10, m00 * b.m01 + m01 * b.m11, m10 * b.m00 + m11 * b.m10,
                m10 * b.m01 + m11 * b.m11, m30 * b.m00 + m31 * b.m10 + b.m30, m30 * b.m01 + m31 * b.m11 + b.m31};
    }
    void Apply(float x, float y, float* ox, float* oy) const { *ox = m00 * x + m10 * y + m30, *oy = m01 * x + m11 * y + m31; }
    // For offsets: with the translation included, a fringe vector would be moved as if it were a
    // point.
    void ApplyVector(float x, float y, float* ox, float* oy) const { *ox = m00 * x + m10 * y, *oy = m01 * x + m11 * y; }
};

struct Tint {
    int32_t inside[4], outer[4];  // the draw colour and alpha; the outer one has alpha 0
};

// Works channel by channel with 256 standing for one. A channel of 255 under a tint of 255 gives
// 255 * 255 >> 8 = 254; a placement multiply of 128 and an add of 10 then give 127 + 10 = 137. The
// clamp keeps a channel from spilling into its neighbour.
uint32_t SolidColour(uint32_t c, const int32_t mul[4], const VectorPlacement& p)
{
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        int32_t v = (static_cast<int32_t>((c >> (8 * k)) & 0xFF) * mul[k]) >> 8;
        v = ((v * p.multiply[k]) >> 8) + p.add[k];
        out |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << (8 * k);
    }
    return out;
}
// The placement's colour change and the tint without a fill colour, which the texture supplies.
// With the outer tint, the alpha that remains is the placement's add.
uint32_t TexturedColour(const int32_t mul[4], const VectorPlacement& p)
{
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) out |= static_cast<uint32_t>(std::clamp(((p.multiply[k] * mul[k]) >> 8) + p.add[k], 0, 255)) << (8 * k);
    return out;
}

constexpr int32_t kMaxTriangles = kVertexBuilderMaxBatchVertices / 3;

// Emits triangles (index triples into pts) and fringe quads (edge pairs of pts and the outer
// points) in chunks the batch takes. `uv` maps an untransformed point to texture coordinates;
// null draws untextured.
struct Emitter {
    D3DTexture* texture;
    const Affine* uv;
    float z;
    // The position is the transformed point, while texture coordinates come from the untransformed
    // one, because uv maps shape units. The vertex type picks the layout at compile time.
    template <class Vertex>
    void Put(Vertex* v, float x, float y, float sx, float sy, uint32_t colour) const
    {
        if constexpr (std::is_same_v<Vertex, VertexTextured>) {
            float u = 0, w = 0;
            if (uv) uv->Apply(sx, sy, &u, &w);
            *v = VertexTextured{u, w, colour, x, y, z};
        } else {
            *v = VertexColour{x, y, z, colour};
        }
    }
    // src runs parallel to pts and srcOuter to outer, so one index serves both spaces. Index lists
    // are filtered before any space is taken, since the vertex count of a chunk must be known when
    // it is requested. Returns the number of triangles emitted.
    template <class Vertex>
    int32_t Draw(const std::vector<float>& src, const std::vector<float>& pts, const std::vector<float>& outer,
                 const std::vector<float>& srcOuter, const std::vector<uint16_t>& edges, const std::vector<uint16_t>& tris,
                 uint32_t inside, uint32_t outside) const
    {
        const int32_t format = std::is_same_v<Vertex, VertexTextured> ? VERTEX_FORMAT_TEXTURED : VERTEX_FORMAT_COLOUR;
        const size_t n = pts.size() / 2, no = outer.size() / 2;
        int32_t emitted = 0;
        // Fringe: (P[i0], P[i1], A[i0]) and (A[i0], P[i1], A[i1]) per edge whose points all exist.
        std::vector<uint16_t> good;
        for (size_t e = 0; e + 1 < edges.size(); e += 2)
            if (edges[e] < n && edges[e + 1] < n && edges[e] < no && edges[e + 1] < no) good.push_back(edges[e]), good.push_back(edges[e + 1]);
        // An edge makes two triangles, so a chunk takes half the triangle limit in edges; good
        // holds two indexes per edge, hence the factor 2.
        for (size_t at = 0; at < good.size(); at += 2 * static_cast<size_t>(kMaxTriangles / 2)) {
            const size_t count = std::min(good.size() - at, 2 * static_cast<size_t>(kMaxTriangles / 2)) / 2;
            auto* v = static_cast<Vertex*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, texture, format, static_cast<int32_t>(count * 6)));
            for (size_t k = 0; k < count; ++k) {
                const size_t i0 = good[at + 2 * k], i1 = good[at + 2 * k + 1];
                // Inner corners take the inside colour and outer corners the outside one;
                // interpolation between them makes the soft edge.
                Put(v++, pts[i0 * 2], pts[i0 * 2 + 1], src[i0 * 2], src[i0 * 2 + 1], inside);
                Put(v++, pts[i1 * 2], pts[i1 * 2 + 1], src[i1 * 2], src[i1 * 2 + 1], inside);
                Put(v++, outer[i0 * 2], outer[i0 * 2 + 1], srcOuter[i0 * 2], srcOuter[i0 * 2 + 1], outside);
                Put(v++, outer[i0 * 2], outer[i0 * 2 + 1], srcOuter[i0 * 2], srcOuter[i0 * 2 + 1], outside);
                Put(v++, pts[i1 * 2], pts[i1 * 2 + 1], src[i1 * 2], src[i1 * 2 + 1], inside);
                Put(v++, outer[i1 * 2], outer[i1 * 2 + 1], srcOuter[i1 * 2], srcOuter[i1 * 2 + 1], outside);
            }
            emitted += static_cast<int32_t>(count * 2);
        }
        std::vector<uint16_t> ok;
        // A triangle with an index out of range is dropped whole, so the list stays a multiple of
        // 3.
        for (size_t t = 0; t + 2 < tris.size(); t += 3)
            if (tris[t] < n && tris[t + 1] < n && tris[t + 2] < n) ok.insert(ok.end(), {tris[t], tris[t + 1], tris[t + 2]});
        for (size_t at = 0; at < ok.size(); at += 3 * static_cast<size_t>(kMaxTriangles)) {
            // Counts indexes, not triangles; each is one vertex.
            const size_t count = std::min(ok.size() - at, 3 * static_cast<size_t>(kMaxTriangles));
            auto* v = static_cast<Vertex*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, texture, format, static_cast<int32_t>(count)));
            for (size_t k = 0; k < count; ++k) {
                const size_t i = ok[at + k];
                Put(v++, pts[i * 2], pts[i * 2 + 1], src[i * 2], src[i * 2 + 1], inside);
            }
            emitted += static_cast<int32_t>(count / 3);
        }
        return emitted;
    }
};

// Transformed points and, with anti-aliasing, the outer fringe points (in both spaces).
void Transform(const Affine& m, const std::vector<float>& src, const std::vector<float>& vectors, float f, bool aa, std::vector<float>& pts,
               std::vector<float>& outer, std::vector<float>& srcOuter)
{
    pts.resize(src.size());
    for (size_t i = 0; i + 1 < src.size(); i += 2) m.Apply(src[i], src[i + 1], &pts[i], &pts[i + 1]);
    outer.clear(), srcOuter.clear();
    if (!aa) return;
    // The shorter list rules: a point without a vector gets no outer point, and Emitter skips
    // edges that name it.
    const size_t n = std::min(src.size(), vectors.size());
    outer.resize(n), srcOuter.resize(n);
    for (size_t i = 0; i + 1 < n; i += 2) {
        // The offset is in shape units. Vector (1, 0) with f = 0.5 under a scale of 2 puts the
        // outer point of x = 10 at 10.5 in shape space, and at 21 beside the transformed 20.
        const float ox = vectors[i] * f, oy = vectors[i + 1] * f;
        float dx, dy;
        m.ApplyVector(ox, oy, &dx, &dy);
        outer[i] = pts[i] + dx, outer[i + 1] = pts[i + 1] + dy;
        srcOuter[i] = src[i] + ox, srcOuter[i + 1] = src[i + 1] + oy;
    }
}

// Point indexes have 16 bits, so a subshape can address at most 65536 points.
constexpr size_t kMaxPoints = 65536;

// Solid colours as textured vertices at one fixed texel, so that a script shader always receives
// texture coordinates; a null texture draws them untextured.
struct SolidTexture {
    D3DTexture* texture = nullptr;
    // With no scale terms each vertex maps to the translation, whatever its position.
    Affine uv{0, 0, 0, 0, 0, 0};
};

int32_t DrawSolid(const SolidTexture& solid, float z, const std::vector<float>& src, const std::vector<float>& pts,
                  const std::vector<float>& outer, const std::vector<float>& srcOuter, const std::vector<uint16_t>& edges,
                  const std::vector<uint16_t>& tris, uint32_t inside, uint32_t outside)
{
    if (solid.texture) return Emitter{solid.texture, &solid.uv, z}.Draw<VertexTextured>(src, pts, outer, srcOuter, edges, tris, inside, outside);
    return Emitter{nullptr, nullptr, z}.Draw<VertexColour>(src, pts, outer, srcOuter, edges, tris, inside, outside);
}

// The page entry of one of the sprite's frames and its loaded texture; false when either is missing.
bool FrameTexture(const CSprite& s, int32_t frame, const TexturePageEntry** entry, const TextureEntry** row)
{
    // Frame numbers come from the data, so both the range and a null entry are checked. The lookup
    // below may start a load, and until that ends the row may carry the fallback texture.
    if (frame < 0 || static_cast<size_t>(frame) >= s.entries.size() || !s.entries[static_cast<size_t>(frame)]) return false;
    *entry = s.entries[static_cast<size_t>(frame)];
    *row = GR_Texture_Get((*entry)->textureId);
    return *row && (*row)->texture;
}

void SetAddressMode(uint32_t mode)
{
    RenderStateManager::SetSamplerState(0, SS_ADDRESS_U, mode);
    RenderStateManager::SetSamplerState(0, SS_ADDRESS_V, mode);
}

int32_t DrawShape(const CSprite& s, const VectorItem& item, const Affine& m, float f, bool aa, const Affine& gradientBase, const Tint& tint,
                  const VectorPlacement& p, const SolidTexture& solid)
{
    // Other kinds of item have no triangles of their own. For a shape, the fill and outline of a
    // subshape share the scratch vectors, so the fill must be emitted before the outline is
    // transformed.
    if (item.kind != 1) return 0;
    const VectorData& v = *s.vector;
    const float z = GR_GetDepth();
    int32_t triangles = 0;
    std::vector<float> pts, outer, srcOuter;
    const std::vector<uint16_t> noEdges;
    for (const VectorStyleGroup& g : item.groups) {
        for (const VectorSubshape& sub : g.subshapes) {
            // A fill index below 0 or past the group's fills means no fill; the outline further
            // down is still tried.
            if (sub.fill >= 0 && !sub.triangles.empty() && static_cast<size_t>(sub.fill) < g.fills.size()) {
                if (sub.points.size() / 2 > kMaxPoints) {
                    OutputConsole->Output("SWF subshape has too many verts!!");
                    continue;
                }
                const bool fringe = aa && !sub.aaVectors.empty();
                if (fringe && sub.aaVectors.size() / 2 > kMaxPoints) {
                    OutputConsole->Output("SWF subshape has too many aa verts!!");
                    continue;
                }
                Transform(m, sub.points, sub.aaVectors, f, fringe, pts, outer, srcOuter);
                // Without a fringe there are no outer points, so no edges are passed either.
                const std::vector<uint16_t>& edges = fringe ? sub.aaEdges : noEdges;
                const VectorFillStyle& fs = g.fills[static_cast<size_t>(sub.fill)];
                if (fs.type == 1) {
                    triangles += DrawSolid(solid, z, sub.points, pts, outer, srcOuter, edges, sub.triangles, SolidColour(fs.colour, tint.inside, p),
                                           SolidColour(fs.colour, tint.outer, p));
                } else if (fs.type == 2 || fs.type == 3) {
                    const TextureEntry* row = nullptr;
                    Affine uv;
                    const Affine fill = Affine::FromData(fs.matrix);
                    if (fs.type == 2) {
                        if (fs.frameIndex >= 0) {
                            // The gradient pre-rendered into a frame of the sprite.
                            const TexturePageEntry* e = nullptr;
                            if (!FrameTexture(s, fs.frameIndex, &e, &row)) break;  // the rest of the group is skipped
                            // Maps the 0..1 gradient square onto the frame's rectangle on its
                            // page. With x = 10, a width of 256 and a page 1024 wide, u = 0 lands
                            // on 10 / 1024 and u = 1 on 265 / 1024, which is still inside the
                            // rectangle.
                            const float iw = row->invTextureWidth, ih = row->invTextureHeight;
                            uv = fill.Then(gradientBase)
                                     .Then(Affine::Scale((e->width - 1) * iw, (e->height - 1) * ih))
                                     .Then(Affine::Translate(e->x * iw, e->y * ih));
                        } else if (fs.texture >= 0) {
                            row = GR_Texture_Get(fs.texture);
                            uv = fill.Then(gradientBase);
                        }
                        SetAddressMode(1);
                    } else if (fs.bitmap >= 0) {
                        const VectorItem& bm = v.items[static_cast<size_t>(fs.bitmap)];
                        if (bm.frameIndex >= 0) {
                            // The bitmap placed in a frame of the sprite: its pixel coordinates onto the entry.
                            const TexturePageEntry* e = nullptr;
                            if (!FrameTexture(s, bm.frameIndex, &e, &row)) break;
                            // The entry may be smaller than the bitmap. With originalWidth 200,
                            // width 100 and x = 40, sx is 0.5 and pixel 200 maps to (200 + 80) *
                            // 0.5 = 140, the entry's right edge, before the page reciprocal. An
                            // original size of 0 counts as unscaled.
                            const float sx = e->originalWidth > 0 ? static_cast<float>(e->width) / e->originalWidth : 1.0f;
                            const float sy = e->originalHeight > 0 ? static_cast<float>(e->height) / e->originalHeight : 1.0f;
                            uv = fill.Then(Affine::Translate(e->x / sx, e->y / sy))
                                     .Then(Affine::Scale(sx * row->invTextureWidth, sy * row->invTextureHeight));
                        } else if (bm.texture >= 0) {
                            row = GR_Texture_Get(bm.texture);
                            if (row) uv = fill.Then(Affine::Scale(row->invTextureWidth, row->invTextureHeight));
                        }
                        // Masking out bit 1 pairs the kinds: 0 and 2 select address mode 0, other
                        // values mode 1.
                        SetAddressMode((fs.fillKind & ~2) != 0 ? 1 : 0);
                    }
                    // A fill whose row is missing or has no texture yet draws nothing this time.
                    if (row && row->texture) {
                        const Emitter e{row->texture, &uv, z};
                        triangles += e.Draw<VertexTextured>(sub.points, pts, outer, srcOuter, edges, sub.triangles,
                                                            TexturedColour(tint.inside, p), TexturedColour(tint.outer, p));
                    }
                }
            }
            // The outline has its own points, triangles and fringe vectors, and is emitted after
            // the fill of the same subshape.
            if (sub.line >= 0 && !sub.lineTriangles.empty() && static_cast<size_t>(sub.line) < g.lines.size()) {
                const bool fringe = aa && !sub.lineAaVectors.empty();
                Transform(m, sub.linePoints, sub.lineAaVectors, f, fringe, pts, outer, srcOuter);
                const uint32_t c = g.lines[static_cast<size_t>(sub.line)];
                triangles += DrawSolid(solid, z, sub.linePoints, pts, outer, srcOuter, fringe ? sub.lineAaEdges : noEdges, sub.lineTriangles,
                                       SolidColour(c, tint.inside, p), SolidColour(c, tint.outer, p));
            }
        }
    }
    return triangles;
}

// Screen pixels per shape unit along the more enlarged axis, from world x view x projection and
// the viewport.
float AntiAliasFactor(const Affine& m)
{
    const Matrix4 w = GR_Matrix_Get(GR_MATRIX_WORLD_VIEW_PROJECTION);
    const float z = GR_GetDepth();
    auto project = [&](float x, float y, float* sx, float* sy) {
        float px, py;
        m.Apply(x, y, &px, &py);
        const Vec3 p = Matrix_TransformPoint(w, Vec3{px, py, z});
        // The point's homogeneous w. A value of 0 leaves the coordinates undivided instead of
        // making them infinite.
        const float ww = px * w.m[3] + py * w.m[7] + z * w.m[11] + w.m[15];
        const float inv = ww != 0 ? 1.0f / ww : 1.0f;
        *sx = p.x * inv * g_GRDevice.viewport.width;
        *sy = p.y * inv * g_GRDevice.viewport.height;
    };
    // The origin and the two unit points of shape space; the distances between their projections
    // are the lengths of the axes on screen.
    float x0, y0, x1, y1, x2, y2;
    project(0, 0, &x0, &y0);
    project(1, 0, &x1, &y1);
    project(0, 1, &x2, &y2);
    const float lx = std::hypot(x1 - x0, y1 - y0), ly = std::hypot(x2 - x0, y2 - y0);
    // Clip space is 2 wide across the viewport, so half the projected length is in pixels. A
    // length of 4 gives l = 2, and the result is 0.5 times the anti-aliasing level: a fringe width
    // in shape units. Taking the longer axis keeps the fringe from growing wider than that on
    // either one.
    const float l = 0.5f * std::max(lx, ly);
    return (l > 0 ? 1.0f / l : 1.0f) * GR_Draw_GetVectorAALevel();
}

}  // namespace

void CSprite::DrawVectorFrame(int32_t frame, float ox, float oy, float x, float y, float xs, float ys, float angle, uint32_t colour,
                              float alpha) const
{
    if (!vector || vector->frames.empty()) return;
    const VectorData& v = *vector;
    using RSM = RenderStateManager;
    const uint32_t savedU = RSM::GetSamplerState(0, SS_ADDRESS_U), savedV = RSM::GetSamplerState(0, SS_ADDRESS_V);
    // Colour and depth write also get names of their own, because contentPass has to bring them
    // back in the middle of a frame.
    const int32_t savedIds[6] = {RS_STENCIL_REF, RS_STENCIL_ENABLE, RS_STENCIL_FUNC, RS_STENCIL_PASS, RS_COLOUR_WRITE, RS_DEPTH_WRITE};
    uint32_t saved[6];
    for (int i = 0; i < 6; ++i) saved[i] = RSM::GetRenderState(savedIds[i]);
    const uint32_t colourWrite = saved[4], depthWrite = saved[5];

    const float a = alpha * 255.0f;
    // Written as !(a > 0) so that a NaN alpha gives 0 as well. An alpha of 0.5 gives 127, and a
    // large one gives 255 without an out-of-range conversion.
    const int32_t A = !(a > 0) ? 0 : a >= 256 ? 255 : static_cast<int32_t>(a);
    Tint tint{};
    // Inside and outer share the colour and differ in alpha, so a fringe fades out without
    // shifting its hue.
    for (int k = 0; k < 3; ++k) tint.inside[k] = tint.outer[k] = static_cast<int32_t>((colour >> (8 * k)) & 0xFF);
    tint.inside[3] = A, tint.outer[3] = 0;
    const Matrix4 rot = Matrix_BuildRotationZ(angle);
    // Moves the origin to 0, scales, rotates, then places. With ox = 10, xs = 2, angle 0 and x =
    // 100, a stored x of 400 gives 400 - 200 = 200, times 0.1 is 20, and ends at 120.
    const Affine T = Affine::Translate(-ox / kTwip, -oy / kTwip)
                         .Then(Affine::Scale(xs * kTwip, ys * kTwip))
                         .Then(Affine{rot.m[0], rot.m[1], rot.m[4], rot.m[5], 0, 0})
                         .Then(Affine::Translate(x, y));
    // Brings the gradient range -16384..16384 to 0..1 on both axes: -16384 / 32768 + 0.5 = 0.
    const Affine gradientBase = Affine::Scale(1.0f / 32768.0f, 1.0f / 32768.0f).Then(Affine::Translate(0.5f, 0.5f));
    // With a script shader, solid colours sample the first frame's texture at its top-left texel.
    SolidTexture solid;
    const TexturePageEntry* first = nullptr;
    const TextureEntry* firstRow = nullptr;
    if (Shader_GetCurrent() >= 0 && FrameTexture(*this, 0, &first, &firstRow)) {
        solid.texture = firstRow->texture;
        solid.uv = Affine{0, 0, 0, 0, first->x * firstRow->invTextureWidth, first->y * firstRow->invTextureHeight};
    }
    const bool aaFlag = GR_Draw_VectorAAEnabled();
    auto place = [&](const VectorPlacement& p, bool aa) {
        if (!p.present || p.item < 0 || static_cast<size_t>(p.item) >= v.items.size()) return;
        // The placement's matrix comes first and works in stored units; T then takes the result to
        // the target.
        const Affine m = Affine::FromData(p.matrix).Then(T);
        DrawShape(*this, v.items[static_cast<size_t>(p.item)], m, aa ? AntiAliasFactor(m) : 1.0f, aa, gradientBase, tint, p, solid);
    };

    // Clip layers go through the stencil: a clipping shape raises it by one where it covers,
    // drawing no colour; the placements up to its clip depth draw only where the stencil equals
    // the number of open clips; closing a clip draws its shape again to lower the stencil.
    auto maskPass = [](uint32_t op) {
        RSM::SetRenderState(RS_STENCIL_FUNC, 8);  // always
        RSM::SetRenderState(RS_STENCIL_PASS, op);
        // With colour or depth writes left on, the clip shape would show up itself or could hide
        // the content drawn inside it.
        RSM::SetRenderState(RS_COLOUR_WRITE, 0);
        RSM::SetRenderState(RS_DEPTH_WRITE, 0);
    };
    auto contentPass = [&](int32_t level) {
        RSM::SetRenderState(RS_STENCIL_REF, static_cast<uint32_t>(level));
        RSM::SetRenderState(RS_STENCIL_FUNC, 3);  // equal
        RSM::SetRenderState(RS_STENCIL_PASS, 1);  // keep
        RSM::SetRenderState(RS_COLOUR_WRITE, colourWrite);
        RSM::SetRenderState(RS_DEPTH_WRITE, depthWrite);
    };
    const int32_t n = static_cast<int32_t>(v.frames.size());
    // Wraps any frame number, negative ones included: with 4 frames, -1 gives 3 and 5 gives 1.
    const VectorFrame& f = v.frames[static_cast<size_t>(((frame % n) + n) % n)];
    std::vector<const VectorPlacement*> clips;
    int32_t level = 0;
    bool aaAllowed = true;
    for (const VectorPlacement& k : f.placements) {
        // Closes the clips that end before this placement: one with clipDepth 5 still covers depth
        // 5 and closes at depth 6. After an erase i stays, because the next clip moves into its
        // place.
        for (size_t i = 0; i < clips.size();) {
            if (clips[i]->clipDepth >= k.depth) {
                ++i;
                continue;
            }
            maskPass(8);  // decrement
            // Drawn without a fringe, just as when it was opened, so the decrement covers the same
            // pixels as the increment did.
            place(*clips[i], false);
            contentPass(level - 1);
            --level;
            clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(i));
            aaAllowed = true;
        }
        if (k.clipDepth > 0) {
            // Pushed together with the level, which stays equal to the number of open clips.
            clips.push_back(&k);
            ++level;
            RSM::SetRenderState(RS_STENCIL_ENABLE, 1);
            maskPass(7);  // increment
            aaAllowed = false;
        }
        if (level == 0) {
            RSM::SetRenderState(RS_STENCIL_ENABLE, 0);
            aaAllowed = true;
        }
        place(k, aaAllowed && aaFlag);
        if (k.clipDepth > 0) {
            // The placements that follow pass where the stencil equals the new level, for example
            // 2 inside two nested clips.
            contentPass(level);
            aaAllowed = true;
        }
    }
    // Clips still open after the last placement are undone too. Otherwise their counts would stay
    // in the stencil and upset the next frame drawn there, whose levels start from 0.
    if (!clips.empty()) {
        maskPass(8);
        for (const VectorPlacement* l : clips) place(*l, false);
    }
    for (int i = 0; i < 6; ++i) RSM::SetRenderState(savedIds[i], saved[i]);
    RSM::SetSamplerState(0, SS_ADDRESS_U, savedU);
    RSM::SetSamplerState(0, SS_ADDRESS_V, savedV);
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xs, float ys, bool tileH, bool tileV, float left, float top,
                              float areaWidth, float areaHeight, uint32_t colour, float alpha) const
{
    if (xs == 0 || ys == 0) return;
    // One axis: the origin offset (from the far edge when mirrored), the tile size, the first
    // tile's position at or before the area's start, and the number of tiles that cover it.
    struct Axis {
        float start;
        int64_t count;
    };
    auto axis = [](float pos, float scale, int32_t origin, int32_t size, bool tile, float areaStart, float areaSize, float* w) {
        // On a tiled axis with pos 70, scale 1, origin 0, size 32 and an area of 0..100, c = 70
        // wraps to 6 and the start is 6 - 32 = -26. Then ceil(100 / 32) + 1 = 5 tiles reach from
        // -26 to 134.
        float o = static_cast<float>(origin) * scale;
        *w = std::fabs(scale) * static_cast<float>(size);
        // A scale of -1 with origin 10 and size 50 gives -10 + 50 = 40.
        if (o < 0) o += *w;
        if (!tile) areaStart = 0;
        float c = pos - areaStart - o;
        // fmod keeps the sign of its first operand, so the size is added and the remainder taken
        // again: -5 with a size of 32 becomes 27.
        if (*w > 0 && (c < 0 || c >= *w)) c = std::fmod(std::fmod(c, *w) + *w, *w);
        Axis out{o + areaStart + (c > 0 ? c - *w : c), 1};
        // A tile size of 0 (an empty sprite) or an area of no finite size draws one copy.
        const double tiles = *w > 0 ? std::ceil(static_cast<double>(areaSize) / *w) + 1 : 1;
        // The cap of a million per axis bounds the loops below when a tiny tile meets a huge area.
        if (tile && std::isfinite(tiles) && tiles > 1) out.count = static_cast<int64_t>(std::min(tiles, 1.0e6));
        return out;
    };
    float w, h;
    const Axis ax = axis(x, xs, xoffset, width, tileH, left, areaWidth, &w);
    const Axis ay = axis(y, ys, yoffset, height, tileV, top, areaHeight, &h);
    // Each copy is drawn with the sprite's own origin, which is why the start positions include
    // the origin offset.
    for (int64_t r = 0; r < ay.count; ++r)
        for (int64_t c = 0; c < ax.count; ++c)
            DrawVectorFrame(frame, static_cast<float>(xoffset), static_cast<float>(yoffset), ax.start + static_cast<float>(c) * w,
                            ay.start + static_cast<float>(r) * h, xs, ys, 0, colour, alpha);
}
