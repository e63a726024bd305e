#pragma once
// The built-ins that read and change variables by name on structs, instances and the global object
// (variable_global_*, variable_struct_*, struct_*, static_*), the deep copy variable_clone, and the
// collector controls (gc_*).
//
// A per-object built-in takes its target from argument 0: a struct or instance value is the object
// itself; anything else is read as an instance specifier and names the first instance it yields
// (script/instance_targets.h). The instance forms (variable_instance_*) share the routines below;
// the instance layer registers them (world/instances/variable_instance_builtins.cpp).
#include "core/object.h"
#include "core/value_depth.h"

void F_VariableStructExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableStructGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableStructSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableStructGetNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableStructNamesCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableStructRemove(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// variable_global_exists, variable_global_get, variable_global_set.
void Variable_RegisterGlobalBuiltins();
// variable_struct_* , variable_clone, variable_get_hash, struct_*, static_get, static_set.
void Struct_RegisterBuiltins();
// gc_collect, gc_enable, gc_is_enabled, gc_get_stats, gc_target_frame_time, gc_get_target_frame_time.
void Collector_RegisterBuiltins();

// variable_clone's copy: arrays and plain structs are copied down to `depth` levels (deeper ones,
// and every other object, are shared); cycles come back as cycles of the copies. result is raw
// storage.
void Variable_Clone(RValue* result, const RValue* value, int32_t depth);
// Depths beyond this are taken as this (the copy recurses once per level).
constexpr int32_t VARIABLE_CLONE_MAX_DEPTH = VALUE_MAX_DEPTH;
