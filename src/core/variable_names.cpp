// Variable name tables: names turned into variable ids once, at load or on first use.
#include "core/variable_names.h"

#include <algorithm>
#include <cstring>

#include "core/memory_manager.h"

namespace {

constexpr const char* kTag = "Files\\Code\\Code_Main";
constexpr const char* kArrayTag = "Files\\Platform\\cArray";

char* CopyText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager_Alloc(n, kTag, __LINE__, false));
    std::memcpy(copy, text, n);
    return copy;
}

// Name texts of one table, packed into large blocks: a big game loads hundreds of thousands of
// names, and a block allocation per name costs a cache miss on the allocator's free list each.
// Each new block is twice the size of the one before (from 64 KB to 4 MB), or as large as the table
// expects its texts to be, so a small game takes one small block and a big one a few blocks large
// enough for 2 MB pages (large_block.h). The texts
// live until the table is reset, which keeps the blocks for the next names (a load's second pass
// enters the same names again, into memory already in use rather than memory given back and taken
// anew); Free gives them back. (No destructor: the tables are freed by Code_Variable_Free, never by
// the program's exit.)
class TextArena {
public:
    char* Copy(const char* text)
    {
        const size_t n = std::strlen(text) + 1;
        if (n > left_) NextBlock(n);
        char* copy = next_;
        std::memcpy(copy, text, n);
        next_ += n;
        left_ -= n;
        return copy;
    }
    // The next block made holds at least `bytes` (up to kLargestExpected); blocks kept by a reset
    // come first, and then no block is made larger than the growth rule says.
    void Expect(size_t bytes) { expected_ = spare_ ? 0 : std::min(bytes, kLargestExpected); }
    // Forgets every text; the blocks stay for the texts to come.
    void Reset()
    {
        while (used_) {
            Block* b = used_;
            used_ = b->next;
            b->next = spare_;
            spare_ = b;
        }
        next_ = nullptr;
        left_ = 0;
    }
    void Free()
    {
        Reset();
        while (spare_) {
            Block* next = spare_->next;
            MemoryManager_Free(spare_);
            spare_ = next;
        }
        lastBytes_ = 0;
    }

private:
    struct Block {
        Block* next;
        size_t bytes;  // text bytes after the header
    };
    static constexpr size_t kFirstBlockBytes = size_t{64} << 10;
    static constexpr size_t kLastBlockBytes = size_t{4} << 20;
    static constexpr size_t kLargestExpected = size_t{64} << 20;

    // Moves to a block with room for `atLeast` bytes: a spare one, else a new one.
    void NextBlock(size_t atLeast)
    {
        Block* b = spare_;
        if (b && b->bytes >= atLeast) {
            spare_ = b->next;
        } else {
            size_t bytes = lastBytes_ ? std::min(lastBytes_ * 2, kLastBlockBytes) : kFirstBlockBytes;
            bytes = std::max({bytes, atLeast, expected_});
            expected_ = 0;
            b = static_cast<Block*>(MemoryManager_Alloc(sizeof(Block) + bytes, kTag, __LINE__, false));
            b->bytes = bytes;
            lastBytes_ = bytes;
        }
        b->next = used_;
        used_ = b;
        next_ = reinterpret_cast<char*>(b + 1);
        left_ = b->bytes;
    }

    Block* used_ = nullptr;   // blocks holding texts, newest first
    Block* spare_ = nullptr;  // blocks kept by Reset
    char* next_ = nullptr;
    size_t left_ = 0;
    size_t lastBytes_ = 0;  // size of the newest block made
    size_t expected_ = 0;   // least size of the next block made
};

// A growable array of name texts, which it owns (in its arena); positions may be empty (null).
struct NameArray {
    char** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    TextArena texts;

    char* CopyText(const char* text) { return texts.Copy(text); }
    void Reserve(int32_t n)
    {
        if (n <= capacity) return;
        items = static_cast<char**>(MemoryManager_Realloc(items, sizeof(char*) * static_cast<size_t>(n), kArrayTag, __LINE__));
        for (int32_t i = capacity; i < n; ++i) items[i] = nullptr;
        capacity = n;
    }
    // Stores text at position p (growing the count to cover it).
    void Put(int32_t p, char* text)
    {
        if (p >= capacity) Reserve(capacity < 8 ? (p + 1 > 8 ? p + 1 : 8) : (p + 1 > capacity * 2 ? p + 1 : capacity * 2));
        items[p] = text;
        if (p >= count) count = p + 1;
    }
    int32_t Append(char* text)
    {
        Put(count, text);
        return count - 1;
    }
    int32_t FirstEmpty() const
    {
        for (int32_t i = 0; i < count; ++i)
            if (!items[i]) return i;
        return count;
    }
    int32_t IndexOf(const char* name) const
    {
        for (int32_t i = 0; i < count; ++i)
            if (items[i] && std::strcmp(items[i], name) == 0) return i;
        return -1;
    }
    const char* At(int32_t p) const { return (p >= 0 && p < count) ? items[p] : nullptr; }
    void Clear()
    {
        texts.Reset();
        if (items) std::memset(items, 0, sizeof(char*) * static_cast<size_t>(capacity));
        count = 0;
    }
    void Free()
    {
        Clear();
        texts.Free();
        MemoryManager_Free(items);
        items = nullptr;
        capacity = 0;
    }
};

struct Tables {
    NameArray globals;   // global-variable name list
    NameArray instance;  // instance-variable name array: position p is id 100000 + p
    NameArray flat;      // old-format flat list: position p is id 100000 + p
    NameArray mapKeys;   // copies made only for the name map (AddName)
    StrHashMap* map = nullptr;
    CodeLocals* locals = nullptr;
    int32_t localsCount = 0;
    bool newFormat = true;
    uint32_t epoch = 1;
    BuiltinVariableFindFn builtinFind = nullptr;
    BuiltinVariableNameFn builtinName = nullptr;
};
Tables g;

StrHashMap* Map()
{
    if (!g.map) {
        g.map = new StrHashMap(STRHASHMAP_INITIAL);
        g.map->Init();
    }
    return g.map;
}

void FreeMap()
{
    if (g.map) {
        g.map->Free();
        delete g.map;
        g.map = nullptr;
    }
    g.mapKeys.Clear();
}

int32_t BuiltinFind(const char* name) { return g.builtinFind ? g.builtinFind(name) : -1; }

void FreeLocals()
{
    for (int32_t i = 0; i < g.localsCount; ++i) {
        CodeLocals& l = g.locals[i];
        for (int32_t k = 0; k < l.count; ++k) MemoryManager_Free(l.names[k]);
        MemoryManager_Free(l.names);
        MemoryManager_Free(l.codeName);
    }
    MemoryManager_Free(g.locals);
    g.locals = nullptr;
    g.localsCount = 0;
}

}  // namespace

uint32_t Murmur3_32(const void* data, size_t length, uint32_t seed)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint32_t c1 = 0xcc9e2d51u, c2 = 0x1b873593u;
    uint32_t h = seed;
    const size_t blocks = length / 4;
    for (size_t i = 0; i < blocks; ++i) {
        uint32_t k;
        std::memcpy(&k, p + i * 4, 4);  // little-endian host
        k *= c1;
        k = (k << 15) | (k >> 17);
        k *= c2;
        h ^= k;
        h = (h << 13) | (h >> 19);
        h = h * 5 + 0xe6546b64u;
    }
    const uint8_t* tail = p + blocks * 4;
    uint32_t k = 0;
    switch (length & 3) {
        case 3: k ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
        case 2: k ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
        case 1:
            k ^= tail[0];
            k *= c1;
            k = (k << 15) | (k >> 17);
            k *= c2;
            h ^= k;
    }
    h ^= static_cast<uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

int32_t StrKeyHash::Hash(const char* key) { return HashMap_NonZeroHash(Murmur3_32(key, std::strlen(key), 0)); }
bool StrKeyEqual::operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }

void Code_Variable_SetBuiltinLookup(BuiltinVariableFindFn find, BuiltinVariableNameFn name)
{
    g.builtinFind = find;
    g.builtinName = name;
}

uint32_t Code_Variable_TablesEpoch() { return g.epoch; }

void Code_Variable_Init(int32_t globalCount, int32_t instanceCount, uint32_t)
{
    ++g.epoch;
    // Sized for the names to come, so that loading them never rehashes the map (each rehash
    // places every name again, at random places in a table far larger than the caches).
    const int64_t expected = int64_t{std::max(globalCount, 0)} + std::max(instanceCount, 0);
    const int32_t wanted = expected > STRHASHMAP_INITIAL / 2 ? static_cast<int32_t>(std::min<int64_t>(expected * 2, int64_t{1} << 30))
                                                             : STRHASHMAP_INITIAL;
    int32_t rounded = 1;
    while (rounded < wanted) rounded <<= 1;
    if (g.map && g.map->entries && g.map->capacity == rounded) {
        // The same size as before (a load's second pass starts the tables again): emptied in
        // place, rather than a new table of the same size in memory the program has not touched.
        g.map->Clear();
        g.mapKeys.Clear();
    } else {
        FreeMap();  // the map points into the name texts: drop it first
        g.map = new StrHashMap(wanted);
        g.map->Init();
    }
    g.globals.Clear();
    g.globals.Reserve(globalCount);
    g.instance.Clear();
    g.instance.Reserve(instanceCount);
    // Room for the names to come in one block, rather than a run of growing ones.
    constexpr size_t kBytesPerName = 16;
    g.globals.texts.Expect(static_cast<size_t>(std::max(globalCount, 0)) * kBytesPerName);
    g.instance.texts.Expect(static_cast<size_t>(std::max(instanceCount, 0)) * kBytesPerName);
}

void Code_Variable_Free()
{
    ++g.epoch;
    FreeMap();
    g.globals.Free();
    g.instance.Free();
    g.flat.Free();
    g.mapKeys.Free();
    FreeLocals();
}

void Code_Variable_SetNewFormat(bool newFormat) { g.newFormat = newFormat; }

void Code_Variable_PrefetchName(const char* name)
{
    if (!g.map || !g.map->entries) return;
    __builtin_prefetch(&g.map->entries[StrKeyHash::Hash(name) & g.map->mask]);
}

int32_t Code_Variable_LoadName(const char* name, int32_t)
{
    // A name already on the global-variable list is found through the map below: its slot
    // position is no variable id (it would name a built-in variable row).
    if (const StrHashMap::Entry* e = Map()->Find(name); e && e->value >= 0) return e->value;
    const int32_t builtin = BuiltinFind(name);
    if (builtin >= 0) return builtin;
    // The map's key is the instance list's own text, as in FindOrAdd: both are emptied together.
    char* copy = g.instance.CopyText(name);
    const int32_t p = g.instance.Append(copy);
    Map()->Insert(copy, VARIABLE_ID_FIRST + p);
    return VARIABLE_ID_FIRST + p;
}

int32_t Code_Variable_FindOrAdd(QZObjectBase*, const char* name)
{
    if (const StrHashMap::Entry* e = Map()->Find(name)) return e->value;
    const int32_t builtin = BuiltinFind(name);
    if (builtin >= 0) return builtin;
    char* copy = g.instance.CopyText(name);
    const int32_t p = g.instance.FirstEmpty();
    g.instance.Put(p, copy);
    Map()->Insert(copy, VARIABLE_ID_FIRST + p);
    return VARIABLE_ID_FIRST + p;
}

int32_t Code_Variable_FindOrAddLegacy(const char* name)
{
    const int32_t builtin = BuiltinFind(name);
    if (builtin >= 0) return builtin;
    const int32_t p = g.flat.IndexOf(name);
    if (p >= 0) return VARIABLE_ID_FIRST + p;
    return VARIABLE_ID_FIRST + g.flat.Append(g.flat.CopyText(name));
}

void Code_Variable_AddName(const char* name, int32_t id)
{
    ++g.epoch;  // a name may take another id: recent look-ups are forgotten
    char* key = g.mapKeys.CopyText(name);
    g.mapKeys.Append(key);
    Map()->Insert(key, id);
}

namespace {

// Recent look-ups by the address of the text looked up: scripts hand the same text over and over
// (a member name read every step), and its id is then found without hashing the text. A hit is
// confirmed against the map's own key text, which lives as long as the epoch, since the address
// may hold another text by now; every reset of the tables starts a new epoch.
struct RecentLookup {
    const char* name;
    const char* key;
    int32_t id;
    uint32_t epoch;
};
RecentLookup g_recent[256];

}  // namespace

int32_t Code_Variable_Find(const char* name)
{
    if (!g.map || !name) return -1;
    RecentLookup& r = g_recent[(reinterpret_cast<uintptr_t>(name) >> 4) & 255];
    if (r.name == name && r.epoch == g.epoch && std::strcmp(r.key, name) == 0) return r.id;
    const StrHashMap::Entry* e = g.map->Find(name);
    if (!e) return -1;
    r = RecentLookup{name, e->key, e->value, g.epoch};
    return e->value;
}

int32_t Code_Variable_FindMember(const char* name)
{
    const int32_t id = Code_Variable_Find(name);
    return id >= 0 || !name ? id : BuiltinFind(name);
}

int32_t Code_Variable_FindForObject(QZObjectBase*, const char* name) { return Code_Variable_Find(name); }

const char* Code_Variable_GetName(QZObjectBase*, int32_t id)
{
    if (id < VARIABLE_ID_FIRST) {
        const char* name = g.builtinName ? g.builtinName(id) : nullptr;
        return name ? name : "<unknown built-in variable>";
    }
    const NameArray& names = g.newFormat ? g.instance : g.flat;
    const char* name = names.At(id - VARIABLE_ID_FIRST);
    return name ? name : "<unknown variable>";
}

int32_t Code_Variable_NameCount() { return (g.newFormat ? g.instance : g.flat).count; }

const char* Code_Variable_NameAt(int32_t position) { return (g.newFormat ? g.instance : g.flat).At(position); }

int32_t Code_Variable_FindByKind(const char* name, int32_t kind)
{
    const int32_t builtin = BuiltinFind(name);
    if (builtin >= 0) return builtin;
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4) return Code_Variable_Find(name);
    return -1;
}

int32_t Code_Variable_AddGlobalName(const char* name)
{
    const int32_t slot = g.globals.FirstEmpty();
    g.globals.Put(slot, g.globals.CopyText(name));
    return slot;
}

int32_t Code_Variable_GlobalCount() { return g.globals.count; }
const char* Code_Variable_GlobalName(int32_t slot) { return g.globals.At(slot); }

namespace {

// Bounds-checked little-endian reader over the locals table.
struct Cursor {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool ok = true;

    uint32_t U32()
    {
        if (!ok || pos > size || size - pos < 4) {
            ok = false;
            return 0;
        }
        const uint32_t v = static_cast<uint32_t>(data[pos]) | static_cast<uint32_t>(data[pos + 1]) << 8 |
                           static_cast<uint32_t>(data[pos + 2]) << 16 | static_cast<uint32_t>(data[pos + 3]) << 24;
        pos += 4;
        return v;
    }
};

// The NUL-terminated text at a file offset, or null when it does not end inside the image.
const char* TextAt(const uint8_t* image, size_t imageSize, uint32_t offset)
{
    if (offset >= imageSize) return nullptr;
    const void* nul = std::memchr(image + offset, 0, imageSize - offset);
    return nul ? reinterpret_cast<const char*>(image + offset) : nullptr;
}

}  // namespace

bool Code_Variable_LoadLocals(const uint8_t* table, size_t tableSize, const uint8_t* image, size_t imageSize)
{
    Cursor c{table, tableSize};
    const uint32_t count = c.U32();
    // Each entry takes at least 8 bytes: reject counts the table cannot hold before allocating.
    if (!c.ok || count > (tableSize - 4) / 8) return false;
    CodeLocals* entries = static_cast<CodeLocals*>(MemoryManager_Alloc(sizeof(CodeLocals) * (count ? count : 1), kTag, __LINE__, true));
    uint32_t made = 0;
    bool ok = true;
    for (; made < count && ok; ++made) {
        CodeLocals& l = entries[made];
        const uint32_t n = c.U32();
        const char* codeName = TextAt(image, imageSize, c.U32());
        if (!c.ok || !codeName || n > (tableSize - c.pos) / 8) {
            ok = false;
            break;
        }
        l.codeName = CopyText(codeName);
        l.names = static_cast<char**>(MemoryManager_Alloc(sizeof(char*) * (n ? n : 1), kTag, __LINE__, true));
        for (uint32_t k = 0; k < n; ++k) {
            c.U32();  // local index: positions follow the table order
            const char* local = TextAt(image, imageSize, c.U32());
            if (!c.ok || !local) {
                ok = false;
                break;
            }
            l.names[k] = CopyText(local);
            l.count = static_cast<int32_t>(k + 1);
        }
    }
    if (!ok) {
        // Keep nothing of a bad table.
        for (uint32_t i = 0; i <= made && i < count; ++i) {
            CodeLocals& l = entries[i];
            for (int32_t k = 0; k < l.count; ++k) MemoryManager_Free(l.names[k]);
            MemoryManager_Free(l.names);
            MemoryManager_Free(l.codeName);
        }
        MemoryManager_Free(entries);
        return false;
    }
    FreeLocals();
    g.locals = entries;
    g.localsCount = static_cast<int32_t>(count);
    return true;
}

const CodeLocals* Code_Variable_FindLocals(const char* codeName)
{
    for (int32_t i = 0; i < g.localsCount; ++i)
        if (std::strcmp(g.locals[i].codeName, codeName) == 0) return &g.locals[i];
    return nullptr;
}
