// Text on the offscreen GPU: a font from the data file (a glyph sheet on a texture page), a sprite
// font and a TrueType font from the system's font folders each draw "Hello" through the frame
// driver, and the frame read back shows the glyphs where the layout puts them.
#include <gtest/gtest.h>

#include "data/highscore.h"
#include "gamedata/font.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/sprt.h"
#include "gfx/draw_state.h"
#include "gfx/font.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/highscore_draw.h"
#include "gfx/render_state.h"
#include "gfx/text.h"
#include "gfx/texture_table.h"
#include "shell/game_file.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "world/events/events.h"

namespace text_draw_test {

using gamedata::PixelImage;
using gamedata::SolidImage;

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000,
                   kYellow = 0xFF00FFFF;
constexpr int32_t kW = 96, kH = 64;

bool Offscreen() { return GR_Device() && GR_Device()->Kind() == GpuBackendKind::kGlOffscreen; }

// The sheet font "fnt_sheet": H, e, l, o as solid 4 x 6 boxes one pixel inside a 25 x 8 sheet,
// 6 apart; shift 5.
gamedata::FontRecord SheetFont(gamedata::Writer& w, gamedata::PixelPages& pages)
{
    PixelImage sheet = SolidImage(25, 8, 0);
    const char codes[] = "Helo";
    gamedata::FontRecord f;
    f.name = "fnt_sheet", f.faceName = "Sheet Sans", f.size = -12, f.first = 32, f.charset = 1, f.antialiasByte = 3, f.last = 127;
    for (int i = 0; i < 4; ++i) {
        const int x0 = 1 + 6 * i;
        for (int y = 1; y < 7; ++y)
            for (int x = x0; x < x0 + 4; ++x) sheet.rgba[static_cast<size_t>(y * 25 + x)] = kWhite;
        gamedata::FontGlyphRecord g;
        g.code = static_cast<uint16_t>(codes[i]);
        g.x = static_cast<int16_t>(x0), g.y = 1, g.width = 4, g.height = 6, g.shift = 5, g.offset = 0;
        if (codes[i] == 'o') g.kerning = {{'l', 2}};  // "lo" sits 2 pixels further apart
        f.glyphs.push_back(g);
    }
    gamedata::FontGlyphRecord space;
    space.code = 32, space.shift = 5;
    f.glyphs.insert(f.glyphs.begin(), space);
    f.sheet = pages.AddFrame(w, sheet);
    return f;
}

class TextDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        gamedata::Gen8 header;
        header.windowWidth = kW, header.windowHeight = kH;
        header.roomOrder = {0};
        gamedata::WriteGen8(w, header);
        // spr_glyphs: four 4 x 6 frames, red, green, blue, yellow.
        std::vector<PixelImage> frames;
        for (uint32_t c : {kRed, kGreen, kBlue, kYellow}) frames.push_back(SolidImage(4, 6, c));
        gamedata::WriteSprites(w, {pages.Sprite(w, "spr_glyphs", frames)});
        gamedata::WriteFonts(w, {SheetFont(w, pages), std::nullopt});
        gamedata::ObjectRecord drawer;
        drawer.name = "o_drawer";
        gamedata::WriteObjt(w, header.version, {drawer});
        gamedata::WriteRoom(w, {gamedata::SingleDrawerRoom("r_text", kW, kH, kBlack)});
        pages.Write(w);
        image = w.Bytes();
        ASSERT_TRUE(d.LoadGame(image)) << GameFile_Error();
    }

    // Runs two frames whose Draw event runs `draw` in white at full alpha; the frame read back.
    void Draw(std::function<void()> draw)
    {
        d.On(0, EV_DRAW, 0, [draw](CInstance*) {
            GR_Draw_SetColour(0xFFFFFF);
            GR_Draw_SetAlpha(1);
            draw();
        });
        d.Start();
        GR_SetTextureInterpolation(false);
        ASSERT_EQ(d.Run(2), 2);
        px = d.FramePixels();
        ASSERT_EQ(px.size(), size_t(kW) * kH);
    }
    uint32_t At(int x, int y) const { return px[static_cast<size_t>(y * kW + x)]; }
    bool Lit(int x, int y) const { return (At(x, y) & 0xFFFFFF) != 0; }

    ConsoleCapture release{ReleaseConsole};
    std::vector<uint8_t> image;
    gamedata::Writer w;
    gamedata::PixelPages pages;
    FrameDriver d{false, GRDeviceBackend::kOffscreen, kW, kH};
    std::vector<uint32_t> px;
};

// Columns where each letter of "Hello" starts for the sheet and sprite fonts (shift 5; the sheet
// font's kerning moves the o by 2 more).
constexpr int kSheetColumns[] = {0, 5, 10, 15, 22};
constexpr int kSpriteColumns[] = {0, 5, 10, 15, 20};

TEST_F(TextDraw, TheDataFileFontReadsItsRecord)
{
    const int32_t f = Font_Find("fnt_sheet");
    ASSERT_EQ(f, 0);
    const CFontMV* font = Font_Get(f);
    EXPECT_EQ(font->name, "Sheet Sans");
    EXPECT_FLOAT_EQ(font->size, 12.0f) << "a negative size is made positive";
    EXPECT_EQ(font->charset, 1);
    EXPECT_EQ(font->antialias, 2);
    EXPECT_EQ(font->lineHeight, 6);
    EXPECT_EQ(font->glyphs.size(), 5u);
    EXPECT_FALSE(Font_Exists(1)) << "an offset of 0 leaves the slot empty";
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    EXPECT_EQ(Font_Length(), 2);
}

TEST_F(TextDraw, HelloInEachKindOfFont)
{
    int32_t sprite = -1, truetype = -1;
    Draw([&] {
        if (sprite < 0) {
            sprite = Font_AddSpriteExt(0, "Helo", false, 1);
            truetype = Font_Add("DejaVuSans", 12, false, false, 32, 127);
        }
        GR_Text_SetFont(0);
        GR_Text_Draw(10, 4, "Hello", -1, -1);
        GR_Text_SetFont(sprite);
        GR_Text_Draw(10, 14, "Hello", -1, -1);
        GR_Text_SetFont(truetype);
        GR_Text_Draw(10, 30, "Hello", -1, -1);
    });
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    ASSERT_GE(sprite, 1);
    ASSERT_GE(truetype, 1) << release.text();

    // Sheet: each letter a white 4 x 6 box at its column, nothing in the gaps.
    for (int i = 0; i < 5; ++i) {
        const int x = 10 + kSheetColumns[i];
        EXPECT_EQ(At(x, 4), kWhite) << "sheet letter " << i;
        EXPECT_EQ(At(x + 3, 9), kWhite) << "sheet letter " << i;
        EXPECT_EQ(At(x + 4, 6), kBlack) << "gap after sheet letter " << i;
    }
    EXPECT_EQ(At(10, 3), kBlack);
    EXPECT_EQ(At(10, 10), kBlack);
    // Sprite font: the frames of H, e, l, l, o in their colours.
    const uint32_t colours[] = {kRed, kGreen, kBlue, kBlue, kYellow};
    for (int i = 0; i < 5; ++i) {
        const int x = 10 + kSpriteColumns[i];
        EXPECT_EQ(At(x, 14), colours[i]) << "sprite letter " << i;
        EXPECT_EQ(At(x + 3, 19), colours[i]) << "sprite letter " << i;
        EXPECT_EQ(At(x + 4, 16), kBlack) << "gap after sprite letter " << i;
    }
    // TrueType: every lit pixel of the line's rows lies in the cell of a glyph the layout placed,
    // and every glyph with area lights some pixel of its cell.
    CFontMV* font = Font_Get(truetype);
    ASSERT_NE(font, nullptr);
    struct Cell {
        int left, top, right, bottom;
    };
    std::vector<Cell> cells;
    float pen = 10;
    for (const char* p = "Hello"; *p; ++p) {
        const FontGlyph* g = font->GetGlyph(*p);
        ASSERT_NE(g, nullptr);
        cells.push_back({int(pen) + g->offset, 30, int(pen) + g->offset + g->width, 30 + g->height});
        pen += g->shift;
    }
    for (const Cell& c : cells) {
        int lit = 0;
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x) lit += Lit(x, y);
        EXPECT_GT(lit, 2) << "glyph cell at " << c.left;
    }
    for (int y = 26; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!Lit(x, y)) continue;
            bool inside = false;
            for (const Cell& c : cells) inside = inside || (x >= c.left - 1 && x <= c.right && y >= c.top - 1 && y <= c.bottom);
            EXPECT_TRUE(inside) << "stray pixel at " << x << ", " << y;
        }
}

// A TrueType font's glyph cache keeps its pixels on the GPU alone: when its texture is made anew
// (a flush, a new device), the glyphs drawn before are drawn into the new texture again.
TEST_F(TextDraw, TrueTypeGlyphsAreDrawnAgainAfterTheirCacheTextureIsFlushed)
{
    int32_t truetype = -1, frame = 0;
    Draw([&] {
        if (truetype < 0) truetype = Font_Add("DejaVuSans", 12, false, false, 32, 127);
        CFontMV* font = Font_Get(truetype);
        if (++frame == 2 && font) {
            const TextureEntry* row = GR_Texture_Find(font->textureId);
            if (row && row->texture) Graphics::FlushTexture(row->texture);
        }
        GR_Text_SetFont(truetype);
        GR_Text_Draw(10, 30, "Hello", -1, -1);
    });
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    ASSERT_EQ(frame, 2);
    CFontMV* font = Font_Get(truetype);
    ASSERT_NE(font, nullptr) << release.text();
    float pen = 10;
    for (const char* p = "Hello"; *p; ++p) {
        const FontGlyph* g = font->GetGlyph(*p);
        ASSERT_NE(g, nullptr);
        int lit = 0;
        for (int y = 30; y < 30 + g->height; ++y)
            for (int x = int(pen) + g->offset; x < int(pen) + g->offset + g->width; ++x) lit += Lit(x, y);
        EXPECT_GT(lit, 2) << "glyph " << *p << " after the flush";
        pen += g->shift;
    }
}

TEST_F(TextDraw, LinesAlignmentColourAndTransforms)
{
    Draw([] {
        GR_Text_SetFont(0);
        GR_Text_Draw(2, 2, "He\r\nl", -1, -1);  // two lines, 6 apart
        GR_Text_SetHAlign(2);
        GR_Text_SetVAlign(2);
        GR_Text_Draw(94, 62, "Hello", -1, -1);  // right and bottom aligned: ends at 93, 61
        GR_Text_SetHAlign(0);
        GR_Text_SetVAlign(0);
        GR_Text_DrawColour(40, 2, "HH", -1, -1, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1);  // red to blue
        GR_Text_DrawTransformed(2, 20, "H", -1, -1, 2, 2, 0);                                // 8 x 12
        GR_Text_DrawTransformed(30, 40, "He", -1, -1, 1, 1, 90);                             // upwards
    });
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    struct Case {
        const char* what;
        int x, y;
        uint32_t colour;
    } cases[] = {
        {"first line", 2, 2, kWhite},
        {"second line below it", 2, 8, kWhite},
        {"second line holds one letter", 7, 8, kBlack},
        {"right aligned: last column", 93, 61, kWhite},
        {"right aligned: first letter", 94 - 25, 56, kWhite},
        {"right aligned: nothing past the end", 95, 58, kBlack},
        {"right aligned: nothing above", 80, 55, kBlack},
        {"scaled: right edge", 9, 20, kWhite},
        {"scaled: bottom edge", 2, 31, kWhite},
        {"scaled: past it", 10, 32, kBlack},
        {"rotated: H lies to the right of and above the origin", 32, 38, kWhite},
        {"rotated: the gap between H and e", 32, 35, kBlack},
        {"rotated: e above it", 32, 33, kWhite},
    };
    for (const Case& c : cases) EXPECT_EQ(At(c.x, c.y), c.colour) << c.what << " at " << c.x << ", " << c.y;
    // The gradient runs from red at the line's left to blue at its right.
    auto red = [&](int x, int y) { return int(At(x, y) & 0xFF); };
    auto blue = [&](int x, int y) { return int((At(x, y) >> 16) & 0xFF); };
    EXPECT_GT(red(40, 4), 150);
    EXPECT_LT(blue(40, 4), 100);
    EXPECT_GT(blue(48, 4), 150);
    EXPECT_LT(red(48, 4), 100);
    EXPECT_EQ(At(40, 4) & 0xFF00, 0u) << "no green in a red-to-blue gradient";
}

TEST_F(TextDraw, HighScoresPutNamesAtTheLeftAndScoresEndingAtTheRight)
{
    // The sprite font's frames as H (red), o (green), 5 (blue) and 0 (yellow): 4 x 6 boxes, 5 apart.
    HighScore_Clear();
    HighScore_Add("HoH", 500);
    HighScore_Add("oH", 50);
    HighScore_Add("H", 5);
    int32_t font = -1;
    Draw([&] {
        if (font < 0) font = Font_AddSpriteExt(0, "Ho50", false, 1);
        GR_Text_SetFont(font);
        HighScore_Draw(2, 2, 90, 72);  // places 7 apart
    });
    HighScore_Clear();
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    struct Row {
        int y;
        std::vector<uint32_t> name;   // boxes from x = 2
        std::vector<uint32_t> score;  // boxes ending at x = 89
    } rows[] = {
        {2, {kRed, kGreen, kRed}, {kBlue, kYellow, kYellow}},
        {9, {kGreen, kRed}, {kBlue, kYellow}},
        {16, {kRed}, {kBlue}},
        {23, {}, {kYellow}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.y);
        for (size_t i = 0; i < r.name.size(); ++i) {
            const int x = 2 + 5 * static_cast<int>(i);
            EXPECT_EQ(At(x, r.y), r.name[i]) << "name box " << i;
            EXPECT_EQ(At(x + 3, r.y + 5), r.name[i]) << "name box " << i;
        }
        EXPECT_EQ(At(1, r.y), kBlack) << "nothing before x1";
        const int first = 90 - 5 * static_cast<int>(r.score.size());
        for (size_t i = 0; i < r.score.size(); ++i) {
            const int x = first + 5 * static_cast<int>(i);
            EXPECT_EQ(At(x, r.y), r.score[i]) << "score box " << i;
            EXPECT_EQ(At(x + 3, r.y + 5), r.score[i]) << "score box " << i;
        }
        EXPECT_EQ(At(first - 1, r.y), kBlack) << "nothing before the score";
        EXPECT_EQ(At(89, r.y), kBlack) << "the score's width ends with the font's separation";
        EXPECT_EQ(At(88, r.y - 1), kBlack) << "a gap row above each place";
    }
}

}  // namespace text_draw_test
