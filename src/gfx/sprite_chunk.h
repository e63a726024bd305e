#pragma once
// Sprites as the game data reader needs them: the table is reset before the chunks are read and
// "SPRT" is handed over (fonts: gfx/font.h).
//
// "SPRT": a count, then one record offset per sprite index (0 leaves the index empty). Record
// (32-bit words): name, width, height, bbox left, right, bottom, top, transparent, smooth, preload,
// bbox mode, collision kind (1 precise, 2 rotated rectangle), origin x, origin y, then either a
// frame count n and n frame offsets (when n is 0 in a version-2 game the next word is the count)
// followed by the mask block, or -1 and the extended layout: layout version v, kind (0 bitmap,
// 1 vector, 2 skeleton), and in version-2 games the playback speed (float) and speed type, for
// v >= 2 a sequence offset and for v >= 3 a nine-slice offset, then the kind's payload. A bitmap
// payload is (version-2 games only) a frame count and frame offsets, then the mask block: a count m
// and m masks of height x ((width + 7) / 8) bytes. Frame offsets point at texture page entries
// (0: a frame without one). A nine-slice record is ten words: left, top, right, bottom, enabled,
// five tile modes. A sequence offset names the sprite's own sequence: a word, then a sequence
// record, which the sequence reader installed here reads (without one the sprite keeps only the
// offset).
#include <cstdint>

#include "core/game_file_cursor.h"

class QZObjectBase;

// Reads a sprite's own sequence from the sequence record at the cursor and gives the new sequence
// object; a malformed record fails the cursor. Installed by the world (the sequence subsystem's
// reader).
using SpriteSequenceReader = QZObjectBase* (*)(GameFileCursor record);
void Sprite_SetSequenceReader(SpriteSequenceReader reader);
SpriteSequenceReader Sprite_GetSequenceReader();

// Frees every sprite; the sprite table is empty afterwards.
void Sprite_Init();
// Reads the sprite chunk; false when it is bad (the sprites read before the fault stay).
// `version2`: the header's major version is 2 or more.
bool Sprite_LoadChunk(GameFileCursor chunk, bool version2);
