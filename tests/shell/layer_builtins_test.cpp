// The layer, element, tilemap, tile-word, camera and room-template built-ins in a running room of
// the layer format: ids and names, depth, visibility and scrolling, elements made, moved and
// destroyed, instances by layer, draw events over the layers, tile words and cells, cameras that
// exist and ones that do not, and rooms made and changed by script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/clock.h"
#include "core/rvalue.h"
#include "gfx/sprite.h"
#include "script/event_state.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/frame_driver.h"
#include "support/sprite_fixture.h"
#include "support/tileset_fixture.h"
#include "world/rooms/asset_builtins.h"
#include "world/layers/background.h"
#include "world/instances/builtin_variables.h"
#include "world/views/camera_builtins.h"
#include "world/views/camera_manager.h"
#include "world/rooms/game_builtins.h"
#include "world/layers/layer.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"

namespace layer_builtins_test {

using layersys::CLayerManager;

Value N(double x) { return Value::Real(x); }
Value S(const char* text) { return Value::Str(text); }

// The result as a number (reals, bools, references by their id), -999 for anything else.
double Num(const char* name, const std::vector<Value>& args)
{
    const Value r = Test_Call(name, args);
    switch (r.v.kind) {
        case KIND_REAL:
        case KIND_BOOL: return r.v.real;
        case KIND_REF: return static_cast<int32_t>(static_cast<uint32_t>(r.v.i64));
        default: return -999;
    }
}
// The result as an array of numbers (empty when not an array).
std::vector<double> Reals(const char* name, const std::vector<Value>& args)
{
    const Value r = Test_Call(name, args);
    std::vector<double> out;
    if (r.v.kind == KIND_ARRAY && r.v.arr)
        for (int32_t i = 0; i < r.v.arr->length; ++i) out.push_back(r.v.arr->items[i].real);
    return out;
}

class LayerBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameSpeed_SetVersion2Timing(true);  // the layer format
        TestSprite_ResetWithBox(16, 16, 0, 0);
        gamedata::BackgroundRecord tileset;
        tileset.name = "ts_ground";
        tileset.tileWidth = 16;
        tileset.tileHeight = 16;
        tileset.tileCount = 10;
        tileset.frameCount = 1;
        tileset.frames.assign(10, 0);
        TilesetFixture_Load({tileset});
        thing = d.AddObject("o_thing");
        Object_FindByIndex(thing)->sprite_index = 0;
        RoomTemplate r;
        r.width = 320;
        r.height = 240;
        d.AddRoom(r);
        d.AddRoom(r);
        d.Start();
        BuiltinVariables_Init();  // the view built-ins go through the view variables
        Code_Function_Clear();
        Game_RegisterFunctions();
        Resource_RegisterFunctions(true);
        CLayerManager::RegisterBuiltins();
        Camera_RegisterBuiltins();
    }
    void TearDown() override
    {
        g_CameraManager.DestroyAll();  // cameras made by script live until the game ends
        GameSpeed_SetVersion2Timing(false);
        Background_FreeAll();
        Sprite_ClearTable();
    }

    ConsoleCapture console{OutputConsole};
    FrameDriver d;
    int32_t thing = -1;
};

TEST_F(LayerBuiltinsTest, LayersAreMadeFoundMovedScrolledShownAndDestroyed)
{
    const double back = Num("layer_create", {N(100), S("Back")});
    const double front = Num("layer_create", {N(-100), S("Front")});
    ASSERT_GE(back, 0);
    EXPECT_NE(back, front);
    EXPECT_EQ(Num("layer_get_id", {S("back")}), back);  // any letter case
    EXPECT_EQ(Num("layer_get_id", {S("missing")}), -1);
    EXPECT_EQ(Test_Text(Test_Call("layer_get_name", {N(front)})), "Front");
    EXPECT_EQ(Num("layer_exists", {S("Front")}), 1);
    EXPECT_EQ(Num("layer_get_depth", {N(back)}), 100);
    // The room's layers by ascending depth.
    EXPECT_EQ(Reals("layer_get_all", {}), (std::vector<double>{front, back}));

    Num("layer_depth", {N(back), N(-200)});
    EXPECT_EQ(Num("layer_get_depth", {S("Back")}), -200);
    EXPECT_EQ(Reals("layer_get_id_at_depth", {N(-200)}), std::vector<double>{back});
    EXPECT_EQ(Reals("layer_get_all", {}), (std::vector<double>{back, front}));

    Num("layer_set_visible", {N(back), N(0)});
    EXPECT_EQ(Num("layer_get_visible", {N(back)}), 0);
    Num("layer_x", {N(back), N(5)});
    Num("layer_hspeed", {N(back), N(2)});
    EXPECT_EQ(Num("layer_get_hspeed", {N(back)}), 2);
    d.Run(1);  // layers scroll by their speeds every step
    EXPECT_EQ(Num("layer_get_x", {N(back)}), 7);

    Num("layer_force_draw_depth", {N(1), N(42)});
    EXPECT_EQ(Num("layer_is_draw_depth_forced", {}), 1);
    EXPECT_EQ(Num("layer_get_forced_depth", {}), 42);
    Num("layer_force_draw_depth", {N(0), N(0)});

    Num("layer_destroy", {N(back)});
    EXPECT_EQ(Num("layer_exists", {N(back)}), 0);
    // A layer that is not there: the preset result and a console line.
    console.Clear();
    EXPECT_EQ(Num("layer_get_depth", {N(back)}), -1);
    EXPECT_EQ(console.text(), "layer_get_depth() - layer not found in current room\n");

    ErrorScope errors(true);
    EXPECT_EQ(RaisedMessage([] { Test_Call("layer_depth", {N(1)}); }), "layer_depth() - wrong number of parameters");
}

TEST_F(LayerBuiltinsTest, ElementsAndInstancesOnLayers)
{
    const double a = Num("layer_create", {N(0), S("A")});
    const double b = Num("layer_create", {N(10), S("B")});

    const double sprite = Num("layer_sprite_create", {N(a), N(12), N(34), N(0)});
    ASSERT_GE(sprite, 0);
    EXPECT_EQ(Num("layer_sprite_exists", {N(a), N(sprite)}), 1);
    EXPECT_EQ(Num("layer_sprite_get_x", {N(sprite)}), 12);
    Num("layer_sprite_xscale", {N(sprite), N(2)});
    EXPECT_EQ(Num("layer_sprite_get_xscale", {N(sprite)}), 2);
    Num("layer_element_move", {N(sprite), N(b)});
    EXPECT_EQ(Num("layer_get_element_layer", {N(sprite)}), b);
    EXPECT_EQ(Num("layer_sprite_exists", {N(a), N(sprite)}), 0);

    const double background = Num("layer_background_create", {N(a), N(0)});
    EXPECT_EQ(Num("layer_background_get_sprite", {N(background)}), 0);
    Num("layer_background_htiled", {N(background), N(1)});
    EXPECT_EQ(Num("layer_background_get_htiled", {N(background)}), 1);
    // An element of another kind is not found by the sprite built-ins: their not-found answers.
    EXPECT_EQ(Num("layer_sprite_get_xscale", {N(background)}), 1);
    EXPECT_EQ(Num("layer_sprite_get_sprite", {N(background)}), -1);

    const double tile = Num("layer_tile_create", {N(a), N(1), N(2), N(0), N(3), N(4), N(5), N(6)});
    EXPECT_EQ(Reals("layer_tile_get_region", {N(tile)}), (std::vector<double>{3, 4, 5, 6}));
    EXPECT_EQ(Reals("layer_get_all_elements", {N(a)}).size(), 2u);

    Num("layer_sprite_destroy", {N(sprite)});
    EXPECT_EQ(Num("layer_sprite_exists", {N(b), N(sprite)}), 0);

    // Instances by layer.
    const double inst = Num("instance_create_layer", {N(5), N(5), S("A"), N(thing)});
    ASSERT_GT(inst, 0);
    EXPECT_EQ(Num("layer_has_instance", {N(a), N(inst)}), 1);
    EXPECT_EQ(Num("layer_has_instance", {N(b), N(inst)}), 0);
    Num("instance_deactivate_layer", {N(a)});
    EXPECT_EQ(Num("instance_exists", {N(inst)}), 0);
    Num("instance_activate_layer", {S("A")});
    EXPECT_EQ(Num("instance_exists", {N(inst)}), 1);
    Num("layer_destroy_instances", {N(a)});
    EXPECT_EQ(Num("instance_exists", {N(inst)}), 0);

    ErrorScope errors(true);
    EXPECT_EQ(RaisedMessage([] {
                  Test_Call("instance_create_layer", {N(0), N(0), S("nowhere"), N(0)});
              }),
              "instance_create_layer :: specified layer \"nowhere\" does not exist");
}

// A draw event's pass over the layers, the deepest first: the instances of the objects with the
// event run in each layer's order wherever they lie among others (o_thing has no such event, and
// long layers of it are passed by), and one that a handler of the pass creates on a layer still to
// come runs in the same pass.
TEST_F(LayerBuiltinsTest, DrawEventsRunLayerByLayerWhereverTheirInstancesLie)
{
    const int32_t gui = d.AddObject("o_gui");
    const int32_t hud = d.AddObject("o_hud");
    const char* layers[] = {"Deep", "Middle", "Near", "Front"};
    for (int k = 0; k < 4; ++k) {
        Num("layer_create", {N(300 - 100 * k), S(layers[k])});
        for (int n = 0; n < 10; ++n) Num("instance_create_layer", {N(0), N(0), S(layers[k]), N(thing)});
    }
    const auto id = [](double inst) { return "#" + std::to_string(static_cast<int32_t>(inst)); };
    const double onMiddle = Num("instance_create_layer", {N(0), N(0), S("Middle"), N(hud)});
    const double onDeep = Num("instance_create_layer", {N(0), N(0), S("Deep"), N(gui)});
    const double alsoOnMiddle = Num("instance_create_layer", {N(0), N(0), S("Middle"), N(gui)});  // ahead of onMiddle
    double made = -1;
    d.On(hud, EV_DRAW, 64, [&](CInstance*) {
        if (made < 0) made = Num("instance_create_layer", {N(0), N(0), S("Front"), N(gui)});
    });
    d.On(gui, EV_DRAW, 64);
    d.TakeLog();
    d.Run(1);
    EXPECT_EQ(d.LogWith("Draw64"), (std::vector<std::string>{"o_gui:Draw64 " + id(onDeep), "o_gui:Draw64 " + id(alsoOnMiddle),
                                                             "o_hud:Draw64 " + id(onMiddle), "o_gui:Draw64 " + id(made)}));
}

TEST_F(LayerBuiltinsTest, TilemapCellsAndTileWords)
{
    EXPECT_EQ(Num("tilemap_get_global_mask", {}), 2147483647);
    const double layer = Num("layer_create", {N(0), S("Tiles")});
    const double map = Num("layer_tilemap_create", {N(layer), N(8), N(0), N(0), N(4), N(3)});
    ASSERT_GE(map, 0);
    EXPECT_EQ(Num("layer_tilemap_exists", {N(layer), N(map)}), 1);
    EXPECT_EQ(Num("tilemap_get_width", {N(map)}), 4);
    EXPECT_EQ(Num("tilemap_get_tile_width", {N(map)}), 16);

    // Tile words: index, mirror (bit 28), flip (29) and rotate (30).
    const double mirrored = Num("tile_set_index", {N(Num("tile_set_mirror", {N(0), N(1)})), N(5)});
    EXPECT_EQ(mirrored, (1 << 28) | 5);
    EXPECT_EQ(Num("tile_get_mirror", {N(mirrored)}), 1);
    EXPECT_EQ(Num("tile_get_index", {N(mirrored)}), 5);
    EXPECT_EQ(Num("tile_set_flip", {N(0), N(0.5)}), 0);  // only above 0.5 counts as set
    const double turned = Num("tile_set_rotate", {N(Num("tile_set_flip", {N(mirrored), N(1)})), N(1)});
    EXPECT_EQ(turned, (7 << 28) | 5);
    EXPECT_EQ(Num("tile_get_empty", {N(Num("tile_set_empty", {N(turned)}))}), 1);

    EXPECT_EQ(Num("tilemap_set", {N(map), N(turned), N(1), N(2)}), 1);
    EXPECT_EQ(Num("tilemap_get", {N(map), N(1), N(2)}), (7 << 28) | 5);
    EXPECT_EQ(Num("tilemap_get", {N(map), N(4), N(0)}), -1);
    EXPECT_EQ(Num("tilemap_get", {N(map), N(-1), N(0)}), -1);
    // Index 10 is not below the tile count: refused, unless the global mask hides it.
    console.Clear();
    EXPECT_EQ(Num("tilemap_set", {N(map), N(10), N(0), N(0)}), 0);
    EXPECT_EQ(console.text(), "tilemap_set() - tile index outside tile set size\n");
    Num("tilemap_set_global_mask", {N(0)});
    EXPECT_EQ(Num("tilemap_set", {N(map), N(10), N(0), N(0)}), 1);
    Num("tilemap_set_global_mask", {N(2147483647)});

    // Pixels: the map starts at x 8; its right edge is outside.
    EXPECT_EQ(Num("tilemap_get_at_pixel", {N(map), N(8 + 16 + 1), N(16 * 2 + 3)}), (7 << 28) | 5);
    EXPECT_EQ(Num("tilemap_get_cell_x_at_pixel", {N(map), N(8 + 17), N(5)}), 1);
    EXPECT_EQ(Num("tilemap_get_cell_y_at_pixel", {N(map), N(8 + 17), N(40)}), 2);
    EXPECT_EQ(Num("tilemap_get_at_pixel", {N(map), N(8 + 16 * 4), N(0)}), -1);
    EXPECT_EQ(Num("tilemap_get_cell_x_at_pixel", {N(map), N(7), N(0)}), -1);
    EXPECT_EQ(Num("tilemap_set_at_pixel", {N(map), N(3), N(8), N(0)}), 1);
    EXPECT_EQ(Num("tilemap_get", {N(map), N(0), N(0)}), 3);
    Num("tilemap_x", {N(map), N(100)});
    EXPECT_EQ(Num("tilemap_get_x", {N(map)}), 100);

    Num("tilemap_set_width", {N(map), N(0)});
    EXPECT_EQ(Num("tilemap_get_width", {N(map)}), 1);
    Num("tilemap_clear", {N(map), N(2)});
    EXPECT_EQ(Num("tilemap_get", {N(map), N(0), N(2)}), 2);

    Num("layer_tilemap_destroy", {N(map)});
    console.Clear();
    EXPECT_EQ(Num("tilemap_get", {N(map), N(0), N(0)}), -1);
    EXPECT_EQ(console.text(), "tilemap_get() - couldn't find specified tilemap\n");
}

TEST_F(LayerBuiltinsTest, CamerasAndViews)
{
    const double camera = Num("camera_create", {});
    ASSERT_GE(camera, 0);
    Num("camera_set_view_pos", {N(camera), N(10), N(20)});
    Num("camera_set_view_size", {N(camera), N(160), N(120)});
    EXPECT_EQ(Num("camera_get_view_x", {N(camera)}), 10);
    EXPECT_EQ(Num("camera_get_view_height", {N(camera)}), 120);
    Num("view_set_camera", {N(3), N(camera)});
    EXPECT_EQ(Num("view_get_camera", {N(3)}), camera);
    // The direct forms compiled game code calls give what the built-ins and the variable give.
    for (double id : {camera, camera + 0.75, 999.0, -1.0}) {
        EXPECT_EQ(direct::camera_get_view_x(id), Num("camera_get_view_x", {N(id)})) << id;
        EXPECT_EQ(direct::camera_get_view_y(id), Num("camera_get_view_y", {N(id)})) << id;
        const direct::CameraViewPos pos = direct::camera_get_view_pos(id);
        EXPECT_EQ(pos.x, Num("camera_get_view_x", {N(id)})) << id;
        EXPECT_EQ(pos.y, Num("camera_get_view_y", {N(id)})) << id;
    }
    for (int32_t view : {3, 0, 9}) EXPECT_EQ(direct::view_camera(view), Num("view_get_camera", {N(view)})) << view;
    Num("view_set_visible", {N(0), N(0.6)});
    EXPECT_EQ(Num("view_get_visible", {N(9)}), 1);  // a view outside 0..7 is view 0
    Num("view_set_visible", {N(0), N(0.5)});
    EXPECT_EQ(Num("view_get_visible", {N(0)}), 0);

    const double other = Num("camera_create_view", {N(1), N(2), N(30), N(40)});
    EXPECT_EQ(Num("camera_get_view_width", {N(other)}), 30);
    Num("camera_destroy", {N(camera)});
    for (double missing : {camera, 999.0, -5.0}) EXPECT_EQ(Num("camera_get_view_x", {N(missing)}), -1) << missing;

    ErrorScope errors(true);
    EXPECT_EQ(RaisedMessage([] { Test_Call("camera_create", {N(1)}); }), "camera_create() - doesn't take any arguments");
}

TEST_F(LayerBuiltinsTest, RoomTemplatesMadeAndChangedByScript)
{
    const double added = Num("room_add", {});
    EXPECT_EQ(added, 2);
    EXPECT_EQ(Test_Text(Test_Call("room_get_name", {N(added)})), "__newroom2");
    Num("room_set_width", {N(added), N(500)});
    EXPECT_EQ(Room_GetTemplate(2)->width, 500);
    EXPECT_EQ(Room_GetTemplate(2)->speed, 30);
    const double copy = Num("room_duplicate", {N(added)});
    EXPECT_EQ(copy, 3);
    EXPECT_EQ(Room_GetTemplate(3)->width, 500);
    EXPECT_EQ(Num("room_duplicate", {N(99)}), -1);

    const double id = Num("room_instance_add", {N(added), N(10.7), N(-3.5), N(thing)});
    ASSERT_EQ(Room_GetTemplate(2)->instances.size(), 1u);
    EXPECT_EQ(Room_GetTemplate(2)->instances[0].id, id);
    EXPECT_EQ(Room_GetTemplate(2)->instances[0].x, 10);
    EXPECT_EQ(Room_GetTemplate(2)->instances[0].y, -3);
    Num("room_instance_clear", {N(added)});
    EXPECT_TRUE(Room_GetTemplate(2)->instances.empty());

    Num("room_set_viewport", {N(added), N(1), N(1), N(2), N(3), N(4), N(5)});
    EXPECT_EQ(Reals("room_get_viewport", {N(added), N(1)}), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Reals("room_get_viewport", {N(added), N(8)}), (std::vector<double>{0, 0, 0, 0, 0}));

    for (double missing : {-1.0, 99.0}) {
        EXPECT_EQ(Num("room_exists", {N(missing)}), 0);
        EXPECT_EQ(Test_Text(Test_Call("room_get_name", {N(missing)})), "<undefined>");
        Num("room_set_width", {N(missing), N(1)});  // nothing happens
    }
    ErrorScope errors(true);
    EXPECT_EQ(RaisedMessage([] { Test_Call("room_assign", {N(99), N(0)}); }), "Error assigning a room.");
}

}  // namespace layer_builtins_test
using namespace layer_builtins_test;

namespace layer_builtins_test {

TEST_F(LayerBuiltinsTest, TilesetTextureCoordinates)
{
    // The fixture's tileset has no page entry: the coordinates of no entry, and no texture.
    EXPECT_EQ(Reals("tileset_get_uvs", {N(0)}), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(Num("tileset_get_texture", {N(0)}), -1);
    Test_ExpectReports({{"tileset_get_uvs", {N(7)}, "Trying to get texture from non-existing background."},
                        {"tileset_get_texture", {N(-1)}, "Trying to get texture from non-existing background."}});
}

}  // namespace layer_builtins_test
using namespace layer_builtins_test;
