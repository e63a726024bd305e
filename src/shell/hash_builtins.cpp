// Hashing and base64 built-ins: MD5 and SHA-1 of texts and files, base64 of texts.
#include <cstdio>
#include <string>
#include <vector>

#include "core/ref_string.h"
#include "core/rvalue.h"
#include "core/utf8.h"
#include "data/base64.h"
#include "data/hash.h"
#include "script/arguments.h"
#include "data/file_paths.h"
#include "shell/platform_builtins.h"

namespace {

// A multiple of the 64-byte block that MD5 and SHA-1 work on; the value sets how many reads a file
// takes, not its digest.
constexpr size_t kFileBlock = 2048;

// The 16-bit unit form: one unit of the low 16 bits per code point, and a second unit of the bits
// above them for a code point past 0xFFFF (no surrogate pairs); little-endian byte pairs.
std::vector<uint8_t> UnitBytes(const char* text)
{
    std::vector<uint8_t> bytes;
    const char* p = text;
    // The zero byte ends the text and is not added to the output, so an empty text gives no bytes
    // at all.
    while (*p) {
        const uint32_t cp = UTF8_GetChar(&p);
        bytes.push_back(static_cast<uint8_t>(cp));
        bytes.push_back(static_cast<uint8_t>(cp >> 8));
        // "A" gives 41 00, while U+1F600 gives 00 F6 for its low unit and then 01 00 for the bits
        // above.
        if (cp > 0xFFFF) {
            bytes.push_back(static_cast<uint8_t>(cp >> 16));
            bytes.push_back(static_cast<uint8_t>(cp >> 24));
        }
    }
    return bytes;
}

std::string Md5Hex(const void* bytes, size_t count)
{
    uint8_t digest[16];
    MD5_Digest(bytes, count, digest);
    return Digest_ToHex(digest, sizeof digest);
}

std::string Sha1Hex(const void* bytes, size_t count)
{
    uint8_t digest[20];
    SHA1_Digest(bytes, count, digest);
    return Digest_ToHex(digest, sizeof digest);
}

// A file of the save area is fed in blocks; one of the game's folder whole. "" when neither has it.
template <class Context, void (*Init)(Context*), void (*Update)(Context*, const void*, size_t)>
bool DigestFile(const char* name, Context* context)
{
    // The save area is asked first, so a saved file hides one of the same name in the game's
    // folder. If it exists but cannot be opened, the folder is not tried.
    if (LoadSave_SaveFileExists(name)) {
        std::FILE* f = LoadSave_OpenFile(LoadSave_GetSavePath(name), "rb");
        if (!f) return false;
        // The context is set up only once there is data to read. After a false return it is still
        // uninitialised, so callers must not finish it.
        Init(context);
        uint8_t block[kFileBlock];
        // An empty file runs no update and still succeeds, giving the digest of zero bytes.
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) Update(context, block, n);
        std::fclose(f);
        return true;
    }
    if (File_ExistsInGameFolder(name)) {
        std::string bytes;
        if (!LoadSave_ReadBundleFile(name, &bytes)) return false;
        Init(context);
        Update(context, bytes.data(), bytes.size());
        return true;
    }
    return false;
}

}  // namespace

void F_Md5StringUtf8(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string text = Arg_GetString(argc, args, 0);
    RValue_SetString(&result, Md5Hex(text.data(), text.size()).c_str());
}

void F_Md5StringUnicode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Each character takes at least two bytes here, so even plain ASCII text hashes differently
    // from the UTF-8 form.
    const std::vector<uint8_t> units = UnitBytes(Arg_GetString(argc, args, 0));
    RValue_SetString(&result, Md5Hex(units.data(), units.size()).c_str());
}

void F_Sha1StringUtf8(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string text = Arg_GetString(argc, args, 0);
    RValue_SetString(&result, Sha1Hex(text.data(), text.size()).c_str());
}

void F_Sha1StringUnicode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::vector<uint8_t> units = UnitBytes(Arg_GetString(argc, args, 0));
    RValue_SetString(&result, Sha1Hex(units.data(), units.size()).c_str());
}

void F_Md5File(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    MD5Context context;
    if (!DigestFile<MD5Context, MD5_Init, MD5_Update>(Arg_GetString(argc, args, 0), &context)) {
        RValue_SetString(&result, "");
        return;
    }
    // DigestFile leaves the closing step to its caller; this one fills the digest field read
    // below.
    MD5_Final(&context);
    RValue_SetString(&result, Digest_ToHex(context.digest, sizeof context.digest).c_str());
}

void F_Sha1File(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SHA1Context context;
    // The order of the two tests matters: SHA1_Final runs only on a context that DigestFile has
    // set up. A failure of either gives the empty text.
    if (!DigestFile<SHA1Context, SHA1_Init, SHA1_Update>(Arg_GetString(argc, args, 0), &context) || !SHA1_Final(&context)) {
        RValue_SetString(&result, "");
        return;
    }
    char hex[41];
    // Each of the five words becomes eight zero-padded digits, 0xAB giving 000000ab. The ninth
    // byte is the terminator, which the next word overwrites; the last one lands in hex[40].
    for (int i = 0; i < 5; ++i) std::snprintf(hex + i * 8, 9, "%08x", context.H[i]);
    RValue_SetString(&result, hex);
}

void F_Base64Encode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string text = Arg_GetString(argc, args, 0);
    RValue_SetString(&result, Base64_EncodeString(text.data(), text.size()).c_str());
}

// The decoded bytes up to the first zero byte.
void F_Base64Decode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string text = Arg_GetString(argc, args, 0);
    // Four characters decode to at most three bytes. Eight characters get 10 bytes for at most 6
    // decoded ones, and the zeros left over end the text that is read back below.
    std::vector<uint8_t> out(text.size() * 3 / 4 + 4, 0);
    Base64_Decode(text.c_str(), out.size(), out.data(), true);
    RValue_SetString(&result, reinterpret_cast<const char*>(out.data()));
}
