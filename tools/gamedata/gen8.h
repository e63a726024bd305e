#pragma once
// The header chunk "GEN8" of the game data file.
//
// Field offsets within the chunk data: 0 debugger-off flag (u8), 1 format version (u8), 2 reserved
// (u16), 4 game name (string), 8 configuration name, 12 last instance id, 16 last tile id, 20 game
// id, 24 GUID (16 bytes), 40 project name, 44 major version, 48 reserved (12), 60 window width,
// 64 window height, 68 info flags, 72 reserved (28), 100 display name, 104 reserved (8),
// 112 feature mask (u64), 120 reserved, 124 reserved. The room order (a count and that many room
// indices) starts at a place that depends on the format version (Gen8RoomOrderOffset); fields at or
// past that place do not exist in that version. The game speed, a 32-bit float, follows the room
// order; a reader treats a header that ends before it as speed 60.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

// Offset of the room order count within the header data for a format version.
uint32_t Gen8RoomOrderOffset(uint8_t version);

struct Gen8 {
    std::string tag = "GEN8";  // "GEN7" and "GENL" are older names of the same chunk
    uint8_t debuggerOff = 1;
    uint8_t version = 17;  // format version; 15 and later use the newer code format
    std::string gameName;  // empty texts are written as reference 0 (none)
    std::string configName = "Default";
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 0;
    std::array<uint8_t, 16> guid{};
    std::string projectName;
    uint32_t majorVersion = 2;  // 2 or more: a version-2 project
    uint32_t windowWidth = 640;
    uint32_t windowHeight = 480;
    uint32_t infoFlags = 0;
    std::string displayName;
    uint64_t featureMask = ~uint64_t{0};
    std::vector<int32_t> roomOrder;
    std::optional<float> gameSpeed = 60.0f;  // nullopt: the chunk ends after the room order
};

// Appends the header chunk. The returned chunk may be extended by the caller.
Chunk WriteGen8(Writer& writer, const Gen8& header);

}  // namespace gamedata
