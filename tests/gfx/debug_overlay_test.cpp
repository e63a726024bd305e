// The overlay's parts that need no frame: the timing markers' limit, the tap sequences, the font's
// widths and its glyph sheet.
#include "gfx/debug_overlay.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gfx/debug_font.h"
#include "gfx/program_images.h"

namespace debug_overlay_test {

namespace {

class DebugOverlayTest : public ::testing::Test {
protected:
    void TearDown() override { DebugOverlay_Reset(); }
};

TEST_F(DebugOverlayTest, TheMarkerPast1024IsIgnoredAndSoIsItsEnd)
{
    Timing_BeginFrame();  // "Total" is the first
    for (int i = 1; i < kTimingMaxMarkers; ++i) Timing_BeginMarker(0xFF0000FF, "inner");
    EXPECT_EQ(Timing_MarkerCount(), kTimingMaxMarkers);
    Timing_BeginMarker(0xFFFFFFFF, "one too many");
    EXPECT_EQ(Timing_MarkerCount(), kTimingMaxMarkers);
    const int64_t lastEnd = Timing_Markers()[kTimingMaxMarkers - 1].end;
    Timing_EndMarker();  // the ignored marker's end: the last recorded one stays open
    EXPECT_EQ(Timing_Markers()[kTimingMaxMarkers - 1].end, lastEnd);
    Timing_EndMarker();
    EXPECT_GE(Timing_Markers()[kTimingMaxMarkers - 1].end, lastEnd);
    EXPECT_STREQ(Timing_Markers()[0].name, "Total");
    EXPECT_EQ(Timing_Markers()[0].colour, kTimingTotalColour);
}

// A tap is a cell of a 10 x 10 grid over 640 x 480 pixels.
bool Tap(const DebugOverlayTap* sequence, int32_t length, int column, int row)
{
    return DebugOverlay_DetectTaps(sequence, length, column * 64.0f + 32, row * 48.0f + 24, 640, 480);
}

TEST_F(DebugOverlayTest, TapSequencesCompleteResetAndIgnoreTapsOffTheGrid)
{
    const DebugOverlayTap* banner = DebugOverlay_BannerTaps();
    auto runBanner = [&](int upTo) {
        bool done = false;
        for (int i = 0; i < upTo; ++i) done = Tap(banner, kDebugOverlayBannerTaps, banner[i].column, banner[i].row);
        return done;
    };
    EXPECT_TRUE(runBanner(7));
    EXPECT_FALSE(runBanner(6)) << "six taps are not enough";
    // A tap off the grid keeps the position: the seventh still completes.
    EXPECT_FALSE(DebugOverlay_DetectTaps(banner, kDebugOverlayBannerTaps, -5, 20, 640, 480));
    EXPECT_FALSE(DebugOverlay_DetectTaps(banner, kDebugOverlayBannerTaps, 100, 481, 640, 480));
    EXPECT_TRUE(Tap(banner, kDebugOverlayBannerTaps, banner[6].column, banner[6].row));
    // A wrong cell starts over; a cell within the tolerance counts.
    EXPECT_FALSE(runBanner(3));
    EXPECT_FALSE(Tap(banner, kDebugOverlayBannerTaps, 4, 4));
    EXPECT_FALSE(runBanner(6));
    EXPECT_TRUE(Tap(banner, kDebugOverlayBannerTaps, banner[6].column + banner[6].tolerance, banner[6].row));

    const DebugOverlayTap* toggles = DebugOverlay_ToggleTaps();
    bool done = false;
    for (int i = 0; i < kDebugOverlayToggleTaps; ++i) done = Tap(toggles, kDebugOverlayToggleTaps, toggles[i].column, toggles[i].row);
    EXPECT_TRUE(done);
}

TEST_F(DebugOverlayTest, TextWidthsAndTheGlyphSheet)
{
    EXPECT_EQ(DebugOverlay_TextWidth("60fps", 100), 5 * kDebugFontGlyphWidth);
    EXPECT_EQ(DebugOverlay_TextWidth("60fps", 2), 2 * kDebugFontGlyphWidth);
    EXPECT_EQ(DebugOverlay_TextWidth("ab\tc", 100), 64 + kDebugFontGlyphWidth);
    EXPECT_EQ(DebugOverlay_TextWidth("\t\t", 100), 128);

    // Every printable character has a face of its own in its cell, each row drawn twice.
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> sheet = ProgramImages_Pixels(15, &w, &h);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 128);
    const DebugFontGlyph* glyphs = DebugFont_Glyphs();
    std::set<std::string> faces;
    for (int code = 33; code < 127; ++code) {
        const DebugFontGlyph& g = glyphs[code];
        std::string face;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) face.push_back(sheet[(static_cast<size_t>(g.y + y) * 256 + g.x + x) * 4 + 3] ? '#' : '.');
        EXPECT_NE(face.find('#'), std::string::npos) << "code " << code;
        for (int y = 0; y < g.height; y += 2) EXPECT_EQ(face.substr(y * g.width, g.width), face.substr((y + 1) * g.width, g.width));
        faces.insert(face);
    }
    EXPECT_EQ(faces.size(), 94u);
    EXPECT_EQ(DebugFont_Row(' ', 3), 0);
    EXPECT_EQ(DebugFont_Row('A', 3), 0x1F);
}

}  // namespace

}  // namespace debug_overlay_test
