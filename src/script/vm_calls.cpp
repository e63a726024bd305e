// The interpreter's flow instructions: branches, calls of built-ins, scripts, extension functions
// and method values, and with blocks.
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/instance_targets.h"
#include "script/member_id.h"
#include "script/method_builtins.h"
#include "script/object_model.h"
#include "script/profiler.h"
#include "script/value_holder.h"
#include "script/vm_internal.h"
#include "script/with.h"

namespace {

// Carries out branches, calls and with blocks; each handler takes the stack pointer and returns
// the new one. The stack grows down, with a call's first argument at the lowest address. Calls are
// sorted by index in CallIndex or by callee in CallValue: scripts go on to VM_CallScript or
// VM_EnterCode, while native routines run inside a NativeCallScope and finish in StoreResult. A
// with block keeps its state in a stack record that pushenv writes and popenv updates or removes,
// linked through c->withTop. Jumps rely on c->running being the entry now executing.
CachedMemberId g_lengthId("length");
CachedMemberId g_boundArgsId("[[BoundArgs]]");

// ---- calls ----

// The slot a call's one result takes: that of its deepest argument, or the next slot.
uint8_t* ResultSlot(uint8_t* args, int32_t argc) { return argc > 0 ? args + 16 * (argc - 1) : args - 16; }

// Arguments handed to the runtime are 8-aligned: misaligned ones move down 4 bytes (the stack keeps
// room below its pointer).
uint8_t* AlignArguments(uint8_t* args, int32_t argc)
{
    // Stack items can be 4 bytes, so the pointer may be only 4-aligned. Two arguments at an
    // address ending in 4 move as 32 bytes to one ending in 0. The ranges overlap, hence memmove,
    // and from then on only the returned copies may be released.
    if (!(reinterpret_cast<uintptr_t>(args) & 7)) return args;
    std::memmove(args - 4, args, static_cast<size_t>(16 * argc));
    return args - 4;
}

void ReleaseArguments(uint8_t* args, int32_t argc)
{
    // For calls that end without running a routine; calls that did run release theirs in
    // StoreResult.
    for (int32_t i = 0; i < argc; ++i) VM_ReleaseAt(args + 16 * i);
}

// Saves what a call from bytecode into native code changes, and puts it back on every exit.
class NativeCallScope {
public:
    NativeCallScope(VMExecContext* c, const char* name, uint8_t* args) : c_(c), self_(g_pCurrentSelf), callArgs_(c->callArgs)
    {
        // The trace is given the address of record_, so the scope must stay where it was built,
        // which is why copying is deleted.
        StackTrace_Push(&record_, name, -1);
        // This is the position before alignment, since callers pass the unmoved pointer.
        c->callArgs = args;
    }
    ~NativeCallScope()
    {
        StackTrace_Pop(&record_);
        g_pCurrentSelf = self_;
        // The native routine may run other code and leave another context current.
        g_VM.current = c_;
        c_->callArgs = callArgs_;
    }
    NativeCallScope(const NativeCallScope&) = delete;
    NativeCallScope& operator=(const NativeCallScope&) = delete;

private:
    VMExecContext* c_;
    QZObjectBase* self_;
    uint8_t* callArgs_;
    StackTraceRecord record_;
};

// Ends a native call: its arguments are released and its result takes their place. The cells below
// the result lie past the new stack top, where nothing reads them, so they are left as they are.
uint8_t* StoreResult(uint8_t* slot, uint8_t* args, int32_t argc, ValueHolder& result)
{
    // All arguments go before the result is written, because the slot overlaps the last of them.
    // With three arguments at sp the slot is sp + 32, so the call takes off 32 bytes in all; with
    // none it is sp - 16 and the stack grows by one value.
    for (int32_t i = 0; i < argc; ++i) {
        RValue v = VM_LoadValue(args + 16 * i);
        RValue_Destroy(&v);
    }
    VM_StoreValue(slot, result.v);
    // The stack cell now owns the result; clearing the holder keeps its destructor from releasing
    // it a second time.
    result.v = VM_Undefined();
    return slot;
}

// Code_Function_Call on the row already found (the result is undefined): the routine runs under the
// row's name; an index with no row or routine is reported by Code_Function_Call.
void RunBuiltin(const BuiltinFunction* row, int32_t f, RValue& result, VMExecContext* c, int32_t argc, uint8_t* args)
{
    // Passing the index on keeps the reporting of bad built-ins in one place.
    if (!row || !row->routine) [[unlikely]] {
        Code_Function_Call(f, result, VM_Inst(c->self), VM_Inst(c->other), argc, reinterpret_cast<RValue*>(args));
        return;
    }
    CurrentBuiltinScope name(row->name);
    row->routine(result, VM_Inst(c->self), VM_Inst(c->other), argc, reinterpret_cast<RValue*>(args));
}

// Inline in both callers: the fast handler's call is the interpreter's commonest.
[[gnu::always_inline]] inline uint8_t* CallBuiltin(int32_t f, int32_t argc, uint8_t* sp, VMExecContext* c, bool gcContext)
{
    const BuiltinFunction* row = Code_Function_Row(f);
    // The slot is worked out from the unmoved pointer, so aligning the arguments does not shift
    // the caller's stack.
    uint8_t* slot = ResultSlot(sp, argc);
    ValueHolder result;
    uint8_t* args = AlignArguments(sp, argc);
    {
        // The inner block ends before StoreResult, so self, context and trace are back in place
        // when the arguments are released.
        NativeCallScope scope(c, row ? row->name : "", sp);
        ProfilerScope marker(PROFILE_CATEGORY_BUILTIN, f);
        // The flag is true from the fast handler and false from CallIndex; it decides only whether
        // the routine runs inside a GCContextScope.
        if (gcContext) {
            GCContextScope context(nullptr);
            RunBuiltin(row, f, result.v, c, argc, args);
        } else {
            RunBuiltin(row, f, result.v, c, argc, args);
        }
    }
    return StoreResult(slot, args, argc, result);
}

uint8_t* CallExtension(int32_t index, int32_t argc, uint8_t* sp, VMExecContext* c)
{
    uint8_t* slot = ResultSlot(sp, argc);
    ValueHolder result;
    uint8_t* args = AlignArguments(sp, argc);
    if (g_VM.extensionCall) {
        NativeCallScope scope(c, "extension", sp);
        g_VM.extensionCall(VM_Inst(c->self), VM_Inst(c->other), index, argc, reinterpret_cast<RValue*>(args), result.p());
    } else {
        // With no extension hook set, the call is reported and still ends in StoreResult, so
        // arguments are released and the stack keeps its balance.
        Error_Report("attempting to call unknown extension function %d", index);
    }
    return StoreResult(slot, args, argc, result);
}

uint8_t* CallIndex(int32_t f, int32_t argc, uint8_t* sp, VMExecContext* c)
{
    // The ranges are tested in rising order: built-ins, then scripts, then extensions. The
    // by-argument index is picked out before the script range, which would otherwise take it.
    if (f < BC_CALL_SCRIPT_FIRST) return CallBuiltin(f, argc, sp, c, false);
    if (f == BC_CALL_SCRIPT_BY_ARG) {
        const RValue first = argc > 0 ? VM_LoadValue(sp) : VM_Undefined();
        // The number is read before the argument is released. It counts in the same space as call
        // indexes, so the first script's offset is taken off as for a direct call; the script then
        // sees the arguments from the second on.
        const int32_t id = Arg_GetInt32(argc > 0 ? 1 : 0, &first, 0);
        if (argc > 0) {
            VM_ReleaseAt(sp);
            sp += 16;
            --argc;
        }
        return VM_CallScript(Script_Get(id - BC_CALL_SCRIPT_FIRST), argc, sp, c, nullptr);
    }
    if (f <= BC_CALL_SCRIPT_LAST) return VM_CallScript(Script_Get(f - BC_CALL_SCRIPT_FIRST), argc, sp, c, nullptr);
    // Extension indexes count from 1: the first index past the last script gives 1.
    return CallExtension(f - BC_CALL_SCRIPT_LAST, argc, sp, c);
}

// A member of a function object, on it or up its prototype chain.
const RValue* InheritedMember(QZObjectBase* obj, int32_t id)
{
    // A negative id stands for no member. Otherwise the nearest object in the chain that has the
    // member wins.
    if (id < 0) return nullptr;
    for (QZObjectBase* o = obj; o; o = o->prototype)
        if (const RValue* cell = o->FindOwnVarRef(id)) return cell;
    return nullptr;
}

// The arguments "[[BoundArgs]]" places ahead of a call's own: cells 0 .. slotCount-1 of the object
// in its cell 1.
QZObjectBase* BoundArguments(CScriptRef* m)
{
    const RValue* bound = m->FindOwnVarRef(g_boundArgsId.Find());
    // Each step checks the kind before following the object, so a missing or odd binding just
    // means no bound arguments.
    if (!bound || RValue_GetKind(bound) != KIND_OBJECT || !bound->obj) return nullptr;
    const RValue* cell = bound->obj->FindOwnVarRef(1);
    return cell && RValue_GetKind(cell) == KIND_OBJECT ? cell->obj : nullptr;
}

// Puts the bound arguments ahead of the n at *args (moving down into room the caller checked).
void PlaceBoundArguments(QZObjectBase* holder, uint8_t** args, int32_t* argc, VMExecContext* c, bool* ok)
{
    const int32_t k = static_cast<int32_t>(holder->slotCount);
    if (k <= 0) return;
    // When there is no room, the arguments and their count stay unchanged and ok tells the caller.
    uint8_t* sp = VM_EnsureRoom(*args, c, int64_t{16} * k, ok);
    if (!*ok) return;
    sp -= 16 * k;
    // The call's own arguments stay where they are and the bound ones go below them, so they come
    // first. Two bound and three own arguments make five, starting 32 bytes lower. The values are
    // copied because the holder keeps its own for later calls; a missing cell becomes undefined.
    for (int32_t i = 0; i < k; ++i) {
        RValue v = VM_Undefined();
        if (const RValue* cell =
                holder->slots && static_cast<uint32_t>(i) < holder->slotCapacity ? &holder->slots[i] : holder->FindOwnVarRef(i))
            RValue_Copy(&v, cell);
        VM_StoreValue(sp + 16 * i, v);
    }
    *args = sp;
    *argc += k;
}

// The self a method value is called with when it is not bound: an object value's object, else the
// instance its number names (null when none).
QZObjectBase* SelfOfValue(VMExecContext* c, const RValue* value)
{
    if (RValue_GetKind(value) == KIND_OBJECT) return value->obj;
    return InstanceTargets_First(c->self, c->other, RValue_ToInt32(value));
}

// Ends a method call that found nothing to run. Everything the call took is released and undefined
// is stored before the report, so the stack already has its final shape if the report does not
// return. The callee is released through a copy, since its kind still picks the message
// afterwards.
uint8_t* FailCall(VMExecContext* c, const RValue& callee, uint8_t* args, int32_t argc, uint8_t* selfSlot)
{
    RValue self = VM_LoadValue(selfSlot);
    RValue dropped = callee;
    RValue_Destroy(&self);
    RValue_Destroy(&dropped);
    ReleaseArguments(args, argc);
    uint8_t* slot = argc > 0 ? args + 16 * (argc - 1) : selfSlot;
    VM_StoreValue(slot, VM_Undefined());
    if (RValue_GetKind(&callee) == KIND_UNSET) JS_ThrowReferenceError("Invalid callv target");
    else if (!g_VM.badReferencesIgnored) Error_Report("Invalid callv target #2");
    return slot;
}

uint8_t* CallValue(uint32_t word, uint8_t* sp, VMExecContext* c)
{
    int32_t argc = static_cast<int32_t>(word & 0xFFFF);
    RValue callee = VM_LoadValue(sp);
    uint8_t* selfSlot = sp + 16;
    // The callee is at sp, self at sp + 16 and the arguments from sp + 32. With two arguments, end
    // is sp + 64 and the result goes to sp + 48.
    uint8_t* args = sp + 32;
    uint8_t* const end = args + 16 * argc;
    // Holds the function object made for a numeric callee until this call returns.
    ValueHolder made;
    switch (RValue_GetKind(&callee)) {
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL: {
            const int32_t n = RValue_ToInt32(&callee);
            // A number is good if it is within the built-in table or names an existing script;
            // Method_FromNumber then turns it into a function object, and the rest runs as for any
            // other callee.
            if (n >= 0 && (n < Code_Function_Count() || (n >= BC_CALL_SCRIPT_FIRST && Script_Get(n - BC_CALL_SCRIPT_FIRST)))) {
                Method_FromNumber(made.p(), n);
                callee = made.v;
            } else {
                Error_Report("attempting to call invalid function with script index %d", n);
                return FailCall(c, VM_Undefined(), args, argc, selfSlot);
            }
            break;
        }
        default: break;
    }
    CScriptRef* m = Value_FunctionObject(&callee);
    if (!m) return FailCall(c, callee, args, argc, selfSlot);

    // An object bound to the function takes the place of the self on the stack, which is then just
    // released.
    const bool bound = m->boundSelf.kind == KIND_OBJECT;
    RValue selfValue = VM_LoadValue(selfSlot);
    QZObjectBase* calleeSelf = bound ? m->boundSelf.obj : nullptr;
    if (!bound) {
        calleeSelf = SelfOfValue(c, &selfValue);
        if (!calleeSelf && !m->script && m->nativeRoutine) Error_Report("Unable to get object for index %d\n", RValue_ToInt32(&selfValue));
        // A script function whose self value leads to no object runs on the caller's self instead.
        if (!calleeSelf && m->script) calleeSelf = c->self;
    }
    // The callee and self values are consumed here; the arguments by the call.
    RValue_Destroy(&selfValue);
    // A function object made above belongs to its holder, so only a callee that came from the
    // stack is released here.
    if (callee.kind != made.v.kind || callee.obj != made.v.obj) RValue_Destroy(&callee);
    // Both cells are overwritten so that no released value is left in them.
    VM_StoreValue(selfSlot, VM_Undefined());
    VM_StoreValue(sp, VM_Undefined());
    bool ok = true;
    if (bound)
        if (QZObjectBase* holder = BoundArguments(m)) PlaceBoundArguments(holder, &args, &argc, c, &ok);
    if (!ok) return sp;

    if (m->script) {
        CCode* e = m->script->GetCode();
        // A function without code words is run through its link entry; without an entry, null is
        // passed and VM_CallCompiled runs nothing but still tidies the stack.
        if (!e || !e->codeWords || e->codeWords->size == 0) {
            // A compiled script's function value runs its function.
            const CodeLinkEntry* link = m->script->GetLinkEntry();
            return VM_CallCompiled(link ? link->script : nullptr, nullptr, calleeSelf, c, args, argc, argc > 0 ? end - 16 : selfSlot,
                                   m->script->name ? m->script->name : "");
        }
        QZObjectBase* locals = nullptr;
        // Code with flag 4 runs without a locals object. For other code, the function's scope
        // object is linked behind the locals through poolPrev.
        if (!(e->codeFlags & 4)) {
            locals = VM_TakeLocals(e, g_VM.gameLocalCount, !(e->codeFlags & 2));
            if (RValue_GetKind(&m->scopeValue) == KIND_OBJECT) locals->poolPrev = m->scopeValue.obj;
        }
        const RValue* length = InheritedMember(m, g_lengthId.Find());
        // Missing arguments are filled with undefined up to the function's length, at most 65536.
        // With length 3 and one argument, extra is 2: the argument moves down 32 bytes, cells 1
        // and 2 become undefined and argc is 3.
        if (length && RValue_GetKind(length) == KIND_REAL && length->real > argc) {
            const int64_t target = length->real >= 65536 ? 65536 : static_cast<int64_t>(length->real);
            const int64_t extra = target - argc;
            uint8_t* moved = VM_EnsureRoom(args, c, 16 * extra, &ok);
            if (!ok) {
                // The code will not be entered, so the locals taken above have to be returned
                // here.
                VM_GiveBackLocals(e, locals);
                return moved;
            }
            moved -= 16 * extra;
            std::memmove(moved, moved + 16 * extra, static_cast<size_t>(16 * argc));
            for (int64_t i = argc; i < target; ++i) VM_StoreValue(moved + 16 * i, VM_Undefined());
            args = moved;
            argc = static_cast<int32_t>(target);
        }
        if (g_VM.trace) ErrorConsole->Output("script call = %s\n", m->script->name ? m->script->name : "");
        uint8_t* frame = VM_EnterCode(e, argc, args, c, locals, calleeSelf);
        if (locals && !(e->codeFlags & 2)) c->localsGiven = 0;
        return frame;
    }

    // The end was fixed before bound arguments or padding changed argc, so the result lands where
    // the caller expects it. With no own arguments, end - 16 is the self slot as well, so both
    // branches agree.
    uint8_t* slot = argc > 0 ? end - 16 : selfSlot;
    if (m->compiledFunction || m->pointerRoutine)
        return VM_CallCompiled(m->compiledFunction, m->pointerRoutine, calleeSelf, c, args, argc, slot, m->name ? m->name : "");
    if (!m->nativeRoutine) {
        // A function object with nothing to run still uses up its arguments and leaves undefined
        // as its result.
        ReleaseArguments(args, argc);
        VM_StoreValue(slot, VM_Undefined());
        Error_Report("Invalid callv target #1");
        return slot;
    }
    ValueHolder result;
    uint8_t* a = AlignArguments(args, argc);
    {
        NativeCallScope scope(c, m->name ? m->name : "", args);
        GCContextScope context(nullptr);
        m->nativeRoutine(*result.p(), VM_Inst(calleeSelf), VM_Inst(c->other), argc, reinterpret_cast<RValue*>(a));
    }
    return StoreResult(slot, a, argc, result);
}

}  // namespace

// Runs a compiled function or, failing that, a pointer routine. The caller names the result slot
// because bound arguments may have changed what argc says about it. With neither routine the
// arguments are released and the holder's starting value is stored.
uint8_t* VM_CallCompiled(ScriptFunction fn, PointerRoutine routine, QZObjectBase* self, VMExecContext* c, uint8_t* args, int32_t argc,
                         uint8_t* slot, const char* name)
{
    ValueHolder result;
    uint8_t* a = AlignArguments(args, argc);
    if (fn || routine) {
        // These routines take an array of pointers to values, so the table points at the aligned
        // cells on the stack and lives only for the call.
        std::vector<RValue*> table(static_cast<size_t>(argc));
        for (int32_t i = 0; i < argc; ++i) table[static_cast<size_t>(i)] = reinterpret_cast<RValue*>(a + 16 * i);
        NativeCallScope scope(c, name, args);
        if (fn) fn(VM_Inst(self), VM_Inst(c->other), *result.p(), argc, table.data());
        else routine(VM_Inst(self), VM_Inst(c->other), *result.p(), argc, table.data());
    }
    return StoreResult(slot, a, argc, result);
}

namespace {

// ---- with blocks ----

// The with record on top of the stack, checked against the context's chain; false after a report.
bool LoadWithRecord(VMExecContext* c, uint8_t* sp, VMWithRecord* record)
{
    // There must be an open block, the stack pointer must be exactly at its record, and enough
    // bytes must be left, before the guard is read from the stack. This keeps an unbalanced stack
    // from being taken for a record.
    if (c->withTop == VM_NO_OFFSET || VM_OffsetOf(c, sp) != c->withTop || VM_Available(c, sp) < VM_WITH_RECORD_SIZE ||
        VM_Load<VMWithRecord>(sp).guard != VM_WITH_GUARD) {
        VM_Error(c, "popenv without a matching pushenv at offset %d of %s", VM_LastPc(c), c->name ? c->name : "<unknown>");
        return false;
    }
    *record = VM_Load<VMWithRecord>(sp);
    return true;
}

uint8_t* PushWithRecord(uint8_t* sp, VMExecContext* c, const WithIterator& it, QZObjectBase* savedSelf, QZObjectBase* savedOther)
{
    // The previous top goes into the record, so nested blocks form a chain that EndWith unwinds
    // one step at a time.
    VMWithRecord record{savedSelf, savedOther, it.list, it.cursor, c->withTop, VM_WITH_GUARD};
    sp -= VM_WITH_RECORD_SIZE;
    VM_Store(sp, record);
    c->withTop = VM_OffsetOf(c, sp);
    return sp;
}

// Ends a with block: its list is freed and self and other come back.
uint8_t* EndWith(uint8_t* sp, VMExecContext* c, const VMWithRecord& record)
{
    // Self and other return to what they were before pushenv, whichever instance the block stopped
    // at, and the enclosing block's record becomes the top again.
    WithIterator_FreeList(record.list);
    c->other = record.savedOther;
    VM_SetSelf(c, record.savedSelf);
    c->withTop = record.previous;
    return sp + VM_WITH_RECORD_SIZE;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Branches

uint8_t* VM_DoBranch(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext* c)
{
    VM_CountBranch();
    // Decoding already resolved the target to an entry index in the running entry's hint, so the
    // word is not needed.
    VM_JumpOf(c, *c->running);
    return sp;
}

uint8_t* VM_DoBranchTrue(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext* c)
{
    VM_CountBranch();
    // The condition is a 4-byte integer and is taken off whether or not the jump is made.
    if (VM_Load<int32_t>(sp) != 0) VM_JumpOf(c, *c->running);
    return sp + 4;
}

uint8_t* VM_DoBranchFalse(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext* c)
{
    VM_CountBranch();
    if (VM_Load<int32_t>(sp) == 0) VM_JumpOf(c, *c->running);
    return sp + 4;
}

// ---------------------------------------------------------------------------------------------
// Calls

uint8_t* VM_DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    // An integer type with an operand calls by index; a value type calls the function value on the
    // stack. Anything else is an error and leaves the stack as it was.
    const uint32_t type = BC_Type1(word);
    if (type == BC_TYPE_INT && BC_HasOperand(word)) return CallIndex(VM_Load<int32_t>(operand), static_cast<int32_t>(word & 0xFFFF), sp, c);
    if (type == BC_TYPE_VAR) return CallValue(word, sp, c);
    VM_Error(c, "DoCall :: Execution Engine type error");
    return sp;
}

uint8_t* VM_DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    sp = CallBuiltin(VM_Load<int32_t>(operand), static_cast<int32_t>(word & 0xFFFF), sp, c, true);
    // popz.v after it drops the result at once (an unset one is left to popz, which reports it).
    if (const VMOp* next = VM_FollowingOp(c);
        next && next->handler == VM_DoPopNull && BC_Opcode(next->word) == BC_POPZ && BC_Type1(next->word) == BC_TYPE_VAR && !c->stopped) {
        // Dropping the result here saves running popz. After a call with two arguments the result
        // is at the old sp + 16, and returning 16 above it leaves nothing of the call. Stepping
        // over popz is essential, or it would take another item.
        RValue result = VM_LoadValue(sp);
        if (RValue_GetKind(&result) != KIND_UNSET) {
            VM_StepOver(c, *next);
            RValue_Destroy(&result);
            return sp + 16;
        }
    }
    return sp;
}

uint8_t* VM_DoCallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    // Decoding chose this handler only for indexes in the script range, so the range is not tested
    // again.
    return VM_CallScript(Script_Get(VM_Load<int32_t>(operand) - BC_CALL_SCRIPT_FIRST), static_cast<int32_t>(word & 0xFFFF), sp, c, nullptr);
}

// ---------------------------------------------------------------------------------------------
// With blocks: the shared with iterator collects the instances; its state lives in a record on
// the stack from pushenv to the popenv that ends the block.

uint8_t* VM_DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c)
{
    // The offset just past the loop body, used when there is nothing to visit.
    const int32_t end = c->running->offset + BC_BranchBytes(word);
    QZObjectBase* savedSelf = c->self;
    QZObjectBase* savedOther = c->other;
    RValue target;
    if (word & (1u << 23)) {
        target = VM_LoadValue(sp);
        sp += 16;
        if (RValue_GetKind(&target) != KIND_OBJECT || !target.obj) {
            // The value has left the stack but no holder owns it yet, so it is released by hand.
            RValue_Destroy(&target);
            VM_Error(c, "FOo");
            return sp;
        }
    } else {
        const int32_t t = VM_Load<int32_t>(sp);
        sp += 4;
        // This specifier says the real target is the value beneath it, so the instruction takes 4
        // + 16 bytes; the check comes before that value is read.
        if (t == BC_SPEC_VALUE) {
            if (!VM_CheckStackSpecifier(c, t, false)) return sp;
            target = VM_LoadValue(sp);
            sp += 16;
        } else {
            target.i32 = t;
            target.flags = 0;
            target.kind = KIND_INT32;
        }
    }
    ValueHolder held;
    // From here on the holder releases the target on every return.
    held.v = target;
    switch (RValue_GetKind(&target)) {
        case KIND_REAL:
        case KIND_STRING:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF: {
            const int32_t t = RValue_ToInt32(&target);
            // Any kind that reads as a number is checked, so these two specifiers are caught
            // whether they came as an integer, a real or a string.
            if (t == -5) {
                VM_Error(c, "Cannot use global in with statement");
                return sp;
            }
            if (t == -7) {
                VM_Error(c, "Cannot use local in with statement");
                return sp;
            }
            break;
        }
        default: break;
    }
    bool ok = true;
    // Room is made before the iterator starts, so a failure here leaves no instance list to free.
    sp = VM_EnsureRoom(sp, c, VM_WITH_RECORD_SIZE, &ok);
    if (!ok) return sp;
    WithIterator it;
    CInstance* self = VM_Inst(c->self);
    CInstance* other = VM_Inst(c->other);
    // Begin works on local copies of self and other; the saved ones go into the record.
    const int32_t visits = WithIterator_Begin(&it, &self, &other, &target);
    sp = PushWithRecord(sp, c, it, savedSelf, savedOther);
    it.list = nullptr;  // the record owns the list now
    // The record is pushed even with no instance to visit, because the popenv at the jump's target
    // expects to find and remove it. Self and other stay unchanged in that case.
    if (visits <= 0) {
        VM_Jump(c, end);
        return sp;
    }
    c->other = VM_Obj(other);
    VM_SetSelf(c, VM_Obj(self));
    return sp;
}

uint8_t* VM_DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c)
{
    VMWithRecord record;
    if (!LoadWithRecord(c, sp, &record)) return sp;
    // The form for leaving early: the block ends whatever instances are left, and the next
    // instruction follows.
    if (BC_TypeByte(word) == 0xF0) return EndWith(sp, c, record);
    WithIterator it;
    // The iterator is rebuilt from the record for one step.
    it.list = record.list;
    it.cursor = record.cursor;
    CInstance* self = VM_Inst(c->self);
    const bool more = WithIterator_Next(&it, &self);
    record.cursor = it.cursor;
    // The list belongs to the record again before either way out: EndWith frees it, or the next
    // round reads it.
    it.list = nullptr;
    if (!more) return EndWith(sp, c, record);
    // Storing the record saves the new cursor. It stays on the stack, so the pointer does not
    // change, and the jump goes back to run the body for the next instance.
    VM_Store(sp, record);
    VM_SetSelf(c, VM_Obj(self));
    VM_JumpOf(c, *c->running);
    return sp;
}
