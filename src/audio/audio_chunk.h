#pragma once
// Audio chunks as the game data reader hands them over: sounds "SOND", embedded audio data "AUDO"
// and audio groups "AGRP" (handed over only while the audio option is on). The owner of audio
// replaces the bodies; until then the chunks are accepted and nothing is kept.
#include <cstdint>

#include "core/game_file_cursor.h"

bool Audio_Load(GameFileCursor chunk);
bool Audio_WAVs(GameFileCursor chunk);
bool AudioGroup_Load(GameFileCursor chunk);
