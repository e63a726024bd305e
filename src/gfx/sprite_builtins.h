#pragma once
// The sprite built-ins (sprite_*): their rows, which the resource and graphics registrations take
// by name in their fixed orders.
#include <span>

#include "script/builtins.h"  // BuiltinRow

std::span<const BuiltinRow> GR_SpriteBuiltinRows();
