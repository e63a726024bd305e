#pragma once
// The asset built-ins (registered by Resource_RegisterFunctions): asset_get_index, asset_get_type
// and the asset-tag built-ins. An asset is given by name (its kind found with it) or by index with
// a kind argument.
#include "script/builtins.h"  // BuiltinFunction_t

BuiltinFunction_t F_AssetGetIndex, F_AssetGetType, F_AssetAddTags, F_AssetRemoveTags, F_AssetHasTags, F_AssetHasAnyTag, F_AssetClearTags,
    F_AssetGetTags, F_TagGetAssetIds, F_TagGetAssets;

// The resource family's registration ("Resource.." stage): sprite, texture, font, script-call,
// path, timeline, object, room, asset, sequence, animation-curve, effect and tag rows in their fixed
// order. The groups of the newer data format are registered only when `newFormat` is set, so
// without it the later rows take lower indices.
void Resource_RegisterFunctions(bool newFormat);
