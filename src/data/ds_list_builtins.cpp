// The ds_list_* built-ins.
#include "core/console.h"
#include "data/ds_builtins.h"
#include "data/ds_list.h"
#include "script/builtins.h"

namespace {

using Lists = DsFamily<CDS_List, &DsState::lists>;

// Connects the ds_list_* script functions to CDS_List. A handler typically resolves argument 0 to
// a list through List, converts the remaining arguments and calls one list method; a null list
// ends it early, with the result untouched unless a default was written first. Creation and
// destruction take the lock themselves because they change the shared table g_DS.lists. Clear,
// copy, empty, write and read come from the DsFamily template, and DsList_RegisterBuiltins ties
// every handler to its script name.
CDS_List* List(int argc, RValue* args) { return Lists::At(argc, args); }

void F_DsListCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Held across both the construction and the insertion into the table; the script receives the
    // number that Insert returns.
    DsMutexLock lock;
    DS_ResultReal(result, g_DS.lists.Insert(new CDS_List));
}

void F_DsListDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // One hold covers the range check and the destruction, so no other holder of the lock can
    // change the table between them.
    DsMutexLock lock;
    const int32_t index = Arg_GetInt32(argc, args, 0);
    if (!g_DS.lists.InRange(index)) DS_ReportNoStructure();
    else DS_DestroyList(index);
}

void F_DsListSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Written before the look-up, so a bad list gives 0.
    DS_ResultReal(result, 0);
    if (CDS_List* l = List(argc, args)) DS_ResultReal(result, l->Size());
}

void F_DsListAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // At least one value must follow the list number: a call with the list alone is reported even
    // when that list exists.
    if (argc < 2) {
        DS_ReportNoStructure();
        return;
    }
    // Four arguments, a list and then 5, 6 and 7, append three items in that order.
    if (CDS_List* l = List(argc, args))
        for (int i = 1; i < argc; ++i) l->Add(&args[i]);
}

void F_DsListInsert(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_List* l = List(argc, args)) l->Insert(Arg_GetInt32(argc, args, 1), DS_Arg(argc, args, 2));
}

void F_DsListReplace(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_List* l = List(argc, args)) l->Replace(Arg_GetInt32(argc, args, 1), DS_Arg(argc, args, 2));
}

void F_DsListDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_List* l = List(argc, args)) l->Delete(Arg_GetInt32(argc, args, 1));
}

void F_DsListFindIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A value that is not in the list gives -1, whereas a bad list leaves the result as it came
    // in.
    if (CDS_List* l = List(argc, args)) DS_ResultReal(result, l->FindIndex(DS_Arg(argc, args, 1)));
}

// The item at argument 1, or null (after the report for a bad list).
RValue* Item(int argc, RValue* args)
{
    CDS_List* l = List(argc, args);
    return l ? l->GetItem(Arg_GetInt32(argc, args, 1)) : nullptr;
}

void F_DsListFindValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (const RValue* item = Item(argc, args)) DS_CopyOut(&result, item);
}

template <uint32_t kMark>
void F_DsListIsMarked(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The mark is a bit inside the item's kind, so the test masks it out and ignores the type
    // stored beside it.
    if (const RValue* item = Item(argc, args)) DS_ResultBool(result, (item->kind & kMark) != 0);
}

template <uint32_t kMark>
void F_DsListMarkAs(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stays the result when the list is bad or the position lies outside it.
    DS_ResultReal(result, -1);
    if (RValue* item = Item(argc, args)) {
        // Sets the bit in the stored item and keeps the others, so an item marked as a list and
        // then as a map carries both marks. The copy below is taken afterwards and shows the new
        // mark.
        item->kind |= kMark;
        DS_CopyOut(&result, item);
    }
}

void F_DsListSort(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_List* l = List(argc, args)) l->Sort(Arg_GetBool(argc, args, 1));
}

void F_DsListShuffle(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_List* l = List(argc, args)) l->Shuffle();
}

void F_DsListSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_List* l = List(argc, args);
    if (!l) return;
    const int32_t position = Arg_GetInt32(argc, args, 1);
    // Caught here, a negative position only prints to the console and never reaches the
    // Error_Report in Set, which ds_list_set_post and ds_list_set_pre do reach.
    if (position < 0) OutputConsole->Output("LIST %d index is negative (%d)\n", Arg_GetInt32(argc, args, 0), position);
    else l->Set(position, DS_Arg(argc, args, 2), nullptr);
}

void F_DsListSetPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_List* l = List(argc, args);
    if (!l) return;
    RValue previous;
    previous.flags = 0;
    // Tells whether Set wrote the old value: it returns early on a negative index or failed
    // growth, the kind stays unset, and the result is left alone. Setting position 1 of 10, 20 to
    // 30 returns 20.
    previous.kind = KIND_UNSET;
    l->Set(Arg_GetInt32(argc, args, 1), DS_Arg(argc, args, 2), &previous);
    if (previous.kind != KIND_UNSET) DS_ResultMove(result, &previous);
}

void F_DsListSetPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_List* l = List(argc, args);
    if (!l) return;
    l->Set(Arg_GetInt32(argc, args, 1), DS_Arg(argc, args, 2), nullptr);
    // The result is copied from the argument, not read back from the list.
    DS_CopyOut(&result, DS_Arg(argc, args, 2));
}

}  // namespace

void DsList_RegisterBuiltins()
{
    Code_Function_Add("ds_list_create", &F_DsListCreate, 0, false);
    Code_Function_Add("ds_list_destroy", &F_DsListDestroy, 1, false);
    Code_Function_Add("ds_list_clear", &Lists::Clear, 1, false);
    Code_Function_Add("ds_list_copy", &Lists::Copy, 2, false);
    Code_Function_Add("ds_list_size", &F_DsListSize, 1, false);
    Code_Function_Add("ds_list_empty", &Lists::Empty, 1, false);
    // The -1 stands where the others give their argument count: this call takes any number of
    // values, and F_DsListAdd checks argc itself.
    Code_Function_Add("ds_list_add", &F_DsListAdd, -1, false);
    Code_Function_Add("ds_list_insert", &F_DsListInsert, 3, false);
    Code_Function_Add("ds_list_replace", &F_DsListReplace, 3, false);
    Code_Function_Add("ds_list_delete", &F_DsListDelete, 2, false);
    Code_Function_Add("ds_list_find_index", &F_DsListFindIndex, 2, false);
    Code_Function_Add("ds_list_find_value", &F_DsListFindValue, 2, false);
    Code_Function_Add("ds_list_is_map", &F_DsListIsMarked<KIND_MARK_DS_MAP>, 2, false);
    Code_Function_Add("ds_list_is_list", &F_DsListIsMarked<KIND_MARK_DS_LIST>, 2, false);
    Code_Function_Add("ds_list_mark_as_list", &F_DsListMarkAs<KIND_MARK_DS_LIST>, 2, false);
    Code_Function_Add("ds_list_mark_as_map", &F_DsListMarkAs<KIND_MARK_DS_MAP>, 2, false);
    Code_Function_Add("ds_list_sort", &F_DsListSort, 2, false);
    Code_Function_Add("ds_list_shuffle", &F_DsListShuffle, 1, false);
    Code_Function_Add("ds_list_write", &Lists::Write, 1, false);
    Code_Function_Add("ds_list_read", &Lists::Read, 2, false);
    Code_Function_Add("ds_list_set", &F_DsListSet, 3, false);
    Code_Function_Add("ds_list_set_post", &F_DsListSetPost, 3, false);
    Code_Function_Add("ds_list_set_pre", &F_DsListSetPre, 3, false);
}
