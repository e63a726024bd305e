// The ds map and list entry points for native code.
#include "data/ds_native.h"

#include <cstdarg>

#include "core/ref_string.h"
#include "data/ds.h"
#include "data/ds_builtins.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "script/error.h"

namespace {

// Builds ds maps and lists for native callers and hands back table indexes. A new map is filled
// while no index names it, then StoreNewMap inserts it under DsMutexLock and yields the index.
// Adds that take a text key go through AddTo, which looks the map up and adds within one lock;
// Real and Plain shape the values. List calls resolve their index through DsList_Get, which
// reports a bad one and takes no lock itself.
int32_t StoreNewMap(CDS_Map* m)
{
    DsMutexLock lock;
    return g_DS.maps.Insert(m);
}

// Adds key -> value to a live map under the lock; *live tells whether the index named one.
bool AddTo(int32_t map, const char* key, const RValue* value, bool* live)
{
    DsMutexLock lock;
    CDS_Map* m = g_DS.maps.Find(map);
    *live = m && key;
    // A missing key text and a dead index end the same way: false, with *live false and nothing
    // built.
    if (!*live) return false;
    RValue k;
    k.flags = 0;
    RValue_InitString(&k, key);
    k.flags = 0;
    const bool added = m->Add(&k, value);
    // Destroyed whether or not Add stored the pair, so the key built here is released on both
    // outcomes.
    RValue_Destroy(&k);
    return added;
}

RValue Plain(uint32_t kind, int64_t bits)
{
    RValue v;
    v.i64 = bits;
    v.flags = 0;
    v.kind = kind;
    return v;
}

RValue Real(double x)
{
    RValue v;
    v.flags = 0;
    RValue_FromReal(&v, x);
    return v;
}

}  // namespace

// ---- maps ------------------------------------------------------------------------------------------

int32_t DsMap_CreateWithEntries(int count, ...)
{
    auto* m = new CDS_Map();
    va_list ap;
    va_start(ap, count);
    // Each triple is read by three separate statements because the order in which a call evaluates
    // its arguments is unspecified. An integer passed where the double belongs would make these
    // reads undefined.
    for (int i = 0; i < count; ++i) {
        const char* key = va_arg(ap, const char*);
        const double real = va_arg(ap, double);
        const char* text = va_arg(ap, const char*);
        m->AddEntry(key, real, text);
    }
    va_end(ap);
    return StoreNewMap(m);
}

int32_t DsMap_CreateWithEntries(std::initializer_list<DsMapEntryInit> entries)
{
    // Naming the span type picks the span overload; passing entries on as it is would call this
    // function again.
    return DsMap_CreateWithEntries(std::span<const DsMapEntryInit>(entries.begin(), entries.size()));
}

int32_t DsMap_CreateWithEntries(std::span<const DsMapEntryInit> entries)
{
    auto* m = new CDS_Map();
    m->Reserve(static_cast<int32_t>(entries.size()));
    for (const DsMapEntryInit& e : entries) m->AddEntry(e.key, e.real, e.text);
    return StoreNewMap(m);
}

int32_t DsMap_CreateWithSharedKeys(const DsMapSharedKey* const* keys, const double* values, int count)
{
    auto* m = new CDS_Map();
    m->Reserve(count);
    // keys[i] goes with values[i], so both arrays need at least count items. The ready key and
    // hash spare building a string for each entry.
    for (int i = 0; i < count; ++i) {
        const RValue v = Real(values[i]);
        m->AddHashed(&keys[i]->key, keys[i]->hash, &v);
    }
    return StoreNewMap(m);
}

// Drops AddTo's own result and returns live: adding "hp" twice gives true both times here, where
// DsMap_AddReal gives false the second time.
bool DsMap_TryAddReal(int32_t map, const char* key, double real)
{
    bool live;
    const RValue v = Real(real);
    AddTo(map, key, &v, &live);
    return live;
}

bool DsMap_AddBool(int32_t map, const char* key, bool value)
{
    bool live;
    RValue v = Plain(KIND_BOOL, 0);
    // The truth value is held as the real 1.0 or 0.0, so it replaces the integer payload that
    // Plain wrote.
    v.real = value ? 1.0 : 0.0;
    AddTo(map, key, &v, &live);
    return live;
}

bool DsMap_AddString(int32_t map, const char* key, const char* value)
{
    bool live;
    RValue v;
    v.flags = 0;
    RValue_InitString(&v, value);
    v.flags = 0;
    const bool added = AddTo(map, key, &v, &live);
    // The string was made before the index was checked, so it is released here for a bad map too.
    RValue_Destroy(&v);
    return added;
}

bool DsMap_AddReal(int32_t map, const char* key, double value)
{
    bool live;
    const RValue v = Real(value);
    return AddTo(map, key, &v, &live);
}

bool DsMap_AddInt64(int32_t map, const char* key, int64_t value)
{
    bool live;
    const RValue v = Plain(KIND_INT64, value);
    return AddTo(map, key, &v, &live);
}

void DsMap_AddList(int32_t map, const char* key, int32_t list)
{
    // Held across both lookups and the add, so neither index can be freed under the lock in
    // between. AddTo locks again on the same thread, so DsMutex has to be re-enterable.
    DsMutexLock lock;
    if (!g_DS.maps.Find(map)) {
        DS_ReportNoStructure();
        return;
    }
    if (!g_DS.lists.Find(list)) {
        Error_Report("Invalid list index for value");
        return;
    }
    RValue v = Real(list);
    // The mark must be in the kind before the add; without it the map would hold a plain real.
    v.kind |= KIND_MARK_DS_LIST;
    bool live;
    AddTo(map, key, &v, &live);
}

void DsMap_ClearByIndex(int32_t map)
{
    DsMutexLock lock;
    if (CDS_Map* m = g_DS.maps.Find(map)) m->Clear();
    else DS_ReportNoStructure();
}

CDS_Map* DsMap_Get(int32_t map)
{
    DsMutexLock lock;
    return g_DS.maps.Find(map);
}

void DsMap_Destroy(int32_t map)
{
    DsMutexLock lock;
    // InRange rather than Find, because Find gives null for a freed index as well and could not
    // tell it from one outside the table.
    if (!g_DS.maps.InRange(map)) DS_ReportNoStructure();
    else DS_DestroyMap(map);
}

bool DsMap_AddValue(int32_t map, const RValue* key, const RValue* value)
{
    DsMutexLock lock;
    if (CDS_Map* m = g_DS.maps.Find(map)) return m->Add(key, value);
    Error_Report("Data structure with index %d, does not exist", map);
    return false;
}

// ---- lists -----------------------------------------------------------------------------------------

CDS_List* DsList_Get(int32_t list)
{
    CDS_List* l = g_DS.lists.Find(list);
    if (!l) DS_ReportNoStructure();
    return l;
}

int32_t DsList_CreateNew()
{
    DsMutexLock lock;
    return g_DS.lists.Insert(new CDS_List);
}

void DsList_AddMap(int32_t list, int32_t map)
{
    DsMutexLock lock;
    CDS_List* l = DsList_Get(list);
    if (!l) return;
    RValue v = Real(map);
    // The size before the add is the new item's position: with 3 items it lands at 3, and the mark
    // is put on that stored item. The null test covers an add that left nothing there.
    const int32_t at = l->Size();
    l->Add(&v);
    if (RValue* item = l->GetItem(at)) item->kind |= KIND_MARK_DS_MAP;
}

void DsList_AddInt64(int32_t list, int64_t value)
{
    const RValue v = Plain(KIND_INT64, value);
    if (CDS_List* l = DsList_Get(list)) l->Add(&v);
}

void DsList_ClearByIndex(int32_t list)
{
    DsMutexLock lock;
    if (CDS_List* l = DsList_Get(list)) l->Clear();
}
