// Fonts without drawing: sprite fonts, FreeType fonts from files (found, missing, truncated, not a
// font), glyph lookup with its fallback, the glyph cache's cells and eviction, line breaking and
// measuring, and the font built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/gc.h"
#include "data/file_paths.h"
#include "gamedata/font.h"
#include "gfx/font.h"
#include "gfx/font_builtins.h"
#include "gfx/font_internal.h"
#include "gfx/gpu_texture.h"
#include "gfx/sprite.h"
#include "gfx/text.h"
#include "gfx/texture_table.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/display_fixture.h"
#include "support/error_capture.h"

// The test's way into the glyph cache's private steps.
struct GlyphCacheAccess {
    static void Relayout(CFontMV& f) { f.Relayout(); }
    static void Setup(CFontMV& f, int32_t codes, int32_t maxAdvance) { f.SetupCache(codes, maxAdvance); }
};

namespace font_test {

const char* kDejaVu = "DejaVuSans";
Value R(double x) { return Value::Real(x); }

// A sprite of `frames` solid 4 x 6 frames; its index.
int32_t AddSprite(int32_t frames)
{
    auto s = std::make_unique<CSprite>();
    std::vector<uint8_t> rgba(size_t(4 * 6 * 4) * size_t(frames), 0xFF);
    s->SetFramesFromPixels(4, 6, frames, rgba.data());
    return Sprite_Add(std::move(s));
}

class Fonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        Font_Init();
        Font_SetCachePageSize(1024);
        Font_SetSystemFolders({});
    }
    void TearDown() override
    {
        GR_Text_Shutdown();
        Font_Shutdown();
        Sprite_ClearTable();
        g_Fonts.frameOverride = -1;
    }
    DisplayFixture display{GRDeviceBackend::kNull};
    ConsoleCapture release{ReleaseConsole};
    ConsoleCapture output{OutputConsole};
};

// ---- sprite fonts ----

TEST_F(Fonts, SpriteFontsTakeOneCharacterPerFrame)
{
    const int32_t five = AddSprite(5);
    const int32_t f = Font_AddSpriteExt(five, "ABC", true, 2);
    ASSERT_EQ(f, 0);
    EXPECT_STREQ(Font_GetName(f), "__newfont0");
    CFontMV* font = Font_Get(f);
    ASSERT_EQ(font->glyphs.size(), 4u) << "A, B, C and an appended space";
    EXPECT_EQ(font->glyphs[0]->code, 32);
    EXPECT_EQ(font->glyphs[0]->shift, 6) << "the appended space takes the widest shift";
    EXPECT_EQ(font->GetGlyph('B')->width, 1) << "the width field holds the frame index";
    EXPECT_EQ(font->first, 32);
    EXPECT_EQ(font->last, 36);
    EXPECT_EQ(font->lineHeight, 6);

    // More characters than frames: only as many as frames; a space past them still counts.
    CFontMV* cut = Font_Get(Font_AddSpriteExt(five, "ABCDE F", false, 0));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->glyphs.size(), 5u);
    EXPECT_EQ(cut->GetGlyph(32), nullptr) << "no space glyph, and no U+25AF to fall back to";

    // Consecutive codes from a first one.
    CFontMV* run = Font_Get(Font_AddSprite(five, 'a', false, 1));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->GetGlyph('e')->width, 4);
    EXPECT_EQ(run->GetShift('a'), 5);

    EXPECT_EQ(Font_AddSpriteExt(99, "A", false, 0), -1) << "a missing sprite makes no font";
    EXPECT_EQ(Font_Length(), 3);
}

// ---- FreeType fonts ----

TEST_F(Fonts, TrueTypeFontsFromTheSystemFolders)
{
    const int32_t f = Font_Add(kDejaVu, 12, false, false, 32, 127);
    ASSERT_GE(f, 0) << output.text();
    CFontMV* font = Font_Get(f);
    EXPECT_TRUE(font->IsFreeType());
    EXPECT_EQ(font->name, kDejaVu);
    EXPECT_GT(font->glyphs.size(), 200u);
    EXPECT_GT(font->lineHeight, 12);
    const FontGlyph* h = font->GetGlyph('H');
    ASSERT_NE(h, nullptr);
    EXPECT_GT(h->width, 0);
    EXPECT_GE(h->x, 0) << "looking a glyph up caches it";
    EXPECT_EQ(font->GetGlyph(0x1F600), font->GetGlyph(0x25AF)) << "a code the font lacks falls back to U+25AF";
    EXPECT_NE(font->GetGlyph(0x25AF), nullptr);
    // first and last limit kerning only, and last is kept to 255.
    CFontMV* wide = Font_Get(Font_Add(kDejaVu, 12, false, false, 0, 0));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->glyphs.size(), font->glyphs.size());
    for (const FontGlyph* g : wide->glyphs) EXPECT_EQ(g->kerningCount, 0);
    EXPECT_EQ(Font_Get(Font_Add(kDejaVu, 12, false, false, 0, 1000))->last, 255);
}

// A glyph's metrics and kerning are read when it is first looked up: the record a lookup gives is
// the one the whole table gives once read at once, whatever order the lookups come in.
TEST_F(Fonts, GlyphMetricsReadOnFirstLookupMatchTheWholeTable)
{
    CFontMV* whole = Font_Get(Font_Add(kDejaVu, 12, false, false, 32, 127));
    CFontMV* lazy = Font_Get(Font_Add(kDejaVu, 12, false, false, 32, 127));
    ASSERT_TRUE(whole && lazy);
    whole->LoadAllGlyphMetrics();
    ASSERT_EQ(whole->glyphs.size(), lazy->glyphs.size());
    EXPECT_EQ(lazy->glyphs[size_t(lazy->glyphs.size() / 2)]->shift, 0) << "nothing is read before a lookup";
    const int32_t codes[] = {'V', 'A', ' ', 0x4E2D, 0xE9, 'T', 'o', 0x25AF, '~', '.', 0x1F600};
    for (int32_t code : codes) {
        const FontGlyph* a = whole->GetGlyph(code);
        const FontGlyph* b = lazy->GetGlyph(code);
        ASSERT_TRUE(a && b) << code;
        EXPECT_EQ(std::tie(a->code, a->width, a->height, a->shift, a->offset, a->kerningCount),
                  std::tie(b->code, b->width, b->height, b->shift, b->offset, b->kerningCount))
            << code;
        EXPECT_TRUE(std::equal(a->Kerning(), a->Kerning() + 2 * a->kerningCount, b->Kerning())) << code;
    }
    const int16_t* av = lazy->FindKerning('A', lazy->GetGlyph('V'));
    ASSERT_NE(av, nullptr) << "A then V is kerned";
    EXPECT_LT(av[1], 0);
    EXPECT_EQ(lazy->GetGlyph('V'), lazy->GetGlyph('V')) << "a record keeps its address once read";
}

TEST_F(Fonts, MissingTruncatedAndNonFontFilesMakeNoFont)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("orv_fonts_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string real;
    ASSERT_TRUE(Font_ReadFile(kDejaVu, &real));
    auto write = [&](const char* name, const std::string& bytes) { std::ofstream(folder / name, std::ios::binary) << bytes; };
    write("truncated.ttf", real.substr(0, 2000));
    write("text.ttf", "this is not a font file\n");
    write("empty.ttf", "");
    Font_SetSystemFolders({folder.string()});
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"nosuchfont", "FreeType :: unable to find font file nosuchfont\n"},
        {"../../etc/passwd", "FreeType :: unable to find font file ../../etc/passwd\n"},
        {"truncated", "Unable to open font file truncated"},
        {"text.ttf", "Unable to open font file text.ttf"},
        {"empty", "Unable to open font file empty"},
    };
    for (const Case& c : cases) {
        output.Clear();
        EXPECT_EQ(Font_Add(c.name, 12, false, false, 32, 127), -1) << c.name;
        EXPECT_NE(output.text().find(c.message), std::string::npos) << c.name << ": " << output.text();
    }
    EXPECT_EQ(Font_Length(), 0) << "failed fonts leave the table as it was";
    std::filesystem::remove_all(folder);
}

// A font that is nowhere is reported with every place it was looked for, in the order of the
// search, and where a game's fonts belong.
TEST_F(Fonts, AMissingFontNamesEveryPlaceItWasLookedFor)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("orv_no_fonts_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Font_SetSystemFolders({folder.string()});
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(Font_Add("dat9", 12, false, false, 32, 127), -1);
    const std::string& text = output.text();
    size_t at = 0;
    const std::vector<std::string> lines = {
        "FreeType :: unable to find font file dat9\n",
        "FreeType :: not found at " + exe + "/dat9\n",
        "FreeType :: not found at " + exe + "/dat9.ttf\n",
        "FreeType :: not found at " + folder.string() + "/dat9\n",
        "FreeType :: not found at " + folder.string() + "/dat9.ttf\n",
        "FreeType :: not found at " + folder.string() + "/.../dat9 (and .ttf)\n",
        "FreeType :: a game's font files belong beside its data file (in ",
    };
    for (const std::string& line : lines) {
        at = text.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " in order in:\n" << text;
    }
    EXPECT_NE(text.find(") or beside the program (in " + exe + ")\n"), std::string::npos) << text;
    std::filesystem::remove_all(folder);
}

// A game run on a data file in another folder still finds the fonts the build put beside the
// program, before the system's font folders.
TEST_F(Fonts, AFontBesideTheProgramIsFound)
{
    std::string real;
    ASSERT_TRUE(Font_ReadFile(kDejaVu, &real));
    const std::filesystem::path none = std::filesystem::temp_directory_path() / ("orv_no_fonts_" + std::to_string(::getpid()));
    std::filesystem::create_directories(none);
    Font_SetSystemFolders({none.string()});
    const std::string name = "orv_beside_" + std::to_string(::getpid());
    const std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
    std::ofstream(beside, std::ios::binary) << real;
    const int32_t font = Font_Add(name.c_str(), 12, false, false, 32, 127);
    std::filesystem::remove(beside);
    std::filesystem::remove_all(none);
    ASSERT_GE(font, 0) << output.text();
    EXPECT_NE(Font_Get(font)->GetGlyph('A'), nullptr);
}

// ---- the glyph cache ----

TEST_F(Fonts, CacheTextureShrinksToFourCellsPerCharacter)
{
    CFontMV f;
    f.lineHeight = 12;
    GlyphCacheAccess::Setup(f, 199, 12);  // 200 characters with the space, cells of 16 x 16
    const TextureEntry* row = GR_Texture_Find(f.textureId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->width, 256);
    EXPECT_EQ(f.cache.cellWidth, -1);
}

TEST_F(Fonts, CellsAreTakenBackwardsAndReusedInTheOrderTaken)
{
    Font_SetCachePageSize(64);
    CFontMV* font = Font_Get(Font_Add(kDejaVu, 10, false, false, 32, 127));
    ASSERT_NE(font, nullptr);
    // Every printable ASCII glyph once, so that the cells reach their final size; then an empty grid.
    for (int c = 33; c < 127; ++c) font->GetGlyph(c);
    GlyphCacheAccess::Relayout(*font);
    const int32_t n = font->cache.cellCount;
    ASSERT_GE(n, 2);
    ASSERT_LT(n + 2, 60);
    EXPECT_TRUE(font->cache.slots.empty()) << "no cell has a record before it is taken";
    for (const FontGlyph* g : font->glyphs)
        if (g->width > 0 && g->height > 0) {
            EXPECT_EQ(g->x, -1) << "a relayout evicts everything";
        }
    GlyphCacheAccess::Relayout(*font);
    std::vector<const FontGlyph*> taken;
    for (int32_t i = 0; i < n + 2; ++i) taken.push_back(font->GetGlyph('A' + i));
    ASSERT_EQ(font->cache.cellCount, n) << "no glyph outgrew the cells";
    ASSERT_EQ(font->cache.slots.size(), static_cast<size_t>(n));
    const GlyphCacheSlot& last = *font->cache.Cell(n - 1);
    EXPECT_EQ(last.owner >= 0, true);
    // The cells run in rows from the top left, a row as long as a cell still fits before the right
    // edge; cell records made as cells are taken sit where that scan puts them.
    const GlyphCache& c = font->cache;
    int32_t x = c.padX, y = c.padY;
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(std::make_pair(font->cache.Cell(i)->x, font->cache.Cell(i)->y), std::make_pair(x, y)) << "cell " << i;
        x += c.cellWidth + 2 * c.padX;
        if (c.textureWidth - c.cellWidth < x) x = c.padX, y += c.cellHeight + 2 * c.padY;
    }
    EXPECT_GT(y, c.padY) << "more than one row";
    EXPECT_EQ(taken[n]->x, last.x) << "the first glyph after a full grid reuses the first cell taken (the last one)";
    EXPECT_EQ(taken[n]->y, last.y);
    EXPECT_EQ(taken[n + 1]->x, font->cache.Cell(n - 2)->x);
    EXPECT_EQ(taken[0]->x, -1) << "the first glyph taken is evicted first";
    EXPECT_EQ(taken[1]->x, -1);
    EXPECT_EQ(taken[2]->x, font->cache.Cell(n - 3)->x) << "the third stays where it went";
    // A lookup of a cached glyph does not move it.
    const int16_t x2 = taken[2]->x;
    font->GetGlyph('A' + 2);
    EXPECT_EQ(taken[2]->x, x2);
}

// The cell of a glyph with its border, as the cache texture holds it.
std::vector<uint32_t> CellPixels(const CFontMV& f, const FontGlyph& g)
{
    const GlyphCache& c = f.cache;
    const int32_t w = c.cellWidth + 2 * c.padX, h = c.cellHeight + 2 * c.padY;
    std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    EXPECT_TRUE(Graphics::ReadTextureRegion(GR_Texture_GetD3D(f.textureId), g.x - c.padX, g.y - c.padY, w, h, px.data()));
    return px;
}

TEST_F(Fonts, AGlyphEvictedByALargerOneIsCachedAgainAsFirstRendered)
{
    // '.' is smaller than 'g' both ways: in `a` the 'g' lays the grid out anew and '.' is cached
    // again after it; `b` meets 'g' first. Both end with the same cells holding the same images.
    CFontMV* a = Font_Get(Font_Add(kDejaVu, 10, false, false, 32, 127));
    CFontMV* b = Font_Get(Font_Add(kDejaVu, 10, false, false, 32, 127));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const FontGlyph* dot = a->GetGlyph('.');
    const int32_t dotCellWidth = a->cache.cellWidth, dotCellHeight = a->cache.cellHeight;
    const FontGlyph* g = a->GetGlyph('g');
    ASSERT_GT(a->cache.cellWidth, dotCellWidth);
    ASSERT_GT(a->cache.cellHeight, dotCellHeight);
    ASSERT_EQ(dot->x, -1) << "the new grid evicted the dot";
    a->GetGlyph('.');
    const FontGlyph* g2 = b->GetGlyph('g');
    const FontGlyph* dot2 = b->GetGlyph('.');
    for (const auto& [mine, theirs] : {std::pair{dot, dot2}, std::pair{g, g2}}) {
        EXPECT_EQ(std::tie(mine->x, mine->y, mine->width, mine->height, mine->shift, mine->offset),
                  std::tie(theirs->x, theirs->y, theirs->width, theirs->height, theirs->shift, theirs->offset))
            << char(mine->code);
        EXPECT_EQ(CellPixels(*a, *mine), CellPixels(*b, *theirs)) << char(mine->code);
    }
}

TEST_F(Fonts, SdfSwitchesEvictAndSpreadsOnlyRecordWhileOff)
{
    CFontMV* font = Font_Get(Font_Add(kDejaVu, 12, false, false, 32, 127));
    ASSERT_NE(font, nullptr);
    const FontGlyph* h = font->GetGlyph('H');
    ASSERT_GE(h->x, 0);
    font->SetSDFSpread(font->sdfSpread);
    EXPECT_GE(h->x, 0) << "the same spread lays nothing out";
    font->SetSDFSpread(12);
    EXPECT_GE(h->x, 0) << "a new spread while SDF is off is only recorded";
    EXPECT_EQ(font->sdfSpread, 12);
    const int16_t plainWidth = h->width;
    output.Clear();
    font->SetSDF(true);
    EXPECT_EQ(h->x, -1) << "enabling SDF evicts the cached glyphs";
    // Without the data file's distance-field shader the switch says what the player will see.
    EXPECT_NE(output.text().find("is drawn as a distance field, but the game has no distance-field shader (__qz_sdf_shader)"),
              std::string::npos)
        << output.text();
    output.Clear();
    g_Fonts.sdfShader = 0;  // with one, nothing is said
    font->SetSDF(false);
    font->SetSDF(true);
    g_Fonts.sdfShader = -1;
    EXPECT_EQ(output.text(), "");
    font->GetGlyph('H');
    EXPECT_GT(h->width, plainWidth) << "a distance field is wider than the glyph by its spread";
    font->SetSDFSpread(16);
    EXPECT_EQ(h->x, -1) << "a new spread while SDF is on evicts";
    font->SetSDF(false);
    font->GetGlyph('H');
    EXPECT_EQ(h->width, plainWidth) << "SDF off draws the plain image again";
}

// ---- line breaking and measuring ----

std::vector<std::u32string> Break(const char* text, int32_t width)
{
    TextLines list;
    GR_Text_BreakLines(text, width, &list);
    std::vector<std::u32string> out;
    for (const TextLine& l : list.lines) out.emplace_back(reinterpret_cast<const char32_t*>(list.Text(l)));
    return out;
}

TEST_F(Fonts, LinesBreakAtReturnsFeedsAndSpaces)
{
    GR_Text_SetFont(Font_AddSprite(AddSprite(96), 32, false, 1));  // ASCII, every shift 5, height 6
    struct Case {
        const char* text;
        int32_t width;
        std::vector<std::u32string> lines;
    } cases[] = {
        {"AB\r\nCD", -1, {U"AB", U"CD"}},
        {"AB\n\rCD", -1, {U"AB", U"CD"}},
        {"A\n\nB", -1, {U"A", U"", U"B"}},
        {"A\r\rB", -1, {U"A", U"", U"B"}},
        {"A\n", -1, {U"A"}},
        {"\n", -1, {U""}},
        {"", -1, {}},
        {"AB CD", 12, {U"AB", U"CD"}},
        {"AB CDEFG", 22, {U"AB", U"CDEFG"}},  // a word longer than the width stays whole
        {"AB  CD", 12, {U"AB", U" CD"}},      // the space that starts a wrapped line stays in it
        {"AB\nCD EF", 100, {U"AB", U"CD EF"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Break(c.text, c.width), c.lines) << c.text << " at " << c.width;
    release.Clear();
    EXPECT_TRUE(Break("AB", 3).empty());
    EXPECT_EQ(release.text(), "string \"AB\" with width 3 - unable to fit\ncallstack - \n");
    EXPECT_EQ(Break("\nAB", 3), std::vector<std::u32string>{U""}) << "lines made before the misfit stay";
}

TEST_F(Fonts, WidthsAndHeightsOfTexts)
{
    GR_Text_SetFont(Font_AddSprite(AddSprite(96), 32, false, 1));
    EXPECT_EQ(GR_Text_Width("AB\nCDE", -1), 15);
    EXPECT_EQ(GR_Text_Width("", -1), 0);
    EXPECT_EQ(GR_Text_Height("", -1, -1), 0);
    EXPECT_EQ(GR_Text_Height("A", -1, -1), 6);
    EXPECT_EQ(GR_Text_Height("\n", -1, -1), 6) << "one empty line";
    EXPECT_EQ(GR_Text_Height("A\n\nB", -1, -1), 18);
    EXPECT_EQ(GR_Text_Height("A\n\nB", 10, -1), 26);
    EXPECT_EQ(GR_Text_Height("AB CD", -1, 12), 12);
    // A deleted current font: the default font measures, and the index is still reported.
    const int32_t f = GR_Text_GetFont();
    Font_Delete(f);
    EXPECT_EQ(GR_Text_GetFont(), f);
    const int32_t height = GR_Text_Height("A", -1, -1);
    ASSERT_NE(GR_Text_DefaultFont(), nullptr);
    EXPECT_EQ(height, GR_Text_DefaultFont()->LineHeightPx());
}

// Texts are broken and measured once and remembered by font, wrap width and text: a font replaced
// in place, a new font, another width or another text each measure anew, and a text that does not
// fit reports so every time.
TEST_F(Fonts, TextsMeasuredAgainFollowTheirFontWidthAndText)
{
    const int32_t sprite = AddSprite(96);
    const int32_t f = Font_AddSprite(sprite, 32, false, 1);  // every shift 5
    GR_Text_SetFont(f);
    EXPECT_EQ(GR_Text_Width("ABC", -1), 15);
    EXPECT_EQ(GR_Text_Width("ABC", -1), 15);
    EXPECT_EQ(GR_Text_Height("AB CD", -1, 12), 12) << "two lines at width 12";
    EXPECT_EQ(GR_Text_Height("AB CD", -1, 100), 6) << "one line at width 100";
    EXPECT_EQ(GR_Text_Width("ABCD", -1), 20);
    ASSERT_TRUE(Font_ReplaceSprite(f, sprite, 32, false, 3));  // every shift 7, same index
    EXPECT_EQ(GR_Text_Width("ABC", -1), 21);
    EXPECT_EQ(GR_Text_Height("AB CD", -1, 14), 12);
    Font_Delete(f);
    GR_Text_SetFont(Font_AddSprite(sprite, 32, false, 0));  // every shift 4, a new font
    EXPECT_EQ(GR_Text_Width("ABC", -1), 12);
    // Many texts, more than are remembered: each still measures right, then the first again.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(GR_Text_Width(std::to_string(i).c_str(), -1), 4 * int(std::to_string(i).size()));
    EXPECT_EQ(GR_Text_Width("ABC", -1), 12);
    release.Clear();
    EXPECT_EQ(GR_Text_Width("AB", 3), 0);
    EXPECT_EQ(GR_Text_Width("AB", 3), 0);
    const std::string misfit = "string \"AB\" with width 3 - unable to fit\ncallstack - \n";
    EXPECT_EQ(release.text(), misfit + misfit);
}

TEST_F(Fonts, ParagraphLayoutWrapsJustifiesAndKeepsOneSpace)
{
    GR_Text_SetFont(Font_AddSprite(AddSprite(96), 32, false, 1));
    TextLines list;
    float w = 0, h = 0;
    GR_Text_Layout("AB  CD", &list, 100, -1, 0, true, 0, 0, 0, &w, &h);
    ASSERT_EQ(list.lines.size(), 1u);
    EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t*>(list.Text(list.lines[0]))), U"AB CD") << "wrapping keeps one space";
    GR_Text_Layout("AB  CD", &list, 100, -1, 0, false, 0, 0, 0, &w, &h);
    EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t*>(list.Text(list.lines[0]))), U"AB  CD") << "without wrap both remain";
    // Justified: the first line of the paragraph is stretched, its last line is not.
    GR_Text_Layout("AB CD EF GH", &list, 30, -1, 3, true, 0, 0, 0, &w, &h);
    ASSERT_EQ(list.lines.size(), 2u);
    EXPECT_FLOAT_EQ(list.lines[0].width, 25);  // "AB CD" with a space of 5
    EXPECT_FLOAT_EQ(list.lines[0].wordSpacing, 5);
    EXPECT_FLOAT_EQ(list.lines[1].wordSpacing, 0);
    EXPECT_FLOAT_EQ(h, 6 + 6);
}

// ---- built-ins ----

class FontBuiltins : public Fonts {
protected:
    void SetUp() override
    {
        Fonts::SetUp();
        Code_Function_Clear();
        Code_Function_AddRows(GR_FontBuiltinRows());
        Code_Function_AddRows(GR_FontResourceRows());
    }
    void TearDown() override
    {
        Code_Function_Clear();
        Fonts::TearDown();
        GC_FullCollect();  // the structs the rows made
    }
};

TEST_F(FontBuiltins, AddingDeletingAndAskingAboutFonts)
{
    const Value a = Test_Call("font_add", {Value::Str(kDejaVu), R(12), R(0), R(0), R(32), R(127)});
    const Value b = Test_Call("font_add", {Value::Str(kDejaVu), R(14), R(1), R(0), R(32), R(127)});
    ASSERT_EQ(a.v.real, 0);
    ASSERT_EQ(b.v.real, 1);
    EXPECT_EQ(Test_Text(Test_Call("font_get_name", {R(1)})), "__newfont1");
    EXPECT_EQ(Test_Call("font_get_bold", {R(1)}).v.real, 1);
    EXPECT_EQ(Test_Call("font_get_size", {R(1)}).v.real, 14);
    EXPECT_EQ(Test_Call("font_delete", {R(0)}).v.real, 1);
    EXPECT_EQ(Test_Text(Test_Call("font_get_name", {R(0)})), "<undefined>");
    EXPECT_EQ(Test_Text(Test_Call("font_get_fontname", {R(0)})), "");
    EXPECT_EQ(Test_Call("font_get_first", {R(0)}).v.real, -1);
    EXPECT_EQ(Test_Call("font_get_size", {R(0)}).v.real, 0);
    EXPECT_EQ(Test_Call("font_add", {Value::Str(kDejaVu), R(12), R(0), R(0), R(32), R(127)}).v.real, 2) << "indices are never reused";
    EXPECT_EQ(Test_Call("font_add", {Value::Str("no such font"), R(12), R(0), R(0), R(32), R(127)}).v.real, -1);
    const Value uvs = Test_Call("font_get_uvs", {R(1), R(0)});
    EXPECT_EQ(Test_Text(uvs), "[ 0,0,1,1 ]");
    const Value cell = Test_Call("font_cache_glyph", {R(1), R('H')});
    EXPECT_EQ(cell.v.kind, KIND_OBJECT);
    EXPECT_EQ(Test_Call("string_height", {Value::Str("")}).v.real, 0);
    EXPECT_EQ(Test_Call("font_add_get_enable_aa", {}).v.real, 1);

    // The spread's range is printed, not reported.
    output.Clear();
    Test_Call("font_sdf_spread", {R(1), R(1)});
    Test_Call("font_sdf_spread", {R(1), R(33)});
    EXPECT_EQ(Test_Call("font_get_sdf_spread", {R(1)}).v.real, Font_CurrentSpread());
    EXPECT_NE(output.text().find("font_sdf_spread() - specified spread value 33 out of range (must be between 2 and 32)\n"),
              std::string::npos);
    Test_Call("font_sdf_spread", {R(1), R(32)});
    EXPECT_EQ(Test_Call("font_get_sdf_spread", {R(1)}).v.real, 32);
}

TEST_F(FontBuiltins, MisuseIsReported)
{
    const int32_t sprite = AddSprite(3);
    const int32_t spriteFont = Font_AddSprite(sprite, 'a', false, 0);
    Test_ExpectReports({
        {"font_delete", {R(7)}, "Trying to delete non-existing font."},
        {"font_add_sprite", {R(42), R(32), R(0), R(0)}, "Trying to create font from non-existing sprite."},
        {"font_replace_sprite", {R(0), R(42), R(32), R(0), R(0)}, "Trying to replace font from non-existing sprite."},
        {"font_replace_sprite", {R(9), R(sprite), R(32), R(0), R(0)}, "Trying to replace non-existing font."},
        {"font_enable_sdf", {R(spriteFont), R(1)}, "font_enable_sdf() - SDF rendering can only be enabled for freetype fonts"},
        {"font_enable_sdf", {R(5), R(1)}, "font_enable_sdf() - font not found"},
        {"font_get_texture", {R(5)}, "trying to get texture from non-existing font"},
        {"font_get_sdf_spread", {R(5)}, "font_get_sdf_spread() - font not found"},
    });
    // A deleted slot is refilled by a replacement.
    ASSERT_TRUE(Font_Delete(spriteFont));
    ErrorScope shown(false);
    EXPECT_EQ(Test_Call("font_replace_sprite", {R(spriteFont), R(sprite), R(32), R(0), R(0)}).v.real, 1);
    EXPECT_TRUE(Font_Exists(spriteFont));
}

}  // namespace font_test
using namespace font_test;

namespace font_test {

// ---- font records of the data file ----

struct FontChunk {
    std::vector<uint8_t> bytes;
    std::unique_ptr<GameFileImage> image;
    bool Load(const std::vector<std::optional<gamedata::FontRecord>>& fonts, uint32_t version)
    {
        gamedata::Writer w;
        gamedata::WriteFonts(w, fonts, version);
        bytes = w.Bytes();
        return Read(version);
    }
    bool Read(uint32_t version)
    {
        image = std::make_unique<GameFileImage>(bytes.data(), bytes.size());
        GameFileChunk c;
        GameFileChunkWalk walk(*image);
        return walk.Next(c) && Font_LoadChunk(GameFileCursor(*image, c), static_cast<uint8_t>(version));
    }
};

gamedata::FontRecord Record()
{
    gamedata::FontRecord f;
    f.name = "fnt_a", f.faceName = "Face", f.size = 9.5f, f.bold = true, f.first = 65, f.last = 90;
    f.ascenderOffset = 3, f.ascender = 7, f.sdfSpread = 6;
    f.glyphs = {{'B', 1, 2, 3, 8, 4, 0, {{'A', -1}, {'V', 2}}}, {'A', 5, 2, 3, 6, 4, 1, {}}};
    return f;
}

TEST_F(Fonts, RecordsOfBothLayouts)
{
    FontChunk newer;
    ASSERT_TRUE(newer.Load({Record(), std::nullopt}, 17));
    CFontMV* f = Font_Get(Font_Find("fnt_a"));
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->size, 9.5f);
    EXPECT_TRUE(f->bold);
    EXPECT_EQ(f->first, 65);
    EXPECT_EQ(f->charset, 0) << "a word 20 whose upper bytes are 0 leaves charset and antialias at 0";
    EXPECT_EQ(f->antialias, 0);
    EXPECT_EQ(f->ascenderOffset, 3);
    EXPECT_TRUE(f->sdfEnabled) << "a spread above 0 draws through the SDF shader";
    EXPECT_EQ(f->sdfSpread, 6);
    EXPECT_EQ(f->lineHeight, 8) << "the tallest glyph";
    ASSERT_EQ(f->glyphs.size(), 2u);
    EXPECT_EQ(f->glyphs[0]->code, 'A') << "sorted by code";
    const int16_t* k = f->FindKerning('V', f->GetGlyph('B'));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k[1], 2);
    EXPECT_EQ(f->FindKerning('Q', f->GetGlyph('B')), nullptr);
    EXPECT_FALSE(Font_Exists(1));

    FontChunk older;
    ASSERT_TRUE(older.Load({Record()}, 16));
    f = Font_Get(0);
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->size, 9.0f) << "an int32 size";
    EXPECT_EQ(f->ascenderOffset, 0);
    EXPECT_FALSE(f->sdfEnabled);
    EXPECT_EQ(f->glyphs.size(), 2u);
}

TEST_F(Fonts, BadRecordsStopTheChunkWithAMessage)
{
    FontChunk c;
    ASSERT_TRUE(c.Load({Record()}, 17));
    // The first glyph offset of the record made odd, then pointed past the file.
    const uint32_t record =
        c.bytes[20] | c.bytes[21] << 8 | c.bytes[22] << 16 | uint32_t(c.bytes[23]) << 24;  // after FORM and the chunk head
    const size_t firstGlyph = record + 56;
    c.bytes[firstGlyph] |= 1;
    EXPECT_FALSE(c.Read(17));
    EXPECT_NE(c.image->Error().find("odd offset"), std::string::npos) << c.image->Error();
    c.bytes[firstGlyph + 3] = 0x7F;
    EXPECT_FALSE(c.Read(17));
    EXPECT_NE(c.image->Error().find("FONT"), std::string::npos) << c.image->Error();
}

}  // namespace font_test
using namespace font_test;
