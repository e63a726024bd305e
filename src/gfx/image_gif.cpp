// GIF decoding through giflib: the first frame over the logical screen, with its transparency and
// the optional colour bleed into transparent pixels.
#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "core/console.h"
#include "gfx/image_decode.h"

namespace {

struct GifSource {
    const uint8_t* block;
    size_t size;
    size_t pos;
};

// Reads nothing for a request that reaches past the end of the block (giflib then fails).
int ReadBytes(GifFileType* gif, GifByteType* out, int count)
{
    auto* s = static_cast<GifSource*>(gif->UserData);
    if (count < 0 || size_t(count) > s->size - s->pos) return 0;
    std::memcpy(out, s->block + s->pos, size_t(count));
    s->pos += size_t(count);
    return count;
}

// An open file, closed when it goes.
class GifFile {
public:
    GifFile(const uint8_t* block, size_t size) : source_{block, size, 0}
    {
        int error = 0;
        if (block && size >= 6) gif_ = DGifOpen(&source_, ReadBytes, &error);
    }
    ~GifFile()
    {
        int error = 0;
        if (gif_) DGifCloseFile(gif_, &error);
    }
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;
    GifFileType* operator->() const { return gif_; }
    explicit operator bool() const { return gif_ != nullptr; }
    GifFileType* get() const { return gif_; }

private:
    GifSource source_;
    GifFileType* gif_ = nullptr;
};

// Reads records up to the first image descriptor, taking the transparent index from the graphics
// control extensions before it (the last one wins). False when the file ends or fails first.
bool FindFirstFrame(GifFileType* gif, int* transparent)
{
    *transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) == GIF_OK;
        if (type == TERMINATE_RECORD_TYPE) return false;
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* data = nullptr;
        if (DGifGetExtension(gif, &code, &data) != GIF_OK) return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && data && data[0] == 4 && (data[1] & 1)) *transparent = data[4];
        while (data)
            if (DGifGetExtensionNext(gif, &data) != GIF_OK) return false;
    }
}

// Every transparent pixel takes the average colour of the opaque ones around it.
void Bleed(uint8_t* pixels, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = pixels + (size_t(y) * width + x) * 4;
            if (p[3] != 0) continue;
            uint32_t sum[3] = {}, count = 0;
            for (int32_t ny = y - 1; ny <= y + 1; ++ny) {
                for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    const uint8_t* q = pixels + (size_t(ny) * width + nx) * 4;
                    if (q[3] == 0) continue;
                    sum[0] += q[0], sum[1] += q[1], sum[2] += q[2], ++count;
                }
            }
            if (count == 0) continue;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(sum[c] / count);
        }
    }
}

PixelBlock Refuse()
{
    OutputConsole->Output("ReadGIF :: a GIF error occured\n");
    return {};
}

}  // namespace

bool GIF_GetSize(const uint8_t* block, size_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    GifFile gif(block, size);
    if (!gif || gif->SWidth <= 0 || gif->SHeight <= 0) return false;
    *width = gif->SWidth;
    *height = gif->SHeight;
    return true;
}

PixelBlock ReadGIF(const uint8_t* block, size_t size, bool bleed)
{
    GifFile gif(block, size);
    int transparent = -1;
    if (!gif || !FindFirstFrame(gif.get(), &transparent)) return Refuse();
    const int32_t width = gif->SWidth, height = gif->SHeight;
    const GifImageDesc& frame = gif->Image;
    if (width <= 0 || height <= 0 || width > kImageMaxSide || height > kImageMaxSide) return Refuse();
    if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0 || frame.Left + frame.Width > width ||
        frame.Top + frame.Height > height)
        return Refuse();
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return Refuse();

    PixelBlock out = PixelBlock::Allocate(width, height);
    if (!out) return {};
    if (frame.Width != width || frame.Height != height) std::memset(out.pixels.get(), 0, out.ByteSize());
    std::vector<GifPixelType> line(size_t(frame.Width) + 1);
    // Interlaced frames store rows in four passes: every 8th from 0, every 8th from 4, every 4th
    // from 2, every 2nd from 1.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = frame.Width == 0 ? 0 : frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int step = frame.Interlace ? kStep[pass] : 1;
        for (int row = frame.Interlace ? kStart[pass] : 0; row < frame.Height; row += step) {
            if (DGifGetLine(gif.get(), line.data(), frame.Width) != GIF_OK) return Refuse();
            uint8_t* p = out.pixels.get() + (size_t(frame.Top + row) * width + frame.Left) * 4;
            for (int x = 0; x < frame.Width; ++x, p += 4) {
                const int i = line[size_t(x)];
                const GifColorType c = i < map->ColorCount ? map->Colors[i] : GifColorType{0, 0, 0};
                p[0] = c.Red;
                p[1] = c.Green;
                p[2] = c.Blue;
                p[3] = i == transparent ? 0 : 255;
            }
        }
    }
    if (bleed) Bleed(out.pixels.get(), width, height);
    return out;
}
