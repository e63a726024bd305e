// The program's own images, drawn in code. Shapes are white with the shape in the alpha channel so
// that particle colours tint them. Images 1 to 14 follow the particle shape order (pixel, disk,
// square, line, star, circle, ring, sphere, flare, spark, explosion, cloud, smoke, snow); image 0 is
// an opaque checkerboard, image 16 (the PNG) a soft glow, and image 15 the overlay's glyph sheet.
#include "gfx/program_images.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "gfx/debug_font.h"
#include "gfx/image_save.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// 1 inside, 0 outside, with a one-pixel ramp at the edge.
double Edge(double insideBy) { return Clamp01(insideBy + 0.5); }

// Deterministic value noise in 0..1 on an integer lattice, smoothly interpolated.
double Hash(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}
double Noise(double x, double y, uint32_t seed)
{
    const auto x0 = static_cast<int32_t>(std::floor(x)), y0 = static_cast<int32_t>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = Hash(x0, y0, seed), b = Hash(x0 + 1, y0, seed), c = Hash(x0, y0 + 1, seed), d = Hash(x0 + 1, y0 + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}
double Octaves(double x, double y, uint32_t seed)
{
    double sum = 0, weight = 0.5, total = 0;
    for (int i = 0; i < 4; ++i, x *= 2, y *= 2, weight *= 0.5) {
        sum += Noise(x, y, seed + i) * weight;
        total += weight;
    }
    return sum / total;
}

// Coverage 0..1 of shape `index` (1..14, 16) at a pixel centre; (x, y) from the centre, r the radius.
double ShapeAlpha(int32_t index, double x, double y)
{
    const double r = std::hypot(x, y), angle = std::atan2(y, x);
    switch (index) {
        case 1: return 1.0;                                                        // pixel
        case 2: return Edge(30 - r);                                               // disk
        case 3: return Edge(30 - std::max(std::fabs(x), std::fabs(y)));           // square
        case 4: return Edge(3 - std::fabs(y)) * Clamp01((32 - std::fabs(x)) / 8);  // line
        case 5: {                                                                  // star: five points
            const double spike = std::pow(std::fabs(std::cos(2.5 * (angle + kPi / 2))), 3.0);
            return Edge(12 + 18 * spike - r);
        }
        case 6: return Edge(2 - std::fabs(r - 28));                                // circle: an outline
        case 7: return Clamp01(1 - std::fabs(r - 22) / 8);                         // ring: soft band
        case 8: return r < 30 ? std::sqrt(Clamp01(1 - (r * r) / (30.0 * 30.0))) : 0;  // sphere
        case 9: {                                                                  // flare: glow and cross
            const double glow = std::pow(Clamp01(1 - r / 32), 2.0);
            const double cross = Clamp01(1 - std::min(std::fabs(x), std::fabs(y)) / 2) * Clamp01(1 - r / 32);
            return std::max(glow, cross);
        }
        case 10: return Clamp01(1 - r / 32) * Clamp01(1.5 / (1 + std::fabs(x * y) / 6));  // spark
        case 11: {                                                                 // explosion
            const double n = Octaves(x / 10 + 8, y / 10 + 8, 11);
            return Clamp01((1 - r / (18 + 12 * n)) * 2.5);
        }
        case 12: return Clamp01((1 - r / 31) * 1.6) * (0.45 + 0.55 * Octaves(x / 12 + 3, y / 12 + 3, 12));  // cloud
        case 13: return Clamp01(1 - r / 31) * Octaves(x / 16 + 5, y / 16 + 5, 13);                         // smoke
        case 14: {                                                                 // snow: six arms
            const double arm = std::fabs(std::sin(3 * angle)) * r;  // distance to the nearest arm
            return r < 30 ? Edge(2 - arm) * Clamp01((30 - r) / 4) : 0;
        }
        case 16: return std::pow(Clamp01(1 - r / 32), 1.5);                        // soft glow
        default: return 1.0;
    }
}

void DrawShape(int32_t index, uint8_t* out)
{
    constexpr double kCentre = kProgramImageSide / 2.0;
    for (int32_t py = 0; py < kProgramImageSide; ++py)
        for (int32_t px = 0; px < kProgramImageSide; ++px) {
            uint8_t* p = out + (static_cast<size_t>(py) * kProgramImageSide + px) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(std::lround(255 * ShapeAlpha(index, px + 0.5 - kCentre, py + 0.5 - kCentre)));
        }
}

// The glyph sheet (gfx/debug_font.h): one 8 x 16 cell per character code, 32 to a row, holding
// the code's 5 x 7 face in white with every row drawn twice; the rest is transparent.
void DrawSheet(uint8_t* out)
{
    std::memset(out, 0, static_cast<size_t>(kProgramSheetWidth) * kProgramSheetHeight * 4);
    const DebugFontGlyph* glyphs = DebugFont_Glyphs();
    for (int32_t code = 0; code < 256; ++code) {
        const DebugFontGlyph& g = glyphs[code];
        for (int32_t row = 0; row < 7; ++row) {
            const uint8_t bits = DebugFont_Row(code, row);
            for (int32_t col = 0; col < 5; ++col) {
                if (!(bits >> (4 - col) & 1)) continue;
                for (int32_t twice = 0; twice < 2; ++twice) {
                    uint8_t* p = out + (static_cast<size_t>(g.y + row * 2 + twice) * kProgramSheetWidth + g.x + col) * 4;
                    p[0] = p[1] = p[2] = p[3] = 255;
                }
            }
        }
    }
}

struct Table {
    std::vector<uint8_t> bytes;
    Table()
    {
        std::vector<std::string> blocks;
        for (int32_t i = 0; i < kProgramImageCount; ++i) {
            int32_t w = 0, h = 0;
            const std::vector<uint8_t> rgba = ProgramImages_Pixels(i, &w, &h);
            std::string block;
            if (i == 16) {
                PNG_EncodeRgba(rgba.data(), w, h, &block);
            } else {
                const uint32_t header[4] = {0x20574152u, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0};  // "RAW ", RGBA
                block.assign(reinterpret_cast<const char*>(header), sizeof header);
                block.append(reinterpret_cast<const char*>(rgba.data()), rgba.size());
            }
            blocks.push_back(std::move(block));
        }
        size_t at = 4 + 8 * blocks.size();
        bytes.resize(at);
        auto put = [&](size_t offset, uint32_t v) { std::memcpy(bytes.data() + offset, &v, 4); };
        put(0, static_cast<uint32_t>(blocks.size()));
        for (size_t i = 0; i < blocks.size(); ++i) {
            at = (at + 3) & ~size_t{3};  // each block starts on a word
            put(4 + 8 * i, static_cast<uint32_t>(blocks[i].size()));
            put(8 + 8 * i, static_cast<uint32_t>(at));
            bytes.resize(at);
            bytes.insert(bytes.end(), blocks[i].begin(), blocks[i].end());
            at = bytes.size();
        }
    }
};

const Table& TheTable()
{
    static const Table table;
    return table;
}

}  // namespace

std::vector<uint8_t> ProgramImages_Pixels(int32_t index, int32_t* width, int32_t* height)
{
    *width = *height = 0;
    if (index < 0 || index >= kProgramImageCount) return {};
    if (index == 15) {
        *width = kProgramSheetWidth;
        *height = kProgramSheetHeight;
        std::vector<uint8_t> out(static_cast<size_t>(*width) * *height * 4);
        DrawSheet(out.data());
        return out;
    }
    *width = *height = kProgramImageSide;
    std::vector<uint8_t> out(static_cast<size_t>(kProgramImageSide) * kProgramImageSide * 4);
    if (index == 0) {  // a checkerboard of 8 x 8 white and grey squares, opaque
        for (int32_t y = 0; y < kProgramImageSide; ++y)
            for (int32_t x = 0; x < kProgramImageSide; ++x) {
                uint8_t* p = &out[(static_cast<size_t>(y) * kProgramImageSide + x) * 4];
                p[0] = p[1] = p[2] = ((x / 8 + y / 8) % 2) ? 160 : 255;
                p[3] = 255;
            }
    } else {
        DrawShape(index, out.data());
    }
    return out;
}

const uint8_t* ProgramImages_Table() { return TheTable().bytes.data(); }
size_t ProgramImages_TableSize() { return TheTable().bytes.size(); }
