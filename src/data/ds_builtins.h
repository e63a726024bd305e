#pragma once
// The ds built-in families: their registration and what the family files share.
//
// Conventions of every ds built-in: the first argument is the structure's index (a 32-bit integer);
// an index that names no live structure reports "Data structure with index does not exist." and the
// built-in does nothing else, its result left as it preset it (undefined unless said otherwise).
// Counts, indices and flags come back as reals unless a built-in says bool. Values a built-in hands
// back never carry the nested-structure marks.
#include <cstdint>
#include <string>

#include "data/ds.h"
#include "script/arguments.h"

// Registers every ds built-in in order: ds_set_precision, ds_exists, then the stack, queue, list,
// map, priority and grid families (136 rows). The calling thread becomes the primary thread of
// "DsMutex" (DsLock::Claim).
void DS_RegisterFunctions();

void DsStack_RegisterBuiltins();
void DsQueue_RegisterBuiltins();
void DsList_RegisterBuiltins();
void DsMap_RegisterBuiltins();
void DsPriority_RegisterBuiltins();
void DsGrid_RegisterBuiltins();

// Rebinds ds_grid_set and ds_grid_get to the forms that test and report the index and the cell
// (normal) or to the silent ones (release mode); the normal-mode flag also enables the mixed-kind
// warning of the grid minimum and maximum.
void DsGrid_SelectAccessors(bool normal);
// A new grid of that size (the load_csv built-in); its index.
int32_t DsGrid_Create(int32_t width, int32_t height);
// ds_map_find_value's look-up with no copy of the value, for a caller that reads the value before
// anything else runs: true with the value stored under the key as it lies in the map (null when
// the map holds no such key), valid until the map changes. False when `map` (read as the
// built-in reads its first argument) names no map, which the built-in reports.
bool DsMap_PeekValue(const RValue& map, const RValue& key, const RValue*& value);

// ---- shared by the family files --------------------------------------------------------------------
void DS_ReportNoStructure();

// Argument n, or an undefined value when the built-in was given fewer.
extern const RValue g_dsUndefinedArg;
inline const RValue* DS_Arg(int argc, const RValue* args, int n) { return n >= 0 && n < argc ? &args[n] : &g_dsUndefinedArg; }

// Argument n as a structure index (Arg_GetInt32). A plain real inside the int32 range, what
// scripts pass, is truncated here in line.
inline int32_t DS_ArgIndex(int argc, const RValue* args, int n)
{
    if (args && n < argc && args[n].kind == KIND_REAL) {
        const double x = args[n].real;
        if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int32_t>(x);
    }
    return Arg_GetInt32(argc, args, n);
}

// The structure named by argument n, or null after the report.
template <class T>
T* DS_ArgStructure(const DsTable<T>& table, int argc, const RValue* args, int n = 0)
{
    T* s = table.Find(DS_ArgIndex(argc, args, n));
    if (!s) [[unlikely]]
        DS_ReportNoStructure();
    return s;
}

inline void DS_ResultReal(RValue& result, double x)
{
    RValue_AssignReal(&result, x);
    result.flags = 0;
}
inline void DS_ResultBool(RValue& result, bool b)
{
    RValue_Destroy(&result);
    result.flags = 0;
    RValue_FromBool(&result, b);
}
void DS_ResultText(RValue& result, const std::string& text);
// Moves a value taken out of a container into the result (marks cleared).
void DS_ResultMove(RValue& result, RValue* taken);
// The legacy flag of the read built-ins of stacks, queues, lists and grids: argument 2 above 0.
bool DS_ArgLegacy(int argc, const RValue* args);

// The built-ins whose form is the same for several kinds, over the kind's table: create, destroy
// (a freed index reports), clear, copy (both indices live), size, empty, write and read (the
// legacy flag above 0).
template <class T, DsTable<T> DsState::*kTable>
struct DsFamily {
    static DsTable<T>& Table() { return g_DS.*kTable; }
    static T* At(int argc, const RValue* args, int n = 0) { return DS_ArgStructure(Table(), argc, args, n); }

    static void Create(RValue& result, CInstance*, CInstance*, int, RValue*) { DS_ResultReal(result, Table().Insert(new T)); }
    static void Destroy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
    {
        T* s = Table().Take(Arg_GetInt32(argc, args, 0));
        if (!s) DS_ReportNoStructure();
        delete s;
    }
    static void Clear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
    {
        if (T* s = At(argc, args)) s->Clear();
    }
    static void Copy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
    {
        T* s = At(argc, args);
        const T* source = s ? At(argc, args, 1) : nullptr;
        if (source) s->Assign(*source);
    }
    static void Size(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
    {
        if (T* s = At(argc, args)) DS_ResultReal(result, s->Size());
    }
    static void Empty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
    {
        if (T* s = At(argc, args)) DS_ResultReal(result, s->Empty() ? 1.0 : 0.0);
    }
    static void Write(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
    {
        if (T* s = At(argc, args)) DS_ResultText(result, s->WriteText());
    }
    static void Read(RValue&, CInstance*, CInstance*, int argc, RValue* args)
    {
        if (T* s = At(argc, args)) s->ReadText(Arg_GetString(argc, args, 1), DS_ArgLegacy(argc, args));
    }
};
