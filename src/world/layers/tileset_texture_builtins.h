#pragma once
// tileset_get_uvs and tileset_get_texture: the texture page entry of a tileset's background, as
// its eight texture coordinates (texture_get_uvs of the entry) or as a pointer value that the
// texture built-ins accept. An unknown tileset reports "Trying to get texture from non-existing
// background.".
#include "script/builtins.h"

BuiltinFunction_t F_TilesetGetUvs, F_TilesetGetTexture;
