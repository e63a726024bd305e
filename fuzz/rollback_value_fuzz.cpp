// libFuzzer target: the rollback value reader (player preferences as session events carry them)
// over arbitrary bytes. Whatever reads whole is encoded again, which must fit no worse than the
// 800-byte record allows. Seeds: encodings of a few values by our own writer, put into the first
// corpus folder when it is empty.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/gc.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "corpus_seeds.h"
#include "script/calls.h"
#include "script/error.h"
#include "script/error_report.h"
#include "script/object_model.h"
#include "world/rollback/rollback.h"

namespace {

DummyConsole g_quiet;

std::string Encoded(const RValue& value)
{
    RollbackPreferences record;
    if (!Rollback_EncodePreferences(&value, &record)) return {};
    return std::string(reinterpret_cast<const char*>(record.bytes), record.size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DebugConsole = OutputConsole = ErrorConsole = ReleaseConsole = &g_quiet;
    Error_SetHeadless(true);
    RValue number{};
    RValue_FromReal(&number, 2.5);
    RValue text{};
    RValue_InitString(&text, "pilot");
    RValue object{};
    Struct_Create(object);
    Struct_InitPlainObject(object.obj);
    object.obj->AddRValue("name", &text, RVALUE_FLAGS_MEMBER);
    object.obj->AddRValue("self", &object, RVALUE_FLAGS_MEMBER);
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"number", Encoded(number)},
        {"text", Encoded(text)},
        {"struct", Encoded(object)},
    };
    RValue_Destroy(&text);
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RValue value{};
    if (Rollback_DecodeValueBytes(data, static_cast<int32_t>(size), &value)) {
        RollbackPreferences record;
        Rollback_EncodePreferences(&value, &record);
    }
    RValue_Destroy(&value);
    // Whatever the input made is collected before the next one, so a fault in what it left shows
    // on that input alone.
    GC_FullCollect();
    return 0;
}
