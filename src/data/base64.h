#pragma once
// Base64 (RFC 4648, standard alphabet, "=" padding) into and out of caller-sized blocks.
#include <cstddef>
#include <cstdint>
#include <string>

// Writes the text of count bytes and a zero byte into out. The text takes 4 x ceil(count / 3)
// characters; when it and its zero do not fit in capacity, reports "base64_encode:: error too
// small a buffer passed in to base64_encode, encoded size %d, buffer size %d\n" and writes only an
// empty text (when capacity allows one). Returns the characters written.
size_t Base64_Encode(const void* bytes, size_t count, char* out, size_t capacity);
std::string Base64_EncodeString(const void* bytes, size_t count);

// The bytes Base64_Decode yields for a whole text: with L the text length rounded up to a multiple
// of 4, 3 x (L / 4 - 1) plus the alphabet characters among the last group's final three positions
// before the first "=" or other character there; 0 for an empty text.
size_t Base64_DecodedSize(const char* text);

// Decodes groups of four alphabet characters into three bytes, stopping at the first "=" or the
// first character outside the alphabet; a final group of k characters (1 to 3) gives k - 1 bytes.
// Full groups write while within capacity; the final group while within capacity, or capacity - 1
// when terminate is set; with terminate a zero byte follows a complete decode when there is still
// room (none after a cut one). Returns the
// bytes written (the zero not counted).
size_t Base64_Decode(const char* text, size_t capacity, uint8_t* out, bool terminate);
