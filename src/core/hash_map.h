#pragma once
// Open-addressing hash maps with Robin Hood probing, for integer and pointer keys.
//
// One template covers every instance: `HashMap` (int32 key -> pointer value: object variables,
// struct statics, resource tables), `PtrHashMap` (pointer key -> pointer value: the collector's
// object and remembered sets), `MethodCacheMap` (pointer key with a coarser hash) and
// `TaskTokenMap` (int32 task token -> int32 reference count).
//
// The record is plain: capacity (a power of two), count, mask, growThreshold, entries, onRemove,
// and reach, a bound on probe distances that lets look-ups stop early.
// Owners preset or pass a capacity, call Init, and call Free when done (there is no destructor, so
// records may live in memory-manager storage). An entry is occupied when its hash word is positive;
// walking entries by index from 0 to capacity - 1 gives the table order scripts see.
// Not thread-safe: owners lock around it where needed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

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
    // No entry lies further than this from its home. Raised as entries are placed, reset when the
    // table is built again; removals leave it (an upper bound stays true when entries move back).
    int32_t reach = 0;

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
        reach = 0;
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
        reach = 0;
    }

    // Probe distance of the occupied entry at index i from its home index.
    int32_t Distance(int32_t i, int32_t hash) const { return (i - hash) & mask; }

    // The key's entry, or null. Compares hash and key; an unsuccessful search ends at an empty
    // entry, at a resident nearer its home than the key would be to its own (Robin Hood order
    // guarantees the key is absent then), or past `reach`.
    // Keys compared as plain words take a short path. When every key rests at its home (as every
    // key of a dense run of ids does) only the home entry is tested. Otherwise nine keys in ten
    // rest at their home entry or the one after it: the entry to test is picked from the two
    // without a branch (which of the two holds a key is as good as random, and a branch on it would
    // often be mispredicted), so such a hit costs one well-predicted branch.
    Entry* Find(K key) const
    {
        if (count == 0) [[unlikely]]
            return nullptr;
        const int32_t h = Hasher::Hash(key);
        const uint32_t m = static_cast<uint32_t>(mask);
        const uint32_t home = static_cast<uint32_t>(h) & m;
        const uint32_t next = (home + 1) & m;
        Entry* const a = &entries[home];
        if constexpr (kPlainKeys) {
            const KeyWord want = Word(key, h);
            if (reach == 0) [[likely]]
                return Mismatch(a, want) == 0 ? a : nullptr;
            Entry* const e = PickSecondIf(Mismatch(a, want), a, &entries[next]);
            if (Mismatch(e, want) == 0) [[likely]]
                return e;
            if (reach == 1) return nullptr;
        } else {
            if (a->hash == h && KeyEq()(a->key, key)) return a;
            if (entries[next].hash == h && KeyEq()(entries[next].key, key)) return &entries[next];
        }
        // Absent when either entry is empty or the second rests at its home: one test of the
        // smallest of the three (a minimum compiles without branches).
        const Entry* const b = &entries[next];
        if (std::min(std::min(a->hash, b->hash), Distance(static_cast<int32_t>(next), b->hash)) == 0) return nullptr;
        return FindFrom(key, h, static_cast<int32_t>((next + 1) & m), 2);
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
    // Keys compared with == (integers, pointers) are tested without branches. A 32-bit key sits
    // right before its entry's hash word, so key and hash are compared as one 64-bit word.
    static constexpr bool kPlainKeys = std::is_same_v<KeyEq, HashKeyEqual> && (std::is_integral_v<K> || std::is_pointer_v<K>);
    static constexpr bool kKeyHashWord = kPlainKeys && sizeof(K) == 4 && offsetof(Entry, hash) == offsetof(Entry, key) + 4;
    struct KeyHash {
        K key;
        int32_t hash;
    };
    using KeyWord = std::conditional_t<kKeyHashWord, uint64_t, KeyHash>;
    static KeyWord Word(K key, int32_t h)
    {
        if constexpr (kKeyHashWord)
            return static_cast<uint64_t>(static_cast<uint32_t>(key)) | static_cast<uint64_t>(static_cast<uint32_t>(h)) << 32;
        else
            return KeyHash{key, h};
    }
    // 0 when entry e holds the key of `want`, else not 0. An empty entry never holds one: its hash
    // word is 0 (a removed entry keeps its old key, but not its hash).
    static uint64_t Mismatch(const Entry* e, const KeyWord& want)
    {
        if constexpr (kKeyHashWord) {
            uint64_t w;
            std::memcpy(&w, reinterpret_cast<const char*>(e) + offsetof(Entry, key), sizeof w);
            return w ^ want;
        } else {
            return static_cast<uint64_t>(static_cast<uint32_t>(e->hash ^ want.hash)) | (KeyBits(e->key) ^ KeyBits(want.key));
        }
    }
    static uint64_t KeyBits(K key)
    {
        if constexpr (std::is_pointer_v<K>)
            return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        else
            return static_cast<uint64_t>(key);
    }
    // `first` when `which` is 0, else `second`, picked with a conditional move: compilers turn the
    // plain form into a branch.
    static Entry* PickSecondIf(uint64_t which, Entry* first, Entry* second)
    {
#if defined(__x86_64__) && defined(__GNUC__)
        asm("test %1, %1\n\tcmovnz %2, %0" : "+r"(first) : "r"(which), "r"(second) : "cc");
        return first;
#else
        return which ? second : first;
#endif
    }

    // Find from entry i, at distance d from the key's home. Entries are tested for the key one at
    // a time but for the end of the search two at a time; a key never lies past a stopping entry,
    // so the pair test is exact. Nothing lies past `reach`.
    Entry* FindFrom(K key, int32_t h, int32_t i, int32_t d) const
    {
        for (; d <= reach; d += 2, i = (i + 2) & mask) {
            Entry& a = entries[i];
            if (a.hash == h && KeyEq()(a.key, key)) return &a;
            const int32_t j = (i + 1) & mask;
            Entry& b = entries[j];
            if (b.hash == h && KeyEq()(b.key, key)) return &b;
            if ((a.hash == 0) | (d > Distance(i, a.hash)) | (b.hash == 0) | (d + 1 > Distance(j, b.hash))) return nullptr;
        }
        return nullptr;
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
                reach = std::max(reach, d);
                return placed ? placed : &e;
            }
            const int32_t r = Distance(i, e.hash);
            if (r < d) {
                const Entry poorer = e;
                e = carried;
                reach = std::max(reach, d);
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
