// libFuzzer target: the saved-game reader over arbitrary bytes, in a running game of two objects
// and two rooms (one persistent) built by our writer. A snapshot that reads whole is applied, so
// the applying side runs too. Seeds: snapshots of that game written by game_save's writer, put into
// the first corpus folder when it is empty, so no binary seeds are kept in the tree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/gc.h"
#include "corpus_seeds.h"
#include "data/buffer.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/writer.h"
#include "script/builtins.h"
#include "script/error.h"
#include "script/error_report.h"
#include "shell/game_file.h"
#include "shell/game_save.h"
#include "shell/run.h"
#include "world/instances/instance.h"
#include "world/rooms/room.h"

namespace {

DummyConsole g_quiet;
std::vector<uint8_t> g_image;  // read by the game for as long as it runs

// Starts the game once: room 0 with three instances (one given a variable), room 1 persistent.
bool StartGame()
{
    DebugConsole = OutputConsole = ErrorConsole = ReleaseConsole = &g_quiet;
    Error_SetHeadless(true);
    gamedata::Writer w;
    gamedata::Gen8 header;
    header.roomOrder = {1, 0};
    gamedata::WriteGen8(w, header);
    gamedata::ObjectRecord a, b;
    a.name = "o_a";
    b.name = "o_b";
    gamedata::WriteObjt(w, header.version, {a, b});
    gamedata::RoomRecord main, kept;
    main.name = "r_main";
    kept.name = "r_kept";
    kept.persistent = true;
    for (int i = 0; i < 3; ++i) {
        gamedata::RoomInstanceRecord r;
        r.id = 100001 + i;
        r.object = i % 2;
        r.x = 10.0f * i;
        main.instances.push_back(r);
    }
    gamedata::RoomInstanceRecord k;
    k.id = 100010;
    kept.instances = {k};
    gamedata::WriteRoom(w, {std::optional<gamedata::RoomRecord>(main), std::optional<gamedata::RoomRecord>(kept)});
    g_image = w.Bytes();
    Run_ResetWorldUnpaced();
    GameFileLoadHooks hooks;
    hooks.registerBuiltins = [] { Code_Function_Clear(); };
    if (!GameFile_OpenImage(g_image, hooks) || !GameFile_ReadFirstPass() || !LoadGameData()) return false;
    Run_PrepareGameState();
    Run_Start();
    SwitchRoom(0);
    if (CInstance* inst = Room_Current() ? Room_Current()->Active().At(0) : nullptr) RValue_AssignReal(inst->GetOrAddMemberByName("hp"), 3);
    return true;
}

// The world back to empty and everything it let go collected.
void EndGame()
{
    Run_ResetWorldUnpaced();
    GC_FullCollect();
}

std::vector<uint8_t> Snapshot(int32_t alignment)
{
    IBuffer b(256, BUFFER_GROW, alignment);
    GameSave_Write(&b);
    return std::vector<uint8_t>(b.data, b.data + b.usedSize);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartGame();
    // The game is taken down before the program's globals go, as the runner's shutdown does:
    // otherwise the rooms and instances of the last snapshot are reported as leaked at exit.
    std::atexit(EndGame);
    Fuzz_WriteSeeds(*argc, *argv, std::vector<std::pair<std::string, std::vector<uint8_t>>>{{"snapshot", Snapshot(1)}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IBuffer b(static_cast<int32_t>(size), BUFFER_FIXED, 1);
    if (size) std::memcpy(b.data, data, size);
    try {
        GameLoad_Apply(&b);
    } catch (const QZMVLException&) {
        // A report raised while applying would reach the frame's unhandled-exception report.
    }
    GC_Collect(-1);
    return 0;
}
