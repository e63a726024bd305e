#pragma once
// The bytecode loop the interpreter's benchmarks share: `iterations` times adding 1 to a local
// (locals 0 the counter, 1 the sum; 13 instructions from "loop:" to "b loop"), and code entries
// over assembled lines.
#include <map>
#include <string>

#include "gamedata/bytecode.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/vm_buffer.h"

constexpr int kBenchAddLoopInstructions = 13;

inline std::string Bench_AddLoopLines(int iterations)
{
    return R"(
    push.d 0
    conv.d.v
    pop.v.v local.i
    push.d 0
    conv.d.v
    pop.v.v local.sum
loop:
    pushloc local.i
    push.d )" + std::to_string(iterations) +
           R"(
    set.d.v lt
    bf done
    pushloc local.sum
    push.d 1
    add.d.v
    pop.v.v local.sum
    pushloc local.i
    push.d 1
    add.d.v
    pop.v.v local.i
    b loop
done:
    pushloc local.sum
    ret.v
)";
}

// A code entry over the assembled lines, locals by their order of first use, functions by name.
inline CCode* Bench_BytecodeEntry(const std::string& lines, const char* name)
{
    gamedata::Bytecode b = gamedata::Assemble(lines);
    std::map<std::string, int32_t> locals;
    gamedata::LinkBytecode(
        b, [&](const std::string& local, int32_t) { return locals.emplace(local, static_cast<int32_t>(locals.size())).first->second; },
        [](const std::string& function) {
            int32_t index = -1;
            Code_Function_Find(function.c_str(), &index);
            return index;
        });
    auto* code = new CCode(1 << 20, 0);
    code->name = name;
    code->codeWords = VMBuffer_Copy(b.bytes.data(), static_cast<int32_t>(b.bytes.size()));
    code->localCount = 2;
    return code;
}
