// Growable texts of unknown length.
#include "core/text_buffer.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/value_format.h"

namespace {

// Grows heap texts in two forms: a TextBuffer that owns its block, and a caller-held cursor, start
// and capacity. Reserve only makes room and returns the write position; whoever writes there must
// advance length, as TextBuffer_AppendValue does. A text that cannot fit a 32-bit capacity ends
// the program.
constexpr const char* kTagCodeMain = "Files\\Code\\Code_Main";

[[noreturn]] void TooLong()
{
    std::fputs("Text buffer exceeds 2 GB\n", stderr);
    std::abort();
}

}  // namespace

void TextBuffer_Free(TextBuffer* b)
{
    if (!b->text) return;
    MemoryManager_Free(b->text);
    b->text = nullptr;
    b->capacity = 0;
    b->length = 0;
}

char* TextBuffer_Reserve(TextBuffer* b, int32_t n)
{
    if (n < 0) n = 0;
    // An empty buffer gives -1 here, so even n = 0 allocates a block.
    if (b->capacity - b->length - 1 < n) {
        // Grow by half: from the capacity, or from n for an empty buffer, raised to (n + length) * 3 / 2.
        const int64_t need = static_cast<int64_t>(b->length) + n + 1;
        // With capacity 100, length 90 and n 20, this gives 150, wanted gives 165 and need is 111,
        // so 165 bytes are taken.
        int64_t cap = static_cast<int64_t>(b->capacity != 0 ? b->capacity : n) * 3 / 2;
        const int64_t wanted = (static_cast<int64_t>(n) + b->length) * 3 / 2;
        if (cap < wanted) cap = wanted;
        // Small requests would round below the terminator's byte: never hand out less than needed.
        if (cap < need) cap = need;
        // Tested before the clamp below, so that clamping never cuts the block under need.
        if (need > INT32_MAX) TooLong();
        if (cap > INT32_MAX) cap = INT32_MAX;

        char* block = static_cast<char*>(Value_Alloc(static_cast<size_t>(cap), kTagCodeMain, __LINE__, false));
        if (b->text) {
            std::memcpy(block, b->text, static_cast<size_t>(b->capacity));
            MemoryManager_Free(b->text);
        } else {
            block[0] = '\0';
        }
        b->text = block;
        b->capacity = static_cast<int32_t>(cap);
    }
    return b->text + b->length;
}

void TextBuffer_AppendValue(TextBuffer* b, const RValue* v)
{
    int32_t cap = 256;
    char* start = static_cast<char*>(MemAlloc(static_cast<size_t>(cap)));
    start[0] = '\0';
    char* cursor = start;
    // Takes the addresses because the block may be replaced while the text grows; start and cursor
    // are read again afterwards.
    RValue_ToText(&cursor, &start, &cap, v);

    const int32_t len = static_cast<int32_t>(cursor - start);
    char* out = TextBuffer_Reserve(b, len + 1);
    std::memcpy(out, start, static_cast<size_t>(len) + 1);
    b->length += len;
    MemoryManager_Free(start);
}

void TextBuffer_AppendText(char** cursor, char** start, int32_t* capacity, const char* text)
{
    if (!text) return;
    const size_t len = std::strlen(text);
    // Kept as an offset, since the reallocation may move the block and leave the old cursor
    // dangling.
    const int64_t used = *cursor - *start;
    const int64_t need = used + static_cast<int64_t>(len) + 1;
    if (need > *capacity) {
        int64_t cap = static_cast<int64_t>(*capacity) * 2;
        // From capacity 256 with 250 bytes used, 10 more need 261 and get 512; 600 more need 851
        // and get 852.
        if (cap < need + 1) cap = need + 1;
        if (need + 1 > INT32_MAX) TooLong();
        if (cap > INT32_MAX) cap = INT32_MAX;
        char* block = static_cast<char*>(MemoryManager_Realloc(*start, static_cast<size_t>(cap), kTagCodeMain, __LINE__));
        *start = block;
        *cursor = block + used;
        *capacity = static_cast<int32_t>(cap);
    }
    std::memcpy(*cursor, text, len + 1);
    *cursor += len;
}
