#pragma once
// Method values that scripts make and take apart (method, method_get_index, method_get_self,
// method_call), the cache of unbound method values, and weak references (weak_ref_create,
// weak_ref_alive, weak_ref_any_alive). Their rows are registered with the maths family
// (math_registration.h).
#include <cstdint>

#include "core/object.h"

// The shared prototype of every method value ("[[Method]]").
QZObjectBase* Method_GetPrototype();

// out (raw storage) becomes what method(undefined, n) gives: the cached unbound method of a script,
// or a new native function object of a built-in row. False (out undefined) when n names neither.
bool Method_FromNumber(RValue* out, int32_t functionNumber);

// Binds a method value to a self (the collector's write barrier included).
void Method_Bind(CScriptRef* method, QZObjectBase* self);

// The cache of unbound script methods by function number; each entry is a collector root.
CScriptRef* MethodCache_Find(int32_t index);
void MethodCache_Insert(int32_t index, CScriptRef* method);
// Drops every entry and its root (the script table is freed).
void MethodCache_Clear();

void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodGetIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodGetSelf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WeakRefCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WeakRefAlive(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WeakRefAnyAlive(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
