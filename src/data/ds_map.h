#pragma once
// CDS_Map: the ds map, a dictionary from script values to script values.
//
// Keys live in a fixed number of buckets (256 unless created with a count), each a list in
// insertion order; a key's bucket is its hash AND (bucket count - 1). The iteration order that
// scripts see (find_first/next, the text form, the array conversions) is bucket 0 to the last,
// each from head to tail. The bucket count never changes, so the order of existing keys never
// changes either.
//
// Key hash (`DS_HashValue`): the CRC register (no final inversion) of a real's 8 bytes, of a
// string's text, or of the 8 payload bytes of arrays, pointers, vectors, structs and accessors;
// 0 for undefined and unset; other kinds (int32, int64, bool, null, iterator, reference) hash as
// their real conversion, so 5 as int32, int64 and real is one key. A key matches an entry when the
// stored hash is equal and the values compare equal under the ds precision; strings match by
// text. Keys 1 and 1.000000001 are two keys because their hashes differ.
//
// A string key held by the same text record as the key of the entry found last is that entry
// again (a stored key keeps its record alive, and an entry added later lies behind it in its
// bucket): the look-up that a script repeats with one key, step after step, takes no hash.
//
// Large maps: once a map holds more keys than buckets, lookups go through an index from hash to
// the entries of that hash (found in bucket order), so that lookups stay constant-time while the
// iteration order stays the buckets' order.
//
// Locking is the caller's ("DsMutex" around every map operation), except Clear, which takes it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/hash_map.h"
#include "data/ds.h"

// An entry as callers see it: its key and its value. Entries lie side by side in their blocks, two
// to a cache line, and their links (DsMapLinks) in a block of their own, so that look-ups, which
// read entries only, keep no links in the cache: a large map's look-ups take the cache of its
// entries and its index only.
struct DsMapNode {
    RValue key;
    RValue value;
};
static_assert(sizeof(DsMapNode) == 32, "two entries fill one cache line");

// An entry's place in its bucket and in the entry blocks.
struct DsMapLinks {
    DsMapNode* prev;    // within the bucket
    DsMapNode* next;    // within the bucket; the free list's link while unused
    uint32_t hash;
    uint32_t place;  // its entry block's number and its number within the block
};

uint32_t DS_HashValue(const RValue* key);

class CDS_Map {
public:
    static constexpr int32_t kDefaultBuckets = 256;
    // Bucket counts above this are taken as this (1M buckets, 16 MB of heads).
    static constexpr int32_t kMaxBuckets = 1 << 20;
    // The entry blocks' largest size: 32,768 entries, 1 MB (their links 768 KB more).
    static constexpr int32_t kLargestBlock = 1 << 15;

    // An empty map of `bucketCount` buckets, mask bucketCount - 1 (a count that is not a power of
    // two leaves some buckets unused); 0 or less gives the default.
    explicit CDS_Map(int32_t bucketCount = kDefaultBuckets);
    ~CDS_Map();  // Clear, then the storage freed
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // Adds copies of key and value (marks kept); false, changing nothing, when the key is present.
    bool Add(const RValue* key, const RValue* value);
    // A string key with a real value, or a string value when text is given.
    bool AddEntry(const char* key, double real, const char* text = nullptr);
    // Add with the key's hash given (it must be DS_HashValue(key)): for keys made once and used for
    // many maps.
    bool AddHashed(const RValue* key, uint32_t hash, const RValue* value);
    // Add or overwrite. Reports "Illegal key type for ds_map" for kinds that cannot be keys (and goes
    // on when the report returns). out (raw storage), when given, receives the old value when the
    // key was present, else the new one.
    void Set(const RValue* key, const RValue* value, RValue* out);
    // Overwrites the key's value and returns true, or adds it and returns false.
    bool Replace(const RValue* key, const RValue* value);
    // Removes the first matching entry (no nested destruction); nothing when absent.
    void Delete(const RValue* key);
    // Appends an entry at its bucket's tail without looking for an equal key (the older text form).
    void Append(const RValue* key, const RValue* value);
    // Makes the first block of entries hold `count` (up to kLargestBlock) when the map has none yet,
    // so that a map whose size is known takes one block; nothing otherwise.
    void Reserve(int32_t count);

    DsMapNode* Find(const RValue* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    int32_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }
    int32_t BucketCount() const { return mask_ + 1; }

    // Iteration order.
    DsMapNode* First() const;
    DsMapNode* Last() const;
    DsMapNode* Next(const DsMapNode* n) const;
    DsMapNode* Previous(const DsMapNode* n) const;
    // The entry after (before) the first entry whose key compares equal to key, walking from the
    // first entry (not by hash); null when there is none.
    DsMapNode* FindNext(const RValue* key) const;
    DsMapNode* FindPrevious(const RValue* key) const;

    // Under "DsMutex": each entry's value in iteration order through the nested destruction, key and
    // value released; the map emptied and its proxy detached.
    void Clear();
    // This map becomes a copy of source (entries re-hashed into this map's buckets, marks kept, so
    // nested structures are shared); a map assigned to itself ends up empty.
    void Assign(const CDS_Map& source);

    // Hands the keys and values of the entries at positions [from, end) of MarkLength() to the
    // collector. A position is an entry of the entry blocks, in the order they were handed out;
    // entries never move, and a free one holds nothing (see DS_GCProxy::Mark).
    uint32_t MarkLength() const;
    void MarkValues(uint32_t from, uint32_t end) const;

    // The text form (data/ds_text.cpp). ReadText clears the map first.
    std::string WriteText() const;
    bool ReadText(const char* text);

    DsProxySlot proxy;
    bool busy = false;  // being cleared or destroyed

private:
    DsMapNode* FindHashed(const RValue* key, uint32_t hash) const;
    // The look-up past the index's first try: the rest of the probe, or the bucket.
    DsMapNode* FindFrom(const RValue* key, uint32_t hash) const;
    DsMapNode* Insert(const RValue* key, const RValue* value, uint32_t hash);
    void Unlink(DsMapNode* n);
    // Drops every node (values released, no nested destruction) and the index.
    void Empty_();
    // The index: open addressing with linear probing, at most half full. A slot is 8 bytes, the
    // entry's hash in the low half and its place + 1 in the high half (0: empty), so a look-up
    // reads one slot line and then the entry. Entries of one hash lie in probe order, which is
    // their bucket order: each is placed after those added before it, and removal shifts the
    // entries behind back without passing one another.
    uint32_t Home(uint32_t hash) const { return (hash * 0x9E3779B1u) >> indexShift_; }
    DsMapNode* NodeAt(uint32_t place) const;
    void IndexAdd(DsMapNode* n);
    void IndexRemove(DsMapNode* n);
    void BuildIndex(uint32_t slots);
    bool WantsIndex() const { return count_ > 8 && count_ > mask_ + 1; }
    // Entries come from blocks of the map's own (4 entries or the reserved count, doubling to
    // kLargestBlock), reused through a free list, and all go back at once when the map is emptied.
    // A block is one allocation: an array of entries and, behind it, the array of their links.
    DsMapNode* NewNode(DsMapLinks** links);
    void FreeNode(DsMapNode* n);
    void FreeBlocks();
    // The block holding position p (see MarkLength).
    size_t BlockOf(uint32_t p) const;
    // The entries handed out from block b.
    uint32_t Used(size_t b) const;
    // The links of an entry of this map: its block found by address, newest block first.
    DsMapLinks* L(const DsMapNode* n) const;

    struct Bucket {
        DsMapNode* head;
        DsMapNode* tail;
    };
    Bucket* buckets_;
    int32_t mask_;
    int32_t count_ = 0;
    uint64_t* index_ = nullptr;  // slots allocated while in use
    uint32_t indexMask_ = 0;
    uint32_t indexShift_ = 32;
    struct Block {
        DsMapNode* entries;
        DsMapLinks* links;
        uint32_t start;  // the position of its first entry
        uint32_t size;   // its entries
    };
    std::vector<Block> blocks_;
    DsMapNode* freeNodes_ = nullptr;
    int32_t blockLeft_ = 0;
    int32_t nextBlock_ = 4;
    // The entry Find found last for a string key; null once it may have gone (Unlink, Empty_).
    mutable DsMapNode* lastFound_ = nullptr;
};
