#pragma once
// Variable access through instance specifiers and target values, the way compiled code reaches the
// variables of other instances.
//
// Instance specifiers: -1 self, -2 other, -3 all live instances of the room, -4 nobody, -5 the
// global object, 0 to 99999 an object index, 100000 and more an instance id. An instance is live
// when it is not removed, deactivated or being destroyed; a lookup by id also finds deactivated
// instances. Every array index argument may be ARRAY_INDEX_WHOLE (the whole variable).
//
// Failures go through the runtime error report, which raises QZMVLException once the game's
// variable names are loaded; when it returns, the operations return as documented.
#include <cstdint>

#include "core/rvalue.h"

class CInstance;
class QZObjectBase;

// ---- by target value: a number is a specifier, a struct or instance value the object itself ----
bool Variable_GetFromValue(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag);
// As above, with -1 and -2 standing for the given self and other.
bool Variable_GetFromValueSelfOther(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, QZObjectBase* self,
                                    QZObjectBase* other);
bool Variable_SetOnValue(const RValue* target, int32_t id, int32_t arrayIndex, RValue* value);
// Writes the cells directly: no built-in setter, no read-only check.
bool Variable_SetOnValueAll(const RValue* target, int32_t id, int32_t arrayIndex, RValue* value);

// ---- by instance specifier ----
bool Variable_GetFromTarget(int32_t specifier, int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag);
// Reports nothing; sets g_bVariableNoInstance on a miss.
bool Variable_TryGetFromTarget(int32_t specifier, int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag);
bool Variable_GetFromTargetReport(int32_t specifier, int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_SetOnTarget(int32_t specifier, int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_SetOnTargetAll(int32_t specifier, int32_t id, int32_t arrayIndex, RValue* value);

// ---- instances ----
// An object's preferred instance, else the instance of that id; reports and gives null when none.
CInstance* Instance_FindByObjectOrId(int32_t n);
// A name for messages: the object of the specifier's first instance, "function", "accessor",
// "struct", a class name, or "<unknown_object>" (which sets g_bVariableNoInstance).
const char* Variable_TargetName(QZObjectBase* self, QZObjectBase* other, int32_t specifier);

// The rollback layer's guard on writes to managed instances (the variable access's write guard):
// true when the write may go ahead, else reported and false.
bool Instance_RollbackAllowsWrite(CInstance* inst, int32_t id, const RValue* value);
