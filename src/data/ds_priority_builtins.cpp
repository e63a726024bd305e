// The ds_priority_* built-ins.
#include "data/ds_builtins.h"
#include "data/ds_priority.h"
#include "script/builtins.h"

namespace {

using Priorities = DsFamily<CDS_Priority, &DsState::priorities>;

// Finds the queue for the handlers below, which take their own arguments from position 1 on. They
// test for null and then do nothing, leaving the result as it was on entry.
CDS_Priority* Priority(int argc, RValue* args) { return Priorities::At(argc, args); }

void F_DsPriorityAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Priority* p = Priority(argc, args)) p->Add(DS_Arg(argc, args, 1), DS_Arg(argc, args, 2));
}

void F_DsPriorityChangePriority(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Priority* p = Priority(argc, args)) p->ChangePriority(DS_Arg(argc, args, 1), DS_Arg(argc, args, 2));
}

void F_DsPriorityFindPriority(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Priority* p = Priority(argc, args);
    // Copies the priority out because the pointer leads into the queue, which keeps its entry.
    // When no value compares equal, result is not written.
    if (const RValue* v = p ? p->FindPriority(DS_Arg(argc, args, 1)) : nullptr) DS_CopyOut(&result, v);
}

void F_DsPriorityDeleteValue(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Priority* p = Priority(argc, args)) p->DeleteValue(DS_Arg(argc, args, 1));
}

// One body serves both ends of the queue; kMax is fixed where the built-in is registered.
template <bool kMax>
void F_DsPriorityDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Priority* p = Priority(argc, args);
    if (!p) return;
    // Left uninitialised on purpose: both delete calls write it before anything else, with the
    // real 0 when the queue is empty.
    RValue taken;
    if (kMax) p->DeleteMax(&taken);
    else p->DeleteMin(&taken);
    // Hands the taken value over to result, so taken is not destroyed afterwards.
    DS_ResultMove(result, &taken);
}

template <bool kMax>
void F_DsPriorityFind(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Priority* p = Priority(argc, args);
    // A missing queue and an empty one both end in null here and leave result alone, whereas
    // deleting from an empty queue returns the real 0.
    if (const RValue* v = !p ? nullptr : kMax ? p->FindMax() : p->FindMin()) DS_CopyOut(&result, v);
}

// The legacy flag of priority queues is read as a bool.
void F_DsPriorityRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // argc is tested first, so a call without the third argument reads as not legacy and
    // Arg_GetBool is not asked for it.
    if (CDS_Priority* p = Priority(argc, args)) p->ReadText(Arg_GetString(argc, args, 1), argc > 2 && Arg_GetBool(argc, args, 2));
}

}  // namespace

void DsPriority_RegisterBuiltins()
{
    // Create, destroy, clear, copy, size, empty and write come from the shared DsFamily template;
    // the other names map to the handlers above.
    Code_Function_Add("ds_priority_create", &Priorities::Create, 0, false);
    Code_Function_Add("ds_priority_destroy", &Priorities::Destroy, 1, false);
    Code_Function_Add("ds_priority_clear", &Priorities::Clear, 1, false);
    Code_Function_Add("ds_priority_copy", &Priorities::Copy, 2, false);
    Code_Function_Add("ds_priority_size", &Priorities::Size, 1, false);
    Code_Function_Add("ds_priority_empty", &Priorities::Empty, 1, false);
    Code_Function_Add("ds_priority_add", &F_DsPriorityAdd, 3, false);
    Code_Function_Add("ds_priority_change_priority", &F_DsPriorityChangePriority, 3, false);
    Code_Function_Add("ds_priority_find_priority", &F_DsPriorityFindPriority, 2, false);
    Code_Function_Add("ds_priority_delete_value", &F_DsPriorityDeleteValue, 2, false);
    // The false instantiation must go with the min names and the true one with the max names;
    // swapped, scripts would silently get the opposite end.
    Code_Function_Add("ds_priority_delete_min", &F_DsPriorityDelete<false>, 1, false);
    Code_Function_Add("ds_priority_find_min", &F_DsPriorityFind<false>, 1, false);
    Code_Function_Add("ds_priority_delete_max", &F_DsPriorityDelete<true>, 1, false);
    Code_Function_Add("ds_priority_find_max", &F_DsPriorityFind<true>, 1, false);
    Code_Function_Add("ds_priority_write", &Priorities::Write, 1, false);
    Code_Function_Add("ds_priority_read", &F_DsPriorityRead, 2, false);
}
