#pragma once
// The code chunk "CODE" and the two chunks that patch it, "VARI" and "FUNC".
//
// CODE: a count, that many offsets of code entries. Format 15 and later: an entry is 0 name,
// 4 bytecode length, 8 locals (u16), 10 arguments (low 13 bits) and flags (high 3 bits), 12 the
// bytecode position relative to this field (signed), 16 offset within the parent entry; the
// bytecode blocks follow the entries, 4-aligned. Older formats: 0 name, 4 length, then the bytecode.
//
// Occurrence chains: a variable or function lists how many places in the bytecode use it and the
// file offset of the first; each place holds, in the word the reader patches, the signed distance in
// bytes to the next place. Variables (format 15 and later): the word 4 bytes after the place, low 28
// bits (older formats: low 29 bits); its top bits are kept from the bytecode. Functions (format 15
// and later): the word at the place itself, all 32 bits (older formats: the word 4 bytes after it).
// The last place's distance bits are written as 0.
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct CodeEntry {
    std::string name;
    std::vector<uint8_t> bytecode;  // written as given; its size is the length field
    uint16_t localCount = 0;
    uint16_t argumentCount = 0;
    uint8_t flags = 0;
    uint32_t parentOffset = 0;
};

// Byte `at` of the bytecode of code entry `entry`.
struct CodePlace {
    uint32_t entry = 0;
    uint32_t at = 0;
};

// Where WriteCode put things, for the chunks that patch the code.
struct CodeLayout {
    Chunk chunk;
    uint8_t version = 17;
    std::vector<uint32_t> bytecodeAt;  // chunk-relative start of each entry's bytecode
};

CodeLayout WriteCode(Writer& writer, uint8_t version, const std::vector<CodeEntry>& entries);

struct Variable {
    std::string name;
    int32_t kind = -1;  // the instance specifier it is accessed through
    int32_t id = 0;     // -6 marks a special variable
    std::vector<CodePlace> occurrences;
};

struct Vari {
    uint32_t globalCount = 0;
    uint32_t instanceCount = 0;
    uint32_t maxLocals = 0;
    std::vector<Variable> variables;
};

// Writes "VARI" in the code's format and writes the chain distances into the code chunk.
// std::out_of_range when a distance does not fit its bits or a place lies outside its bytecode.
Chunk WriteVari(Writer& writer, CodeLayout& code, const Vari& vari);

struct Function {
    std::string name;
    std::vector<CodePlace> occurrences;
};

struct CodeLocals {
    std::string codeName;
    std::vector<std::string> locals;
};

struct Func {
    std::vector<Function> functions;
    std::vector<CodeLocals> locals;  // format 15 and later only
};

Chunk WriteFunc(Writer& writer, CodeLayout& code, const Func& func);

}  // namespace gamedata
