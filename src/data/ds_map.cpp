// The ds map container: buckets in insertion order, the key hash and the large-map index.
#include "data/ds_map.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/value_convert.h"
#include "data/hash.h"
#include "script/error.h"

namespace {

// DS_HashValue, in line in the look-ups.
inline uint32_t HashKey(const RValue* key)
{
    switch (RValue_GetKind(key)) {
        case KIND_REAL: {
            uint64_t bits;
            std::memcpy(&bits, &key->real, sizeof bits);
            return CRC32_Fold8(0xFFFFFFFFu, bits);
        }
        case KIND_STRING: return CRC32_CalcString(key->str ? key->str->text : nullptr);
        case KIND_ARRAY:
        case KIND_PTR:
        case KIND_VEC3:
        case KIND_OBJECT:
        case KIND_VEC4:
        case KIND_VEC44:
        case KIND_ACCESSOR: return CRC32_Calc(&key->i64, sizeof key->i64);
        case KIND_UNDEFINED:
        case KIND_UNSET: return 0;
        default: {
            const double x = RValue_ToReal(key);
            return CRC32_Calc(&x, sizeof x);
        }
    }
}

// Whether a stored key matches the key looked up (their hashes being equal): two strings that
// share one text record match without reading the text.
inline bool SameKey(const RValue* stored, const RValue* key)
{
    if (RValue_GetKind(stored) == KIND_STRING && RValue_GetKind(key) == KIND_STRING && stored->str == key->str) return true;
    return DS_Equal(stored, key);
}

bool IsLegalKey(const RValue* key)
{
    const uint32_t k = RValue_GetKind(key);
    if (k > KIND_REF) return false;
    return k != KIND_VEC3 && k != KIND_VEC4 && k != KIND_VEC44 && k != KIND_ACCESSOR && k != KIND_NULL && k != KIND_ITERATOR;
}

void InitZero(RValue* v)
{
    v->i64 = 0;
    v->flags = 0;
    v->kind = KIND_REAL;
}

// An entry's place is its block's number above kPlaceBits bits and its number within the block
// below them.
constexpr uint32_t kPlaceBits = std::countr_zero(static_cast<uint32_t>(CDS_Map::kLargestBlock));
constexpr size_t kEntryAlign = 64;

}  // namespace

uint32_t DS_HashValue(const RValue* key) { return HashKey(key); }

// ---- entry storage -------------------------------------------------------------------------------

namespace {

// What a small map frees goes to a store of the thread that frees it and comes out of it for the
// next map made there, so that a map made and destroyed per event (the gesture and asynchronous
// event maps) costs no allocation:
// - bucket arrays of the default size: an emptied map's buckets are all empty (emptying clears the
//   bucket of each entry), so a reused array needs no zeroing either;
// - entry blocks of up to kSmallBlock entries, taken again for a block of the same size.
struct MapStore {
    static constexpr int kKept = 16;  // ten fingers make ten maps a step
    static constexpr uint32_t kSmallBlock = 64;
    void* buckets[kKept] = {};
    int bucketCount = 0;
    struct Kept {
        void* bytes;
        uint32_t size;
    };
    Kept blocks[kKept] = {};
    int blockCount = 0;

    void* TakeBlock(uint32_t size)
    {
        for (int i = blockCount; i-- > 0;)
            if (blocks[i].size == size) {
                void* bytes = blocks[i].bytes;
                blocks[i] = blocks[--blockCount];
                return bytes;
            }
        return nullptr;
    }
    bool KeepBlock(void* bytes, uint32_t size)
    {
        if (size > kSmallBlock || blockCount == kKept) return false;
        blocks[blockCount++] = {bytes, size};
        return true;
    }
    ~MapStore()
    {
        for (int i = 0; i < bucketCount; ++i) ::operator delete(buckets[i]);
        for (int i = 0; i < blockCount; ++i) MemoryManager_Free(blocks[i].bytes);
    }
};
thread_local MapStore t_store;

}  // namespace

CDS_Map::CDS_Map(int32_t bucketCount)
{
    if (bucketCount <= 0) bucketCount = kDefaultBuckets;
    if (bucketCount > kMaxBuckets) bucketCount = kMaxBuckets;
    if (bucketCount == kDefaultBuckets && t_store.bucketCount > 0) {
        buckets_ = static_cast<Bucket*>(t_store.buckets[--t_store.bucketCount]);
    } else {
        buckets_ = static_cast<Bucket*>(::operator new(sizeof(Bucket) * static_cast<size_t>(bucketCount)));
        std::memset(static_cast<void*>(buckets_), 0, sizeof(Bucket) * static_cast<size_t>(bucketCount));
    }
    mask_ = bucketCount - 1;
}

CDS_Map::~CDS_Map()
{
    Clear();
    if (mask_ + 1 == kDefaultBuckets && t_store.bucketCount < MapStore::kKept) t_store.buckets[t_store.bucketCount++] = buckets_;
    else ::operator delete(buckets_);
    proxy.Detach();
}

DsMapLinks* CDS_Map::L(const DsMapNode* n) const
{
    // The newest blocks are the largest: most entries are found in the first tries.
    for (size_t b = blocks_.size(); b-- > 0;) {
        const uintptr_t offset = reinterpret_cast<uintptr_t>(n) - reinterpret_cast<uintptr_t>(blocks_[b].entries);
        if (offset < blocks_[b].size * sizeof(DsMapNode)) return blocks_[b].links + offset / sizeof(DsMapNode);
    }
    return nullptr;  // not an entry of this map
}

void CDS_Map::Reserve(int32_t count)
{
    if (blocks_.empty() && count > nextBlock_) nextBlock_ = std::min(count, kLargestBlock);
}

DsMapNode* CDS_Map::NewNode(DsMapLinks** links)
{
    if (DsMapNode* n = freeNodes_) {
        *links = L(n);
        freeNodes_ = (*links)->next;
        return n;
    }
    if (blockLeft_ == 0) {
        const size_t count = static_cast<size_t>(nextBlock_);
        auto* bytes = static_cast<char*>(t_store.TakeBlock(static_cast<uint32_t>(count)));
        if (!bytes)
            bytes = static_cast<char*>(
                MemoryManager_AllocAligned((sizeof(DsMapNode) + sizeof(DsMapLinks)) * count, kEntryAlign, __FILE__, __LINE__, false));
        Block block;
        block.entries = reinterpret_cast<DsMapNode*>(bytes);
        block.links = reinterpret_cast<DsMapLinks*>(bytes + sizeof(DsMapNode) * count);
        block.start = blocks_.empty() ? 0 : blocks_.back().start + blocks_.back().size;
        block.size = static_cast<uint32_t>(count);
        blocks_.push_back(block);
        blockLeft_ = nextBlock_;
        nextBlock_ = std::min(nextBlock_ * 2, kLargestBlock);
    }
    const size_t b = blocks_.size() - 1;
    const uint32_t at = blocks_[b].size - static_cast<uint32_t>(blockLeft_);
    --blockLeft_;
    *links = blocks_[b].links + at;
    (*links)->place = static_cast<uint32_t>(b) << kPlaceBits | at;
    return blocks_[b].entries + at;
}

uint32_t CDS_Map::Used(size_t b) const { return blocks_[b].size - (b + 1 == blocks_.size() ? static_cast<uint32_t>(blockLeft_) : 0); }

size_t CDS_Map::BlockOf(uint32_t p) const
{
    const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), p, [](uint32_t q, const Block& b) { return q < b.start; });
    return static_cast<size_t>(after - blocks_.begin()) - 1;
}

void CDS_Map::FreeNode(DsMapNode* n)
{
    // A free entry holds nothing for the collector, which marks entries by position.
    RValue_InitUnset(&n->key);
    RValue_InitUnset(&n->value);
    L(n)->next = freeNodes_;
    freeNodes_ = n;
}

void CDS_Map::FreeBlocks()
{
    for (const Block& b : blocks_)
        if (!t_store.KeepBlock(b.entries, b.size)) MemoryManager_Free(b.entries);
    std::vector<Block>().swap(blocks_);
    freeNodes_ = nullptr;
    blockLeft_ = 0;
    nextBlock_ = 4;
}

// ---- lookups ---------------------------------------------------------------------------------------

// In line in every look-up: the index's first try. The rest goes to FindFrom.
inline DsMapNode* CDS_Map::FindHashed(const RValue* key, uint32_t hash) const
{
    if (const uint64_t* slots = index_) {
        // Most keys lie in their home slot or the one after it: the slot to try is picked from the
        // two without a branch, so that a look-up waits on no branch decided by a slot just read
        // (which would stop the look-ups that follow from starting early).
        const uint32_t home = Home(hash);
        const uint64_t a = slots[home], b = slots[(home + 1) & indexMask_];
        const uint64_t first = 0 - static_cast<uint64_t>(static_cast<uint32_t>(a) == hash);
        const uint64_t pick = (a & first) | (b & ~first);
        if (static_cast<uint32_t>(pick) == hash && pick != 0) [[likely]] {
            DsMapNode* n = NodeAt(static_cast<uint32_t>(pick >> 32) - 1);
            if (SameKey(&n->key, key)) [[likely]]
                return n;
        }
    }
    return FindFrom(key, hash);
}

DsMapNode* CDS_Map::FindFrom(const RValue* key, uint32_t hash) const
{
    if (const uint64_t* slots = index_) {
        for (uint32_t i = Home(hash);; i = (i + 1) & indexMask_) {
            const uint64_t slot = slots[i];
            if (slot == 0) return nullptr;
            if (static_cast<uint32_t>(slot) != hash) continue;
            DsMapNode* n = NodeAt(static_cast<uint32_t>(slot >> 32) - 1);
            if (SameKey(&n->key, key)) [[likely]]
                return n;
        }
    }
    for (DsMapNode* n = buckets_[hash & static_cast<uint32_t>(mask_)].head; n;) {
        const DsMapLinks* links = L(n);
        if (links->hash == hash && SameKey(&n->key, key)) return n;
        n = links->next;
    }
    return nullptr;
}

DsMapNode* CDS_Map::Find(const RValue* key) const
{
    if (!count_) return nullptr;
    if (RValue_GetKind(key) != KIND_STRING) return FindHashed(key, HashKey(key));
    if (const DsMapNode* last = lastFound_; last && RValue_GetKind(&last->key) == KIND_STRING && last->key.str == key->str) return lastFound_;
    DsMapNode* n = FindHashed(key, HashKey(key));
    if (n) lastFound_ = n;
    return n;
}

DsMapNode* CDS_Map::First() const
{
    if (!count_) return nullptr;
    for (int32_t b = 0; b <= mask_; ++b)
        if (buckets_[b].head) return buckets_[b].head;
    return nullptr;
}

DsMapNode* CDS_Map::Last() const
{
    if (!count_) return nullptr;
    for (int32_t b = mask_; b >= 0; --b)
        if (buckets_[b].tail) return buckets_[b].tail;
    return nullptr;
}

DsMapNode* CDS_Map::Next(const DsMapNode* n) const
{
    const DsMapLinks* links = L(n);
    if (links->next) return links->next;
    for (int32_t b = static_cast<int32_t>(links->hash & static_cast<uint32_t>(mask_)) + 1; b <= mask_; ++b)
        if (buckets_[b].head) return buckets_[b].head;
    return nullptr;
}

DsMapNode* CDS_Map::Previous(const DsMapNode* n) const
{
    const DsMapLinks* links = L(n);
    if (links->prev) return links->prev;
    for (int32_t b = static_cast<int32_t>(links->hash & static_cast<uint32_t>(mask_)) - 1; b >= 0; --b)
        if (buckets_[b].tail) return buckets_[b].tail;
    return nullptr;
}

DsMapNode* CDS_Map::FindNext(const RValue* key) const
{
    for (DsMapNode* n = First(); n; n = Next(n))
        if (DS_Equal(&n->key, key)) return Next(n);
    return nullptr;
}

DsMapNode* CDS_Map::FindPrevious(const RValue* key) const
{
    for (DsMapNode* n = First(); n; n = Next(n))
        if (DS_Equal(&n->key, key)) return Previous(n);
    return nullptr;
}

// ---- changes -----------------------------------------------------------------------------------------

DsMapNode* CDS_Map::Insert(const RValue* key, const RValue* value, uint32_t hash)
{
    DsMapLinks* links;
    DsMapNode* n = NewNode(&links);
    links->next = nullptr;
    links->hash = hash;
    if (DS_IsCollectable(key) || DS_IsCollectable(value)) {
        InitZero(&n->key);
        InitZero(&n->value);
        DS_Store(proxy, DS_KIND_MAP, this, &n->key, key);
        DS_Store(proxy, DS_KIND_MAP, this, &n->value, value);
    } else {
        // Neither needs the collector's proxy: copied straight into the fresh entry.
        RValue_Copy(&n->key, key);
        RValue_Copy(&n->value, value);
    }
    Bucket& b = buckets_[hash & static_cast<uint32_t>(mask_)];
    links->prev = b.tail;
    if (b.tail) L(b.tail)->next = n;
    else b.head = n;
    b.tail = n;
    ++count_;
    if (index_) IndexAdd(n);
    else if (WantsIndex()) BuildIndex(std::bit_ceil(static_cast<uint32_t>(count_) * 4));
    return n;
}

bool CDS_Map::Add(const RValue* key, const RValue* value) { return AddHashed(key, HashKey(key), value); }

bool CDS_Map::AddHashed(const RValue* key, uint32_t hash, const RValue* value)
{
    if (count_ && FindHashed(key, hash)) return false;
    Insert(key, value, hash);
    return true;
}

bool CDS_Map::AddEntry(const char* key, double real, const char* text)
{
    RValue k, v;
    RValue_InitString(&k, key);
    k.flags = 0;
    if (text) {
        RValue_InitString(&v, text);
        v.flags = 0;
    } else {
        v.flags = 0;
        RValue_FromReal(&v, real);
    }
    const bool added = Add(&k, &v);
    RValue_Destroy(&k);
    RValue_Destroy(&v);
    return added;
}

void CDS_Map::Append(const RValue* key, const RValue* value) { Insert(key, value, HashKey(key)); }

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* out)
{
    if (!IsLegalKey(key)) Error_Report("Illegal key type for ds_map");
    const uint32_t hash = HashKey(key);
    if (DsMapNode* n = count_ ? FindHashed(key, hash) : nullptr) {
        if (out) RValue_Copy(out, &n->value);
        DS_Store(proxy, DS_KIND_MAP, this, &n->key, key);
        DS_Store(proxy, DS_KIND_MAP, this, &n->value, value);
        return;
    }
    if (out) RValue_Copy(out, value);
    Insert(key, value, hash);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value)
{
    const uint32_t hash = HashKey(key);
    if (DsMapNode* n = count_ ? FindHashed(key, hash) : nullptr) {
        DS_Store(proxy, DS_KIND_MAP, this, &n->value, value);
        return true;
    }
    Insert(key, value, hash);
    return false;
}

void CDS_Map::Unlink(DsMapNode* n)
{
    if (lastFound_ == n) lastFound_ = nullptr;
    if (index_) IndexRemove(n);
    const DsMapLinks* links = L(n);
    Bucket& b = buckets_[links->hash & static_cast<uint32_t>(mask_)];
    if (links->prev) L(links->prev)->next = links->next;
    else b.head = links->next;
    if (links->next) L(links->next)->prev = links->prev;
    else b.tail = links->prev;
    --count_;
}

void CDS_Map::Delete(const RValue* key)
{
    DsMapNode* n = Find(key);
    if (!n) return;
    Unlink(n);
    RValue_Destroy(&n->key);
    RValue_Destroy(&n->value);
    FreeNode(n);
}

void CDS_Map::Empty_()
{
    // Entries by position rather than by bucket, so that a small map does not walk every bucket: a
    // free entry holds nothing to release, and each handed-out entry empties the bucket its hash
    // names (a free one's old bucket is emptied too, which costs nothing).
    for (size_t b = 0; b < blocks_.size() && count_; ++b) {
        const uint32_t used = Used(b);
        for (uint32_t i = 0; i < used; ++i) {
            DsMapNode& n = blocks_[b].entries[i];
            RValue_Destroy(&n.key);
            RValue_Destroy(&n.value);
            buckets_[blocks_[b].links[i].hash & static_cast<uint32_t>(mask_)] = Bucket{};
        }
    }
    count_ = 0;
    lastFound_ = nullptr;
    MemoryManager_Free(index_);
    index_ = nullptr;
    indexMask_ = 0;
    indexShift_ = 32;
    FreeBlocks();
}

void CDS_Map::Clear()
{
    DsMutexLock lock;
    const bool wasBusy = busy;
    busy = true;
    // Nested destruction first, in iteration order, while the entries are all still in place; a
    // look over the entries by position skips the ordered walk when no value holds a structure.
    bool nested = false;
    for (size_t b = 0; b < blocks_.size() && !nested; ++b) {
        const uint32_t used = Used(b);
        for (uint32_t i = 0; i < used && !nested; ++i) nested = (blocks_[b].entries[i].value.kind & DS_MARKS) != 0;
    }
    if (nested)
        for (DsMapNode* n = First(); n; n = Next(n)) DS_DestroyMarked(&n->value);
    Empty_();
    proxy.Detach();
    busy = wasBusy;
}

void CDS_Map::Assign(const CDS_Map& source)
{
    if (&source == this) {
        Empty_();
        return;
    }
    Empty_();
    if (source.proxy.get()) proxy.Ensure(DS_KIND_MAP, this);
    for (DsMapNode* n = source.First(); n; n = source.Next(n)) Append(&n->key, &n->value);
}

uint32_t CDS_Map::MarkLength() const { return blocks_.empty() ? 0 : blocks_.back().start + Used(blocks_.size() - 1); }

void CDS_Map::MarkValues(uint32_t from, uint32_t end) const
{
    if (from >= end) return;
    size_t b = BlockOf(from);
    for (uint32_t p = from; p < end; ++b) {
        const uint32_t start = blocks_[b].start, stop = std::min(end, start + blocks_[b].size);
        for (; p < stop; ++p) {
            const DsMapNode& n = blocks_[b].entries[p - start];
            RValue_QueueMark(&n.key);
            RValue_QueueMark(&n.value);
        }
    }
}

// ---- index -------------------------------------------------------------------------------------------

DsMapNode* CDS_Map::NodeAt(uint32_t place) const
{
    return blocks_[place >> kPlaceBits].entries + (place & (kLargestBlock - 1));
}

void CDS_Map::IndexAdd(DsMapNode* n)
{
    // At most half full: past that the index is built again at twice the size (the new entry
    // is already in its bucket).
    if (static_cast<uint32_t>(count_) * 2 > indexMask_ + 1) {
        BuildIndex((indexMask_ + 1) * 2);
        return;
    }
    const DsMapLinks* links = L(n);
    uint32_t i = Home(links->hash);
    while (index_[i]) i = (i + 1) & indexMask_;
    index_[i] = links->hash | static_cast<uint64_t>(links->place + 1) << 32;
}

void CDS_Map::IndexRemove(DsMapNode* n)
{
    const DsMapLinks* links = L(n);
    const uint64_t want = links->hash | static_cast<uint64_t>(links->place + 1) << 32;
    uint32_t i = Home(links->hash);
    for (; index_[i] != want; i = (i + 1) & indexMask_)
        if (!index_[i]) return;
    // Backward shift: each later slot of the run moves into the hole when its home does not lie
    // between the hole and it, so that no slot lies past an empty one on its way from home.
    for (uint32_t j = (i + 1) & indexMask_; index_[j]; j = (j + 1) & indexMask_) {
        const uint32_t home = Home(static_cast<uint32_t>(index_[j]));
        if (((j - home) & indexMask_) >= ((j - i) & indexMask_)) {
            index_[i] = index_[j];
            i = j;
        }
    }
    index_[i] = 0;
}

void CDS_Map::BuildIndex(uint32_t slots)
{
    MemoryManager_Free(index_);
    index_ = static_cast<uint64_t*>(MemoryManager_Alloc(sizeof(uint64_t) * slots, __FILE__, __LINE__, true));
    indexMask_ = slots - 1;
    indexShift_ = 32 - static_cast<uint32_t>(std::countr_zero(slots));
    // Bucket order, so that entries of one hash lie in that order.
    for (int32_t b = 0; b <= mask_; ++b)
        for (DsMapNode* n = buckets_[b].head; n; n = L(n)->next) {
            const DsMapLinks* links = L(n);
            uint32_t i = Home(links->hash);
            while (index_[i]) i = (i + 1) & indexMask_;
            index_[i] = links->hash | static_cast<uint64_t>(links->place + 1) << 32;
        }
}
