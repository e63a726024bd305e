// The PNG writer: libpng encodes into memory, the file layer writes the bytes into the save area.
#include "gfx/image_save.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "core/console.h"
#include "data/file_paths.h"

namespace {

// libpng hands over the encoded file in pieces, in order. The io pointer is the string that
// EncodeStages gave to png_set_write_fn, and since pieces are only appended, the string must start
// out empty.
void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Nothing is held back between writes, so a flush has no work. An explicit empty function is still
// needed: given null, libpng installs its default, which treats the io pointer as a FILE.
void NoFlush(png_structp) {}

// libpng reports through longjmp; the stages below hold only plain locals, so nothing with a
// destructor is skipped. Each stage names itself for the debug line.
const char* volatile g_stage = "";

// An error handler must not return to libpng. The jump lands in the setjmp branch of EncodeStages,
// which prints g_stage in place of libpng's own text.
void OnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The row array and the output string belong to the caller, because a jump out of libpng would
// skip their destructors if they lived in this frame.
bool EncodeStages(png_structp png, png_infop info, const uint8_t* pixels, int32_t width, int32_t height, png_bytep* rows,
                  std::string* out)
{
    g_stage = "[write_png_file] Error during init_io\n";
    if (setjmp(png_jmpbuf(png))) {
        OutputConsole->Output("%s", g_stage);
        return false;
    }
    png_set_write_fn(png, out, AppendBytes, NoFlush);
    g_stage = "[write_png_file] Error during writing header\n";
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    g_stage = "[write_png_file] Error during writing bytes";
    // The size_t cast comes first so that the offset is not computed in 32 bits. With a width of
    // 10, row 3 starts at byte 120.
    for (int32_t i = 0; i < height; ++i) rows[i] = const_cast<png_bytep>(pixels + static_cast<size_t>(i) * width * 4);
    png_write_image(png, rows);
    g_stage = "[write_png_file] Error during end of write";
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool PNG_EncodeRgba(const uint8_t* pixels, int32_t width, int32_t height, std::string* out)
{
    out->clear();
    if (!pixels || width <= 0 || height <= 0) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) {
        OutputConsole->Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        OutputConsole->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    out->reserve(static_cast<size_t>(width) * height * 2);  // one growth in the common case
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    const bool ok = EncodeStages(png, info, pixels, width, height, rows.data(), out);
    // Reached after success and failure alike, since EncodeStages turns a jump into a plain false.
    png_destroy_write_struct(&png, &info);
    // A failure midway leaves the first part of a PNG in the string, so it is dropped.
    if (!ok) out->clear();
    return ok;
}

bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height)
{
    std::string bytes;
    if (!PNG_EncodeRgba(pixels, width, height, &bytes)) return false;
    return LoadSave_WriteSaveFile(name, bytes.data(), bytes.size());
}
