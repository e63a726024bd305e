#pragma once
// The bytecode interpreter. Code entries whose code is bytecode (a data file's code chunk) run here,
// as do bytecode function objects and the debugger's watch expressions; compiled game code never
// does. VM_Init connects it to the runtime: Code_Execute, the calls of bytecode function objects,
// script exceptions and the try records of "@@try_hook@@".
//
// Script calls between bytecode functions push frames on the interpreter's own stack instead of
// recursing natively; built-ins, compiled functions and native routines are called directly. A
// runtime error raises QZMVLException as everywhere else: a bytecode try handler catches it, and
// otherwise it leaves the interpreter (after every frame, with block and locals object the run
// made has been released).
#include <cstdint>
#include <string>
#include <vector>

#include "core/rvalue.h"

class CCode;
class CInstance;
class QZObjectBase;
struct VMBuffer;

// Start-up stage "VM Init": connects the interpreter to the runtime and empties the breakpoint
// table. Idempotent.
void VM_Init();
// Back to the start-up state (tests, restart): breakpoints, step request, settings and tables
// dropped; the runtime stays connected.
void VM_ResetState();

// Runs a code entry with self, other, the arguments (borrowed: assignments to them are seen by the
// caller) and a locals object (null: the run makes one). result (null: none) receives the value
// the code leaves on its stack; an empty stack leaves it untouched.
void VM_ExecCode(CCode* code, QZObjectBase* self, QZObjectBase* other, RValue* result, QZObjectBase* locals, int argc, RValue* args);

// Whether a cell of a locals object (VMDebugPlace::locals) is a vacant cell of a locals object the
// interpreter kept from an earlier run: no variable of the run, to be passed by like a missing one.
// A vacant cell is unset with these flags, which no value carries.
constexpr uint32_t VM_LOCAL_VACANT = 0x40000000u;
inline bool VM_IsVacantLocal(const RValue* cell) { return cell->flags == VM_LOCAL_VACANT && RValue_GetKind(cell) == KIND_UNSET; }

// Number of interpreter runs in progress (nested through built-ins and compiled code).
int32_t VM_RunDepth();

// ---- settings ----
void VM_SetTrace(bool on);                 // -trace: "script = %s" and "script call = %s" lines
void VM_SetBadReferencesIgnored(bool on);  // debug_event "VMBadRefsIgnore" / "VMBadRefsCrash"
bool VM_BadReferencesIgnored();
// -vmtrace, debug_event "VMTraceOn"/"VMTraceOff": the setting that asks for each bytecode entry's
// listing before it runs. Stored only: this build has no bytecode listing.
void VM_SetDisassemblyTrace(bool on);
bool VM_DisassemblyTrace();
void VM_SetGameLocalCount(int32_t count);  // slots of the locals object of a run (variables chunk)

// The game data's string table, read by push.s. Unset: no strings (decoding refuses push.s).
struct VMStringTable {
    uint32_t (*count)();
    const char* (*text)(uint32_t index);  // null for an empty entry
};
void VM_SetStringTable(const VMStringTable* table);

// What the interpreter needs of the world: variable access through instance specifiers, and the
// target names of messages (world/instances/instance_variables.h). Unset: no specifier names an instance.
struct VMWorldHooks {
    bool (*tryGet)(int32_t specifier, int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag);
    bool (*setOnTarget)(int32_t specifier, int32_t id, int32_t arrayIndex, RValue* value);
    const char* (*targetName)(QZObjectBase* self, QZObjectBase* other, int32_t specifier);
};
void VM_SetWorldHooks(const VMWorldHooks& hooks);

// Called on every 4096th branch so that a long run keeps the window answering (the shell installs
// its message pump). Unset: nothing.
void VM_SetMessagePump(void (*pump)());

// Extension functions (call.i ids above 500000): index = id - 500000. Unset: reported as unknown.
using VMExtensionCallFn = void (*)(CInstance* self, CInstance* other, int32_t index, int argc, RValue* args, RValue* result);
void VM_SetExtensionCall(VMExtensionCallFn call);

// ---- the debugger's side ----

// Breakpoints: 256 entries of {saved word, address, condition}; entries are found, added and
// removed among the first 255, armed and restored across all 256.
constexpr int32_t VM_BREAKPOINT_ENTRIES = 256;
// Enters the instruction word at `address` (or finds its entry) with a condition (bytecode run as a
// watch fragment; null or length 0: none). False when the table is full.
bool Debug_AddBreakpoint(uint32_t* address, int32_t conditionLength, const uint8_t* condition);
// Writes the breakpoint word into every used entry's address, unless arming is switched off.
void Debug_ArmBreakpoints();
// Empties the table (the words are not touched).
void Debug_ClearBreakpoints();
void VM_RemoveBreakpoint(uint32_t* address);
// Writes every used entry's saved word back to its address.
void VM_RestoreBreakpointWords();
int32_t Debug_BreakpointCount();

// The step request the debugger sets: mode -1 none, 0 step into, 1 step over, 2 step out, with the
// source text and line where the step began and the total call depth there.
struct VMStepRequest {
    int32_t mode = -1;
    const char* sourceText = nullptr;
    int32_t line = -1;
    int32_t depth = 0;
    bool breakRequested = false;
    bool armingOff = false;
};
VMStepRequest& VM_GetStepRequest();

// The debugger link's services. While `attached` answers true the interpreter runs its debugging
// loop, which dispatches on each word (so that breakpoint words take effect), polls the link and
// serves step requests. Any hook may be null.
struct VMDebuggerHooks {
    bool (*attached)();
    bool (*gameRunning)();  // the game's run flag: polling happens only while it is set
    int64_t (*now)();       // microseconds
    void (*poll)();         // serve the link (at most every 500000 µs, after 20000 instructions)
    void (*waitPaused)();   // at a stop: wait until the debugger resumes the game
    void (*profilerPaused)(bool paused);
    // The source line of a code offset through a line table (the entry's debug words); *text
    // receives the script text it belongs to.
    int32_t (*lineOf)(const VMBuffer* lineTable, int32_t offset, const char** text);
    // Called at each stop with the stopped instruction's offset and the running entry's name.
    void (*stopped)(int32_t offset, const char* name);
};
void VM_SetDebuggerHooks(const VMDebuggerHooks* hooks);

// Where the running bytecode stands, for the debugger: the instruction offset, the code's source
// text, its line (through the line hook; -1 without one) and the total call depth. False when no
// bytecode runs.
bool VM_DebugPosition(int32_t* offset, const char** sourceText, int32_t* line, int32_t* depth);

// Where the running bytecode stands, for the runtime error report: the current context's code
// name, its line table and source text (null for code without debug information) and the offset
// of the instruction it runs. False when no bytecode runs.
struct VMRunningPlace {
    const char* codeName = nullptr;
    const VMBuffer* lineTable = nullptr;
    const char* sourceText = nullptr;
    int32_t offset = 0;
};
bool VM_RunningPlace(VMRunningPlace* out);

// A place in the running bytecode as the debugger's paused state shows it: the code words, the
// instruction offset, self, other, the arguments and the locals.
struct VMDebugPlace {
    const uint8_t* words = nullptr;
    int32_t offset = 0;
    QZObjectBase* self = nullptr;
    QZObjectBase* other = nullptr;
    int32_t argCount = 0;
    const RValue* args = nullptr;
    QZObjectBase* locals = nullptr;
};
// The running bytecode's place (the current context). False when no bytecode runs.
bool VM_DebugCurrent(VMDebugPlace* out);
// The call stack behind it, innermost first, at most `limit` places: for each context from the
// current one outwards, the context itself (but for the current one), then its callers' places
// (at most 100 per context). Returns the number of places written.
int32_t VM_DebugCallStack(VMDebugPlace* out, int32_t limit);

// Runs a debugger fragment as a watch expression: its own stack, self and other of the running
// bytecode when there is one (else the global object), errors suppressed. `strings` is the
// fragment's string table for push.ds. False (result: the text "Unable to evaluate") when the
// evaluation failed.
bool Debug_EvaluateWatch(const char* name, VMBuffer* fragment, const char* const* strings, int32_t stringCount, RValue* result);

// A fragment as the debugger sends watches and breakpoint conditions (one layout for both):
// debug string name; uint32 L and L bytes of code; uint32 variable groups, each {name, uint32 n,
// n x {uint32 kind, uint32 offset}}: the word at offset + 4 takes the variable id in its low 27
// bits; uint32 function groups, each {name, uint32 n, n x uint32 offset}: the word at the offset
// becomes the function index; uint32 S and S debug strings (push.ds); uint32 n and n offsets: the
// word at offset - 4 becomes a push of a fragment string. Strings are read as a uint32 byte count
// and that many bytes. False for a fragment cut short, a position outside its code or an unknown
// function.
struct DebugFragment {
    std::string name;
    std::vector<uint8_t> code;
    std::vector<std::string> strings;
};
class DebugReader;
bool Debug_ReadFragment(DebugReader& in, DebugFragment* out);
// Runs it as a watch (Debug_EvaluateWatch) once it passes the check a game's code passes before it
// runs and holds no debugger break word; a fragment refused gives "Unable to evaluate" (false).
bool Debug_RunFragment(const DebugFragment& fragment, RValue* result);
// Reads and runs one fragment; a fragment that cannot be read gives "Unable to evaluate" (false).
bool Debug_RunPacketCode(DebugReader& in, RValue* result);
