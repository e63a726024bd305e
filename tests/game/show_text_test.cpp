// The text scripts: zero padding, the font variants' defaults and draw state, and the shadow's
// copies read back from the offscreen GPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/link/entries.h"
#include "script/builtins.h"
#include "support/script_room.h"

namespace show_text_test {

using namespace game;

constexpr int32_t kView = 47;
constexpr double kWhite = 16777215;
const Text kNewGame{"NEW GAME"};
const Text kX{"X"};
const Text kT{"T"};
const Text kA{"A"};
const Text kStageSelect{"关卡"};

TEST(ShowText, NumStringPadsWithZerosInFront)
{
    ScriptRoom room;
    room.Begin();
    const Code c(nullptr, nullptr);
    struct Row {
        double number, width;
        const char* text;
    } rows[] = {{7, 3, "007"}, {1234, 3, "1234"}, {12, 0, "12"}, {-5, 3, "0-5"}, {0, 1, "0"}};
    for (const Row& r : rows) {
        const Value v = c.run(mvl_Script_num_string, r.number, r.width);
        ASSERT_TRUE(v.isString()) << r.text;
        EXPECT_STREQ(v.text(), r.text);
    }
}

// Every draw_text_transformed_color the scripts make, with the font and alignment in force at
// that moment; the built-in itself is not run (nothing is drawn on the null GPU anyway).
struct TextDraw {
    std::vector<Value> args;
    double font, halign;
};
std::vector<TextDraw> g_draws;

void RecordTextDraw(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    TextDraw d;
    for (int i = 0; i < argc; ++i) d.args.emplace_back(args[i]);
    d.font = ScriptRoom::Builtin("draw_get_font", {}, self).real();
    d.halign = ScriptRoom::Builtin("draw_get_halign", {}, self).real();
    g_draws.push_back(std::move(d));
    result.kind = KIND_UNDEFINED;
}

// One expected draw: position, text, scales, angle and the colour of all four corners.
struct Expected {
    double x, y;
    const char* text;
    double xscale, yscale, angle, colour;
};

TEST(ShowText, FontVariantsFillDefaultsSetTheFontAndLeaveColourAndAlpha)
{
    ScriptRoom room;
    const int32_t view = room.Put(kView);
    room.Begin();
    BuiltinRoutine original = nullptr;
    ASSERT_TRUE(Code_Function_GetRow(fn_draw_text_transformed_color.index, nullptr, &original, nullptr));
    ASSERT_TRUE(Code_Function_Replace("draw_text_transformed_color", RecordTextDraw));
    const Code c = ScriptRoom::As(view);
    const double en = c[v_en].real(), zh = c[v_zh].real();
    ASSERT_NE(en, zh);
    const Value undef;

    struct Case {
        const char* name;
        std::function<void()> call;
        double font, halign;
        std::vector<Expected> draws;
    } cases[] = {
        {"en, every default", [&] { c.run(mvl_Script_show_en_text, 10, 20, kNewGame); }, en, 0, {{10, 20, "NEW GAME", 1, 1, 0, kWhite}}},
        {"en, undefined alignment takes the default",
         [&] { c.run(mvl_Script_show_en_text, 10, 20, kX, undef, 255); },
         en,
         0,
         {{10, 20, "X", 1, 1, 0, 255}}},
        {"zh, undefined in the middle, extra argument dropped",
         [&] { c.run(mvl_Script_show_zh_text, 5, 6, kT, 2, undef, undef, 3, 45, 99); },
         zh,
         2,
         {{5, 6, "T", 1, 3, 45, kWhite}}},
        {"en shadow, every default: black right, down, diagonal, then white",
         [&] { c.run(mvl_Script_show_en_shadow_text, 10, 20, kA); },
         en,
         0,
         {{11, 20, "A", 1, 1, 0, 0}, {10, 21, "A", 1, 1, 0, 0}, {11, 21, "A", 1, 1, 0, 0}, {10, 20, "A", 1, 1, 0, kWhite}}},
        {"zh shadow, mirrored: the side copies go left",
         [&] { c.run(mvl_Script_show_zh_shadow_text, 10, 20, kA, 1, 255, 65280, -1, 2, 30); },
         zh,
         1,
         {{9, 20, "A", -1, 2, 30, 65280}, {10, 22, "A", -1, 2, 30, 65280}, {9, 22, "A", -1, 2, 30, 65280}, {10, 20, "A", -1, 2, 30, 255}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        g_draws.clear();
        ScriptRoom::Builtin("draw_set_colour", {65535});
        ScriptRoom::Builtin("draw_set_alpha", {0.5});
        ScriptRoom::Builtin("draw_set_halign", {2 - k.halign});
        const double alpha = ScriptRoom::Builtin("draw_get_alpha", {}).real();
        k.call();
        ASSERT_EQ(g_draws.size(), k.draws.size());
        for (size_t i = 0; i < k.draws.size(); ++i) {
            SCOPED_TRACE(i);
            const Expected& e = k.draws[i];
            const TextDraw& d = g_draws[i];
            ASSERT_EQ(d.args.size(), 11u);
            EXPECT_EQ(d.font, k.font);
            EXPECT_EQ(d.halign, k.halign);
            EXPECT_EQ(d.args[0].real(), e.x);
            EXPECT_EQ(d.args[1].real(), e.y);
            EXPECT_STREQ(d.args[2].text(), e.text);
            EXPECT_EQ(d.args[3].real(), e.xscale);
            EXPECT_EQ(d.args[4].real(), e.yscale);
            EXPECT_EQ(d.args[5].real(), e.angle);
            for (int corner = 6; corner < 10; ++corner) EXPECT_EQ(d.args[corner].real(), e.colour);
            EXPECT_EQ(d.args[10].real(), 1) << "alpha";
        }
        EXPECT_EQ(ScriptRoom::Builtin("draw_get_font", {}).real(), k.font);
        EXPECT_EQ(ScriptRoom::Builtin("draw_get_halign", {}).real(), k.halign);
        EXPECT_EQ(ScriptRoom::Builtin("draw_get_colour", {}).real(), 65535);
        EXPECT_EQ(ScriptRoom::Builtin("draw_get_alpha", {}).real(), alpha);
    }
    Code_Function_Replace("draw_text_transformed_color", original);
}

// The presented frame, with the scale from GUI pixels (320 x 240) to frame pixels.
struct Frame {
    std::vector<uint32_t> px;
    int w = 0, h = 0, scale = 0;
    uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; }
};

int Channel(uint32_t p, int i) { return static_cast<int>((p >> (8 * i)) & 0xFF); }

struct Offset {
    int dx, dy;
};

// How much of a pixel the plain white text covers, from its blend over the grey background.
double Coverage(uint32_t p) { return std::clamp((Channel(p, 0) - 128) / 127.0, 0.0, 1.0); }

// The shadow text drawn at `shadow` against the plain text drawn at `plain` (frame pixels, the
// same w x h area around each): the pixels (and channels) that differ by more than rounding from
// the background under black copies of the plain text's coverage, each moved by its offset, and
// the white text over them.
int Mismatches(const Frame& f, Offset plain, Offset shadow, int w, int h, std::initializer_list<Offset> copies)
{
    const auto coverage = [&](int x, int y) {
        return x < 0 || y < 0 || x >= w || y >= h ? 0.0 : Coverage(f.At(plain.dx + x, plain.dy + y));
    };
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double v = 128;
            for (const Offset& o : copies) v *= 1 - coverage(x - o.dx, y - o.dy);
            const double text = coverage(x, y);
            v = v * (1 - text) + 255 * text;
            const uint32_t out = f.At(shadow.dx + x, shadow.dy + y);
            for (int ch = 0; ch < 3; ++ch) wrong += std::abs(Channel(out, ch) - v) > 10;
        }
    }
    return wrong;
}

TEST(ShowText, ShadowCopiesLieOneTextPixelRightDownAndDiagonalUnderTheText)
{
    ScriptRoom room(GRDeviceBackend::kOffscreen);
    room.Template().colour = 0x808080;
    const int32_t writer = room.AddObject("t_writer");
    room.On(writer, 8, 64, [](CInstance* self) {
        const Code c(self, self);
        const Value undef;
        c.run(mvl_Script_show_zh_text, 40, 20, kStageSelect, undef, undef, 2, 2);
        c.run(mvl_Script_show_zh_shadow_text, 40, 80, kStageSelect, undef, undef, undef, 2, 2);
        c.run(mvl_Script_show_zh_text, 280, 140, kStageSelect, undef, undef, -1, 1);
        c.run(mvl_Script_show_zh_shadow_text, 280, 180, kStageSelect, undef, undef, undef, -1, 1);
    });
    room.Put(kView);
    room.Put(writer);
    room.Begin();
    room.Run(2);
    Frame f;
    f.px = room.FramePixels();
    f.w = static_cast<int>(std::lround(std::sqrt(static_cast<double>(f.px.size()) * 4 / 3)));
    ASSERT_GT(f.w, 0);
    f.h = static_cast<int>(f.px.size()) / f.w;
    f.scale = f.w / 320;
    ASSERT_EQ(f.w, 320 * f.scale);
    ASSERT_EQ(f.h, 240 * f.scale);
    const int s = f.scale;
    // Each shadow picture is the text over its three copies right, down and diagonal (left for the
    // mirrored text), and not the one with the side copies on the other side or without copies.
    const Offset scale2{36 * s, 16 * s}, scale2Shadow{36 * s, 76 * s};
    EXPECT_EQ(Mismatches(f, scale2, scale2Shadow, 60 * s, 40 * s, {{2 * s, 0}, {0, 2 * s}, {2 * s, 2 * s}}), 0);
    EXPECT_GT(Mismatches(f, scale2, scale2Shadow, 60 * s, 40 * s, {{-2 * s, 0}, {0, 2 * s}, {-2 * s, 2 * s}}), 100);
    EXPECT_GT(Mismatches(f, scale2, scale2Shadow, 60 * s, 40 * s, {}), 100);
    const Offset mirrored{240 * s, 136 * s}, mirroredShadow{240 * s, 176 * s};
    EXPECT_EQ(Mismatches(f, mirrored, mirroredShadow, 50 * s, 24 * s, {{-s, 0}, {0, s}, {-s, s}}), 0);
    EXPECT_GT(Mismatches(f, mirrored, mirroredShadow, 50 * s, 24 * s, {{s, 0}, {0, s}, {s, s}}), 100);
}

}  // namespace show_text_test
