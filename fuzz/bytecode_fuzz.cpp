// libFuzzer target: the interpreter's decoder and entry check over arbitrary bytes, and the runs of
// what they accept: as a watch fragment (the debugging loop, errors stop the fragment) and as the
// code of a script (the fast loop, errors raised as script exceptions). The script is the first
// one (`call.i #100000`), so the code can call itself; the internal built-ins give it try hooks
// and throws. Loops are cut after some thousands of branches by the message pump. Seeds: programs
// written by our assembler, put into the first corpus folder when it is empty.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"

#include "core/gc.h"
#include "core/report_hook.h"
#include "gamedata/bytecode.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/error_report.h"
#include "script/object_model.h"
#include "script/vm.h"
#include "script/vm_buffer.h"

namespace {

struct BudgetSpent {};
struct Exited {};
int g_pumps = 0;
CCode* g_self = nullptr;

void Quiet(const char*) {}
void CountPumps()
{
    if (++g_pumps > 4) throw BudgetSpent{};
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds(int32_t selfId)
{
    const std::string callSelf = "call.i #" + std::to_string(selfId) + " 1\n";
    const std::string tryHook = "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n";
    const std::string programs[] = {
        "push.d 1.5\nconv.d.v\npush.i 2\nconv.i.v\nadd.v.v\nret.v\n",
        "push.i 1\nbf skip\npush.l 7\npopz.l\nskip: push.b 1\nret.b\n",
        "push.l 9\npush.i 3\nshr.i.l\npush.d 2\nmul.d.l\nneg.d\nret.d\n",
        "push.d 2\npush.d 5\nset.d.d lt\nbt end\npush.i 0\nret.i\nend: exit.i\n",
        "push.v self.#1\npush.i 0\npop.v.v local.#0[]\npushi 4\ndup.i 0\nadd.i.i\nret.i\n",
        "push.b 1\nconv.b.v\npush.d 0.5\nconv.d.v\nset.v.v ge\nconv.i.s\npopz.s\npushloc local.#0\nnot.v\nret.v\n",
        "pushenv.struct done\npopenv done\ndone: push.e -3\nchkindex\nret.i\n",
        // a loop over a local, a with block over self, and a call of the code itself
        "push.d 0\nconv.d.v\npop.v.v local.#0\nloop: pushloc local.#0\npush.d 3\nset.d.v lt\nbf done\npushloc local.#0\npush.d 1\n"
        "add.d.v\npop.v.v local.#0\nb loop\ndone: pushloc local.#0\nret.v\n",
        "push.i -1\npushenv end\nbody: push.d 1\npopz.d\nend: popenv body\npush.i 1\nconv.i.v\nret.v\n",
        "push.v arg.argument0\npush.d 1\nconv.d.v\nset.v.v lt\nbt stop\npush.d 0\nconv.d.v\n" + callSelf +
            "ret.v\nstop: push.d 1\nconv.d.v\nret.v\n",
        tryHook + "push.s \"bad\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v\nexit.i\ncatch: call.i @@try_unhook@@ 0\npopz.v\nret.v\n",
        "push.d 1\npush.i 2\ndup.i swap 1 2\npopz.d\nconv.i.v\npush.d 3\nconv.d.v\ndup.v 1\ncall.v 0\nret.v\n",
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    for (const std::string& p : programs) seeds.emplace_back("code" + std::to_string(seeds.size()), gamedata::Assemble(p).bytes);
    return seeds;
}

RValue Undefined()
{
    RValue v;
    v.i64 = 0;
    v.flags = 0;
    v.kind = KIND_UNDEFINED;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Report_SetHook(Quiet);
    Error_SetHeadless(true);
    Error_SetDisplay(false);
    Error_SetVariableNamesLoaded(true);  // reports are raised as script exceptions
    Process_SetExitHook([](int) { throw Exited{}; });
    Object_RegisterInternalBuiltins();
    VM_Init();
    VM_SetGameLocalCount(8);
    VM_SetMessagePump(CountPumps);
    const int32_t index = Script_Add("fuzz_self", 1 << 20);
    g_self = new CCode(1 << 20, 0);
    g_self->name = "fuzz_self";
    g_self->localCount = 8;
    g_self->argumentCount = 1;
    Script_Get(index)->code = g_self;
    std::atexit([] { Script_Free(); });  // the script table outlives the inputs, not the process
    Fuzz_WriteSeeds(*argc, *argv, Seeds(100000 + index));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000) return 0;
    VMBuffer* code = VMBuffer_Copy(data, static_cast<int32_t>(size));
    if (code->Decode() && code->VerifyEntry(0)) {
        RValue result = Undefined();
        g_pumps = 0;
        try {
            Debug_EvaluateWatch("fuzz", code, nullptr, 0, &result);
        } catch (const BudgetSpent&) {
        } catch (const Exited&) {
        }
        RValue_Destroy(&result);
        result = Undefined();
        g_self->codeWords = code;
        RValue argument = Undefined();
        g_pumps = 0;
        try {
            VM_ExecCode(g_self, nullptr, nullptr, &result, nullptr, 1, &argument);
        } catch (const QZMVLException&) {
        } catch (const BudgetSpent&) {
        } catch (const Exited&) {
        }
        g_self->codeWords = nullptr;
        RValue_Destroy(&result);
        RValue_Destroy(&argument);
    }
    delete code;
    GC_FullCollect();
    return 0;
}
