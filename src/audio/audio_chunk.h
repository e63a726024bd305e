#pragma once
// The audio chunks of the game data file, as the data file reader hands them over.
//
// "SOND": a count, then one file offset per sound (0: no sound at that index). A record: name
// (string reference), kind (int32: 100 streamed, 101 uncompressed, 102 compressed, 103 decoded at
// load; older files: a positive value is 100, else 101), a word not read, file name (string
// reference), a word not read, gain (float), a word not read, audio group (int32), audio index
// (int32: the sound's entry in "AUDO").
// "AUDO": a count, then one offset per entry from the start of the file that holds the chunk (0:
// none); an entry is a 32-bit byte length and that many bytes: a WAVE image (uncompressed sounds)
// or an Ogg Vorbis image.
// "AGRP" (read only while the audio option is on): a count, then one offset per group to a record
// holding the group's name (string reference).
//
// Offsets and lengths are checked: a bad one fails the file through the cursor.
#include <cstdint>

#include "core/game_file_cursor.h"

// Reads the sounds into the asset and name tables (replacing what was there).
bool Audio_Load(GameFileCursor chunk);
// Gives the sounds of `group` their wave data from an "AUDO" body (group 0: the game data file's).
bool Audio_WAVs(GameFileCursor chunk, int32_t group = 0);
// Makes the audio groups and names them; with a count of 0 every sound is in group 0.
bool AudioGroup_Load(GameFileCursor chunk);
