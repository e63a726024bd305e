#pragma once
// The texture built-ins: texture_is_ready, texture_prefetch and texture_flush (a texture id, or a
// string naming a texture group: every texture of the group), the texturegroup_* lists, loading,
// unloading, status and mode, and texture_debug_messages, whose level makes the renderer print a
// line when a texture becomes resident ("unpacked") or stops being resident ("flushed"): for a
// texture of a group at level 1 and above, for one of no group only above 1. Unknown group names
// give "<built-in>(): Texture group %s not found\n" on the debug console, not a script error.
#include <span>

#include "script/builtins.h"

struct D3DTexture;

std::span<const BuiltinRow> GR_TextureBuiltinRows();
void GR_Texture_LogUnpacked(const D3DTexture* texture);
void GR_Texture_LogFlushed(const D3DTexture* texture);
void GR_TextureBuiltins_Reset();
