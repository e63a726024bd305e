#pragma once
// Writing images: PNG files of 8-bit RGBA pixels encoded with libpng, always into the save area
// through the file layer (a name that leads out of it is refused there, and nothing is written).
// Failures write a line to the debug console and give false; scripts are not told.
#include <cstdint>
#include <string>

// Encodes width x height pixels (4 bytes red, green, blue, alpha, not premultiplied; rows top
// first) as an RGBA PNG into *out. False (with the stage's debug line) when libpng fails or the
// size is not positive.
bool PNG_EncodeRgba(const uint8_t* pixels, int32_t width, int32_t height, std::string* out);
// PNG_EncodeRgba, then the bytes written to the name in the save area (folders made as needed).
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
