// The method built-ins, the cache of unbound method values, and the weak-reference built-ins.
#include "script/method_builtins.h"

#include <algorithm>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/hash_map.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/instance_targets.h"
#include "script/method_index.h"
#include "script/object_model.h"
#include "script/value_holder.h"

namespace {

// Turns function numbers and function values into method values, reads them apart again, calls
// them with arguments taken from an array, and makes and tests weak references. F_Method and
// Method_FromNumber meet in MethodOfNumber, which looks in the cache, then in the built-in rows,
// then among the scripts. Unbound script methods are shared through g_cache and kept alive as
// collector roots, while bound ones are made anew on each call. On many bad arguments a built-in
// returns with result untouched, so the caller has to set it beforehand.
constexpr int32_t kBuiltinBit = 0x1000000;  // bit 24 of a function number: names no function here
// For this id F_Method accepts that no instance is found and makes an unbound method; another id
// without an instance is an error.
constexpr int32_t kUnboundInstanceId = -16;

// Unbound script methods by function number.
struct MethodCacheState {
    // Null until the first MethodCache_Insert and again after MethodCache_Clear; lookups treat
    // that as an empty cache.
    HashMap* map = nullptr;
};
MethodCacheState g_cache;

ScriptFunction CompiledFunctionOf(const CScript* s)
{
    const CodeLinkEntry* e = s->GetLinkEntry();
    return e ? e->script : nullptr;
}

// A new method value of a script record.
CScriptRef* NewScriptMethod(CScript* s, QZObjectBase* bound)
{
    auto* m = new CScriptRef(static_cast<uint32_t>(g_VariableInstanceCount));
    m->className = "method";
    // Methods of one script share one static object. It comes from the script, else from its code,
    // else it is made here, and it is written back to both places so that the next method finds
    // the same one.
    QZObjectBase* statics = s->staticObject;
    if (!statics && s->code) statics = s->code->methodObject;
    if (!statics) {
        statics = MethodObject_Create();
        statics->className = s->name;
    }
    s->staticObject = statics;
    if (s->code) s->code->methodObject = statics;
    m->staticObject = statics;
    GC_WriteBarrier(m, statics);
    m->prototype = Method_GetPrototype();
    GC_WriteBarrier(m, m->prototype);
    m->name = s->name;
    if (s->IsConstructor()) m->flags |= OBJFLAG_CONSTRUCTOR;
    // Without a self Method_Bind must not run: it would set the kind to object and the method
    // would no longer count as unbound.
    if (bound) Method_Bind(m, bound);
    // A method holds either the record or the compiled function, never both from here; ScriptOf
    // finds the script again from whichever is set.
    if (s->code) m->script = s;
    else m->compiledFunction = CompiledFunctionOf(s);
    return m;
}

// The script record a method value stands for (its record, or the script of its compiled function).
CScript* ScriptOf(const CScriptRef* m)
{
    if (m->script) return m->script;
    return m->compiledFunction ? Script_FindByFunction(m->compiledFunction) : nullptr;
}

CScript* ScriptOfNumber(int32_t i) { return i < FUNCTION_ID_SCRIPT ? Script_FindByCodeIndex(i) : Script_Get(i - FUNCTION_ID_SCRIPT); }

// method(context, i) for a function number; result is left as it is when i names nothing.
void MethodOfNumber(RValue& result, int32_t i, QZObjectBase* bound)
{
    // A cached method is shared by those who ask for the number, so a request with a self skips
    // the cache and gets a value of its own.
    if (!bound) {
        if (CScriptRef* cached = MethodCache_Find(i)) {
            RValue_InitObject(&result, cached);
            return;
        }
    }
    if (i == -1) return;
    const char* name = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t declared = 0;
    // The row is looked up by the low 24 bits, so 0x1000005 and 5 both reach row 5. These function
    // objects are not cached.
    if ((i & 0xFFFFFF) < Code_Function_Count() && Code_Function_GetRow(i & 0xFFFFFF, &name, &routine, &declared)) {
        CScriptRef* fn = JS_CreateFunction(routine, declared, false);
        fn->name = name;
        if (bound) Method_Bind(fn, bound);
        RValue_InitObject(&result, fn);
        return;
    }
    // With bit 24 set and no row found, the number must not go on to be read as a script number.
    if (i & kBuiltinBit) return;
    CScript* s = ScriptOfNumber(i);
    if (!s) {
        // A missing script gives a null object, which Method_FromNumber turns into undefined and
        // false.
        RValue_InitObject(&result, nullptr);
        return;
    }
    CScriptRef* m = NewScriptMethod(s, bound);
    RValue_InitObject(&result, m);
    // Only unbound methods are stored, because the cache key is the number alone and says nothing
    // of a self.
    if (!bound) MethodCache_Insert(i, m);
}

bool IsWeakRef(const RValue* v) { return RValue_GetKind(v) == KIND_OBJECT && v->obj && v->obj->objectKind == OBJKIND_WEAKREF; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Prototype and cache

QZObjectBase* Method_GetPrototype() { return MethodPrototype_Get(); }

void Method_Bind(CScriptRef* method, QZObjectBase* self)
{
    // The kind becomes object even for a null self, which is why F_MethodGetSelf tests both the
    // kind and the pointer.
    method->boundSelf.obj = self;
    method->boundSelf.kind = KIND_OBJECT;
    GC_WriteBarrier(method, self);
}

CScriptRef* MethodCache_Find(int32_t index)
{
    if (!g_cache.map) return nullptr;
    const HashMap::Entry* e = g_cache.map->Find(index);
    return e ? static_cast<CScriptRef*>(e->value) : nullptr;
}

void MethodCache_Insert(int32_t index, CScriptRef* method)
{
    if (!g_cache.map) {
        g_cache.map = new HashMap(8);
        g_cache.map->Init();
    }
    // The root of a replaced entry has to go before Insert overwrites the pointer, or the old
    // method could no longer be found to release it.
    if (CScriptRef* old = MethodCache_Find(index)) GC_RemoveRoot(old);
    g_cache.map->Insert(index, method);
    GC_AddRoot(method);
}

void MethodCache_Clear()
{
    if (!g_cache.map) return;
    // Roots are dropped while the entries can still be walked; after Free the pointers to them are
    // gone.
    for (const auto& e : *g_cache.map) GC_RemoveRoot(static_cast<QZObjectBase*>(e.value));
    g_cache.map->Free();
    delete g_cache.map;
    g_cache.map = nullptr;
}

bool Method_FromNumber(RValue* out, int32_t functionNumber)
{
    RValue_InitUndefined(out);
    // The output starts as undefined because MethodOfNumber may return without writing it.
    MethodOfNumber(*out, functionNumber, nullptr);
    if (RValue_GetKind(out) == KIND_OBJECT && out->obj) return true;
    RValue_InitUndefined(out);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Method built-ins

void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    QZObjectBase* bound = nullptr;
    const RValue* context = argc > 0 ? &args[0] : nullptr;
    const uint32_t contextKind = context ? RValue_GetKind(context) : KIND_UNDEFINED;
    if (contextKind == KIND_OBJECT) {
        bound = context->obj;
    } else if (contextKind != KIND_UNDEFINED) {
        const int32_t id = Arg_GetInt32(argc, args, 0);
        // A number is taken as an instance id, resolved against the calling self and other. A
        // missing or undefined context leaves the method unbound.
        bound = InstanceTargets_First(reinterpret_cast<QZObjectBase*>(self), reinterpret_cast<QZObjectBase*>(other), id);
        if (!bound && id != kUnboundInstanceId) {
            Error_Report("Unable to find instance for id %d", id);
            return;
        }
    }
    const RValue* f = argc > 1 ? &args[1] : nullptr;
    if (f && RValue_GetKind(f) == KIND_OBJECT) {
        CScriptRef* m = Value_FunctionObject(f);
        if (!m) return;
        CScript* s = ScriptOf(m);
        if (!s) {
            RValue_Copy(&result, f);  // a native function value is not rebound
            return;
        }
        // Rebinding makes a new value from the script record; the method passed in keeps its own
        // self.
        RValue_InitObject(&result, NewScriptMethod(s, bound));
        return;
    }
    MethodOfNumber(result, Arg_GetInt32(argc, args, 1), bound);
}

void F_MethodGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || !JS_IsCallable(&args[0])) return;
    RValue_FromReal(&result, Method_GetFunctionIndex(&args[0]));
}

void F_MethodGetSelf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || !JS_IsCallable(&args[0])) return;
    const CScriptRef* m = Value_FunctionObject(&args[0]);
    if (m->boundSelf.kind != KIND_OBJECT || !m->boundSelf.obj) return;
    QZObjectBase* bound = m->boundSelf.obj;
    // A bound instance is given back as its id, another bound object as the object itself.
    if (bound->objectKind == OBJKIND_INSTANCE) RValue_FromReal(&result, InstanceTargets_Id(bound));
    else RValue_InitObject(&result, bound);
}

void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 2) return;
    if (RValue_GetKind(&args[1]) != KIND_ARRAY) {
        Error_Report("method_call : argument 1 must be an array");
        return;
    }
    const RefDynamicArrayOfRValue* a = args[1].arr;
    const int64_t len = a ? a->length : 0;
    const int64_t offset = argc > 2 ? Arg_GetInt32(argc, args, 2) : 0;
    const int64_t count = argc > 3 ? Arg_GetInt32(argc, args, 3) : len;
    // A negative offset counts from the end: with 5 elements, -2 starts at 3 and -9 is clamped to
    // 0.
    const int64_t start = std::clamp(offset < 0 ? offset + len : offset, int64_t{0}, len);
    std::vector<int64_t> indices;
    if (count < 0) {
        // A negative count walks backwards, and start + 1 keeps it from passing element 0: start 3
        // with count -3 picks 3, 2, 1.
        const int64_t n = std::min(-count, start + 1);
        for (int64_t k = 0; k < n; ++k)
            if (start - k < len) indices.push_back(start - k);  // never the place past the last element
    } else {
        const int64_t n = std::min(count, len - start);
        for (int64_t k = 0; k < n; ++k) indices.push_back(start + k);
    }
    // Counted copies: the callee may change the array while it runs.
    std::vector<RValue> picked(indices.size());
    // Both vectors get their full size up front, so the pointers to picked stay valid.
    std::vector<RValue*> table(indices.size());
    for (size_t k = 0; k < indices.size(); ++k) {
        RValue_Copy(&picked[k], &a->items[indices[k]]);
        table[k] = &picked[k];
    }
    // The destructor releases the copies on return and also when a C++ exception leaves the call.
    struct Release {
        std::vector<RValue>& values;
        ~Release()
        {
            for (RValue& v : values) RValue_Destroy(&v);
        }
    } release{picked};
    const RValue callee = args[0];
    Method_Call(self, other, result, static_cast<int>(table.size()), callee, table.data());
}

// ---------------------------------------------------------------------------------------------
// Weak references

void F_WeakRefCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        Error_Report("incorrect number of arguments to weak_ref_create");
        return;
    }
    if (RValue_GetKind(&args[0]) != KIND_OBJECT || !args[0].obj) {
        Error_Report("invalid argument passed to weak_ref_create");
        return;
    }
    QZObjectBase* target = args[0].obj;
    auto* w = new CWeakRef();
    w->SetTarget(target);
    target->AddOwnedObject(w);
    RValue_InitObject(&result, w);
}

void F_WeakRefAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        Error_Report("incorrect number of arguments to weak_ref_alive");
        return;
    }
    if (!IsWeakRef(&args[0])) return;
    RValue_FromBool(&result, static_cast<CWeakRef*>(args[0].obj)->target != nullptr);
}

void F_WeakRefAnyAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || argc > 3) {
        Error_Report("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (RValue_GetKind(&args[0]) != KIND_ARRAY) {
        Error_Report("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* a = args[0].arr;
    if (!a || !a->items) {
        Error_Report("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int64_t len = a->length;
    const int64_t o = argc > 1 ? Arg_GetInt32(argc, args, 1) : 0;
    const int64_t c = argc > 2 ? Arg_GetInt32(argc, args, 2) : len;
    const int64_t s = std::max<int64_t>(o, 0);
    if (s >= len) return;
    // A negative offset shortens the range instead of counting from the end: offset -2 with count
    // 5 on 10 elements checks the first 3. A range reaching the end is cut to len - s.
    const int64_t n = c + o < len ? c + std::min<int64_t>(o, 0) : len - s;
    if (n <= 0) return;
    RValue_FromBool(&result, false);
    bool allWeak = true;
    // The loop does not stop at the first live reference, since a later element that is no weak
    // reference still makes the answer undefined.
    for (int64_t i = s; i < s + n; ++i) {
        const RValue* e = &a->items[i];
        if (!IsWeakRef(e)) allWeak = false;
        else if (static_cast<CWeakRef*>(e->obj)->target) result.real = 1.0;
    }
    if (!allWeak) RValue_InitUndefined(&result);
}
