// The audio chunks as the data file reader hands them over: "SOND", "AUDO" and "AGRP".
#include "audio/audio_chunk.h"

bool Audio_Load(GameFileCursor chunk) { return chunk.Ok(); }

bool Audio_WAVs(GameFileCursor chunk) { return chunk.Ok(); }

bool AudioGroup_Load(GameFileCursor chunk) { return chunk.Ok(); }
