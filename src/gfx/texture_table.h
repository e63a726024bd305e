#pragma once
// The texture table: every image the renderer can sample is a numbered row (the texture id) that
// holds a GPU texture (gpu_texture.h) with the sizes drawing needs: texture pages of the game data
// and textures made at run time alike. Ids are what scripts, sprites and fonts hold; every lookup
// checks the id against the table, so a stale or made-up id finds nothing (never a dangling
// pointer). Run-time rows are reused after they are freed; data-file rows keep their index and
// can load again.
//
// The table also hides loading: asking for a row whose texture is not there starts its load
// through the texture load manager and, while it loads (or when it failed), draws the fallback
// texture in its place (the embedded image named "fallbacktexture").
//
// The drawing family turns textures and texture page entries into quads of the 24-byte textured
// format in the vertex batch. Angles are radians, alpha 0..1, colours script colours (red in the
// low byte); z is the current draw depth.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct D3DTexture;

struct TextureEntry {
    D3DTexture* texture = nullptr;  // null while not loaded
    int16_t width = 0, height = 0;  // the image
    float invTextureWidth = 1, invTextureHeight = 1;
    int16_t textureWidth = 0, textureHeight = 0;  // the GPU texture (may be larger than the image)
    int32_t mipRequest = 0;
    int32_t fileTextureNumber = -1;  // its entry in the data file's texture chunk; -1 at run time
    int32_t groupFileNumber = 0;
    int32_t textureGroup = -1;
    int32_t loadError = 0;  // -1 once loading its image failed
    bool used = false;
    bool borrowed = false;  // `texture` is the fallback's: never freed through this row
    bool internalGroup = false;
};

// The place of one image on a texture page: 11 little-endian int16 fields, used in place in the
// loaded game data (the texture-page chunk's records).
struct TexturePageEntry {
    int16_t x, y, width, height;            // the rectangle on the page
    int16_t xOffset, yOffset;               // its top-left inside the untrimmed image
    int16_t cropWidth, cropHeight;          // image pixels it covers when drawn (0 drawn as 1)
    int16_t originalWidth, originalHeight;  // the untrimmed image; the tile period
    int16_t textureId;                      // the page's texture table row
};
static_assert(sizeof(TexturePageEntry) == 22);

// The bytes of the loaded game data that hold its texture page entries (the data file reader sets
// them; null: none). A texture handle from a script counts as a page entry when it is above the
// number of table rows, is not -1 and lies wholly inside them; anything else gives null, so that
// a made-up number is never read through.
void GR_TexturePage_SetArea(const uint8_t* begin, size_t size);
const TexturePageEntry* GR_TexturePageEntry_FromHandle(intptr_t handle);

// ---- the table ----------------------------------------------------------------------------------
struct TextureTable {
    std::vector<std::unique_ptr<TextureEntry>> rows;  // by id
    // Where the loaded game data keeps its texture page entries (script handles must lie inside).
    const uint8_t* pageArea = nullptr;
    size_t pageAreaSize = 0;
};
extern TextureTable g_TextureTable;

// The row of an id when it holds its own texture, read in place (every sprite quad asks for its
// page's row); null for any other id, which GR_Texture_Get answers.
inline TextureEntry* GR_Texture_GetLoaded(int32_t id)
{
    const auto& rows = g_TextureTable.rows;
    if (static_cast<uint32_t>(id) >= rows.size()) return nullptr;
    TextureEntry* row = rows[static_cast<uint32_t>(id)].get();
    return row->used && row->texture && !row->borrowed ? row : nullptr;
}

int32_t GR_Texture_AllocSlot();
// A data-file texture from its image block (null: none, a 1 x 1 row without a GPU texture); the
// block stays the caller's (it lies in the loaded game data). A block that is no image the
// renderer knows prints a console line and leaves the row without a GPU texture and with its load
// error set, so that the fallback is drawn.
int32_t GR_Texture_CreateFromGameData(const uint8_t* block, uint32_t size, bool scale);
// What the texture chunk knows of a data-file row: its entry number, mip request and group file
// number, and the size of a row without an image.
void GR_Texture_SetGameDataInfo(int32_t id, int32_t entry, int32_t mipRequest, int32_t groupFileNumber, int16_t width, int16_t height);
// Raw RGBA (byte count = width x height x 4) or an encoded image.
int32_t GR_Texture_Create(int32_t width, int32_t height, const uint8_t* pixels, uint32_t size);
int32_t GR_Texture_CreateFromFileData(const uint8_t* data, uint32_t size);
int32_t GR_Texture_CreateAlphaMap(int32_t width, int32_t height, const uint8_t* alpha);
int32_t GR_Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, bool extra, int32_t format);
int32_t GR_Texture_AddGPUTexture(D3DTexture* texture, int32_t width, int32_t height);
void GR_Texture_Free(int32_t id);
// Frees the data-file rows (their blocks go with the game data) and their GPU textures, and
// forgets the embedded images (they lie in the game data too).
void GR_Texture_FreeGameData();
void GR_Texture_FreeAll();
void GR_Texture_ClearTable();
int32_t GR_Texture_Count();

TextureEntry* GR_Texture_Find(int32_t id);
bool GR_Texture_EnsureLoaded(int32_t id, bool alwaysTrue, bool force, bool synchronous, bool useGroup);
TextureEntry* GR_Texture_Get(int32_t id, bool alwaysTrue = false, bool force = false, bool synchronous = false, bool useGroup = true);
D3DTexture* GR_Texture_GetD3D(int32_t id);
void GR_Texture_Preload(int32_t id);
void GR_Texture_Touch(int32_t id, int32_t priority);
float GR_Texture_GetUExtent(int32_t id);
float GR_Texture_GetVExtent(int32_t id);
void GR_Texture_RefreshGroupStatus(int32_t id);
bool GR_Texture_IsFormatSupported(int32_t format);
// A row's GPU texture and sizes after its own texture was made (the load manager).
void GR_Texture_SetOwnTexture(TextureEntry* row, D3DTexture* texture);

// ---- drawing ------------------------------------------------------------------------------------
bool GR_Texture_Draw(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                     float alpha);
bool GR_TexturePageEntry_Draw(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                              float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale, float yScale,
                         float angle, uint32_t colour, float alpha);
bool GR_TexturePageEntry_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y, float xScale,
                                  float yScale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xScale, float yScale,
                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool GR_TexturePageEntry_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                                     float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                     float alpha);
bool GR_TexturePageEntry_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 uint32_t colour, float alpha);
bool GR_Texture_DrawSimple(int32_t id, float x, float y);
bool GR_TexturePageEntry_DrawSimple(TexturePageEntry* entry, float x, float y);
bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale, bool tileH, bool tileV,
                          float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
bool GR_TexturePageEntry_DrawTiled(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                                   bool tileH, bool tileV, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                                   uint32_t colour, float alpha);
// One quad of six vertices: corners top-left (x1, y1), top-right, bottom-right, bottom-left, the
// texture rectangle, and the four corner colour words as given.
bool GR_AddTexturedQuad(D3DTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float u0,
                        float v0, float u1, float v1, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);

// Tiled page entries cover the view being drawn; without views they tile over the current view
// area. The room drawing installs the test of whether the active camera lets them tile (views in
// use and the camera's auto-view flag clear: they are drawn once).
using GRTilingAllowedTest = bool (*)();
void GR_SetTilingAllowedTest(GRTilingAllowedTest test);
