// libFuzzer target: the value record reader over arbitrary bytes, one record after another until the
// bytes end or a record is refused. Seeds: records of every kind written by our own writer, put into
// the first corpus folder when it is empty, so no binary seeds are kept in the tree.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"

#include "core/array.h"
#include "core/gc.h"
#include "core/ref_string.h"
#include "core/report_hook.h"
#include "core/value_buffer.h"
#include "core/value_stream.h"

namespace {

void Quiet(const char*) {}

// One record of every kind, then an array holding one of each.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds()
{
    std::vector<RValue> values(1);
    values[0].flags = 0;
    RValue_FromReal(&values[0], 2.5);
    RValue text;
    text.flags = 0;
    RValue_InitString(&text, "text");
    values.push_back(text);
    for (uint32_t kind : {KIND_UNDEFINED, KIND_NULL, KIND_OBJECT, KIND_UNSET}) {
        RValue v;
        v.i64 = 0;
        v.flags = 0;
        v.kind = kind;
        values.push_back(v);
    }
    for (uint32_t kind : {KIND_INT32, KIND_INT64, KIND_PTR, KIND_REF, KIND_BOOL}) {
        RValue v;
        v.i64 = 7;
        v.flags = 0;
        v.kind = kind;
        values.push_back(v);
    }
    RValue array;
    array.flags = 0;
    array.kind = KIND_UNDEFINED;
    RValue_SetNewArray(&array, nullptr);
    array.arr->Resize(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) RValue_Copy(&array.arr->items[i], &values[i]);
    values.push_back(array);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    for (const RValue& v : values) {
        MemoryValueSink sink;
        RValue_WriteToBuffer(&v, sink);
        seeds.emplace_back("record" + std::to_string(seeds.size()), sink.Bytes());
    }
    for (RValue& v : values) RValue_Destroy(&v);
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Report_SetHook(Quiet);
    Fuzz_WriteSeeds(*argc, *argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryValueSource source(data, size);
    while (source.Remaining() > 0) {
        RValue v;
        RValue_InitUnset(&v);
        v.flags = 0;
        const bool ok = RValue_ReadFromBuffer(&v, source);
        RValue_Destroy(&v);
        if (!ok) break;
    }
    GC_FullCollect();  // the arrays read are the collector's to free
    return 0;
}
