// The script properties of keyframes ("SequenceKeyframe": "frame", "length", "stretch",
// "disabled", "channels") and the "keyframes" member of every keyframe store.
#include <algorithm>
#include <vector>

#include "anim/keyframe_store.h"
#include "anim/sequence_properties_common.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"

using namespace SequenceProps;

namespace {

KeyframeBase* Frame(QZObjectBase* o) { return static_cast<KeyframeBase*>(o); }

// The keys of the channel map in slot order.
std::vector<CTrackKeyBase*> SlotOrder(const KeyframeBase* k)
{
    std::vector<CTrackKeyBase*> keys;
    if (k->channels)
        for (const auto& e : *k->channels) keys.push_back(static_cast<CTrackKeyBase*>(e.value));
    return keys;
}

// Whole: sorted by channel (a stable sort, as the neighbour swaps do); with an index the i-th key
// in slot order.
void GetChannels(QZObjectBase* o, RValue* out, int index)
{
    std::vector<CTrackKeyBase*> keys = SlotOrder(Frame(o));
    if (index == ARRAY_INDEX_WHOLE)
        std::stable_sort(keys.begin(), keys.end(), [](const CTrackKeyBase* a, const CTrackKeyBase* b) { return a->channel < b->channel; });
    GetArray(out, index, static_cast<int32_t>(keys.size()), [&](RValue* e, int32_t i) { SetObject(e, keys[static_cast<size_t>(i)]); });
}

void SetChannels(QZObjectBase* o, const RValue* v, int index)
{
    if (index != ARRAY_INDEX_WHOLE) {
        Error_Report("Can't currently set an individual element of the channels property");
        return;
    }
    const ArrayWrite w = ReadObjectArray(v, OBJKIND_TRACK_KEY, "Invalid array passed to channels property",
                                         "Entry %d in array passed to channels property is not an keyframe channel");
    if (!w.ok) return;
    KeyframeBase* k = Frame(o);
    std::vector<CTrackKeyBase*> incoming;
    for (int32_t i = 0; i < w.length; ++i) incoming.push_back(static_cast<CTrackKeyBase*>(w.At(i)));
    if (!GC_IsOn())
        for (CTrackKeyBase* old : SlotOrder(k))
            if (std::find(incoming.begin(), incoming.end(), old) == incoming.end()) delete old;
    if (!k->channels) k->channels = KeyChannelMap_New(static_cast<int32_t>(std::max<size_t>(1, incoming.size())));
    k->channels->Clear();
    // Of two keys on one channel the later stays; the earlier is left to whoever holds it.
    for (CTrackKeyBase* key : incoming) {
        k->channels->Insert(key->channel, key);
        GC_WriteBarrier(k, key);
    }
}

const QZObjectBase::BuiltinMemberRow kKeyframeRows[] = {
    {"frame", GetField<&KeyframeBase::frame>, SetField<&KeyframeBase::frame>},
    {"length", GetField<&KeyframeBase::length>, SetField<&KeyframeBase::length>},
    {"stretch", GetField<&KeyframeBase::stretch>, SetField<&KeyframeBase::stretch>},
    {"disabled", GetField<&KeyframeBase::disabled>, SetField<&KeyframeBase::disabled>},
    {"channels", GetChannels, SetChannels},
};

void GetStoreMember(QZObjectBase* o, RValue* out, int index) { KeyframeStore_GetKeyframes(static_cast<IKeyframeStore*>(o), out, index); }
void SetStoreMember(QZObjectBase* o, const RValue* v, int index)
{
    KeyframeStore_SetKeyframes(static_cast<IKeyframeStore*>(o), v, index, "Track data is corrupted");
}

}  // namespace

void KeyframeStore_GetKeyframes(IKeyframeStore* store, RValue* out, int index)
{
    GetArray(out, index, store->count, [&](RValue* e, int32_t i) { SetObject(e, store->keys[i]); });
}

void KeyframeStore_SetKeyframes(IKeyframeStore* store, const RValue* value, int index, const char* missingStore)
{
    if (index != ARRAY_INDEX_WHOLE) {
        Error_Report("Can't currently set an individual element of the keyframes property");
        return;
    }
    if (!store) {
        Error_Report("%s", missingStore);
        return;
    }
    const ArrayWrite w =
        ReadObjectArray(value, OBJKIND_KEYFRAME, nullptr, "Invalid value found in keyframe array passed to keyframes property");
    if (!w.ok) return;
    std::vector<KeyframeBase*> incoming;
    for (int32_t i = 0; i < w.length; ++i) incoming.push_back(static_cast<KeyframeBase*>(w.At(i)));
    if (!GC_IsOn())
        for (int32_t i = 0; i < store->count; ++i)
            if (std::find(incoming.begin(), incoming.end(), store->keys[i]) == incoming.end()) delete store->keys[i];
    if (w.length > store->capacity) {
        int32_t capacity = 1;
        while (capacity < w.length) capacity *= 2;
        store->keys = static_cast<KeyframeBase**>(MEM_REALLOC(store->keys, sizeof(KeyframeBase*) * static_cast<size_t>(capacity)));
        store->capacity = capacity;
    }
    store->count = w.length;
    for (int32_t i = 0; i < w.length; ++i) {
        store->keys[i] = incoming[static_cast<size_t>(i)];
        GC_WriteBarrier(store, store->keys[i]);
    }
    // A new stamp, so that cached evaluation (the parameter tracks' channel rows) notices the new
    // keyframes even when they are older objects in another order.
    store->MarkChanged();
}

void KeyframeStore_BindMember(IKeyframeStore* store)
{
    store->AddObject("keyframes", Property_Create(store, GetStoreMember, SetStoreMember), 0);
}

namespace SequenceStructs {
SequenceStructType keyframe{"SequenceKeyframe", "SequenceKeyframePrototype", kKeyframeRows, 5, nullptr};
}  // namespace SequenceStructs
