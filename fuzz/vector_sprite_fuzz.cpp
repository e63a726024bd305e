// libFuzzer target: the vector sprite data reader (game data payloads and ".qzs" files).
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"
#include "gamedata/vector.h"
#include "gfx/texture_table.h"
#include "gfx/vector_sprite.h"

// Seeds the corpus with one small populated sprite block, then hands each input to the reader. The
// reader's result goes unused, so a run fails only by crashing or tripping a sanitizer.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    gamedata::VectorSprite v;
    v.version = 6;
    gamedata::VecItem item;
    gamedata::VecGroup g;
    g.fills = {gamedata::VecFill{1, 0xFF0000FF}, gamedata::VecFill{2, 0, 1, {1, 0, 0, 0, 1, 0}, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}}};
    g.subshapes = {gamedata::VecSquare(0, 0, 200, 200, 0), gamedata::VecSquare(10, 10, 100, 100, 1)};
    item.groups = {g};
    v.items = {item};
    v.bounds = {0, 200, 0, 200};
    v.frames = {gamedata::VecFrame{{0, 200, 0, 200}, {gamedata::VecPlacement{}}}};
    v.maskWidth = 10, v.maskHeight = 10;
    // One byte per mask pixel: 10 x 10 gives 100.
    v.masks = {std::vector<uint8_t>(100, 1)};
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {{"square.qzs", gamedata::VectorBlock(v)}};
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs above 1 MiB are skipped.
    if (size > (1u << 20)) return 0;
    {
        VectorData v;
        std::string why;
        VectorData_Read(data, size, &v, &why);
    }
    // The inner scope has already destroyed the sprite, so the table is emptied only after it,
    // before the next input.
    GR_Texture_ClearTable();
    return 0;
}
