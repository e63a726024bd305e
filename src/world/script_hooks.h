#pragma once
// What the instance layer gives the script runtime: how its built-ins reach instances through an
// instance specifier (script/instance_targets.h), and the instance forms of the variable built-ins.

// Installs the instance targets of the runtime's built-ins. Start-up runs it (through
// VariableInstance_RegisterBuiltins) before any script code.
void World_InstallScriptHooks();

// variable_instance_exists, variable_instance_get, variable_instance_set,
// variable_instance_get_names, variable_instance_names_count; installs the hooks above too.
void VariableInstance_RegisterBuiltins();
