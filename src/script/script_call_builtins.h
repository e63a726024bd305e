#pragma once
// Calling a built-in or script chosen at run time: script_execute, script_execute_ext,
// script_exists and script_get_name (registered by the resource family). An index below the
// built-in count names a built-in row; 100000 plus a script index names a script.
#include "script/builtins.h"  // BuiltinFunction_t

BuiltinFunction_t F_ScriptExecute, F_ScriptExecuteExt, F_ScriptExists, F_ScriptGetName;
