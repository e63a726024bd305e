#pragma once
// Source lines of bytecode. A code entry loaded with the debug side file has a line table (its
// words are {int32 code offset, int32 source position} pairs sorted by code offset; a position
// counts characters, UTF-8 code points, from the start of the entry's source text) and the source
// text. Stepping and the runtime error report both read lines through here.
#include <cstdint>
#include <string>

struct VMBuffer;

// The line (from 1) of the source position of the last pair at or before `offset`; -1 without a
// table, without a text or when no pair lies at or before the offset.
int32_t DebugInfo_GetLine(const VMBuffer* lineTable, int32_t offset, const char* text);
// The text of that source line without its line break, cut to 255 bytes;
// "<unknown source line>" where DebugInfo_GetLine gives -1.
std::string DebugInfo_GetSourceLine(const VMBuffer* lineTable, int32_t offset, const char* text);
// Forgets the line ends kept per source text (a new debug side file, a reset of the interpreter).
void DebugInfo_ResetLines();
