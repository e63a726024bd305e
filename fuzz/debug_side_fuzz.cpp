// libFuzzer target: the debug side file (".qzdebug") over arbitrary bytes, beside a small game with
// a bytecode entry: the side file's reader, the entry's line information and source text as the
// loader takes them, and the debugger's line lookup at every instruction offset. Seeds: side files
// of our writer, written into the first corpus folder when it is empty.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/variable_names.h"
#include "corpus_seeds.h"
#include "game_free.h"
#include "gamedata/bytecode.h"
#include "gamedata/code.h"
#include "gamedata/debug_side.h"
#include "gamedata/gen8.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/error_report.h"
#include "script/vm_buffer.h"
#include "shell/debug_link_internal.h"
#include "shell/game_file.h"

namespace {

DummyConsole g_quiet;

const char* const kCode = "push.d 2\npush.d 3\nadd.d.d\npush.d 4\nmul.d.d\nret.d\n";

std::vector<uint8_t> Game()
{
    gamedata::Writer w;
    gamedata::Gen8 header;
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::WriteAssetList(w, "ROOM", {"r_start"});
    const gamedata::Bytecode code = gamedata::Assemble(kCode);
    gamedata::CodeLayout layout = gamedata::WriteCode(w, header.version, {{"mvl_GlobalScript_side", code.bytes, 4, 0}});
    gamedata::Vari vari{1, 2, 4, {}};
    gamedata::Func func;
    gamedata::WriteVari(w, layout, vari);
    gamedata::WriteFunc(w, layout, func);
    return w.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const gamedata::DebugSideEntry entry{"var a = 2 + 3;\nvar b = a * 4;\nreturn b;\n", {{0, 0}, {28, 15}, {44, 30}}};
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {{"side", gamedata::WriteDebugSide({entry})},
                                                                               {"two", gamedata::WriteDebugSide({entry, entry})}};
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> game = [] {
        DebugConsole = OutputConsole = ErrorConsole = ReleaseConsole = &g_quiet;
        Error_SetHeadless(true);
        return Game();
    }();
    std::vector<uint8_t> bytes = game;
    GameFile_OpenImage(bytes, GameFileLoadHooks{});
    GameFile_SetDebugSide(data, size);
    try {
        if (GameFile_ReadFirstPass() && LoadGameData()) {
            auto* code = new CCode(0, 0);
            if (code->codeWords)
                for (int32_t offset = 0; offset <= code->codeWords->size; offset += 4) {
                    const char* text = code->sourceText;
                    DebugLink_LineOf(code->debugWords, offset, &text);
                }
            delete code;
        }
    } catch (const QZMVLException&) {
    }
    g_DebugLink.Reset();
    Fuzz_FreeGame();
    return 0;
}
