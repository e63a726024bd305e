#pragma once
// Fonts: one numbered table of CFontMV, each turning character codes into glyph images. Three
// kinds, by what backs the images:
// - sheet fonts from the game data's "FONT" chunk: glyphs pre-rendered into a rectangle of a
//   texture page; the glyph records are read in place in the loaded file;
// - sprite fonts made from a sprite's frames (one frame per character);
// - FreeType fonts made from a TrueType or OpenType file (font_add): a glyph record for every
//   character of the file's Unicode map, its metrics read from the face on first lookup and its
//   image rendered then into the font's glyph cache, one
//   square RGBA texture of equal cells recycled first taken, first reused (glyph_cache.cpp). They
//   can cache distance fields instead and draw through the SDF shader "__qz_sdf_shader".
// Font indices are never reused: new fonts are appended and deleted slots stay empty.
//
// "FONT" chunk: a count n, n record offsets (0: empty slot); every offset counts from the start
// of the file. Record (words): resource name, face name, size (float; int below bytecode version
// 17; a negative size is made positive), bold, italic, word 20 (bits 0-15 first character, 16-23
// charset, 24-31 antialias + 1), last character, texture page entry offset, x scale, y scale,
// then from version 17 on ascender offset, ascender, SDF spread (above 0 also enables SDF), and
// in both layouts a glyph count g and g glyph record offsets (FontGlyph, 2-aligned).
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/game_file_cursor.h"
#include "platform/files/files.h"

struct TexturePageEntry;
struct FT_FaceRec_;
struct FT_Open_Args_;
// A font file read through FreeType's stream (font_freetype.cpp).
struct FontFileStream;
struct FontFileStreamDelete {
    void operator()(FontFileStream* stream) const;
};

// One glyph (16 bytes, little-endian, followed by `kerningCount` pairs of int16: the preceding
// character and the amount added to the pen before this glyph; pairs sorted by character).
struct FontGlyph {
    uint16_t code;
    int16_t x, y;   // cell in the sheet or cache texture; -1, -1: a FreeType glyph not cached
    int16_t width;  // for sprite fonts the frame index
    int16_t height;
    int16_t shift;   // pen advance before scaling
    int16_t offset;  // pen to the cell's left edge
    int16_t kerningCount;
    const int16_t* Kerning() const { return reinterpret_cast<const int16_t*>(this + 1); }
};
static_assert(sizeof(FontGlyph) == 16);

// The glyph cache of a FreeType font (glyph_cache.cpp). Cells are taken from the last one
// backwards and reused in the order they were taken; a lookup only renews a cell's frame stamp.
// The grid's cells run in rows from the top left; only the cells taken so far have a record, so
// that a grid of thousands of small cells costs nothing until glyphs fill it.
struct GlyphCacheSlot {
    int32_t owner = -1;  // glyph table index, -1 for none
    int32_t x = 0, y = 0;
    int64_t stamp = -1;
};
// A glyph's image as FreeType rendered it (not as a distance field), with the metrics the render
// gave: `rows` rows of `width` coverage bytes, the top row first, at `at` in the cache's image
// bytes. Kept so that a glyph evicted by a new grid or a reused cell is drawn into its next cell
// without loading and rendering it again.
struct GlyphImage {
    int32_t owner = -1;  // glyph table index
    int32_t top = 0;     // rows between the line's top and the image's
    int32_t width = 0, rows = 0;
    int16_t shift = 0, offset = 0;
    bool copies = false;  // false: a pixel mode whose images copy nothing
    uint32_t at = 0;
};
struct GlyphCache {
    int32_t cellCount = 0;  // cells of the grid (0: no grid yet)
    int32_t perRow = 1;     // cells in a row of the grid
    // The records of the cells taken so far, the first taken (cell cellCount - 1) first.
    std::vector<GlyphCacheSlot> slots;
    int32_t nextTake = -1;  // the cell the next glyph takes (the "tail")
    // The record of a cell once taken; null before.
    GlyphCacheSlot* Cell(int32_t cell)
    {
        const size_t at = static_cast<size_t>(cellCount) - 1 - static_cast<size_t>(cell);
        return cell >= 0 && cell < cellCount && at < slots.size() ? &slots[at] : nullptr;
    }
    FT_FaceRec_* face = nullptr;
    int32_t textureId = -1;
    bool textureOk = false;
    int32_t cellWidth = -1, cellHeight = -1;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t padX = 2, padY = 2;
    bool sdfRendered = false;
    int32_t cacheSpread = 8;
    uint32_t textureMade = 0;  // the texture's made count (gpu_only_texture.h) its cells were drawn into
    // The images of glyphs rendered so far, sorted by owner, while their bytes stay within a small
    // limit (glyph_cache.cpp); later glyphs are rendered each time they are cached.
    std::vector<GlyphImage> images;
    std::vector<uint8_t> imageBytes;
};

class CFontMV {
public:
    CFontMV();  // empty, with the defaults below; filled by LoadFromChunk
    // Sprite font: glyph text in UTF-8; not valid when the sprite is missing or has no frames.
    CFontMV(int32_t sprite, const char* glyphText, bool proportional, int32_t separation);
    // FreeType font from a file found in the save area, the game's folder or the system fonts.
    CFontMV(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
    ~CFontMV();
    CFontMV(const CFontMV&) = delete;
    CFontMV& operator=(const CFontMV&) = delete;

    // Fills the font from a record of either layout; false on a bad record (the image records it).
    bool LoadFromChunk(GameFileCursor record, uint8_t bytecodeVersion);
    // Builds the FreeType font from `bytes` (the whole file, taken); valid = false on failure.
    void LoadTrueTypeBytes(std::string bytes);
    // The same from an open file (taken), whose pieces are read as the face uses them.
    void LoadTrueTypeFile(FileReader file);
    void Clear();
    void FreeTexture();

    // The glyph of a code, caching FreeType glyphs on the way; falls back to U+25AF; null when
    // neither exists.
    FontGlyph* GetGlyph(int32_t code);
    // The table index of the glyph a code draws with (U+25AF's when the code has none); -1 when
    // neither exists. Fixed while `metricsSerial` stays the same.
    int32_t GlyphIndex(int32_t code);
    const int16_t* FindKerning(int32_t preceding, const FontGlyph* glyph) const;
    // FreeType fonts: reads the metrics of every glyph not looked up yet, for callers that walk
    // `glyphs` whole.
    void LoadAllGlyphMetrics();
    int32_t GetShift(int32_t code);
    int32_t LineHeightPx() const { return static_cast<int32_t>(static_cast<float>(lineHeight) * yscale); }
    int32_t TextWidth(const uint32_t* line, float spacing);
    float TextWidthN(const uint32_t* line, int32_t n, float spacing);
    bool IsFreeType() const { return freeType; }
    // The sheet's page entry as a handle when there is a sheet, else the texture id.
    intptr_t GetTexture() const;
    // The texture drawing samples: the sheet's row or the font's own; -1 for none.
    int32_t DrawTextureId() const;
    // FreeType fonts only (the built-ins check).
    void SetSDF(bool enable);
    void SetSDFSpread(int32_t spread);

    // Line drawing: UTF-32 lines ended by 0 (text_draw.cpp). `indices`, when given, holds the
    // GlyphIndex of each character of the line (text laid out before gives them), so that drawing
    // looks nothing up.
    void DrawLine(float x, float y, const uint32_t* line, uint32_t colour, float alpha, const int32_t* indices = nullptr);
    // The gradient runs over the line's TextWidth (`width`, or measured here when negative).
    void DrawLineColour(float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha,
                        int32_t width = -1, const int32_t* indices = nullptr);
    void DrawLineSpaced(float x, float y, const uint32_t* line, uint32_t colour, float alpha, float charSpacing, float wordSpacing);
    void DrawLineTransformed(float x, float y, const uint32_t* line, float xs, float ys, float angle, uint32_t colour, float alpha,
                             const int32_t* indices = nullptr);
    void DrawLineTransformedColour(float x, float y, const uint32_t* line, float xs, float ys, float angle, uint32_t c1, uint32_t c2,
                                   uint32_t c3, uint32_t c4, float alpha, int32_t width = -1, const int32_t* indices = nullptr);

    // A number no other font state shares, taken anew whenever the glyph table or an advance may
    // have changed: what text measured in this font remembers is valid while it stays the same.
    uint64_t MetricsSerial() const { return metricsSerial_; }
    // For code that fills a font's table itself: its measures change.
    void MetricsChanged();

    std::string name;  // face name
    TexturePageEntry* sheet = nullptr;
    std::vector<FontGlyph*> glyphs;  // sorted by code
    std::vector<std::unique_ptr<int16_t[]>> ownedGlyphs;
    std::string fontFile;  // the face's bytes when given as bytes
    std::unique_ptr<FontFileStream, FontFileStreamDelete> fontStream;  // the face's file when read from it
    GlyphCache cache;
    std::vector<int32_t> slotOf;  // FreeType fonts: cache cell of each glyph, -1 none
    // FreeType fonts: 1 for each glyph whose metrics and kerning are still to be read.
    std::vector<uint8_t> metricsPending;
    bool freeType = false;
    float size = 12.0f;
    int32_t ascenderOffset = 0, ascender = 0;
    int32_t sdfSpread = 8;
    int32_t charset = 0, antialias = 0;
    int32_t first = 32, last = 128;
    int32_t sprite = -1;
    int32_t sheetWidth = 0, sheetHeight = 0;
    int32_t lineHeight = 0;
    int32_t textureId = -1;
    float xscale = 1.0f, yscale = 1.0f;
    float texelPad = 0.0f;
    bool bold = false, italic = false;
    bool valid = true;
    bool sdfEnabled = false;
    int32_t sizeAscender = 0;  // FreeType: the size's ascender in 26.6

private:
    // The codes of first..last in the face's map with their glyph indices: the kerning partners.
    struct KernCode {
        uint16_t code;
        uint32_t index;
    };
    std::vector<KernCode> kernCodes;
    // The table index of the glyph whose outline the face's glyph slot holds, loaded for its
    // metrics and not rendered yet; -1 for none. Rendering it then needs no second load.
    int32_t outlineLoaded_ = -1;
    // Recent lookups by the low bits of their code: the table index last found for a code with
    // those bits (checked against the record's code, so a stale entry only misses).
    static constexpr int32_t kRecentLookups = 256;
    int32_t recent_[kRecentLookups];
    void ForgetLookups();
    uint64_t metricsSerial_ = 0;
    // The table index of a code; -1 when the table has none.
    int32_t FindIndex(int32_t code);
    // GetGlyph for the glyphs of one line, the cache texture checked once before the line.
    FontGlyph* LineGlyph(int32_t code);
    // The same by table index (-1: none), with the frame number cache cells are stamped with
    // (font_internal.h: drawing looks every glyph up so).
    FontGlyph* GlyphAt(int32_t index, int64_t frame);
    // GlyphAt for a FreeType glyph whose metrics are still to be read or which is not cached.
    FontGlyph* GlyphFirstMet(int32_t index, int64_t frame);
    // The glyph of a code for its advance alone: a glyph whose metrics are read is not put into
    // the glyph cache nor stamped (drawing does both); one met the first time is looked up whole,
    // which renders it from the outline its metrics were read with.
    const FontGlyph* MeasureGlyph(int32_t code);
    void LoadGlyphMetrics(int32_t index);
    // Opens the face over bytes or a file the font keeps (fontFile or fontStream) and builds the font.
    void OpenFace(const FT_Open_Args_& source);
    void CacheGlyph(int32_t index);
    void SetupCache(int32_t codesWalked, int32_t maxAdvance);
    // Makes the cache texture when it is missing; when it has been made anew, its cells are empty
    // and every glyph is drawn again when next looked up.
    void CheckCacheTexture();
    void Relayout();
    template <class Emit>
    void DrawQuads(const uint32_t* line, const int32_t* indices, Emit&& emit);
    // Draws a line of a sheet or FreeType font from `pen` on, with kerning; `advance(glyph)` moves
    // the pen after each glyph.
    template <class Advance>
    void DrawSheetGlyphs(float& pen, float y, const uint32_t* line, const int32_t* indices, float sx, float sy, uint32_t word,
                         Advance&& advance);
    friend struct GlyphCacheAccess;
};

// ---- the font table ----
// Starts FreeType (once) and reads its SDF spread, then empties the table.
void Font_Init();
// Fills the table from the chunk; false when the chunk is bad (fonts read before the fault stay).
bool Font_LoadChunk(GameFileCursor chunk, uint8_t bytecodeVersion = 17);
// After the chunks: the SDF shader by name.
void Font_FindSdfShader();
void Font_Shutdown();
int32_t Font_Length();
int32_t Font_Count();
bool Font_Exists(int32_t index);
CFontMV* Font_Get(int32_t index);
int32_t Font_Find(const char* name);
const char* Font_GetName(int32_t index);
int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* glyphText, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* glyphText, bool proportional, int32_t separation);
bool Font_Delete(int32_t index);

// The font_add antialias switch (on at start).
void Font_SetAddAntialias(bool on);
bool Font_GetAddAntialias();
// The glyph cache size limit (font_texture_page_size; 1024 at start).
void Font_SetCachePageSize(int32_t size);
int32_t Font_GetCachePageSize();
// The spread FreeType's distance-field renderer holds (8 until FreeType reports one).
int32_t Font_CurrentSpread();

// Reads a font file: the save area, then the game's folder, then the system font folders (a
// plain file name, or with ".ttf" appended; names that leave a folder are not looked up there).
bool Font_ReadFile(const char* name, std::string* bytes);
// The path Font_ReadFile reads for a name, "" when none is found. Each path looked at, in order,
// is added to `tried` when given (a system font folder searched below as "<folder>/.../<name>").
std::string Font_FindFile(const char* name, std::vector<std::string>* tried = nullptr);
// Says on the output console that the font file `name` was not found, every place it was looked
// for (`tried`, as Font_FindFile gave them), and where a game's font files belong (beside its data
// file, or beside the program).
void Font_ReportMissingFile(const char* name, const std::vector<std::string>& tried);
// The system font folders looked through (XDG data fonts, ~/.fonts, /usr/local/share/fonts,
// /usr/share/fonts); tests may put their own first.
void Font_SetSystemFolders(std::vector<std::string> folders);

// SDF drawing around one line of a font whose SDF flag is set.
void Font_SDFBegin(CFontMV* font);
void Font_SDFEnd();

// The frame number of cache stamps.
int64_t Font_FrameNumber();
