// Pixels of surface formats as script values.
#include "gfx/pixel_value.h"

#include <cstring>
#include <vector>

#include "core/rvalue.h"
#include "data/buffer.h"
#include "gfx/builtin_rows.h"
#include "gfx/gpu_texture.h"
#include "gfx/surface_pixels.h"

// Turns raw surface pixels into script values and reads single pixels back from the screen.
// GR_ReadPixel fetches one pixel with its format, checks it against the byte size given here, and
// passes it to GR_PixelToValue. The formats listed here and those converted there must stay the
// same set, since a size of 0 is what rejects a format before conversion.
int32_t GR_PixelBytes(int32_t format)
{
    switch (format) {
        case TEXFMT_RGBA8:
        case TEXFMT_R32F:
        case TEXFMT_R16F:
        case TEXFMT_RGBA4:
        case TEXFMT_RG8:
        case TEXFMT_R8:
        case TEXFMT_RGBA16F:
        case TEXFMT_RGBA32F: return Buffer_SurfaceFormatPixelSize(format);
        default: return 0;
    }
}

int32_t GR_PixelToValue(RValue& result, const uint8_t* p, int32_t format)
{
    // The old value is released before it is overwritten, and the real 0 is what an unhandled
    // format leaves behind.
    RValue_Destroy(&result);
    RValue_FromReal(&result, 0);
    switch (format) {
        case TEXFMT_RGBA8: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            RValue_FromReal(&result, v);
            return 1;
        }
        case TEXFMT_RGBA4: {
            const uint32_t v = p[0] | p[1] << 8;
            auto channel = [&](int shift) { return static_cast<uint32_t>(((v >> shift) & 15) / 15.0 * 255.0); };
            // The lambda returns unsigned so that 255 << 24 does not overflow an int. Bytes 0F F0
            // give v = 0xF00F: nibbles 0 and 12 are 15, so blue and alpha become 255 and the
            // result is 0xFFFF0000.
            RValue_FromReal(&result, channel(8) | channel(4) << 8 | channel(0) << 16 | channel(12) << 24);
            return 1;
        }
        case TEXFMT_R8: RValue_FromReal(&result, p[0]); return 1;
        case TEXFMT_RG8: RValue_FromReal(&result, p[0] | p[1] << 8); return 1;
        case TEXFMT_R16F:
        case TEXFMT_R32F:
        case TEXFMT_RGBA16F:
        case TEXFMT_RGBA32F: {
            const bool half = format == TEXFMT_R16F || format == TEXFMT_RGBA16F;
            const int channels = format == TEXFMT_R16F || format == TEXFMT_R32F ? 1 : 4;
            double v[4] = {0, 0, 0, 0};
            for (int c = 0; c < channels; ++c) {
                if (half) {
                    uint16_t h;
                    std::memcpy(&h, p + 2 * c, 2);
                    v[c] = Half_ToFloat(h);
                } else {
                    float f;
                    std::memcpy(&f, p + 4 * c, 4);
                    v[c] = f;
                }
            }
            RValue_MakeRealArray(result, 4, v);
            return 1;
        }
        default: return -1;
    }
}

bool GR_ReadPixel(int32_t x, int32_t y, RValue& value)
{
    int32_t format = 0;
    const std::vector<uint8_t> pixel = GR_Screen_ReadPixels(x, y, 1, 1, &format);
    const int32_t bytes = GR_PixelBytes(format);
    if (pixel.empty() || bytes == 0 || pixel.size() < static_cast<size_t>(bytes)) {
        RValue_Destroy(&value);
        RValue_FromReal(&value, 0);
        return false;
    }
    GR_PixelToValue(value, pixel.data(), format);
    // Going through int64_t keeps the low 32 bits; a direct cast of a negative real to uint32_t
    // would be undefined. Arrays pass unchanged.
    if (RValue_GetKind(&value) == KIND_REAL) RValue_FromReal(&value, static_cast<uint32_t>(static_cast<int64_t>(value.real)));
    return true;
}
