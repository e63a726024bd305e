// The name records of the compiled game and the tables the link hands over.
#include "game/code/names.h"

namespace game {

// Turns the one list in names.inc into storage, lookup tables and a count by including it again
// under different macro meanings. The first pass defines the records, and later passes take their
// addresses, so an entry added to the list reaches its table with no edit here. The runner writes
// resolved numbers into the records through those tables, and ResetNames walks the same tables to
// put the starting values back.
#define ORV_GLOBAL(name) CodeLinkVariable v_##name{#name, -1};
#define ORV_VAR(name) CodeLinkVariable v_##name{#name, -1};
#define ORV_BUILTIN(name) CodeLinkFunction fn_##name{#name, 0};
// The record's symbol comes from id while the name it carries is text, so the two may differ.
#define ORV_BUILTIN_NAMED(id, text) CodeLinkFunction fn_##id{text, 0};
#include "game/code/names.inc"
#undef ORV_GLOBAL
#undef ORV_VAR
#undef ORV_BUILTIN
#undef ORV_BUILTIN_NAMED

namespace {

// Globals first: the runner enters the first GlobalNameCount names as the global object's.
CodeLinkVariable* g_variables[] = {
#define ORV_GLOBAL(name) &v_##name,
#define ORV_VAR(name)
#define ORV_BUILTIN(name)
#define ORV_BUILTIN_NAMED(id, text)
#include "game/code/names.inc"
#undef ORV_GLOBAL
#undef ORV_VAR
#define ORV_GLOBAL(name)
#define ORV_VAR(name) &v_##name,
#include "game/code/names.inc"
#undef ORV_GLOBAL
#undef ORV_VAR
#undef ORV_BUILTIN
#undef ORV_BUILTIN_NAMED
    nullptr};

// Each global entry adds one to the leading 0: three of them expand to 0 +1 +1 +1, which is 3.
constexpr int32_t kGlobalCount = 0
#define ORV_GLOBAL(name) +1
#define ORV_VAR(name)
#define ORV_BUILTIN(name)
#define ORV_BUILTIN_NAMED(id, text)
#include "game/code/names.inc"
#undef ORV_GLOBAL
#undef ORV_VAR
#undef ORV_BUILTIN
#undef ORV_BUILTIN_NAMED
    ;

CodeLinkFunction* g_functions[] = {
#define ORV_GLOBAL(name)
#define ORV_VAR(name)
#define ORV_BUILTIN(name) &fn_##name,
#define ORV_BUILTIN_NAMED(id, text) &fn_##id,
#include "game/code/names.inc"
#undef ORV_GLOBAL
#undef ORV_VAR
#undef ORV_BUILTIN
#undef ORV_BUILTIN_NAMED
    nullptr};

}  // namespace

CodeLinkVariable** LinkVariables() { return g_variables; }
CodeLinkFunction** LinkFunctions() { return g_functions; }
int32_t GlobalNameCount() { return kGlobalCount; }

// Both loops stop at the closing nullptr, and the values must match the initializers in the record
// macros above.
void ResetNames()
{
    for (CodeLinkVariable** v = g_variables; *v; ++v) (*v)->id = -1;
    for (CodeLinkFunction** f = g_functions; *f; ++f) (*f)->index = 0;
}

}  // namespace game
