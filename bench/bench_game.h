#pragma once
// Loading a game from writer bytes for a benchmark, and taking down a game that a benchmark loaded from writer bytes and started: handlers, run state,
// rooms, instances, objects, the file and its link, the built-in table, names and the clocks; the
// sprite game the drawing suites run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench_raw_gl.h"
#include "core/clock.h"
#include "core/gc.h"
#include "core/variable_names.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/sprt.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/error.h"
#include "shell/game_file.h"
#include "shell/run.h"
#include "world/events/events.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"

inline void Bench_UnloadGame()
{
    Event_ClearHandlers();
    Run_Reset();
    Room_Init();
    Instance_FreeAll();
    Object_FreeAll();
    GameFile_Free();
    CodeLink_Free();
    Code_Function_Clear();
    Code_Variable_Free();
    StackTrace_SetHeadAddress(nullptr);
    GameSpeedClock_SetRate(g_GameSpeed, 0);
    GameSpeed_SetVersion2Timing(false);
    GC_FullCollect();
}

// Reads the writer bytes as the running game, with no built-ins registered; false when refused.
// The caller resets the world first (before opening a display, where it needs one).
inline bool Bench_LoadGame(std::vector<uint8_t>& image)
{
    Command_ResetGameEndList();
    GameFileLoadHooks hooks;
    hooks.registerBuiltins = [] { Code_Function_Clear(); };
    return GameFile_OpenImage(image, hooks) && GameFile_ReadFirstPass() && LoadGameData();
}

// A game loaded from writer bytes for one benchmark and taken down with it; Start() runs its first
// room.
class BenchGame {
public:
    explicit BenchGame(std::vector<uint8_t>& image)
    {
        Run_ResetWorldUnpaced();
        ok_ = Bench_LoadGame(image);
        if (!ok_) std::fprintf(stderr, "game data refused: %s\n", GameFile_Error().c_str());
    }
    void Start()
    {
        Run_PrepareGameState();
        Run_Start();
    }
    bool Ok() const { return ok_; }
    ~BenchGame() { Bench_UnloadGame(); }

private:
    bool ok_ = false;
};

// A width x height game of one room of the same size whose instance layer holds an instance of
// o_dot at each quad: spr_dot is 16 x 16 with its origin at its centre, so each instance covers its
// quad exactly, and it draws by default. No quads: an empty room.
inline std::vector<uint8_t> Bench_SpriteGame(const std::vector<BenchQuad>& quads, int width, int height)
{
    gamedata::Writer w;
    gamedata::Gen8 header;
    header.windowWidth = width, header.windowHeight = height;
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::PixelPages pages;
    gamedata::PixelImage dot = gamedata::SolidImage(16, 16, 0xC080FF40);
    gamedata::WriteSprites(w, {pages.Sprite(w, "spr_dot", {dot}, 8, 8)});
    gamedata::ObjectRecord object;
    object.name = "o_dot";
    object.sprite = 0;
    gamedata::WriteObjt(w, header.version, {object});
    gamedata::RoomRecord room;
    room.name = "r_dots";
    room.width = width, room.height = height;
    gamedata::RoomLayerRecord layer;
    layer.name = "Instances", layer.id = 1, layer.type = 2;
    int32_t id = 100001;
    for (const BenchQuad& q : quads) {
        gamedata::RoomInstanceRecord placed;
        placed.id = id++;
        placed.x = static_cast<int32_t>(q.x) + 8;
        placed.y = static_cast<int32_t>(q.y) + 8;
        room.instances.push_back(placed);
        layer.instances.push_back(placed.id);
    }
    room.layers = {layer};
    gamedata::WriteRoom(w, {room});
    pages.Write(w);
    return w.Bytes();
}

// Loads a game (on an open display) and starts it with one frame, which loads its texture pages;
// false, with the benchmark told, when the data is refused.
inline bool Bench_StartDrawnGame(benchmark::State& state, std::vector<uint8_t>& image)
{
    if (!Bench_LoadGame(image)) {
        state.SkipWithError("game data refused");
        return false;
    }
    Run_PrepareGameState();
    Run_Start();
    Run_Tick();
    return true;
}
