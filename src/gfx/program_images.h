#pragma once
// The images built into the program: particle shapes, the debug overlay's glyph sheet and one PNG,
// laid out as one read-only table (an image count, then a byte size and a table offset per image;
// 32-bit little-endian words). The pixels are drawn here by code, once, on the first call; the
// table lives for the whole run and its blocks are never freed.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t kProgramImageCount = 17;
constexpr int32_t kProgramImageSide = 64;                            // images 0 to 14 and 16
constexpr int32_t kProgramSheetWidth = 256, kProgramSheetHeight = 128;  // image 15

// The table (built on the first call).
const uint8_t* ProgramImages_Table();
size_t ProgramImages_TableSize();
// The RGBA pixels (rows top first) that image `index` holds, drawn again, with their size; empty
// outside 0..16. Tests compare textures with these.
std::vector<uint8_t> ProgramImages_Pixels(int32_t index, int32_t* width, int32_t* height);
