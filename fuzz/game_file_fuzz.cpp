// libFuzzer target: both passes of the game data reader over arbitrary bytes. Seeds: the writer's
// sample games and large games up to a megabyte, written into the first corpus folder when it is
// empty (the same files as `gamedata samples DIR`), so no binary seeds are kept in the tree. Run it
// with -max_len=1048576 (gamedata::kFuzzMaxLength), as `make fuzz` does, so that it tries them all.
#include <cstdint>
#include <vector>

#include "core/console.h"
#include "core/variable_names.h"
#include "corpus_seeds.h"
#include "game_free.h"
#include "gamedata/samples.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/error_report.h"
#include "shell/extension.h"
#include "shell/game_file.h"

namespace {

DummyConsole g_quiet;

void RegisterSampleBuiltins()
{
    Code_Function_Clear();
    for (int i = 0; i < gamedata::kSampleBuiltinCount; ++i) Code_Function_Add(gamedata::kSampleBuiltins[i], &Builtin_NoOp, -1, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz_WriteSeeds(*argc, *argv, gamedata::FuzzSeeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        DebugConsole = OutputConsole = ErrorConsole = ReleaseConsole = &g_quiet;
        Error_SetHeadless(true);
        return true;
    }();
    (void)once;
    std::vector<uint8_t> bytes(data, data + size);
    GameFileLoadHooks hooks;
    hooks.registerBuiltins = &RegisterSampleBuiltins;
    GameFile_OpenImage(bytes, hooks);
    try {
        if (GameFile_ReadFirstPass()) LoadGameData();
    } catch (const QZMVLException&) {
        // A report raised while loading: start-up hands it to the unhandled-exception report.
    }
    Fuzz_FreeGame();
    return 0;
}
