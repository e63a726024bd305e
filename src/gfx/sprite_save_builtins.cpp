// sprite_save and sprite_save_strip: a sprite's frames read back from their texture pages and
// written as PNG files into the save area.
#include "gfx/sprite_save_builtins.h"

#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/rvalue.h"
#include "gfx/image_save.h"
#include "gfx/sprite.h"
#include "gfx/surface_pixels.h"
#include "gfx/texture_table.h"
#include "script/arguments.h"
#include "script/error.h"

namespace {

// Frame `frame` of a bitmap sprite as sprite width x height RGBA pixels (transparent where its
// trimmed page image does not reach); empty when the frame has no image on a loaded page.
std::vector<uint8_t> FramePixels(const CSprite& s, int32_t frame)
{
    if (frame < 0 || frame >= static_cast<int32_t>(s.entries.size()) || !s.entries[static_cast<size_t>(frame)]) return {};
    const TexturePageEntry& e = *s.entries[static_cast<size_t>(frame)];
    const TextureEntry* row = GR_Texture_Get(e.textureId, true, true, true, false);
    if (!row || !row->texture || s.width <= 0 || s.height <= 0) return {};
    const std::vector<uint8_t> page = Graphics::ReadTexturePixels(row->texture, e.x, e.y, e.width, e.height);
    // A short read counts as no image, since the copy loop below indexes the full width x height
    // of the entry.
    if (page.size() < static_cast<size_t>(e.width) * e.height * 4) return {};
    std::vector<uint8_t> out(static_cast<size_t>(s.width) * s.height * 4, 0);
    for (int32_t y = 0; y < e.height; ++y)
        for (int32_t x = 0; x < e.width; ++x) {
            // The trim offset puts the page image back in its place in the full frame: with an
            // xOffset of 4, page column 0 lands in sprite column 4 and columns 0 to 3 stay clear.
            const int32_t tx = e.xOffset + x, ty = e.yOffset + y;
            if (tx < 0 || ty < 0 || tx >= s.width || ty >= s.height) continue;
            std::memcpy(&out[(static_cast<size_t>(ty) * s.width + tx) * 4], &page[(static_cast<size_t>(y) * e.width + x) * 4], 4);
        }
    return out;
}

// Script arguments are the sprite, the frame and the file name. An unknown sprite is ignored
// silently, while a vector sprite raises a script error.
void F_SpriteSave(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const CSprite* s = Sprite_Get(Arg_GetInt32(argc, args, 0));
    if (!s) return;
    if (s->kind == SPRITE_KIND_VECTOR) {
        Error_Report("sprite_save: not supported for vector sprites");
        return;
    }
    // Kinds other than bitmap yield an empty buffer, so they end in the same console message as a
    // frame number out of range or a page that cannot be read.
    const std::vector<uint8_t> pixels = s->kind == SPRITE_KIND_BITMAP ? FramePixels(*s, Arg_GetInt32(argc, args, 1)) : std::vector<uint8_t>{};
    if (pixels.empty()) {
        OutputConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    write_png_file(Arg_GetString(argc, args, 2), pixels.data(), s->width, s->height);
}

void F_SpriteSaveStrip(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const CSprite* s = Sprite_Get(Arg_GetInt32(argc, args, 0));
    const char* name = Arg_GetString(argc, args, 1);
    if (!s || !name || !*name) return;
    if (s->kind == SPRITE_KIND_VECTOR) {
        Error_Report("sprite_save_strip: not supported for vector sprites");
        return;
    }
    // The count comes from the entries, since FramePixels reads its frames through them.
    const int32_t frames = static_cast<int32_t>(s->entries.size());
    if (frames <= 0) return;
    // Frames sit side by side at full sprite width: 3 frames of 32 make a strip 96 wide.
    const size_t stripWidth = static_cast<size_t>(s->width) * frames;
    std::vector<uint8_t> strip(stripWidth * s->height * 4, 0);
    for (size_t i = 3; i < strip.size(); i += 4) strip[i] = 255;  // opaque black under the frames
    for (int32_t f = 0; f < frames; ++f) {
        const std::vector<uint8_t> pixels = s->kind == SPRITE_KIND_BITMAP ? FramePixels(*s, f) : std::vector<uint8_t>{};
        if (pixels.empty()) {
            OutputConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
            // One unreadable frame abandons the whole strip. The file is written only after the
            // loop, so no partial image is left behind.
            return;
        }
        // Rows are copied one at a time because the strip's rows are longer than the frame's: for
        // 3 frames of width 32, row 1 of frame 2 goes to byte (96 + 64) * 4 = 640 and comes from
        // byte 128.
        for (int32_t y = 0; y < s->height; ++y)
            std::memcpy(&strip[(y * stripWidth + static_cast<size_t>(f) * s->width) * 4], &pixels[static_cast<size_t>(y) * s->width * 4],
                        static_cast<size_t>(s->width) * 4);
    }
    write_png_file(name, strip.data(), static_cast<int32_t>(stripWidth), s->height);
}

// The number in each row matches how many arguments its function reads, so the two must change
// together.
constexpr BuiltinRow kRows[] = {
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_save", F_SpriteSave, 3},
};

}  // namespace

// The returned span points at a constant table with static storage, so callers may keep it for the
// life of the program.
std::span<const BuiltinRow> GR_SpriteSaveBuiltinRows() { return kRows; }
