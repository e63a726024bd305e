#pragma once
// The game itself for a benchmark: the build's generated data file (ORV_GAME_DATA_FILE) loaded with
// the compiled game's link and the runner's built-ins as start-up registers them, on the null
// back ends, with a room of the benchmark's own that it fills before the game starts in it.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "audio/audio.h"
#include "bench_game.h"
#include "data/ds.h"
#include "game/code/code.h"
#include "game/link/link.h"
#include "gfx/display.h"
#include "platform/audio_device/audio_device.h"
#include "shell/startup.h"
#include "world/instances/builtin_variables.h"
#include "world/views/camera_builtins.h"
#include "world/views/camera_manager.h"
#include "world/collision/collision.h"
#include "world/rooms/room_switch.h"

class BenchOrvandel {
public:
    BenchOrvandel()
    {
        Run_ResetWorldUnpaced();
        GR_SetDeviceBackend(GRDeviceBackend::kNull);
        GR_D3D_Init(nullptr, 960, 720, 0);
        BuiltinVariables_Init();
        Instance_UseSpriteTable();
        Command_ResetGameEndList();
        GameFileLoadHooks hooks;
        hooks.codeLink = &Game_CodeLinkInit;
        hooks.registerBuiltins = [] {
            Code_Function_Clear();
            Camera_RegisterBuiltins();
            Runner_RegisterBuiltins();
        };
        ok_ = GameFile_Open(ORV_GAME_DATA_FILE, hooks) && GameFile_ReadFirstPass() && LoadGameData();
        if (!ok_) std::fprintf(stderr, "%s refused: %s\n", ORV_GAME_DATA_FILE, GameFile_Error().c_str());
    }
    ~BenchOrvandel()
    {
        DS_Reset();
        Audio_Shutdown();
        Bench_UnloadGame();
        GR_Shutdown();
    }
    BenchOrvandel(const BenchOrvandel&) = delete;
    BenchOrvandel& operator=(const BenchOrvandel&) = delete;

    bool Ok() const { return ok_; }
    // The benchmark's room (before Start), where it places instances.
    RoomTemplate& Room() { return room_; }
    // The room at the given size with view 0 as o_view sets it up in every room: 320 x 240 of the
    // room, from (cameraX, cameraY), shown 3 times larger.
    RoomTemplate& StageRoom(int32_t width, int32_t height, int32_t cameraX = 0, int32_t cameraY = 0)
    {
        room_.width = width;
        room_.height = height;
        room_.viewsEnabled = true;
        CView& view = room_.views[0];
        view.visible = true;
        view.wview = 320, view.hview = 240, view.wport = 960, view.hport = 720;
        view.camera = g_CameraManager.CreateCameraFromView({cameraX, cameraY, 320, 240, 32, 32, -1, -1, -1})->GetID();
        return room_;
    }
    void Place(int32_t object, float x, float y)
    {
        RoomInstanceTemplate t;
        t.id = nextId_++;
        t.objectIndex = object;
        t.x = x;
        t.y = y;
        room_.instances.push_back(t);
    }
    // A stage of the game in the benchmark's room (StageRoom first): the game, input and stage
    // controllers and the character x at (characterX, floorY - 1) on a ground top stretched along
    // the room's whole width at floorY.
    void PlaceStage(float characterX, float floorY)
    {
        Place(150, 0, 0);
        Place(120, 0, 0);
        Place(138, 0, 0);
        Place(97, characterX, floorY - 1);
        Place(185, 0, floorY);
        room_.instances.back().xscale = static_cast<float>(room_.width) / 16;
    }
    // After Start, for a stage placed by PlaceStage: gameplay runs, the stage brings in no arrival
    // and holds its camera section's lower edge at 0, and the character takes no harm.
    static void PlayStage()
    {
        const game::Code c(nullptr, nullptr);
        game::global(game::v_play) = 1;
        c.at(138)[game::v_alarm][0] = -1;
        c.at(138)[game::v_max_y] = 0;
        c.at(97)[game::v_miss] = 1;
    }
    // Prepares the game (binders, objects) and starts it in the benchmark's room.
    void Start()
    {
        const int32_t index = Room_AddTemplate(room_);
        Audio_UseOutput(std::make_unique<ManualAudioOutput>());
        ok_ = ok_ && PrepareGame();
        Run_SetRoomSwitchCode(index);
        Run_PrepareGameState();
        Run_Start();
    }

private:
    bool ok_ = false;
    RoomTemplate room_;
    int32_t nextId_ = 200001;
};
