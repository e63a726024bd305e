#pragma once
// A run of bytecode words (core/bytecode_format.h) and its decode tables.
//
// Decoding walks the words once, checks them, and builds the tables the interpreter's fast loop
// runs from: one entry per instruction (its handler, its operand, its offset and length, a jump's
// target entry) and an index map from each word to the instruction that starts there (-1 for
// operand words). Buffers over the same words (code entries that start at different offsets of
// one run) share one set of tables, counted, so that no buffer is left holding tables another
// freed.
//
// Decoding refuses code the interpreter could not run safely: a size that is not a whole number of
// words, an instruction whose operand runs past the end, an opcode outside the table, a branch or
// with-block target outside the code or inside an operand, and a string index past the string
// table. Each entry point is then checked before it first runs (vm_verify.cpp): the stack items
// every instruction reads must be there, of the types it reads them as, along every path; paths
// that meet must agree. Code that passes can only fail at run time with a reported error.
#include <cstdint>

#include "core/rvalue.h"

struct VMExecContext;

// An instruction handler: the instruction word, the stack pointer, the operand's first byte and the
// running context; returns the new stack pointer.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);

// One decoded instruction. The loop runs from a pointer to these entries, so each keeps what a
// handler call needs (its operand's address) and where it lies in the code (its offset), which
// errors, the debugger, calls and try records read from the running entry.
struct VMOp {
    VMHandler handler;
    const uint8_t* operand;  // the byte after the instruction word
    uint32_t word;           // the instruction word as decoded (a breakpoint written over it does not change it)
    int32_t offset;          // bytes from the start of the code; the spare entry past the last: the code's size
    // A variable instruction's remembered place: the entry of the object's variable map where its
    // variable was found last (the site's inline cache). Only a hint: a use checks that the entry
    // holds the variable, so a hint left by another object or an older map merely misses.
    // A jump (b, bt, bf, pushenv, popenv with a target): the index of the entry it goes to, set
    // by decoding, which checked the target.
    mutable uint32_t hint;
    uint16_t length;  // bytes, the operand included
    uint16_t flags;   // VM_OP_* below
};
static_assert(sizeof(VMOp) == 32, "two entries to a cache line");
// The instance specifier this instruction takes from the stack was not known when the code was
// checked: at run time it must not be one that changes what the instruction pops or pushes.
constexpr uint16_t VM_OP_CHECK_SPECIFIER = 1;

struct VMDecoded;

struct VMBuffer {
    int32_t size = 0;          // bytes of code words
    int32_t locals = 0;        // local slot count of the code entry
    int32_t argumentWord = 0;  // the code entry's argument count and flags
    uint8_t* words = nullptr;
    const VMOp* ops = nullptr;  // null until decoded; one spare entry past the last instruction
    const int32_t* indexMap = nullptr;
    // The entry offset last found an instruction and passed by VerifyEntry while the tables stay
    // (-1 none): a run entering there again needs neither check.
    int32_t verifiedEntry = -1;

    // Over words that stay valid for the buffer's life; with ownsWords the buffer frees them (a
    // memory-manager block) when it is deleted.
    VMBuffer(uint8_t* words, int32_t size, bool ownsWords);
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Builds or shares the decode tables. False for code that is refused; VMBuffer_DecodeError()
    // then says why and where.
    bool Decode();
    // Checks the code reachable from an entry offset, entered with an empty stack (once per entry).
    // False (with the reason in VMBuffer_DecodeError()) when refused. Decoded buffers only.
    bool VerifyEntry(int32_t pc);
    // Whether a script exception may resume at `target` with the stack of a try hook: the hook's
    // call ended before offset `after` with its result `depth` bytes above the frame, and the
    // instruction `throwIndex` (an instruction index) was running when the exception came. Checks
    // the handler's code from `target` on that stack the first time.
    bool VerifyResume(int32_t target, int32_t after, int64_t depth, int32_t throwIndex);
    // Drops this buffer's hold on the tables; the last holder frees them.
    void FreeDecoded();

private:
    VMDecoded* decoded_ = nullptr;
    bool ownsWords_ = false;
};

// A buffer owning a copy of the bytes (a memory-manager block).
VMBuffer* VMBuffer_Copy(const uint8_t* bytes, int32_t size);
// The text of the last refusal ("" when the last decode succeeded).
const char* VMBuffer_DecodeError();
// Whether an offset is the start of an instruction of decoded code.
bool VMBuffer_IsInstructionStart(const VMBuffer* buffer, int32_t offset);

// Reads one stack item of a data type as a value into out (whose flags are not written; callers
// start it unset). Type 2 gives a real, never an int32; a value or string item is taken over as it
// is (no count changes). Returns the position after the item; types without items read nothing.
const uint8_t* VM_LoadTypedValue(RValue* out, uint32_t type, const uint8_t* p);
