#pragma once
// Reading back the ds maps the runner builds (asynchronous events and the like).
#include <cmath>
#include <cstdint>
#include <string>

#include "core/ref_string.h"
#include "core/rvalue.h"
#include "data/ds_map.h"
#include "data/ds_native.h"

// The real entry of a map; NaN when the map or the key is missing.
inline double Test_MapReal(int32_t map, const char* key)
{
    CDS_Map* m = DsMap_Get(map);
    if (!m) return NAN;
    RValue k;
    RValue_InitUnset(&k);
    RValue_SetString(&k, key);
    const DsMapNode* node = m->Find(&k);
    RValue_Free(&k);
    return node ? node->value.real : NAN;
}

// The text entry of a map; "" when the map or the key is missing or the value is not a text.
inline std::string Test_MapString(int32_t map, const char* key)
{
    CDS_Map* m = DsMap_Get(map);
    if (!m) return "";
    RValue k;
    RValue_InitUnset(&k);
    RValue_SetString(&k, key);
    const DsMapNode* node = m->Find(&k);
    RValue_Free(&k);
    if (!node || RValue_GetKind(&node->value) != KIND_STRING || !node->value.str) return "";
    return RefString_Text(node->value.str);
}
