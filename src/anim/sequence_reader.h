#pragma once
// What the readers of the sequence and curve chunks share (anim/sequence_reader.cpp,
// anim/anim_curve_reader.cpp). The entry points are in anim/sequence.h and anim/anim_curve.h.
//
// Texts are copied out of the game data. One read (a chunk, or a sprite's own sequence) copies at
// most kSequenceReaderTextBudget bytes of text: a file whose records name long texts over and over
// beyond that is refused as a bad data file rather than left to exhaust memory.
#include <cstdint>

#include "anim/sequence_object.h"
#include "anim/sequence_state.h"
#include "core/game_file_cursor.h"

class CAnimCurve;

constexpr uint64_t kSequenceReaderTextBudget = uint64_t{64} << 20;

// Starts a read: the text budget is full again.
void SequenceReader_Begin();
// A text reference at the cursor, copied; none for 0. Fails the cursor when the budget runs out.
OwnedText SequenceReader_Text(GameFileCursor& c);
// Starts reading a chunk whose entry i fills slot i of `table`: the text budget is full again, the
// word that is not read and the offset list are read, and slots 0 .. n - 1 are made empty. False
// (the chunk failed) when the list does not fit the chunk.
template <class T>
bool SequenceReader_BeginTable(GameFileCursor& chunk, SequenceObjectTable<T>& table, GameFileOffsetList& list)
{
    SequenceReader_Begin();
    chunk.U32();
    list = chunk.OffsetList();
    if (!chunk.Ok()) return false;
    table.Vacate(static_cast<int32_t>(list.Count()));
    return true;
}
// `count` curve channels at the cursor (the layout of the curve chunk), appended to the curve.
void SequenceReader_Channels(GameFileCursor& c, CAnimCurve* curve, int32_t count);
