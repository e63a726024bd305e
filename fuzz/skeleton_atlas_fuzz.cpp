// libFuzzer target: the skeleton runtime's atlas reader over arbitrary text. Every page it accepts
// reaches the page hooks exactly once for creation and once for disposal, and every region's
// texture coordinates come from a page of the atlas.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"
#include "fx/skeleton_runtime.h"
#include "gamedata/skeleton.h"

namespace {
int g_created = 0, g_disposed = 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"hero", gamedata::SkeletonAtlas(gamedata::HeroAtlas())},
        {"trimmed", "page a.png 128 64\nregion r 0 0 10 10 12 12 1 1\n\n# note\npage b.png 32 32\nregion s 1 2 3 4\n"},
    };
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_created = g_disposed = 0;
    SkPageHooks hooks;
    hooks.create = [](SkAtlas&, SkAtlasPage& page, const std::string&) {
        ++g_created;
        page.width = page.width * 2;  // as a decoded image of another size would
    };
    hooks.dispose = [](SkAtlasPage&) { ++g_disposed; };
    size_t pages = 0;
    {
        std::string error;
        auto atlas = SkAtlas::Create(reinterpret_cast<const char*>(data), size, "folder/", hooks, nullptr, &error);
        if (!atlas && error.empty()) std::abort();
        if (atlas) {
            pages = atlas->pages.size();
            for (const auto& r : atlas->regions)
                if (!r->page || !atlas->FindRegion(r->name)) std::abort();
        }
    }
    if (g_created != static_cast<int>(pages) || g_disposed != g_created) std::abort();
    return 0;
}
