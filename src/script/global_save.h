#pragma once
// The saved form of the global variables, for the game save: the global count, every global's
// value record (core/value_buffer.h) in global-slot order, then the global-variable flag table's
// length and each flag, all counts and flags as signed 32-bit fields.
#include <cstdint>
#include <string>
#include <vector>

#include "core/rvalue.h"

class ValueSink;
class ValueSource;

// A global block read but not yet applied (the game save reads every section before it changes
// anything). Releases the values it still holds.
struct GlobalSaveBlock {
    std::vector<RValue> values;
    std::vector<uint8_t> flags;
    GlobalSaveBlock() = default;
    GlobalSaveBlock(const GlobalSaveBlock&) = delete;
    GlobalSaveBlock& operator=(const GlobalSaveBlock&) = delete;
    ~GlobalSaveBlock();
};

// False when the sink refused a field.
bool Variable_Global_Serialise(ValueSink& sink);
// Restores what Variable_Global_Serialise wrote. A count that differs from the running game's
// reports "Save game format has changed"; a cut or corrupt block is reported too. Either way
// nothing is changed and the result is false: the globals are replaced only once all of them
// have been read.
bool Variable_Global_Deserialise(ValueSource& source);
// The two halves of Variable_Global_Deserialise: reading changes nothing (false, with the same
// reports, on a count that differs or a cut or corrupt block); applying gives the values to the
// globals and cannot fail. With `error` the fault's message goes there instead of being reported
// (a value record's own fault is reported through the value code's report hook).
bool Variable_Global_Read(ValueSource& source, GlobalSaveBlock* block, std::string* error);
void Variable_Global_Apply(GlobalSaveBlock& block);
