// Sprite frames made at run time: strips cut from images, frames from bitmaps, copies, merges and
// alpha transfers, with the common steps that turn bitmaps into textures, entries, box and masks;
// and reading game-data frames back into bitmaps.
#include <algorithm>

#include "core/console.h"
#include "gfx/draw_shapes.h"
#include "gfx/gpu_texture.h"
#include "gfx/nine_slice.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"
#include "script/error.h"

// Fills a sprite's bitmaps from RGBA pixels, a bitmap or another sprite, and reads page-backed
// frames back into pixels. Most builders end in one finishing step that derives textures, entries,
// box and masks from the bitmaps. Its order matters: entries store texture ids, and the box may
// have to read pixels back through the entries. Methods that replace the whole sprite clear it
// first, so they carry name and index across and set everything else afterwards. Frames that
// belong to the game data are skipped by the texture and entry steps and keep their shared pages.
void CSprite::LoadStrip(const uint8_t* rgba, int32_t imageWidth, int32_t imageHeight, int32_t count, bool removeBackground, bool smooth,
                        bool keepAlpha)
{
    const char* keepName = name;  // the table's name and index stay with the slot
    const int32_t keepIndex = index;
    Clear();
    name = keepName, index = keepIndex;
    transparent = removeBackground;
    this->smooth = smooth;
    frames = count;
    std::unique_ptr<BitmapLoader> loader = rgba ? BitmapLoader_Create(rgba, imageWidth, imageHeight) : nullptr;
    std::unique_ptr<IBitmap> image = loader ? loader->GetFrame(0) : nullptr;
    if (!image) {
        OutputConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return;
    }
    // A count of zero or less is treated as one frame, which also keeps the division below from
    // dividing by zero.
    if (count <= 0) count = 1;
    frames = count;
    // Integer division drops leftover columns on the right: an image 100 wide cut in 3 gives
    // frames of 33, and column 99 is unused.
    const int32_t fw = imageWidth / count;
    width = fw, height = imageHeight;
    // The whole image is converted before it is cut. With keepAlpha, removeBackground and smooth
    // are only stored on the sprite and take no part in the conversion.
    const CBitmap32 whole =
        keepAlpha ? CBitmap32::FromTBitmapDirect(image.get(), false, false) : CBitmap32::FromTBitmap(image.get(), transparent, smooth);
    bitmaps.clear();
    for (int32_t i = 0; i < count; ++i) bitmaps.push_back(CBitmap32::FromRect(whole, i * fw, 0, fw, imageHeight));
}

void CSprite::CreateTextures()
{
    FreeTextures();
    textures.clear();
    if (HasForeignFrames()) return;  // frames of the game data keep their texture pages
    for (const CBitmap32& b : bitmaps) {
        int32_t bytes = 0;
        const uint8_t* data = b.GetData(&bytes);
        // An invalid bitmap still gets a slot, holding -1, so that textures[i] keeps matching
        // bitmaps[i] when the entries are made.
        const int32_t id = b.IsValid() ? GR_Texture_Create(b.GetWidth(), b.GetHeight(), data, static_cast<uint32_t>(bytes)) : -1;
        textures.push_back(id);
        if (preload && id >= 0) GR_Texture_Preload(id);
    }
}

void CSprite::CreateFrameEntries()
{
    if (HasForeignFrames()) return;
    // entries holds plain pointers into the objects owned by ownedEntries, so it is emptied before
    // those objects are freed.
    entries.clear();
    FreeOwnedEntries();
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const auto w = static_cast<int16_t>(bitmaps[i].GetWidth()), h = static_cast<int16_t>(bitmaps[i].GetHeight());
        const auto id = static_cast<int16_t>(i < textures.size() ? textures[i] : -1);
        // Each frame has a texture of its own, so its entry starts at 0,0 with no trim: a 64x32
        // bitmap gives 64x32 for the page, crop and original sizes alike.
        auto e = std::make_unique<TexturePageEntry>(TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, id});
        entries.push_back(e.get());
        TextureHandle_Register(e.get());
        // Moving the unique_ptr does not move the entry itself, so the pointers stored and
        // registered above stay valid.
        ownedEntries.push_back(std::move(e));
    }
}

void CSprite::FinishBitmapFrames()
{
    CreateTextures();
    CreateFrameEntries();
    ComputeBoundingBox();
    BuildPreciseMasks();
}

void CSprite::SetFromPixels(const uint8_t* rgba, int32_t w, int32_t h, int32_t count, bool precise, bool removeBackground, bool smooth,
                            int32_t ox, int32_t oy, bool keepAlpha)
{
    LoadStrip(rgba, w, h, count, removeBackground, smooth, keepAlpha);
    // These settings come after LoadStrip, which clears the sprite, and before FinishBitmapFrames,
    // which reads preload for the textures, bboxMode for the box and precise for the masks.
    bboxMode = 0;
    preload = true;
    this->precise = precise;
    xoffset = ox, yoffset = oy;
    FinishBitmapFrames();
}

void CSprite::SetFromBitmap(const IBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload, int32_t ox, int32_t oy,
                            bool direct)
{
    const char* keepName = name;
    const int32_t keepIndex = index;
    Clear();
    name = keepName, index = keepIndex;
    frames = 1;
    // A null bitmap gives the sprite a nominal size of 1x1.
    width = bitmap ? bitmap->GetWidth() : 1;
    height = bitmap ? bitmap->GetHeight() : 1;
    bboxMode = 0;
    this->precise = precise, this->transparent = transparent, this->smooth = smooth, this->preload = preload;
    xoffset = ox, yoffset = oy;
    bitmaps.push_back(direct ? CBitmap32::FromTBitmapDirect(bitmap, false, false) : CBitmap32::FromTBitmap(bitmap, transparent, smooth));
    FinishBitmapFrames();
}

void CSprite::AddFrameFromBitmap(const IBitmap* bitmap, bool removeBackground, bool smooth, bool direct)
{
    if (!bitmap) return;
    // The first frame sets the sprite's size; later ones are resized to it below, since all frames
    // share one width and height.
    if (frames <= 0) width = bitmap->GetWidth(), height = bitmap->GetHeight();
    frames += 1;
    CBitmap32 b = direct ? CBitmap32::FromTBitmapDirect(bitmap, false, false) : CBitmap32::FromTBitmap(bitmap, removeBackground, smooth);
    b.Resize(width, height);
    entries.clear();
    FreeOwnedEntries();
    bitmaps.push_back(std::move(b));
    bitmaps.resize(static_cast<size_t>(frames));
    FinishBitmapFrames();
}

void CSprite::Merge(const CSprite& source)
{
    if (frames <= 0) width = source.width, height = source.height;
    if (bitmaps.empty()) {
        Error_Report("sprite_merge() requires the destination sprite to have been duplicated");
        return;
    }
    if (source.bitmaps.empty()) {
        Error_Report("sprite_merge() requires the source sprite to have been duplicated");
        return;
    }
    // The source may be this sprite: copy its bitmaps first.
    std::vector<CBitmap32> added(source.bitmaps.begin(), source.bitmaps.begin() + std::min<size_t>(source.bitmaps.size(), size_t(std::max(source.frames, 0))));
    // Added frames take this sprite's size, not the source's. Merging a 3-frame sprite into itself
    // gives 6 frames, because the copy was taken before the list grew.
    for (CBitmap32& b : added) {
        b.Resize(width, height);
        bitmaps.push_back(std::move(b));
    }
    frames = static_cast<int32_t>(bitmaps.size());
    FinishBitmapFrames();
}

void CSprite::SetAlphaFromSprite(const CSprite& source)
{
    if (source.frames <= 0) return;
    if (!FramesOwned()) {
        Error_Report("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return;
    }
    if (!source.FramesOwned()) {
        Error_Report("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return;
    }
    const std::vector<CBitmap32> from = source.bitmaps;  // the source may be this sprite
    if (from.empty()) return;
    // Source frames repeat when there are fewer of them: 5 frames here against 2 in the source
    // take alpha from 0, 1, 0, 1, 0.
    for (size_t i = 0; i < bitmaps.size(); ++i) bitmaps[i].SetAlphaFromBitmap(&from[i % from.size()]);
    CreateTextures();
    CreateFrameEntries();
}

void CSprite::CopyFrom(const CSprite& source)
{
    // Vector and skeleton sprites are not copied, and copying a sprite onto itself does nothing;
    // in these cases this sprite stays as it was.
    if (source.kind == SPRITE_KIND_VECTOR || source.kind == SPRITE_KIND_SKELETON || &source == this) return;
    // Taken before Clear: the source's pixels and settings.
    const std::vector<CBitmap32> pixels = source.bitmaps;
    // Frames of the game data are shared by pointer, not duplicated, so the copy draws from the
    // same entries as its source.
    const std::vector<TexturePageEntry*> shared = source.HasForeignFrames() ? source.entries : std::vector<TexturePageEntry*>{};
    CNineSliceData* slice = source.nineSlice ? NineSlice_Copy(*source.nineSlice) : nullptr;
    const char* keepName = name;
    const int32_t keepIndex = index;
    Clear();
    name = keepName, index = keepIndex;
    width = source.width, height = source.height;
    bboxLeft = source.bboxLeft, bboxTop = source.bboxTop, bboxRight = source.bboxRight, bboxBottom = source.bboxBottom;
    transparent = source.transparent, smooth = source.smooth, preload = source.preload;
    bboxMode = source.bboxMode, precise = source.precise;
    xoffset = source.xoffset, yoffset = source.yoffset;
    frames = source.frames, cullRadius = source.cullRadius;
    entries = shared;
    bitmaps = pixels;
    CreateTextures();
    // Entries of its own are made only when none were shared. The box was copied above, so this
    // path does not recompute it as FinishBitmapFrames would.
    if (shared.empty()) CreateFrameEntries();
    BuildPreciseMasks();
    if (slice) SetNineSlice(slice);
}

// Rebuilds every frame at its untrimmed size by reading its page region and placing it at the trim
// offset. Frames collect in a local list that replaces bitmaps only once all have succeeded, so a
// failure on any frame returns false and leaves bitmaps unchanged.
bool CSprite::GenerateBitmapData()
{
    if (kind != SPRITE_KIND_BITMAP || frames <= 0) return false;
    std::vector<CBitmap32> read;
    for (int32_t i = 0; i < frames; ++i) {
        const TexturePageEntry* e = i < static_cast<int32_t>(entries.size()) ? entries[static_cast<size_t>(i)] : nullptr;
        if (!e || !GR_Texture_EnsureLoaded(e->textureId, false, true, true, false)) return false;
        const TextureEntry* row = GR_Texture_Find(e->textureId);
        if (!row || !row->texture || e->width <= 0 || e->height <= 0) return false;
        std::vector<uint32_t> words(static_cast<size_t>(e->width) * static_cast<size_t>(e->height));
        if (!Graphics::ReadTextureRegion(row->texture, e->x, e->y, e->width, e->height, words.data())) return false;
        // Pages stored at a reduced scale hold the frame smaller than its crop size.
        const int32_t f = std::max(1, e->cropWidth / std::max<int32_t>(e->width, 1));
        CBitmap32 b = CBitmap32::FromSize(std::max(1, e->originalWidth / f), std::max(1, e->originalHeight / f), 0);
        uint8_t* px = b.Data();
        std::fill(px, px + size_t(b.GetWidth()) * size_t(b.GetHeight()) * 4, uint8_t{0});
        const int32_t dx = e->xOffset / f, dy = e->yOffset / f;
        for (int32_t y = 0; y < e->height; ++y)
            for (int32_t x = 0; x < e->width; ++x) {
                const int32_t tx = dx + x, ty = dy + y;
                // Rounding in the divisions above can push the last pixels past the bitmap's edge,
                // so those outside it are dropped.
                if (tx < 0 || ty < 0 || tx >= b.GetWidth() || ty >= b.GetHeight()) continue;
                const uint32_t w = words[size_t(y) * size_t(e->width) + size_t(x)];
                uint8_t* p = px + (size_t(ty) * size_t(b.GetWidth()) + size_t(tx)) * 4;
                // The lowest byte of the word goes first and alpha, the highest, goes last:
                // 0x80FF0000 is stored as 00 00 FF 80.
                p[0] = uint8_t(w), p[1] = uint8_t(w >> 8), p[2] = uint8_t(w >> 16), p[3] = uint8_t(w >> 24);
            }
        read.push_back(std::move(b));
    }
    bitmaps = std::move(read);
    return true;
}
