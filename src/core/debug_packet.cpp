/*
 * Takes debugger requests apart and builds the replies to them, composing integers byte by byte so
 * that the host's byte order does not matter. DebugPacket_Parse checks the header and points the
 * request at its payload inside the caller's bytes, which must therefore outlive the request and a
 * DebugReader laid over it. A reply begins with Begin or BeginRaw, which discard the previous
 * contents, grows through the typed writes, and is complete only after Finish has filled in its
 * size.
 */
#include "core/debug_packet.h"

#include <cstring>

namespace {

uint32_t ReadLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

bool DebugPacket_Parse(const uint8_t* bytes, int32_t length, DebugRequest* out)
{
    if (!bytes || length < kDebugRequestHeader) return false;
    if (ReadLE32(bytes) != kDebugPacketMagic || ReadLE32(bytes + 4) != kDebugRequestWord) return false;
    const uint32_t total = ReadLE32(bytes + 8);
    int32_t end = length;
    // With 64 bytes received, a stated total of 20 gives a payload of 4 bytes, while 8 or 100 is
    // not believed and gives 48.
    if (total >= static_cast<uint32_t>(kDebugRequestHeader) && total <= static_cast<uint32_t>(length)) end = static_cast<int32_t>(total);
    out->command = ReadLE32(bytes + 12);
    out->payload = bytes + kDebugRequestHeader;
    out->length = end - kDebugRequestHeader;
    return true;
}

const uint8_t* DebugReader::Bytes(uint32_t n)
{
    // Comparing n with the bytes left, instead of adding it to at_, cannot overflow. at_ moves
    // only after this test, so the difference is never negative.
    if (failed || n > static_cast<uint32_t>(length_ - at_)) {
        failed = true;
        return nullptr;
    }
    const uint8_t* p = bytes_ + at_;
    at_ += static_cast<int32_t>(n);
    return p;
}

uint32_t DebugReader::U32()
{
    const uint8_t* p = Bytes(4);
    return p ? ReadLE32(p) : 0;
}

uint64_t DebugReader::U64()
{
    const uint8_t* p = Bytes(8);
    return p ? uint64_t(ReadLE32(p)) | uint64_t(ReadLE32(p + 4)) << 32 : 0;
}

double DebugReader::F64()
{
    const uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

std::string DebugReader::Text()
{
    const uint32_t n = U32();
    // If the count itself could not be read, n is 0 but failed is set, so this still returns null.
    const uint8_t* p = Bytes(n);
    if (!p) return {};
    size_t len = n;
    if (len > 0 && p[len - 1] == 0) --len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

void DebugWriter::Begin(uint32_t command)
{
    bytes.clear();
    U32(kDebugPacketMagic);
    U32(0);
    U32(command);
}

void DebugWriter::BeginRaw()
{
    bytes.clear();
    U32(kDebugPacketMagic);
    U32(0);
}

void DebugWriter::Put(const void* data, size_t n)
{
    // Leaves before memcpy, so an empty block may come with a null pointer.
    if (n == 0) return;
    const size_t at = bytes.size();
    // This may move the buffer, so data must not point into bytes.
    bytes.resize(at + n);
    std::memcpy(bytes.data() + at, data, n);
}

void DebugWriter::U16(uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Put(b, 2);
}

void DebugWriter::U32(uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Put(b, 4);
}

void DebugWriter::U64(uint64_t v)
{
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
}

void DebugWriter::F32(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
}

void DebugWriter::F64(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U64(bits);
}

void DebugWriter::Text(const char* text)
{
    if (!text) text = "<null>";
    const size_t n = std::strlen(text);
    U32(static_cast<uint32_t>(n + 1));
    Put(text, n + 1);
}

size_t DebugWriter::Placeholder()
{
    const size_t at = bytes.size();
    U32(0);
    return at;
}

void DebugWriter::Patch(size_t at, uint32_t value)
{
    // A position without four whole bytes behind it is ignored.
    if (at + 4 > bytes.size()) return;
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

const std::vector<uint8_t>& DebugWriter::Finish()
{
    // Begin and BeginRaw both put the size word at offset 4. A reply with no body after Begin
    // states 12.
    Patch(4, static_cast<uint32_t>(bytes.size()));
    return bytes;
}
