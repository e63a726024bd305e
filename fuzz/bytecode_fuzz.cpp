// libFuzzer target: the interpreter's decoder over arbitrary bytes, and the run of what it accepts
// as a watch fragment (errors stop the fragment instead of the process). The interpreter trusts the
// item types the compiler gives the stack, so only code whose items are read as the types they
// were pushed with is run (gamedata::StraightLineTyped). Seeds: programs written by our assembler,
// put into the first corpus folder when it is empty.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"

#include "core/gc.h"
#include "core/report_hook.h"
#include "gamedata/bytecode.h"
#include "script/error.h"
#include "script/vm.h"
#include "script/vm_buffer.h"

namespace {

void Quiet(const char*) {}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds()
{
    const char* programs[] = {
        "push.d 1.5\nconv.d.v\npush.i 2\nconv.i.v\nadd.v.v\nret.v\n",
        "push.i 1\nbf skip\npush.l 7\npopz.l\nskip: push.b 1\nret.b\n",
        "push.l 9\npush.i 3\nshr.i.l\npush.d 2\nmul.d.l\nneg.d\nret.d\n",
        "push.d 2\npush.d 5\nset.d.d lt\nbt end\npush.i 0\nret.i\nend: exit.i\n",
        "push.v self.#1\npush.i 0\npop.v.v local.#0[]\npushi 4\ndup.i 0\nadd.i.i\nret.i\n",
        "push.b 1\nconv.b.v\npush.d 0.5\nconv.d.v\nset.v.v ge\nconv.i.s\npopz.s\npushloc local.#0\nnot.v\nret.v\n",
        "pushenv.struct done\npopenv done\ndone: push.e -3\nchkindex\nret.i\n",
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    for (const char* p : programs) seeds.emplace_back("code" + std::to_string(seeds.size()), gamedata::Assemble(p).bytes);
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Report_SetHook(Quiet);
    VM_Init();
    Fuzz_WriteSeeds(*argc, *argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000) return 0;
    VMBuffer* code = VMBuffer_Copy(data, static_cast<int32_t>(size));
    if (code->Decode() && gamedata::StraightLineTyped(code->words, static_cast<size_t>(code->size))) {
        RValue result;
        result.i64 = 0;
        result.flags = 0;
        result.kind = KIND_UNDEFINED;
        Debug_EvaluateWatch("fuzz", code, nullptr, 0, &result);
        RValue_Destroy(&result);
    }
    delete code;
    GC_FullCollect();
    return 0;
}
