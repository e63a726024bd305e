// libFuzzer target: the asset-tag chunk "TAGS" of arbitrary data files read into the tag manager,
// the tables queried, then emptied. Seeds: files of our writer, written into the first corpus
// folder when it is empty.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "anim/anim_chunk.h"
#include "anim/tag_store.h"
#include "core/console.h"
#include "core/game_file_cursor.h"
#include "corpus_seeds.h"
#include "gamedata/tags.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    gamedata::Writer w;
    gamedata::WriteTags(w, {{"enemy", "loud", "boss"}, {{0, 0, {"enemy", "boss"}}, {2, 3, {"loud"}}, {11, 1, {"enemy"}}}});
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {{"tags.win", w.Bytes()}};
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    static DummyConsole quiet;
    DebugConsole = ErrorConsole = ReleaseConsole = &quiet;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunk chunk;
    for (GameFileChunkWalk walk(image); walk.Next(chunk);)
        if (chunk.tag == GameFile_Tag("TAGS")) Tags_LoadChunk(GameFileCursor(image, chunk));
    TagManager::GetAssets({"enemy", "loud"}, -1);
    TagManager::HasTags(0, 0, {"enemy"}, true);
    TagManager::RemoveTags(0, 0, {"boss"});
    Tags_Reset();
    return 0;
}
