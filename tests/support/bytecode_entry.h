#pragma once
// Code entries over assembled bytecode, for the interpreter's tests: the lines go through our
// assembler (tools/gamedata/bytecode.h) and are linked the way the data file's chunks link them:
// arguments and built-in variables by their rows, other variables by name (Code_Variable_LoadName),
// functions by name (built-ins, then scripts), texts of push.s into a string table that
// BytecodeEntry_Begin hands to the interpreter.
#include <cstdint>
#include <string_view>

class CCode;

// Connects the interpreter (VM_Init) with an empty string table.
void BytecodeEntry_Begin();
// Empties the string table and resets the interpreter's state.
void BytecodeEntry_End();
// A new code entry (owned by the caller) past the compiled link's entries.
CCode* BytecodeEntry_Make(std::string_view lines, int32_t arguments = 0, const char* name = "vm_test");
