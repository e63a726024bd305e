// A game whose code is bytecode: the code chunk written from assembled lines, patched by the
// variables and functions chunks, run by the interpreter through Code_Execute.
#include <gtest/gtest.h>

#include <vector>

#include "gamedata/bytecode.h"
#include "gamedata/code.h"
#include "gamedata/gen8.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/variables.h"
#include "script/vm.h"
#include "shell/game_file.h"
#include "support/fake_game.h"
#include "support/game_unload.h"
#include "support/value_fixtures.h"

namespace bytecode_game_test {

void Sum(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double total = 0;
    for (int i = 0; i < argc; ++i) total += args[i].real;
    result.real = total;
    result.kind = KIND_REAL;
}

void RegisterSum()
{
    Code_Function_Clear();
    Code_Function_Add("show_debug_message", &Builtin_NoOp, -1, false);
    Code_Function_Add("vm_sum", &Sum, -1, false);
}

// A game with one code entry assembled from the lines.
std::vector<uint8_t> GameWithCode(const char* lines)
{
    gamedata::Writer w;
    gamedata::Gen8 header;
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::WriteAssetList(w, "ROOM", {"r_start"});
    const gamedata::Bytecode code = gamedata::Assemble(lines, [&](std::string_view text) { return w.StringIndex(text); });
    gamedata::CodeLayout layout = gamedata::WriteCode(w, header.version, {{"mvl_GlobalScript_vm", code.bytes, 4, 0}});
    gamedata::Vari vari{1, 2, 4, {}};
    gamedata::Func func;
    gamedata::AddBytecodeReferences(code, 0, vari, func);
    gamedata::WriteVari(w, layout, vari);
    gamedata::WriteFunc(w, layout, func);
    return w.Bytes();
}

class BytecodeGame : public ::testing::Test {
protected:
    void SetUp() override { VM_Init(); }
    void TearDown() override
    {
        delete code_;
        Test_UnloadGame();
        VM_ResetState();
    }

    // Loads the game and runs its code entry; the value it returns.
    Value Run(std::vector<uint8_t>& bytes)
    {
        GameFileLoadHooks hooks;
        hooks.registerBuiltins = &RegisterSum;
        GameFile_OpenImage(bytes, hooks);
        EXPECT_TRUE(GameFile_ReadFirstPass() && LoadGameData()) << GameFile_Error();
        Variable_Global_Init();  // as start-up does after the load
        code_ = new CCode(0, 0);
        Value result;
        Code_Execute(nullptr, nullptr, code_, result.v, 0);
        return result;
    }

    CCode* code_ = nullptr;
};

TEST_F(BytecodeGame, CodeChunkRunsWithItsStringsVariablesAndFunctions)
{
    // global.vm_text = "ab" + "cd"; global.vm_sum = vm_sum(2, 3); return string(vm_sum) + vm_text
    std::vector<uint8_t> bytes = GameWithCode(
        "push.s \"ab\"\nconv.s.v\npush.s \"cd\"\nconv.s.v\nadd.v.v\npop.v.v global.vm_text\n"
        "push.d 2\nconv.d.v\npush.d 3\nconv.d.v\ncall.i vm_sum 2\npop.v.v global.vm_sum\n"
        "push.v global.vm_sum\nconv.v.s\npush.v global.vm_text\nconv.v.s\nadd.s.s\nret.s\n");
    EXPECT_EQ(Run(bytes).Text(), "5abcd");
    ASSERT_NE(code_->codeWords, nullptr);
    EXPECT_STREQ(code_->name, "mvl_GlobalScript_vm");
    EXPECT_EQ(code_->localCount, 4);
}

TEST_F(BytecodeGame, RefusedCodeIsReportedNotRun)
{
    std::vector<uint8_t> bytes = GameWithCode("push.d 1\nconv.d.v\nb 1000\nret.v\n");
    EXPECT_NE(fake_game::CaughtMessage([&] { Run(bytes); }).find("refused"), std::string::npos);
}

}  // namespace bytecode_game_test
