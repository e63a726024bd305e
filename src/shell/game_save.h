#pragma once
// The saved game: game_save and game_save_buffer write the whole running game into one snapshot
// (the game-state header, the global variables, the cameras, every live room with its instances,
// the virtual keys); game_load and game_load_buffer queue a snapshot, and the next frame body
// applies it before its input stage, so that a load never happens in the middle of an event.
//
// Loading reads and checks every section before it changes anything: a snapshot that is cut short,
// holds counts that do not fit it, or names objects or rooms the game does not have is refused
// with "ERROR: Game load failed: ..." on the error console, and the running game stays exactly as
// it was. Main thread only.
#include <cstdint>

class IBuffer;

// The snapshot tag that opens the header and the virtual-key section.
constexpr int32_t GAME_SAVE_TAG = 852;

// Writes the snapshot at the buffer's position (on its alignment grid). False when a field did
// not fit (a full buffer that cannot grow).
bool GameSave_Write(IBuffer* buffer);
// Reads and applies a snapshot from the buffer's position; false (with the message) when it was
// refused, the game then unchanged. The buffer's position moves past what was read.
bool GameLoad_Apply(IBuffer* buffer);
// The frame body's first step: applies the queued load, if any, and frees the buffer game_load
// made for it.
void GameLoad_ApplyPending();
// Whether a load waits for the next frame body.
bool GameLoad_IsQueued();

// game_save, game_save_buffer, game_load, game_load_buffer.
void GameSave_RegisterBuiltins();
