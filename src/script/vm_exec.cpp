// The interpreter loop: runs, their stack and call frames, the end of a function, and script
// exceptions unwound to bytecode try handlers.
#include <algorithm>
#include <cstdio>

#include "core/bucket.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/object.h"
#include "core/object_renew.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/debug_info.h"
#include "script/error.h"
#include "script/error_report.h"
#include "script/object_model.h"
#include "script/profiler.h"
#include "script/value_holder.h"
#include "script/vm_internal.h"
#include "script/with.h"

VMState g_VM;

const VMHandler g_VMSlotHandlers[BC_SLOT_COUNT] = {
    VM_DoPush,        VM_DoPushLocal, VM_DoPushGlobal, VM_DoPushBuiltin, VM_DoPushImmediate, VM_DoPop,  VM_DoDup,     VM_DoConv,
    VM_DoMul,         VM_DoDiv,       VM_DoRem,        VM_DoMod,         VM_DoAdd,           VM_DoSub,  VM_DoAnd,     VM_DoOr,
    VM_DoXor,         VM_DoNeg,       VM_DoNot,        VM_DoShl,         VM_DoShr,           VM_DoSet,  VM_DoBranch,  VM_DoBranchTrue,
    VM_DoBranchFalse, VM_DoCall,      VM_DoPushEnv,    VM_DoPopEnv,      VM_DoRet,           VM_DoExit, VM_DoPopNull, VM_DoPopNull,
};

namespace {

constexpr const char* kTag = "Files\\Code\\VM_Exec";

// ---- stack blocks ----

// The pool's blocks: the spare block the last run gave back first.
uint8_t* AllocStackBlock(int32_t size, bool* pooled)
{
    if (size == VM_STACK_SIZE) {
        if (uint8_t* spare = g_VM.spareStack) {
            g_VM.spareStack = nullptr;
            *pooled = true;
            return spare;
        }
        if (void* block = g_VMStackBucket.Alloc()) {
            *pooled = true;
            return static_cast<uint8_t*>(block);
        }
    }
    *pooled = false;
    return static_cast<uint8_t*>(MemoryManager_AllocAligned(static_cast<size_t>(size), 16, kTag, __LINE__, false));
}

// The spare block in line (every run takes one and gives it back), the rest by the call above.
[[gnu::always_inline]] inline uint8_t* AllocStack(int32_t size, bool* pooled)
{
    if (uint8_t* spare = g_VM.spareStack; spare && size == VM_STACK_SIZE) {
        g_VM.spareStack = nullptr;
        *pooled = true;
        return spare;
    }
    return AllocStackBlock(size, pooled);
}

[[gnu::always_inline]] inline void FreeStack(uint8_t* block, bool pooled)
{
    if (!pooled) MemoryManager_Free(block);
    else if (!g_VM.spareStack) g_VM.spareStack = block;
    else g_VMStackBucket.Free(block);
}

// VMBuffer::Decode with its common case in line: a buffer decoded before only clears the error text
// (as Decode does), with no call. Every run and every call into bytecode passes here.
inline bool Decoded(VMBuffer* buffer)
{
    if (!buffer->ops) return buffer->Decode();
    g_VM.decodeError[0] = '\0';
    return true;
}

// Moves a pointer that lies in [from, to) by delta.
template <class T>
void Relocate(T*& p, const uint8_t* from, const uint8_t* to, ptrdiff_t delta)
{
    auto* b = reinterpret_cast<uint8_t*>(p);
    if (b >= from && b < to) p = reinterpret_cast<T*>(b + delta);
}

void LinkContext(VMExecContext* c)
{
    c->previous = g_VM.current;
    if (g_VM.current) g_VM.current->next = c;
    g_VM.current = c;
    ++g_VM.runDepth;
}

void UnlinkContext(VMExecContext* c)
{
    if (c->previous) c->previous->next = nullptr;
    g_VM.current = c->previous;
    --g_VM.runDepth;
}

void FreeTryRecords(VMCallFrame* f)
{
    while (VMTryRecord* r = f->tryRecord) {
        f->tryRecord = r->next;
        delete r;
    }
}

// Blocks that a new base frame and a new context are copied from. A copy of a fixed-size block
// compiles to a few vector moves, where clearing it in place compiles to a string instruction
// whose start-up alone costs as much as the rest of a short event's set-up.
const VMCallFrame kClearFrame{};
const VMExecContext kFreshContext{};

// Builds the base frame below n argument cells ending 16 bytes below the block's end; the given
// values are borrowed as they are, the rest are undefined.
uint8_t* BaseFrame(VMExecContext* c, int n, int argc, const RValue* args)
{
    auto* cells = reinterpret_cast<RValue*>(VM_StackEnd(c) - 16 - 16 * static_cast<ptrdiff_t>(n));
    for (int i = 0; i < n; ++i) cells[i] = i < argc ? args[i] : VM_Undefined();
    auto* frame = reinterpret_cast<VMCallFrame*>(cells) - 1;
    std::memcpy(static_cast<void*>(frame), &kClearFrame, sizeof *frame);
    frame->guard = VM_FRAME_GUARD;
    frame->savedFrame = VM_NO_OFFSET;
    frame->savedArgCount = n;
    frame->savedArgs = VM_OffsetOf(c, cells);
    c->frame = frame;
    c->args = cells;
    c->argCount = n;
    return reinterpret_cast<uint8_t*>(frame);
}

// What a run saves of the runtime's globals and gives back when it ends.
struct SavedRuntime {
    RValue* arguments = g_pArguments;
    int32_t argumentCount = g_ArgumentCount;
    QZObjectBase* self = g_pCurrentSelf;
    CCode* bytecode = g_pRunningBytecode;
    QZObjectBase* bytecodeSelf = g_pRunningBytecodeSelf;

    void Restore() const
    {
        g_pArguments = arguments;
        g_ArgumentCount = argumentCount;
        g_pCurrentSelf = self;
        g_pRunningBytecode = bytecode;
        g_pRunningBytecodeSelf = bytecodeSelf;
    }
};

void StackUnderflow(VMExecContext* c) { VM_Error(c, "Stack underflow in %s at offset %d", c->name ? c->name : "<unknown>", VM_LastPc(c)); }

// Ends a called function that ran off its end: it returns the real 0.
uint8_t* RanOffTheEnd(uint8_t* sp, VMExecContext* c)
{
    sp = VM_PopFrame(sp, c);
    if (c->stopped) return sp;
    return VM_PushValue(sp, VM_Real(0.0));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stack

bool VM_StackUnderflow(VMExecContext* c)
{
    StackUnderflow(c);
    return false;
}

uint8_t* VM_EnsureRoom(uint8_t* sp, VMExecContext* c, int64_t bytes, bool* ok)
{
    *ok = true;
    if (sp - c->stack >= bytes + VM_STACK_MARGIN) return sp;
    const int64_t used = VM_StackEnd(c) - sp;
    int64_t size = c->stackSize;
    while (size - used < bytes + VM_STACK_MARGIN) size += VM_STACK_GROWTH;
    if (size > VM_STACK_MAX) {
        *ok = false;
        VM_Error(c, "Stack overflow in %s: the interpreter stack would pass %d bytes", c->name ? c->name : "<unknown>", VM_STACK_MAX);
        return sp;
    }
    bool pooled = false;
    uint8_t* block = AllocStack(static_cast<int32_t>(size), &pooled);
    uint8_t* newEnd = block + size;
    std::memcpy(newEnd - used, sp, static_cast<size_t>(used));
    const uint8_t* from = c->stack;
    const uint8_t* to = VM_StackEnd(c);
    const ptrdiff_t delta = newEnd - to;
    Relocate(c->frame, from, to, delta);
    Relocate(c->args, from, to, delta);
    Relocate(c->callArgs, from, to, delta);
    if (g_VM.current == c) Relocate(g_pArguments, from, to, delta);
    FreeStack(c->stack, c->pooledStack);
    c->stack = block;
    c->stackLow = block + VM_STACK_MARGIN;
    c->stackSize = static_cast<int32_t>(size);
    c->pooledStack = pooled;
    return sp + delta;
}

// ---------------------------------------------------------------------------------------------
// Frames

void VM_SetSelf(VMExecContext* c, QZObjectBase* self)
{
    c->self = self;
    g_pCurrentSelf = self;
    g_pRunningBytecodeSelf = self;
}

void VM_DestroyLocals(QZObjectBase* locals)
{
    if (!locals) return;
    if (GC_IsOn()) GC_RemoveObject(locals);
    locals->Destroy(false);
}

namespace {

constexpr int32_t kKeptLocalsMaxVariables = 32;  // a larger map is destroyed, not kept

QZObjectBase*& KeptLocalsSlot(const CCode* code)
{
    const auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(code)) * 0x9E3779B97F4A7C15ull;
    return g_VM.keptLocals[key >> 58 & (VM_KEPT_LOCALS - 1)];
}

// Whether ending the object releases its variables and nothing else: a locals object as
// VM_CreateLocals makes it, with no weak referrer, no slot array, and no cell holding an object
// (so no "dispose" member to call). Its cells are put in `cells` (at most kKeptLocalsMaxVariables;
// the walk ends at the last used entry).
bool KeepableLocals(const QZObjectBase* o, RValue** cells, int32_t* cellCount)
{
    const HashMap* map = o->varMap;
    if (o->objectKind != OBJKIND_STRUCT || o->slots || o->weakReferrerCount != 0 || o->prototype || !map || !map->entries || o->Block() ||
        map->count > kKeptLocalsMaxVariables)
        return false;
    int32_t n = 0;
    for (int32_t i = 0; i < map->capacity && n < map->count; ++i) {
        if (map->entries[i].hash <= 0) continue;
        auto* cell = static_cast<RValue*>(map->entries[i].value);
        if (RValue_GetKind(cell) == KIND_OBJECT) return false;
        cells[n++] = cell;
    }
    *cellCount = n;
    return true;
}

}  // namespace

QZObjectBase* VM_TakeLocals(const CCode* code, int32_t slotCount, bool givenBack)
{
    QZObjectBase*& slot = KeptLocalsSlot(code);
    QZObjectBase* o = slot;
    if (!o) return VM_CreateLocals(slotCount);
    slot = nullptr;
    // What VM_CreateLocals makes of a recycled object (registered only when it may outlive the run).
    const auto n = static_cast<uint32_t>(slotCount > 0 ? slotCount : 0);
    if (givenBack) QZObjectBase_RenewUnregistered(o, n, KIND_UNSET, OBJKIND_STRUCT);
    else QZObjectBase_Renew(o, n, KIND_UNSET, OBJKIND_STRUCT);
    o->className = "Locals";
    return o;
}

void VM_GiveBackLocals(const CCode* code, QZObjectBase* locals)
{
    if (!locals) return;
    RValue* cells[kKeptLocalsMaxVariables];
    int32_t cellCount = 0;
    if (!KeepableLocals(locals, cells, &cellCount)) {
        VM_DestroyLocals(locals);
        return;
    }
    // What VM_DestroyLocals does to such an object, but for the map, whose cells stay as vacant.
    // An object in no remembered set and not queued for marking has no set or worklist to leave.
    if ((locals->flags & (OBJFLAG_REMEMBERED | OBJFLAG_QUEUED)) && GC_IsOn()) GC_RemoveObject(locals);
    if (locals->gcIndex != -1) {
        GC_ReleaseIndex(locals->gcIndex);
        locals->gcIndex = -1;
        locals->generation = 0;
    }
    locals->className = nullptr;
    locals->flags = OBJFLAG_EXTENSIBLE;
    for (int32_t i = 0; i < cellCount; ++i) {
        RValue* cell = cells[i];
        RValue_Destroy(cell);
        cell->i64 = 0;
        cell->kind = KIND_UNSET;
        cell->flags = VM_LOCAL_VACANT;
    }
    QZObjectBase*& slot = KeptLocalsSlot(code);
    if (QZObjectBase* old = slot) old->Destroy(false);  // unregistered, all vacant: its map goes
    slot = locals;
}

void VM_DropKeptLocals()
{
    for (QZObjectBase*& o : g_VM.keptLocals) {
        if (o) o->Destroy(false);
        o = nullptr;
    }
}

void VM_DropWithRecords(VMExecContext* c, int32_t offset)
{
    while (c->withTop != VM_NO_OFFSET && c->withTop > offset) {
        auto record = VM_Load<VMWithRecord>(VM_At(c, c->withTop));
        WithIterator_FreeList(record.list);
        c->withTop = record.previous;
    }
}

bool VM_UseBuffer(VMExecContext* c, VMBuffer* buffer, int32_t pc, bool entry)
{
    if (!Decoded(buffer)) {
        VM_Error(c, "Bytecode of %s refused: %s", c->name ? c->name : "<unknown>", VMBuffer_DecodeError());
        return false;
    }
    if (pc != buffer->verifiedEntry) {  // an entry that passed the checks needs neither again
        if (pc != buffer->size && !VMBuffer_IsInstructionStart(buffer, pc)) {
            VM_Error(c, "Bytecode of %s refused: entry offset %d is not an instruction", c->name ? c->name : "<unknown>", pc);
            return false;
        }
        if (entry) {
            if (!buffer->VerifyEntry(pc)) {
                VM_Error(c, "Bytecode of %s refused: %s", c->name ? c->name : "<unknown>", VMBuffer_DecodeError());
                return false;
            }
            buffer->verifiedEntry = pc;
        }
    }
    c->buffer = buffer;
    c->words = buffer->words;
    c->size = buffer->size;
    c->ops = buffer->ops;
    c->indexMap = buffer->indexMap;
    c->endOp = buffer->ops + buffer->indexMap[buffer->size / 4];
    VM_Jump(c, pc);
    return true;
}

uint8_t* VM_EnterCode(CCode* code, int32_t n, uint8_t* sp, VMExecContext* c, QZObjectBase* locals, QZObjectBase* calleeSelf)
{
    VMBuffer* buffer = code->codeWords;
    const int32_t declared = code->argumentCount;
    const int32_t padding = n < declared ? declared - n : 0;
    bool ok = true;
    sp = VM_EnsureRoom(sp, c, int64_t{padding} * 16 + static_cast<int64_t>(sizeof(VMCallFrame)) + 8, &ok);
    if (!ok) return sp;
    if (padding > 0) {
        uint8_t* moved = sp - 16 * padding;
        std::memmove(moved, sp, static_cast<size_t>(16 * n));
        for (int32_t i = n; i < declared; ++i) VM_StoreValue(moved + 16 * i, VM_Undefined());
        sp = moved;
        n = declared;
    }
    // Arguments handed to the runtime are 8-aligned.
    int32_t shift = 0;
    if (reinterpret_cast<uintptr_t>(sp) & 7) {
        shift = 4;
        std::memmove(sp - 4, sp, static_cast<size_t>(16 * n));
        sp -= 4;
    }
    auto* frame = reinterpret_cast<VMCallFrame*>(sp) - 1;
    VMCallFrame f{};
    f.guard = VM_FRAME_GUARD;
    f.savedPc = VM_Pc(c);
    f.savedDebugOffset = c->debugOffset;
    f.savedArgCount = c->argCount;
    f.savedFrame = VM_OffsetOf(c, c->frame);
    f.savedLocalsGiven = c->localsGiven;
    f.savedArgs = VM_OffsetOf(c, c->args);
    f.shift = shift;
    f.savedSelf = c->self;
    f.savedOther = c->other;
    f.savedCode = c->code;
    f.savedBuffer = c->buffer;
    f.savedLineTable = c->lineTable;
    f.savedSourceText = c->sourceText;
    f.savedName = c->name;
    f.savedLocals = c->locals;
    *frame = f;

    c->code = code;
    c->lineTable = code->debugWords;
    c->sourceText = code->sourceText;
    c->name = code->name ? code->name : "<unknown>";
    c->debugOffset = 0;
    c->frame = frame;
    c->args = reinterpret_cast<RValue*>(sp);
    c->argCount = n;
    g_pArguments = c->args;
    g_ArgumentCount = n;
    g_pRunningBytecode = code;
    ++c->depth;
    if (code->codeFlags & 0x80000000u && calleeSelf) {
        frame->savedPrototype = calleeSelf->prototype;
        calleeSelf->prototype = code->GetMethodObject();
    }
    VM_SetSelf(c, calleeSelf);
    if (code->codeFlags & 4) {
        c->locals = nullptr;
        c->localsGiven = 1;
    } else if (locals) {
        c->locals = locals;
        c->localsGiven = 1;
    } else {
        c->locals = VM_TakeLocals(code, code->localCount, true);
        c->localsGiven = 0;
    }
    if (!VM_UseBuffer(c, buffer, code->isScript, true)) return reinterpret_cast<uint8_t*>(frame);
    return reinterpret_cast<uint8_t*>(frame);
}

uint8_t* VM_CallScript(CScript* script, int32_t n, uint8_t* sp, VMExecContext* c, QZObjectBase* locals)
{
    if (!script) {
        VM_Error(c, "call to non-existent script\n");
        return sp;
    }
    CCode* code = script->GetCode();
    if (!code || !code->codeWords || code->codeWords->size == 0) {
        // A compiled script runs its function; one with nothing to run gives undefined. Either way
        // the result takes the place of the arguments.
        const CodeLinkEntry* e = script->GetLinkEntry();
        return VM_CallCompiled(e ? e->script : nullptr, nullptr, c->self, c, sp, n, n > 0 ? sp + 16 * (n - 1) : sp - 16,
                               script->name ? script->name : "");
    }
    if (g_VM.trace) ErrorConsole->Output("script call = %s\n", script->name ? script->name : "");
    return VM_EnterCode(code, n, sp, c, locals, c->self);
}

uint8_t* VM_PopFrame(uint8_t* sp, VMExecContext* c)
{
    VMCallFrame* frame = c->frame;
    if (frame->guard != VM_FRAME_GUARD) {
        VM_Error(c, "Interpreter frame of %s is damaged", c->name ? c->name : "<unknown>");
        return sp;
    }
    if (!frame->savedBuffer) {
        --c->depth;
        return reinterpret_cast<uint8_t*>(frame + 1);
    }
    const VMCallFrame f = *frame;
    --c->depth;
    if ((c->code && (c->code->codeFlags & 0x80000000u)) && c->self) c->self->prototype = f.savedPrototype;
    VM_DropWithRecords(c, VM_OffsetOf(c, frame));
    if (c->localsGiven == 0) VM_GiveBackLocals(c->code, c->locals);
    FreeTryRecords(frame);
    RValue* args = c->args;
    const int32_t count = c->argCount;
    for (int32_t i = 0; i < count; ++i) VM_ReleaseAt(reinterpret_cast<uint8_t*>(&args[i]));

    c->other = f.savedOther;
    c->code = f.savedCode;
    c->lineTable = f.savedLineTable;
    c->sourceText = f.savedSourceText;
    c->name = f.savedName;
    c->debugOffset = f.savedDebugOffset;
    c->frame = reinterpret_cast<VMCallFrame*>(VM_At(c, f.savedFrame));
    c->locals = f.savedLocals;
    c->localsGiven = f.savedLocalsGiven;
    c->args = reinterpret_cast<RValue*>(VM_At(c, f.savedArgs));
    c->argCount = f.savedArgCount;
    g_pArguments = c->args;
    g_ArgumentCount = c->argCount;
    g_pRunningBytecode = c->code;
    VM_SetSelf(c, f.savedSelf);
    VM_UseBuffer(c, f.savedBuffer, f.savedPc, false);
    return reinterpret_cast<uint8_t*>(frame + 1) + 16 * static_cast<ptrdiff_t>(count) + f.shift;
}

// ---------------------------------------------------------------------------------------------
// The end of a function

uint8_t* VM_DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c)
{
    // The returned item becomes one value: a typed item is read as a value, so that the caller
    // (or the run's result) never sees the loose bytes of a smaller item.
    const uint32_t typeByte = BC_TypeByte(word);
    RValue value = VM_Undefined();
    bool hasValue = true;
    if (typeByte == BC_TYPE_EXT) {
    } else if (typeByte <= 6 && BC_ItemSize(typeByte) > 0) {
        value.kind = KIND_UNSET;
        sp = const_cast<uint8_t*>(VM_LoadTypedValue(&value, typeByte, sp));
    } else {
        hasValue = false;
    }
    if (c->depth == 0) {
        if (hasValue) sp = VM_PushValue(sp, value);
        c->returned = hasValue;
        c->exited = !hasValue;
        VM_Jump(c, c->size);
        return sp;
    }
    sp = VM_PopFrame(sp, c);
    if (c->stopped) {
        RValue_Destroy(&value);
        return sp;
    }
    return VM_PushValue(sp, value);
}

uint8_t* VM_DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext* c)
{
    if (c->depth == 0) {
        c->exited = true;
        VM_Jump(c, c->size);
        return sp;
    }
    sp = VM_PopFrame(sp, c);
    if (c->stopped) return sp;
    return VM_PushValue(sp, VM_Undefined());
}

// The spare entry past the last instruction: never run by the loop, which stops at the end.
uint8_t* VM_DoEnd(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext* c)
{
    c->nextOp = c->endOp;
    return sp;
}

// ---------------------------------------------------------------------------------------------
// The loops

namespace {

// Keeps the margin below the stack pointer, growing the stack; false when it cannot grow (the run
// was stopped after the report).
bool KeepMargin(VMExecContext* c, uint8_t** sp)
{
    if (*sp >= c->stackLow) return true;
    bool ok = true;
    *sp = VM_EnsureRoom(*sp, c, 0, &ok);
    return ok;
}

// Handlers move c->nextOp only to jump, call or return, so the loop keeps no position of its own: it
// reads the entry to run, marks it as running and the one after it as next, and calls it.
uint8_t* RunFast(VMExecContext* c, uint8_t* sp)
{
    for (;;) {
        for (const VMOp* op; (op = c->nextOp) < c->endOp;) {
            if (!KeepMargin(c, &sp)) break;
            // The entry check proved that every instruction finds its items on the stack.
            c->running = op;
            c->nextOp = op + 1;
            sp = op->handler(op->word, sp, op->operand, c);
        }
        if (c->stopped || c->depth == 0) return sp;
        sp = RanOffTheEnd(sp, c);
    }
}

// One instruction of the debugging loop, dispatched on its word: the breakpoint word written over
// it or the step stop, otherwise the word as it was decoded.
uint8_t* StepWord(VMExecContext* c, uint8_t* sp, uint32_t word)
{
    const VMOp* op = c->nextOp;
    const int32_t pc = op->offset;
    if (word != BC_BREAKPOINT_WORD && word != BC_STEP_WORD) word = op->word;
    const int32_t length = BC_Length(word);
    if (!VM_IsKnownOpcode(BC_Opcode(word)) || length > c->size - pc) {
        VM_Error(c, "Unknown instruction %08x at offset %d of %s", word, pc, c->name ? c->name : "<unknown>");
        return sp;
    }
    const uint8_t* operand = op->operand;
    if (reinterpret_cast<uint8_t*>(c->frame) - sp < VM_StackNeed(word, operand)) {
        StackUnderflow(c);
        return sp;
    }
    // The instruction at pc runs (the break stop finds it as the running one).
    c->running = op;
    c->nextOp = op + 1;
    g_VM.current = c;
    sp = g_VMSlotHandlers[BC_Slot(word)](word, sp, operand, c);
    g_VM.current = c;
    return sp;
}

// Whether the step request stops before the instruction at lastPc.
bool StepStops(VMExecContext* c)
{
    const VMStepRequest& step = g_VM.step;
    if (step.mode < 0 || !c->sourceText) return false;
    const char* text = c->sourceText;
    const int32_t line = g_VM.debugger.lineOf ? g_VM.debugger.lineOf(c->lineTable, VM_LastPc(c), &text) : -1;
    const bool sameText = text == step.sourceText || (text && step.sourceText && std::strcmp(text, step.sourceText) == 0);
    if (sameText && line == step.line) return false;
    if (step.mode == 0) return true;
    int32_t depth = 0;
    for (const VMExecContext* x = c; x; x = x->previous) depth += x->depth + 1;
    if (depth > step.depth) return false;
    return step.mode == 1 || !sameText;
}

bool DebuggerAttached() { return g_VM.debugger.attached && g_VM.debugger.attached(); }

constexpr int32_t kInstructionsPerPollCheck = 20000;
constexpr int64_t kPollInterval = 500000;  // µs

// The debugging loop's rare work before the instruction at lastPc, entered when the instruction
// count passes 20000 or a step or break is requested: the link's poll (when the game runs and
// 500000 µs have passed since the last one), then whether the request stops here. True when the
// instruction is to be handled as the step stop.
bool DebugAttention(VMExecContext* c)
{
    const bool pollDue = g_VM.debugInstructionCount > kInstructionsPerPollCheck;
    if (pollDue) g_VM.debugInstructionCount = 0;
    if (!DebuggerAttached()) return false;
    const VMDebuggerHooks& d = g_VM.debugger;
    if (pollDue) {
        if (d.gameRunning && d.gameRunning()) {
            const int64_t now = d.now ? d.now() : 0;
            if (now - g_VM.lastPoll > kPollInterval) {
                g_VM.lastPoll = now;
                if (d.poll) d.poll();
            }
        }
    }
    if (!g_VM.step.breakRequested && !StepStops(c)) return false;
    g_VM.step.breakRequested = false;
    g_VM.step.mode = -1;
    return true;
}

// The loop of a context that a debugger may stop. Per instruction it reads the word in the code
// (a breakpoint word written over it takes effect) and tests the instruction count and the step
// request; everything else waits for DebugAttention, so that an attached debugger with no
// breakpoint costs little over the fast loop.
uint8_t* RunDebug(VMExecContext* c, uint8_t* sp)
{
    for (;;) {
        for (const VMOp* op; (op = c->nextOp) < c->endOp;) {
            if (!KeepMargin(c, &sp)) break;
            c->running = op;
            const uint32_t word = VM_Load<uint32_t>(c->words + op->offset);
            if ((++g_VM.debugInstructionCount > kInstructionsPerPollCheck || g_VM.step.mode >= 0 || g_VM.step.breakRequested) &&
                DebugAttention(c)) {
                sp = StepWord(c, sp, BC_STEP_WORD);
                continue;
            }
            if (word == BC_BREAKPOINT_WORD) {
                sp = StepWord(c, sp, word);
                continue;
            }
            // No stop here: the instruction as it was decoded and checked, as the fast loop runs it.
            c->nextOp = op + 1;
            sp = op->handler(op->word, sp, op->operand, c);
        }
        if (c->stopped || c->depth == 0) return sp;
        sp = RanOffTheEnd(sp, c);
    }
}

// Resumes a context at the try handler the unwinding chose: its frames above the handler's are
// popped, the exception value takes the place of the try hook's result.
uint8_t* ResumeAtTry(VMExecContext* c)
{
    // The instruction of the handler's frame that was running: the call into the frames popped
    // here, or the one that raised the exception itself.
    const int32_t running = static_cast<int32_t>(c->nextOp - c->ops) - 1;
    const int32_t before = c->depth;
    uint8_t* sp = reinterpret_cast<uint8_t*>(c->frame);
    while (c->depth > g_VM.unwindDepth && !c->stopped) sp = VM_PopFrame(sp, c);
    g_VM.unwindTarget = nullptr;
    VMTryRecord* r = c->frame->tryRecord;
    if (c->stopped || !r) return sp;
    const int32_t throwIndex = c->depth < before ? static_cast<int32_t>(c->nextOp - c->ops) - 1 : running;
    const int32_t target = r->catchOffset != -1 ? r->catchOffset : r->finallyOffset;
    if (!VMBuffer_IsInstructionStart(c->buffer, target)) {
        VM_Error(c, "The try handler of %s names offset %d, which is not an instruction", c->name ? c->name : "<unknown>", target);
        return sp;
    }
    // The handler runs on the stack the hook's call left, the exception in place of its result:
    // the code must have been checked for that stack, and what lies below it must be intact.
    const int64_t depth = int64_t{r->position} + 16 - VM_OffsetOf(c, c->frame);
    if (!c->buffer->VerifyResume(target, r->after, depth, throwIndex)) {
        VM_Error(c, "The try handler of %s cannot run: %s", c->name ? c->name : "<unknown>", VMBuffer_DecodeError());
        return sp;
    }
    sp = VM_At(c, r->position) - 16;
    VM_DropWithRecords(c, r->position);
    RValue exception;
    RValue_Copy(&exception, &g_PendingException);
    VM_StoreValue(sp, exception);
    c->args = reinterpret_cast<RValue*>(VM_At(c, r->argBase));
    c->argCount = r->argCount;
    g_pArguments = c->args;
    g_ArgumentCount = c->argCount;
    VM_Jump(c, target);
    return sp;
}

// Runs a context's loop, resuming it at a try handler whenever a script exception is unwound to it.
uint8_t* Run(VMExecContext* c, uint8_t* sp)
{
    for (;;) {
        try {
            return c->debugging ? RunDebug(c, sp) : RunFast(c, sp);
        } catch (const VMUnwindSignal&) {
            if (g_VM.unwindTarget != c) throw;
        } catch (const QZMVLException& e) {
            if (!VM_HasTryHandler()) throw;
            bool unwinding = false;
            try {
                Exception_Throw(&e.Value());
            } catch (const VMUnwindSignal&) {
                unwinding = true;
            }
            if (!unwinding) throw;
            if (g_VM.unwindTarget != c) throw VMUnwindSignal{};
        }
        g_VM.current = c;
        sp = ResumeAtTry(c);
    }
}

// Ends a run, normally or on its way out by an exception: its frames are popped, its with records
// and locals freed, the arguments handed back and the runtime's globals restored.
void Finish(VMExecContext* c, int argc, RValue* callerArgs, const SavedRuntime& saved)
{
    uint8_t* sp = reinterpret_cast<uint8_t*>(c->frame);
    while (c->depth > 0 && c->frame->guard == VM_FRAME_GUARD) {
        const int32_t before = c->depth;
        sp = VM_PopFrame(sp, c);
        if (c->depth == before) break;
    }
    if (c->withTop != VM_NO_OFFSET) VM_DropWithRecords(c, VM_NO_OFFSET);
    FreeTryRecords(c->frame);
    // The base arguments go back to the caller (assignments included); padding the run owned.
    auto* cells = reinterpret_cast<RValue*>(VM_At(c, c->frame->savedArgs));
    for (int i = 0; i < c->frame->savedArgCount; ++i) {
        if (i < argc && callerArgs) callerArgs[i] = cells[i];
        else VM_ReleaseAt(reinterpret_cast<uint8_t*>(&cells[i]));
    }
    if (g_VM.unwindTarget == c) g_VM.unwindTarget = nullptr;
    UnlinkContext(c);
    saved.Restore();
    if (c->localsGiven == 0) VM_GiveBackLocals(c->code, c->locals);
    c->locals = nullptr;
    FreeStack(c->stack, c->pooledStack);
    c->stack = nullptr;
}

}  // namespace

// Sets up a context for a buffer with the arguments and locals, runs it and finishes it. The
// result takes the value the run left on top of its stack.
bool VM_RunContext(VMExecContext* c, CCode* code, VMBuffer* buffer, int32_t entry, QZObjectBase* self, QZObjectBase* other, RValue* result,
                   QZObjectBase* locals, int argc, RValue* args, int32_t stackSize)
{
    const int declared = code ? code->argumentCount : 0;
    const int n = std::max(argc, declared);
    const int64_t needed = 16 + int64_t{16} * n + static_cast<int64_t>(sizeof(VMCallFrame)) + 2 * VM_STACK_MARGIN;
    int64_t size = stackSize;
    while (size < needed) size += VM_STACK_GROWTH;
    if (size > VM_STACK_MAX) {
        Error_Report("%s is called with too many arguments (%d)", c->name, argc);
        return false;
    }
    c->stack = AllocStack(static_cast<int32_t>(size), &c->pooledStack);
    c->stackLow = c->stack + VM_STACK_MARGIN;
    c->stackSize = static_cast<int32_t>(size);
    const SavedRuntime saved;
    uint8_t* sp = BaseFrame(c, n, argc, args);
    c->self = self;
    c->other = other;
    c->code = code;
    c->lineTable = code ? code->debugWords : nullptr;
    c->sourceText = code ? code->sourceText : nullptr;
    g_pArguments = c->args;
    g_ArgumentCount = n;
    g_pRunningBytecode = code;
    LinkContext(c);
    VM_SetSelf(c, self);
    if (locals) {
        c->locals = locals;
        c->localsGiven = 1;
    } else {
        c->locals = VM_TakeLocals(code, g_VM.gameLocalCount, true);
        c->localsGiven = 0;
    }
    c->debugging = c->debugging || DebuggerAttached();
    try {
        if (VM_UseBuffer(c, buffer, entry, true)) sp = Run(c, sp);
    } catch (...) {
        Finish(c, argc, args, saved);
        throw;
    }
    const bool stopped = c->stopped;
    // The value ret left on top of the stack is the result. A run that ends otherwise leaves none:
    // what it left on its stack may be typed items, not a value.
    if (!stopped && c->returned && result && reinterpret_cast<uint8_t*>(c->frame) - sp >= 16) {
        RValue_Destroy(result);
        *result = VM_LoadValue(sp);
        VM_StoreValue(sp, VM_Undefined());
    }
    Finish(c, argc, args, saved);
    return !stopped;
}

void VM_ExecCode(CCode* code, QZObjectBase* self, QZObjectBase* other, RValue* result, QZObjectBase* locals, int argc, RValue* args)
{
    if (!code || !code->codeWords) return;
    VMExecContext c = kFreshContext;  // see kFreshContext
    c.name = code->name ? code->name : "<unknown>";
    if (!Decoded(code->codeWords)) {
        Error_Report("Bytecode of %s refused: %s", c.name, VMBuffer_DecodeError());
        return;
    }
    if (g_VM.trace) ErrorConsole->Output("script = %s\n", c.name);
    if (argc < 0 || !args) argc = 0;
    ProfilerScope marker(PROFILE_CATEGORY_CODE, code->codeIndex);
    VM_RunContext(&c, code, code->codeWords, code->isScript, self, other, result, locals, argc, args, VM_STACK_SIZE);
}

int32_t VM_RunDepth() { return g_VM.runDepth; }

// ---------------------------------------------------------------------------------------------
// Script exceptions and try records

namespace {

// The innermost try handler of a context (its first try record decides): the frame depth, or -1.
int32_t HandlerDepth(const VMExecContext* c)
{
    const VMCallFrame* f = c->frame;
    for (int32_t depth = c->depth; f && f->guard == VM_FRAME_GUARD; --depth) {
        if (const VMTryRecord* r = f->tryRecord) return (r->catchOffset != -1 || r->finallyOffset != -1) ? depth : -1;
        if (depth == 0 || f->savedFrame == VM_NO_OFFSET) break;
        f = reinterpret_cast<const VMCallFrame*>(VM_At(c, f->savedFrame));
    }
    return -1;
}

bool HasTryHandler()
{
    for (const VMExecContext* c = g_VM.current; c; c = c->previous)
        if (!c->stopped && HandlerDepth(c) >= 0) return true;
    return false;
}

// The interpreter's side of Exception_Unwind: with a handler somewhere, native frames are unwound
// to the loop of its context (VMUnwindSignal); without one, false.
bool Unwind()
{
    for (VMExecContext* c = g_VM.current; c; c = c->previous) {
        if (c->stopped) continue;
        const int32_t depth = HandlerDepth(c);
        if (depth < 0) continue;
        g_VM.unwindTarget = c;
        g_VM.unwindDepth = depth;
        throw VMUnwindSignal{};
    }
    return false;
}

void Stop(VMExecContext* c)
{
    c->stopped = true;
    c->nextOp = c->endOp;
}

void PushTry(QZObjectBase* self, QZObjectBase* other, int32_t catchOffset, int32_t finallyOffset)
{
    VMExecContext* c = g_VM.current;
    if (!c || !c->frame || c->frame->guard != VM_FRAME_GUARD || !c->callArgs) return;
    auto* r =
        new VMTryRecord{c->frame->tryRecord,     self, other, VM_OffsetOf(c, c->callArgs) - 32, catchOffset, finallyOffset, c->argCount,
                        VM_OffsetOf(c, c->args), VM_Pc(c)};
    c->frame->tryRecord = r;
}

void PopTry()
{
    VMExecContext* c = g_VM.current;
    if (!c || !c->frame || c->frame->guard != VM_FRAME_GUARD) return;
    VMTryRecord* r = c->frame->tryRecord;
    if (!r) return;
    c->other = r->other;
    VM_SetSelf(c, r->self);
    c->frame->tryRecord = r->next;
    delete r;
}

void FinishCatch() { g_VM.unwindTarget = nullptr; }

const InterpreterTryHooks kTryHooks = {PushTry, PopTry, FinishCatch};

// Code_Execute's bytecode: the current arguments, no locals.
void Execute(CInstance* self, CInstance* other, CCode* code, RValue& result, int)
{
    VM_ExecCode(code, VM_Obj(self), VM_Obj(other), &result, nullptr, g_ArgumentCount, g_pArguments);
}

// A bytecode function object: locals linked to the function's scope unless the code has none; they
// go with the call unless the code keeps them (flag 2).
void CallFunctionObject(CInstance* self, CInstance* other, RValue& result, CScriptRef* fn, int argc, RValue* args)
{
    CCode* code = fn->script ? fn->script->GetCode() : nullptr;
    if (!code || !code->codeWords) return;
    QZObjectBase* locals = nullptr;
    const bool kept = code->codeFlags & 2;
    if (!(code->codeFlags & 4)) {
        locals = VM_TakeLocals(code, g_VM.gameLocalCount, !kept);
        if (RValue_GetKind(&fn->scopeValue) == KIND_OBJECT) locals->poolPrev = fn->scopeValue.obj;
    }
    const bool drop = locals && !kept;
    try {
        VM_ExecCode(code, VM_Obj(self), VM_Obj(other), &result, locals, argc, args);
    } catch (...) {
        if (drop) VM_GiveBackLocals(code, locals);
        throw;
    }
    if (drop) VM_GiveBackLocals(code, locals);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start-up and state

void VM_Init()
{
    Code_SetInterpreter(Execute, CallFunctionObject);
    Exception_SetInterpreterHooks(Unwind, HasTryHandler, Stop);
    ObjectModel_SetInterpreterTryHooks(&kTryHooks);
    Debug_ClearBreakpoints();
}

void VM_ResetState()
{
    Debug_ClearBreakpoints();
    VM_DropKeptLocals();
    if (g_VM.spareStack) g_VMStackBucket.Free(g_VM.spareStack);
    g_VM.spareStack = nullptr;
    if (g_VM.decoded) {
        g_VM.decoded->Free();
        delete g_VM.decoded;
    }
    g_VM.decoded = nullptr;
    g_VM.step = VMStepRequest{};
    g_VM.trace = false;
    g_VM.badReferencesIgnored = false;
    g_VM.gameLocalCount = 0;
    g_VM.strings = nullptr;
    g_VM.debugger = VMDebuggerHooks{};
    g_VM.arrayRef = nullptr;
    g_VM.savedArrayRef = nullptr;
    g_VM.branchCount = 0;
    g_VM.unwindTarget = nullptr;
    g_VM.debugInstructionCount = 0;
    g_VM.lastPoll = 0;
    g_VM.decodeError[0] = '\0';
    DebugInfo_ResetLines();
}

void VM_SetTrace(bool on) { g_VM.trace = on; }
void VM_SetBadReferencesIgnored(bool on) { g_VM.badReferencesIgnored = on; }
bool VM_BadReferencesIgnored() { return g_VM.badReferencesIgnored; }
void VM_SetDisassemblyTrace(bool on) { g_VM.disassemblyTrace = on; }
bool VM_DisassemblyTrace() { return g_VM.disassemblyTrace; }
void VM_SetGameLocalCount(int32_t count) { g_VM.gameLocalCount = count > 0 ? count : 0; }
void VM_SetStringTable(const VMStringTable* table) { g_VM.strings = table; }
void VM_SetWorldHooks(const VMWorldHooks& hooks) { g_VM.world = hooks; }
void VM_SetExtensionCall(VMExtensionCallFn call) { g_VM.extensionCall = call; }
void VM_SetMessagePump(void (*pump)()) { g_VM.messagePump = pump; }
void VM_SetDebuggerHooks(const VMDebuggerHooks* hooks) { g_VM.debugger = hooks ? *hooks : VMDebuggerHooks{}; }
