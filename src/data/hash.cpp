// MD5 and SHA-1 through libcrypto (opened when first used), the CRC-32 register through zlib.
#include "data/hash.h"

#include <zlib.h>

#include <bit>
#include <cstring>

#include "platform/openssl/openssl_library.h"

namespace {

// Starts (or restarts) a digest of the kind `md` picks on a context made on first use; the context
// stays null when the library cannot be opened.
void DigestStart(EVP_MD_CTX*& evp, const EVP_MD* (*OpenSslLibrary::*md)())
{
    const OpenSslLibrary* ssl = OpenSsl_Library();
    if (!ssl) return;
    if (!evp) evp = ssl->EVP_MD_CTX_new();
    if (evp) ssl->EVP_DigestInit_ex(evp, (ssl->*md)(), nullptr);
}

// A context exists only once the library was opened.
void DigestFree(EVP_MD_CTX* evp)
{
    if (evp) OpenSsl_Library()->EVP_MD_CTX_free(evp);
}

// The digest of `count` bytes into `out` (`size` bytes; zeros when it cannot be made).
void DigestOnce(const void* bytes, size_t count, uint8_t* out, size_t size, const EVP_MD* (*OpenSslLibrary::*md)())
{
    const OpenSslLibrary* ssl = OpenSsl_Library();
    unsigned int length = 0;
    if (!ssl || !ssl->EVP_Digest(bytes, count, out, &length, (ssl->*md)(), nullptr)) std::memset(out, 0, size);
}

// zlib takes lengths as unsigned int: longer inputs go in pieces.
uLong Crc32Pieces(uLong crc, const uint8_t* p, size_t count)
{
    while (count > 0) {
        const uInt piece = count > 0x40000000u ? 0x40000000u : static_cast<uInt>(count);
        crc = crc32(crc, p, piece);
        p += piece;
        count -= piece;
    }
    return crc;
}

}  // namespace

// ---- MD5 ---------------------------------------------------------------------------------------

MD5Context::~MD5Context() { DigestFree(evp); }

void MD5_Init(MD5Context* context)
{
    DigestStart(context->evp, &OpenSslLibrary::EVP_md5);
    std::memset(context->digest, 0, sizeof context->digest);
}

void MD5_Update(MD5Context* context, const void* bytes, size_t count)
{
    if (context->evp && count > 0) OpenSsl_Library()->EVP_DigestUpdate(context->evp, bytes, count);
}

void MD5_Final(MD5Context* context)
{
    unsigned int length = 0;
    if (context->evp) OpenSsl_Library()->EVP_DigestFinal_ex(context->evp, context->digest, &length);
}

// ---- SHA-1 -------------------------------------------------------------------------------------

SHA1Context::~SHA1Context() { DigestFree(evp); }

void SHA1_Init(SHA1Context* context)
{
    DigestStart(context->evp, &OpenSslLibrary::EVP_sha1);
    std::memset(context->H, 0, sizeof context->H);
    context->bitLength = 0;
    context->computed = false;
    context->corrupted = false;
}

void SHA1_Update(SHA1Context* context, const void* bytes, size_t count)
{
    if (count == 0) return;
    if (context->computed || !context->evp) {
        context->corrupted = true;
        return;
    }
    const uint64_t bits = static_cast<uint64_t>(count) * 8;
    if (count > UINT64_MAX / 8 || context->bitLength + bits < context->bitLength) {
        context->corrupted = true;
        return;
    }
    if (context->corrupted) return;
    context->bitLength += bits;
    OpenSsl_Library()->EVP_DigestUpdate(context->evp, bytes, count);
}

int SHA1_Final(SHA1Context* context)
{
    if (context->corrupted || !context->evp) return 0;
    if (context->computed) return 1;
    uint8_t digest[20];
    unsigned int length = 0;
    OpenSsl_Library()->EVP_DigestFinal_ex(context->evp, digest, &length);
    for (int i = 0; i < 5; ++i) {
        const uint8_t* w = digest + 4 * i;
        context->H[i] = (uint32_t{w[0]} << 24) | (uint32_t{w[1]} << 16) | (uint32_t{w[2]} << 8) | w[3];
    }
    context->computed = true;
    return 1;
}

// ---- one call --------------------------------------------------------------------------------------

void MD5_Digest(const void* bytes, size_t count, uint8_t out[16]) { DigestOnce(bytes, count, out, 16, &OpenSslLibrary::EVP_md5); }

void SHA1_Digest(const void* bytes, size_t count, uint8_t out[20]) { DigestOnce(bytes, count, out, 20, &OpenSslLibrary::EVP_sha1); }

std::string Digest_ToHex(const uint8_t* digest, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text(count * 2, '0');
    for (size_t i = 0; i < count; ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return text;
}

// ---- CRC-32 ------------------------------------------------------------------------------------------

uint32_t CRC32_Calc(const void* bytes, size_t count) { return CRC32_Continue(0xFFFFFFFFu, bytes, count); }

constinit const Crc32Tables g_crc32Tables{};

namespace {

// Short inputs (map keys, names) go through the slicing tables, in line; zlib's call costs more
// than the work for them.
constexpr size_t kCrc32ShortInput = 64;

uint32_t Crc32Short(uint32_t reg, const uint8_t* p, size_t count)
{
    for (; count >= 8; p += 8, count -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        static_assert(std::endian::native == std::endian::little, "the word holds the bytes in order");
        reg = CRC32_Fold8(reg, word);
    }
    for (; count > 0; ++p, --count) reg = (reg >> 8) ^ g_crc32Tables.t[0][(reg ^ *p) & 0xFFu];
    return reg;
}

}  // namespace

uint32_t CRC32_Continue(uint32_t reg, const void* bytes, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (count < kCrc32ShortInput) return Crc32Short(reg, p, count);
    return ~static_cast<uint32_t>(Crc32Pieces(~reg, p, count));
}

uint32_t CRC32_CalcString(const char* text) { return text ? CRC32_Calc(text, std::strlen(text)) : 0xFFFFFFFFu; }
