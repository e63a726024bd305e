#pragma once
// The text form of a value, appended to a cursor buffer (see TextBuffer_AppendText). The same
// declaration as in core/value_format.h, whose writer replaces the fallback in value_text.cpp.
#include <cstdint>

struct RValue;

// Append the text form of v at *cursor, growing the block as TextBuffer_AppendText does.
void RValue_ToText(char** cursor, char** start, int32_t* capacity, const RValue* v);
