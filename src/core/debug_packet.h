#pragma once
// The debugger link's packets. Every packet in both directions starts with the word 0xBE11C0DE,
// all values little-endian. A request from the debugger: magic, 44, total size (header included),
// command number, payload. A reply from the runner: magic, total size (patched when the body is
// complete), the command answered, body; the reply to command 21 has no command word.
//
// A *debug string* is a uint32 (length + 1), the text and a zero byte; a missing text is sent as
// "<null>". Requests carry strings as a uint32 byte count followed by exactly that many bytes.
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr uint32_t kDebugRequestWord = 44;
constexpr int32_t kDebugRequestHeader = 16;

// One request: the command number and the payload after the 16-byte header.
struct DebugRequest {
    uint32_t command = 0;
    const uint8_t* payload = nullptr;
    int32_t length = 0;
};

// Whether the bytes are a debugger request (magic and 44 as the first two words, at least a whole
// header). The payload ends at the stated total size when it is inside the bytes, else at the end
// of the bytes.
bool DebugPacket_Parse(const uint8_t* bytes, int32_t length, DebugRequest* out);

// Bounded reads over a request's payload. A read past the end gives 0 (an empty text) and sets
// `failed`; every later read fails too.
class DebugReader {
public:
    DebugReader(const uint8_t* bytes, int32_t length) : bytes_(bytes), length_(length < 0 ? 0 : length) {}
    uint32_t U32();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint64_t U64();
    double F64();
    // A request string: uint32 byte count, then the bytes (a trailing zero byte is dropped).
    std::string Text();
    // n raw bytes; null (and failed) when fewer are left.
    const uint8_t* Bytes(uint32_t n);
    void Skip(uint32_t n) { (void)Bytes(n); }
    int32_t Position() const { return at_; }
    int32_t Left() const { return failed ? 0 : length_ - at_; }
    bool failed = false;

private:
    const uint8_t* bytes_;
    int32_t length_;
    int32_t at_ = 0;
};

// A reply under construction.
class DebugWriter {
public:
    // Starts a reply answering `command` (magic, size 0, command).
    void Begin(uint32_t command);
    // Starts a reply without a command word (magic, size 0).
    void BeginRaw();
    void U8(uint8_t v) { Put(&v, 1); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v);
    void F32(float v);
    void F64(double v);
    void Put(const void* data, size_t n);
    // A debug string; null is "<null>".
    void Text(const char* text);
    void Text(const std::string& text) { Text(text.c_str()); }
    // A uint32 0 to be overwritten later: its position.
    size_t Placeholder();
    void Patch(size_t at, uint32_t value);
    // Writes the total size into the header; the bytes to send.
    const std::vector<uint8_t>& Finish();
    size_t Size() const { return bytes.size(); }
    std::vector<uint8_t> bytes;
};
