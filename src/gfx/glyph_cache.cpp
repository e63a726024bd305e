// The glyph cache of FreeType fonts: one square RGBA texture of equal cells, glyphs rendered into
// a cell on first lookup, cells reused first taken, first reused, and the grid rebuilt with larger
// cells when a larger glyph arrives. The texture's pixels live on the GPU alone (a 1024 x 1024
// cache would hold 4 MB of memory for a copy nothing reads): a cell is drawn into a small block
// and written to the texture. The first glyphs' rendered images are kept (up to a small limit), so
// that a glyph evicted by a larger grid or a reused cell is drawn again without FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "gfx/font.h"
#include "gfx/font_internal.h"
#include "gfx/gpu_only_texture.h"
#include "gfx/gpu_texture.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "script/error.h"

namespace {

int32_t Up(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// A pixel no glyph covers: white, fully transparent, so that filtering at a glyph's edge blends
// towards white and not black.
constexpr uint32_t kEmptyPixel = 0x00FFFFFFu;

D3DTexture* CacheTexture(const GlyphCache& c)
{
    if (!c.textureOk) return nullptr;
    TextureEntry* row = GR_Texture_Find(c.textureId);
    return row ? row->texture : nullptr;
}

// Coverage of pixel x of a bitmap row by pixel mode; -1 for modes that copy nothing.
int32_t Coverage(const FT_Bitmap& b, const uint8_t* row, uint32_t x)
{
    switch (b.pixel_mode) {
        case FT_PIXEL_MODE_MONO: return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        case FT_PIXEL_MODE_GRAY:
        case FT_PIXEL_MODE_LCD:
        case FT_PIXEL_MODE_LCD_V: return row[x];
        case FT_PIXEL_MODE_GRAY2: return ((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85;
        case FT_PIXEL_MODE_GRAY4: return ((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 17;
        default: return -1;
    }
}

// The image bytes a cache keeps at most, records included: the glyphs a game shows first (its menus
// and titles), which a grid laid out anew as larger glyphs arrive evicts and caches again at once.
constexpr size_t kKeptImageBytes = 128 * 1024;

// The image a glyph slot holds after FreeType rendered it, `top` as the cell needs it; its coverage
// is appended to `bytes`.
GlyphImage ImageOf(const FT_GlyphSlot gs, int32_t top, std::vector<uint8_t>& bytes)
{
    const FT_Bitmap& bm = gs->bitmap;
    GlyphImage image;
    image.top = top;
    image.width = static_cast<int32_t>(bm.width);
    image.rows = static_cast<int32_t>(bm.rows);
    image.shift = Clamp16(Up(gs->advance.x));
    image.offset = Clamp16(Up(gs->metrics.horiBearingX));
    image.at = static_cast<uint32_t>(bytes.size());
    image.copies = bm.buffer && bm.width > 0 && bm.rows > 0 && Coverage(bm, bm.buffer, 0) >= 0;
    if (!image.copies) return image;
    bytes.resize(bytes.size() + static_cast<size_t>(bm.width) * bm.rows);
    for (uint32_t r = 0; r < bm.rows; ++r) {
        const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
        if (bm.pitch < 0) src = bm.buffer + static_cast<ptrdiff_t>(bm.rows - 1 - r) * -bm.pitch;
        uint8_t* out = bytes.data() + image.at + static_cast<size_t>(r) * bm.width;
        for (uint32_t x = 0; x < bm.width; ++x) out[x] = static_cast<uint8_t>(Coverage(bm, src, x));
    }
    return image;
}

bool ByOwner(const GlyphImage& i, int32_t owner) { return i.owner < owner; }

const GlyphImage* KeptImage(const GlyphCache& c, int32_t owner)
{
    const auto it = std::lower_bound(c.images.begin(), c.images.end(), owner, ByOwner);
    return it != c.images.end() && it->owner == owner ? &*it : nullptr;
}

// The record of a cell taken for the first time since the grid was laid out.
GlyphCacheSlot NewCell(const GlyphCache& c, int32_t cell)
{
    const int32_t stepX = c.cellWidth + 2 * c.padX, stepY = c.cellHeight + 2 * c.padY;
    GlyphCacheSlot s;
    s.x = c.padX + (cell % c.perRow) * stepX;
    s.y = c.padY + (cell / c.perRow) * stepY;
    return s;
}

}  // namespace

void CFontMV::SetupCache(int32_t codesWalked, int32_t maxAdvance)
{
    int64_t side = g_Fonts.cachePageSize;
    const int64_t cellArea = std::max<int64_t>(int64_t{maxAdvance + 4} * int64_t{lineHeight + 4}, 1);
    const int64_t want = 4 * (int64_t{codesWalked} + 1);
    while (side > 1 && side * side / cellArea > want) side >>= 1;
    side = std::max<int64_t>(side, 1);
    cache.cacheSpread = sdfSpread;
    cache.padX = cache.padY = 2;
    D3DTexture* made = Graphics::CreateGpuOnlyTexture(static_cast<int32_t>(side), static_cast<int32_t>(side), kEmptyPixel);
    cache.textureId = made ? GR_Texture_AddGPUTexture(made, made->width, made->height) : -1;
    const TextureEntry* row = GR_Texture_Get(cache.textureId);
    if (!row || !row->texture) {
        Error_Report("Couldn't initialise glyph cache due to missing texture");
    } else {
        cache.textureOk = true;
        cache.textureWidth = row->texture->width;
        cache.textureHeight = row->texture->height;
        cache.cellWidth = cache.cellHeight = -1;
        cache.textureMade = Graphics::GpuOnlyMadeCount(row->texture);
    }
    slotOf.assign(glyphs.size(), -1);
    freeType = true;
    textureId = cache.textureId;
}

void CFontMV::CheckCacheTexture()
{
    D3DTexture* texture = CacheTexture(cache);
    if (!texture) return;
    Graphics::EnsureD3DTexture(texture, false, -1);
    if (Graphics::GpuOnlyMadeCount(texture) == cache.textureMade) return;
    cache.textureMade = Graphics::GpuOnlyMadeCount(texture);
    Relayout();
}

void CFontMV::Relayout()
{
    VertexBuilder_Flush();
    for (const GlyphCacheSlot& s : cache.slots) {
        if (s.owner < 0) continue;
        FontGlyph* g = glyphs[static_cast<size_t>(s.owner)];
        g->x = g->y = -1;
        slotOf[static_cast<size_t>(s.owner)] = -1;
    }
    cache.slots.clear();
    cache.cellCount = 0;
    cache.nextTake = -1;
    if (cache.cellWidth <= 0 || cache.cellHeight <= 0) return;
    const int32_t stepX = cache.cellWidth + 2 * cache.padX, stepY = cache.cellHeight + 2 * cache.padY;
    cache.cellCount = std::max((cache.textureHeight / stepY) * (cache.textureWidth / stepX), 1);
    // A row holds cells while the next one's left edge stays within the width less a cell.
    cache.perRow = 1;
    while (int64_t{cache.padX} + int64_t{cache.perRow} * stepX <= cache.textureWidth - cache.cellWidth) ++cache.perRow;
    cache.nextTake = cache.cellCount - 1;
}

void CFontMV::CacheGlyph(int32_t index)
{
    FontGlyph* g = glyphs[static_cast<size_t>(index)];
    FT_Face face = cache.face;
    D3DTexture* texture = CacheTexture(cache);
    if (!face || !texture) return;
    // A glyph rendered before (not as a distance field, whose image follows FreeType's spread of the
    // moment) is drawn from its kept image; a glyph rendered now is kept while the bytes allow.
    const GlyphImage* image = cache.sdfRendered ? nullptr : KeptImage(cache, index);
    const uint8_t* coverage = image ? cache.imageBytes.data() + image->at : nullptr;
    GlyphImage fresh;
    std::vector<uint8_t> scratch;
    bool keep = false;
    if (!image) {
        // A glyph looked up for the first time has its outline in the slot already, from reading its
        // metrics: it is rendered without loading it again.
        const bool loaded = outlineLoaded_ == index;
        outlineLoaded_ = -1;
        if ((loaded || !FT_Load_Glyph(face, FT_Get_Char_Index(face, g->code), FT_LOAD_DEFAULT)) &&
            !FT_Render_Glyph(face->glyph, antialias != 0 ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO)) {
            if (cache.sdfRendered) FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF);
            const FT_GlyphSlot gs = face->glyph;
            keep = !cache.sdfRendered &&
                   cache.imageBytes.size() + size_t{gs->bitmap.width} * gs->bitmap.rows + sizeof(GlyphImage) * (cache.images.size() + 1) <=
                       kKeptImageBytes;
            std::vector<uint8_t>& bytes = keep ? cache.imageBytes : scratch;
            fresh = ImageOf(gs, std::max(0, Up(static_cast<FT_Pos>(sizeAscender) - gs->metrics.horiBearingY)), bytes);
            fresh.owner = index;
            image = &fresh;
            coverage = bytes.data() + fresh.at;
        }
    }
    const bool rendered = image != nullptr;
    if (rendered) {
        const int32_t needW = image->width, needH = image->top + image->rows;
        if (needW > cache.cellWidth || needH > cache.cellHeight) {
            cache.cellWidth = std::max(cache.cellWidth, needW);
            cache.cellHeight = std::max(cache.cellHeight, needH);
            Relayout();
        }
    }
    if (cache.cellCount <= 0) return;  // nothing rendered yet: no grid to take a cell from
    const int32_t take = cache.nextTake;
    // Cells are taken downwards from the last: a cell without a record is the next one in line.
    if (!cache.Cell(take)) cache.slots.push_back(NewCell(cache, take));
    GlyphCacheSlot& slot = *cache.Cell(take);
    const int32_t n = cache.cellCount;
    cache.nextTake = (take - 1 + n) % n;
    if (slot.owner >= 0) {
        if (slot.stamp == Font_FrameNumber()) VertexBuilder_Flush();  // this frame's quads still sample the old image
        FontGlyph* old = glyphs[static_cast<size_t>(slot.owner)];
        old->x = old->y = -1;
        slotOf[static_cast<size_t>(slot.owner)] = -1;
    }
    slot.owner = index;
    slotOf[static_cast<size_t>(index)] = take;
    g->x = static_cast<int16_t>(slot.x);
    g->y = static_cast<int16_t>(slot.y);

    // The cell with its border, kept inside the texture, drawn cleared into a block of its own.
    const int32_t tw = cache.textureWidth, th = cache.textureHeight;
    const int32_t cx = slot.x - cache.padX, cy = slot.y - cache.padY;
    const int32_t cw = cache.cellWidth + 2 * cache.padX, ch = cache.cellHeight + 2 * cache.padX;
    const int32_t x0 = std::max(cx, 0), y0 = std::max(cy, 0);
    const int32_t x1 = std::max(std::min(cx + cw, tw), x0), y1 = std::max(std::min(cy + ch, th), y0);
    const int32_t bw = x1 - x0;
    std::vector<uint32_t> block(static_cast<size_t>(bw) * static_cast<size_t>(y1 - y0), kEmptyPixel);

    if (rendered) {
        const int32_t top = image->top;
        g->width = Clamp16(image->width);
        if (image->shift != g->shift) MetricsChanged();  // the same as its metrics gave, bar a failed read
        g->shift = image->shift;
        g->offset = image->offset;
        g->height = Clamp16(top + image->rows);
        const int32_t rows = image->copies ? std::min(image->rows, cache.cellHeight - top) : 0;
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t ty = slot.y + top + r;
            if (ty < y0 || ty >= y1) continue;
            const uint8_t* src = coverage + static_cast<size_t>(r) * static_cast<size_t>(image->width);
            for (int32_t x = 0; x < image->width; ++x) {
                const int32_t tx = slot.x + x;
                if (tx < x0 || tx >= x1) continue;
                block[size_t(ty - y0) * size_t(bw) + size_t(tx - x0)] = kEmptyPixel | uint32_t(src[x]) << 24;
            }
        }
    }
    Graphics::WriteTextureRegion(texture, x0, y0, bw, y1 - y0, block.data());
    if (keep) cache.images.insert(std::lower_bound(cache.images.begin(), cache.images.end(), index, ByOwner), fresh);
}

void CFontMV::SetSDF(bool enable)
{
    if (!freeType) return;
    if (enable && !sdfEnabled) Font_ReportMissingSdfShader(*this);
    sdfEnabled = enable;
    if (enable != cache.sdfRendered) {
        cache.sdfRendered = enable;
        Relayout();
    }
}

void CFontMV::SetSDFSpread(int32_t spread)
{
    if (!freeType) return;
    sdfSpread = spread;
    if (spread != cache.cacheSpread) {
        cache.cacheSpread = spread;
        if (cache.sdfRendered) Relayout();
    }
}
