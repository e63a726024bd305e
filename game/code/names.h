#pragma once
// The names the compiled game uses: variables (`v_<name>`) and built-in functions
// (`fn_<name>`), one record each, listed once in names.inc. The link hands the records to the
// runner, which resolves every name once at load and stores the id or the built-in row back into
// the record; game code then reaches variables and built-ins through those numbers.
#include "script/code_link.h"

namespace game {

#define ORV_GLOBAL(name) extern CodeLinkVariable v_##name;
#define ORV_VAR(name) extern CodeLinkVariable v_##name;
#define ORV_BUILTIN(name) extern CodeLinkFunction fn_##name;
#define ORV_BUILTIN_NAMED(id, text) extern CodeLinkFunction fn_##id;
#include "game/code/names.inc"
#undef ORV_GLOBAL
#undef ORV_VAR
#undef ORV_BUILTIN
#undef ORV_BUILTIN_NAMED

// The link's tables, null-terminated: every variable record (the global ones first) and every
// built-in record. GlobalNameCount is the number of global records at the head of Variables.
CodeLinkVariable** LinkVariables();
CodeLinkFunction** LinkFunctions();
int32_t GlobalNameCount();
// The build's values of the records (ids -1, rows 0), before the runner resolves them.
void ResetNames();

}  // namespace game
