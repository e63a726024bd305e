// Code entries over assembled bytecode for the interpreter's tests.
#include "support/bytecode_entry.h"

#include <string>
#include <vector>

#include "core/bytecode_format.h"
#include "core/variable_names.h"
#include "gamedata/bytecode.h"
#include "script/builtin_variables.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/vm.h"
#include "script/vm_buffer.h"

namespace {

// The texts push.s names, in order of first use.
std::vector<std::string> g_strings;
// Both functions read g_strings when called, so texts added by a later BytecodeEntry_Make are
// found without setting the table again.
const VMStringTable kStrings = {
    [] { return static_cast<uint32_t>(g_strings.size()); },
    [](uint32_t i) { return g_strings[i].c_str(); },
};

// Equal texts share one index: "a", "b", "a" in turn give 0, 1, 0. The list carries on from one
// entry to the next, so indices in earlier entries stay valid until it is cleared.
uint32_t StringIndex(std::string_view text)
{
    for (size_t i = 0; i < g_strings.size(); ++i)
        if (g_strings[i] == text) return static_cast<uint32_t>(i);
    g_strings.emplace_back(text);
    return static_cast<uint32_t>(g_strings.size() - 1);
}

int32_t ResolveVariable(const std::string& name, int32_t kind)
{
    if (kind == BC_SPEC_ARGUMENT || kind == -6) {
        const int32_t row = Variable_BuiltIn_Find(name.c_str());
        // A name without a built-in row falls through to the lookup by name.
        if (row >= 0) return row;
    }
    return Code_Variable_LoadName(name.c_str(), kind);
}

int32_t ResolveFunction(const std::string& name)
{
    int32_t index = -1;
    // Built-ins win over scripts of the same name.
    if (Code_Function_Find(name.c_str(), &index) && index >= 0) return index;
    return Script_FindFunction(name.c_str());
}

// Entries past every compiled link's entries run bytecode only.
constexpr int32_t kBytecodeEntry = 1 << 20;

}  // namespace

void BytecodeEntry_Begin()
{
    VM_Init();
    g_strings.clear();
    VM_SetStringTable(&kStrings);
}

void BytecodeEntry_End()
{
    g_strings.clear();
    VM_ResetState();
}

CCode* BytecodeEntry_Make(std::string_view lines, int32_t arguments, const char* name)
{
    gamedata::Bytecode b = gamedata::Assemble(lines, StringIndex);
    // Linking resolves the names inside b, so it must come before the bytes are copied into the
    // entry; StringIndex has already collected the texts during assembly.
    gamedata::LinkBytecode(b, ResolveVariable, ResolveFunction);
    auto* code = new CCode(kBytecodeEntry, 0);
    code->name = name;
    code->codeWords = VMBuffer_Copy(b.bytes.data(), static_cast<int32_t>(b.bytes.size()));
    code->localCount = 16;
    code->argumentCount = arguments;
    return code;
}
