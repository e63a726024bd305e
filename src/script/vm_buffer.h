#pragma once
// A run of bytecode words (core/bytecode_format.h) and its decode tables.
//
// Decoding walks the words once, checks them, and builds the tables the interpreter's fast loop
// runs from: one entry per instruction (its handler, its length and the stack bytes it reads) and
// an index map from each word to the instruction that starts there (-1 for operand words). Buffers
// over the same words (code entries that start at different offsets of one run) share one set of
// tables, counted, so that no buffer is left holding tables another freed.
//
// Decoding refuses code the interpreter could not run safely: a size that is not a whole number of
// words, an instruction whose operand runs past the end, an opcode outside the table, a branch or
// with-block target outside the code or inside an operand, and a string index past the string
// table. Everything else that is wrong is found while the code runs and reported then.
#include <cstdint>

#include "core/rvalue.h"

struct VMExecContext;

// An instruction handler: the instruction word, the stack pointer, the operand's first byte and the
// running context; returns the new stack pointer.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c);

// One decoded instruction.
struct VMOp {
    VMHandler handler;
    int32_t length;  // bytes, the operand included
    int32_t need;    // stack bytes the instruction reads at least
};

struct VMDecoded;

struct VMBuffer {
    int32_t size = 0;          // bytes of code words
    int32_t locals = 0;        // local slot count of the code entry
    int32_t argumentWord = 0;  // the code entry's argument count and flags
    uint8_t* words = nullptr;
    const VMOp* ops = nullptr;  // null until decoded; one spare entry past the last instruction
    const int32_t* indexMap = nullptr;

    // Over words that stay valid for the buffer's life; with ownsWords the buffer frees them (a
    // memory-manager block) when it is deleted.
    VMBuffer(uint8_t* words, int32_t size, bool ownsWords);
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Builds or shares the decode tables. False for code that is refused; VMBuffer_DecodeError()
    // then says why and where.
    bool Decode();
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
