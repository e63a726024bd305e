#pragma once
// The state of the sequence subsystem in one record: the change counter, the track ids and the
// registry of live tracks, the tables of sequences, sequence instances and animation curves, and
// the scratch of curve sampling. Sequence_Shutdown (anim/sequence.h) empties the tables at game end.
//
// Tables: an array of slots (its length is the capacity) and the count of occupied slots. A slot
// is empty or holds the object whose `index` is that slot; a new object takes the first empty slot,
// the capacity doubling (0 to 1, 1 to 2, 2 to 4, ...) when every slot is taken. Tables never
// shrink. While the collector is on, an object in a table is a collector root.
//
// Main thread only.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/gc.h"
#include "core/hash_map.h"

class CSequence;
class CSequenceInstance;
class CAnimCurve;
class KeyframeBase;

template <class T>
struct SequenceObjectTable {
    std::vector<T*> slots;
    int32_t count = 0;

    int32_t Capacity() const { return static_cast<int32_t>(slots.size()); }
    // The object in a slot; null for an index outside 0 .. capacity - 1 or an empty slot.
    T* Get(int32_t index) const { return index >= 0 && index < Capacity() ? slots[static_cast<size_t>(index)] : nullptr; }
    // The first empty slot, the capacity doubled first when there is none.
    int32_t FreeSlot()
    {
        if (count == Capacity()) slots.resize(slots.empty() ? 1 : slots.size() * 2, nullptr);
        for (size_t i = 0; i < slots.size(); ++i)
            if (!slots[i]) return static_cast<int32_t>(i);
        return -1;  // not reached: the growth leaves an empty slot
    }
    // Grows by doubling until `index` lies inside.
    void Reach(int32_t index)
    {
        while (Capacity() <= index) slots.resize(slots.empty() ? 1 : slots.size() * 2, nullptr);
    }
    // Whether the slot of `index` holds exactly this object.
    bool Holds(int32_t index, const T* obj) const { return obj && Get(index) == obj; }
    // Puts an object into an empty slot: its index becomes the slot; a collector root while the
    // collector is on.
    void Place(int32_t slot, T* obj)
    {
        slots[static_cast<size_t>(slot)] = obj;
        obj->index = slot;
        ++count;
        if (GC_IsOn()) GC_AddRoot(obj);
    }
    // The slot holding this object, found by address alone (the object is not read, so it may be
    // one that is gone); -1 when none.
    int32_t SlotOf(const T* obj) const
    {
        for (size_t i = 0; i < slots.size(); ++i)
            if (obj && slots[i] == obj) return static_cast<int32_t>(i);
        return -1;
    }
    // The index of the first object (slot order) named exactly `name`; -1 when none. Objects
    // without a name never match.
    int32_t FindByName(const char* name) const
    {
        if (!name) return -1;
        for (const T* obj : slots)
            if (obj && obj->name && *obj->name == name) return obj->index;
        return -1;
    }
    // Empties a slot holding an object (and takes it out of the roots while the collector is on).
    void Vacant(int32_t slot)
    {
        T* obj = slots[static_cast<size_t>(slot)];
        slots[static_cast<size_t>(slot)] = nullptr;
        --count;
        if (GC_IsOn()) GC_RemoveRoot(obj);
    }
    // Empties the object's slot; false when the table does not hold it.
    bool Remove(T* obj)
    {
        if (!obj || !Holds(obj->index, obj)) return false;
        Vacant(obj->index);
        return true;
    }
    // Makes slots 0 .. n - 1 exist and be empty, for a chunk whose entry i must sit in slot i:
    // objects already there move to empty slots past them.
    void Vacate(int32_t n)
    {
        if (n <= 0) return;
        Reach(n - 1);
        for (int32_t s = 0; s < n; ++s) {
            T* obj = slots[static_cast<size_t>(s)];
            if (!obj) continue;
            int32_t to = n;
            while (to < Capacity() && slots[static_cast<size_t>(to)]) ++to;
            Reach(to);
            slots[static_cast<size_t>(to)] = obj;
            slots[static_cast<size_t>(s)] = nullptr;
            obj->index = to;
        }
    }
};

struct SequenceState {
    // Change stamps: starts at 1 and only grows.
    int32_t changeCounter = 1;
    // Track ids: the next track's id.
    int32_t trackIdCounter = 0;
    // Track id -> live track (CSequenceBaseTrack*). A track enters when constructed and leaves when
    // the collector detaches or frees it, or when it is deleted.
    HashMap trackRegistry{128};
    SequenceObjectTable<CSequence> sequences;
    SequenceObjectTable<CSequenceInstance> instances;
    SequenceObjectTable<CAnimCurve> curves;
    // Catmull-Rom sampling's normalised points (x, y pairs); grown, never shrunk.
    std::vector<float> catmullRomScratch;
    // Keys crossed in this step, raised after every element was updated: message keyframes with
    // the element id (of sequences and of sprites) and moment keyframes with their instance.
    std::vector<std::pair<KeyframeBase*, int64_t>> pendingSequenceMessages;
    std::vector<std::pair<KeyframeBase*, CSequenceInstance*>> pendingMoments;
    std::vector<std::pair<KeyframeBase*, int64_t>> pendingSpriteMessages;
    // The path from the played sequence to the object being evaluated (anim/track_eval.h).
    std::vector<QZObjectBase*> trackStack;
    // Tracks the current evaluation pass may still visit, and the refused nestings already said on
    // the console (sequence index * 2 + kind; anim/track_eval.h).
    int32_t evalVisitsLeft = 0;
    std::vector<int64_t> nestingReported;
    // Bytes of text the game data reader has copied since its read began (anim/sequence_reader.h).
    uint64_t readerTextBytes = 0;
};
extern SequenceState g_Sequences;
