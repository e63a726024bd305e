#pragma once
// sequence_instance_exists (sequence): true when some sequence element of the layer functions'
// target room plays that sequence. Its row belongs to the layer family's registration (1 argument).
#include "core/object.h"

struct RValue;

void F_SequenceInstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
