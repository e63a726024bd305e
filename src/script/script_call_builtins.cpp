// script_execute and its kin: calls of built-ins and scripts by index, and their names.
#include <cstring>
#include <vector>

#include "core/array.h"
#include "core/ref_string.h"
#include "core/value_convert.h"
#include "script/arguments.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/script_call_builtins.h"

namespace {

// Runs a function picked by number at run time and reports names for such numbers. Both execute
// built-ins reduce their arguments to an index and a run of values, copy those values into a guard
// that releases them on return, and pass them to one dispatcher that tells built-in rows from
// scripts by range. The name lookup uses the same split of the index range, but also accepts a
// method object, whose name it stores on first use.
constexpr const char* kScriptPrefix = "mvl_Script_";

// Calls built-in row or script `index` with n values (counted copies the caller owns; a bytecode
// script releases them itself). The callee's result replaces result.
void CallByIndex(RValue& result, CInstance* self, CInstance* other, int32_t index, int n, RValue* values)
{
    // The row count is tested as well, so an index between the last row and FUNCTION_ID_SCRIPT
    // reaches the error below instead of reading past the table.
    if (index >= 0 && index < FUNCTION_ID_SCRIPT && index < Code_Function_Count()) {
        Code_Function_Call(index, result, self, other, n, values);
        return;
    }
    if (index >= FUNCTION_ID_SCRIPT && Script_Exists(index - FUNCTION_ID_SCRIPT)) {
        RValue called;
        // The callee starts from an undefined value of its own and not from whatever result holds,
        // which stays in place until the call has returned.
        called.i64 = 0;
        called.flags = 0;
        called.kind = KIND_UNDEFINED;
        ScriptArguments arguments{n, values};
        Script_Perform(index - FUNCTION_ID_SCRIPT, self, other, n, called, &arguments);
        RValue_Overwrite(&result, &called);
        RValue_Destroy(&called);
        return;
    }
    Error_Report("Trying to execute non-existing script.");
}

// Counted copies of values that release themselves.
struct ArgumentCopies {
    std::vector<RValue> values;
    // A count of zero or less makes an empty list and from is never read, so a null pointer may be
    // passed with it.
    ArgumentCopies(const RValue* from, int n) : values(static_cast<size_t>(n > 0 ? n : 0))
    {
        for (size_t k = 0; k < values.size(); ++k) RValue_Copy(&values[k], &from[k]);
    }
    ~ArgumentCopies()
    {
        for (RValue& v : values) RValue_Destroy(&v);
    }
    // A copied guard would release the same values a second time.
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;
};

const char* WithoutPrefix(const char* name)
{
    // The returned pointer lies inside name, so it lasts only as long as that string.
    const size_t n = std::strlen(kScriptPrefix);
    return std::strncmp(name, kScriptPrefix, n) == 0 ? name + n : name;
}

}  // namespace

void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t index = Arg_GetInt32(argc, args, 0);
    // The index takes the first slot: with argc 3, two values are passed on, starting at args[1].
    const int n = argc > 0 ? argc - 1 : 0;
    ArgumentCopies copies(args + 1, n);
    CallByIndex(result, self, other, index, n, copies.values.data());
}

void F_ScriptExecuteExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t index = Arg_GetInt32(argc, args, 0);
    const bool isArray = argc >= 2 && RValue_GetKind(&args[1]) == KIND_ARRAY;
    const RefDynamicArrayOfRValue* a = isArray ? args[1].arr : nullptr;
    const int32_t length = a ? a->length : 0;
    int32_t offset = 0;
    int32_t count = length;
    if (argc > 2) {
        offset = Arg_GetInt32(argc, args, 2);
        if (offset < 0 || offset > length) {
            Error_Report("array base offset %d is out of range 0..%d", offset, length);
            return;
        }
        // An offset equal to the length is allowed and leaves nothing to pass. With length 5 and
        // offset 2, three items remain, and a wanted count of 2 passes items 2 and 3.
        count = length - offset;
    }
    if (argc > 3) {
        const int32_t wanted = Arg_GetInt32(argc, args, 3);
        if (wanted < count) count = wanted < 0 ? 0 : wanted;  // a negative count passes nothing
    }
    if (!isArray) {
        Error_Report("script_execute_ext : argument 2 is not an array");
        return;
    }
    ArgumentCopies copies(a ? a->items + offset : nullptr, a ? count : 0);
    CallByIndex(result, self, other, index, static_cast<int>(copies.values.size()), copies.values.data());
}

void F_ScriptExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Real_TruncInt32(Arg_GetReal(argc, args, 0));
    RValue_FromReal(&result, Script_Exists(index) ? 1.0 : 0.0);
}

void F_ScriptGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue* v = argc > 0 ? &args[0] : nullptr;
    if (v && RValue_GetKind(v) == KIND_OBJECT && v->obj && v->obj->objectKind == OBJKIND_METHOD) {
        auto* method = static_cast<CScriptRef*>(v->obj);
        if (!method->name && method->compiledFunction) {
            // The name is kept in the method object, so later calls skip the search. It points
            // into the script's own name.
            if (const CScript* s = Script_FindByFunction(method->compiledFunction); s && s->name) method->name = WithoutPrefix(s->name);
        }
        if (method->name) RValue_SetString(&result, method->name);
        return;
    }
    const int32_t index = Arg_GetInt32(argc, args, 0);
    // This text stays for an index past the last built-in row but below the script range.
    const char* name = "<unknown>";
    if (index < 0) {
        name = "<undefined>";
    } else if (index >= FUNCTION_ID_SCRIPT) {
        name = Script_GetName(index);
    } else if (index < Code_Function_Count()) {
        Code_Function_GetRow(index, &name, nullptr, nullptr);
    }
    RValue_SetString(&result, name);
}
