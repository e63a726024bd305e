// The function index a method value stands for when a method is kept as a number.
#include "script/method_index.h"

#include "core/object.h"
#include "core/rvalue.h"
#include "script/builtins.h"
#include "script/code_link.h"

// Finds the number of a method value by comparing it with the script table or, for a native
// routine, with the built-in rows. The kind checks come first because the cast relies on them. A
// script method without a match ends at -1 and never reaches the built-in rows.
int32_t Method_GetFunctionIndex(const RValue* value)
{
    if (!value || RValue_GetKind(value) != KIND_OBJECT || !value->obj || value->obj->objectKind != OBJKIND_METHOD) return -1;
    const auto* method = static_cast<const CScriptRef*>(value->obj);
    if (method->script || method->compiledFunction) {
        for (int32_t i = Script_Count() - 1; i >= 0; --i) {
            const CScript* s = Script_Get(i);
            if (!s) continue;
            const CodeLinkEntry* entry = s->GetLinkEntry();
            // Without the null test, a method holding just a record would match an entry whose
            // script is null.
            if (s == method->script || (method->compiledFunction && entry && entry->script == method->compiledFunction))
                return SCRIPT_ID_FIRST + i;
        }
        return -1;
    }
    if (method->nativeRoutine) {
        for (int32_t i = Code_Function_Count() - 1; i >= 0; --i) {
            BuiltinRoutine routine = nullptr;
            if (Code_Function_GetRow(i, nullptr, &routine, nullptr) && routine == method->nativeRoutine) return i;
        }
    }
    return -1;
}
