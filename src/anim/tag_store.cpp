// The asset tag store.
#include "anim/tag_store.h"

#include <algorithm>

TagStore g_Tags;

namespace {

constexpr int32_t kLastAssetKind = 13;

bool CanCarryTags(TaggedAsset a) { return a.index >= 0 && a.kind >= 0 && a.kind <= kLastAssetKind; }

TagStore::Entry* Find(TaggedAsset a)
{
    for (TagStore::Entry& e : g_Tags.entries)
        if (e.asset.kind == a.kind && e.asset.index == a.index) return &e;
    return nullptr;
}

bool Contains(const std::vector<std::string>& list, const std::string& tag)
{
    return std::find(list.begin(), list.end(), tag) != list.end();
}

}  // namespace

void Tags_Reset() { g_Tags.entries.clear(); }

bool Tags_Add(TaggedAsset asset, const std::vector<std::string>& tags)
{
    if (!CanCarryTags(asset)) return false;
    TagStore::Entry* e = Find(asset);
    if (!e) e = &g_Tags.entries.emplace_back(TagStore::Entry{asset, {}});
    for (const std::string& tag : tags)
        if (!Contains(e->tags, tag)) e->tags.push_back(tag);
    return true;
}

bool Tags_Remove(TaggedAsset asset, const std::vector<std::string>& tags)
{
    if (!CanCarryTags(asset)) return false;
    if (TagStore::Entry* e = Find(asset)) {
        std::erase_if(e->tags, [&](const std::string& t) { return Contains(tags, t); });
    }
    return true;
}

bool Tags_Has(TaggedAsset asset, const std::vector<std::string>& tags, bool matchAll)
{
    const TagStore::Entry* e = Find(asset);
    const auto has = [&](const std::string& t) { return e && Contains(e->tags, t); };
    return matchAll ? std::all_of(tags.begin(), tags.end(), has) : std::any_of(tags.begin(), tags.end(), has);
}

bool Tags_Clear(TaggedAsset asset)
{
    TagStore::Entry* e = Find(asset);
    if (!e || e->tags.empty()) return false;
    e->tags.clear();
    return true;
}

std::vector<std::string> Tags_Get(TaggedAsset asset)
{
    const TagStore::Entry* e = Find(asset);
    return e ? e->tags : std::vector<std::string>{};
}

std::vector<TaggedAsset> Tags_FindAssets(const std::vector<std::string>& tags, int32_t kind)
{
    std::vector<TaggedAsset> found;
    for (const TagStore::Entry& e : g_Tags.entries) {
        if (kind >= 0 && e.asset.kind != kind) continue;
        if (std::any_of(tags.begin(), tags.end(), [&](const std::string& t) { return Contains(e.tags, t); })) found.push_back(e.asset);
    }
    return found;
}
