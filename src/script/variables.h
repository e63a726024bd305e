#pragma once
// Variable access by id: on an object, on the instances and objects an instance specifier names,
// on the object a value names, and on the global object.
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
class IBuffer;

// Built-in variables (ids below 10000) are served by the built-in variable table. Ids below the
// split count are instance variables, read and written through these calls when the object is an
// instance. Until a table is installed no id is an instance built-in.
using BuiltinVariableGetFn = bool (*)(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out);
using BuiltinVariableSetFn = bool (*)(CInstance* self, int32_t id, int32_t arrayIndex, RValue* value);
void Variable_SetBuiltinAccess(int32_t splitCount, BuiltinVariableGetFn get, BuiltinVariableSetFn set);

// Set by the checked reads when no instance matched; read by their error reports.
extern bool g_bVariableNoInstance;

// ---- object level ----
bool Variable_GetSlot(QZObjectBase* obj, int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag);
bool Variable_SetSlot(QZObjectBase* obj, int32_t id, int32_t arrayIndex, RValue* value);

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

// Stores a value in cell `index` of the object's slot array (array-like objects), growing it.
bool QZObjectBase_PutIndexed(QZObjectBase* obj, int32_t index, const RValue* value);

// ---- globals ----
// The global-variable flag table: one byte per id from 100000 (10000 entries).
void Variable_Global_Init();
bool Variable_Global_IsSet(int32_t id);
void Variable_Global_SetFlag(int32_t id, bool set);
// The table's length, and giving it another (kept flags stay, new ones are 0): the saved globals.
int32_t Variable_Global_FlagCount();
void Variable_Global_ResizeFlags(int32_t count);
bool Variable_Global_GetValue(int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag);
void Variable_Global_SetValue(int32_t id, int32_t arrayIndex, RValue* value);
// Frees the flag table (shutdown).
void Variable_Free();
