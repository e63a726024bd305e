#pragma once
// Reading of the rooms chunk "ROOM" and the backgrounds chunk "BGND" of the game data, and the
// camera reset of a layer-format project.
//
// Rooms chunk: u32 count N, then N record offsets, one per room index (0: no room has that index;
// the index still counts). Room record (96 bytes; words little-endian, offsets are file offsets,
// 0 none):
//   0 name, 4 caption (string references), 8 width, 12 height, 16 speed, 20 persistent,
//   24 colour, 28 show colour, 32 creation code index (-1 none), 36 flags (bit 0 views enabled,
//   bit 1 clear view background, bit 2 set = keep the display buffer; bits 16-31, signed, the
//   record version), 40 backgrounds, 44 views, 48 instances, 52 tiles (list offsets),
//   56 physics world (read from format version 6 on), 60..75 not read, 76 gravity x,
//   80 gravity y, 84 pixels to metres (f32), 88 layers (version 2 and above), 92 sequences
//   (version 3 and above; not read by this runner).
// A list is a u32 count and that many record offsets inside the chunk. Sub-records:
//   background slot (10 words): visible, foreground, index, x, y, htiled, vtiled, hspeed, vspeed,
//     stretch;
//   view slot (14 words): visible, xview, yview, wview, hview, xport, yport, wport, hport,
//     hborder, vborder, hspeed, vspeed, object;
//   placed instance (12 words): x, y, object, id, creation code index, xscale, yscale, image
//     speed (f32 each of the three), image index, colour (blend low 24 bits, alpha x 255 in the top
//     byte), angle (f32), pre-create code index;
//   tile (12 words): x, y, background, left, top, width, height, depth, id, xscale, yscale (f32),
//     colour.
// The layer list is read by the layer system (CLayerManager::LoadRoomLayers).
//
// Every offset and count is checked: a list of more than 8 backgrounds or views, a code index
// that names no code entry, or a record or list outside the chunk fails the load with the reader's
// "Bad data file: chunk ROOM offset ..." message.
#include <cstdint>

#include "core/game_file_cursor.h"
#include "core/game_load_context.h"

// Appends one template per entry of the chunk to the room table. False on a bad chunk (the
// failure is recorded in the image; the rooms read before it stay).
bool Room_LoadChunk(GameFileCursor chunk, const GameLoadContext& context);

// Version-2 projects: release every camera, then create the default camera and return its id.
int32_t RoomChunk_ResetCameras();
