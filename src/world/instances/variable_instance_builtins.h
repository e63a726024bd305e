#pragma once
// The instance forms of the variable built-ins: variable_instance_exists, variable_instance_get,
// variable_instance_set, variable_instance_get_names and variable_instance_names_count.
void VariableInstance_RegisterBuiltins();
