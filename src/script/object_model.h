#pragma once
// The script object model: plain objects and function objects with a prototype chain, a class
// name and three property hooks (get own, define own, delete), after the ECMAScript abstract
// operations of the same names. Compiled game code reaches it through the internal "@@" built-ins
// (object_builtins.cpp); the interpreter, the value conversions and the text form of values use
// the operations below.
//
// Shared prototypes, each made on first use and kept for the run:
//   - the "Object" prototype: plain objects made by JS_CreateObject (struct literals, `new`);
//   - the struct prototype "[[Object]]": structs that built-ins make (Struct_InitPlainObject);
//   - the method prototype "[[Method]]" of every method value (MethodPrototype_Get, code_link.h).
// Each carries a "toString" member (flags configurable and writable) holding a native function.
//
// Operations that may run script code return a status: 0 done, 1 failed after a report, 2 a script
// exception is unwinding through the interpreter (the caller stops and passes the 2 on).
//
// Values that property hooks give are bytewise copies of the object's cells: borrowed, never
// released by the caller. Every other value an operation gives is owned by the caller.
#include <cstdint>

#include "core/object.h"
#include "core/rvalue.h"

constexpr int OBJ_DONE = 0;
constexpr int OBJ_FAILED = 1;
constexpr int OBJ_UNWINDING = 2;

// Start-up (and tests): puts the object model behind the value code's seams: the delete and define
// hooks of plain objects, function calls of the text form and of dispose methods, valueOf for the
// number of a struct, the argument readers' number grammar and method maker. Idempotent.
void ObjectModel_Init();

// ---------------------------------------------------------------------------------------------
// Prototypes and function objects (object_model.cpp)

// A shared prototype's "toString" member is stored under the current variable ids: it is added when
// the prototype is new and again after the name tables were reset (a new game gives names new
// ids). `kept` remembers for which prototype and tables the member was last added.
struct SharedPrototype {
    QZObjectBase* object = nullptr;
    uint32_t tablesEpoch = 0;
};
void SharedPrototype_KeepToString(SharedPrototype* kept, QZObjectBase* prototype, BuiltinRoutine toString);

// The shared "Object" prototype with its "toString" (made when missing).
QZObjectBase* JS_ObjectPrototype();
// A new "Object" prototype: class "Object", no prototype, the default hooks, a "toString" member.
QZObjectBase* Object_CreatePrototypes();
// The struct prototype "[[Object]]", a collector root.
QZObjectBase* Struct_GetPrototype();

// result (raw storage) becomes a new plain object value: prototype the "Object" prototype,
// extensible, class name "Object", the default hooks.
void JS_CreateObject(RValue* result);
// A new native function object: class "Function", prototype the method prototype, the default
// hooks, the has-instance hook, a member "length" (flags 0); constructors get JS_CreateObject as
// their construct hook.
CScriptRef* JS_CreateFunction(BuiltinRoutine routine, int length, bool isConstructor);
// Makes obj a plain script struct: extensible, class name "Object", the default hooks, prototype
// the struct prototype. Built-ins call it on every struct they make (after Struct_Create).
void Struct_InitPlainObject(QZObjectBase* obj);

inline bool QZObjectBase_IsScriptRef(const QZObjectBase* obj) { return obj && obj->objectKind == OBJKIND_METHOD; }
// The function object of a value, or null.
inline CScriptRef* Value_FunctionObject(const RValue* v)
{
    return RValue_GetKind(v) == KIND_OBJECT && QZObjectBase_IsScriptRef(v->obj) ? static_cast<CScriptRef*>(v->obj) : nullptr;
}

// Calls a function object with argc values (result: an owned value, released first). The bound self
// replaces self. Bytecode runs through the interpreter with its arguments padded with undefined up
// to the function's "length" (the interpreter makes the locals and, when its code asks, the
// arguments object with Arguments_Create); compiled functions, native routines and pointer
// routines are called directly, native ones under self as the collector context.
int FunctionObject_Call(QZObjectBase* self, QZObjectBase* other, RValue* result, CScriptRef* fn, int argc, RValue* args);
// FunctionObject_Call with self as self and other when value holds a function object; else 1.
int Method_TryCall(QZObjectBase* self, RValue* result, const RValue* value, int argc, RValue* args);
// The same with a distinct other.
int Value_CallWithSelf(QZObjectBase* self, QZObjectBase* other, RValue* result, const RValue* value, int argc, RValue* args);
// real, string, undefined, int32, int64, null, bool, ref and unset: false; objects: whether they are
// function objects; any other kind reports "unhandled type for JS_IsCallable %d".
bool JS_IsCallable(const RValue* value);

// Accessor objects (object kind 2, made by "@@NewProperty@@"): the getter in cell 0, the setter in
// cell 1, each a KIND_ACCESSOR value holding a function object.
QZObjectBase* Accessor_Create(QZObjectBase* getter, QZObjectBase* setter);
bool Accessor_Is(const RValue* v);
// Calls the getter (result: owned, undefined without a getter) or the setter with self as self.
int Accessor_CallGetter(QZObjectBase* self, RValue* result, const RValue* accessor);
int Accessor_CallSetter(QZObjectBase* self, const RValue* value, const RValue* accessor);
// The routine an accessor function without a native routine calls through its member
// "[[Call_Cpp_Builtin]]" (a pointer value): (self, null, the result or the value).
using AccessorCppRoutine = void (*)(QZObjectBase* self, QZObjectBase* other, RValue* resultOrValue);

// result (raw storage) becomes the "Arguments" object of a call of fn with n values: "length" n
// (flags 6), a backing object of max(fn's "length", n) cells holding the values (flags 7) in its
// cell 1, and unless strict "callee" = fn (flags 6).
void Arguments_Create(RValue* result, CScriptRef* fn, int n, const RValue* values, bool strict);
// The backing object of an "Arguments" or "Array" object, or null.
QZObjectBase* Object_Backing(QZObjectBase* obj);
// instanceof of a function object: 0 value is not an object, 2 the function has no prototype
// object (its cell 0, else its static struct), 1 the prototype is on value's chain, else 0.
int Function_HasInstance(CScriptRef* fn, const RValue* value);

// ---------------------------------------------------------------------------------------------
// Properties (object_properties.cpp). Names are member names; an all-digit name addresses an
// element of an "Array" or "Arguments" object.

// The default hooks.
int Object_DefineOwnProperty(QZObjectBase* obj, const char* name, RValue* desc, bool strict);
void Object_DeleteProperty(QZObjectBase* obj, RValue* out, const char* name, bool strict);
// The hooks of "Arguments" objects, and the element puts of "Arguments" and "Array" objects.
void Arguments_GetOwnProperty(QZObjectBase* obj, RValue* out, const char* name);
void Arguments_Put(QZObjectBase* obj, const RValue* value, const char* name);
void Array_PutByName(QZObjectBase* obj, const RValue* value, const char* name);

// The first get-own hook found on obj or up its chain, called on obj; unset when there is none.
void Object_GetOwnPropertyInherited(QZObjectBase* obj, RValue* out, const char* name);
// obj, then each prototype, until a hook finds the name (borrowed); unset when none does.
void JS_GetProperty(QZObjectBase* obj, RValue* out, const char* name);
// JS_GetProperty with accessors resolved through their getter (out: owned).
int JS_GetValue(QZObjectBase* obj, RValue* out, const char* name);
bool JS_HasProperty(QZObjectBase* obj, const char* name);
bool JS_CanPut(QZObjectBase* obj, const char* name);
int JS_PutValue(QZObjectBase* obj, const RValue* value, const char* name, bool strict);
// Element by key: "Array" objects by index (undefined past the end), other objects the member named
// by the key's text (out: owned). False for a non-object or a missing member.
bool JS_GetElement(const RValue* obj, const RValue* key, RValue* out);
bool JS_SameValue(const RValue* a, const RValue* b);
// The member listing of the JSON writer: obj's members, then each prototype's, in table order,
// skipping unset values and function objects. A later member of the same name replaces an earlier.
using JsonMemberFn = void (*)(const char* name, const RValue* value, void* user);
void Struct_ForEachJsonMember(QZObjectBase* obj, JsonMemberFn fn, void* user);

// ---------------------------------------------------------------------------------------------
// Conversions and comparisons (object_convert.cpp). Results are owned values into raw storage.

// real, string, undefined, int32, int64, null, bool and ref.
bool Kind_IsPrimitive(uint32_t kind);
// Hints: 1 string; 0, 7 and 10 number; anything else the default.
int F_JS_ToPrimitive(RValue* result, const RValue* value, int hint);
int JS_ObjectToPrimitive(QZObjectBase* obj, RValue* result, int hint);
// A real (an int64 for hexadecimal text beyond int32, or any hexadecimal text with int64Hex).
int JS_ToNumber(RValue* result, const RValue* value, bool int64Hex);
int JS_ToString(RValue* result, const RValue* value);
bool JS_ToBoolean(const RValue* value);
int JS_ToInt32(RValue* result, const RValue* value);
int JS_ToUint32(RValue* result, const RValue* value);
// *out is 1.0 or 0.0.
int JS_LooseEquals(double* out, const RValue* a, const RValue* b);
bool JS_StrictEquals(const RValue* a, const RValue* b);
// result: the real 1 or 0, or undefined when NaN took part.
int JS_LessThan(RValue* result, const RValue* a, const RValue* b, bool leftFirst);

// The number grammar of a text (the string case of JS_ToNumber).
void Text_ToNumber(RValue* result, const char* text, bool int64Hex);
// The code point at the cursor (UTF-8, not validated, never past the text's 0 byte); advances.
uint32_t Utf8_DecodeNext(const char** cursor);
bool Char_IsHexDigit(char c, int n);
// 32, 9 to 13, 160, 8232, and above 160 the general categories Mc, Zs, Zl, Zp, Cc, Cf, Cs and Co.
bool Char_IsNumberSpace(uint32_t codePoint);

// ---------------------------------------------------------------------------------------------
// Internal built-ins and error objects (object_builtins.cpp)

// Registers the "@@" rows, the test hooks and exception_unhandled_handler, in their fixed order.
void Object_RegisterInternalBuiltins();
// A "ReferenceError" error object thrown as the pending exception.
void JS_ThrowReferenceError(const char* message);
// result (raw storage): an "Error" object with "message", "name" and "callstack".
void JS_CreateError(const char* name, QZObjectBase* prototype, RValue* result, int argc, const RValue* args);
// Reports the format with three arguments; 0.
int Error_ReportAndZero(const char* format, int a, int b, int c);

// The interpreter's try records, reached by "@@try_hook@@", "@@try_unhook@@" and
// "@@finish_catch@@". Unset: no interpreter frame exists and they do nothing.
struct InterpreterTryHooks {
    void (*push)(QZObjectBase* self, QZObjectBase* other, int32_t catchOffset, int32_t finallyOffset);
    void (*pop)();
    void (*finishCatch)();
};
void ObjectModel_SetInterpreterTryHooks(const InterpreterTryHooks* hooks);
