// The screen-saving built-ins: the frame texture read back and written as a PNG.
#include "world/rooms/screen_save_builtins.h"

#include <vector>

#include "core/rvalue.h"
#include "gfx/display.h"
#include "gfx/gpu_texture.h"
#include "gfx/image_save.h"
#include "gfx/surface.h"
#include "gfx/surface_pixels.h"
#include "script/arguments.h"
#include "script/error.h"
#include "world/views/window_mapping.h"

namespace {

// Reads the rectangle of the frame texture and writes it with opaque alpha; `formatMessage` names
// the built-in when the frame texture is not 8-bit RGBA.
void SaveScreenRectangle(const char* name, int32_t x, int32_t y, int32_t width, int32_t height, const char* formatMessage)
{
    // The pixels come back as one byte array, and format is filled in by the same call, so it can
    // only be tested afterwards.
    int32_t format = 0;
    std::vector<uint8_t> pixels = GR_Screen_ReadPixels(x, y, width, height, &format);
    // The PNG writer is given no buffer length, so a short read has to stop here. The cast comes
    // first, so the whole product is computed as size_t.
    if (pixels.empty() || pixels.size() < static_cast<size_t>(width) * height * 4) return;
    if (format != TEXFMT_RGBA8) {
        Error_Report(formatMessage, GR_Surface_FormatName(format));
        return;
    }
    // Alpha is the fourth byte of each pixel, at indexes 3, 7, 11 and so on.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    write_png_file(name, pixels.data(), width, height);
}

void F_ScreenSave(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = Arg_GetString(argc, args, 0);
    const WindowRect r = Window_GetAppSurfacePosition();
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return;
    SaveScreenRectangle(name, r.left, r.top, width, height, "screen_save() trying to save screen from surface with unsupported format %s");
}

void F_ScreenSavePart(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = Arg_GetString(argc, args, 0);
    int32_t x = Arg_GetInt32(argc, args, 1), y = Arg_GetInt32(argc, args, 2);
    int32_t width = Arg_GetInt32(argc, args, 3), height = Arg_GetInt32(argc, args, 4);
    // Moves the left edge to 0 while the right edge stays put: x -10 with width 100 becomes x 0
    // with width 90.
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    // x is no longer negative here, and subtracting it avoids the overflow that x + width could
    // give. With a client width of 640, x 600 and width 100 leave 40, while x 700 leaves -60,
    // which the next test turns into a return without a file.
    if (width > Display_GetClientWidth() - x) width = Display_GetClientWidth() - x;
    if (height > Display_GetClientHeight() - y) height = Display_GetClientHeight() - y;
    if (width <= 0 || height <= 0) return;
    SaveScreenRectangle(name, x, y, width, height, "screen_save_part() trying to save screen from surface with unsupported format %s");
}

constexpr BuiltinRow kRows[] = {
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
};

}  // namespace

std::span<const BuiltinRow> World_ScreenSaveBuiltinRows() { return kRows; }
