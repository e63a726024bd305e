// The type built-ins (is_*, typeof, instanceof, is_instanceof), the conversions (bool, int64, real,
// ptr, string), and the registration of these rows with the method and weak-reference rows.
#include "script/type_builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/value_convert.h"
#include "core/value_format.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/error_report.h"
#include "script/instance_targets.h"
#include "script/method_builtins.h"
#include "script/object_model.h"

namespace {

// Answers script questions about a value's type and converts values between kinds.
// Type_FindRoutine at the end is the only way in: it maps a script name to a routine, either one
// defined here or one of the method and weak-reference routines declared elsewhere. The simple
// tests compare the kind tag, while the object tests go on to objectKind and the prototype chain.
// The routines keep no state between calls, and several leave result untouched when they have no
// answer, so what the caller put there beforehand is what the script sees.
constexpr int32_t kBuiltinBit = 0x1000000;
constexpr size_t kScriptPrefixLength = 11;  // "mvl_Script_"

const RValue* Arg(int argc, RValue* args) { return argc > 0 ? &args[0] : nullptr; }
// A missing argument counts as undefined, so is_undefined with no argument is true and the other
// kind tests are false.
uint32_t KindOf(int argc, RValue* args) { return argc > 0 ? RValue_GetKind(&args[0]) : KIND_UNDEFINED; }

// One instantiation per kind, compared exactly: is_real is false for an int32 or int64 value even
// though is_numeric accepts both.
template <uint32_t Kind>
void F_IsKind(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromBool(&result, KindOf(argc, args) == Kind);
}

void F_IsNumeric(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const uint32_t k = KindOf(argc, args);
    RValue_FromBool(&result, k == KIND_REAL || k == KIND_INT32 || k == KIND_INT64 || k == KIND_BOOL || k == KIND_REF);
}

void F_IsStruct(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue* v = Arg(argc, args);
    // Everything held as an object except an instance counts, so methods, weak references and
    // accessors are structs here too. The null test on obj must come before objectKind is read.
    RValue_FromBool(&result, v && RValue_GetKind(v) == KIND_OBJECT && v->obj && v->obj->objectKind != OBJKIND_INSTANCE);
}

void F_IsMethod(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue* v = Arg(argc, args);
    // Demands an object, whereas is_callable below leaves the decision to RValue_IsCallable for
    // values of any kind.
    RValue_FromBool(&result, v && RValue_GetKind(v) == KIND_OBJECT && JS_IsCallable(v));
}

void F_IsCallable(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue* v = Arg(argc, args);
    RValue_FromBool(&result, v && RValue_IsCallable(v));
}

// The argument read as a real with every report silenced: a non-number reads as 0 and is no error.
double QuietReal(int argc, RValue* args)
{
    // Both flags are saved and put back rather than cleared, so a suppression or a failure that
    // was already in force before this call is still in force after it.
    const bool suppressed = Error_IsSuppressed();
    const bool failed = Error_EvaluationFailed();
    Error_SetSuppressed(true);
    const double x = Arg_GetReal(argc, args, 0);
    Error_SetSuppressed(suppressed);
    Error_SetEvaluationFailed(failed);
    return x;
}

void F_IsNan(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromBool(&result, std::isnan(QuietReal(argc, args)));
}
void F_IsInfinity(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromBool(&result, std::isinf(QuietReal(argc, args)));
}

void F_Typeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The separate argc test is needed because KindOf reports a missing argument as undefined, not
    // unset; without it args[0] would be read below.
    if (KindOf(argc, args) == KIND_UNSET || argc < 1) {
        Error_Report("typeof : argument is unset");
        return;
    }
    RValue_SetConstString(&result, RValue_KindName(&args[0]));
}

void F_Instanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        Error_Report("too many arguments to instanceof");
        return;
    }
    // Anything that is not an object leaves result untouched instead of raising an error.
    if (RValue_GetKind(&args[0]) != KIND_OBJECT || !args[0].obj) return;
    const QZObjectBase* obj = args[0].obj;
    switch (obj->objectKind) {
        case OBJKIND_INSTANCE: RValue_SetConstString(&result, "instance"); return;
        case OBJKIND_ACCESSOR: RValue_SetConstString(&result, "accessor"); return;
        case OBJKIND_METHOD: RValue_SetConstString(&result, "function"); return;
        case OBJKIND_WEAKREF: RValue_SetConstString(&result, "weakref"); return;
        case OBJKIND_STRUCT: break;
        default: return;
    }
    // A struct made by a constructor takes its name from the prototype; only one without a
    // prototype uses its own className.
    const char* name = obj->prototype ? obj->prototype->className : obj->className;
    if (!name) {
        RValue_SetConstString(&result, obj == g_pGlobalObject ? "global" : "<unknown>");
        return;
    }
    // The prefix has to go first, since the anonymous-struct test looks at the start of what
    // remains. "mvl_Script_Vec" gives "Vec", while "mvl_Script____struct___5" becomes
    // "___struct___5" and then plain "struct".
    if (std::strncmp(name, "mvl_Script_", kScriptPrefixLength) == 0) name += kScriptPrefixLength;
    if (std::strncmp(name, "___struct___", 12) == 0) name = "struct";
    RValue_SetString(&result, name);
}

// The name is_instanceof matches against for a constructor value, or null for none.
const char* ConstructorName(int argc, RValue* args)
{
    const RValue* c = &args[1];
    if (RValue_GetKind(c) == KIND_OBJECT) {
        const CScriptRef* m = Value_FunctionObject(c);
        if (!m) return nullptr;
        // A method may carry its script directly or only a compiled function; in the second case
        // the script is found through that function. With neither there is no name, and
        // is_instanceof answers false.
        const CScript* s = m->script ? m->script : (m->compiledFunction ? Script_FindByFunction(m->compiledFunction) : nullptr);
        return s ? s->name : nullptr;
    }
    const int32_t i = Arg_GetInt32(argc, args, 1);
    if (i == -1) return nullptr;
    const char* name = nullptr;
    // The low 24 bits index the built-in table, which is tried before any script, so 5 and
    // 0x1000005 both name row 5. A value with the built-in bit set but no such row stops at the
    // next line instead of being taken for a script.
    if ((i & 0xFFFFFF) < Code_Function_Count() && Code_Function_GetRow(i & 0xFFFFFF, &name, nullptr, nullptr)) return name;
    if (i & kBuiltinBit) return nullptr;
    // Below FUNCTION_ID_SCRIPT the number is a code index; from there up it is a script number
    // offset by that constant.
    const CScript* s = i < FUNCTION_ID_SCRIPT ? Script_FindByCodeIndex(i) : Script_Get(i - FUNCTION_ID_SCRIPT);
    return s ? s->name : nullptr;
}

// Null never matches, not even another null, so an unnamed prototype cannot equal a missing name.
bool SameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

void F_IsInstanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromBool(&result, false);
    if (argc < 2) return;
    const char* name = ConstructorName(argc, args);
    if (!name || RValue_GetKind(&args[0]) != KIND_OBJECT || !args[0].obj) return;
    QZObjectBase* obj = args[0].obj;
    bool match = false;
    switch (obj->objectKind) {
        case OBJKIND_STRUCT:
            // Starts at the prototype, not at the object, and climbs until a name matches or the
            // chain ends. A struct whose prototype is Child, whose own prototype is Parent, is
            // therefore an instance of both.
            for (const QZObjectBase* p = obj->prototype; p && !match; p = p->prototype) match = SameName(p->className, name);
            break;
        case OBJKIND_INSTANCE: match = SameName(InstanceTargets_ObjectName(obj), name); break;
        case OBJKIND_ACCESSOR: match = SameName(name, "accessor"); break;
        case OBJKIND_METHOD: match = SameName(name, "function"); break;
        case OBJKIND_WEAKREF: match = SameName(name, "weakref"); break;
        default: break;
    }
    // The kind was set to bool on entry, so only the number needs replacing.
    result.real = match ? 1.0 : 0.0;
}

// ---- conversions ----

void F_Bool(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    RValue_FromBool(&result, RValue_ToBool(&args[0]));
}

void F_Int64(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    const int64_t n = RValue_ToInt64(&args[0]);
    // The payload and the kind must be set together, because the kind decides which field later
    // readers take.
    result.i64 = n;
    result.kind = KIND_INT64;
}

void F_Real(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    // A value that is already real is passed through unchanged, without going through the
    // conversion.
    RValue_FromReal(&result, RValue_GetKind(&args[0]) == KIND_REAL ? args[0].real : RValue_ToReal(&args[0]));
}

void F_Ptr(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    const intptr_t p = RValue_ToPointer(&args[0]);
    result.ptr = reinterpret_cast<void*>(p);
    result.kind = KIND_PTR;
}

void F_QzAsm(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The copy is freed at once and result is not written, so all that remains is the effect of
    // reading the argument as a string.
    MemoryManager_Free(String_Duplicate(Arg_GetString(argc, args, 0)));
}

}  // namespace

BuiltinRoutine Type_FindRoutine(const char* name)
{
    struct Row {
        const char* name;
        BuiltinRoutine routine;
    };
    // The names are matched exactly, case included, so each must be spelled as scripts write it. A
    // new routine here stays unreachable until it has a row.
    static const Row kRows[] = {
        {"is_bool", F_IsKind<KIND_BOOL>},
        {"is_real", F_IsKind<KIND_REAL>},
        {"is_numeric", F_IsNumeric},
        {"is_string", F_IsKind<KIND_STRING>},
        {"is_array", F_IsKind<KIND_ARRAY>},
        {"is_undefined", F_IsKind<KIND_UNDEFINED>},
        {"is_int32", F_IsKind<KIND_INT32>},
        {"is_int64", F_IsKind<KIND_INT64>},
        {"is_ptr", F_IsKind<KIND_PTR>},
        {"is_struct", F_IsStruct},
        {"is_callable", F_IsCallable},
        {"qzAsm", F_QzAsm},
        {"method", F_Method},
        {"method_get_index", F_MethodGetIndex},
        {"method_get_self", F_MethodGetSelf},
        {"method_call", F_MethodCall},
        {"is_method", F_IsMethod},
        {"is_nan", F_IsNan},
        {"is_infinity", F_IsInfinity},
        {"typeof", F_Typeof},
        {"instanceof", F_Instanceof},
        {"is_instanceof", F_IsInstanceof},
        {"real", F_Real},
        {"bool", F_Bool},
        {"int64", F_Int64},
        {"ptr", F_Ptr},
        {"weak_ref_create", F_WeakRefCreate},
        {"weak_ref_alive", F_WeakRefAlive},
        {"weak_ref_any_alive", F_WeakRefAnyAlive},
    };
    // A linear scan in which the first match wins. The name must not be null, since strcmp reads
    // it; an unknown name gives null, which the caller has to check before calling.
    for (const Row& row : kRows)
        if (std::strcmp(row.name, name) == 0) return row.routine;
    return nullptr;
}
