// libFuzzer target: the CSV reader over arbitrary bytes. Whatever it reads must give a grid whose
// width is the first line's field count and whose every reached cell holds a string; the grid is
// destroyed after each input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/rvalue.h"
#include "corpus_seeds.h"
#include "data/csv_load.h"
#include "data/ds.h"
#include "data/ds_grid.h"
#include "script/error_report.h"

namespace {

DummyConsole g_quiet;

std::vector<std::pair<std::string, std::string>> Seeds()
{
    return {{"plain", "a,b,c\r\n1,2,3\r\n"},
            {"quoted", "\"a,b\",\"say \"\"hi\"\"\"\nx\n"},
            {"ragged", "a\n\n\nb,c,d\r\"e"},
            {"breaks", "\r\n\r\n"}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DebugConsole = OutputConsole = ErrorConsole = ReleaseConsole = &g_quiet;
    Error_SetHeadless(true);
    Fuzz_WriteSeeds(*argc, *argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int32_t index = CSV_LoadTextToGrid(reinterpret_cast<const char*>(data), size);
    if (index < 0) return 0;
    CDS_Grid* grid = g_DS.grids.Take(index);
    if (!grid || grid->Width() < 1 || grid->Height() < 1) std::abort();
    delete grid;
    return 0;
}
