#pragma once
// The built-in variable table: `x`, `speed`, `room`, `mouse_x`, `argument0` ... are not stored in
// variable cells but are rows of one table naming a getter and, when the variable can be written,
// a setter. A variable's id is its row number; compiled code reads and writes through the id
// (variable access), names are resolved to ids at load (variable name tables).
//
// Rows below the split count are instance variables, served when the object is an instance; the
// rows from it on are global built-ins.
//
// Common rules of the getters and setters: getters give reals unless stated otherwise, flags as 0
// or 1. Setters take a real as it is and convert any other kind with the real conversion; integer
// fields take the value rounded to the nearest integer (halves to even; NaN and values outside the
// int32 range give INT32_MIN, as the processor's conversion does), float fields the value rounded
// to float. The array-like variables (`alarm` 0 to 11, the room backgrounds and views 0 to 7,
// `argument` 0 to 15) read and write element 0 for an index outside their range.
#include <cstdint>

#include "core/object.h"  // CInstance
#include "core/rvalue.h"
#include "script/variables.h"

constexpr int32_t BUILTIN_VARIABLE_MAX = 500;

using BuiltinVariableGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* out);
using BuiltinVariableSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);

struct BuiltinVariable {
    char* name;  // owned copy
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;  // null: read-only
    uint8_t settable;
    // The getter of an instance row only reads the instance's fields into a number and always
    // succeeds: the interpreter may call it without its read's collector context.
    uint8_t plainRead;
    // The instance float field the getter reads whole into a real (and nothing more), or null: a
    // reader may take the field straight where it would call the getter.
    float CInstance::*floatField;
    // The instance's bounding-box edge the getter reads into a real once the box is up to date
    // (and nothing more), or null: a reader may take the edge straight while the box is current.
    float CInstance::*boxField;
};

// Creates the name map, clears all rows, runs `instanceRows` (the instance variables), records the
// split count, then runs `globalRows`. Connects the table to variable access and to the variable
// name tables. The subsystem that owns the variables' state runs it once at start-up
// (BuiltinVariables_Init, world/instances/builtin_variables.h); a second call rebuilds the table.
using BuiltinRowRegistration = void (*)();
void Variable_BuiltIn_Init(BuiltinRowRegistration instanceRows, BuiltinRowRegistration globalRows);
// Frees the names and the name map and disconnects the table (shutdown, tests).
void Variable_BuiltIn_Free();
// Appends a row; the flag is not stored. With 500 rows present it shows "INTERNAL ERROR: Adding
// too many variables" and adds nothing.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter, bool flag);
// Row number of the name, or -1.
int32_t Variable_BuiltIn_Find(const char* name);
// Marks the row of that name as a plain read (BuiltinVariable::plainRead); no row: nothing.
void Variable_BuiltIn_SetPlainRead(const char* name);
// Records the float field that the getter of the row of that name reads into a real (and does
// nothing more); no row: nothing.
void Variable_BuiltIn_SetFloatField(const char* name, float CInstance::*field);
// Records the bounding-box edge that the getter of the row of that name reads (BuiltinVariable::
// boxField); no row: nothing.
void Variable_BuiltIn_SetBoxField(const char* name, float CInstance::*field);
// The row's name, "<unknown built-in variable>" outside the table.
const char* Variable_BuiltIn_Name(int32_t id);
// Marks out unset, then calls the row's getter; ids above 9999 (or without a row) give false.
bool Variable_BuiltIn_Get(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out);
// Calls the row's setter; ids above 9999 give false; a read-only row reports "unable to set built
// in variable %s\n" and gives false.
bool Variable_BuiltIn_Set(CInstance* self, int32_t id, int32_t arrayIndex, RValue* value);
int32_t Variable_BuiltIn_Count();
int32_t Variable_BuiltIn_SplitCount();

// A read (write) of an instance built-in for which Variable_BuiltinGetter (Variable_BuiltinSetter)
// gives a routine, with the result that routine gives: while the table's own routines are the
// installed ones (`g_VariableAccess.rows` set), the row's getter (setter) is called straight, as
// those routines call it for an instance; otherwise the installed routine.
inline bool Variable_InstanceBuiltinGet(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out)
{
    const BuiltinVariable* rows = g_VariableAccess.rows;
    if (!rows) return g_VariableAccess.get(self, id, arrayIndex, out);
    RValue_Destroy(out);
    RValue_InitUnset(out);
    return rows[id].getter && rows[id].getter(self, arrayIndex, out);
}
inline bool Variable_InstanceBuiltinSet(CInstance* self, int32_t id, int32_t arrayIndex, RValue* value)
{
    const BuiltinVariable* rows = g_VariableAccess.rows;
    return rows && rows[id].setter ? rows[id].setter(self, arrayIndex, value) : g_VariableAccess.set(self, id, arrayIndex, value);
}

// The working folder: the first call takes the game file path up to and including its last '/'
// (else its last '\'), prints it between two lines of 73 '#', and keeps it; a path with neither
// separator, or with it only as its first character, gives "". Later calls do nothing.
void WorkingFolder_Set(const char* gameFilePath);
const char* WorkingFolder_Get();  // "" before WorkingFolder_Set
// Forgets the working folder (tests).
void WorkingFolder_Reset();

// Shared helpers of the getters and setters.
int32_t BuiltinVar_ToInt(const RValue* value);  // nearest integer, halves to even
float BuiltinVar_ToFloat(const RValue* value);
double BuiltinVar_ToReal(const RValue* value);
