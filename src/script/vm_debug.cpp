// The interpreter's debugger side: the breakpoint table, stops at breakpoints and step requests,
// and watch expressions run as fragments.
#include "core/debug_packet.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/value_convert.h"
#include "script/error.h"
#include "script/error_report.h"
#include "script/value_holder.h"
#include "script/vm_internal.h"

namespace {

// Each table entry ties a code address to the word it held and an optional condition. Arming
// writes BC_BREAKPOINT_WORD over that address, and restoring writes the saved word back. When the
// debugging loop meets such a word or a step request, VM_BreakStop puts all words back, lets the
// debugger wait, runs the real instruction from its decoded entry and arms the table again.
// Watches and breakpoint conditions run bytecode of their own while the stopped context stays
// current beneath them.
constexpr const char* kTag = "Files\\Code\\VM_Exec";

// Clears the table entry only. The saved word goes with it, so a caller that wants the code
// restored must write that word back first.
void FreeEntry(VMBreakpoint& b)
{
    MemoryManager_Free(b.condition);
    b = VMBreakpoint{};
}

VMBreakpoint* FindEntry(const uint32_t* address)
{
    // A null address finds the first free entry, which is how Debug_AddBreakpoint allocates. The
    // entry at VM_BREAKPOINT_ENTRIES - 1 is left out of the search, so it is never handed out.
    for (int32_t i = 0; i < VM_BREAKPOINT_ENTRIES - 1; ++i)
        if (g_VM.breakpoints[i].address == address) return &g_VM.breakpoints[i];
    return nullptr;
}

// Whether a stop at a breakpoint pauses: always, unless its condition evaluates to 0.5 or less.
bool ConditionPauses(const VMBreakpoint* b)
{
    // A step stop or a break instruction in the code has no table entry, so b is null and the stop
    // pauses.
    if (!b || !b->condition || b->conditionLength <= 0) return true;
    DebugReader condition(b->condition, b->conditionLength);
    ValueHolder result;
    const bool ok = Debug_RunPacketCode(condition, result.p());
    // A condition that fails to run pauses, so a broken condition shows itself. A result of 1
    // pauses, while 0.5 or NaN does not.
    const bool pause = !ok || RValue_ToReal(result.p()) > 0.5;
    Error_SetEvaluationFailed(false);
    return pause;
}

}  // namespace

// Reads a code word as it was before arming. Only a word equal to the breakpoint word costs a
// table search, and one without an entry is returned as it stands.
uint32_t VM_OriginalWord(const uint8_t* at)
{
    uint32_t word = VM_Load<uint32_t>(at);
    if (word != BC_BREAKPOINT_WORD) return word;
    for (const VMBreakpoint& b : g_VM.breakpoints)
        if (b.address && reinterpret_cast<const uint8_t*>(b.address) == at) return b.savedWord;
    return word;
}

// Returns true when the address is watched afterwards, false for a null address or a full table.
// The code is not changed here; the breakpoint takes effect at the next Debug_ArmBreakpoints.
bool Debug_AddBreakpoint(uint32_t* address, int32_t conditionLength, const uint8_t* condition)
{
    if (!address) return false;
    // An address already watched keeps its entry and condition.
    if (FindEntry(address)) return true;
    VMBreakpoint* b = FindEntry(nullptr);
    if (!b) return false;
    // The word must be read before arming overwrites it, since this copy is what restoring and
    // VM_OriginalWord rely on.
    b->savedWord = *address;
    b->address = address;
    b->condition = nullptr;
    b->conditionLength = 0;
    if (condition && conditionLength > 0) {
        b->condition = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(conditionLength), kTag, __LINE__, false));
        // The entry owns its copy of the condition, which FreeEntry releases, so the caller keeps
        // its own bytes.
        std::memcpy(b->condition, condition, static_cast<size_t>(conditionLength));
        b->conditionLength = conditionLength;
    }
    return true;
}

namespace {

// Whether an address inside decoded code is an operand word (where a breakpoint word would change
// what the instruction reads). Addresses outside every decoded run of words are not known here.
bool InsideAnOperand(const uint32_t* address)
{
    if (!g_VM.decoded) return false;
    const auto* at = reinterpret_cast<const uint8_t*>(address);
    for (const auto& entry : *g_VM.decoded) {
        const auto* d = static_cast<const VMDecoded*>(entry.value);
        if (at < d->words || at >= d->words + d->size) continue;
        const ptrdiff_t offset = at - d->words;
        // indexMap has one item per 4-byte word, negative where no instruction starts. Offset 12
        // looks at indexMap[3]; offset 6 is not on a word boundary and counts as an operand at
        // once.
        return offset % 4 != 0 || d->indexMap[offset / 4] < 0;
    }
    return false;
}

}  // namespace

// Arming twice is harmless, because savedWord is taken in Debug_AddBreakpoint and not here.
void Debug_ArmBreakpoints()
{
    if (g_VM.step.armingOff) return;
    for (VMBreakpoint& b : g_VM.breakpoints)
        if (b.address && !InsideAnOperand(b.address)) *b.address = BC_BREAKPOINT_WORD;
}

// Takes the index map as a parameter, so it does not need the run to be listed in g_VM.decoded as
// InsideAnOperand does. Breakpoints on instruction starts stay; others in the range give their
// word back and lose their entry.
void VM_DropBreakpointsInOperands(const uint8_t* words, int32_t size, const int32_t* indexMap)
{
    for (VMBreakpoint& b : g_VM.breakpoints) {
        const auto* at = reinterpret_cast<const uint8_t*>(b.address);
        if (!b.address || at < words || at >= words + size) continue;
        const ptrdiff_t offset = at - words;
        if (offset % 4 == 0 && indexMap[offset / 4] >= 0) continue;
        *b.address = b.savedWord;
        FreeEntry(b);
    }
}

void Debug_ClearBreakpoints()
{
    for (VMBreakpoint& b : g_VM.breakpoints) FreeEntry(b);
}

// Leaves the code word alone, so the breakpoint word has to be out of the code before the entry
// goes, as it is while VM_BreakStop waits.
void VM_RemoveBreakpoint(uint32_t* address)
{
    if (!address) return;
    if (VMBreakpoint* b = FindEntry(address)) FreeEntry(*b);
}

void VM_RestoreBreakpointWords()
{
    for (VMBreakpoint& b : g_VM.breakpoints)
        if (b.address) *b.address = b.savedWord;
}

int32_t Debug_BreakpointCount()
{
    int32_t n = 0;
    for (const VMBreakpoint& b : g_VM.breakpoints) n += b.address ? 1 : 0;
    return n;
}

VMStepRequest& VM_GetStepRequest() { return g_VM.step; }

// On false the outputs are untouched. The line is -1 without a lineOf hook, and the hook may
// replace the source text.
bool VM_DebugPosition(int32_t* offset, const char** sourceText, int32_t* line, int32_t* depth)
{
    const VMExecContext* c = g_VM.current;
    if (!c) return false;
    const char* text = c->sourceText;
    *offset = VM_LastPc(c);
    *line = g_VM.debugger.lineOf ? g_VM.debugger.lineOf(c->lineTable, *offset, &text) : -1;
    *sourceText = text;
    int32_t total = 0;
    // Each run counts its call frames plus its base level: a run at depth 2 started from one at
    // depth 0 gives 3 + 1 = 4. StepStops counts the same way, so the two depths can be compared.
    for (const VMExecContext* x = c; x; x = x->previous) total += x->depth + 1;
    *depth = total;
    return true;
}

bool VM_RunningPlace(VMRunningPlace* out)
{
    const VMExecContext* c = g_VM.current;
    if (!c) return false;
    out->codeName = c->name;
    out->lineTable = c->lineTable;
    out->sourceText = c->sourceText;
    out->offset = VM_LastPc(c);
    return true;
}

namespace {

VMDebugPlace PlaceOf(const VMExecContext* c)
{
    VMDebugPlace p;
    p.words = c->words;
    p.offset = VM_LastPc(c);
    p.self = c->self;
    p.other = c->other;
    p.argCount = c->argCount;
    p.args = c->args;
    p.locals = c->locals;
    return p;
}

// The caller's place that a call frame keeps.
VMDebugPlace PlaceOf(const VMExecContext* c, const VMCallFrame* f)
{
    VMDebugPlace p;
    p.words = f->savedBuffer ? f->savedBuffer->words : nullptr;
    p.offset = f->savedPc;
    p.self = f->savedSelf;
    p.other = f->savedOther;
    p.argCount = f->savedArgCount;
    // Frames keep offsets rather than pointers because VM_EnsureRoom may move the stack. The
    // pointer made here holds only until the stack next moves or the frame is popped.
    p.args = reinterpret_cast<const RValue*>(VM_At(c, f->savedArgs));
    p.locals = f->savedLocals;
    return p;
}

constexpr int32_t kFramesPerContext = 100;

}  // namespace

bool VM_DebugCurrent(VMDebugPlace* out)
{
    if (!g_VM.current) return false;
    *out = PlaceOf(g_VM.current);
    return true;
}

// Lists callers from the innermost outward, leaving out the current place, which VM_DebugCurrent
// gives. With the current run at depth 2 and an outer run at depth 1, it writes 2 + (1 + 1) = 4
// places if the limit allows.
int32_t VM_DebugCallStack(VMDebugPlace* out, int32_t limit)
{
    int32_t n = 0;
    for (const VMExecContext* c = g_VM.current; c && n < limit; c = c->previous) {
        if (c != g_VM.current) out[n++] = PlaceOf(c);
        const VMCallFrame* f = c->frame;
        // The guard is tested before a frame is read, and the frame cap bounds the walk, so a
        // damaged chain ends the list early.
        for (int32_t i = 0; i < c->depth && i < kFramesPerContext && n < limit && f && f->guard == VM_FRAME_GUARD; ++i) {
            out[n++] = PlaceOf(c, f);
            if (f->savedFrame == VM_NO_OFFSET) break;
            f = reinterpret_cast<const VMCallFrame*>(VM_At(c, f->savedFrame));
        }
    }
    return n;
}

uint8_t* VM_BreakStop(uint32_t, uint8_t* sp, VMExecContext* c)
{
    const VMDebuggerHooks& d = g_VM.debugger;
    // The stop is the running entry: the instruction a breakpoint or step word stands for, or a
    // break instruction in the code itself. Its code continues at that instruction.
    const VMOp* stopped = c->running;
    const int32_t pc = stopped->offset;
    c->nextOp = stopped;
    const auto* stoppedWord = reinterpret_cast<const uint32_t*>(c->words + pc);
    const bool pause = ConditionPauses(FindEntry(stoppedWord));
    if (pause && d.profilerPaused) d.profilerPaused(true);
    // Words go back before the debugger waits, so it sees the real code and can remove entries
    // without leaving a breakpoint word behind.
    VM_RestoreBreakpointWords();
    if (pause && d.attached && d.attached()) {
        if (d.stopped) d.stopped(pc, c->name);
        if (d.waitPaused) d.waitPaused();
    }
    // The instruction itself, as it was decoded (and checked).
    const uint32_t word = stopped->word;
    // The end entry has no instruction, and running a break instruction here would only lead back
    // to a stop.
    if (stopped == c->endOp || (BC_Opcode(word) == BC_EXTENDED && BC_Immediate(word) == BC_EXT_BREAK)) {
        VM_Error(c, "No instruction to run at the stop at offset %d of %s (%08x)", pc, c->name ? c->name : "<unknown>",
                 stopped == c->endOp ? 0u : word);
        return sp;
    }
    const uint8_t* operand = stopped->operand;
    // StepWord checked the stack for the breakpoint or step word, not for the instruction it
    // stands for, so that one's needs are checked now.
    if (!VM_CheckAvailable(c, sp, VM_StackNeed(word, operand))) return sp;
    // Set before the handler runs, because a jump, call or return moves nextOp itself.
    c->nextOp = stopped + 1;
    g_VM.current = c;
    sp = g_VMSlotHandlers[BC_Slot(word)](word, sp, operand, c);
    g_VM.current = c;
    // Arming waits until the instruction has run, and it uses the table as it is now, including
    // changes made during the pause.
    Debug_ArmBreakpoints();
    return sp;
}

bool Debug_EvaluateWatch(const char* name, VMBuffer* fragment, const char* const* strings, int32_t stringCount, RValue* result)
{
    // Suppression and the step mode come back however the evaluation ends.
    struct Restore {
        bool suppressed = Error_IsSuppressed();
        int32_t stepMode = g_VM.step.mode;
        ~Restore()
        {
            Error_SetSuppressed(suppressed);
            g_VM.step.mode = stepMode;
        }
    } restore;
    Error_SetSuppressed(true);
    Error_SetEvaluationFailed(false);
    // StepStops returns false for a negative mode, so a pending step request does not stop inside
    // the watch.
    g_VM.step.mode = -1;

    VMExecContext c;
    c.name = "watch";
    // Selects RunDebug even with no debugger attached. That loop reads the words in the code, so
    // breakpoints in scripts the fragment calls take effect; RunFast would pass them by.
    c.debugging = true;
    c.fragmentStrings = strings;
    c.fragmentStringCount = stringCount;
    QZObjectBase* self = g_VM.current ? g_VM.current->self : g_pGlobalObject;
    QZObjectBase* other = g_VM.current ? g_VM.current->other : g_pGlobalObject;
    ValueHolder value;
    // The unset marker tells a fragment that returned nothing, reported as undefined, from one
    // that returned a value.
    value.v = VM_Unset();
    bool ok = false;
    try {
        ok =
            fragment->Decode() && VM_RunContext(&c, nullptr, fragment, 0, self, other, value.p(), nullptr, 0, nullptr, VM_WATCH_STACK_SIZE);
    } catch (const QZMVLException&) {
        ok = false;
    }
    (void)name;
    // A run can finish and still have been marked as failed, so both signs are checked.
    ok = ok && !Error_EvaluationFailed();

    RValue_Destroy(result);
    if (ok && RValue_GetKind(value.p()) != KIND_UNSET) {
        *result = value.v;
        // The value now belongs to result; the holder is left undefined so that it does not
        // release it too.
        value.v = VM_Undefined();
    } else if (ok) {
        *result = VM_Undefined();
    } else {
        result->flags = 0;
        RValue_InitString(result, "Unable to evaluate");
    }
    return ok;
}
