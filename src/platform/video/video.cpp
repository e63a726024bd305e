// Colour conversion shared by the video back ends.
#include "platform/video/video.h"

#include <algorithm>

namespace {

// Turns video-range luma and chroma into opaque pixels with integer arithmetic scaled by 256; the
// two pixels of a group share one chroma pair.
uint32_t Clamp(int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

uint32_t Pixel(int y, int d, int e)
{
    // Black is 16: y = 16 gives 0, and y = 235 gives (298 * 219 + 128) >> 8 = 255.
    const int c = y - 16;
    const uint32_t r = Clamp((298 * c + 409 * e + 128) >> 8);
    const uint32_t g = Clamp((298 * c - 100 * d - 208 * e + 128) >> 8);
    const uint32_t b = Clamp((298 * c + 516 * d + 128) >> 8);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

}  // namespace

void Video_Yuy2ToRgba(const uint8_t group[4], uint32_t out[2])
{
    const int d = group[1] - 128, e = group[3] - 128;  // U, V
    out[0] = Pixel(group[0], d, e);
    out[1] = Pixel(group[2], d, e);
}
