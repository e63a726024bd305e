#pragma once
// Chained hash table from int32 keys to object pointers: a power-of-two array of buckets, each a
// doubly linked list of nodes allocated one by one from the memory manager. A key's bucket is
// key & mask (no mixing: ids are dense). Used for instances by id and several resource tables.
// Not thread-safe.
#include <cstdint>

#include "core/memory_manager.h"

template <class V>
struct ChainedHash {
    struct Node {
        Node* prev;
        Node* next;
        int32_t key;
        V* value;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    Bucket* buckets = nullptr;
    int32_t mask = 0;  // bucket count - 1
    int32_t count = 0;

    ChainedHash() = default;
    ChainedHash(const ChainedHash&) = delete;
    ChainedHash& operator=(const ChainedHash&) = delete;

    // Allocates `bucketCount` (rounded up to a power of two) empty buckets. Call on a fresh or
    // freed table.
    void Init(int32_t bucketCount)
    {
        int32_t c = 1;
        while (c < bucketCount) c <<= 1;
        buckets = static_cast<Bucket*>(MemoryManager_Alloc(sizeof(Bucket) * static_cast<size_t>(c), __FILE__, __LINE__, true));
        mask = c - 1;
        count = 0;
    }
    int32_t BucketCount() const { return buckets ? mask + 1 : 0; }

    Node* Find(int32_t key) const
    {
        if (!buckets) return nullptr;
        for (Node* n = buckets[key & mask].first; n; n = n->next)
            if (n->key == key) return n;
        return nullptr;
    }
    V* FindValue(int32_t key) const
    {
        Node* n = Find(key);
        return n ? n->value : nullptr;
    }

    // Appends a node for the key at its bucket's end. A key already present keeps its non-null
    // value; a present node holding null takes the new value (a second node would be shadowed).
    // Returns the key's node.
    Node* Insert(int32_t key, V* value)
    {
        if (!buckets) Init(1);
        if (Node* n = Find(key)) {
            if (!n->value) n->value = value;
            return n;
        }
        Node* n = static_cast<Node*>(MemoryManager_Alloc(sizeof(Node), __FILE__, __LINE__, true));
        Bucket& b = buckets[key & mask];
        n->prev = b.last;
        n->next = nullptr;
        n->key = key;
        n->value = value;
        if (b.last) b.last->next = n;
        else b.first = n;
        b.last = n;
        ++count;
        return n;
    }

    // Unlinks the node from its bucket and frees it (the value is left alone).
    void Unlink(Node* n)
    {
        Bucket& b = buckets[n->key & mask];
        if (n->prev) n->prev->next = n->next;
        else b.first = n->next;
        if (n->next) n->next->prev = n->prev;
        else b.last = n->prev;
        MemoryManager_Free(n);
        --count;
    }

    // Removes the key's node; returns its value, or null when absent.
    V* Remove(int32_t key)
    {
        Node* n = Find(key);
        if (!n) return nullptr;
        V* value = n->value;
        Unlink(n);
        return value;
    }

    // Calls fn(key, value) for every node, bucket by bucket in list order.
    template <class F>
    void ForEach(F&& fn) const
    {
        for (int32_t b = 0; b < BucketCount(); ++b)
            for (Node* n = buckets[b].first; n; n = n->next) fn(n->key, n->value);
    }

    // Empties the table bucket by bucket, handing each non-null value to deleteValue(value). Each
    // node is unlinked and freed before its value is deleted, so a deleter that looks itself up or
    // removes other keys from this table sees a consistent table. The bucket array is kept.
    template <class F>
    void FreeAll(F&& deleteValue)
    {
        for (int32_t b = 0; b < BucketCount(); ++b) {
            while (Node* n = buckets[b].first) {
                V* value = n->value;
                Unlink(n);
                if (value) deleteValue(value);
            }
        }
    }

    // Frees every node (values are left alone) and the bucket array.
    void Free()
    {
        for (int32_t b = 0; b < BucketCount(); ++b) {
            for (Node* n = buckets[b].first; n;) {
                Node* next = n->next;
                MemoryManager_Free(n);
                n = next;
            }
        }
        MemoryManager_Free(buckets);
        buckets = nullptr;
        mask = 0;
        count = 0;
    }
};
