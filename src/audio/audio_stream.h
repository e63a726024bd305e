#pragma once
// Streams: sounds made at run time from an Ogg Vorbis file in the save area or the game's folder,
// played through the Ogg stream channels like any streamed sound. Ids are 300000 + slot. A
// destroyed stream is only marked (no longer found by id); the Ogg layer's tick frees it once no
// channel plays it, and until then its slot is not reused.
#include <cstdint>

// The stream id, or -1 (with "audio_create_stream : could not file file '%s'\n") when the file is
// in neither place.
int32_t Audio_CreateStream(const char* name);
// 1 when the stream was (or already is) marked; -1 for an id outside the stream range (with a
// message) or an empty slot. Its voices stop at once.
int32_t Audio_DestroyStream(int32_t id);
// Frees the marked streams that no active channel plays (the Ogg layer's tick).
void Audio_FreeDestroyedStreams();
