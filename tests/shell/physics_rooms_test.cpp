// Physics rooms written by our writer of the data format and run through the frame driver: the 32
// collision categories of a world (the upper sixteen collide like the lower ones), the 33rd object
// that finds none, and the physics built-ins on the room's bodies.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fx/physics_world.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/sprt.h"
#include "shell/game_file.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/physics/physics_builtins.h"

namespace physics_rooms_test {

constexpr int32_t kObjects = 33;  // one more than a world has categories

// Object k: a dynamic circle of radius 8 pixels with a Collision event with itself. The room places
// two instances of each, 40 pixels apart in a column, without gravity: ids 100001 + 2k (top) and
// 100002 + 2k (bottom).
std::vector<uint8_t> Image()
{
    gamedata::Writer w;
    gamedata::PixelPages pages;
    gamedata::Gen8 header;
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::WriteSprites(w, {pages.Sprite(w, "spr_ball", {gamedata::SolidImage(16, 16, 0xFFFFFFFF)}, 8, 8)});
    std::vector<std::optional<gamedata::ObjectRecord>> objects;
    gamedata::RoomRecord room;
    room.name = "r_physics";
    room.width = 40 * kObjects;
    room.speed = 60;
    room.physics = true;
    room.gravityX = room.gravityY = 0;
    room.pixelsToMetres = 0.1f;
    gamedata::RoomLayerRecord layer;
    layer.name = "Instances", layer.id = 1, layer.type = 2, layer.depth = 0;
    for (int32_t k = 0; k < kObjects; ++k) {
        gamedata::ObjectRecord o;
        o.name = "o_" + std::to_string(k);
        o.sprite = 0;
        o.physics = true;
        o.shape = 0;
        o.points = {{0, 0}, {8, 0}};  // the centre (the sprite's origin), then the radius
        o.density = 1;
        o.restitution = 0;
        objects.push_back(o);
        for (int32_t n = 0; n < 2; ++n) {
            const int32_t id = 100001 + 2 * k + n;
            room.instances.push_back({20 + 40 * k, 100 + 40 * n, k, id});
            layer.instances.push_back(id);
        }
    }
    room.layers = {layer};
    gamedata::WriteObjt(w, header.version, objects);
    gamedata::WriteRoom(w, {room});
    pages.Write(w);
    return w.Bytes();
}

class PhysicsRoomsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        image = Image();
        ASSERT_TRUE(d.LoadGame(image, nullptr, Physics_RegisterFunctions)) << GameFile_Error();
        for (int32_t k = 0; k < kObjects; ++k) d.On(k, EV_COLLISION, k);
        d.Start();
    }
    static CInstance* Top(int32_t k) { return Instance_FindById(100001 + 2 * k); }
    static CInstance* Bottom(int32_t k) { return Instance_FindById(100002 + 2 * k); }

    ConsoleCapture release{ReleaseConsole};
    std::vector<uint8_t> image;  // outlives the driver
    FrameDriver d;
};

TEST_F(PhysicsRoomsTest, ThirtyTwoCategoriesCollideAndTheThirtyThirdFindsNone)
{
    CPhysicsWorld* world = Room_Current()->physicsWorld;
    ASSERT_NE(world, nullptr);
    EXPECT_NE(release.text().find("Unable to assign a collision category for object o_32.\nConsider using parenting to reduce collision "
                                  "overheads where possible."),
              std::string::npos)
        << release.text();
    for (int32_t k = 0; k < kObjects; ++k) {
        ASSERT_NE(Top(k)->physics_body, nullptr) << k;
        EXPECT_EQ(Top(k)->physics_body->collisionCategory, k < 32 ? k : -1) << k;
        // Each top ball moves down onto the one below it.
        Test_CallBuiltin("physics_apply_impulse", Top(k), {20.0 + 40 * k, 100, 0, 20});
    }
    d.TakeLog();
    d.Run(40);
    for (int32_t k = 0; k < kObjects; ++k) {
        SCOPED_TRACE(k);
        const std::string name = "o_" + std::to_string(k);
        if (k < 32) {
            EXPECT_FALSE(d.LogWith(name + ":Collision").empty());
            EXPECT_LT(Top(k)->y, Bottom(k)->y - 15) << "held apart";
            EXPECT_GT(Bottom(k)->y, 141) << "pushed on";
        } else {
            EXPECT_TRUE(d.LogWith(name + ":Collision").empty());
            EXPECT_GT(Top(k)->y, Bottom(k)->y + 15) << "passed through";
            EXPECT_FLOAT_EQ(Bottom(k)->y, 140);
        }
    }
}

}  // namespace physics_rooms_test
