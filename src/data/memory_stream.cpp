// The memory stream: little-endian fields, hex text and zlib inflation.
#include "data/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/zlib_stream.h"

namespace {

// Keeps a byte block with one cursor that writers, readers, the hex conversion and inflation all
// share. Writers pass through WriteBytes, which has Reserve make room, and the typed readers pass
// through ReadBytes, which stops at the block's end. The size is the block's capacity, not the
// amount written, so after writing it is the cursor that marks the end of the content. Call ToHex
// before moving the cursor back.
constexpr const char* kTag = "Files\\Support\\Support_Stream";
constexpr int64_t kMaxStream = int64_t{1} << 40;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

CStream::CStream(int64_t capacity)
{
    // A capacity outside the range leaves an empty stream without a block; the first write then
    // allocates one.
    if (capacity > 0 && capacity <= kMaxStream) {
        data = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(capacity), kTag, __LINE__, true));
        size = capacity;
    }
}

// Writes that fit inside a borrowed block go straight into the owner's memory. Only growth moves
// the stream to a block of its own.
CStream::CStream(uint8_t* block, int64_t size_) : borrowed(true), size(block ? size_ : 0), data(block) {}

CStream::~CStream()
{
    if (!borrowed) MemoryManager_Free(data);
    data = nullptr;
    size = 0;
}

bool CStream::Reserve(int64_t end)
{
    if (end <= size) return true;
    if (end > kMaxStream) return false;
    // Doubling keeps repeated small writes from reallocating each time: at size 12, a write ending
    // at 16 grows the block to 24. The checks above put size below kMaxStream here, so the
    // doubling cannot overflow.
    const int64_t grown = std::max(2 * size, end);
    uint8_t* block;
    if (borrowed) {
        // A borrowed block must not be handed to the realloc, so its contents are copied and the
        // stream owns its block from then on.
        block = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(grown), kTag, __LINE__, true));
        if (size > 0) std::memcpy(block, data, static_cast<size_t>(size));
        borrowed = false;
    } else {
        block = static_cast<uint8_t*>(MemoryManager_Realloc(data, static_cast<size_t>(grown), kTag, __LINE__));
    }
    if (!block) return false;
    data = block;
    size = grown;
    return true;
}

int64_t CStream::WriteBytes(const void* bytes, int64_t n)
{
    if (!bytes || n <= 0 || position < 0 || !Reserve(position + n)) return 0;
    std::memcpy(data + position, bytes, static_cast<size_t>(n));
    position += n;
    return n;
}

void CStream::WriteString(const char* text)
{
    // The count field is an int32, so longer texts are cut to INT32_MAX bytes. "hi" is stored as
    // 02 00 00 00 68 69.
    const auto n = static_cast<int32_t>(text ? std::min<size_t>(std::strlen(text), INT32_MAX) : 0);
    WriteInt32(n);
    if (n > 0) WriteBytes(text, n);
}

int64_t CStream::ReadBytes(void* destination, int64_t n)
{
    if (!destination || position < 0 || position >= size) return 0;
    n = std::min(n, size - position);
    if (n <= 0) return 0;
    std::memcpy(destination, data + position, static_cast<size_t>(n));
    position += n;
    return n;
}

uint64_t CStream::ReadLow(int n)
{
    // Starting from zero gives missing high bytes the value 0: with only 34 12 left, ReadInt32
    // returns 0x1234. n must not exceed 8, the size of v.
    uint64_t v = 0;
    ReadBytes(&v, n);  // little-endian: what is read lands in the low bytes
    return v;
}

int32_t CStream::ReadInt32() { return static_cast<int32_t>(ReadLow(4)); }
int64_t CStream::ReadInt64() { return static_cast<int64_t>(ReadLow(8)); }

double CStream::ReadDouble()
{
    const uint64_t bits = ReadLow(8);
    double x;
    std::memcpy(&x, &bits, 8);
    return x;
}

char* CStream::ReadString()
{
    const int32_t length = ReadInt32();
    if (length <= 0) return nullptr;
    const int64_t left = position >= 0 && position < size ? size - position : 0;
    // Limiting the length to what is left also limits the allocation: a stored length of 10 with 3
    // bytes left allocates 4, one of them for the terminator. The caller has to free the text
    // through the memory manager.
    const int64_t n = std::min<int64_t>(length, left);
    char* text = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(n) + 1, kTag, __LINE__, true));
    ReadBytes(text, n);
    return text;
}

int64_t CStream::Seek(int64_t offset, int base)
{
    switch (base) {
        case 0: position = offset; break;
        case 1: position += offset; break;
        // Counts from the capacity, so after growth this can lie beyond the last byte written.
        case 2: position = size + offset; break;
        default: break;
    }
    return position;
}

std::string CStream::ToHex() const
{
    static const char kDigits[] = "0123456789ABCDEF";
    // Only bytes before the cursor are rendered, which leaves out the spare room Reserve adds.
    const int64_t n = std::clamp<int64_t>(position, 0, size);
    std::string text(static_cast<size_t>(2 * n), '0');
    for (int64_t i = 0; i < n; ++i) {
        text[static_cast<size_t>(2 * i)] = kDigits[data[i] >> 4];
        text[static_cast<size_t>(2 * i + 1)] = kDigits[data[i] & 15];
    }
    return text;
}

void CStream::FromHex(const char* text)
{
    int64_t pairs = 0;
    if (text)
        while (HexDigit(text[2 * pairs]) >= 0 && HexDigit(text[2 * pairs + 1]) >= 0) ++pairs;
    // The old block goes before the text is decoded, so text must not point into this stream's own
    // data.
    if (!borrowed) MemoryManager_Free(data);
    borrowed = false;
    data = pairs > 0 ? static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(pairs), kTag, __LINE__, false)) : nullptr;
    for (int64_t i = 0; i < pairs; ++i) data[i] = static_cast<uint8_t>(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
    size = pairs;
    position = 0;
}

int CStream::Inflate(CStream* output)
{
    const int64_t from = std::clamp<int64_t>(position, 0, size);
    const ZlibInflateResult r =
        Zlib_Inflate(data + from, static_cast<size_t>(size - from), [output](const uint8_t* piece, size_t n) {
            // A short write reports false to the inflater, which is how a failed growth of the
            // output ends the run.
            return output->WriteBytes(piece, static_cast<int64_t>(n)) == static_cast<int64_t>(n);
        });
    position = from + static_cast<int64_t>(r.fed);
    if (r.setUpFailed) return r.code;
    // Codes other than 0, -1 and -4 are folded into -3, zlib's data error; set-up failures were
    // already returned unchanged.
    return r.code == 0 ? 0 : (r.code == -1 || r.code == -4 ? r.code : -3);
}

CStream* ZDecompressStream(CStream* input)
{
    auto* output = new CStream(0);
    int32_t length = 0;
    // At the end of the input length stays 0, which selects the whole block below.
    if (input->position >= 0 && input->position < input->size) length = input->ReadInt32();
    OutputConsole->Output("ZDecompressStream %d\n", length);
    const int64_t left = std::max<int64_t>(0, input->size - std::max<int64_t>(input->position, 0));
    bool ok = length >= 0;
    if (ok) {
        // With size 100 and the cursor at 10, reading the length moves it to 14 and leaves 86; a
        // length of 50 then covers bytes 14 to 63 and puts the cursor at 64. A length of 0 starts
        // at byte 0, not at the cursor.
        uint8_t* start = length != 0 ? input->data + (input->size - left) : input->data;
        const int64_t n = length != 0 ? std::min<int64_t>(length, left) : input->size;
        CStream view(start, n);
        input->position = length != 0 ? (input->size - left) + n : input->size;
        ok = view.Inflate(output) == 0;
    }
    OutputConsole->Output("Done ZDecompressStream\n");
    if (!ok) {
        delete output;
        return nullptr;
    }
    output->position = 0;
    return output;
}
