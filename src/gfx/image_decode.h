#pragma once
// Image blocks as texture pages and run-time images carry them: identification by the first four
// bytes, header reads (the size without decoding) and decoding to RGBA pixels (rows top first,
// not premultiplied). PNG is decoded through libpng; the raw "RAW " block is read in place. The
// other recognised kinds (the QOI variants "fioq" and "2zoq", GIF, JPEG) have no decoder in this
// build: their header reads and decodes fail.
//
// Every routine takes untrusted bytes and answers false for anything it cannot read; images wider
// or higher than kImageMaxSide are refused before any pixel memory is taken.
#include <cstdint>
#include <vector>

enum class ImageKind : int32_t { kUnknown, kRaw, kPng, kQoi, kQoiBzip2, kGif, kJpeg };

constexpr int32_t kImageMaxSide = 16384;

ImageKind Image_Identify(const uint8_t* data, uint32_t size);
// Width and height from the header.
bool Image_ReadHeader(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
// RGBA pixels of the whole image.
bool Image_Decode(const uint8_t* data, uint32_t size, std::vector<uint8_t>* rgba, int32_t* width, int32_t* height);

// The "RAW " block: "RAW ", width, height, format code (1: 16-bit rgba4, else 32-bit RGBA), then
// tightly packed rows from byte 16. False when the header is short or the pixels do not fit.
struct RawImage {
    int32_t width, height;
    bool rgba4;
    const uint8_t* pixels;
};
bool Image_ReadRaw(const uint8_t* data, uint32_t size, RawImage* out);
