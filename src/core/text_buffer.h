#pragma once
// Growable texts of unknown length: the block-owning TextBuffer and the cursor form (a write
// cursor at the terminator, the start of the block and its capacity) used by the text writer.
#include <cstdint>

struct RValue;

struct TextBuffer {
    char* text = nullptr;  // memory-manager block, or null when empty
    int32_t capacity = 0;  // bytes in the block
    int32_t length = 0;    // bytes written, terminator excluded
};

// Free the block (when there is one) and leave the buffer empty.
void TextBuffer_Free(TextBuffer* b);
// Make room for n more bytes and a terminator, growing by half; returns text + length.
char* TextBuffer_Reserve(TextBuffer* b, int32_t n);
// Append the text form of v.
void TextBuffer_AppendValue(TextBuffer* b, const RValue* v);

// Cursor form: copy text (and its terminator) at *cursor, growing the block to the larger of twice
// its capacity and the need + 1; *cursor ends on the new terminator. A null text appends nothing.
void TextBuffer_AppendText(char** cursor, char** start, int32_t* capacity, const char* text);
