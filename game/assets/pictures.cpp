// The placeholder pictures: each frame one colour of its own, and the marks that make the game
// playable by eye (cursors, frames, selection marks and bars that stand out from what they mark,
// enemies and shots outlined against floors and walls, characters and stage portraits each in a
// colour far from the others). Only colours are chosen here: sizes, origins and collision boxes
// are the sprite table's.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "game/assets/assets.h"

namespace game::assets {

namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (b << 16) | (g << 8) | r; }
constexpr uint32_t kClear = 0;

// Body colours chosen by hand: the level geometry in quiet slate and wood, so that enemies and
// shots stand out from it, and the HUD's bars apart from their dark backs. Each is unique among
// all frame colours: a blue other than 0x40 and 0x80, or a green above every frame number.
struct Body {
    int16_t sprite, frame;
    uint32_t colour;
};
constexpr Body kBodies[] = {
    {82, 0, Rgb(0x3A, 0x46, 0x5A)},   // solid: walls, ceilings, the bodies of floors
    {206, 0, Rgb(0x6E, 0x82, 0x96)},  // ground top
    {210, 0, Rgb(0x8C, 0x64, 0x32)},  // ladder
    {87, 0, Rgb(0x90, 0xC8, 0xE0)},   // ice
    {221, 0, Rgb(0x10, 0x10, 0x18)},  // the back of every bar
    {186, 0, Rgb(0x50, 0xF0, 0x50)},  // a health point
    {186, 1, Rgb(0xF0, 0x90, 0x20)},  // a recoverable health point
    {32, 0, Rgb(0x50, 0xF0, 0x58)},   // the resting member's health point
    {32, 1, Rgb(0xF0, 0x90, 0x28)},   // and recoverable point
    {129, 0, Rgb(0x20, 0xC0, 0xFF)},  // energy
    {154, 0, Rgb(0x30, 0x70, 0xF0)},  // the change gauge filling
    {154, 1, Rgb(0xFF, 0xF0, 0x60)},  // the change gauge full
    {173, 0, Rgb(0xC0, 0xC0, 0xC8)},  // the end cap of the boss's bar
};

// Frames a player tells from their neighbours at a glance, each far from every other frame of its
// sprite (and unique among all frame colours, as the bodies above). The characters by number (0,
// 1, 2, and 3, the armoured form of 0): bright while being chosen, and on the HUD's faces; a deep
// shade once chosen, dark enough that the white line over the chosen team reads on it. The stage
// portraits by entry, and the select frame's body plain and highlighted (it shows in the frame of a
// cleared stage, which has no portrait).
constexpr uint32_t kCharacterBright[] = {Rgb(0x40, 0xA0, 0xF8), Rgb(0xF8, 0x48, 0x48), Rgb(0xC0, 0x58, 0xF8), Rgb(0xE0, 0xE0, 0xE8)};
constexpr uint32_t kCharacterDeep[] = {Rgb(0x00, 0x58, 0xA0), Rgb(0xA8, 0x08, 0x20), Rgb(0x78, 0x08, 0xA8), Rgb(0x68, 0x68, 0x78)};
constexpr uint32_t kPortraits[] = {Rgb(0xE8, 0x30, 0x30), Rgb(0x30, 0x78, 0xF0), Rgb(0x30, 0xC0, 0x40), Rgb(0xB0, 0x98, 0x10),
                                   Rgb(0xA0, 0x30, 0xC8), Rgb(0xF8, 0xA0, 0xE0), Rgb(0x20, 0xE8, 0xE8)};
constexpr uint32_t kSelectFrameBodies[] = {Rgb(0x28, 0x28, 0x44), Rgb(0xA0, 0x88, 0x10)};

// Mark colours, none of them near the geometry's.
constexpr uint32_t kEnemyEdge = Rgb(0xFF, 0xE8, 0x30);
constexpr uint32_t kShotEdge = Rgb(0xFF, 0x50, 0xFF);
constexpr uint32_t kCursor = Rgb(0xFF, 0xE0, 0x20);
constexpr uint32_t kCursorBlink = Rgb(0xFF, 0xFF, 0xFF);
constexpr uint32_t kIdleFrame = Rgb(0x90, 0x90, 0xA0);
constexpr uint32_t kChosen = Rgb(0x40, 0xFF, 0x40);
constexpr uint32_t kPanelEdge = Rgb(0xC8, 0xC8, 0xD0);

// The marked sprites of the front end and the HUD.
constexpr int16_t kHudFrame = 60, kSelectFrame = 29, kPortrait = 165, kArrow = 70, kLoadCursor = 211, kCharacters = 220;
constexpr int16_t kHudFace = 94, kHudFaceSmall = 22;
// Frames 4 to 7 of the character pictures are the characters once chosen.
constexpr int32_t kFirstChosen = 4;

template <size_t N>
uint32_t Pick(const uint32_t (&colours)[N], int32_t i)
{
    return i >= 0 && static_cast<size_t>(i) < N ? colours[i] : 0;
}

// The colour of a frame a player tells from its neighbours, 0 for any other frame. The HUD's faces
// show their character's bright colour one or two levels lower in blue, so that each frame keeps a
// colour of its own.
uint32_t ToldApart(int32_t sprite, int32_t frame)
{
    const auto face = [frame](uint32_t levels) {
        const uint32_t c = Pick(kCharacterBright, frame);
        return c ? c - (levels << 16) : 0;
    };
    switch (sprite) {
        case kCharacters: return frame < kFirstChosen ? Pick(kCharacterBright, frame) : Pick(kCharacterDeep, frame - kFirstChosen);
        case kHudFace: return face(1);
        case kHudFaceSmall: return face(2);
        case kPortrait: return Pick(kPortraits, frame);
        case kSelectFrame: return Pick(kSelectFrameBodies, frame);
        default: return 0;
    }
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// Enemies, bosses and their parts, and every enemy shot and hazard.
bool IsEnemy(std::string_view name)
{
    return (StartsWith(name, "spr_enemy") || StartsWith(name, "spr_boss") || StartsWith(name, "spr_morv") || name == "spr_block_fly") &&
           name != "spr_boss_warning";
}
bool IsEnemyShot(std::string_view name) { return StartsWith(name, "spr_blt_e"); }
// The HUD's bars and ticks, plain colours without the origin mark, which would dot the bars.
bool IsBarPiece(int16_t sprite) { return sprite == 221 || sprite == 186 || sprite == 32 || sprite == 129 || sprite == 154 || sprite == 173; }

class Picture {
public:
    Picture(const SpriteDef& s, uint32_t fill) : w_(s.width), h_(s.height), rgba_(static_cast<size_t>(w_) * static_cast<size_t>(h_), fill) {}

    // The pixels within `inset` of the edge, or the others.
    void Ring(int32_t inset, uint32_t colour, bool inside = false)
    {
        for (int32_t y = 0; y < h_; ++y)
            for (int32_t x = 0; x < w_; ++x)
                if ((std::min({x, y, w_ - 1 - x, h_ - 1 - y}) < inset) != inside) At(x, y) = colour;
    }
    // A triangle pointing right, as wide as the picture at its left edge, in `colour` on nothing.
    void ArrowRight(uint32_t colour)
    {
        const double mid = (h_ - 1) / 2.0;
        for (int32_t y = 0; y < h_; ++y)
            for (int32_t x = 0; x < w_; ++x) At(x, y) = std::abs(y - mid) <= (w_ - x) * (h_ / 2.0) / w_ ? colour : kClear;
    }
    // The origin pixel in white, when the picture is opaque there.
    void MarkOrigin(const SpriteDef& s)
    {
        if (s.originX < 0 || s.originX >= w_ || s.originY < 0 || s.originY >= h_) return;
        uint32_t& p = At(s.originX, s.originY);
        if (p >> 24) p = kOriginMark;
    }
    std::vector<uint32_t> Take() { return std::move(rgba_); }

private:
    uint32_t& At(int32_t x, int32_t y) { return rgba_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)]; }

    int32_t w_, h_;
    std::vector<uint32_t> rgba_;
};

}  // namespace

uint32_t FrameColour(int32_t sprite, int32_t frame)
{
    for (const Body& b : kBodies)
        if (b.sprite == sprite && b.frame == frame) return b.colour;
    if (const uint32_t c = ToldApart(sprite, frame)) return c;
    const uint32_t r = static_cast<uint32_t>(sprite) & 0xFFu, g = static_cast<uint32_t>(frame) & 0xFFu;
    const uint32_t b = 0x40u + 0x40u * ((static_cast<uint32_t>(sprite) >> 8) & 0x3u);
    return 0xFF000000u | (b << 16) | (g << 8) | r;
}

std::vector<uint32_t> FramePicture(const SpriteDef& s, int32_t frame)
{
    Picture p(s, FrameColour(s.index, frame));
    switch (s.index) {
        case kHudFrame: p.Ring(1, kPanelEdge); break;
        case kSelectFrame: p.Ring(3, frame == 0 ? kIdleFrame : kCursor); break;
        case kPortrait: p.Ring(4, kClear); break;  // the frame under it shows around it
        case kArrow: p.ArrowRight(kCursor); break;
        case kLoadCursor:
            p.Ring(2, frame == 0 ? kCursor : kCursorBlink);
            p.Ring(2, kClear, true);  // the slot's number shows through
            break;
        case kCharacters:
            if (frame >= kFirstChosen) p.Ring(2, kChosen);
            break;
        default:
            if (IsEnemy(s.name)) p.Ring(1, kEnemyEdge);
            else if (IsEnemyShot(s.name)) p.Ring(1, kShotEdge);
            if (!IsBarPiece(s.index)) p.MarkOrigin(s);
            return p.Take();
    }
    return p.Take();
}

}  // namespace game::assets
