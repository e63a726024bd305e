#pragma once
// Open-addressing hash maps with Robin Hood probing, for integer and pointer keys.
//
// One template covers every instance: `HashMap` (int32 key -> pointer value: object variables,
// struct statics, resource tables), `PtrHashMap` (pointer key -> pointer value: the collector's
// object and remembered sets), `MethodCacheMap` (pointer key with a coarser hash) and
// `TaskTokenMap` (int32 task token -> int32 reference count).
//
// The record is plain: capacity (a power of two), count, mask, growThreshold, entries, onRemove.
// Owners preset or pass a capacity, call Init, and call Free when done (there is no destructor, so
// records may live in memory-manager storage). An entry is occupied when its hash word is positive;
// walking entries by index from 0 to capacity - 1 gives the table order scripts see.
// Not thread-safe: owners lock around it where needed.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"

// Stored hash words are 31-bit and never 0 (0 marks an empty entry). The formulas can produce 0
// for one key residue; such keys take hash 1 so that they are stored and found like any other.
inline int32_t HashMap_NonZeroHash(uint32_t h)
{
    h &= 0x7FFFFFFFu;
    return h ? static_cast<int32_t>(h) : 1;
}

// (key x 0x9E3779B1 + 1) & 0x7FFFFFFF with 32-bit wrap-around.
struct IntKeyHash {
    static int32_t Hash(int32_t key) { return HashMap_NonZeroHash(static_cast<uint32_t>(key) * 0x9E3779B1u + 1u); }
};
// (((address >> 6) x 7) + 1) & 0x7FFFFFFF on the 64-bit address.
struct PtrKeyHash {
    static int32_t Hash(const void* key)
    {
        const int64_t a = static_cast<int64_t>(reinterpret_cast<intptr_t>(key)) >> 6;
        return HashMap_NonZeroHash(static_cast<uint32_t>(static_cast<uint64_t>(a) * 7u + 1u));
    }
};
// ((address >> 8) + 1) & 0x7FFFFFFF: the method-value cache's hash.
struct MethodCacheHash {
    static int32_t Hash(const void* key)
    {
        const int64_t a = static_cast<int64_t>(reinterpret_cast<intptr_t>(key)) >> 8;
        return HashMap_NonZeroHash(static_cast<uint32_t>(static_cast<uint64_t>(a) + 1u));
    }
};
struct HashKeyEqual {
    template <class K>
    bool operator()(const K& a, const K& b) const
    {
        return a == b;
    }
};

// Compaction rules for sparse pointer maps (see RobinHoodMap::Compact).
constexpr int32_t kRootContainerCompactMinimum = 9;   // shrinks to no fewer than 8 entries
constexpr int32_t kRootContainerCompactDivisor = 4;   // when count x 4 < capacity
constexpr int32_t kRememberedSetCompactMinimum = 17;  // shrinks to no fewer than 16 entries
constexpr int32_t kRememberedSetCompactDivisor = 16;  // when capacity > 16 and count x 16 < capacity

template <class K, class V, class Hasher, class KeyEq = HashKeyEqual>
struct RobinHoodMap {
    struct Entry {
        V value;
        K key;
        int32_t hash;  // 0: empty; positive: occupied
    };
    // Called for an entry whose value is about to be replaced or which is about to be removed.
    using RemoveFn = void (*)(K* key, Entry* entry);

    int32_t capacity = 0;
    int32_t count = 0;
    int32_t mask = 0;
    int32_t growThreshold = 0;
    Entry* entries = nullptr;
    RemoveFn onRemove = nullptr;

    RobinHoodMap() = default;
    explicit RobinHoodMap(int32_t initialCapacity) : capacity(initialCapacity) {}
    RobinHoodMap(const RobinHoodMap&) = delete;
    RobinHoodMap& operator=(const RobinHoodMap&) = delete;

    // Allocates `newCapacity` (rounded up to a power of two, at least 1) zeroed entries and empties
    // the map. Does not free earlier storage: call on a fresh or freed map. Init() uses `capacity`.
    void Init(int32_t newCapacity)
    {
        int32_t c = 1;
        while (c < newCapacity) c <<= 1;
        entries = static_cast<Entry*>(MemoryManager_Alloc(sizeof(Entry) * static_cast<size_t>(c), __FILE__, __LINE__, true));
        capacity = c;
        mask = c - 1;
        count = 0;
        growThreshold = static_cast<int32_t>(static_cast<float>(c) * 0.6f);
    }
    void Init() { Init(capacity); }

    // Frees the entry storage; the map is then empty and may be Init-ed again.
    void Free()
    {
        MemoryManager_Free(entries);
        entries = nullptr;
        count = 0;
    }

    // Empties the map at its current capacity (onRemove is not called).
    void Clear()
    {
        if (entries) std::memset(static_cast<void*>(entries), 0, sizeof(Entry) * static_cast<size_t>(capacity));
        count = 0;
    }

    // Probe distance of the occupied entry at index i from its home index.
    int32_t Distance(int32_t i, int32_t hash) const { return (i - hash) & mask; }

    // The key's entry, or null. Compares hash and key; an unsuccessful search ends at an empty
    // entry or at a resident nearer its home than the key would be to its own (Robin Hood order
    // guarantees the key is absent then). The key's home entry is tested first and alone: most
    // keys rest there (every key of a dense run of ids does), so such a hit costs one load and one
    // well-predicted branch. The entry after it is tested next, and whether the search ends there
    // is decided for both entries at once without branches, so that nearly every miss costs the
    // same well-predicted branch however the two entries are filled.
    Entry* Find(K key) const
    {
        if (count == 0) return nullptr;
        const int32_t h = Hasher::Hash(key);
        const int32_t home = h & mask;
        Entry* const a = &entries[home];
        if (a->hash == h && KeyEq()(a->key, key)) return a;
        const int32_t next = (home + 1) & mask;
        Entry* const b = &entries[next];
        if (b->hash == h && KeyEq()(b->key, key)) return b;
        // Absent when either entry is empty or the second rests at its home: one test of the
        // smallest of the three (a minimum compiles without branches).
        if (std::min(std::min(a->hash, b->hash), Distance(next, b->hash)) == 0) return nullptr;
        return FindFrom(key, h, (next + 1) & mask, 2);
    }
    // Index of the key's entry, or -1.
    int32_t FindIndex(K key) const
    {
        const Entry* e = Find(key);
        return e ? static_cast<int32_t>(e - entries) : -1;
    }

    // Inserts or replaces. Grows first (doubling) when count > growThreshold, whether or not the
    // key is present. Returns the key's entry, valid until the next Insert, Remove or Compact.
    Entry* Insert(K key, V value)
    {
        if (!entries) Init();
        if (count > growThreshold) Rehash(capacity * 2);
        return Place(key, value, Hasher::Hash(key));
    }

    // Removes the key with backward shifting; false when absent.
    bool Remove(K key)
    {
        const int32_t i = FindIndex(key);
        if (i < 0) return false;
        RemoveAt(i);
        return true;
    }
    // Removes the occupied entry at index i (as found by FindIndex or iteration).
    void RemoveAt(int32_t i)
    {
        if (onRemove) onRemove(&entries[i].key, &entries[i]);
        int32_t c = i;
        for (int32_t n = (c + 1) & mask; entries[n].hash != 0 && Distance(n, entries[n].hash) != 0; n = (c + 1) & mask) {
            entries[c] = entries[n];
            c = n;
        }
        entries[c].hash = 0;
        --count;
    }

    // Shrinks a sparse map. `divisor` is the sparseness test (count x divisor < capacity); the map
    // never shrinks below minimum - 1 entries, and one already at or below that size is left alone.
    // Root container: (9, 4); remembered sets: (17, 16).
    void Compact(int32_t minimum, int32_t divisor)
    {
        const int32_t smallest = minimum - 1;
        if (!entries || capacity <= smallest || count * divisor >= capacity) return;
        const int32_t n = static_cast<int32_t>(static_cast<float>(count) * 1.6666666f);
        int32_t target = smallest;
        if (n >= minimum) {
            target = 1;
            while (target < n) target <<= 1;
        }
        if (target <= capacity) Rehash(target);
    }

    // Range over occupied entries in table order. The iterator holds an index, not a pointer, so a
    // walk survives the map growing under it (but then visits the new order).
    struct Iterator {
        const RobinHoodMap* map;
        int32_t index;
        Entry& operator*() const { return map->entries[index]; }
        Entry* operator->() const { return &map->entries[index]; }
        Iterator& operator++()
        {
            ++index;
            Skip();
            return *this;
        }
        void Skip()
        {
            while (index < map->capacity && map->entries[index].hash <= 0) ++index;
        }
        struct End {};
        bool operator!=(End) const { return map->entries && index < map->capacity; }
    };
    Iterator begin() const
    {
        Iterator it{this, 0};
        if (entries) it.Skip();
        return it;
    }
    typename Iterator::End end() const { return {}; }

private:
    // Find from entry i, at distance d from the key's home. Entries are tested for the key one at
    // a time but for the end of the search two at a time; a key never lies past a stopping entry,
    // so the pair test is exact.
    Entry* FindFrom(K key, int32_t h, int32_t i, int32_t d) const
    {
        for (;; d += 2, i = (i + 2) & mask) {
            Entry& a = entries[i];
            if (a.hash == h && KeyEq()(a.key, key)) return &a;
            const int32_t j = (i + 1) & mask;
            Entry& b = entries[j];
            if (b.hash == h && KeyEq()(b.key, key)) return &b;
            if ((a.hash == 0) | (d > Distance(i, a.hash)) | (b.hash == 0) | (d + 1 > Distance(j, b.hash))) return nullptr;
        }
    }

    // Robin Hood placement of (key, value, h); count + 1 unless the key was present.
    Entry* Place(K key, V value, int32_t h)
    {
        ++count;
        Entry carried{value, key, h};
        Entry* placed = nullptr;  // where the new key came to rest once it displaced someone
        int32_t i = h & mask;
        for (int32_t d = 0;; ++d, i = (i + 1) & mask) {
            Entry& e = entries[i];
            if (e.hash == 0) {
                e = carried;
                return placed ? placed : &e;
            }
            const int32_t r = Distance(i, e.hash);
            if (r < d) {
                const Entry poorer = e;
                e = carried;
                carried = poorer;
                if (!placed) placed = &e;
                d = r;
            } else if (r == d && !placed && e.hash == h && KeyEq()(e.key, key)) {
                if (onRemove) onRemove(&e.key, &e);
                e.value = value;
                e.key = key;
                --count;
                return &e;
            }
        }
    }

    // Re-Init at `newCapacity` and re-insert every occupied entry of the old array in index order.
    void Rehash(int32_t newCapacity)
    {
        Entry* old = entries;
        const int32_t oldCapacity = capacity;
        Init(newCapacity);
        for (int32_t i = 0; i < oldCapacity; ++i)
            if (old[i].hash > 0) Place(old[i].key, old[i].value, old[i].hash);
        MemoryManager_Free(old);
    }
};

using HashMap = RobinHoodMap<int32_t, void*, IntKeyHash>;
using PtrHashMap = RobinHoodMap<void*, void*, PtrKeyHash>;
using MethodCacheMap = RobinHoodMap<void*, void*, MethodCacheHash>;
using TaskTokenMap = RobinHoodMap<int32_t, int32_t, IntKeyHash>;
