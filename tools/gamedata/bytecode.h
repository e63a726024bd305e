#pragma once
// A small bytecode assembler: readable lines to the interpreter's code words (core/bytecode_format.h),
// so that tests write the code they run, and a data file's code chunk can carry it.
//
// One instruction per line; `;` starts a comment; `name:` binds a label. Type suffixes: d f i l b v
// s ds ~ u e (double, float, int32, int64, bool, value, string, fragment string, delete, unset,
// extended). Operator suffixes are written first type first, as the code listing writes them:
// `add.v.i` has a value on top (the right operand) and an int32 below it.
//
//   push.d 1.5 | push.f 2 | push.i 7 | push.l 9 | push.b 1 | push.s "text" | push.ds 0 | push.e -3
//   push.i @label           the byte offset of a label (the offsets a try hook takes)
//   push.v <ref>            a variable
//   pushv <spec>            a variable named by the immediate alone (no operand)
//   pushloc <ref> | pushglb <ref> | pushblt <ref>     the local, global and built-in pushes
//   pushi <n>               the immediate as an int32
//   pop.<i|v>.<t> <ref>     assignment; `pop.v.~` deletes; popv.<t1>.<t2> <spec> without operand
//   pop.e.<t> <k> <m>       swap form: k and m in bytes (multiples of 4)
//   dup.<t> <n> | dup.<t> swap <n> <m>
//   conv.<from>.<to> | neg.<t> | not.<t> | <op>.<right>.<left>   op: mul div rem mod add sub and or
//                           xor shl shr; each takes an optional `mode <n>`; shr also `signless`
//   set.<right>.<left> <cmp>      cmp: lt le eq ne ge gt jslt jsgt jsle jsge in jseq jsne seq sne
//   b <label> | bt <label> | bf <label>               a label or a signed word offset
//   call.i <name> <argc> | call.i #<index> <argc> | call.v <argc>
//   pushenv <label> | pushenv.struct <label> | popenv <label> | popenv.break
//   ret.<t> | exit.<t> | popz.<t>
//   break | chkindex | pushaf | popaf | pushac | setowner | isstaticok | setstatic | savearef |
//   restorearef | isnullish | ext <n>
//   word <n>                one raw word (for malformed code)
//
// A variable reference is <spec>.<name> followed by an optional index form:
//   spec: self other all noone global builtin local localself value container outer unset arg static,
//         a number (object index or instance id), +<n> (an instance id relative to 100000), or stack
//         (the specifier is an int32 on the stack);
//   name: an identifier, or #<n> for a raw id (patched by nobody);
//   index: none (whole variable), [] (an int32 index on the stack), [chain] (array-chain access with
//          an index), [make] (make the variable an array, index on the stack).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/code.h"

namespace gamedata {

// A variable the code names: the loaders patch its id into the operand of the instruction at `at`.
struct BytecodeVariable {
    std::string name;
    int32_t kind = 0;  // the specifier it is accessed through (-1 when taken from the stack)
    uint32_t at = 0;   // offset of the instruction
};
// A function the code calls: the loaders patch its index into the operand at `at`.
struct BytecodeFunction {
    std::string name;
    uint32_t at = 0;  // offset of the operand word
};

struct Bytecode {
    std::vector<uint8_t> bytes;
    std::vector<BytecodeVariable> variables;
    std::vector<BytecodeFunction> functions;
    std::vector<std::string> strings;  // texts of push.s, when no string index is given
};

// The string table index of a text (a Writer's StringIndex). Unset: the text's position in
// Bytecode::strings.
using StringIndexFn = std::function<uint32_t(std::string_view text)>;

// Assembles the lines. std::invalid_argument ("line N: ...") for a line it cannot read.
Bytecode Assemble(std::string_view text, const StringIndexFn& stringIndex = {});

// Patches ids into the words in place, for code that runs without a data file: each variable gets
// resolveVariable (name, kind), each function resolveFunction (name).
void LinkBytecode(Bytecode& code, const std::function<int32_t(const std::string& name, int32_t kind)>& resolveVariable,
                  const std::function<int32_t(const std::string& name)>& resolveFunction);

// Adds the references of code entry `entry` to the patch chunks' tables (by name).
void AddBytecodeReferences(const Bytecode& code, uint32_t entry, Vari& vari, Func& func);

}  // namespace gamedata
