// The built-in function registry and the call of a built-in by index.
#include "script/builtins.h"

#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "script/error.h"

namespace {

// Keeps the built-in rows in one growing array, where a row's position is its function index, and
// calls them by that index. Registration appends rows through Code_Function_Add. A name search
// asks the script and extension lookups, where plugged in, before it scans the rows.
// Code_Function_Call clears the result, makes the row's name the current one and runs the routine.
// Rows and count are global so that the header can read them in line, while the capacity and the
// two lookups stay private here.
const char* const kTag = "Files\\Code\\Code_Function";

struct Table {
    int32_t capacity = 0;
    FunctionNameLookup scriptFind = nullptr;
    FunctionNameLookup extensionFind = nullptr;
};
Table g;

}  // namespace

BuiltinRowTable g_BuiltinRowTable;
const char* g_pCurrentBuiltinName = "";

int32_t Code_Function_Add(const char* name, BuiltinRoutine routine, int32_t argumentCount, bool)
{
    // Adding the 501st row takes the capacity from 500 to 1000. The reallocation may move the
    // rows, so a row pointer or a name taken from a row must not be kept across an add.
    if (g_BuiltinRowTable.count >= g.capacity) {
        const int32_t grown = g.capacity + BUILTIN_TABLE_GROWTH;
        auto* rows = static_cast<BuiltinFunction*>(
            MemoryManager_Realloc(g_BuiltinRowTable.rows, sizeof(BuiltinFunction) * static_cast<size_t>(grown), kTag, __LINE__));
        // The new pointer and capacity are stored after this check, so a failed growth leaves the
        // table's record of its rows as it was.
        if (!rows) return -1;
        g_BuiltinRowTable.rows = rows;
        g.capacity = grown;
    }
    BuiltinFunction& row = g_BuiltinRowTable.rows[g_BuiltinRowTable.count];
    if (!name) name = "";
    const size_t length = std::strlen(name);
    if (length >= BuiltinFunction::kNameSize) {
        ErrorConsole->Output("Code_Function_Add :: built-in name \"%s\" is longer than %d characters; stored as \"%.*s\"\n", name,
                             BuiltinFunction::kNameSize - 1, BuiltinFunction::kNameSize - 1, name);
    }
    const size_t kept = length < BuiltinFunction::kNameSize ? length : BuiltinFunction::kNameSize - 1;
    std::memcpy(row.name, name, kept);
    row.name[kept] = '\0';
    row.routine = routine;
    row.argumentCount = argumentCount;
    row.reserved = -1;
    return g_BuiltinRowTable.count++;
}

bool Code_Function_Find(const char* name, int32_t* id)
{
    *id = -1;
    if (!name || !*name) return false;
    if (g.scriptFind) {
        const int32_t script = g.scriptFind(name);
        if (script >= 0) {
            *id = FUNCTION_ID_SCRIPT + script;
            return true;
        }
    }
    if (g.extensionFind) {
        const int32_t extension = g.extensionFind(name);
        if (extension >= 0) {
            *id = FUNCTION_ID_EXTENSION + extension;
            return true;
        }
    }
    // With two rows of the same name the earlier one is found; the later one can still be called
    // by its index.
    for (int32_t i = 0; i < g_BuiltinRowTable.count; ++i) {
        if (std::strcmp(g_BuiltinRowTable.rows[i].name, name) == 0) {
            *id = i;
            return true;
        }
    }
    return false;
}

bool Code_Function_GetRow(int32_t index, const char** name, BuiltinRoutine* routine, int32_t* argumentCount)
{
    if (index < 0 || index >= g_BuiltinRowTable.count) return false;
    const BuiltinFunction& row = g_BuiltinRowTable.rows[index];
    if (name) *name = row.name;
    if (routine) *routine = row.routine;
    if (argumentCount) *argumentCount = row.argumentCount;
    return true;
}

bool Code_Function_Replace(const char* name, BuiltinRoutine routine)
{
    if (!name) return false;
    for (int32_t i = 0; i < g_BuiltinRowTable.count; ++i) {
        if (std::strcmp(g_BuiltinRowTable.rows[i].name, name) == 0) {
            g_BuiltinRowTable.rows[i].routine = routine;
            return true;
        }
    }
    return false;
}

// The names lie inside the rows and go with them. The script and extension lookups stay plugged
// in, and the next add starts again from capacity 0.
void Code_Function_Clear()
{
    MemoryManager_Free(g_BuiltinRowTable.rows);
    g_BuiltinRowTable.rows = nullptr;
    g_BuiltinRowTable.count = 0;
    g.capacity = 0;
}

int32_t Code_Function_Count() { return g_BuiltinRowTable.count; }
int32_t Code_Function_Capacity() { return g.capacity; }

void Code_Function_SetScriptLookup(FunctionNameLookup scriptFind) { g.scriptFind = scriptFind; }
void Code_Function_SetExtensionLookup(FunctionNameLookup extensionFind) { g.extensionFind = extensionFind; }

bool Code_Function_Call(int32_t index, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue_Destroy(&result);
    // A routine that writes no result, such as Builtin_NoOp, thus gives undefined. The old value
    // is released before the routine reads its arguments, so a caller whose result is also an
    // argument has to set it aside first, as Code_Function_CallByIndex does.
    result.i64 = 0;
    result.flags = 0;
    result.kind = KIND_UNDEFINED;
    const BuiltinFunction* row = Code_Function_Row(index);
    if (!row || !row->routine) {
        Error_Report("attempting to call invalid built-in function index %d", index);
        return false;
    }
    CurrentBuiltinScope scope(row->name);
    row->routine(result, self, other, argc, args);
    return true;
}

void Builtin_NoOp(RValue&, CInstance*, CInstance*, int, RValue*) {}
void Code_Function_AddRows(std::span<const BuiltinRow> rows)
{
    for (const BuiltinRow& row : rows) Code_Function_Add(row.name, row.routine, row.argumentCount, false);
}

void Builtin_MissingIndex(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, -1); }
void Builtin_MissingFalse(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, 0); }
