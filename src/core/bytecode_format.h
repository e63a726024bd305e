#pragma once
// The bytecode format: instruction words, data types, operand sizes, variable reference words and
// the sub-operations of the extended instruction. The interpreter's decoder (script/vm_buffer.cpp),
// the game data reader and our assembler (tools/gamedata/bytecode.h) all read it from here, so that
// the writer and the reader of code words cannot drift apart.
//
// Code words are little-endian 32-bit words. An instruction is one word followed, when bit 30 is set,
// by one operand whose size is that of the word's first data type.
//
// Instruction word:
//   bits 24-31  opcode byte; its low 5 bits select one of 32 handlers (the slot)
//   bit 29      branch form: bits 0-22 are a signed word offset from the instruction itself
//   bit 30      an operand follows
//   bit 31      clear only in the opcodes that carry two data types (pop, popv, conv, operators)
//   bits 20-23  second data type;  bits 16-19 first data type
//   bits 0-15   signed immediate; bits 8-11 the operator mode, bit 15 a flag
#include <cstdint>

// Data types (a nibble).
enum BytecodeType : uint32_t {
    BC_TYPE_DOUBLE = 0,   // .d   8 bytes
    BC_TYPE_FLOAT = 1,    // .f   4 bytes
    BC_TYPE_INT = 2,      // .i   4 bytes
    BC_TYPE_LONG = 3,     // .l   8 bytes
    BC_TYPE_BOOL = 4,     // .b   4 bytes, 0 or 1
    BC_TYPE_VAR = 5,      // .v   one 16-byte value on the stack; a variable reference word as operand
    BC_TYPE_STRING = 6,   // .s   a string record pointer; a string table index as operand
    BC_TYPE_DSTRING = 7,  // .ds  as .s, indexing the debugger fragment's string table
    BC_TYPE_DELETE = 8,   // .~   the delete form of pop
    BC_TYPE_UNSET = 9,    // .u   an unset value, no bytes
    BC_TYPE_EXT = 15,     // .e   extended forms
};

// Opcode bytes.
enum BytecodeOpcode : uint8_t {
    BC_PUSH = 0xC0,     // push a constant of the first type, or a variable
    BC_PUSHV = 0x80,    // push a variable named by the immediate alone (no operand)
    BC_PUSHLOC = 0xC1,  // push a local (listed as push.l)
    BC_PUSHGLB = 0xC2,  // push a global (push.g)
    BC_PUSHBLT = 0xC3,  // push a built-in variable (push.b)
    BC_PUSHI = 0x84,    // push the immediate as an int32 (push.i)
    BC_POP = 0x45,
    BC_POPV = 0x05,
    BC_DUP = 0x86,
    BC_CONV = 0x07,
    BC_MUL = 0x08,
    BC_DIV = 0x09,
    BC_REM = 0x0A,
    BC_MOD = 0x0B,
    BC_ADD = 0x0C,
    BC_SUB = 0x0D,
    BC_AND = 0x0E,
    BC_OR = 0x0F,
    BC_XOR = 0x10,
    BC_NEG = 0x11,
    BC_NOT = 0x12,
    BC_SHL = 0x13,
    BC_SHR = 0x14,
    BC_SET = 0x15,  // comparisons
    BC_B = 0xB6,
    BC_BT = 0xB7,
    BC_BF = 0xB8,
    BC_CALLV = 0x99,  // call a function value on the stack
    BC_CALL = 0xD9,   // call a function by index (call.i)
    BC_PUSHENV = 0xBA,
    BC_POPENV = 0xBB,
    BC_RET = 0x9C,
    BC_EXIT = 0x9D,
    BC_POPZ = 0x9E,
    BC_EXTENDED = 0xFF,
};

// Handler slots (the opcode byte's low 5 bits).
enum BytecodeSlot : uint32_t {
    BC_SLOT_PUSH = 0,
    BC_SLOT_POP = 5,
    BC_SLOT_DUP = 6,
    BC_SLOT_CONV = 7,
    BC_SLOT_CALL = 25,
    BC_SLOT_COUNT = 32,
};

// Sub-operations of the extended instruction (its immediate, signed).
enum BytecodeExtended : int32_t {
    BC_EXT_BREAK = 0,
    BC_EXT_CHKINDEX = -1,
    BC_EXT_PUSHAF = -2,
    BC_EXT_POPAF = -3,
    BC_EXT_PUSHAC = -4,
    BC_EXT_SETOWNER = -5,
    BC_EXT_ISSTATICOK = -6,
    BC_EXT_SETSTATIC = -7,
    BC_EXT_SAVEAREF = -8,
    BC_EXT_RESTOREAREF = -9,
    BC_EXT_ISNULLISH = -10,
};

// Comparison kinds of `set` (bits 8-11).
enum BytecodeCompare : uint32_t {
    BC_CMP_LT = 1,
    BC_CMP_LE = 2,
    BC_CMP_EQ = 3,
    BC_CMP_NE = 4,
    BC_CMP_GE = 5,
    BC_CMP_GT = 6,
    BC_CMP_JS_LT = 7,
    BC_CMP_JS_GT = 8,
    BC_CMP_JS_LE = 9,
    BC_CMP_JS_GE = 10,
    BC_CMP_IN = 11,
    BC_CMP_JS_EQ = 12,
    BC_CMP_JS_NE = 13,
    BC_CMP_STRICT_EQ = 14,
    BC_CMP_STRICT_NE = 15,
};

// Variable reference words (the operand of variable pushes and pops).
constexpr uint32_t BC_VARREF_ID_MASK = 0x07FFFFFF;  // the variable id
constexpr uint32_t BC_VARREF_KEEP = 1u << 27;       // kept through patching, not read
constexpr uint32_t BC_VARREF_CHAIN = 1u << 28;      // array-chain access
constexpr uint32_t BC_VARREF_SPEC_IMM = 1u << 29;   // the instance specifier is the immediate
constexpr uint32_t BC_VARREF_SPEC_REL = 1u << 30;   // 100000 is added to the specifier
constexpr uint32_t BC_VARREF_NO_INDEX = 1u << 31;   // no array index on the stack (unless CHAIN)
// Bits the loaders keep when they patch a variable id in.
constexpr uint32_t BC_VARREF_FLAGS = 0xF8000000u;

// Instance specifiers the interpreter adds to those of variable access (-1 self ... -7 local).
constexpr int32_t BC_SPEC_LOCAL_OR_SELF = -8;
constexpr int32_t BC_SPEC_VALUE = -9;       // an instance, struct or id held by a value on the stack
constexpr int32_t BC_SPEC_CONTAINER = -10;  // a container and a key on the stack
constexpr int32_t BC_SPEC_OUTER_ARG = -13;  // argument of an enclosing call
constexpr int32_t BC_SPEC_UNSET = -14;
constexpr int32_t BC_SPEC_ARGUMENT = -15;
constexpr int32_t BC_SPEC_STATIC = -16;

// `call.i` function ids.
constexpr int32_t BC_CALL_SCRIPT_FIRST = 100000;
constexpr int32_t BC_CALL_SCRIPT_BY_ARG = 499999;  // the script id is the call's first argument
constexpr int32_t BC_CALL_SCRIPT_LAST = 500000;

// Fixed words: the breakpoint marker the debugger writes over an instruction, and the word the
// interpreter executes for a step stop.
constexpr uint32_t BC_BREAKPOINT_WORD = 0xFFFF0000u;
constexpr uint32_t BC_STEP_WORD = 0xFF0F0000u;

// Operand size of each first type (when bit 30 is set).
constexpr int32_t kBytecodeOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

inline uint32_t BC_Opcode(uint32_t word) { return word >> 24; }
inline uint32_t BC_Slot(uint32_t word) { return (word >> 24) & 31; }
inline bool BC_HasOperand(uint32_t word) { return (word & 0x40000000u) != 0; }
// b, bt, bf, pushenv and popenv: the low 23 bits are a branch offset.
inline bool BC_IsBranchSlot(uint32_t slot) { return (slot >= 22 && slot <= 24) || slot == 26 || slot == 27; }
inline uint32_t BC_Type1(uint32_t word) { return (word >> 16) & 15; }
inline uint32_t BC_Type2(uint32_t word) { return (word >> 20) & 15; }
inline uint32_t BC_TypeByte(uint32_t word) { return (word >> 16) & 0xFF; }
inline int32_t BC_Immediate(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
inline uint32_t BC_Mode(uint32_t word) { return (word >> 8) & 15; }
// The branch offset in bytes (a signed 23-bit count of words).
inline int32_t BC_BranchBytes(uint32_t word)
{
    const int32_t words = static_cast<int32_t>(word << 9) >> 9;
    return words * 4;
}
// The instruction's length in bytes: 4, plus the operand.
inline int32_t BC_Length(uint32_t word) { return 4 + (BC_HasOperand(word) ? kBytecodeOperandSize[BC_Type1(word)] : 0); }
// The size of a stack item of a data type: 8 for d, l, s; 4 for f, i, b; 16 for v; 0 otherwise.
inline int32_t BC_ItemSize(uint32_t type)
{
    switch (type) {
        case BC_TYPE_DOUBLE:
        case BC_TYPE_LONG:
        case BC_TYPE_STRING: return 8;
        case BC_TYPE_FLOAT:
        case BC_TYPE_INT:
        case BC_TYPE_BOOL: return 4;
        case BC_TYPE_VAR: return 16;
        default: return 0;
    }
}
// Whether a variable reference word takes an array index from the stack.
inline bool BC_VarRefHasIndex(uint32_t ref) { return !(ref & BC_VARREF_NO_INDEX) || (ref & BC_VARREF_CHAIN); }
