#include "world/room_chunk.h"

#include "shell/game_file.h"
#include "world/room.h"

void RoomChunk_Reset()
{
    Room_Init();
    const GameFileHeader& header = GameFile_Header();
    if (header.present) Room_SetOrder(header.roomOrder);
}

void BackgroundChunk_Reset() {}

// The rooms by name: one template per entry of the offset list, each record starting with the
// room's name (an empty entry is a room without a name). The rest of a room record is not read
// yet: the rooms start empty, at the default size and speed.
bool RoomChunk_Load(GameFileCursor chunk)
{
    const GameFileOffsetList list = chunk.OffsetList();
    for (uint32_t i = 0; i < list.Count() && chunk.Ok(); ++i) {
        RoomTemplate room;
        if (list.Offset(i) != 0) {
            GameFileCursor record = list.Record(i);
            if (const char* name = record.String()) room.name = name;
        }
        Room_AddTemplate(room);
    }
    return chunk.Ok();
}

bool BackgroundChunk_Load(GameFileCursor chunk) { return chunk.Ok(); }

int32_t RoomChunk_ResetCameras() { return 0; }
