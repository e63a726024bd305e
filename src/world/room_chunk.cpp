#include "world/room_chunk.h"

void RoomChunk_Reset() {}

void BackgroundChunk_Reset() {}

bool RoomChunk_Load(GameFileCursor chunk) { return chunk.Ok(); }

bool BackgroundChunk_Load(GameFileCursor chunk) { return chunk.Ok(); }

int32_t RoomChunk_ResetCameras() { return 0; }
