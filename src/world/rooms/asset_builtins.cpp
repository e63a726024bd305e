// The asset built-ins: asset_get_index and asset_get_type, and the asset-tag built-ins over the tag
// manager.
#include <string>
#include <vector>

#include "anim/tag_store.h"
#include "core/array.h"
#include "core/console.h"
#include "core/ref_string.h"
#include "script/arguments.h"
#include "script/error.h"
#include "world/rooms/asset.h"
#include "world/rooms/asset_builtins.h"

namespace {

// The texts of a tag argument: one string, or the string elements of an array (others skipped).
// False, with a line on the debug console, for anything else.
bool TagNames_Read(int argc, const RValue* args, int n, const char* name, std::vector<std::string>& out)
{
    const RValue* v = n < argc ? &args[n] : nullptr;
    const uint32_t kind = v ? RValue_GetKind(v) : KIND_UNDEFINED;
    if (kind == KIND_STRING) {
        out.emplace_back(RValue_GetCString(v));
        return true;
    }
    if (kind == KIND_ARRAY && v->arr) {
        for (int32_t i = 0; i < v->arr->length; ++i)
            if (RValue_GetKind(&v->arr->items[i]) == KIND_STRING) out.emplace_back(RValue_GetCString(&v->arr->items[i]));
        return true;
    }
    if (kind == KIND_ARRAY) DebugConsole->Output("%s: array parameter %d invalid\n", name, n + 1);
    else DebugConsole->Output("%s: parameter %d should be string or array of strings\n", name, n + 1);
    return false;
}

// The messages of one asset-tag built-in.
struct TagCall {
    const char* name;  // as its messages name it ("asset_has_tag" for asset_has_tags)
    int minArgs;
    int maxArgs;
    int kindArg;  // the argument that gives the kind of an asset given by index
};

// Steps 1 and 2 of every asset-tag built-in: the count, then the asset (by name, or by index with
// its kind argument). False after a report.
bool ReadTaggedAsset(const TagCall& call, int argc, RValue* args, TaggedAsset* asset)
{
    if (argc < call.minArgs || argc > call.maxArgs) {
        Error_Report("%s() - wrong number of arguments", call.name);
        return false;
    }
    if (RValue_GetKind(&args[0]) == KIND_STRING) {
        int32_t kind = ASSET_NONE;
        asset->index = Asset_FindByName(RValue_GetCString(&args[0]), &kind);
        asset->kind = asset->index >= 0 ? kind : ASSET_NONE;
        return true;
    }
    asset->index = Arg_GetInt32(argc, args, 0);
    if (argc <= call.kindArg) {
        Error_Report("%s() - asset type argument is required", call.name);
        return false;
    }
    asset->kind = Arg_GetInt32(argc, args, call.kindArg);
    return true;
}

constexpr TagCall kAddTags{"asset_add_tags", 2, 3, 2};
constexpr TagCall kRemoveTags{"asset_remove_tags", 2, 3, 2};
constexpr TagCall kHasTags{"asset_has_tag", 2, 3, 2};
constexpr TagCall kHasAnyTag{"asset_has_any_tag", 2, 3, 2};
constexpr TagCall kClearTags{"asset_clear_tags", 1, 2, 1};
constexpr TagCall kGetTags{"asset_get_tags", 1, 2, 1};

// The shared body of the four built-ins that take (asset, tags, [kind]) and answer 1 or 0.
template <class Ask>
void TagQuery(RValue& result, int argc, RValue* args, const TagCall& call, Ask ask)
{
    RValue_FromReal(&result, 0.0);
    TaggedAsset asset{};
    if (!ReadTaggedAsset(call, argc, args, &asset)) return;
    std::vector<std::string> tags;
    if (!TagNames_Read(argc, args, 1, call.name, tags)) return;
    result.real = ask(asset, tags) ? 1.0 : 0.0;
}

// result becomes a new array of strings.
void SetStringArray(RValue& result, const std::vector<std::string>& texts)
{
    RValue_SetNewArray(&result, g_pCurrentSelf);
    RefDynamicArrayOfRValue* a = result.arr;
    a->Resize(static_cast<int32_t>(texts.size()));
    for (size_t k = 0; k < texts.size(); ++k) RValue_InitString(&a->items[k], texts[k].c_str());
}

// The start of tag_get_asset_ids and tag_get_assets: the result is a new array made first, then the
// count and the tags are read. False after a report or an unreadable tag argument.
bool ReadTagList(RValue& result, int argc, RValue* args, int count, const char* name, std::vector<std::string>& tags)
{
    RValue_SetNewArray(&result, g_pCurrentSelf);
    if (argc != count) {
        Error_Report("%s() - wrong number of arguments", name);
        return false;
    }
    return TagNames_Read(argc, args, 0, name, tags);
}

}  // namespace

void F_AssetGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Asset_GetIndex(Arg_GetString(argc, args, 0), &result);
}

void F_AssetGetType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t kind = ASSET_NONE;
    Asset_FindByName(Arg_GetString(argc, args, 0), &kind);
    RValue_FromReal(&result, kind);
}

void F_AssetAddTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TagQuery(result, argc, args, kAddTags,
             [](TaggedAsset a, const std::vector<std::string>& t) { return TagManager::AddTags(a.index, a.kind, t); });
}

void F_AssetRemoveTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TagQuery(result, argc, args, kRemoveTags,
             [](TaggedAsset a, const std::vector<std::string>& t) { return TagManager::RemoveTags(a.index, a.kind, t); });
}

void F_AssetHasTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TagQuery(result, argc, args, kHasTags,
             [](TaggedAsset a, const std::vector<std::string>& t) { return TagManager::HasTags(a.index, a.kind, t, true); });
}

void F_AssetHasAnyTag(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TagQuery(result, argc, args, kHasAnyTag,
             [](TaggedAsset a, const std::vector<std::string>& t) { return TagManager::HasTags(a.index, a.kind, t, false); });
}

void F_AssetClearTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, 0.0);
    TaggedAsset asset{};
    if (ReadTaggedAsset(kClearTags, argc, args, &asset)) result.real = TagManager::ClearTags(asset.index, asset.kind) ? 1.0 : 0.0;
}

void F_AssetGetTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetStringArray(result, {});
    TaggedAsset asset{};
    if (!ReadTaggedAsset(kGetTags, argc, args, &asset)) return;
    std::vector<std::string> texts;
    if (const TagEntry* entry = TagManager::GetTags(asset.index, asset.kind))
        for (TagText tag : entry->tags) texts.push_back(*tag);
    SetStringArray(result, texts);
}

void F_TagGetAssetIds(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::vector<std::string> tags;
    if (!ReadTagList(result, argc, args, 2, "tag_get_asset_ids", tags)) return;
    const std::vector<TaggedAsset> found = TagManager::GetAssets(tags, Arg_GetInt32(argc, args, 1));
    RefDynamicArrayOfRValue* a = result.arr;
    a->Resize(static_cast<int32_t>(found.size()));
    for (size_t k = 0; k < found.size(); ++k) RValue_FromReal(&a->items[k], found[k].index);
}

void F_TagGetAssets(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::vector<std::string> tags;
    if (!ReadTagList(result, argc, args, 1, "tag_get_assets", tags)) return;
    std::vector<std::string> names;
    for (const TaggedAsset& asset : TagManager::GetAssets(tags, -1))
        if (const char* name = Asset_GetName(asset.index, asset.kind)) names.emplace_back(name);
    SetStringArray(result, names);
}
