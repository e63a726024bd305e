#pragma once
// The effect and layer-effect built-ins (fx_create, fx_get_name, fx_get_parameter_names,
// fx_get_parameter, fx_get_parameters, fx_get_single_layer, fx_set_parameter, fx_set_parameters,
// fx_set_single_layer, layer_set_fx, layer_get_fx, layer_clear_fx, layer_enable_fx,
// layer_fx_is_enabled), registered by the resource family in games of the newer format. Argument
// counts are checked first, then the FX object, then the layer; a layer that is not found makes the
// call do nothing.
#include <span>

#include "script/builtins.h"

std::span<const BuiltinRow> Effect_BuiltinRows();
