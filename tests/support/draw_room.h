#pragma once
// A room on the offscreen GPU for reading drawings back: a plain object stands at (160, 120) and
// draws as the Draw handler under test, with the variables the case sets; the global clock stands
// where the case puts it. The placeholder sprites colour each frame of each sprite apart, so a
// pixel tells which frame of which sprite stands there. The view shows the room at three times its
// size, over black.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "game/assets/assets.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "support/script_room.h"

namespace draw_room {

using game::Code;
using game::Text;

constexpr int kScale = 3, kWidth = 960;
// Where the drawn instance stands: its 32 x 32 sprites cover x 144..175 and y 89..120 (origin at
// the bottom centre).
constexpr double kX0 = 160, kY0 = 120;

inline uint32_t Colour(int32_t sprite, int32_t frame) { return game::assets::FrameColour(sprite, frame) & 0xFFFFFFu; }

// A run of one colour along a line of the room (background skipped).
struct Span {
    uint32_t colour;
    int first, last;
    bool operator==(const Span&) const = default;
};
inline void PrintTo(const Span& s, std::ostream* os) { *os << "{" << std::hex << s.colour << std::dec << " " << s.first << ".." << s.last << "}"; }

// The drawing handler under test runs as the Draw event of a plain object, whose variables the
// case sets; the global clock stands where the case puts it.
using DrawFn = void (*)(CInstance*, CInstance*);
inline DrawFn g_draw = nullptr;

struct DrawRoom : ScriptRoom {
    DrawRoom() : ScriptRoom(GRDeviceBackend::kOffscreen)
    {
        const int32_t body = AddObject("t_body");
        On(body, 8, 0, [](CInstance* self) {
            if (g_draw) g_draw(self, self);
        });
        id = Put(body, kX0, kY0);
        Template().colour = 0;
        Begin();
        game::global(game::v_time) = 0;
        Me()[game::v_depth] = 0;
    }
    ~DrawRoom() { g_draw = nullptr; }
    Code Me() const { return As(id); }
    // The object draws as `fn` with this sprite and these variables.
    void Pose(DrawFn fn, double sprite, const Text& anim, double frame, double fire = 0, double index = 0) const
    {
        g_draw = fn;
        const Code c = Me();
        c[game::v_sprite_index] = sprite;
        c[game::v_anim] = anim;
        c[game::v_image_speed] = 0;
        c[game::v_image_index] = frame;
        c[game::v_fire] = fire;
        c[game::v_anim_index] = index;
        c[game::v_miss_time] = 0;
        c[game::v_image_xscale] = 1;
    }
    // One step at `time`.
    void Show(double time)
    {
        game::global(game::v_time) = time;
        Run(1);
        pixels = FramePixels();
    }
    uint32_t At(int x, int y) const
    {
        return pixels[static_cast<size_t>(kScale * y + 1) * kWidth + static_cast<size_t>(kScale * x + 1)] & 0xFFFFFFu;
    }
    // The spans down column x from y0 to y1, or across row y from x0 to x1.
    std::vector<Span> Down(int x, int y0, int y1) const
    {
        return Spans(y0, y1, [&](int y) { return At(x, y); });
    }
    std::vector<Span> Across(int y, int x0, int x1) const
    {
        return Spans(x0, x1, [&](int x) { return At(x, y); });
    }

    template <class F>
    static std::vector<Span> Spans(int from, int to, F colourAt)
    {
        std::vector<Span> out;
        for (int i = from; i <= to; ++i) {
            const uint32_t c = colourAt(i);
            if (c == 0) continue;
            if (!out.empty() && out.back().colour == c && out.back().last == i - 1) out.back().last = i;
            else out.push_back({c, i, i});
        }
        return out;
    }

    int32_t id = -1;
    std::vector<uint32_t> pixels;
};

// An after-image shader's tint (game/assets/shaders.cpp): the frame's colour mixed 0.6 toward it.
struct Tint {
    double r, g, b;
};

// A frame colour through a tint, drawn at `alpha` over black.
inline uint32_t Tinted(uint32_t colour, double alpha, const Tint& tint)
{
    const double mix[3] = {tint.r, tint.g, tint.b};
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const double c = ((colour >> (8 * i)) & 0xFFu) / 255.0;
        out |= static_cast<uint32_t>(std::lround((c * 0.4 + mix[i] * 0.6) * alpha * 255)) << (8 * i);
    }
    return out;
}

inline bool Near(uint32_t a, uint32_t b)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(static_cast<int>((a >> (8 * i)) & 0xFFu) - static_cast<int>((b >> (8 * i)) & 0xFFu)) > 3) return false;
    return true;
}

}  // namespace draw_room
