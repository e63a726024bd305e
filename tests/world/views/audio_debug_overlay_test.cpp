// The audio displays in the debug overlay as the world connects them: audio_debug and
// audio_sync_group_debug set the overlay's flags, and the overlay draws the source table, read back
// as texts from the glyphs the null GPU was asked to draw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/ogg_channels.h"
#include "gfx/debug_font.h"
#include "gfx/debug_overlay.h"
#include "gfx/vertex_builder.h"
#include "platform/gpu/gpu.h"
#include "support/audio_fixture.h"
#include "support/display_fixture.h"
#include "world/world_hooks.h"

namespace audio_debug_overlay_test {

struct DrawnText {
    float x, y;
    uint32_t colour;
    std::string text;
};

// The texts of the recorded draws: glyph quads (six textured vertices) of one colour and height
// that follow each other make one text; the glyph is found from its texture corner.
std::vector<DrawnText> Texts(const std::vector<GpuDrawRecord>& draws)
{
    const DebugFontGlyph* table = DebugFont_Glyphs();
    std::vector<DrawnText> out;
    float pen = -1;
    for (const GpuDrawRecord& d : draws) {
        if (d.stride != sizeof(VertexTextured)) continue;
        for (uint32_t q = 0; q + 6 <= d.vertexCount; q += 6) {
            VertexTextured v[3];
            std::memcpy(v, d.vertices.data() + static_cast<size_t>(q) * d.stride, sizeof v);
            char c = '?';
            for (int code = 33; code < 137; ++code) {
                if (table[code].x == static_cast<int>(v[0].u * 256 + 0.5f) && table[code].y == static_cast<int>(v[0].v * 128 + 0.5f)) {
                    c = static_cast<char>(code);
                    break;
                }
            }
            if (out.empty() || out.back().colour != v[0].colour || out.back().y != v[0].y || v[0].x < pen || v[0].x > pen + 6) {
                out.push_back({v[0].x, v[0].y, v[0].colour, ""});
            } else if (v[0].x > pen) {
                out.back().text += ' ';  // a blank draws nothing but advances
            }
            out.back().text += c;
            pen = v[1].x;
        }
    }
    return out;
}

class AudioDebugOverlay : public AudioBuiltinTest {
protected:
    void SetUp() override
    {
        AudioBuiltinTest::SetUp();
        World_InstallHooks();
        DebugOverlay_Reset();
    }
    void TearDown() override
    {
        DebugOverlay_Reset();
        AudioBuiltinTest::TearDown();
    }
    // One overlay draw; the texts it drew in the given colour.
    std::vector<DrawnText> Draw(uint32_t colour)
    {
        display.BeginFrame();
        VertexBuilder_Flush();
        const size_t base = display.Record()->draws.size();
        DebugOverlay_Draw();
        const std::vector<GpuDrawRecord>& all = display.Record()->draws;
        std::vector<DrawnText> texts;
        for (const DrawnText& t : Texts({all.begin() + static_cast<std::ptrdiff_t>(base), all.end()}))
            if (t.colour == colour) texts.push_back(t);
        return texts;
    }

    DisplayFixture display{GRDeviceBackend::kNull, 640, 480};
};

TEST_F(AudioDebugOverlay, TheBuiltinsSetTheFlagsAndTheOverlayDrawsTheSourceTable)
{
    ASSERT_TRUE(display.Ok());
    alSourcePlay(g_Audio.sourceNames[0]);  // one source out of AL_INITIAL, with nothing to play
    Call("audio_debug", {1});
    EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_AUDIO);
    const std::vector<DrawnText> texts = Draw(0xFFFFFFFF);
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[0].text, "Audio Debug!");
    EXPECT_EQ(texts[0].x, 10);
    EXPECT_EQ(texts[0].y, 100);
    EXPECT_EQ(texts[1].text, "Active Sources");
    EXPECT_EQ(texts[1].y, 100 + kDebugFontGlyphHeight);
    std::vector<std::string> row;
    for (size_t i = 2; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].y, 100 + 2 * kDebugFontGlyphHeight);
        row.push_back(texts[i].text);
    }
    EXPECT_EQ(row, (std::vector<std::string>{"1", "-1", "0", "0", "65536", "none", "00000000"}));

    Call("audio_sync_group_debug", {-1});
    EXPECT_EQ(DebugOverlayFlags, 0);
    EXPECT_TRUE(Draw(0xFFFFFFFF).empty());
    DebugOverlayFlags = DEBUG_OVERLAY_AUDIO_SECOND;
    EXPECT_TRUE(Draw(0xFFFFFFFF).empty()) << "group -1 draws nothing";

    Call("audio_sync_group_debug", {0});
    EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_AUDIO_SECOND);
    const std::vector<DrawnText> sync = Draw(0xFFFFFFFF);
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_EQ(sync[0].text, "Audio Sync Count 0");
}

}  // namespace audio_debug_overlay_test
