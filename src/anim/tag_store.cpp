// The asset tag manager: interned tag texts, the asset-tag table, and the "TAGS" chunk.
#include "anim/tag_store.h"

#include <algorithm>

#include "anim/anim_chunk.h"
#include "core/console.h"

// Tags are interned and compared by pointer: texts become elements of g_Tags.names, and an asset's
// entry lists the addresses of those elements. A query first turns its texts into such pointers
// without creating any, then looks for them in the entry found under the packed asset key, or in
// every used slot when it asks by tag. The asset table must be initialised before anything is
// inserted, which Assets() does on demand, while lookups treat an uninitialised table as empty.
// Entries are raw pointers owned by the table, so whatever drops or replaces a slot must delete
// them.
TagState g_Tags;

namespace {

// The asset table made on first use (a game without a "TAGS" chunk has none until a script adds
// a tag).
HashMap& Assets()
{
    if (!g_Tags.made) {
        g_Tags.assets.Init(128);
        g_Tags.made = true;
    }
    return g_Tags.assets;
}

TagEntry* Find(int32_t index, int32_t kind)
{
    if (!g_Tags.made) return nullptr;
    const auto* e = g_Tags.assets.Find(static_cast<int32_t>(TagManager::AssetKey(index, kind)));
    return e ? static_cast<TagEntry*>(e->value) : nullptr;
}

// Comparing pointers is enough because both sides come from the same name set.
bool Holds(const TagEntry& entry, TagText tag) { return std::find(entry.tags.begin(), entry.tags.end(), tag) != entry.tags.end(); }

void FreeAssets()
{
    if (!g_Tags.made) return;
    // The table does not know the type of its values, so the entries are deleted slot by slot
    // before its storage goes. A hash above 0 marks a used slot.
    for (int32_t i = 0; i < g_Tags.assets.capacity; ++i)
        if (g_Tags.assets.entries[i].hash > 0) delete static_cast<TagEntry*>(g_Tags.assets.entries[i].value);
    g_Tags.assets.Free();
    g_Tags.made = false;
}

// emplace answers the existing element when the text is known. Element addresses in an
// unordered_set survive rehashing, so the pointer holds until the names are cleared.
TagText Intern(const char* text) { return &*g_Tags.names.emplace(text).first; }

}  // namespace

uint32_t TagManager::AssetKey(int32_t index, int32_t kind)
{
    // Kind 1, index 5 gives 0x01000005. Only the low 24 bits of the index fit, so -1 would turn
    // into 0xFFFFFF; that is why the changing calls refuse negative indices first.
    return static_cast<uint32_t>(kind) << 24 | (static_cast<uint32_t>(index) & 0xFFFFFFu);
}

std::vector<TagText> TagManager::InternTags(const std::vector<std::string>& texts, bool create)
{
    // The result can be shorter than the input but keeps its order and repeats: a known text given
    // twice yields the same pointer twice.
    std::vector<TagText> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) {
        auto it = g_Tags.names.find(text);
        if (it != g_Tags.names.end()) out.push_back(&*it);
        else if (create && !text.empty()) out.push_back(&*g_Tags.names.insert(text).first);
    }
    return out;
}

bool TagManager::AddTags(int32_t index, int32_t kind, const std::vector<std::string>& texts)
{
    if (index < 0) return false;
    TagEntry* entry = Find(index, kind);
    if (!entry) {
        entry = new TagEntry();
        Assets().Insert(static_cast<int32_t>(AssetKey(index, kind)), entry);
    }
    bool added = false;
    for (TagText tag : InternTags(texts, true)) {
        // Tags pushed earlier in this loop count too, so a text repeated in one call is added
        // once.
        if (Holds(*entry, tag)) continue;
        entry->tags.push_back(tag);
        added = true;
    }
    return added;
}

bool TagManager::HasTags(int32_t index, int32_t kind, const std::vector<std::string>& texts, bool all)
{
    const TagEntry* entry = Find(index, kind);
    if (!entry) return false;
    const std::vector<TagText> tags = InternTags(texts, false);
    const auto held = [&](TagText t) { return Holds(*entry, t); };
    // Unknown texts are missing from tags, so the size check catches them: asking for two texts of
    // which one is unknown compares 1 with 2 and fails.
    if (all) return tags.size() == texts.size() && std::all_of(tags.begin(), tags.end(), held);
    return std::any_of(tags.begin(), tags.end(), held);
}

bool TagManager::RemoveTags(int32_t index, int32_t kind, const std::vector<std::string>& texts)
{
    if (index < 0) return false;
    TagEntry* entry = Find(index, kind);
    if (!entry) return false;
    bool removed = false;
    for (TagText tag : InternTags(texts, false)) {
        auto it = std::find(entry->tags.begin(), entry->tags.end(), tag);
        if (it == entry->tags.end()) continue;
        *it = entry->tags.back();
        // The last tag has been copied over the removed one, so order is not kept: removing a from
        // a, b, c leaves c, b.
        entry->tags.pop_back();
        removed = true;
    }
    return removed;
}

bool TagManager::ClearTags(int32_t index, int32_t kind)
{
    if (index < 0) return false;
    TagEntry* entry = Find(index, kind);
    if (!entry) return false;
    // The entry itself stays in the table, so later calls still find it, now with no tags.
    entry->tags.clear();
    return true;
}

const TagEntry* TagManager::GetTags(int32_t index, int32_t kind) { return Find(index, kind); }

std::vector<TaggedAsset> TagManager::GetAssets(const std::vector<std::string>& texts, int32_t kind)
{
    std::vector<TaggedAsset> found;
    const std::vector<TagText> tags = InternTags(texts, false);
    // The loop below walks the slots directly, and after a reset that storage has been freed, so
    // the made flag has to be tested first.
    if (tags.empty() || !g_Tags.made) return found;
    for (int32_t i = 0; i < g_Tags.assets.capacity; ++i) {
        const auto& slot = g_Tags.assets.entries[i];
        if (slot.hash <= 0) continue;
        // Unsigned before the shift, so that a kind of 128 or more does not come out negative.
        const auto key = static_cast<uint32_t>(slot.key);
        const TaggedAsset asset{static_cast<int32_t>(key >> 24), static_cast<int32_t>(key & 0xFFFFFFu)};
        if (kind != -1 && asset.kind != kind) continue;
        const auto* entry = static_cast<const TagEntry*>(slot.value);
        if (std::any_of(tags.begin(), tags.end(), [&](TagText t) { return Holds(*entry, t); })) found.push_back(asset);
    }
    return found;
}

bool TagManager::LoadChunk(GameFileCursor chunk)
{
    // Tags from an earlier load or from scripts are dropped, even when the version is then
    // refused.
    Tags_Reset();
    Assets();
    const int32_t version = chunk.I32();
    if (!chunk.Ok()) return false;
    if (version != kTagsChunkVersion) {
        DebugConsole->Output("unknown TAGS_VERSION:%d expected:%d\n", version, kTagsChunkVersion);
        return false;
    }
    const uint32_t tagCount = chunk.U32();
    for (uint32_t i = 0; i < tagCount && chunk.Ok(); ++i)
        if (const char* text = chunk.String()) Intern(text);
    GameFileOffsetList records = chunk.OffsetList();
    for (uint32_t i = 0; i < records.Count() && chunk.Ok(); ++i) {
        GameFileCursor record = records.RecordInFile(i);
        const uint32_t key = record.U32();
        const uint32_t n = record.U32();
        auto* entry = new TagEntry();
        for (uint32_t k = 0; k < n && record.Ok(); ++k)
            if (const char* text = record.String())
                if (TagText tag = Intern(text); !Holds(*entry, tag)) entry->tags.push_back(tag);
        // The half-read entry is not in the table yet, so nothing else would delete it. Records
        // entered before it stay.
        if (!record.Ok()) {
            delete entry;
            return false;
        }
        // When two records share a key the later one wins; the earlier entry is deleted here
        // because the table holds only a raw pointer to it.
        if (auto* old = g_Tags.assets.Find(static_cast<int32_t>(key))) delete static_cast<TagEntry*>(old->value);
        g_Tags.assets.Insert(static_cast<int32_t>(key), entry);
    }
    return chunk.Ok();
}

void Tags_Reset()
{
    // Both tables go together: an entry that outlived the names would hold dangling pointers.
    FreeAssets();
    g_Tags.names.clear();
}

bool Tags_LoadChunk(GameFileCursor chunk) { return TagManager::LoadChunk(chunk); }
