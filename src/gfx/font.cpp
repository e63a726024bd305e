// The font table, font records of the game data, sprite fonts, glyph lookup and text measuring.
#include "gfx/font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/utf8.h"
#include "gfx/draw_shapes.h"
#include "gfx/font_internal.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"

FontState g_Fonts;

namespace {

constexpr int32_t kMissingGlyph = 0x25AF;

// The sort order of every glyph list. It must agree with the comparison in FindIndex, or the
// binary search misses glyphs.
bool ByCode(const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; }

// The last metrics serial given to a font; never reset, so that no two font states share one.
uint64_t g_lastMetricsSerial = 0;

// The glyph record at a file offset, in place; null (with the failure recorded) when it does not
// fit the file or is not 2-aligned.
FontGlyph* GlyphInPlace(const GameFileCursor& r, uint32_t at)
{
    if (at % 2 != 0) {
        r.Fail("font glyph record at an odd offset");
        return nullptr;
    }
    GameFileCursor g = r.AtFile(at);
    const uint8_t* head = g.Bytes(sizeof(FontGlyph));
    if (!head) return nullptr;
    int16_t pairs;
    // The kerning count lies at byte 14 of the record. It is signed, so a negative value is
    // refused before it is widened to a size.
    std::memcpy(&pairs, head + 14, 2);
    if (pairs < 0) {
        r.Fail("font glyph record with a negative kerning count");
        return nullptr;
    }
    // Each pair takes 4 bytes after the record, so 10 pairs need 40 more. Checking them here lets
    // FindKerning read them without bounds of its own.
    if (pairs > 0 && !g.Bytes(uint64_t(pairs) * 4)) return nullptr;
    return reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(head));
}

}  // namespace

// ---- CFontMV ----------------------------------------------------------------------------------

CFontMV::CFontMV() : sdfSpread(g_Fonts.currentSpread)
{
    ForgetLookups();
    MetricsChanged();
}

// Call it after any change to the glyphs or their metrics: a result remembered under the old
// serial can then be told to be out of date.
void CFontMV::MetricsChanged() { metricsSerial_ = ++g_lastMetricsSerial; }

void CFontMV::ForgetLookups() { std::fill(std::begin(recent_), std::end(recent_), -1); }

int32_t CFontMV::FindIndex(int32_t code)
{
    // Each code maps to one slot of remembered indices, and the unsigned cast keeps a negative
    // code inside the array. This is a reference, so the assignment further down fills the slot.
    int32_t& recent = recent_[static_cast<uint32_t>(code) % kRecentLookups];
    // A remembered index is checked before use, so an outdated one costs a search and does not
    // give a wrong glyph. It must also be the first glyph of its code: with codes 65, 65, 66 the
    // answer for 65 is 0, as the binary search gives, and not 1.
    if (recent >= 0 && static_cast<size_t>(recent) < glyphs.size() &&
        static_cast<int32_t>(glyphs[static_cast<size_t>(recent)]->code) == code &&
        (recent == 0 || static_cast<int32_t>(glyphs[static_cast<size_t>(recent) - 1]->code) != code))
        return recent;
    auto it = std::lower_bound(glyphs.begin(), glyphs.end(), code,
                               [](const FontGlyph* g, int32_t c) { return static_cast<int32_t>(g->code) < c; });
    // A code that is not found leaves the slot as it was, so the lookup remembered there for
    // another code survives.
    if (it == glyphs.end() || static_cast<int32_t>((*it)->code) != code) return -1;
    recent = static_cast<int32_t>(it - glyphs.begin());
    return recent;
}

CFontMV::~CFontMV() { Clear(); }

void CFontMV::Clear()
{
    name.clear();
    FontFreeType_ReleaseFace(cache);  // before the bytes it reads go
    fontFile.clear();
    fontFile.shrink_to_fit();
    fontStream.reset();
    // These are plain pointers, some of them into the blocks of ownedGlyphs, so both lists are
    // emptied together.
    glyphs.clear();
    ownedGlyphs.clear();
    slotOf.clear();
    metricsPending.clear();
    kernCodes.clear();
    outlineLoaded_ = -1;
    ForgetLookups();
    cache.slots.clear();
    cache.images.clear();
    cache.imageBytes.clear();
    cache.cellCount = 0;
    cache.nextTake = -1;
    cache.textureOk = false;
    cache.textureId = -1;
    freeType = false;
    FreeTexture();
    // Just forgotten, not freed: the sheet entry lies in the game data.
    sheet = nullptr;
    sheetWidth = sheetHeight = 0;
    size = 12.0f;
    xscale = yscale = 1.0f;
    texelPad = 0;
    first = 32, last = 128;
    valid = true;
    sprite = -1;
    lineHeight = 0;
    ascenderOffset = ascender = 0;
    bold = italic = false;
    MetricsChanged();
}

void CFontMV::FreeTexture()
{
    if (textureId >= 0) GR_Texture_Free(textureId);
    // With the id at -1 a second call does nothing, so Font_Shutdown may free the texture before
    // the destructor does.
    textureId = -1;
}

bool CFontMV::LoadFromChunk(GameFileCursor r, uint8_t version)
{
    Clear();
    r.String();  // the table name (the table keeps it)
    const char* face = r.String();
    name = face ? face : "";
    if (version >= 17) {
        size = r.F32();
        // A size may be stored negative; -12 is used as 12.
        if (size < 0) size = -size;
    } else {
        size = static_cast<float>(r.I32());
    }
    bold = r.Bool32();
    italic = r.Bool32();
    // Three fields share this word: the first code in the low 16 bits, the charset in the next 8,
    // and the antialias level plus one in the top 8. For example 0x04010020 gives first 32,
    // charset 1 and antialias 3. A zero charset or antialias field leaves the member as it was.
    const uint32_t word = r.U32();
    first = static_cast<int32_t>(word & 0xFFFF);
    if (const uint32_t cs = (word >> 16) & 0xFF) charset = static_cast<int32_t>(cs);
    if (const uint32_t aa = (word >> 24) & 0xFF) antialias = static_cast<int32_t>(aa) - 1;
    last = r.I32();
    const uint32_t sheetAt = r.U32();
    xscale = r.F32();
    yscale = r.F32();
    // Older versions lack these three fields; reading them there would shift the glyph count and
    // everything after it.
    if (version >= 17) {
        ascenderOffset = r.I32();
        ascender = r.I32();
        const int32_t spread = r.I32();
        // A spread of 0 or less leaves both the spread from construction and sdfEnabled untouched.
        if (spread > 0) {
            sdfSpread = spread;
            sdfEnabled = true;
        }
    }
    const uint32_t count = r.U32();
    if (!r.Ok()) return false;
    // Checked before the reserve below, so a damaged count cannot ask for a huge allocation. The
    // 64-bit product matters: a count of 0x40000000 times 4 would wrap to 0 in 32 bits.
    if (uint64_t{count} * 4 > r.Remaining()) {
        r.Fail("font glyph list of " + std::to_string(count) + " entries runs past the chunk");
        return false;
    }
    if (sheetAt != 0) {
        if (sheetAt % 2 != 0) {
            r.Fail("font sheet entry at an odd offset");
            return false;
        }
        const uint8_t* bytes = r.AtFile(sheetAt).Bytes(sizeof(TexturePageEntry));
        if (!bytes) return false;
        sheet = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(bytes));
        TextureHandle_Register(sheet);
        sheetWidth = sheet->width;
        sheetHeight = sheet->height;
    }
    glyphs.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = r.U32();
        if (!r.Ok()) return false;
        // An offset of 0 marks an absent glyph, so the list may end up shorter than count.
        if (at == 0) continue;
        FontGlyph* g = GlyphInPlace(r, at);
        if (!g) return false;
        glyphs.push_back(g);
        // The line height is that of the tallest glyph, starting from the 0 set by Clear.
        lineHeight = std::max<int32_t>(lineHeight, g->height);
    }
    // Records of our writer come sorted; a file that does not keep them so still looks up right.
    if (!std::is_sorted(glyphs.begin(), glyphs.end(), ByCode)) std::stable_sort(glyphs.begin(), glyphs.end(), ByCode);
    MetricsChanged();
    return r.Ok();
}

CFontMV::CFontMV(int32_t spriteIndex, const char* glyphText, bool proportional, int32_t separation) : CFontMV()
{
    const CSprite* s = Sprite_Get(spriteIndex);
    if (!s || s->frames <= 0) {
        // A constructor cannot return failure, so it clears this flag, and Append and
        // Font_ReplaceSpriteExt discard the font.
        valid = false;
        return;
    }
    if (s->name) name = s->name;
    sprite = spriteIndex;
    std::vector<uint16_t> codes;
    bool hasSpace = false;
    for (const char* p = glyphText ? glyphText : ""; *p;) {
        const uint16_t c = static_cast<uint16_t>(UTF8_GetChar(&p));
        codes.push_back(c);
        hasSpace = hasSpace || c == 32;
    }
    const int32_t frameCount = s->frames;
    // Characters beyond the sprite's frames get no glyph. With the text "AB" and five frames there
    // are two glyphs, and the appended space makes three.
    int32_t n = std::min<int32_t>(static_cast<int32_t>(codes.size()), frameCount);
    const bool appendSpace = !hasSpace;
    if (appendSpace) ++n;
    const int32_t total = n;
    int16_t widest = -999;
    for (int32_t j = 0; j < total; ++j) {
        // Raw storage for one glyph record, 8 words or 16 bytes and zeroed. The font owns it
        // through ownedGlyphs, while glyphs holds the pointer into it.
        auto block = std::make_unique<int16_t[]>(8);
        auto* g = reinterpret_cast<FontGlyph*>(block.get());
        const bool isAppended = appendSpace && j == total - 1;
        g->code = isAppended ? 32 : codes[static_cast<size_t>(j)];
        g->x = g->y = 0;
        // In a sprite font this field carries the frame number, not a width in pixels.
        g->width = static_cast<int16_t>(j);
        g->height = static_cast<int16_t>(s->height);
        g->kerningCount = 0;
        // An appended space can have j equal to frameCount, for which there is no frame, so it
        // takes the fixed-width branch.
        if (proportional && j < frameCount) {
            float left = 0, right = static_cast<float>(s->width);
            const TexturePageEntry* e = j < static_cast<int32_t>(s->entries.size()) ? s->entries[static_cast<size_t>(j)] : nullptr;
            if (e && s->kind != SPRITE_KIND_VECTOR) {
                left = e->xOffset;
                right = static_cast<float>(e->xOffset + e->cropWidth);
            }
            // The advance covers just the cropped part of the frame. With xOffset 3, cropWidth 10
            // and separation 2 the shift is 13 - 3 + 2 = 12, and the offset of -3 cancels the
            // empty left margin. Vector sprites and frames without an entry keep the full sprite
            // width.
            g->shift = static_cast<int16_t>(right - left + static_cast<float>(separation));
            g->offset = static_cast<int16_t>(-left);
        } else {
            g->shift = static_cast<int16_t>(s->width + separation);
            g->offset = 0;
        }
        if (g->code != 32) widest = std::max(widest, g->shift);
        glyphs.push_back(g);
        ownedGlyphs.push_back(std::move(block));
    }
    // The appended space becomes as wide as the widest other glyph; -999 means there was none.
    // This must happen before the sort, while the space is still the last in the list.
    if (appendSpace && widest != -999) glyphs.back()->shift = widest;
    lineHeight = s->height;
    std::stable_sort(glyphs.begin(), glyphs.end(), ByCode);
    first = glyphs.empty() ? 32 : glyphs.front()->code;
    // First plus the number of glyphs: three glyphs starting at code 65 give 68.
    last = first + static_cast<int32_t>(glyphs.size());
    MetricsChanged();
}

CFontMV::CFontMV(const char* fileName, float sz, bool b, bool i, int32_t f, int32_t l) : CFontMV()
{
    name = fileName ? fileName : "";
    size = sz;
    bold = b, italic = i;
    // The range is held within 0 to 255 whatever the caller asks for.
    first = std::max(f, 0);
    last = std::min(l, 255);
    charset = 0;
    // Read once here, so Font_SetAddAntialias affects fonts added later and not existing ones.
    antialias = g_Fonts.addAntialias ? 3 : 0;
    // Opened, not read whole: a large face (a CJK font of several megabytes) costs only the tables
    // and glyphs the game uses.
    FileReader file;
    std::vector<std::string> tried;
    const std::string path = Font_FindFile(name.c_str(), &tried);
    if (path.empty()) {
        Font_ReportMissingFile(name.c_str(), tried);
        valid = false;
        return;
    }
    if (!file.Open(path)) {
        Font_Print("FreeType :: unable to find font file %s\nFreeType :: %s is there but cannot be read\n", name.c_str(), path.c_str());
        valid = false;
        return;
    }
    // The open file is handed over by move; the local reader must not be used afterwards.
    LoadTrueTypeFile(std::move(file));
}

FontGlyph* CFontMV::GetGlyph(int32_t code)
{
    // Has to run before the lookup, so that a glyph whose cell was lost is cached again before it
    // is returned. LineGlyph itself makes no such check.
    if (freeType) CheckCacheTexture();  // a cache texture made anew has lost its cells
    return LineGlyph(code);
}

int32_t CFontMV::GlyphIndex(int32_t code)
{
    const int32_t index = FindIndex(code);
    if (index >= 0 || code == kMissingGlyph) return index;
    return FindIndex(kMissingGlyph);
}

FontGlyph* CFontMV::LineGlyph(int32_t code) { return GlyphAt(GlyphIndex(code), freeType ? Font_FrameNumber() : 0); }

FontGlyph* CFontMV::GlyphFirstMet(int32_t index, int64_t frame)
{
    // Metrics come first: loading them can replace the glyph's record, so a pointer taken earlier
    // could be the old one, and the size they set decides the caching below.
    if (static_cast<size_t>(index) < metricsPending.size() && metricsPending[static_cast<size_t>(index)]) LoadGlyphMetrics(index);
    FontGlyph* g = glyphs[static_cast<size_t>(index)];  // a glyph with kerning pairs has a record of its own now
    // A position of -1, -1 marks a glyph that has no place in the cache yet. One without an area,
    // such as a space, is never given a cell.
    if (g->width > 0 && g->height > 0 && g->x == -1 && g->y == -1) CacheGlyph(index);
    // Stamped after caching, since the glyph may have received its slot just above.
    if (GlyphCacheSlot* slot = cache.Cell(slotOf[static_cast<size_t>(index)])) slot->stamp = frame;
    return g;
}

const int16_t* CFontMV::FindKerning(int32_t preceding, const FontGlyph* glyph) const
{
    const int16_t* pairs = glyph->Kerning();
    // Binary search over pairs sorted by preceding code; each pair is two words, the code first.
    // With three pairs lo is 0 and hi is 2, so the first look is at pair 1, word 2. Without pairs
    // hi is -1 and the loop does not run.
    int32_t lo = 0, hi = glyph->kerningCount - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        // Read as unsigned, since codes above 32767 would otherwise come out negative and break
        // the order.
        const int32_t c = static_cast<uint16_t>(pairs[mid * 2]);
        if (c == preceding) return pairs + mid * 2;
        if (c < preceding) lo = mid + 1;
        else hi = mid - 1;
    }
    return nullptr;
}

const FontGlyph* CFontMV::MeasureGlyph(int32_t code)
{
    const int32_t index = GlyphIndex(code);
    if (index < 0) return nullptr;
    // Measuring takes the full path just while the metrics are still pending. After that the
    // record is read directly, so measuring text neither fills cache cells nor marks them as used.
    if (freeType && static_cast<size_t>(index) < metricsPending.size() && metricsPending[static_cast<size_t>(index)]) {
        CheckCacheTexture();  // a cache texture made anew has lost its cells
        return GlyphAt(index, Font_FrameNumber());
    }
    return glyphs[static_cast<size_t>(index)];
}

int32_t CFontMV::GetShift(int32_t code)
{
    const FontGlyph* g = MeasureGlyph(code);
    return g ? g->shift : 0;
}

int32_t CFontMV::TextWidth(const uint32_t* line, float spacing)
{
    int32_t value = 0;
    for (const uint32_t* p = line; *p; ++p) {
        const FontGlyph* g = MeasureGlyph(static_cast<int32_t>(*p));
        const float shift = g ? static_cast<float>(g->shift) : 0.0f;
        // The sum is cut to a whole number after every glyph, so fractions do not add up. Two
        // glyphs of shift 7 at xscale 1.5 give 10, then 20.5 cut to 20, where TextWidthN gives 21.
        value = static_cast<int32_t>(shift * xscale + static_cast<float>(value));
        // Spacing goes between characters, not after the last one. A character without a glyph
        // adds no width but still gets its spacing.
        if (p[1] != 0) value = static_cast<int32_t>(static_cast<float>(value) + spacing);
    }
    return value;
}

float CFontMV::TextWidthN(const uint32_t* line, int32_t n, float spacing)
{
    float sum = 0;
    for (int32_t i = 0; i < n && line[i]; ++i) {
        const FontGlyph* g = MeasureGlyph(static_cast<int32_t>(line[i]));
        if (g) sum += static_cast<float>(g->shift) * xscale;
        // Looks at the line and not at n: after 2 of 5 characters the second spacing is included,
        // so the sum is where the third character starts.
        if (line[i + 1] != 0) sum += spacing;
    }
    return sum;
}

// Holds either the address of the sheet's page entry or a plain texture id, depending on sheet;
// the value alone does not tell which. DrawTextureId gives an id in both cases.
intptr_t CFontMV::GetTexture() const { return sheet ? reinterpret_cast<intptr_t>(sheet) : static_cast<intptr_t>(textureId); }

int32_t CFontMV::DrawTextureId() const { return sheet ? sheet->textureId : textureId; }

// ---- the table ----------------------------------------------------------------------------------

namespace {

void EmptyTable()
{
    g_Fonts.fonts.clear();
    g_Fonts.names.clear();
}

// Appends a slot, builds the font there and keeps it when valid.
template <class Make>
int32_t Append(Make&& make)
{
    // New fonts go at the end, and slots emptied by Font_Delete are not reused. With 12 slots the
    // new index is 12 and the name "__newfont12".
    const int32_t index = static_cast<int32_t>(g_Fonts.fonts.size());
    std::unique_ptr<CFontMV> font = make();
    // Tested before anything is pushed, so a failed font leaves the table unchanged and both
    // vectors the same length.
    if (!font->valid) return -1;
    char name[256];
    std::snprintf(name, sizeof name, "__newfont%d", index);
    g_Fonts.fonts.push_back(std::move(font));
    g_Fonts.names.emplace_back(name);
    return index;
}

// Makes one character per frame, counting up from firstCode: 65 with three frames gives "ABC". A
// sprite that does not exist gives no text, and the constructor then refuses it.
std::string FirstCodesText(int32_t sprite, int32_t firstCode)
{
    const CSprite* s = Sprite_Get(sprite);
    const int32_t frames = s ? std::max(s->frames, 0) : 0;
    std::string text;
    text.reserve(static_cast<size_t>(frames) * 4 + 4);
    for (int32_t i = 0; i < frames; ++i) {
        char buf[8];
        char* p = buf;
        UTF8_PutChar(&p, static_cast<uint32_t>(firstCode + i) & 0x1FFFFF);
        text.append(buf, p);
    }
    return text;
}

}  // namespace

void Font_Init()
{
    FontFreeType_Start();
    EmptyTable();
}

bool Font_LoadChunk(GameFileCursor chunk, uint8_t version)
{
    EmptyTable();
    GameFileOffsetList list = chunk.OffsetList();
    const uint32_t n = list.Count();
    // The table takes the size of the file's list, so a font's index is its place in the list and
    // an absent record leaves a null slot.
    g_Fonts.fonts.resize(n);
    g_Fonts.names.resize(n);
    for (uint32_t i = 0; i < n && chunk.Ok(); ++i) {
        if (list.Offset(i) == 0) continue;
        GameFileCursor record = list.RecordInFile(i);
        auto font = std::make_unique<CFontMV>();
        // The name is read through a copy, because LoadFromChunk starts at the beginning of the
        // record and passes over the name itself.
        GameFileCursor nameCursor = record;
        const char* tableName = nameCursor.String();
        if (!font->LoadFromChunk(record, version)) break;
        g_Fonts.names[i] = tableName ? tableName : "";
        g_Fonts.fonts[i] = std::move(font);
    }
    return chunk.Ok();
}

void Font_Shutdown()
{
    for (auto& f : g_Fonts.fonts)
        if (f) f->FreeTexture();
    EmptyTable();
    g_Fonts.sdfShader = -1;  // found again in the next game's shaders
}

int32_t Font_Length() { return static_cast<int32_t>(g_Fonts.fonts.size()); }

// Counts filled slots. A loop over font indices must run to Font_Length instead, since deleted
// fonts leave gaps.
int32_t Font_Count()
{
    return static_cast<int32_t>(std::count_if(g_Fonts.fonts.begin(), g_Fonts.fonts.end(), [](const auto& f) { return f != nullptr; }));
}

bool Font_Exists(int32_t index) { return Font_Get(index) != nullptr; }

// The pointer is lent: it ends when the slot is replaced, deleted or emptied with the table.
CFontMV* Font_Get(int32_t index)
{
    if (index < 0 || index >= Font_Length()) return nullptr;
    return g_Fonts.fonts[static_cast<size_t>(index)].get();
}

int32_t Font_Find(const char* name)
{
    if (!name) return -1;
    for (size_t i = 0; i < g_Fonts.fonts.size(); ++i)
        if (g_Fonts.fonts[i] && g_Fonts.names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

const char* Font_GetName(int32_t index) { return Font_Exists(index) ? g_Fonts.names[static_cast<size_t>(index)].c_str() : "<undefined>"; }

int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last)
{
    return Append([&] { return std::make_unique<CFontMV>(fileName, size, bold, italic, first, last); });
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    const std::string text = FirstCodesText(sprite, first);
    return Font_AddSpriteExt(sprite, text.c_str(), proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* glyphText, bool proportional, int32_t separation)
{
    return Append([&] { return std::make_unique<CFontMV>(sprite, glyphText, proportional, separation); });
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    const std::string text = FirstCodesText(sprite, first);
    return Font_ReplaceSpriteExt(index, sprite, text.c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* glyphText, bool proportional, int32_t separation)
{
    // An emptied slot within the table is accepted too. The slot's name is left as it is.
    if (index < 0 || index >= Font_Length()) return false;
    auto font = std::make_unique<CFontMV>(sprite, glyphText, proportional, separation);
    // The new font is complete before the old one goes, so a failure keeps the old font in place.
    if (!font->valid) return false;
    g_Fonts.fonts[static_cast<size_t>(index)] = std::move(font);
    return true;
}

bool Font_Delete(int32_t index)
{
    if (!Font_Exists(index)) return false;
    // The slot stays in both vectors, so later fonts keep their indices.
    g_Fonts.fonts[static_cast<size_t>(index)].reset();
    g_Fonts.names[static_cast<size_t>(index)].clear();
    return true;
}

void Font_SetAddAntialias(bool on) { g_Fonts.addAntialias = on; }
bool Font_GetAddAntialias() { return g_Fonts.addAntialias; }
void Font_SetCachePageSize(int32_t size) { g_Fonts.cachePageSize = size; }
int32_t Font_GetCachePageSize() { return g_Fonts.cachePageSize; }
int32_t Font_CurrentSpread() { return g_Fonts.currentSpread; }
