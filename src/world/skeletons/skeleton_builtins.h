#pragma once
// The skeleton_* and draw_skeleton* built-ins, registered by the graphics family in its order.
#include <span>

#include "script/builtins.h"

std::span<const BuiltinRow> World_SkeletonBuiltinRows();
