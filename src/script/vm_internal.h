#pragma once
// The interpreter's internals, shared by its files (vm_*.cpp) and nothing else: the run context, the
// records it keeps on its stack, the interpreter's state record and the handlers of every slot.
//
// The stack is one block that grows downwards from its end. Items are 4, 8 or 16 bytes and need not
// be aligned, so every access goes through Load/Store (memcpy); argument arrays handed to the rest
// of the runtime are kept 8-aligned (calls move misaligned arguments first). Positions that must
// survive the block being replaced by a larger one (frames, try records, with records) are kept as
// offsets from the block's end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/array.h"
#include "core/bytecode_format.h"
#include "core/hash_map.h"
#include "core/object.h"
#include "core/rvalue.h"
#include "script/vm.h"
#include "script/vm_buffer.h"

class CCode;
class CInstance;
struct CScript;

constexpr int32_t VM_STACK_SIZE = 0x8000;    // a pooled block
constexpr int32_t VM_STACK_GROWTH = 0x4000;  // added each time the block is replaced
constexpr int32_t VM_STACK_MARGIN = 0x400;   // room kept below the stack pointer
constexpr int32_t VM_STACK_MAX = 0x100000;   // beyond this a run is stopped ("stack overflow")
constexpr int32_t VM_WATCH_STACK_SIZE = 0x4000;
constexpr uint32_t VM_FRAME_GUARD = 0xAABBCCDDu;
constexpr uint32_t VM_WITH_GUARD = 0x57495448u;
constexpr int32_t VM_NO_OFFSET = -1;

// A try handler, pushed by "@@try_hook@@" on the current frame.
struct VMTryRecord {
    VMTryRecord* next;
    QZObjectBase* self;
    QZObjectBase* other;
    int32_t position;  // offset from the block's end of the stack top above the hook's arguments
    int32_t catchOffset;
    int32_t finallyOffset;
    int32_t argCount;  // the context's arguments when the record was made
    int32_t argBase;   // offset from the block's end
    int32_t after;     // offset of the instruction after the one that called the hook
};

// The record a call pushes directly below the callee's arguments; the base frame of a run is the
// same record with no saved buffer.
struct VMCallFrame {
    uint32_t guard;
    int32_t savedPc;
    int32_t savedDebugOffset;
    int32_t savedArgCount;
    int32_t savedFrame;  // offset from the block's end; VM_NO_OFFSET for the base frame
    int32_t savedLocalsGiven;
    int32_t savedArgs;  // offset from the block's end
    int32_t shift;      // bytes the arguments were moved down to align them (0 or 4)
    QZObjectBase* savedSelf;
    QZObjectBase* savedOther;
    CCode* savedCode;
    VMBuffer* savedBuffer;
    const VMBuffer* savedLineTable;
    const char* savedSourceText;
    const char* savedName;
    VMTryRecord* tryRecord;
    QZObjectBase* savedLocals;
    QZObjectBase* savedPrototype;
};
static_assert(sizeof(VMCallFrame) % 8 == 0, "frames keep arguments above them aligned");

// A with block in progress, on the stack from its pushenv to the popenv that ends it. The records
// of a context are chained (innermost first) so that popenv can check what it finds and so that
// leaving a frame or unwinding frees their lists.
struct VMWithRecord {
    QZObjectBase* savedSelf;
    QZObjectBase* savedOther;
    CInstance** list;  // the with iterator's list (entry 0 null), or null
    CInstance** cursor;
    int32_t previous;  // offset of the enclosing record, VM_NO_OFFSET when none
    uint32_t guard;
};
constexpr int32_t VM_WITH_RECORD_SIZE = static_cast<int32_t>(sizeof(VMWithRecord));

struct VMExecContext {
    VMExecContext* next = nullptr;
    VMExecContext* previous = nullptr;
    uint8_t* stack = nullptr;
    int32_t localsGiven = 0;
    QZObjectBase* locals = nullptr;
    QZObjectBase* self = nullptr;
    QZObjectBase* other = nullptr;
    CCode* code = nullptr;
    RValue* args = nullptr;
    int32_t argCount = 0;
    uint8_t* words = nullptr;
    VMCallFrame* frame = nullptr;
    VMBuffer* buffer = nullptr;
    int32_t debugOffset = 0;
    const char* name = "";
    const VMBuffer* lineTable = nullptr;
    const char* sourceText = nullptr;
    int32_t stackSize = 0;
    int32_t depth = 0;
    int32_t size = 0;
    // The running buffer's decoded entries: the one to run next (its offset is the context's pc),
    // the spare entry past the last instruction, where the loop stops, and the one that runs now
    // or ran last (null before the first). The loop writes the first and the last for each
    // instruction: they are kept apart, so that the compiler keeps the two writes plain.
    const VMOp* nextOp = nullptr;
    const VMOp* endOp = nullptr;
    uint8_t* stackLow = nullptr;  // stack + VM_STACK_MARGIN: the loop makes room below it
    const VMOp* running = nullptr;
    const VMOp* ops = nullptr;
    const int32_t* indexMap = nullptr;

    // The arguments of the built-in being called (try records are made from them).
    uint8_t* callArgs = nullptr;
    int32_t withTop = VM_NO_OFFSET;  // innermost with record
    bool stopped = false;            // a reported error ended the run
    bool exited = false;             // the run ended by exit (no result)
    bool returned = false;           // the run ended by ret, its value on top of the stack
    bool pooledStack = true;         // the block came from the stack pool
    bool debugging = false;          // the debugging loop runs this context
    const char* const* fragmentStrings = nullptr;
    int32_t fragmentStringCount = 0;
};

struct VMBreakpoint {
    uint32_t savedWord = 0;
    uint32_t* address = nullptr;  // null: free
    int32_t conditionLength = 0;
    uint8_t* condition = nullptr;  // memory-manager copy
};

constexpr int32_t VM_KEPT_LOCALS = 64;  // entries of the kept locals cache (a power of two)

// The interpreter's mutable state: one record with one reset (VM_ResetState).
struct VMState {
    VMExecContext* current = nullptr;
    int32_t runDepth = 0;

    // settings and connections
    bool trace = false;
    bool disassemblyTrace = false;
    bool badReferencesIgnored = false;
    int32_t gameLocalCount = 0;
    const VMStringTable* strings = nullptr;
    VMWorldHooks world{};
    VMExtensionCallFn extensionCall = nullptr;
    void (*messagePump)() = nullptr;
    VMDebuggerHooks debugger{};

    // array chains (pushac, popaf, savearef, restorearef)
    RefDynamicArrayOfRValue* arrayRef = nullptr;
    RefDynamicArrayOfRValue* savedArrayRef = nullptr;
    uint32_t branchCount = 0;

    // locals objects kept between runs (VM_TakeLocals), by code entry
    QZObjectBase* keptLocals[VM_KEPT_LOCALS] = {};
    uint8_t* spareStack = nullptr;  // a pooled stack block kept for the next run

    // a script exception on its way to a try handler
    VMExecContext* unwindTarget = nullptr;
    int32_t unwindDepth = 0;  // the target frame's depth

    // debugging
    VMBreakpoint breakpoints[VM_BREAKPOINT_ENTRIES];
    VMStepRequest step;
    int32_t debugInstructionCount = 0;
    int64_t lastPoll = 0;
    bool evaluating = false;  // a watch evaluation runs

    // decode tables shared by buffers over the same words, and why the last decode refused
    PtrHashMap* decoded = nullptr;
    char decodeError[192] = "";
};
extern VMState g_VM;

// Unwinds native frames from a script exception to the interpreter loop that runs its try handler.
struct VMUnwindSignal {};

// Counts a branch taken or not: every 4096th calls the message pump.
inline void VM_CountBranch()
{
    if ((g_VM.branchCount++ & 0xFFF) == 0xFFF && g_VM.messagePump) g_VM.messagePump();
}

// ---- fused instructions ----
//
// A few fast handlers look at the instruction that follows theirs and, when it is the one they
// expect (by its decoded handler) and the common case holds, do its work as well: the loop's
// dispatch and the item between the two are saved. The second instruction stays in the tables
// as it was, so a jump to it runs it alone. The debugging loop never fuses: it must see each
// instruction's word.
inline const VMOp* VM_FollowingOp(const VMExecContext* c) { return c->debugging ? nullptr : c->nextOp; }
// Steps over the following instruction (the entry VM_FollowingOp gave), whose work the running
// handler has done: it becomes the last one run, as if the loop had run it.
inline void VM_StepOver(VMExecContext* c, const VMOp& next)
{
    c->running = &next;
    c->nextOp = &next + 1;
}
// Runs the following instruction's own handler at once, as the loop would (a direct call in place
// of the loop's dispatch). Only for short fixed sequences: the loop's stack margin check covers the
// few items they push.
inline uint8_t* VM_RunFollowing(VMExecContext* c, const VMOp& next, uint8_t* sp)
{
    VM_StepOver(c, next);
    return next.handler(next.word, sp, next.operand, c);
}

// The decode tables of a run of words, shared by the buffers over them, with what the checks of
// its entry points found (vm_verify.cpp).
struct VMTypeNode {
    int32_t parent;  // the item below, -1 for none
    int32_t depth;   // bytes from the frame to the top of this item
    int32_t value;   // an int32 item's value when known
    uint8_t type;    // a data type 0-6, or VM_ITEM_WITH
    bool known;
};
constexpr uint8_t VM_ITEM_WITH = 7;    // a with record
constexpr int32_t VM_STATE_NONE = -2;  // an instruction no checked path reaches yet
constexpr int32_t VM_STATE_EMPTY = -1;

struct VMDecoded {
    int32_t refs = 0;
    int32_t size = 0;
    int32_t count = 0;    // instructions
    bool mapped = false;  // entered in the shared map under its words
    const uint8_t* words = nullptr;
    VMOp* ops = nullptr;
    int32_t* indexMap = nullptr;
    // Per instruction: the stack it starts with (a node, VM_STATE_EMPTY or VM_STATE_NONE) and the
    // depth below which it reads or writes nothing.
    int32_t* state = nullptr;
    int32_t* floor = nullptr;
    std::vector<VMTypeNode> nodes;
};

// The instruction word at a code address as the code has it: the saved word when a breakpoint
// has been written over it.
uint32_t VM_OriginalWord(const uint8_t* at);
// Drops the breakpoints that lie inside these words but not on an instruction (their words come
// back): a breakpoint word in an operand would change what the instruction reads.
void VM_DropBreakpointsInOperands(const uint8_t* words, int32_t size, const int32_t* indexMap);

// ---- stack access ----

template <class T>
inline T VM_Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
inline void VM_Store(uint8_t* p, const T& v)
{
    std::memcpy(p, &v, sizeof v);
}
inline RValue VM_LoadValue(const uint8_t* p) { return VM_Load<RValue>(p); }
inline void VM_StoreValue(uint8_t* p, const RValue& v) { VM_Store(p, v); }
inline uint8_t* VM_PushValue(uint8_t* sp, const RValue& v)
{
    sp -= sizeof(RValue);
    VM_Store(sp, v);
    return sp;
}
inline RValue VM_Undefined()
{
    RValue v;
    v.i64 = 0;
    v.flags = 0;
    v.kind = KIND_UNDEFINED;
    return v;
}
inline RValue VM_Real(double x)
{
    RValue v;
    v.real = x;
    v.flags = 0;
    v.kind = KIND_REAL;
    return v;
}
inline RValue VM_Unset()
{
    RValue v;
    v.i64 = 0;
    v.flags = 0;
    v.kind = KIND_UNSET;
    return v;
}
// Releases the value stored at p and leaves undefined there.
inline void VM_ReleaseAt(uint8_t* p)
{
    RValue v = VM_LoadValue(p);
    RValue_Destroy(&v);
    VM_StoreValue(p, VM_Undefined());
}

inline uint8_t* VM_StackEnd(const VMExecContext* c) { return c->stack + c->stackSize; }
inline int32_t VM_OffsetOf(const VMExecContext* c, const void* p)
{
    return static_cast<int32_t>(VM_StackEnd(c) - static_cast<const uint8_t*>(p));
}
inline uint8_t* VM_At(const VMExecContext* c, int32_t offset) { return VM_StackEnd(c) - offset; }
// Bytes between the stack pointer and the current frame: what the running function has pushed.
inline int64_t VM_Available(const VMExecContext* c, const uint8_t* sp) { return reinterpret_cast<const uint8_t*>(c->frame) - sp; }

// Reports "stack underflow" and stops the run; false.
bool VM_StackUnderflow(VMExecContext* c);
// Checks that `bytes` can be read at sp; otherwise reports "stack underflow" and stops the run.
inline bool VM_CheckAvailable(VMExecContext* c, const uint8_t* sp, int64_t bytes)
{
    if (VM_Available(c, sp) >= bytes) [[likely]]
        return true;
    return VM_StackUnderflow(c);
}
// Makes room for `bytes` more below sp (growing the block when needed) and returns the moved stack
// pointer. False in *ok (the run stopped after a report) when the stack would pass its limit.
uint8_t* VM_EnsureRoom(uint8_t* sp, VMExecContext* c, int64_t bytes, bool* ok);

// ---- frames, calls and contexts (vm_exec.cpp) ----

// The current object of self/other as the built-in signature carries it.
inline CInstance* VM_Inst(QZObjectBase* o) { return reinterpret_cast<CInstance*>(o); }
inline QZObjectBase* VM_Obj(CInstance* i) { return reinterpret_cast<QZObjectBase*>(i); }

// Pushes a frame for a bytecode script whose n arguments start at sp and enters it. A script without
// bytecode runs its compiled function instead; a missing one is reported.
uint8_t* VM_CallScript(CScript* script, int32_t n, uint8_t* sp, VMExecContext* c, QZObjectBase* locals);
// Enters a code entry's bytecode with n arguments at sp as calleeSelf: pads the arguments to the
// entry's count, pushes the frame, takes the locals (null: made here unless the entry has none).
// Returns the new stack pointer (the frame).
uint8_t* VM_EnterCode(CCode* code, int32_t n, uint8_t* sp, VMExecContext* c, QZObjectBase* locals, QZObjectBase* calleeSelf);
// Sets up a context over a buffer (base frame with the arguments, locals, linked as current), runs
// it from `entry` and finishes it; result (may be null) receives the value left on the stack. False
// when the run was stopped by a reported error.
bool VM_RunContext(VMExecContext* c, CCode* code, VMBuffer* buffer, int32_t entry, QZObjectBase* self, QZObjectBase* other, RValue* result,
                   QZObjectBase* locals, int argc, RValue* args, int32_t stackSize);
// Calls a compiled function (or a pointer routine) as self with the argc arguments at `args`, which
// it consumes; the result goes to `slot`, which is returned. Neither function: the result is
// undefined.
uint8_t* VM_CallCompiled(ScriptFunction fn, PointerRoutine routine, QZObjectBase* self, VMExecContext* c, uint8_t* args, int32_t argc,
                         uint8_t* slot, const char* name);
// Pops the current frame: the caller's state comes back and the callee's arguments are released.
// Returns the stack position above the callee's arguments.
uint8_t* VM_PopFrame(uint8_t* sp, VMExecContext* c);
// Makes the running buffer's tables current (after a call, a return or a resume); an entry is
// checked the first time it runs. False after the report.
bool VM_UseBuffer(VMExecContext* c, VMBuffer* buffer, int32_t pc, bool entry);
// A jump to a decoded target.
inline void VM_Jump(VMExecContext* c, int32_t target) { c->nextOp = c->ops + c->indexMap[target / 4]; }
// A jump instruction's jump: to the entry decoding found at its target.
inline void VM_JumpOf(VMExecContext* c, const VMOp& jump) { c->nextOp = c->ops + jump.hint; }
// The offset of the instruction to run next (the code's size at its end).
inline int32_t VM_Pc(const VMExecContext* c) { return c->nextOp->offset; }
// The offset of the instruction that runs now (or ran last; 0 before the first): what errors,
// the debugger and stack traces report.
inline int32_t VM_LastPc(const VMExecContext* c) { return c->running ? c->running->offset : 0; }
// Frees the lists of the context's with records that lie deeper than `offset` (from the end).
void VM_DropWithRecords(VMExecContext* c, int32_t offset);
// The current self of the runtime follows the context's self.
void VM_SetSelf(VMExecContext* c, QZObjectBase* self);
// Destroys a locals object the interpreter made.
void VM_DestroyLocals(QZObjectBase* locals);
// The locals object of a run or call of `code` with slotCount slots, as VM_CreateLocals makes it;
// the one the last run of that code gave back when the cache kept it. VM_GiveBackLocals ends a
// locals object the interpreter made, as VM_DestroyLocals does: the cache keeps an object whose
// end runs no code (no "dispose" member can be called: it holds no object), its variables released
// and its map's entries left as vacant cells, so that the next run of the same code finds its
// variables' entries in place (no map to build, no entries to add, its sites' hints right). Every
// lookup of a local treats a vacant cell as no cell (VM_IsVacantLocal).
// `givenBack`: the run or call that takes the object gives it back when it ends. Such an object,
// when it comes from the cache, stays out of the collector's table: no collector step runs while
// code runs, nothing but the run refers to a locals object, and a store into one is never
// remembered (see GC_WriteBarrier), so registering it would only be undone when the run ends.
// An object that outlives its call (code flag 2 keeps it) is registered as any other.
QZObjectBase* VM_TakeLocals(const CCode* code, int32_t slotCount, bool givenBack);
void VM_GiveBackLocals(const CCode* code, QZObjectBase* locals);
// Destroys the kept locals objects (state reset).
void VM_DropKeptLocals();
// The stack item size of a type for operators and conversions.
inline int32_t VM_ItemSize(uint32_t type) { return BC_ItemSize(type); }

// The debugger's stop (the break sub-operation 0): runs the instruction at the stopped word, the
// running entry.
uint8_t* VM_BreakStop(uint32_t word, uint8_t* sp, VMExecContext* c);

// The stack bytes an instruction reads at least; operand: its first byte.
int32_t VM_StackNeed(uint32_t word, const uint8_t* operand);
// The type of the item a two-operand operator (mul ... shr) pushes: a data type 0-6, or -1 when
// the operand types always end in an error (vm_arith.cpp).
int32_t VM_BinaryResultType(uint32_t word);
// The decoded instruction that runs now (handlers read their flags).
inline const VMOp& VM_CurrentOp(const VMExecContext* c) { return *c->running; }
// Whether an instance specifier taken from the stack may be used by an instruction: one that
// changes the items the instruction takes (a value or container target; in a delete, a local or an
// enclosing argument) is refused unless the check of the code knew it. False after the report.
bool VM_CheckStackSpecifier(VMExecContext* c, int32_t spec, bool remove);
// Whether an opcode byte is one of the table's.
bool VM_IsKnownOpcode(uint32_t opcode);

// ---- handlers by slot ----
extern const VMHandler g_VMSlotHandlers[BC_SLOT_COUNT];

// vm_variables.cpp
uint8_t* VM_DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoPushLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoPushGlobal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoPushBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoPushImmediate(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoPopLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoPushSelfFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoPopSelfFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoDup(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoPushDouble(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoPushLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);

// vm_calls.cpp
uint8_t* VM_DoBranch(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoCallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);

// vm_exec.cpp
uint8_t* VM_DoRet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoExit(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoEnd(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);

// vm_arith.cpp
uint8_t* VM_DoMul(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoDiv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoRem(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoMod(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoAdd(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoSub(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoAnd(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoOr(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoXor(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoShl(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoShr(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoArithmeticReals(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);

// vm_compare.cpp
uint8_t* VM_DoConv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoConvIntToVar(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoConvDoubleToVar(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoConvVarToInt(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoNeg(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoNot(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoSet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoSetReals(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);

// push.d fused with the set or arithmetic instruction after it (which takes the constant as its
// right operand): both instructions' work (the set's with the branch after it) when the value at
// sp is a real; null, with nothing done, otherwise.
uint8_t* VM_SetRealConstant(VMExecContext* c, const VMOp& set, double right, uint8_t* sp);
uint8_t* VM_ArithmeticRealConstant(VMExecContext* c, const VMOp& op, double right, uint8_t* sp);
// Whether a value is a real to the typed operators (a bool folds to its real).
inline bool VM_IsRealValue(const RValue& v)
{
    const uint32_t kind = v.kind & KIND_MASK;
    return kind == KIND_REAL || kind == KIND_BOOL;
}

// The operands of a binary instruction on reals: the right one a double or a value at sp, the left
// one a value above it. False when either is not a real (the general instruction takes it);
// otherwise *left is where the left operand lies (where the result goes).
inline bool VM_RealOperands(uint32_t word, uint8_t* sp, double* l, double* r, uint8_t** left)
{
    *left = sp + 16;
    if (BC_Type1(word) == BC_TYPE_DOUBLE) {
        *r = VM_Load<double>(sp);
        *left = sp + 8;
    } else {
        const RValue right = VM_LoadValue(sp);
        if (!VM_IsRealValue(right)) return false;
        *r = right.real;
    }
    const RValue value = VM_LoadValue(*left);
    if (!VM_IsRealValue(value)) return false;
    *l = value.real;
    return true;
}

// ---- decoded groups ----
//
// Decoding (vm_buffer.cpp) gives the first entry of a few short sequences that the compiler writes
// over and over a group handler, which does the whole group's work in one step when the common
// case of each instruction holds. The entries of the group's other instructions stay as they were:
// a jump, a call's return or a try handler entering the group's middle runs them one by one, and
// decoding makes no group across a jump target. A group handler is a drop-in for the first
// instruction's handler: run with the first entry running, it either does the whole group and
// leaves the last entry running (the one after it next), so that the loop goes on after the group
// and an error of a later fused step reports that instruction, or, before anything has changed,
// runs the first instruction's own handler (which runs the group one instruction at a time), as
// it does in the debugging loop, so that breakpoints and steps stop on every instruction.
//
// The groups:
//   pushloc L; conv.v.i; push.v self.A[]             VM_DoLocalElementPush
//   pushloc L; conv.v.i; pop.v.v self.A[]            VM_DoLocalElementPop
//   pushloc L; push.d K; set.d.v cmp; bt|bf T        VM_DoLocalCompareBranch
//   pushloc L; push.d K; add|sub|mul|div.d.v; pop.v.v local.M   VM_DoLocalStep
//   pushloc L; pop.v.v self.A                        VM_DoLocalToSelf
//   push.v self.A; push.v self.B; add|sub|mul|div.v.v            VM_DoSelfPairArithmetic
uint8_t* VM_DoLocalElementPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoLocalElementPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoLocalCompareBranch(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoLocalStep(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoLocalToSelf(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
uint8_t* VM_DoSelfPairArithmetic(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);
// Whether an entry starts with pushloc's work: pushloc's handler or a group that starts with it.
inline bool VM_StartsWithPushLocal(VMHandler h)
{
    return h == VM_DoLocalCompareBranch || h == VM_DoLocalElementPush || h == VM_DoLocalElementPop || h == VM_DoLocalStep ||
           h == VM_DoLocalToSelf;
}
// Groups a decoded run of instructions (vm_buffer.cpp): sets the group handlers on the first
// entries. `targets`: per instruction, whether a jump goes there.
void VM_FuseGroups(VMOp* ops, int32_t count, const uint8_t* targets);

// The variable id of a variable instruction's reference operand.
inline int32_t VM_ReferenceId(const uint8_t* operand) { return static_cast<int32_t>(VM_Load<uint32_t>(operand) & BC_VARREF_ID_MASK); }

// The entry a site's hint names when it holds the variable; null otherwise (then a search finds
// it). Handlers try it first and leave the search to an out-of-line path, so that their common
// path keeps to few registers.
[[gnu::always_inline]] inline RValue* VM_HintHit(const QZObjectBase* obj, int32_t id, const VMOp& op)
{
    const HashMap* map = obj->varMap;
    if (!map || !map->entries || op.hint > static_cast<uint32_t>(map->mask)) return nullptr;
    const HashMap::Entry& e = map->entries[op.hint];
    return e.key == id && e.hash > 0 ? static_cast<RValue*>(e.value) : nullptr;
}

// The result of add, sub, mul or div (by the instruction word's opcode) on two reals.
inline double VM_RealArithmetic(uint32_t word, double x, double y)
{
    switch (BC_Opcode(word)) {
        case BC_ADD: return x + y;
        case BC_SUB: return x - y;
        case BC_MUL: return x * y;
        default: return x / y;
    }
}
