#pragma once
// What a chunk reader needs to know of the game data file being read: facts the header and the
// code tables give, handed down by the data file reader with each chunk, so that no reader asks
// the shell for them.
#include <cstdint>

struct GameLoadContext {
    uint8_t version = 17;          // format (bytecode) version of the header
    bool hasCode = false;          // a code chunk was read or compiled code is linked
    int32_t codeEntryCount = 0;    // code indices must be below this
    bool layerMode = false;        // header major version above 1: layers, game-speed timing
    uint64_t featureMask = ~0ull;  // the header's feature flags
};
