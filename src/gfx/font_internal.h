#pragma once
// What the font files share: the one record of the font module's state, the console line of
// FreeType messages, and the FreeType seams of the table and the glyph cache.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/font.h"

struct FT_LibraryRec_;

struct FontState {
    std::vector<std::unique_ptr<CFontMV>> fonts;  // null: an empty slot
    std::vector<std::string> names;
    FT_LibraryRec_* library = nullptr;
    bool addAntialias = true;
    int32_t cachePageSize = 1024;
    int32_t currentSpread = 8;
    int32_t sdfShader = -1;
    bool sdfActive = false;
    uint32_t savedSampler[2] = {0, 0};
    std::vector<std::string> systemFolders;  // empty: the standard folders
    int64_t frameOverride = -1;              // tests: the frame number stamps use, when >= 0
};
extern FontState g_Fonts;

// The runner's console output (the output console).
void Font_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line when a font is drawn as a distance field and the game has no distance-field shader.
void Font_ReportMissingSdfShader(const CFontMV& font);

// Starts FreeType once and reads the "bsdf" spread.
void FontFreeType_Start();
void FontFreeType_ReleaseFace(GlyphCache& cache);

// A glyph whose metrics are read and which is cached only has its cell stamped.
[[gnu::always_inline]] inline FontGlyph* CFontMV::GlyphAt(int32_t index, int64_t frame)
{
    if (index < 0) return nullptr;
    const size_t i = static_cast<size_t>(index);
    FontGlyph* g = glyphs[i];
    if (!freeType) return g;
    if ((i < metricsPending.size() && metricsPending[i]) || (g->width > 0 && g->height > 0 && g->x == -1 && g->y == -1))
        return GlyphFirstMet(index, frame);
    if (GlyphCacheSlot* slot = cache.Cell(slotOf[i])) slot->stamp = frame;
    return g;
}
