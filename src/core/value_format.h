#pragma once
// The text form of script values (reals with two decimals unless whole, containers written
// recursively with strings quoted inside them, cycles cut by a set of the containers being
// written, containers nested deeper than VALUE_MAX_DEPTH reported as core/value_depth.h says), the
// default texts of structs and function values, and the shortest round-trip number text of the
// script object model.
#include <cstdint>

struct RValue;
class QZObjectBase;

// Append the text form of v at *cursor (a cursor buffer: write cursor at the terminator, start of
// the block, capacity), growing the block as TextBuffer_AppendText does.
void RValue_ToText(char** cursor, char** start, int32_t* capacity, const RValue* v);

// The text form of v in a new memory-manager block (free it with MemoryManager_Free).
char* RValue_ToNewText(const RValue* v);

// The containers on the current text (or JSON) path, in ascending address order.
int VisitedSet_Add(const void* object);  // inserts and returns the position
bool VisitedSet_Contains(const void* object);
void VisitedSet_Remove(int position, const void* object);  // a mismatch leaves the set unchanged
int VisitedSet_Count();
void VisitedSet_Clear();

// result (raw storage) becomes the string "function", plus " " and the name when fn has one.
void FunctionValue_ToText(RValue* result, QZObjectBase* fn);
// result (raw storage) becomes the string "{ name : text, ... }" of obj's own members.
void Struct_DefaultToString(RValue* result, QZObjectBase* obj);

// Shortest text that reads back as x ("0.1", "1e+21", "-2.5", "NaN", "-Infinity", ...), written
// with its terminator into buffer[size]. Returns the terminator's address, or null when the buffer
// is too small.
char* Number_ToShortestText(char* buffer, double x, int size);

// Reads obj's "toString" member (own members, then the prototype chain; never created) and, when
// it holds a function object, calls it with obj as self and no arguments. result (an unset value)
// gets the call's result, or stays unset.
void Object_CallToString(QZObjectBase* obj, RValue* result);

// How the text form reaches the script object model; the runtime replaces these when it starts.
struct ValueTextHooks {
    // Calls the function object fn with self as self and other and no arguments into result.
    // Returns false when fn cannot be called. Default: native routines only.
    bool (*callFunction)(QZObjectBase* self, QZObjectBase* fn, RValue* result);
    // The text of an object without any "toString" member (null: nothing). Default: the texts that
    // the shared prototypes give (FunctionValue_ToText for method values, else
    // Struct_DefaultToString); set it to null once the object model's prototypes carry them.
    void (*missingToString)(QZObjectBase* obj, RValue* result);
};
extern ValueTextHooks g_ValueTextHooks;
