// The instance forms of the variable built-ins: the routines of the struct forms, which take either
// an instance or a struct as their target.
#include "script/builtins.h"
#include "script/struct_builtins.h"
#include "world/instances/variable_instance_builtins.h"

void VariableInstance_RegisterBuiltins()
{
    Code_Function_Add("variable_instance_exists", F_VariableStructExists, 2, false);
    Code_Function_Add("variable_instance_get", F_VariableStructGet, 2, false);
    Code_Function_Add("variable_instance_set", F_VariableStructSet, 3, false);
    Code_Function_Add("variable_instance_get_names", F_VariableStructGetNames, 1, false);
    Code_Function_Add("variable_instance_names_count", F_VariableStructNamesCount, 1, false);
}
