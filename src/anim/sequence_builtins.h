#pragma once
// The sequence and animation-curve built-ins that need nothing above the sequence layer: sequences,
// tracks, keyframes and keys, and curves, created, found, read and destroyed outside playback.
// The resource family's registration (world/rooms/resource_builtins.cpp) takes their routines by name;
// sequence_get_objects and sequence_instance_override_object walk instances and live in the world.
//
// Objects are handed out as structs. Sequence arguments are a sequence struct, a name (the first
// sequence named exactly so) or an index; track arguments a track struct or a track id; curve
// arguments a curve struct or an index.
#include <span>

#include "script/builtins.h"  // BuiltinRow

class CSequence;

std::span<const BuiltinRow> Sequence_BuiltinRows();

// The sequence an argument names, or null.
CSequence* Resource_SequenceFromArgument(const RValue* arg);
