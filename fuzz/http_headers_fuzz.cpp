// libFuzzer target: a response's raw header block read into a request context's header map. Every
// entry must be a string keyed by a string; the context and its map go after each input.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/rvalue.h"
#include "corpus_seeds.h"
#include "data/ds.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/request_context.h"

namespace {

std::vector<std::pair<std::string, std::string>> Seeds()
{
    return {{"plain", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n"},
            {"folded", "HTTP/1.1 301 Moved\nLocation: http://x/\n\rX: a: b\r\n:\r\n: \r\nNoColon\r\n"},
            {"empty", ""}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz_WriteSeeds(*argc, *argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* context = new HTTP_REQ_CONTEXT("http://127.0.0.1/", 0, nullptr, nullptr, nullptr, false);
    context->ParseHeaders(reinterpret_cast<const char*>(data), size);
    if (CDS_Map* map = DsMap_Get(context->headerMap)) {
        for (DsMapNode* n = map->First(); n; n = map->Next(n))
            if (RValue_GetKind(&n->key) != KIND_STRING || RValue_GetKind(&n->value) != KIND_STRING) __builtin_trap();
    }
    RequestList_Unlink(context);
    delete context;
    return 0;
}
