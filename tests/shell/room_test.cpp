// Rooms and backgrounds chunks: what the writer puts in comes back out of the reader, the slot
// limits and bad offsets are reported through the reader's message, and a loaded room places its
// instances on their layers with their creation code.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/game_file_cursor.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/ref_string.h"
#include "gamedata/bgnd.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/writer.h"
#include "shell/game_file.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "world/layers/background.h"
#include "world/instances/builtin_variables.h"
#include "world/views/camera_manager.h"
#include "world/instances/instance.h"
#include "world/instances/instance_commands.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer.h"
#include "world/rooms/room.h"
#include "world/rooms/room_chunk.h"

namespace room_test {

using gamedata::BackgroundRecord;
using gamedata::RoomRecord;

// A data file of a backgrounds chunk and a rooms chunk, read straight through the chunk readers.
struct Loaded {
    // Declared before the image that reads from it, so it is destroyed after the image. The
    // constructor must not resize it once the image has been made.
    std::vector<uint8_t> bytes;
    // Optional because the image can be built only after the writer has finished and the patch has
    // been applied.
    std::optional<GameFileImage> file;
    bool ok = false;

    // Writes both chunks, lets the patch damage the finished bytes, then runs the real chunk
    // readers on them. The outcome is left in ok and in the image's error text, and the loaded
    // rooms and backgrounds go into global tables.
    Loaded(const std::vector<std::optional<BackgroundRecord>>& backgrounds, const std::vector<std::optional<RoomRecord>>& rooms,
           GameLoadContext context = {}, const std::function<void(gamedata::Writer&, std::vector<uint8_t>&)>& patch = {})
    {
        gamedata::Writer w;
        // Backgrounds are written before rooms and are read in that order too. A stretched room
        // background takes its scale from the size of its image, so the images must already be
        // loaded.
        gamedata::WriteBgnd(w, backgrounds);
        gamedata::WriteRoom(w, rooms);
        bytes = w.Bytes();
        if (patch) patch(w, bytes);
        GameFileImage& image = file.emplace(bytes.data(), bytes.size());
        // Clears the room table first, so rooms of an earlier load cannot be mistaken for those of
        // this file.
        Room_Init();
        GameFileChunk c;
        ok = true;
        for (GameFileChunkWalk walk(image); walk.Next(c);) {
            // The loader stands to the left of the &&, so it runs even when an earlier chunk has
            // already failed, while ok still remembers that failure.
            if (c.tag == GameFile_Tag("BGND")) ok = Background_Load(GameFileCursor(image, c), context.layerMode) && ok;
            if (c.tag == GameFile_Tag("ROOM")) ok = Room_LoadChunk(GameFileCursor(image, c), context) && ok;
        }
        // A reader error is kept by the image itself, so it is asked as well and not only the
        // loaders' return values.
        ok = ok && !image.Failed();
    }
    const std::string& Error() const { return file->Error(); }
    // Rooms and backgrounds live in global tables, so both are emptied here for the next test.
    ~Loaded()
    {
        Room_Init();
        Background_FreeAll();
    }
};

BackgroundRecord Image(const char* name, uint16_t width, uint16_t height)
{
    // Fills in only the bounding size of the texture page, which is where the loaded background's
    // width and height come from.
    BackgroundRecord b;
    b.name = name;
    gamedata::TexturePageEntry page;
    page.boundingWidth = width;
    page.boundingHeight = height;
    b.page = page;
    return b;
}

TEST(RoomChunk, RoundTripOfSettingsSlotsInstancesTilesAndLayers)
{
    RoomRecord r;
    r.name = "r_hall";
    r.caption = "The hall";
    // The room's 1000 x 500 is paired with the 250 x 100 image used below, so a stretched
    // background needs a different whole-number scale on each axis.
    r.width = 1000;
    r.height = 500;
    r.speed = 50;
    r.persistent = true;
    r.colour = 0x123456;
    r.showColour = false;
    r.creationCode = 3;
    r.viewsEnabled = true;
    r.clearDisplayBuffer = false;
    r.physics = true;
    // The fractions are chosen so that truncating and rounding down differ: -2.5 becomes -2 when
    // cut toward zero but would be -3 when floored.
    r.gravityX = -2.5f;
    r.gravityY = 9.8f;
    r.pixelsToMetres = 0.25f;
    gamedata::RoomBackgroundRecord stretched;
    stretched.visible = true;
    stretched.index = 0;
    stretched.x = -7;
    stretched.hspeed = 2;
    stretched.htiled = false;
    stretched.stretch = true;
    gamedata::RoomBackgroundRecord missing = stretched;
    missing.index = 5;  // no such background: the scale stays 1
    r.backgrounds = {stretched, missing};
    gamedata::RoomViewRecord view;
    view.visible = true;
    view.xview = 10;
    view.wview = 320;
    view.hview = 240;
    view.wport = 960;
    view.hport = 720;
    view.object = 4;
    // The first view keeps its defaults and the second is filled in, so a reader that mixed up the
    // slots would be noticed.
    r.views = {gamedata::RoomViewRecord{}, view};
    gamedata::RoomInstanceRecord a;
    a.x = 32;
    a.y = -16;
    a.object = 2;
    a.id = 100007;
    a.creationCode = 1;
    a.preCreateCode = 0;
    a.xscale = 2;
    a.angle = 90;
    // The top byte is the alpha and the lower three are the blend colour: 0x80 is 128, which loads
    // as 128 / 255, about 0.502, and 0xFF0000 remains as the blend.
    a.colour = 0x80FF0000;
    gamedata::RoomInstanceRecord none;
    // An entry without an object stays in the loaded template's list, so the positions of the
    // others do not shift. Nothing is created for it when a room starts.
    none.object = -1;
    none.id = 100008;
    r.instances = {a, none};
    gamedata::LayerTileRecord tile;
    tile.x = 64;
    tile.sprite = 0;
    tile.depth = 1000;
    tile.id = 10000001;
    r.tiles = {tile};
    gamedata::RoomLayerRecord instances;
    instances.name = "Instances";
    instances.id = 7;
    instances.depth = 100;
    // The layer names its instances by id. This is how the instance 100007 gets layer 7 and depth
    // 100 in the template, while 100008, listed nowhere, keeps layer -1.
    instances.instances = {100007};
    gamedata::RoomLayerRecord back;
    back.name = "Background";
    back.id = 8;
    back.type = 1;
    back.depth = 200;
    r.layers = {instances, back};

    GameLoadContext context;
    context.hasCode = true;
    // Four code entries allow the indices 0 to 3, so the room's creation code 3 is the highest
    // that passes.
    context.codeEntryCount = 4;
    // The rooms list begins with an empty entry, which makes r_hall index 1 and not 0.
    Loaded f({Image("bg_sky", 250, 100)}, {std::nullopt, r}, context);
    ASSERT_TRUE(f.ok) << f.Error();

    EXPECT_FALSE(Room_Exists(0)) << "an empty entry still counts as an index";
    EXPECT_STREQ(Room_GetName(0), "<undefined>");
    ASSERT_TRUE(Room_Exists(1));
    EXPECT_EQ(Room_FindByName("r_hall"), 1);
    const RoomTemplate& t = *Room_Get(1);
    EXPECT_EQ(t.caption, "The hall");
    EXPECT_EQ(t.width, 1000);
    EXPECT_EQ(t.height, 500);
    EXPECT_EQ(t.speed, 50);
    EXPECT_TRUE(t.persistent);
    EXPECT_EQ(t.colour, 0x123456u);
    EXPECT_FALSE(t.showColour);
    EXPECT_EQ(t.creationCodeIndex, 3);
    EXPECT_TRUE(t.viewsEnabled);
    EXPECT_FALSE(t.clearViewBackground);
    EXPECT_FALSE(t.clearDisplayBuffer);
    EXPECT_EQ(t.version, 2);
    EXPECT_TRUE(t.physicsWorld);
    EXPECT_EQ(t.gravityX, -2) << "truncated toward zero";
    EXPECT_EQ(t.gravityY, 9);
    EXPECT_FLOAT_EQ(t.pixelsToMetres, 0.25f);

    EXPECT_TRUE(t.backgrounds[0].visible);
    EXPECT_EQ(t.backgrounds[0].index, 0);
    EXPECT_FLOAT_EQ(t.backgrounds[0].x, -7);
    EXPECT_FLOAT_EQ(t.backgrounds[0].hspeed, 2);
    EXPECT_FALSE(t.backgrounds[0].htiled);
    EXPECT_TRUE(t.backgrounds[0].vtiled);
    // The image is 250 x 100 and the room 1000 x 500, so the scales are 1000 / 250 = 4 and 500 /
    // 100 = 5.
    EXPECT_FLOAT_EQ(t.backgrounds[0].xscale, 4);
    EXPECT_FLOAT_EQ(t.backgrounds[0].yscale, 5);
    EXPECT_FLOAT_EQ(t.backgrounds[1].xscale, 1);
    EXPECT_FLOAT_EQ(t.backgrounds[1].yscale, 1);
    EXPECT_EQ(t.backgrounds[2].index, -1) << "slots past the list keep their defaults";

    EXPECT_FALSE(t.views[0].visible);
    EXPECT_TRUE(t.views[1].visible);
    EXPECT_FLOAT_EQ(t.views[1].xview, 10);
    EXPECT_FLOAT_EQ(t.views[1].wview, 320);
    EXPECT_EQ(t.views[1].wport, 960);
    EXPECT_EQ(t.views[1].object, 4);
    EXPECT_EQ(t.views[1].camera, -1) << "no cameras outside the layer format";

    ASSERT_EQ(t.instances.size(), 2u);
    const RoomInstanceTemplate& i0 = t.instances[0];
    EXPECT_FLOAT_EQ(i0.x, 32);
    EXPECT_FLOAT_EQ(i0.y, -16);
    EXPECT_EQ(i0.objectIndex, 2);
    EXPECT_EQ(i0.id, 100007);
    EXPECT_EQ(i0.creationCodeIndex, 1);
    EXPECT_EQ(i0.preCreateCodeIndex, 0);
    EXPECT_FLOAT_EQ(i0.xscale, 2);
    EXPECT_FLOAT_EQ(i0.angle, 90);
    EXPECT_EQ(i0.blend, 0xFF0000u);
    // Compared with a tolerance because 128 / 255 has no exact binary form.
    EXPECT_NEAR(i0.alpha, 128 / 255.0f, 1e-6);
    EXPECT_EQ(i0.layerId, 7);
    EXPECT_FLOAT_EQ(i0.depth, 100);
    EXPECT_EQ(t.instances[1].objectIndex, -1);
    EXPECT_EQ(t.instances[1].layerId, -1);

    ASSERT_EQ(t.tiles.size(), 1u);
    EXPECT_EQ(t.tiles[0].x, 64);
    EXPECT_EQ(t.tiles[0].depth, 1000);
    EXPECT_EQ(t.tiles[0].id, 10000001);

    ASSERT_EQ(t.layers.size(), 2u);
    EXPECT_EQ(t.layers[0].name, "Instances");
    EXPECT_EQ(t.layers[0].id, 7);
    EXPECT_EQ(t.layers[1].depth, 200);
    // Besides the plain list of layer records, the template offers a layer set, which must hold
    // the same two layers.
    ASSERT_NE(Room_GetTemplateLayers(1), nullptr);
    EXPECT_EQ(Room_GetTemplateLayers(1)->count, 2);
}

TEST(RoomChunk, RecordVersionAndFormatVersionGateLayersAndPhysics)
{
    RoomRecord r;
    // The record carries physics values and a layer, but its own version is 1 and the file's
    // version is set to 5 below. The load must succeed and leave those parts at their defaults.
    r.version = 1;
    r.physics = true;
    r.gravityY = 9.8f;
    gamedata::RoomLayerRecord l;
    l.name = "Instances";
    r.layers = {l};
    GameLoadContext old;
    old.version = 5;
    Loaded f({}, {r}, old);
    ASSERT_TRUE(f.ok) << f.Error();
    const RoomTemplate& t = *Room_Get(0);
    EXPECT_TRUE(t.layers.empty());
    EXPECT_EQ(Room_GetTemplateLayers(0), nullptr);
    EXPECT_FALSE(t.physicsWorld);
    EXPECT_EQ(t.gravityY, 0);
    // The record names no creation code, which loads as -1 and means that there is none.
    EXPECT_EQ(t.creationCodeIndex, -1);
    EXPECT_TRUE(t.clearDisplayBuffer);
}

TEST(RoomChunk, LayerFormatBindsACameraToEveryLoadedView)
{
    RoomRecord r;
    gamedata::RoomViewRecord v;
    v.xview = 100;
    v.wview = 200;
    r.views = {v};
    GameLoadContext context;
    // The layer format is what makes the loader create cameras; the round-trip test above loads
    // without it and finds -1 in the view.
    context.layerMode = true;
    Loaded f({}, {r}, context);
    ASSERT_TRUE(f.ok) << f.Error();
    const RoomTemplate& t = *Room_Get(0);
    // The view stores only an id, so the camera has to be looked up in the manager. It must carry
    // the rectangle of the view record.
    CCamera* camera = g_CameraManager.GetCamera(t.views[0].camera);
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->GetViewX(), 100);
    EXPECT_FLOAT_EQ(camera->GetViewWidth(), 200);
    // The file lists one view, so the second slot keeps its default and gets no camera.
    EXPECT_EQ(t.views[1].camera, -1);
    // The camera belongs to the global manager and not to the Loaded helper, so the test frees it
    // itself.
    g_CameraManager.DestroyCamera(t.views[0].camera);
}

TEST(RoomChunk, BadRecordsFailWithTheReadersMessage)
{
    GameLoadContext code;
    code.hasCode = true;
    // With two entries the valid indices are 0 and 1, which makes 2 the smallest index that must
    // be refused.
    code.codeEntryCount = 2;
    struct Case {
        const char* what;
        RoomRecord room;
        std::function<void(gamedata::Writer&, std::vector<uint8_t>&)> patch;
        const char* message;
    };
    // Overwrites four bytes of the finished file at a given offset. The cases below use it to
    // damage one offset or count and leave the rest intact.
    auto put = [](std::vector<uint8_t>& b, uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    std::vector<Case> cases;
    {
        RoomRecord r;
        // One more than the eight slots a room has, so the list must be refused before a ninth
        // entry is stored.
        r.backgrounds.resize(9);
        cases.push_back({"nine backgrounds", r, {}, "room background list of 9 entries; a room has 8 background slots"});
    }
    {
        RoomRecord r;
        r.views.resize(9);
        cases.push_back({"nine views", r, {}, "room view list of 9 entries; a room has 8 view slots"});
    }
    {
        RoomRecord r;
        r.creationCode = 2;
        cases.push_back({"room code", r, {}, "room creation code index 2 is not below the 2 code entries"});
    }
    {
        RoomRecord r;
        r.instances.resize(1);
        // -1 stands for no code and is accepted, but other negative values such as -5 must be
        // reported.
        r.instances[0].preCreateCode = -5;
        cases.push_back({"instance code", r, {}, "instance pre-create code index -5"});
    }
    // Gives the start of the chunk's contents by skipping eight bytes of tag and length. There the
    // room count takes four bytes, then comes the offset of the single room at +4, and the record
    // itself starts at +8.
    const auto room = [](gamedata::Writer& w) { return w.ChunkOffset("ROOM") + 8; };
    cases.push_back({"record past the chunk", RoomRecord{},
                     [&](gamedata::Writer& w, std::vector<uint8_t>& b) { put(b, room(w) + 4, uint32_t(b.size()) + 64); },
                     "Bad data file: chunk ROOM"});
    cases.push_back({"record cut by the chunk end", RoomRecord{},
                     [&](gamedata::Writer& w, std::vector<uint8_t>& b) { put(b, room(w) + 4, uint32_t(b.size()) - 8); },
                     "Bad data file: chunk ROOM"});
    cases.push_back({"instance list past the file", RoomRecord{},
                     [&](gamedata::Writer& w, std::vector<uint8_t>& b) { put(b, room(w) + 8 + 48, 0xFFFFFFF0u); },
                     "Bad data file: chunk ROOM"});
    cases.push_back({"huge tile count", RoomRecord{},
                     [&](gamedata::Writer& w, std::vector<uint8_t>& b) {
                         // Follows the record's offset to the tile list and overwrites the count
                         // found there, so the list itself is in a valid place and only its length
                         // is wrong.
                         uint32_t tiles;
                         std::memcpy(&tiles, &b[room(w) + 8 + 52], 4);
                         // 0x40000000 entries of four bytes make 2^32 bytes, which is 0 in 32-bit
                         // arithmetic. The count must be refused without trusting such a product.
                         put(b, tiles, 0x40000000u);
                     },
                     "Bad data file: chunk ROOM"});
    for (const Case& c : cases) {
        // Every case is loaded with the same two-entry code context. The rows that test something
        // else have no code of their own, so it does not affect them.
        Loaded f({}, {c.room}, code, c.patch);
        EXPECT_FALSE(f.ok) << c.what;
        EXPECT_NE(f.Error().find(c.message), std::string::npos) << c.what << ": " << f.Error();
        // rfind with position 0 matches only at the start of the text, so this checks the prefix:
        // the error must name the chunk and give an offset before the details.
        EXPECT_EQ(f.Error().rfind("Bad data file: chunk ROOM offset 0x", 0), 0u) << c.what << ": " << f.Error();
    }
}

TEST(BackgroundChunk, TilesetsRoundTripInTheLayerFormatOnly)
{
    BackgroundRecord tileset = Image("ts_ground", 64, 32);
    tileset.transparent = true;
    tileset.preload = true;
    tileset.tileWidth = 16;
    tileset.tileHeight = 8;
    tileset.tileHSeparator = 1;
    tileset.tileVSeparator = 2;
    tileset.tileColumns = 4;
    tileset.frameCount = 3;
    tileset.tileCount = 2;
    tileset.frameLength = 100000;
    // Three frames for each of two tiles make six entries, stored tile by tile: 0, 0, 0 for tile 0
    // and 1, 5, 6 for tile 1.
    tileset.frames = {0, 0, 0, 1, 5, 6};
    BackgroundRecord old = Image("bg_old", 8, 8);
    // Marks the record as the older version, so the tile count set below must not show up after
    // loading, not even in the layer format.
    old.version = 1;
    old.tileCount = 5;
    // The same records are loaded in both formats. The name, size and flags must come back each
    // time, and the tile fields only in the layer format.
    for (bool layerMode : {true, false}) {
        GameLoadContext context;
        context.layerMode = layerMode;
        Loaded f({tileset, std::nullopt, old}, {}, context);
        ASSERT_TRUE(f.ok) << f.Error();
        EXPECT_EQ(Background_Count(), 3);
        EXPECT_FALSE(Background_Exists(1));
        EXPECT_STREQ(Background_GetName(1), "<undefined>");
        EXPECT_EQ(Background_FindByName("bg_old"), 2);
        const CBackground* b = Background_Get(0);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetWidth(), 64);
        EXPECT_EQ(b->GetHeight(), 32);
        EXPECT_TRUE(b->transparent);
        EXPECT_FALSE(b->smooth);
        EXPECT_TRUE(b->preload);
        // The image has a texture page, so its entry must have been found in the file; the value
        // itself depends on the layout and is not compared.
        EXPECT_NE(b->pageEntry, 0u);
        if (layerMode) {
            EXPECT_EQ(b->tileWidth, 16);
            EXPECT_EQ(b->tileVSeparator, 2);
            EXPECT_EQ(b->tileColumns, 4);
            EXPECT_EQ(b->frameLength, 100000);
            EXPECT_EQ(b->frames, (std::vector<uint32_t>{0, 0, 0, 1, 5, 6}));
        } else {
            // Without the layer format the tile fields keep their zero defaults, and the load
            // still succeeds.
            EXPECT_EQ(b->tileWidth, 0);
            EXPECT_EQ(b->tileCount, 0);
            EXPECT_TRUE(b->frames.empty());
        }
        EXPECT_EQ(Background_Get(2)->GetWidth(), 8);
        EXPECT_EQ(Background_Get(2)->tileCount, 0) << "version 1 has no tile data";
    }
}

TEST(BackgroundChunk, BadTilesetsFailWithTheReadersMessage)
{
    GameLoadContext context;
    context.layerMode = true;
    // Each pair is a frame count and a tile count: a negative count; 2^20 x 2^20 = 2^40 entries,
    // which is 0 in 32 bits; and 2 x 2 = 4 entries where only three are present.
    for (auto [frames, tiles] : {std::pair{-1, 2}, {1 << 20, 1 << 20}, {2, 2}}) {
        BackgroundRecord b;
        b.name = "ts";
        b.frameCount = frames;
        b.tileCount = tiles;
        b.frames = {1, 2, 3};  // one short for 2 x 2
        Loaded f({b}, {}, context);
        EXPECT_FALSE(f.ok) << frames << " x " << tiles;
        EXPECT_EQ(f.Error().rfind("Bad data file: chunk BGND offset 0x", 0), 0u) << f.Error();
    }
}

// Reads a real number from a struct. A missing member or another kind gives -12345, a value no
// check expects, so the comparison fails with a readable number and no null pointer is followed.
double Member(const RValue& s, const char* name)
{
    const RValue* v = s.obj->FindMemberByName(name);
    return v && v->kind == KIND_REAL ? v->real : -12345;
}

TEST(BackgroundChunk, TilesetInfoListsAnimatedTilesOnly)
{
    BackgroundRecord b = Image("ts_water", 128, 64);
    b.page->texture = 3;
    b.tileWidth = 16;
    b.tileCount = 8;
    b.frameCount = 3;
    b.frameLength = 100000;
    // Eight rows of three, one row per tile: 0 0 0, 1 1 1, 7 0 0, 3 3 3, 4 9 10, 0 6 6, 6 2 0 and
    // 7 0 0. A row is read up to its first 0, and a tile that shows nothing but itself is left out
    // of the result.
    b.frames = {0, 0, 0, 1, 1, 1, 7, 0, 0, 3, 3, 3, 4, 9, 10, 0, 6, 6, 6, 2, 0, 7, 0, 0};
    GameLoadContext context;
    context.layerMode = true;
    Loaded f({b}, {}, context);
    ASSERT_TRUE(f.ok) << f.Error();

    RValue name{};
    name.kind = KIND_UNDEFINED;
    RValue index{};
    // The script functions take their arguments as cells, so the index is passed as a real number,
    // as a script would pass it.
    RValue_FromReal(&index, 0);
    F_TilesetGetName(name, nullptr, nullptr, 1, &index);
    ASSERT_EQ(name.kind, KIND_STRING);
    RValue info{};
    info.kind = KIND_UNDEFINED;
    F_TilesetGetInfo(info, nullptr, nullptr, 1, &index);
    ASSERT_EQ(info.kind, KIND_OBJECT);
    EXPECT_EQ(Member(info, "width"), 128);
    EXPECT_EQ(Member(info, "texture"), 3);
    EXPECT_EQ(Member(info, "tile_width"), 16);
    EXPECT_EQ(Member(info, "tile_count"), 8);
    // The file holds 100000 and the script sees a thousandth of that, 100.
    EXPECT_EQ(Member(info, "frame_length_ms"), 100);
    const RValue* frames = info.obj->FindMemberByName("frames");
    ASSERT_TRUE(frames && frames->kind == KIND_OBJECT);
    // Turns one tile's frame list into a vector. A tile without a list gives {-1}, which cannot be
    // confused with a real list because frame numbers are not negative.
    auto listOf = [&](const char* tile) {
        std::vector<double> out;
        const RValue* a = frames->obj->FindMemberByName(tile);
        if (!a || a->kind != KIND_ARRAY) return std::vector<double>{-1};
        for (int32_t k = 0; k < a->arr->length; ++k) out.push_back(a->arr->items[k].real);
        return out;
    };
    EXPECT_EQ(listOf("0"), std::vector<double>{-1}) << "first entry 0";
    EXPECT_EQ(listOf("1"), std::vector<double>{-1}) << "only itself";
    // The row 7 0 0 ends at its first 0, leaving only 7. That differs from the tile's own number
    // 2, so the tile is listed.
    EXPECT_EQ(listOf("2"), (std::vector<double>{7}));
    EXPECT_EQ(listOf("3"), std::vector<double>{-1}) << "only itself";
    EXPECT_EQ(listOf("4"), (std::vector<double>{4, 9, 10}));
    EXPECT_EQ(listOf("5"), std::vector<double>{-1}) << "first entry 0, whatever follows";
    // The row 6 2 0 gives 6 and 2. Starting with the tile itself does not exclude it, because
    // another frame follows.
    EXPECT_EQ(listOf("6"), (std::vector<double>{6, 2}));
    EXPECT_EQ(listOf("7"), std::vector<double>{-1}) << "only itself";

    RValue missing{};
    missing.kind = KIND_UNDEFINED;
    // Only background 0 was loaded, so index 1 is the first that does not exist. The info result
    // stays undefined, while the name function still returns a text.
    RValue_FromReal(&index, 1);
    F_TilesetGetInfo(missing, nullptr, nullptr, 1, &index);
    EXPECT_EQ(missing.kind, KIND_UNDEFINED);
    F_TilesetGetName(name, nullptr, nullptr, 1, &index);
    EXPECT_STREQ(RefString_Text(name.str), "<undefined>");
    RValue_Destroy(&name);
    RValue_Destroy(&info);
    // The info struct and its nested frames are managed objects, so a collection after the cells
    // are destroyed clears them away before the next test.
    GC_FullCollect();
}

// ---- placed instances in a running game -------------------------------------------------------------

// A game written by our writer and run by the frame driver, for the room-start tests.
class RoomStart : public ::testing::Test {
protected:
    // The header with that room order; objects and rooms are written after it.
    void Begin(std::vector<int32_t> order)
    {
        // Has to run before any other chunk is written. The room order decides which room the game
        // starts in, and the header's version is used again when the objects are written.
        header.roomOrder = std::move(order);
        gamedata::WriteGen8(w, header);
    }
    // Loads what was written (with the compiled link, when given) and starts the game.
    void Load(CodeLinkInitFn link = nullptr)
    {
        // Copied into the fixture because the driver goes on reading these bytes after the load.
        // The ASSERT below leaves only this function, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        image = w.Bytes();
        ASSERT_TRUE(d.LoadGame(image, link)) << GameFile_Error();
        d.Start();
    }

    ConsoleCapture release{ReleaseConsole};
    ConsoleCapture error{ErrorConsole};
    std::vector<uint8_t> image;  // outlives the driver, which reads it until it unloads
    gamedata::Writer w;
    gamedata::Gen8 header;
    FrameDriver d;
};

// The list holds nothing but its closing null, since the linked code declares no variables of its
// own; the function list below works the same way.
CodeLinkVariable* g_noVariables[] = {nullptr};
CodeLinkFunction* g_noFunctions[] = {nullptr};
// The order of the two steps shows in the result. From x 10, adding first gives (10 + 100) * 2 =
// 220, while doubling first would give 10 * 2 + 100 = 120.
CodeLinkEntry g_entries[] = {
    {"mvl_RoomCC_r_start_0", nullptr, [](CInstance* self, CInstance*) { self->x += 100; }, nullptr},
    {"mvl_RoomCC_r_start_1", nullptr, [](CInstance* self, CInstance*) { self->x *= 2; }, nullptr},
};
StackTraceRecord* g_trace = nullptr;
bool Link(CodeLinkRecord* r)
{
    *r = CodeLinkRecord{nullptr, 0, 0, 0, 2, g_noVariables, g_noFunctions, g_entries, &g_trace};
    return true;
}

TEST_F(RoomStart, PlacedInstancesTakeTheirLayerSettingsAndRunTheirCode)
{
    Begin({0});
    gamedata::ObjectRecord object;
    object.name = "o_thing";
    gamedata::WriteObjt(w, header.version, {object});
    RoomRecord r;
    r.name = "r_start";
    r.width = 960;
    r.height = 720;
    gamedata::RoomInstanceRecord placed;
    placed.x = 10;
    placed.y = 20;
    placed.id = 100001;
    // The two indices refer to the entries of the compiled link above: entry 0 runs before
    // creation and entry 1 as the creation code.
    placed.preCreateCode = 0;
    placed.creationCode = 1;
    placed.xscale = 3;
    placed.colour = 0xFF00FF00;
    gamedata::RoomInstanceRecord nothing;
    nothing.object = -1;
    nothing.id = 100002;
    r.instances = {placed, nothing};
    gamedata::RoomLayerRecord layer;
    layer.name = "Instances";
    layer.id = 3;
    layer.depth = 50;
    layer.instances = {100001};
    r.layers = {layer};
    gamedata::WriteRoom(w, {r});
    ASSERT_NO_FATAL_FAILURE(Load(&Link));
    EXPECT_EQ(Room_Get(0)->width, 960);
    CInstance* inst = Instance_FindById(100001);
    ASSERT_NE(inst, nullptr);
    EXPECT_FLOAT_EQ(inst->x, 220) << "pre-create code, then creation code";
    EXPECT_FLOAT_EQ(inst->y, 20);
    EXPECT_FLOAT_EQ(inst->image_xscale, 3);
    // Only the lower three bytes of 0xFF00FF00 are the blend; the top byte is the alpha.
    EXPECT_EQ(inst->image_blend, 0x00FF00u);
    EXPECT_EQ(inst->layer, 3);
    // The depth comes from the layer that lists the instance, since the instance record does not
    // set one.
    EXPECT_FLOAT_EQ(inst->depth, 50);
    EXPECT_EQ(Instance_FindById(100002), nullptr) << "a negative object index creates nothing";
    // The element the room data gave the id holds the instance.
    layersys::CLayerSet* layers = &Room_Current()->layers;
    // The layer system reaches the rooms through hooks. They must return the very layer set of the
    // running room and of the template, not copies.
    EXPECT_EQ(layers, layersys::Layer_Hooks().currentRoomLayers());
    EXPECT_EQ(layersys::Layer_Hooks().templateRoomLayers(0), Room_GetTemplateLayers(0));
    layersys::CLayer* instances = layersys::CLayerManager::GetLayerFromID(layers, 3);
    ASSERT_NE(instances, nullptr);
    // One element and not two: the entry without an object must leave nothing behind on the layer.
    ASSERT_EQ(instances->elementCount, 1);
    EXPECT_EQ(static_cast<layersys::CLayerInstanceElement*>(instances->firstElement)->instance, inst);
}

TEST_F(RoomStart, AKeptRoomPutsItsInstancesBackOnTheirLayers)
{
    Begin({0, 1});
    gamedata::ObjectRecord rock;
    rock.name = "o_rock";
    gamedata::WriteObjt(w, header.version, {rock});
    RoomRecord a, b;
    a.name = "r_a";
    // Persistence keeps the room object alive after leaving, which is what lets the test use the
    // kept pointer while the other room is running.
    a.persistent = true;
    b.name = "r_b";
    gamedata::RoomInstanceRecord r;
    r.id = 100001;
    a.instances = {r};
    gamedata::RoomLayerRecord layer;
    layer.name = "Instances";
    layer.id = 3;
    layer.depth = 50;
    layer.instances = {100001};
    a.layers = {layer};
    gamedata::WriteRoom(w, {a, b});
    ASSERT_NO_FATAL_FAILURE(Load());
    CInstance* inst = Instance_FindById(100001);
    ASSERT_NE(inst, nullptr);
    CRoom* kept = Room_Current();
    Command_RoomGoto(1);
    // The goto is only a request; the room changes while the frame runs, so nothing may be checked
    // before this call.
    d.Run(1);
    // Off its element while the room waits, its layer id kept.
    EXPECT_FALSE(inst->HasFlag(INSTANCE_FLAG_ON_LAYER));
    EXPECT_EQ(inst->layer, 3);
    EXPECT_EQ(layersys::CLayerManager::GetLayerFromID(&kept->layers, 3)->elementCount, 0);
    Command_RoomGoto(0);
    d.Run(1);
    // The same room object must be current again, which shows that it was kept and not built anew
    // from its template.
    ASSERT_EQ(Room_Current(), kept);
    EXPECT_TRUE(inst->HasFlag(INSTANCE_FLAG_ON_LAYER));
    layersys::CLayer* back = layersys::CLayerManager::GetLayerFromID(&kept->layers, 3);
    // A count of one shows that the instance was put back once; a second element would mean the
    // old one had been left in place.
    ASSERT_EQ(back->elementCount, 1);
    EXPECT_EQ(static_cast<layersys::CLayerInstanceElement*>(back->firstElement)->instance, inst);
}

TEST_F(RoomStart, ViewsGetRoomCopiesOfTheirCamerasAndTheBuiltinStateFollowsTheRoom)
{
    Begin({0, 1});
    RoomRecord a, b;
    a.name = "r_a";
    a.caption = "First";
    a.colour = 0x123456;
    a.viewsEnabled = true;
    gamedata::RoomViewRecord v;
    v.visible = true;
    v.xview = 100;
    v.wview = 320;
    a.views = {v};
    b.name = "r_b";
    gamedata::WriteRoom(w, {a, b});
    ASSERT_NO_FATAL_FAILURE(Load());
    // The template and the running room each have a camera id in the same view slot. Both are read
    // here, so the test can show that they differ and later which of them survives.
    const int32_t templateCamera = Room_Get(0)->views[0].camera;
    const int32_t roomCamera = Room_Current()->views[0].camera;
    ASSERT_NE(g_CameraManager.GetCamera(templateCamera), nullptr);
    CCamera* copy = g_CameraManager.GetCamera(roomCamera);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(roomCamera, templateCamera);
    // The copy carries a mark that tells it from the template's camera, and it starts with the
    // same view rectangle.
    EXPECT_TRUE(copy->IsRoomCopy());
    EXPECT_FLOAT_EQ(copy->GetViewX(), 100);
    EXPECT_EQ(g_CameraManager.GetBound(1), copy);
    // Script-visible room values are kept in a global of their own, so they must be filled from
    // the room that has just started, including the id of its copied camera.
    EXPECT_STREQ(g_BuiltinRoom.caption, "First");
    EXPECT_EQ(g_BuiltinRoom.backgroundColor, 0x123456u);
    EXPECT_TRUE(g_BuiltinRoom.viewsEnabled);
    EXPECT_EQ(g_BuiltinRoom.views[0].camera, roomCamera);
    EXPECT_FLOAT_EQ(g_BuiltinRoom.views[0].wview, 320);

    // Leaving a room that is not persistent destroys its copy; the template's camera stays.
    Command_RoomGoto(1);
    d.Run(1);
    ASSERT_EQ(Room_CurrentIndex(), 1);
    EXPECT_EQ(g_CameraManager.GetCamera(roomCamera), nullptr);
    EXPECT_NE(g_CameraManager.GetCamera(templateCamera), nullptr);
    // The second room sets neither views nor a caption, so values left over from the first room
    // would show here.
    EXPECT_FALSE(g_BuiltinRoom.viewsEnabled);
    EXPECT_STREQ(g_BuiltinRoom.caption, "");
    g_CameraManager.DestroyCamera(templateCamera);  // templates' cameras live for the whole run
}

// A persistent room keeps its view camera while the game runs; a restart frees it with the room, so
// restarting again and again does not pile up cameras.
TEST_F(RoomStart, KeptViewCamerasGoWithTheGame)
{
    Begin({0, 1});
    RoomRecord a, b;
    a.name = "r_a";
    a.persistent = true;
    a.viewsEnabled = true;
    gamedata::RoomViewRecord v;
    v.visible = true;
    a.views = {v};
    b.name = "r_b";
    gamedata::WriteRoom(w, {a, b});
    ASSERT_NO_FATAL_FAILURE(Load());
    const int32_t roomCamera = Room_Current()->views[0].camera;
    // Counted after the first start, when the template's and the room's cameras both exist, so
    // this is the number each restart has to come back to.
    const int32_t cameras = g_CameraManager.Count();
    Command_RoomGoto(1);
    d.Run(1);
    EXPECT_NE(g_CameraManager.GetCamera(roomCamera), nullptr) << "kept with its persistent room";
    // Three rounds are run because a single leaked camera per restart would raise the count each
    // time, and the message tells in which round it first happened.
    for (int i = 0; i < 3; ++i) {
        Command_GameRestart();
        // Two frames give the restart time to be carried out and the first room time to start
        // again.
        d.Run(2);
        ASSERT_EQ(Room_CurrentIndex(), 0);
        EXPECT_EQ(g_CameraManager.Count(), cameras) << "restart " << i;
    }
}

// Two rooms in the layer format: a persistent instance on the "Instances" layer of the first, a
// plain one that is destroyed, and a second room without that layer.
TEST_F(RoomStart, LayerElementsFollowInstancesThroughFreeingAndRoomChanges)
{
    Begin({0, 1});
    gamedata::ObjectRecord hero, rock;
    hero.name = "o_hero";
    // Set on the object, so the instance placed from it is carried into the next room; the rock
    // has no such setting and stays behind.
    hero.persistent = true;
    rock.name = "o_rock";
    gamedata::WriteObjt(w, header.version, {hero, rock});
    RoomRecord a, b;
    a.name = "r_a";
    b.name = "r_b";
    gamedata::RoomInstanceRecord h, r;
    h.object = 0;
    h.id = 100001;
    r.object = 1;
    r.id = 100002;
    a.instances = {h, r};
    gamedata::RoomLayerRecord layer;
    layer.name = "Instances";
    layer.id = 3;
    layer.depth = 50;
    layer.instances = {100001, 100002};
    a.layers = {layer};
    gamedata::WriteRoom(w, {a, b});
    ASSERT_NO_FATAL_FAILURE(Load());
    layersys::CLayerSet* layers = &Room_Current()->layers;
    layersys::CLayer* onA = layersys::CLayerManager::GetLayerFromID(layers, 3);
    ASSERT_NE(onA, nullptr);
    ASSERT_EQ(onA->elementCount, 2);

    // Freeing an instance takes its element off the layer.
    Instance_FindById(100002)->DestroyWithEvents();
    // The instance is freed during the frame, so its element and its entry in the id map are
    // checked only afterwards.
    d.Run(1);
    EXPECT_EQ(Instance_FindById(100002), nullptr);
    EXPECT_EQ(onA->elementCount, 1);
    // The map from instance id to element must lose its entry as well, or a later lookup would
    // lead to an element that is gone.
    EXPECT_EQ(layers->instanceElementMap.Find(100002), nullptr);

    // The persistent instance leaves with its layer's name; the next room makes that layer.
    CInstance* heroInst = Instance_FindById(100001);
    ASSERT_NE(heroInst, nullptr);
    Command_RoomGoto(1);
    d.Run(1);
    ASSERT_EQ(Room_CurrentIndex(), 1);
    EXPECT_EQ(Instance_FindById(100001), heroInst);
    // The layer was written as "Instances" and is looked up in lower case, so finding it also
    // shows that layer names are compared without regard to case.
    layersys::CLayer* onB = layersys::CLayerManager::GetLayerFromName(&Room_Current()->layers, "instances");
    ASSERT_NE(onB, nullptr);
    // The new layer's id belongs to the second room, so the instance must take that id and not
    // keep the 3 from the first room.
    EXPECT_EQ(heroInst->layer, onB->id);
    EXPECT_TRUE(heroInst->HasFlag(INSTANCE_FLAG_ON_LAYER));
    ASSERT_EQ(onB->elementCount, 1);
    EXPECT_EQ(static_cast<layersys::CLayerInstanceElement*>(onB->firstElement)->instance, heroInst);
    // The flag marks an instance on its way between rooms and must be cleared once it has been
    // placed.
    EXPECT_FALSE(heroInst->HasFlag(INSTANCE_FLAG_CARRIED_OVER));

    // Deactivation moves the element to the end of its layer and marks the list the instance is in.
    CInstance* other = Command_CreateAtDepth(1, 0, 0, 0, nullptr, nullptr);
    EXPECT_TRUE(other->HasFlag(INSTANCE_FLAG_ON_LAYER)) << "a created instance goes on a layer of its depth";
    EXPECT_NE(other->layer, onB->id);
    // The layer id is set before the call because AddInstanceToLayer uses it to choose the layer.
    // Afterwards the layer holds the hero first and the new instance second.
    other->layer = onB->id;
    Room_Current()->AddInstanceToLayer(other);
    ASSERT_EQ(onB->elementCount, 2);
    Instance_SetActivation(heroInst, false);
    // A change of activation is carried out during the frame, so both the flag and the order of
    // the elements are read after it.
    d.Run(1);
    EXPECT_TRUE(heroInst->HasFlag(INSTANCE_FLAG_IN_DEACTIVATED_LIST));
    EXPECT_EQ(static_cast<layersys::CLayerInstanceElement*>(onB->lastElement)->instance, heroInst);
    Instance_SetActivation(heroInst, true);
    d.Run(1);
    EXPECT_FALSE(heroInst->HasFlag(INSTANCE_FLAG_IN_DEACTIVATED_LIST));
    // Activating again moves the element back to the front, ahead of the other instance, so the
    // layer returns to its earlier order.
    EXPECT_EQ(static_cast<layersys::CLayerInstanceElement*>(onB->firstElement)->instance, heroInst);
}

}  // namespace room_test
