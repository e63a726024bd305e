#pragma once
// Digests and checksums for the whole runner: MD5 (RFC 1321), SHA-1 (FIPS 180-1) and the CRC-32
// register. The digests are computed by libcrypto and the CRC by zlib; these entry points give
// them the shape the runner's callers use (contexts fed piece by piece, the register without the
// final inversion).
#include <cstddef>
#include <cstdint>
#include <string>

struct evp_md_ctx_st;

// ---- MD5 ---------------------------------------------------------------------------------------
struct MD5Context {
    evp_md_ctx_st* evp = nullptr;  // made by MD5_Init, freed by the destructor
    uint8_t digest[16] = {};       // filled by MD5_Final

    MD5Context() = default;
    ~MD5Context();
    MD5Context(const MD5Context&) = delete;
    MD5Context& operator=(const MD5Context&) = delete;
};
void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* bytes, size_t count);
// Pads, finishes and stores the digest; the context must be initialised again before reuse.
void MD5_Final(MD5Context* context);

// ---- SHA-1 -------------------------------------------------------------------------------------
struct SHA1Context {
    evp_md_ctx_st* evp = nullptr;
    uint32_t H[5] = {};      // the digest words, filled by SHA1_Final; callers write each big-endian
    uint64_t bitLength = 0;  // message length so far
    bool computed = false;
    bool corrupted = false;  // input after SHA1_Final, or a length past 2^64 bits

    SHA1Context() = default;
    ~SHA1Context();
    SHA1Context(const SHA1Context&) = delete;
    SHA1Context& operator=(const SHA1Context&) = delete;
};
void SHA1_Init(SHA1Context* context);
// Empty input does nothing; input after SHA1_Final or past 2^64 bits sets the corrupted flag and is
// ignored.
void SHA1_Update(SHA1Context* context, const void* bytes, size_t count);
// 0 when corrupted; 1 when already computed; otherwise finishes, fills H and returns 1.
int SHA1_Final(SHA1Context* context);

// One-call digests and their lower-case hexadecimal text ("%02x" per byte).
void MD5_Digest(const void* bytes, size_t count, uint8_t out[16]);
void SHA1_Digest(const void* bytes, size_t count, uint8_t out[20]);
std::string Digest_ToHex(const uint8_t* digest, size_t count);

// ---- CRC-32 register -----------------------------------------------------------------------------
// The reflected CRC-32 (polynomial 0xEDB88320) register, preset to 0xFFFFFFFF and returned without
// the final inversion: the standard CRC-32 of the bytes is ~CRC32_Calc. Zero bytes give
// 0xFFFFFFFF.
uint32_t CRC32_Calc(const void* bytes, size_t count);
// The register after more bytes: CRC32_Calc(a + b) == CRC32_Continue(CRC32_Calc(a), b).
uint32_t CRC32_Continue(uint32_t reg, const void* bytes, size_t count);
// The same over a zero-terminated text; a missing text gives 0xFFFFFFFF.
uint32_t CRC32_CalcString(const char* text);

// Slicing by eight: table k gives the register's change for a byte followed by k zero bytes, so
// eight bytes are folded in with eight independent look-ups.
struct Crc32Tables {
    uint32_t t[8][256];
    constexpr Crc32Tables() : t{}
    {
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t c = b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[0][b] = c;
        }
        for (uint32_t b = 0; b < 256; ++b)
            for (int k = 1; k < 8; ++k) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFFu];
    }
};
extern const Crc32Tables g_crc32Tables;

// The register after eight more bytes, given as the little-endian word that holds them; in line,
// for keys hashed on every look-up. CRC32_Calc of a real's 8 bytes is
// CRC32_Fold8(0xFFFFFFFF, its bits).
inline uint32_t CRC32_Fold8(uint32_t reg, uint64_t word)
{
    const Crc32Tables& c = g_crc32Tables;
    const auto lo = static_cast<uint32_t>(word) ^ reg;
    const auto hi = static_cast<uint32_t>(word >> 32);
    return c.t[7][lo & 0xFFu] ^ c.t[6][(lo >> 8) & 0xFFu] ^ c.t[5][(lo >> 16) & 0xFFu] ^ c.t[4][lo >> 24] ^ c.t[3][hi & 0xFFu] ^
           c.t[2][(hi >> 8) & 0xFFu] ^ c.t[1][(hi >> 16) & 0xFFu] ^ c.t[0][hi >> 24];
}
