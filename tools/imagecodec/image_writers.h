#pragma once
// Image files for tests, fuzz seeds and benchmarks, written by the libraries themselves (libpng,
// libjpeg, giflib) and by our own encoder of the runner's QOI-style texture ("fioq", and "2zoq"
// packed with bzip2). Every writer returns the whole file in memory, empty when the library
// refused the parameters.
#include <array>
#include <cstdint>
#include <vector>

namespace imagecodec {

// ---- PNG: any colour type, bit depth and interlacing -------------------------------------------
struct PngImage {
    int32_t width = 1, height = 1;
    int colourType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int bitDepth = 8;    // 1, 2, 4, 8 or 16 as the colour type allows
    bool interlaced = false;
    // Channel values in row order, as many per pixel as the colour type has (palette: the index),
    // each within the bit depth.
    std::vector<uint16_t> samples;
    std::vector<std::array<uint8_t, 3>> palette;  // palette images
    std::vector<uint8_t> paletteAlpha;            // palette images: a tRNS chunk of these alphas
    bool transparentColour = false;               // grey and RGB images: a tRNS chunk of this colour
    std::array<uint16_t, 3> transparent = {};     // grey in [0]
};
std::vector<uint8_t> EncodePng(const PngImage& image);
// An 8-bit RGBA PNG of RGBA bytes, rows top first.
std::vector<uint8_t> EncodePngRgba(int32_t width, int32_t height, const std::vector<uint8_t>& rgba);

// ---- JPEG ---------------------------------------------------------------------------------------
// `components` 1 (grey bytes) or 3 (RGB bytes), rows top first.
std::vector<uint8_t> EncodeJpeg(int32_t width, int32_t height, int components, const std::vector<uint8_t>& samples, int quality,
                                bool progressive);
// Four-component CMYK bytes, inverted as print applications store them (255: no ink), kept as CMYK
// or, with `ycck`, as YCCK; the library marks either with an Adobe segment.
std::vector<uint8_t> EncodeJpegCmyk(int32_t width, int32_t height, const std::vector<uint8_t>& samples, int quality, bool ycck);

// ---- GIF ----------------------------------------------------------------------------------------
struct GifFrame {
    int32_t left = 0, top = 0, width = 1, height = 1;
    bool interlaced = false;
    std::vector<uint8_t> indices;                      // width x height, rows top first
    std::vector<std::array<uint8_t, 3>> localPalette;  // none when empty
    int transparentIndex = -1;                         // a graphics control extension when >= 0
};
struct GifImage {
    int32_t width = 1, height = 1;                      // the logical screen
    std::vector<std::array<uint8_t, 3>> globalPalette;  // none when empty
    std::vector<GifFrame> frames;
};
// Palettes are padded to a power of two.
std::vector<uint8_t> EncodeGif(const GifImage& image);

// ---- the QOI-style texture ------------------------------------------------------------------------
// "fioq": magic, u16 width, u16 height, u32 byte count of the operation stream, then the stream:
// runs of the current pixel, indices into the 64-entry table of recent pixels, differences of 8,
// 16 and 24 bits, and full colours, as the runner's decoder reads them.
std::vector<uint8_t> EncodeFioq(int32_t width, int32_t height, const std::vector<uint8_t>& rgba);
// "2zoq": magic, u16 width, u16 height, u32 byte count of the "fioq" image, then that image packed
// by bzip2 (block size 9).
std::vector<uint8_t> Encode2zoq(int32_t width, int32_t height, const std::vector<uint8_t>& rgba);

}  // namespace imagecodec
