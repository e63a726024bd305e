// The ds_priority_* built-ins.
#include "data/ds_builtins.h"
#include "data/ds_priority.h"
#include "script/builtins.h"

namespace {

CDS_Priority* Priority(int argc, RValue* args) { return DS_ArgStructure(g_DS.priorities, argc, args); }

void F_DsPriorityCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    DS_ResultReal(result, g_DS.priorities.Insert(new CDS_Priority));
}
void F_DsPriorityDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) { DS_DestroyAt(g_DS.priorities, argc, args); }

void F_DsPriorityClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Priority* p = Priority(argc, args)) p->Clear();
}

void F_DsPriorityCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Priority* p = Priority(argc, args);
    const CDS_Priority* source = p ? DS_ArgStructure(g_DS.priorities, argc, args, 1) : nullptr;
    if (source) p->Assign(*source);
}

void F_DsPrioritySize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Priority* p = Priority(argc, args)) DS_ResultReal(result, p->Size());
}

void F_DsPriorityEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Priority* p = Priority(argc, args)) DS_ResultReal(result, p->Empty() ? 1.0 : 0.0);
}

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
    if (const RValue* v = p ? p->FindPriority(DS_Arg(argc, args, 1)) : nullptr) DS_CopyOut(&result, v);
}

void F_DsPriorityDeleteValue(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Priority* p = Priority(argc, args)) p->DeleteValue(DS_Arg(argc, args, 1));
}

template <bool kMax>
void F_DsPriorityDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Priority* p = Priority(argc, args);
    if (!p) return;
    RValue taken;
    if (kMax) p->DeleteMax(&taken);
    else p->DeleteMin(&taken);
    DS_ResultMove(result, &taken);
}

template <bool kMax>
void F_DsPriorityFind(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Priority* p = Priority(argc, args);
    if (const RValue* v = !p ? nullptr : kMax ? p->FindMax() : p->FindMin()) DS_CopyOut(&result, v);
}

void F_DsPriorityWrite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Priority* p = Priority(argc, args)) DS_ResultText(result, p->WriteText());
}

void F_DsPriorityRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Priority* p = Priority(argc, args)) p->ReadText(Arg_GetString(argc, args, 1), argc > 2 && Arg_GetBool(argc, args, 2));
}

}  // namespace

void DsPriority_RegisterBuiltins()
{
    Code_Function_Add("ds_priority_create", &F_DsPriorityCreate, 0, false);
    Code_Function_Add("ds_priority_destroy", &F_DsPriorityDestroy, 1, false);
    Code_Function_Add("ds_priority_clear", &F_DsPriorityClear, 1, false);
    Code_Function_Add("ds_priority_copy", &F_DsPriorityCopy, 2, false);
    Code_Function_Add("ds_priority_size", &F_DsPrioritySize, 1, false);
    Code_Function_Add("ds_priority_empty", &F_DsPriorityEmpty, 1, false);
    Code_Function_Add("ds_priority_add", &F_DsPriorityAdd, 3, false);
    Code_Function_Add("ds_priority_change_priority", &F_DsPriorityChangePriority, 3, false);
    Code_Function_Add("ds_priority_find_priority", &F_DsPriorityFindPriority, 2, false);
    Code_Function_Add("ds_priority_delete_value", &F_DsPriorityDeleteValue, 2, false);
    Code_Function_Add("ds_priority_delete_min", &F_DsPriorityDelete<false>, 1, false);
    Code_Function_Add("ds_priority_find_min", &F_DsPriorityFind<false>, 1, false);
    Code_Function_Add("ds_priority_delete_max", &F_DsPriorityDelete<true>, 1, false);
    Code_Function_Add("ds_priority_find_max", &F_DsPriorityFind<true>, 1, false);
    Code_Function_Add("ds_priority_write", &F_DsPriorityWrite, 1, false);
    Code_Function_Add("ds_priority_read", &F_DsPriorityRead, 2, false);
}
