// The on-disk cache of linked GL programs: the entry format, and finding and storing entries.
#include "platform/gpu/gl/gl_program_cache.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/files/files.h"

namespace {

// Turns compiled shaders and linked programs into checksummed files and back. A lookup runs from
// FindShader or FindProgram through Read, which loads the file named by PathOf and has
// GlProgramCache_Decode compare it with the wanted kind, driver and codes; the caller then unpacks
// the payload. Storing takes the opposite way through Write and GlProgramCache_Encode. Encoder and
// decoder must agree field by field, so a change of layout has to be made in both. Read, Write and
// the Find methods share counters_, where a lookup ends as one hit, miss or refusal.
constexpr char kMagic[8] = {'O', 'R', 'V', 'G', 'L', 'P', 'C', '1'};

// Passing an earlier result as `hash` continues it, as if the pieces had been one run of bytes;
// PathOf chains its fields this way. The multiplication wraps modulo 2^64 by design.
uint64_t Fnv1a(const uint8_t* bytes, size_t size, uint64_t hash = 14695981039346656037ull)
{
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Lowest byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01,
    // which Reader::U32 puts together again.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    PutU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Reads through an entry; every read checks that its bytes lie inside.
struct Reader {
    const uint8_t* at;
    const uint8_t* end;
    bool U32(uint32_t* v)
    {
        if (end - at < 4) return false;
        *v = at[0] | at[1] << 8 | at[2] << 16 | uint32_t{at[3]} << 24;
        at += 4;
        return true;
    }
    bool Bytes(size_t n, const uint8_t** start)
    {
        // Compares n with the bytes left instead of forming at + n, which for a huge length from
        // the file would point outside the buffer.
        if (static_cast<size_t>(end - at) < n) return false;
        *start = at;
        at += n;
        return true;
    }
    bool Text(const std::string& expected)
    {
        uint32_t n = 0;
        const uint8_t* p = nullptr;
        // The length is compared before any text, so memcmp runs only over n bytes that both sides
        // have. On success the reader stands just behind the text, ready for the next field.
        return U32(&n) && n == expected.size() && Bytes(n, &p) && std::memcmp(p, expected.data(), n) == 0;
    }
};

}  // namespace

std::vector<uint8_t> GlProgramCache_Encode(uint32_t kind, const std::string& driver, const std::vector<std::string>& codes,
                                           const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
    PutU32(out, kind);
    PutText(out, driver);
    PutU32(out, static_cast<uint32_t>(codes.size()));
    for (const std::string& c : codes) PutText(out, c);
    PutU32(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    // Taken before the sum itself is appended, so it covers the magic and all fields; the decoder
    // hashes the same range, all but the last 8 bytes.
    const uint64_t sum = Fnv1a(out.data(), out.size());
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(sum >> (8 * i)));
    return out;
}

bool GlProgramCache_Decode(const uint8_t* bytes, size_t size, uint32_t kind, const std::string& driver,
                           const std::vector<std::string>& codes, std::vector<uint8_t>* payload)
{
    // The size test comes first: it makes the magic readable and keeps size - 8 from wrapping
    // below zero.
    if (size < sizeof kMagic + 8 || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
    const size_t body = size - 8;
    uint64_t sum = 0;
    // Widened to 64 bits before the shift, since the last byte moves up by 56.
    for (int i = 0; i < 8; ++i) sum |= uint64_t{bytes[body + static_cast<size_t>(i)]} << (8 * i);
    if (Fnv1a(bytes, body) != sum) return false;
    // The reader ends at `body`, so no length field can reach into the checksum.
    Reader r{bytes + sizeof kMagic, bytes + body};
    uint32_t k = 0, count = 0, length = 0;
    if (!r.U32(&k) || k != kind || !r.Text(driver) || !r.U32(&count) || count != codes.size()) return false;
    for (const std::string& c : codes)
        if (!r.Text(c)) return false;
    const uint8_t* p = nullptr;
    // Bytes left over after the payload also refuse the entry. `payload` is assigned only after
    // this last check, so a failed decode leaves it as it was.
    if (!r.U32(&length) || !r.Bytes(length, &p) || r.at != r.end) return false;
    payload->assign(p, p + length);
    return true;
}

GlProgramCache::GlProgramCache(std::string folder, std::string driver) : folder_(std::move(folder)), driver_(std::move(driver)) {}

std::string GlProgramCache::PathOf(uint32_t kind, const std::vector<std::string>& codes) const
{
    uint64_t h = Fnv1a(reinterpret_cast<const uint8_t*>(&kind), sizeof kind);
    for (const std::string& c : codes) {
        // Hashing each length ahead of its text keeps the borders between codes: {"ab", "c"} and
        // {"a", "bc"} feed different bytes.
        const uint32_t n = static_cast<uint32_t>(c.size());
        h = Fnv1a(reinterpret_cast<const uint8_t*>(&n), sizeof n, h);
        h = Fnv1a(reinterpret_cast<const uint8_t*>(c.data()), c.size(), h);
    }
    char name[32];
    // The longest name is 25 characters (slash, 16 hex digits, dot, "program") plus the
    // terminator, which fits the 32.
    std::snprintf(name, sizeof name, "/%016llx.%s", static_cast<unsigned long long>(h), kind == kGlCacheShader ? "shader" : "program");
    return folder_ + name;
}

bool GlProgramCache::Read(uint32_t kind, const std::vector<std::string>& codes, std::vector<uint8_t>* payload)
{
    std::string bytes;
    if (!Files_ReadWhole(PathOf(kind, codes), &bytes)) {
        ++counters_.misses;
        return false;
    }
    // The hash in the name only locates the file; the decoder compares the full codes, so two
    // codes with the same hash cannot be taken for each other.
    if (!GlProgramCache_Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kind, driver_, codes, payload)) {
        ++counters_.refused;
        return false;
    }
    ++counters_.hits;
    return true;
}

void GlProgramCache::Write(uint32_t kind, const std::vector<std::string>& codes, const std::vector<uint8_t>& payload)
{
    std::error_code ec;
    // The error_code overload reports failure without throwing. The result is not looked at,
    // because a missing folder shows up as a failed write below, which leaves `written` unchanged.
    std::filesystem::create_directories(folder_, ec);
    const std::vector<uint8_t> bytes = GlProgramCache_Encode(kind, driver_, codes, payload);
    // Not flushed to the disk: an entry lost to a crash is only linked again.
    std::string error;
    if (Files_WriteAtomic(PathOf(kind, codes), bytes.data(), bytes.size(), &error, false)) ++counters_.written;
}

bool GlProgramCache::FindShader(uint32_t stage, const std::string& code, std::vector<int32_t>* inputs)
{
    std::vector<uint8_t> payload;
    if (!Read(kGlCacheShader, {std::to_string(stage), code}, &payload)) return false;
    Reader r{payload.data(), payload.data() + payload.size()};
    uint32_t count = 0;
    // The payload must be exactly the count and its values: 3 inputs make 4 + 3 * 4 = 16 bytes.
    // Widening count to size_t keeps a large one from wrapping where size_t has 64 bits.
    if (!r.U32(&count) || payload.size() != 4 + size_t{count} * 4) {
        // Read has already counted a hit for the intact file, so it is taken back and the lookup
        // counted as refused.
        --counters_.hits;
        ++counters_.refused;
        return false;
    }
    inputs->clear();
    for (uint32_t i = 0, v = 0; i < count && r.U32(&v); ++i) inputs->push_back(static_cast<int32_t>(v));
    return true;
}

void GlProgramCache::StoreShader(uint32_t stage, const std::string& code, const std::vector<int32_t>& inputs)
{
    std::vector<uint8_t> payload;
    PutU32(payload, static_cast<uint32_t>(inputs.size()));
    // Negative locations survive the trip: -1 is stored as 0xFFFFFFFF and cast back in FindShader.
    for (int32_t v : inputs) PutU32(payload, static_cast<uint32_t>(v));
    Write(kGlCacheShader, {std::to_string(stage), code}, payload);
}

bool GlProgramCache::FindProgram(const std::string& vs, const std::string& ps, uint32_t* format, std::vector<uint8_t>* binary)
{
    std::vector<uint8_t> payload;
    if (!Read(kGlCacheProgram, {vs, ps}, &payload)) return false;
    Reader r{payload.data(), payload.data() + payload.size()};
    // A format with no binary behind it is refused too. `format` may already be overwritten then,
    // so callers may use it only after true.
    if (!r.U32(format) || r.at == r.end) {
        --counters_.hits;
        ++counters_.refused;
        return false;
    }
    // U32 moved the reader past the format, so what remains is the binary.
    binary->assign(r.at, r.end);
    return true;
}

void GlProgramCache::StoreProgram(const std::string& vs, const std::string& ps, uint32_t format, const std::vector<uint8_t>& binary)
{
    std::vector<uint8_t> payload;
    PutU32(payload, format);
    payload.insert(payload.end(), binary.begin(), binary.end());
    Write(kGlCacheProgram, {vs, ps}, payload);
}
