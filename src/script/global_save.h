#pragma once
// The saved form of the global variables, for the game save: the global count, every global's
// value record (core/value_buffer.h) in global-slot order, then the global-variable flag table's
// length and each flag, all counts and flags as signed 32-bit fields.
class ValueSink;
class ValueSource;

// False when the sink refused a field.
bool Variable_Global_Serialise(ValueSink& sink);
// Restores what Variable_Global_Serialise wrote. A count that differs from the running game's
// reports "Save game format has changed"; a cut or corrupt block is reported too. Either way
// nothing is changed and the result is false: the globals are replaced only once all of them
// have been read.
bool Variable_Global_Deserialise(ValueSource& source);
