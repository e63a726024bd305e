// Registration of the ds built-ins, ds_exists, ds_set_precision and what the families share.
#include "data/ds_builtins.h"

#include "core/ref_string.h"
#include "script/builtins.h"
#include "script/error.h"

// Registers the ds built-ins at start-up and holds helpers for arguments, results and errors that
// the family files share. DS_RegisterFunctions claims the mutex, adds its own two built-ins, then
// lets each family add its rows. F_DsExists looks an index up in the table its kind argument
// selects; a miss is an ordinary answer there, so nothing is reported.
void DS_ReportNoStructure() { Error_Report("Data structure with index does not exist."); }

// DS_Arg returns the address of this one shared value for a missing argument, so it must stay
// const and outlive the calls.
const RValue g_dsUndefinedArg = [] {
    RValue v;
    v.i64 = 0;
    v.flags = 0;
    v.kind = KIND_UNDEFINED;
    return v;
}();

void DS_ResultText(RValue& result, const std::string& text) { RValue_SetString(&result, text.c_str()); }

// The payload changes owner by plain assignment, so the caller must not destroy taken afterwards.
// The old result is destroyed first, or its payload would leak.
void DS_ResultMove(RValue& result, RValue* taken)
{
    RValue_Destroy(&result);
    result = *taken;
    result.kind &= KIND_MASK;
}

bool DS_ArgLegacy(int argc, const RValue* args) { return argc > 2 && Arg_GetInt32(argc, args, 2) > 0; }

namespace {

void F_DsSetPrecision(RValue&, CInstance*, CInstance*, int argc, RValue* args) { DS_SetPrecision(Arg_GetReal(argc, args, 0)); }

template <class T>
bool Live(const DsTable<T>& table, int32_t index)
{
    return table.Find(index) != nullptr;
}

void F_DsExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    const int32_t index = Arg_GetInt32(argc, args, 0);
    bool exists = false;
    switch (Arg_GetInt32(argc, args, 1)) {
        case DS_KIND_MAP: exists = Live(g_DS.maps, index); break;
        case DS_KIND_LIST: exists = Live(g_DS.lists, index); break;
        case DS_KIND_STACK: exists = Live(g_DS.stacks, index); break;
        case DS_KIND_QUEUE: exists = Live(g_DS.queues, index); break;
        case DS_KIND_GRID: exists = Live(g_DS.grids, index); break;
        case DS_KIND_PRIORITY: exists = Live(g_DS.priorities, index); break;
        // An unknown kind leaves exists false: the script gets 0.
        default: break;
    }
    DS_ResultReal(result, exists ? 1.0 : 0.0);
}

}  // namespace

void DS_RegisterFunctions()
{
    // Start-up registers on the thread that runs the scripts, which takes "DsMutex" most.
    g_DS.mutex.Claim();
    Code_Function_Add("ds_set_precision", &F_DsSetPrecision, 1, false);
    Code_Function_Add("ds_exists", &F_DsExists, 2, false);
    DsStack_RegisterBuiltins();
    DsQueue_RegisterBuiltins();
    DsList_RegisterBuiltins();
    DsMap_RegisterBuiltins();
    DsPriority_RegisterBuiltins();
    DsGrid_RegisterBuiltins();
}
