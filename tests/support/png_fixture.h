#pragma once
// PNG images for tests, encoded with libpng from RGBA words (red in the low byte), rows top first.
#include <cstdint>
#include <vector>

std::vector<uint8_t> Test_EncodePng(int32_t width, int32_t height, const std::vector<uint32_t>& rgba);
// A width x height image of one colour.
std::vector<uint8_t> Test_SolidPng(int32_t width, int32_t height, uint32_t rgba);
