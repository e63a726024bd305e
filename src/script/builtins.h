#pragma once
// The built-in function registry: one table of rows, filled by the registration routines of every
// family at start-up. A built-in's index is its row position, so the order of registration fixes
// the indices; compiled code, the interpreter and method values call built-ins by index.
//
// Function ids share one name space: a built-in index (0 up to the row count), a script id
// (100000 + script index) or an extension function id (500000 + extension function index). A name
// is looked up among scripts first, then extension functions, then built-ins.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/object.h"  // BuiltinRoutine

constexpr int32_t FUNCTION_ID_SCRIPT = 100000;
constexpr int32_t FUNCTION_ID_EXTENSION = 500000;

// One row. Names of up to 95 characters are kept whole (the longest of the runner's own tables has
// 64); a longer one is stored cut to its first 95 (with a warning on the error console) so that the
// row and every index after it stay where registration put them.
struct BuiltinFunction {
    static constexpr int kNameSize = 96;
    char name[kNameSize];
    BuiltinRoutine routine;
    int32_t argumentCount;  // declared count; -1 accepts any count
    int32_t reserved;       // -1
};

// The function type of every built-in routine, for declaring a family in one list:
// `BuiltinFunction_t F_ArrayPush, F_ArrayPop;`
using BuiltinFunction_t = void(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Rows are added 500 at a time.
constexpr int32_t BUILTIN_TABLE_GROWTH = 500;

// Appends a row and returns its index (-1 only when memory runs out). The flag is not stored.
int32_t Code_Function_Add(const char* name, BuiltinRoutine routine, int32_t argumentCount, bool flag);
// Scripts (last to first), then extension functions, then built-in rows (first to last, exact
// bytes). *id is -1 when nothing matches; a null or empty name matches nothing.
bool Code_Function_Find(const char* name, int32_t* id);
// Fills the outputs (each may be null) for an index in 0 .. count - 1 and returns true; any other
// index (an unresolved -1 among them) leaves them untouched and returns false.
bool Code_Function_GetRow(int32_t index, const char** name, BuiltinRoutine* routine, int32_t* argumentCount);
// The registry's rows and their count (the capacity stays with the registry). Read through
// Code_Function_Row; only the registry writes it.
struct BuiltinRowTable {
    BuiltinFunction* rows = nullptr;
    int32_t count = 0;
};
extern BuiltinRowTable g_BuiltinRowTable;
// The row of an index in 0 .. count - 1, or null (the interpreter's call takes its name and routine
// from one lookup). In line: compiled code looks a row up on every built-in call.
inline const BuiltinFunction* Code_Function_Row(int32_t index)
{
    return index >= 0 && index < g_BuiltinRowTable.count ? &g_BuiltinRowTable.rows[index] : nullptr;
}
// Gives the first row of exactly that name a new routine; no such row: nothing. False when none.
bool Code_Function_Replace(const char* name, BuiltinRoutine routine);
// Frees the table: row count and capacity become 0.
void Code_Function_Clear();
int32_t Code_Function_Count();
int32_t Code_Function_Capacity();

// The lookups of the other two name spaces, plugged in by the script table and the extensions:
// the index of the name, or -1. Unset (or null): nothing is found there.
using FunctionNameLookup = int32_t (*)(const char* name);
void Code_Function_SetScriptLookup(FunctionNameLookup scriptFind);
void Code_Function_SetExtensionLookup(FunctionNameLookup extensionFind);

// The name of the built-in being run; argument readers and error texts name it. Never null ("" when
// no built-in runs).
extern const char* g_pCurrentBuiltinName;

// Sets the current built-in name for a scope and restores the previous one on every exit,
// exceptions included.
class CurrentBuiltinScope {
public:
    explicit CurrentBuiltinScope(const char* name) : previous_(g_pCurrentBuiltinName) { g_pCurrentBuiltinName = name ? name : ""; }
    ~CurrentBuiltinScope() { g_pCurrentBuiltinName = previous_; }
    CurrentBuiltinScope(const CurrentBuiltinScope&) = delete;
    CurrentBuiltinScope& operator=(const CurrentBuiltinScope&) = delete;

private:
    const char* previous_;
};

// Calls built-in row `index` with the row's name as the current built-in name, after releasing the
// result and setting it undefined. An index that names no row (an unresolved -1, or one past the
// table) is not called: it reports "attempting to call invalid built-in function index %d" through
// the runtime error report, leaves the result undefined and returns false.
bool Code_Function_Call(int32_t index, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The shared routine of built-ins that do nothing on this platform: leaves the result as it is.
void Builtin_NoOp(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Least forms of rows whose subsystem is not built yet, answering as for a resource that does not
// exist: the real -1 (an index or id), the real 0 (false).
void Builtin_MissingIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_MissingFalse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// One row of a family's registration table: the script name, the routine and its argument count
// (-1: any number).
struct BuiltinRow {
    const char* name;
    BuiltinRoutine routine;
    int32_t argumentCount;
};
// Adds the rows in table order (the order is the function indices: compiled code resolves names
// to these rows once).
void Code_Function_AddRows(std::span<const BuiltinRow> rows);
