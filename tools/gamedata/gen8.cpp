// Writes the header chunk "GEN8" of the game data file.
#include "gamedata/gen8.h"

namespace gamedata {

uint32_t Gen8RoomOrderOffset(uint8_t version)
{
    // The header grew field by field; the room order follows the last field a version has.
    if (version < 8) return 44;     // up to the project name
    if (version < 10) return 100;   // the window fields
    if (version == 10) return 104;  // the display name
    if (version == 11) return 112;
    if (version == 12) return 120;  // the feature mask
    if (version == 13) return 124;
    return 128;
}

Chunk WriteGen8(Writer& writer, const Gen8& h)
{
    Chunk c = writer.AddChunk(h.tag);
    const uint32_t end = Gen8RoomOrderOffset(h.version);
    // Writes the fields that the version has, in offset order, and zero-fills the reserved gaps.
    auto to = [&](uint32_t offset, uint32_t size) {
        if (offset + size > end) return false;
        c.Zeros(offset - c.Size());
        return true;
    };
    c.U8(h.debuggerOff).U8(h.version).U16(0);
    if (to(4, 4)) c.StringOrNone(h.gameName);
    if (to(8, 4)) c.StringOrNone(h.configName);
    if (to(12, 4)) c.U32(h.lastInstanceId);
    if (to(16, 4)) c.U32(h.lastTileId);
    if (to(20, 4)) c.U32(h.gameId);
    if (to(24, 16)) c.Bytes(h.guid.data(), h.guid.size());
    if (to(40, 4)) c.StringOrNone(h.projectName);
    if (to(44, 4)) c.U32(h.majorVersion);
    if (to(60, 4)) c.U32(h.windowWidth);
    if (to(64, 4)) c.U32(h.windowHeight);
    if (to(68, 4)) c.U32(h.infoFlags);
    if (to(100, 4)) c.StringOrNone(h.displayName);
    if (to(112, 8)) c.U64(h.featureMask);
    c.Zeros(end - c.Size());
    c.U32(static_cast<uint32_t>(h.roomOrder.size()));
    for (int32_t room : h.roomOrder) c.I32(room);
    if (h.gameSpeed) c.F32(*h.gameSpeed);
    return c;
}

}  // namespace gamedata
