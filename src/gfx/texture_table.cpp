// The texture table: rows by id, their creation and release, readiness with loading on demand,
// and the fallback texture drawn while a row has no texture of its own.
#include "gfx/texture_table.h"

#include <memory>
#include <vector>

#include "core/console.h"
#include "gfx/embedded_image.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/gpu_texture_internal.h"
#include "gfx/surface.h"
#include "gfx/texture_group.h"
#include "gfx/texture_load_manager.h"
#include "gfx/vertex_builder.h"

// Hands out texture ids as indexes into one shared table and ties each id to a GPU texture, its
// sizes and its loading state. The creation functions claim a slot, store the texture and mark the
// row used. GR_Texture_Get then answers with the row's own texture, starts a load through the load
// manager, or lends the row the fallback under the borrowed flag. A borrowed row still counts as
// not loaded, and freeing it drops the pointer without freeing the texture.
// GR_Texture_FreeGameData belongs with the release of the game data, because the page area points
// into that memory.
TextureTable g_TextureTable;

namespace {

// Fills both size pairs and the reciprocals that turn pixels into texture coordinates. A texture
// size of 0 or less gives a reciprocal of 1, which avoids a division by zero.
void SetSizes(TextureEntry* row, int32_t width, int32_t height, int32_t textureWidth, int32_t textureHeight)
{
    row->width = static_cast<int16_t>(width);
    row->height = static_cast<int16_t>(height);
    row->textureWidth = static_cast<int16_t>(textureWidth);
    row->textureHeight = static_cast<int16_t>(textureHeight);
    row->invTextureWidth = textureWidth > 0 ? 1.0f / static_cast<float>(textureWidth) : 1.0f;
    row->invTextureHeight = textureHeight > 0 ? 1.0f / static_cast<float>(textureHeight) : 1.0f;
}

// A new used row holding a texture made at run time (null texture: -1, nothing taken).
int32_t AddRow(D3DTexture* texture, int32_t width, int32_t height)
{
    if (!texture) return -1;
    const int32_t id = GR_Texture_AllocSlot();
    TextureEntry* row = g_TextureTable.rows[static_cast<size_t>(id)].get();
    row->texture = texture;
    row->used = true;
    // Links both ways: the row holds the texture and the texture carries its row's id.
    texture->textureId = id;
    SetSizes(row, width, height, texture->width, texture->height);
    return id;
}

// The fallback texture for a row that has none of its own: the embedded "fallbacktexture" image,
// loaded now when needed. (Sprites carry no texture page entries in this build, so the load
// manager's fallback sprite has nothing to offer yet.)
D3DTexture* FindFallback()
{
    const TexturePageEntry* entry = EmbeddedImage_Fallback();
    if (!entry) return nullptr;
    const int32_t id = entry->textureId;
    // Forced, so it goes ahead even with implicit loading off. It may be queued, in which case
    // there is no fallback to give until a later frame.
    GR_Texture_EnsureLoaded(id, false, true, false, false);
    TextureEntry* row = GR_Texture_Find(id);
    // A borrowed texture is refused, so the fallback's row cannot pass on a texture it does not
    // own.
    return row && row->texture && !row->borrowed ? row->texture : nullptr;
}

}  // namespace

// ---- the table ----------------------------------------------------------------------------------

int32_t GR_Texture_AllocSlot()
{
    auto& rows = g_TextureTable.rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The first unused row is reset in place and its id reused. The row is not marked used
        // here: a caller has to do that before the next call, or the same slot is handed out
        // twice.
        if (rows[i]->used) continue;
        *rows[i] = TextureEntry{};
        return static_cast<int32_t>(i);
    }
    // Rows are allocated one by one, so pointers to existing rows stay valid when the vector
    // grows.
    rows.push_back(std::make_unique<TextureEntry>());
    return static_cast<int32_t>(rows.size()) - 1;
}

int32_t GR_Texture_Count() { return static_cast<int32_t>(g_TextureTable.rows.size()); }

int32_t GR_Texture_CreateFromGameData(const uint8_t* block, uint32_t size, bool scale)
{
    const int32_t id = GR_Texture_AllocSlot();
    TextureEntry* row = g_TextureTable.rows[static_cast<size_t>(id)].get();
    row->used = true;
    SetSizes(row, 1, 1, 1, 1);
    // Even without an image the row is used and its id returned, so a data-file texture keeps an
    // id.
    if (!block) return id;
    ImageDescription description;
    D3DTexture* texture = Graphics::CreateTextureFromData(block, size, &description, false, scale);
    if (!texture) {
        // No image the renderer knows: the row draws the fallback and is not loaded again.
        OutputConsole->Output("Texture %d: the image data is not an image format this runner reads\n", id);
        row->loadError = -1;
        return id;
    }
    texture->textureId = id;
    row->texture = texture;
    SetSizes(row, texture->width, texture->height, texture->width, texture->height);
    return id;
}

void GR_Texture_SetGameDataInfo(int32_t id, int32_t entry, int32_t mipRequest, int32_t groupFileNumber, int16_t width, int16_t height)
{
    TextureEntry* row = GR_Texture_Find(id);
    if (!row) return;
    row->fileTextureNumber = entry;
    row->groupFileNumber = groupFileNumber;
    row->mipRequest = mipRequest;
    // A texture that already exists needs the mip request as well; otherwise the request would
    // stay in the row alone.
    if (row->texture && mipRequest != 0) {
        row->texture->mipRequest = mipRequest;
        row->texture->flags |= TEXTURE_WANTS_MIPS;
    }
    // The sizes given here are for a row without a texture; one that has a texture keeps the sizes
    // taken from it.
    if (!row->texture) SetSizes(row, width, height, width, height);
}

int32_t GR_Texture_Create(int32_t width, int32_t height, const uint8_t* pixels, uint32_t size)
{
    if (width <= 0 || height <= 0 || !pixels) return -1;
    D3DTexture* texture;
    ImageDescription description;
    // The byte count decides: 256 x 1 with 1024 bytes is raw RGBA, other counts go to the image
    // decoder. The product is formed in 64 bits so that large sides cannot wrap to a matching
    // value.
    if (uint64_t(size) == uint64_t(width) * uint64_t(height) * 4)
        texture = Graphics::CreateTextureFromRGBA(pixels, size, width, height, &description, TEXFMT_RGBA8);
    else texture = Graphics::CreateTextureFromData(pixels, size, &description, true, true);
    const int32_t id = AddRow(texture, width, height);
    return id;
}

int32_t GR_Texture_CreateFromFileData(const uint8_t* data, uint32_t size)
{
    ImageDescription description;
    D3DTexture* texture = Graphics::CreateTextureFromData(data, size, &description, true, true);
    return texture ? AddRow(texture, texture->width, texture->height) : -1;
}

int32_t GR_Texture_CreateAlphaMap(int32_t width, int32_t height, const uint8_t* alpha)
{
    if (width <= 0 || height <= 0 || !alpha) return -1;
    // Starts as opaque white; the loop then replaces each fourth byte, so the map's values end up
    // in alpha alone.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0xFF);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) pixels[i * 4 + 3] = alpha[i];
    D3DTexture* texture = Graphics::CreateTexture(width, height, 0, 0, TEXFMT_RGBA8);
    Graphics::CopySurface(texture, width, height, pixels.data(), pixels.size(), TEXFMT_RGBA8);
    return AddRow(texture, width, height);
}

int32_t GR_Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, bool extra, int32_t format)
{
    uint32_t flags = 0;
    if (renderTarget) flags = TEXTURE_CREATE_RENDER_TARGET | (GR_Surface_DepthEnabled() ? TEXTURE_CREATE_DEPTH : 0) | (extra ? 0x8 : 0);
    D3DTexture* texture = Graphics::CreateTexture(width, height, 0, flags, format);
    return AddRow(texture, texture->width, texture->height);
}

int32_t GR_Texture_AddGPUTexture(D3DTexture* texture, int32_t width, int32_t height)
{
    const int32_t id = AddRow(texture, width, height);
    // Overrides the texture sizes AddRow took from the texture, so both extents of this row come
    // out as 1. A null texture gave id -1, which finds no row.
    if (TextureEntry* row = GR_Texture_Find(id)) SetSizes(row, width, height, width, height);
    return id;
}

namespace {

// Leaves the row untouched when the GPU texture cannot be freed. Otherwise a run-time row becomes
// reusable, while a data-file row stays used if keepDataFileRows is set, so that its id can load
// again.
void FreeRow(TextureEntry* row, bool keepDataFileRows)
{
    if (row->texture && !row->borrowed) {
        VertexBuilder_Flush();                             // quads already batched still draw with it
        if (!Graphics::FreeTexture(row->texture)) return;  // a bound render target stays as it is
    }
    row->texture = nullptr;
    row->borrowed = false;
    if (row->fileTextureNumber < 0 || !keepDataFileRows) row->used = false;
}

}  // namespace

void GR_Texture_Free(int32_t id)
{
    if (id < 0 || id >= GR_Texture_Count()) return;
    TextureEntry* row = g_TextureTable.rows[static_cast<size_t>(id)].get();
    if (!row->used) return;
    // Read before FreeRow, which clears both fields.
    const bool resident = row->texture && !row->borrowed;
    FreeRow(row, true);
    if (resident) GR_Texture_RefreshGroupStatus(id);
}

void GR_Texture_FreeGameData()
{
    // Requests are cancelled before the rows they load into are released.
    if (g_pTextureLoadManager) g_pTextureLoadManager->CancelAllTextureRequests();
    EmbeddedImage_Clear();
    TextureGroup_Clear();
    GR_TexturePage_SetArea(nullptr, 0);
    for (auto& row : g_TextureTable.rows)
        if (row->used && row->fileTextureNumber >= 0) FreeRow(row.get(), false);
}

void GR_Texture_FreeAll()
{
    GR_Surface_FreeAll();
    if (g_pTextureLoadManager) g_pTextureLoadManager->CancelAllTextureRequests();
    for (auto& row : g_TextureTable.rows)
        if (row->used) FreeRow(row.get(), true);
    g_TextureTable.rows.clear();
}

void GR_TexturePage_SetArea(const uint8_t* begin, size_t size)
{
    g_TextureTable.pageArea = begin;
    g_TextureTable.pageAreaSize = begin ? size : 0;
}

const TexturePageEntry* GR_TexturePageEntry_FromHandle(intptr_t handle)
{
    if (handle == -1 || handle <= GR_Texture_Count() || !g_TextureTable.pageArea) return nullptr;
    // Compared as addresses so that a made-up number is never read through.
    const auto at = static_cast<uintptr_t>(handle), begin = reinterpret_cast<uintptr_t>(g_TextureTable.pageArea);
    // The offset is checked first, so the subtraction after it cannot wrap. With an area of 100
    // bytes, offset 78 passes because 22 bytes remain, and 79 is refused.
    if (at < begin || at - begin > g_TextureTable.pageAreaSize || g_TextureTable.pageAreaSize - (at - begin) < sizeof(TexturePageEntry)) return nullptr;
    return reinterpret_cast<const TexturePageEntry*>(handle);
}

void GR_Texture_ClearTable() { GR_Texture_FreeAll(); }

TextureEntry* GR_Texture_Find(int32_t id)
{
    if (id < 0 || id >= GR_Texture_Count()) return nullptr;
    TextureEntry* row = g_TextureTable.rows[static_cast<size_t>(id)].get();
    return row->used ? row : nullptr;
}

// Starts a load when the row has no texture of its own and loading is permitted. alwaysTrue
// changes the answer for a known row, not the work done; an unknown id gives false regardless.
bool GR_Texture_EnsureLoaded(int32_t id, bool alwaysTrue, bool force, bool synchronous, bool useGroup)
{
    TextureEntry* row = GR_Texture_Find(id);
    if (!row) return false;
    const auto ready = [row] { return row->texture != nullptr && !row->borrowed; };
    TextureLoadManager* manager = g_pTextureLoadManager;
    if (!manager || !(force || row->internalGroup || manager->implicitLoading)) return ready() || alwaysTrue;
    (void)useGroup;  // texture groups loaded from external files are not read by this build
    if (ready()) return true;
    // A row whose load failed is not tried again by drawing (only a forced load retries it).
    if (row->loadError != 0 && !force) return alwaysTrue;
    // The check for a queued request keeps repeated draws from adding one each frame. A queued
    // load leaves ready() false for now, while a synchronous one may have finished by the next
    // line.
    if (!manager->HasTextureRequest(id, true)) manager->RequestTexture(id, true, !synchronous && manager->asynchronous);
    return ready() || alwaysTrue;
}

// With alwaysTrue the row comes back even if its texture is still null, so such a caller must test
// it. Without it, the caller gets a row with a texture, own or borrowed, or null.
TextureEntry* GR_Texture_Get(int32_t id, bool alwaysTrue, bool force, bool synchronous, bool useGroup)
{
    TextureEntry* row = GR_Texture_Find(id);
    if (!row) return nullptr;
    if (row->texture && !row->borrowed) return row;  // loaded: what EnsureLoaded would find at once
    if (GR_Texture_EnsureLoaded(id, alwaysTrue, force, synchronous, useGroup)) return row;
    D3DTexture* fallback = FindFallback();
    if (!fallback) return nullptr;
    row->texture = fallback;
    // Keeps the row counted as not loaded, so the next call asks for its own texture again.
    row->borrowed = true;
    return row;
}

D3DTexture* GR_Texture_GetD3D(int32_t id)
{
    TextureEntry* row = GR_Texture_Get(id);
    return row && !row->borrowed ? row->texture : nullptr;
}

void GR_Texture_Preload(int32_t id)
{
    if (GR_Texture_EnsureLoaded(id, false, false, false, true)) GR_Texture_Get(id, false, true, false, false);
}

void GR_Texture_Touch(int32_t id, int32_t) { GR_Texture_Get(id); }

// The share of the texture that the image covers: 100 pixels on a 128 wide texture give 0.78125.
float GR_Texture_GetUExtent(int32_t id)
{
    const TextureEntry* row = GR_Texture_Find(id);
    return row ? static_cast<float>(row->width) * row->invTextureWidth : 1.0f;
}

float GR_Texture_GetVExtent(int32_t id)
{
    const TextureEntry* row = GR_Texture_Find(id);
    return row ? static_cast<float>(row->height) * row->invTextureHeight : 1.0f;
}

// Texture groups are not read by this build: no row belongs to one, so there is no status to keep.
void GR_Texture_RefreshGroupStatus(int32_t id)
{
    if (const TextureEntry* row = GR_Texture_Find(id)) TextureGroup_RefreshStatus(row->textureGroup);
}

bool GR_Texture_IsFormatSupported(int32_t format) { return GR_D3D_IsSurfaceFormatSupported(format); }

// Overwrites the pointer without freeing, which suits a null or borrowed one; a row must not own a
// texture at this point. Clearing loadError lets drawing load the row again later.
void GR_Texture_SetOwnTexture(TextureEntry* row, D3DTexture* texture)
{
    row->texture = texture;
    row->borrowed = false;
    row->loadError = 0;
    SetSizes(row, texture->width, texture->height, texture->width, texture->height);
}
