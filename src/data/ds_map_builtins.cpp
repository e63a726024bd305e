// The ds_map_* built-ins. Every one except the secure ones runs under "DsMutex".
#include "core/array.h"
#include "core/value_convert.h"
#include "data/ds_builtins.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_secure.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

// Script-facing layer over CDS_Map: handlers turn argument 0 into a map through the table
// g_DS.maps, read key and value from the later arguments, call the matching map method and write
// the answer to result. The lock comes before the look-up, so the map found stays in place while
// it is used. When no map is found the handler does nothing more, and result keeps what it held,
// which is why some handlers set 0 first. DsMap_RegisterBuiltins ties script names to handlers,
// with template arguments choosing between list and map, keys and values, or walking directions.
CDS_Map* Map(int argc, RValue* args) { return DS_ArgStructure(g_DS.maps, argc, args); }

void F_DsMapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    // Exactly one argument is taken as the bucket count. A count of 100 gives mask 99, which has
    // four bits set, so keys reach just 16 of the 100 buckets; powers of two use them all.
    const int32_t buckets = argc == 1 ? Arg_GetInt32(argc, args, 0) : CDS_Map::kDefaultBuckets;
    DS_ResultReal(result, g_DS.maps.Insert(new CDS_Map(buckets)));
}

void F_DsMapDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    // Destruction works by index, not by the pointer Map would give, so the range is checked here
    // before DS_DestroyMap gets the number.
    const int32_t index = Arg_GetInt32(argc, args, 0);
    if (!g_DS.maps.InRange(index)) DS_ReportNoStructure();
    else DS_DestroyMap(index);
}

void F_DsMapClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    // Clear takes DsMutex again while this handler holds it, so the mutex has to allow nested
    // locking by one thread.
    if (CDS_Map* m = Map(argc, args)) m->Clear();
}

void F_DsMapCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    CDS_Map* m = Map(argc, args);
    // The source is looked up only once the destination is known. Naming one map twice empties it,
    // as Assign does for a map assigned to itself.
    const CDS_Map* source = m ? DS_ArgStructure(g_DS.maps, argc, args, 1) : nullptr;
    if (source) m->Assign(*source);
}

void F_DsMapSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    if (CDS_Map* m = Map(argc, args)) DS_ResultReal(result, m->Size());
}

void F_DsMapEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    if (CDS_Map* m = Map(argc, args)) DS_ResultReal(result, m->Empty() ? 1.0 : 0.0);
}

void F_DsMapAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    // Set before the look-up, so that a missing map and a key already present both answer 0.
    DS_ResultReal(result, 0);
    if (CDS_Map* m = Map(argc, args)) DS_ResultReal(result, m->Add(DS_Arg(argc, args, 1), DS_Arg(argc, args, 2)) ? 1.0 : 0.0);
}

void F_DsMapSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    if (CDS_Map* m = Map(argc, args)) m->Set(DS_Arg(argc, args, 1), DS_Arg(argc, args, 2), nullptr);
}

void F_DsMapSetPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    // The result is the new value, copied before the look-up, so the script gets it even when
    // there is no such map.
    DS_CopyOut(&result, DS_Arg(argc, args, 2));
    if (CDS_Map* m = Map(argc, args)) m->Set(DS_Arg(argc, args, 1), DS_Arg(argc, args, 2), nullptr);
}

void F_DsMapSetPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    CDS_Map* m = Map(argc, args);
    if (!m) return;
    // Set writes here without reading what was there. If "a" holds 3, setting it to 4 returns 3;
    // if "a" is absent, the same call returns 4.
    RValue out;
    m->Set(DS_Arg(argc, args, 1), DS_Arg(argc, args, 2), &out);
    DS_ResultMove(result, &out);
}

// The third argument as a marked index of a live list or map: the value to store, or false after
// the report.
template <class T>
bool NestedValue(const DsTable<T>& table, const RValue* v, int32_t index, uint32_t mark, const char* message, RValue* out)
{
    // The report may return, so false is what keeps the caller from storing the value.
    if (!table.Find(index)) {
        Error_Report("%s", message);
        return false;
    }
    *out = *v;
    // The low 28 bits keep the kind and the top four become the mark, replacing any mark already
    // there. The number itself is stored as given: 3.7 is checked as index 3 but stays 3.7.
    out->kind = (out->kind & 0x0FFFFFFF) | mark;
    return true;
}

constexpr const char* kInvalidList = "Invalid list index for value";
constexpr const char* kInvalidMap = "Invalid map index for value";

// ds_map_add_list / ds_map_add_map: the value must be a plain real (kind word exactly 0).
template <bool kMap>
void F_DsMapAddNested(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    DS_ResultReal(result, 0);
    CDS_Map* m = Map(argc, args);
    if (!m) return;
    const RValue* v = DS_Arg(argc, args, 2);
    // The whole kind word is compared, so an int32, or a real that already carries a mark, becomes
    // -1 and ends in the invalid index report.
    const int32_t index = v->kind == KIND_REAL ? Real_TruncInt32(v->real) : -1;
    RValue marked;
    const bool ok = kMap ? NestedValue(g_DS.maps, v, index, KIND_MARK_DS_MAP, kInvalidMap, &marked)
                         : NestedValue(g_DS.lists, v, index, KIND_MARK_DS_LIST, kInvalidList, &marked);
    if (ok) DS_ResultReal(result, m->Add(DS_Arg(argc, args, 1), &marked) ? 1.0 : 0.0);
}

void F_DsMapReplace(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    DS_ResultReal(result, 0);
    // An answer of 0 from a live map is no failure: the key was new and the pair has been added.
    if (CDS_Map* m = Map(argc, args)) DS_ResultReal(result, m->Replace(DS_Arg(argc, args, 1), DS_Arg(argc, args, 2)) ? 1.0 : 0.0);
}

// ds_map_replace_list / ds_map_replace_map: any number naming a live list or map.
template <bool kMap>
void F_DsMapReplaceNested(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    DS_ResultReal(result, 0);
    CDS_Map* m = Map(argc, args);
    if (!m) return;
    const RValue* v = DS_Arg(argc, args, 2);
    const int32_t index = Arg_GetInt32(argc, args, 2);
    RValue marked;
    bool ok;
    // A map stored in itself would be met again by its own nested destruction. The test is for
    // maps alone, because lists are numbered in their own table: list 3 and map 3 are unrelated.
    if (kMap && index == Arg_GetInt32(argc, args, 0)) {
        Error_Report("Unable to use same map for replace");
        ok = false;
    } else {
        ok = kMap ? NestedValue(g_DS.maps, v, index, KIND_MARK_DS_MAP, kInvalidMap, &marked)
                  : NestedValue(g_DS.lists, v, index, KIND_MARK_DS_LIST, kInvalidList, &marked);
    }
    if (ok) DS_ResultReal(result, m->Replace(DS_Arg(argc, args, 1), &marked) ? 1.0 : 0.0);
}

void F_DsMapDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    // A list or map stored under the key is not destroyed with the entry; it lives on under its
    // own index.
    if (CDS_Map* m = Map(argc, args)) m->Delete(DS_Arg(argc, args, 1));
}

void F_DsMapExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    if (CDS_Map* m = Map(argc, args)) DS_ResultReal(result, m->Exists(DS_Arg(argc, args, 1)) ? 1.0 : 0.0);
}

// ds_map_keys_to_array / ds_map_values_to_array: appended to the array given, or a new one.
template <bool kValues>
void F_DsMapToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    CDS_Map* m = Map(argc, args);
    if (!m) return;
    if (argc >= 2 && (RValue_GetKind(&args[1]) != KIND_ARRAY || !args[1].arr)) {
        Error_Report("expected array got %s\n", RValue_KindName(&args[1]));
        return;
    }
    // Without an array argument an empty map leaves result untouched, whereas a given array is
    // returned even when nothing is appended.
    if (argc < 2 && m->Empty()) return;
    if (argc >= 2) RValue_Assign(&result, &args[1]);
    else RValue_SetNewArray(&result, nullptr);
    RefDynamicArrayOfRValue* a = result.arr;
    // The old length is read before the resize and is the first slot to fill: an array of 3 and a
    // map of 2 give length 5, with entries at 3 and 4.
    int32_t at = a->length;
    a->Resize(at + m->Size());
    GCContextScope context(a);
    // Keys and values are taken in the same order, so for an unchanged map the two arrays match
    // position by position.
    for (const DsMapNode* n = m->First(); n; n = m->Next(n)) DS_CopyOut(&a->items[at++], kValues ? &n->value : &n->key);
}

// The entry of the key in argument 1, or null.
const DsMapNode* Entry(int argc, RValue* args)
{
    // The entry returned points into the map's own storage, so callers hold DsMutex until they
    // have finished with it.
    CDS_Map* m = Map(argc, args);
    return m ? m->Find(DS_Arg(argc, args, 1)) : nullptr;
}

void F_DsMapFindValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    if (const DsMapNode* n = Entry(argc, args)) DS_CopyOut(&result, &n->value);
}

template <uint32_t kMark>
void F_DsMapIsMarked(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    // A missing key leaves result untouched instead of setting it to false.
    if (const DsMapNode* n = Entry(argc, args)) DS_ResultBool(result, (n->value.kind & kMark) != 0);
}

// ds_map_find_previous / next / first / last: a key in iteration order.
enum class Walk { kPrevious, kNext, kFirst, kLast };

template <Walk kWalk>
void F_DsMapFindKey(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    CDS_Map* m = Map(argc, args);
    if (!m) return;
    // FindPrevious and FindNext walk from the first entry on every call, so stepping through 1000
    // keys this way visits about 500,000 entries.
    const DsMapNode* n = kWalk == Walk::kPrevious ? m->FindPrevious(DS_Arg(argc, args, 1))
                         : kWalk == Walk::kNext   ? m->FindNext(DS_Arg(argc, args, 1))
                         : kWalk == Walk::kFirst  ? m->First()
                                                  : m->Last();
    // Past either end, or in an empty map, result is left untouched.
    if (n) DS_CopyOut(&result, &n->key);
}

void F_DsMapWrite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    if (CDS_Map* m = Map(argc, args)) DS_ResultText(result, m->WriteText());
}

void F_DsMapRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexLock lock;
    // The map's earlier entries are gone whatever the text holds, and whether reading succeeded is
    // not passed on to the script.
    if (CDS_Map* m = Map(argc, args)) m->ReadText(Arg_GetString(argc, args, 1));
}

}  // namespace

// Gives three outcomes: false with value untouched when there is no such map, true with null when
// the key is absent, and true with a pointer to the stored value. That pointer outlasts the lock
// taken here and holds only until the entry is deleted or the map is cleared, so callers must rule
// that out while they use it.
bool DsMap_PeekValue(const RValue& map, const RValue& key, const RValue*& value)
{
    DsMutexLock lock;
    const CDS_Map* m = g_DS.maps.Find(DS_ArgIndex(1, &map, 0));
    if (!m) return false;
    const DsMapNode* n = m->Find(&key);
    value = n ? &n->value : nullptr;
    return true;
}

void DsMap_RegisterBuiltins()
{
    Code_Function_Add("ds_map_create", &F_DsMapCreate, 0, false);
    Code_Function_Add("ds_map_destroy", &F_DsMapDestroy, 1, false);
    Code_Function_Add("ds_map_clear", &F_DsMapClear, 1, false);
    Code_Function_Add("ds_map_copy", &F_DsMapCopy, 2, false);
    Code_Function_Add("ds_map_size", &F_DsMapSize, 1, false);
    Code_Function_Add("ds_map_empty", &F_DsMapEmpty, 1, false);
    Code_Function_Add("ds_map_add", &F_DsMapAdd, 3, false);
    Code_Function_Add("ds_map_set", &F_DsMapSet, 3, false);
    Code_Function_Add("ds_map_set_pre", &F_DsMapSetPre, 3, false);
    Code_Function_Add("ds_map_set_post", &F_DsMapSetPost, 3, false);
    Code_Function_Add("ds_map_add_list", &F_DsMapAddNested<false>, 3, false);
    Code_Function_Add("ds_map_add_map", &F_DsMapAddNested<true>, 3, false);
    Code_Function_Add("ds_map_replace", &F_DsMapReplace, 3, false);
    Code_Function_Add("ds_map_replace_list", &F_DsMapReplaceNested<false>, 3, false);
    Code_Function_Add("ds_map_replace_map", &F_DsMapReplaceNested<true>, 3, false);
    Code_Function_Add("ds_map_delete", &F_DsMapDelete, 2, false);
    Code_Function_Add("ds_map_exists", &F_DsMapExists, 2, false);
    // Registered with -1 because the handler tells one argument from two by itself.
    Code_Function_Add("ds_map_keys_to_array", &F_DsMapToArray<false>, -1, false);
    Code_Function_Add("ds_map_values_to_array", &F_DsMapToArray<true>, -1, false);
    Code_Function_Add("ds_map_find_value", &F_DsMapFindValue, 2, false);
    Code_Function_Add("ds_map_is_map", &F_DsMapIsMarked<KIND_MARK_DS_MAP>, 2, false);
    Code_Function_Add("ds_map_is_list", &F_DsMapIsMarked<KIND_MARK_DS_LIST>, 2, false);
    Code_Function_Add("ds_map_find_previous", &F_DsMapFindKey<Walk::kPrevious>, 2, false);
    Code_Function_Add("ds_map_find_next", &F_DsMapFindKey<Walk::kNext>, 2, false);
    Code_Function_Add("ds_map_find_first", &F_DsMapFindKey<Walk::kFirst>, 1, false);
    Code_Function_Add("ds_map_find_last", &F_DsMapFindKey<Walk::kLast>, 1, false);
    Code_Function_Add("ds_map_write", &F_DsMapWrite, 1, false);
    Code_Function_Add("ds_map_read", &F_DsMapRead, 2, false);
    DsSecure_RegisterBuiltins();
}
