// The built-in variable table: rows with a getter and a setter, found by name or id.
#include "script/builtin_variables.h"

#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "script/error.h"
#include "script/variables.h"

namespace {

constexpr int32_t kBuiltinIdLimit = 10000;

// A variable's id is its index here, so ids follow the order of registration. Rows below
// g_splitCount belong to instances, those from it on are global.
BuiltinVariable g_rows[BUILTIN_VARIABLE_MAX];
int32_t g_rowCount = 0;
int32_t g_splitCount = 0;
int32_t g_idRow = -1;  // the row of `id`
StrHashMap* g_nameMap = nullptr;

char* g_workingFolder = nullptr;
// Kept apart from the pointer: it records that a folder was chosen, even when that folder is the
// empty string.
bool g_workingFolderSet = false;

void ClearRows()
{
    // Each row owns its name, so the name is freed before the row is overwritten. The name map
    // refers to these strings and must be deleted or replaced first, as both callers do.
    for (BuiltinVariable& row : g_rows) {
        MemoryManager_Free(row.name);
        row = BuiltinVariable{};
    }
    g_rowCount = 0;
    g_splitCount = 0;
}

bool GetBridge(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out) { return Variable_BuiltIn_Get(self, id, arrayIndex, out); }

bool SetBridge(CInstance* self, int32_t id, int32_t arrayIndex, RValue* value) { return Variable_BuiltIn_Set(self, id, arrayIndex, value); }

}  // namespace

// The order of the steps matters: the map must exist before rows are added, and the instance rows
// must come before the global ones, because the split is simply the row count between the two.
// Calling it again starts from an empty table.
void Variable_BuiltIn_Init(BuiltinRowRegistration instanceRows, BuiltinRowRegistration globalRows)
{
    delete g_nameMap;
    g_nameMap = new StrHashMap(STRHASHMAP_INITIAL);
    ClearRows();
    if (instanceRows) instanceRows();
    g_splitCount = g_rowCount;
    // Looked up before the global rows are added, so it can only be an instance row. When there is
    // none it is -1, which no valid id equals.
    g_idRow = Variable_BuiltIn_Find("id");
    if (globalRows) globalRows();
    Variable_SetBuiltinAccess(g_splitCount, GetBridge, SetBridge);
    g_VariableAccess.rows = g_rows;
    Code_Variable_SetBuiltinLookup(Variable_BuiltIn_Find, Variable_BuiltIn_Name);
}

void Variable_BuiltIn_Free()
{
    // The access functions and the lookup are taken away before the map and the rows behind them
    // go.
    Variable_SetBuiltinAccess(0, nullptr, nullptr);
    Code_Variable_SetBuiltinLookup(nullptr, nullptr);
    delete g_nameMap;
    g_nameMap = nullptr;
    ClearRows();
}

// The new row's id is the current row count. When the table is full the variable is dropped with a
// console message and the count stays as it is.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter, bool)
{
    if (g_rowCount >= BUILTIN_VARIABLE_MAX) {
        ErrorConsole->Output("%s\n", "INTERNAL ERROR: Adding too many variables");
        return;
    }
    BuiltinVariable& row = g_rows[g_rowCount];
    MemoryManager_Free(row.name);
    row.name = MemoryManager_StrDup(name, __FILE__, __LINE__);
    row.getter = getter;
    row.setter = setter;
    row.settable = setter != nullptr;
    // These start cleared and are set afterwards by name, so the SetPlainRead, SetFloatField and
    // SetBoxField calls must follow the Add of their row; for an unknown name they do nothing.
    row.plainRead = 0;
    row.floatField = nullptr;
    row.boxField = nullptr;
    // The map points at the row's own copy of the name.
    if (g_nameMap) g_nameMap->Insert(row.name, g_rowCount);
    ++g_rowCount;
}

void Variable_BuiltIn_SetPlainRead(const char* name)
{
    const int32_t id = Variable_BuiltIn_Find(name);
    if (id >= 0) g_rows[id].plainRead = 1;
}

void Variable_BuiltIn_SetFloatField(const char* name, float CInstance::*field)
{
    const int32_t id = Variable_BuiltIn_Find(name);
    if (id >= 0) g_rows[id].floatField = field;
}

void Variable_BuiltIn_SetBoxField(const char* name, float CInstance::*field)
{
    const int32_t id = Variable_BuiltIn_Find(name);
    if (id >= 0) g_rows[id].boxField = field;
}

int32_t Variable_BuiltIn_Find(const char* name)
{
    if (!g_nameMap || !name) return -1;
    const auto* entry = g_nameMap->Find(name);
    return entry ? entry->value : -1;
}

const char* Variable_BuiltIn_Name(int32_t id)
{
    // An unknown id gives a fixed text instead of null, so the result can be printed directly. A
    // real name belongs to its row and is valid only until the rows are cleared.
    if (id < 0 || id >= g_rowCount) return "<unknown built-in variable>";
    return g_rows[id].name;
}

namespace {

// Compiled code may run an instance variable's access with a struct as self (a method or a
// constructor body): the struct's own variable of that id is used, never the instance fields.
// `id` of a struct reads -1.
QZObjectBase* NonInstanceSelf(CInstance* self)
{
    // Reads a field of self, so callers must rule out null first.
    QZObjectBase* obj = reinterpret_cast<QZObjectBase*>(self);
    return obj->objectKind != OBJKIND_INSTANCE ? obj : nullptr;
}

}  // namespace

bool Variable_BuiltIn_Get(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out)
{
    // out must hold a valid value on entry, since it is released first. Each early failure below
    // then leaves it unset.
    RValue_Destroy(out);
    RValue_InitUnset(out);
    // Ids that name no row (negative, past the table) fail like ids above 9999: no getter to call.
    if (id >= kBuiltinIdLimit || id < 0 || id >= g_rowCount || !g_rows[id].getter) return false;
    // Only instance rows need a self. A global row goes straight to its getter, which may be
    // handed a null self.
    if (id < g_splitCount) {
        if (!self) return false;
        if (QZObjectBase* obj = NonInstanceSelf(self)) {
            if (id == g_idRow) {
                RValue_FromReal(out, -1);
                return true;
            }
            return Variable_GetSlot(obj, id, arrayIndex, out, false, false);
        }
    }
    return g_rows[id].getter(self, arrayIndex, out);
}

bool Variable_BuiltIn_Set(CInstance* self, int32_t id, int32_t arrayIndex, RValue* value)
{
    if (id >= kBuiltinIdLimit || id < 0 || id >= g_rowCount) return false;
    if (id < g_splitCount) {
        if (!self) return false;
        // A struct stores into its own slot before the setter is looked at, so a variable without
        // a setter can still be assigned on a struct.
        if (QZObjectBase* obj = NonInstanceSelf(self)) return Variable_SetSlot(obj, id, arrayIndex, value);
    }
    const BuiltinVariable& row = g_rows[id];
    if (!row.setter) {
        Error_Report("unable to set built in variable %s\n", row.name);
        return false;
    }
    return row.setter(self, arrayIndex, value);
}

int32_t Variable_BuiltIn_Count() { return g_rowCount; }
int32_t Variable_BuiltIn_SplitCount() { return g_splitCount; }

// ---------------------------------------------------------------------------------------------
// Working folder

void WorkingFolder_Set(const char* gameFilePath)
{
    // The first call decides the folder; later ones are ignored until WorkingFolder_Reset.
    if (g_workingFolderSet) return;
    g_workingFolderSet = true;
    const char* path = gameFilePath ? gameFilePath : "";
    const char* cut = std::strrchr(path, '/');
    if (!cut) cut = std::strrchr(path, '\\');
    // The last separator is kept: "a/b/game" has it at position 3, so the length is 4 and the
    // folder is "a/b/". A path without any separator gives an empty folder.
    size_t length = (cut && cut != path) ? static_cast<size_t>(cut - path) + 1 : 0;
    g_workingFolder = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    std::memcpy(g_workingFolder, path, length);
    g_workingFolder[length] = '\0';
    char line[74];
    std::memset(line, '#', 73);
    line[73] = '\0';
    DebugConsole->Output("%s\n", line);
    DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", g_workingFolder);
    DebugConsole->Output("%s\n", line);
}

const char* WorkingFolder_Get() { return g_workingFolder ? g_workingFolder : ""; }

// Frees the string that WorkingFolder_Get hands out, so pointers obtained earlier must not be used
// afterwards.
void WorkingFolder_Reset()
{
    MemoryManager_Free(g_workingFolder);
    g_workingFolder = nullptr;
    g_workingFolderSet = false;
}

// ---------------------------------------------------------------------------------------------
// Value helpers

double BuiltinVar_ToReal(const RValue* value) { return RValue_ToRealInline(value); }

float BuiltinVar_ToFloat(const RValue* value) { return static_cast<float>(RValue_ToRealInline(value)); }

int32_t BuiltinVar_ToInt(const RValue* value)
{
    // Rounds instead of cutting off; in the default rounding mode halves go to the even neighbour,
    // so 2.5 gives 2 and 3.5 gives 4. The range is tested after rounding, so 2147483647.4 still
    // fits.
    const double r = std::nearbyint(RValue_ToRealInline(value));
    // NaN and out-of-range values give the processor's "integer indefinite" instead of undefined
    // behaviour.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}
