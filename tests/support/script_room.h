#pragma once
// A room made for one case of the game's script library: the game's data file with a room of the
// test's own, the instances the case places in it, and the compiled code's view of them (a Code
// whose self is one of them, so a test calls scripts and sets variables as game code does). Like
// every room of the game's data file, the room shows view 0: a camera of 320 x 240 at (0, 0) on
// the 960 x 720 picture.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "game/code/code.h"
#include "script/builtins.h"
#include "support/game_harness.h"
#include "world/views/camera_manager.h"
#include "world/instances/instance_table.h"
#include "world/rooms/room.h"

class ScriptRoom : public GameHarness {
public:
    explicit ScriptRoom(GRDeviceBackend backend = GRDeviceBackend::kNull, int32_t width = 640, int32_t height = 480)
        : GameHarness(backend)
    {
        RoomTemplate r;
        r.name = "r_case";
        r.width = width;
        r.height = height;
        r.viewsEnabled = true;
        CView& view = r.views[0];
        view.visible = true;
        view.wview = 320, view.hview = 240, view.wport = 960, view.hport = 720;
        view.camera = g_CameraManager.CreateCameraFromView({0, 0, 320, 240, 32, 32, -1, -1, -1})->GetID();
        // Cameras made from here on go after the rooms' view cameras, as after a data file's rooms.
        g_CameraManager.SetFirstFreeHint(g_CameraManager.LastIndex());
        local_ = AddRoom(r);
    }

    RoomTemplate& Template() { return Room(local_); }
    // A placed instance of the room; its id.
    int32_t Put(int32_t object, float x = 0, float y = 0) { return Place(local_, object, x, y); }
    // Starts the game in the room (the rooms of the data file come first).
    void Begin() { StartGame(Room_Count() + local_); }
    // The keys go down in the next step, which runs; they come up in the step after.
    void Press(std::initializer_list<int32_t> keys)
    {
        for (int32_t k : keys) KeyDown(Frame() + 1, k);
        Run(1);
        for (int32_t k : keys) KeyUp(Frame() + 1, k);
    }

    static CInstance* Inst(int32_t id) { return Instance_FindById(id); }
    // Game code running with the instance as self and other.
    static game::Code As(int32_t id)
    {
        CInstance* inst = Inst(id);
        EXPECT_NE(inst, nullptr) << "no instance " << id;
        return game::Code(inst, inst);
    }
    // A built-in of the runner by name (one the game itself may not use), with `self` as self.
    static game::Value Builtin(const char* name, std::initializer_list<game::Value> args, CInstance* self = nullptr)
    {
        CodeLinkFunction fn{name, -1};
        EXPECT_TRUE(Code_Function_Find(name, &fn.index)) << name;
        std::vector<game::Value> values(args);  // the call's own values, released after it
        return game::Code(self, self).CallBuiltin(fn, static_cast<int>(values.size()), values.data());
    }

private:
    int32_t local_ = -1;
};
