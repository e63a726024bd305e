// Secure map files and buffers: the machine tag, the encoding and the four built-ins.
#include "data/ds_secure.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ref_string.h"
#include "data/base64.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_builtins.h"
#include "data/file_paths.h"
#include "data/hash.h"
#include "data/json.h"
#include "platform/system/system.h"
#include "script/arguments.h"
#include "script/builtins.h"

namespace {

// Turns a ds map into text tied to one machine and back again. Saving makes JSON text, encodes it
// as base64 and puts the machine tag in front; loading compares the tag first, then decodes and
// parses the rest into a new map. The built-ins differ in whether the data goes through a save
// file or a buffer. The tag is worked out afresh on each use from the identifier source held here,
// so changing the source affects later saves and loads.
DsSecureMachineIdFn g_machineIdSource = nullptr;

std::string MachineId()
{
    std::string id = g_machineIdSource ? g_machineIdSource() : System_GetMachineId();
    if (id.empty()) id = "NOT SUPPORTED";  // the position rule needs at least one character
    return id;
}

void F_DsMapSecureSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is 0 whatever the write returns; a script cannot read the outcome from it.
    DS_ResultReal(result, 0);
    const int32_t map = Arg_GetInt32(argc, args, 0);
    const char* name = Arg_GetString(argc, args, 1);
    const std::string data = DsSecure_Encode(map);
    LoadSave_WriteSaveFile(name, data.data(), data.size());
}

void F_DsMapSecureSaveBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t map = Arg_GetInt32(argc, args, 0);
    const int32_t buffer = Arg_GetInt32(argc, args, 1);
    const std::string data = DsSecure_Encode(map);
    RValue text;
    RValue_InitUnset(&text);
    // Passing the data as a zero-terminated string loses nothing, since hex digits and base64 text
    // contain no zero byte.
    RValue_SetString(&text, data.c_str());
    DS_ResultReal(result, Buffer_WriteByIndex(buffer, BUFFER_TEXT, &text));
    RValue_Destroy(&text);
}

void F_DsMapSecureLoad(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set first so that the early return already reports failure.
    DS_ResultReal(result, -1);
    std::string bytes;
    if (!LoadSave_ReadSaveFile(Arg_GetString(argc, args, 0), &bytes)) return;
    DS_ResultReal(result, DsSecure_Decode(bytes.data(), bytes.size()));
}

// The tag and the rest are read from the buffer's position by its read rules; the rest asked for is
// the buffer's size less 79 bytes (cut at the end except in buffer_wrap).
void F_DsMapSecureLoadBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DS_ResultReal(result, -1);
    IBuffer* b = Buffer_Get(Arg_GetInt32(argc, args, 0));
    if (!b) return;
    std::vector<char> bytes(kDsSecureTagLength);
    const int64_t tag = b->ReadBytes(bytes.data(), 1, static_cast<int64_t>(kDsSecureTagLength));
    if (tag != static_cast<int64_t>(kDsSecureTagLength)) return;
    // With 200 bytes and the position at 0, 120 follow the tag and 121 are asked for. The floor at
    // 0 keeps a size below 79 from becoming a huge unsigned length in the resize.
    const int64_t asked = std::max<int64_t>(0, int64_t{b->size} - 79);
    bytes.resize(kDsSecureTagLength + static_cast<size_t>(asked));
    const int64_t got = b->ReadBytes(bytes.data() + kDsSecureTagLength, 1, asked);
    // Passes on the bytes really read, not those asked for; a negative count is taken as none.
    DS_ResultReal(result, DsSecure_Decode(bytes.data(), kDsSecureTagLength + static_cast<size_t>(std::max<int64_t>(got, 0))));
}

}  // namespace

// For "ABCDEFGHIJ", index 7 is H, code 72, so p is 2. The character there is C, 0x43, and the even
// mask gives 0x80, written "128". The hashed text is then "AB128CDEFGHIJ".
std::string DsSecure_MachineTag()
{
    const std::string id = MachineId();
    const size_t n = id.size();
    // Read as unsigned, because a negative char would give a wrong position for identifiers with
    // bytes above 127.
    const size_t p = static_cast<unsigned char>(id[kDsSecureProbeIndex % n]) % n;
    const uint8_t mask = (p & 1) ? kDsSecureMaskOdd : kDsSecureMaskEven;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(static_cast<unsigned char>(id[p]) ^ mask));
    const std::string tagging = id.substr(0, p) + digits + id.substr(p);
    uint8_t a[20], b[20];
    SHA1_Digest(tagging.c_str(), tagging.size() + 1, a);
    SHA1_Digest(digits, std::strlen(digits) + 1, b);
    std::string tag;
    // Four bytes give eight hex digits, so five rounds of two words make the 80 characters of
    // kDsSecureTagLength.
    for (size_t word = 0; word < 5; ++word) tag += Digest_ToHex(a + 4 * word, 4) + Digest_ToHex(b + 4 * word, 4);
    return tag;
}

bool DsSecure_CheckTag(const char* tag)
{
    // Compares exactly 80 bytes, so tag needs that many readable but no terminator.
    return tag && std::memcmp(tag, DsSecure_MachineTag().data(), kDsSecureTagLength) == 0;
}

std::string DsSecure_Encode(int32_t map)
{
    std::string json = JSON_MapToText(map);
    if (json.empty()) json = "{ }";
    // The extra byte puts the terminator into the payload, so the decoded text carries its own
    // end.
    return DsSecure_MachineTag() + Base64_EncodeString(json.c_str(), json.size() + 1);
}

int32_t DsSecure_Decode(const char* data, size_t length)
{
    // The length is tested before the tag because the comparison reads 80 bytes.
    if (!data || length < kDsSecureTagLength || !DsSecure_CheckTag(data)) return -1;
    const std::string text(data + kDsSecureTagLength, length - kDsSecureTagLength);
    // Four base64 characters hold three bytes: 100 characters give 75, plus 4 spare bytes, all
    // zero at first.
    std::vector<uint8_t> decoded(text.size() * 3 / 4 + 4, 0);
    Base64_Decode(text.c_str(), decoded.size(), decoded.data(), true);
    decoded.back() = 0;  // the text ends inside the block whatever the payload held
    return JSON_TextToMap(reinterpret_cast<const char*>(decoded.data()), -1);
}

void DsSecure_SetMachineIdSource(DsSecureMachineIdFn source) { g_machineIdSource = source; }

void DsSecure_RegisterBuiltins()
{
    Code_Function_Add("ds_map_secure_save", &F_DsMapSecureSave, 2, false);
    Code_Function_Add("ds_map_secure_load", &F_DsMapSecureLoad, 1, false);
    Code_Function_Add("ds_map_secure_load_buffer", &F_DsMapSecureLoadBuffer, 1, false);
    Code_Function_Add("ds_map_secure_save_buffer", &F_DsMapSecureSaveBuffer, 2, false);
}
