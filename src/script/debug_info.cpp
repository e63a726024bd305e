// Source lines of bytecode through the line tables of the debug side file.
#include "script/debug_info.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "script/vm_buffer.h"

namespace {

constexpr size_t kSourceLineMax = 255;

// The line breaks of one source text: their character positions and their byte offsets.
struct LineEnds {
    std::vector<int32_t> positions;
    std::vector<size_t> bytes;
};

// Made once per text, keyed by its address (texts live as long as the side file that holds them).
struct DebugLineState {
    std::unordered_map<const char*, LineEnds> ends;
};
DebugLineState g_lines;

const LineEnds& EndsOf(const char* text)
{
    auto [it, made] = g_lines.ends.try_emplace(text);
    LineEnds& e = it->second;
    if (!made) return e;
    int32_t position = 0;
    for (const char* p = text; *p; ++p) {
        if ((static_cast<uint8_t>(*p) & 0xC0) == 0x80) continue;  // a continuation byte
        if (*p == '\n') {
            e.positions.push_back(position);
            e.bytes.push_back(static_cast<size_t>(p - text));
        }
        ++position;
    }
    return e;
}

// The source position of the last pair at or before the offset; false when there is none.
bool PositionOf(const VMBuffer* lineTable, int32_t offset, int32_t* position)
{
    if (!lineTable || !lineTable->words || lineTable->size < 8) return false;
    const auto* words = reinterpret_cast<const int32_t*>(lineTable->words);
    const int32_t pairs = lineTable->size / 8;
    int32_t low = 0, high = pairs;
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (words[2 * mid] <= offset) low = mid + 1;
        else high = mid;
    }
    if (low == 0) return false;
    *position = words[2 * (low - 1) + 1];
    return true;
}

// The number of line breaks before the line of the position: the line is this + 1.
size_t BreaksBefore(const LineEnds& e, int32_t position)
{
    return static_cast<size_t>(std::upper_bound(e.positions.begin(), e.positions.end(), position) - e.positions.begin());
}

}  // namespace

int32_t DebugInfo_GetLine(const VMBuffer* lineTable, int32_t offset, const char* text)
{
    int32_t position = 0;
    if (!text || !*text || !PositionOf(lineTable, offset, &position)) return -1;
    return 1 + static_cast<int32_t>(BreaksBefore(EndsOf(text), position));
}

std::string DebugInfo_GetSourceLine(const VMBuffer* lineTable, int32_t offset, const char* text)
{
    int32_t position = 0;
    if (!text || !*text || !PositionOf(lineTable, offset, &position)) return "<unknown source line>";
    const LineEnds& e = EndsOf(text);
    const size_t line = BreaksBefore(e, position);
    const size_t begin = line == 0 ? 0 : e.bytes[line - 1] + 1;
    size_t end = line < e.bytes.size() ? e.bytes[line] : begin + std::char_traits<char>::length(text + begin);
    if (end > begin && text[end - 1] == '\r') --end;
    size_t length = end - begin;
    if (length > kSourceLineMax) {
        // Cut before a character, not inside one.
        length = kSourceLineMax;
        while (length > 0 && (static_cast<uint8_t>(text[begin + length]) & 0xC0) == 0x80) --length;
    }
    return std::string(text + begin, length);
}

void DebugInfo_ResetLines() { g_lines = DebugLineState{}; }
