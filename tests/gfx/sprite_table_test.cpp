// The sprite table and run-time sprites: adding from files of the save area and the game folder,
// replacing, duplicating, assigning, merging and deleting (indices never reused), the asynchronous
// image requests with their Image Loaded events, and the sprite built-ins' answers and messages.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "data/async_events.h"
#include "gfx/nine_slice.h"
#include "gfx/sprite.h"
#include "gfx/sprite_builtins.h"
#include "gfx/texture_table.h"
#include "gfx/gpu_texture.h"
#include "gfx/surface.h"
#include "gfx/vertex_builder.h"
#include "support/builtin_call.h"
#include "support/display_fixture.h"
#include "support/ds_map_read.h"
#include "support/error_capture.h"
#include "support/files_fixture.h"
#include "support/png_fixture.h"

namespace sprite_table_test {

// Drives the sprite table both by direct calls and through the script built-ins, then checks the
// stored CSprite objects. The fixture writes a strip, a dot and an undecodable file before each of
// its tests, and the tests make sprites from them. The table is shared state: expected indices
// such as 0, 1 and 2 hold because it starts out empty. Image requests finish only while
// Sprite_UpdateImageRequests is called, and their events are taken after that. The last test cuts
// frames from a GPU surface and does its own setup and cleanup.
constexpr uint32_t kRed = 0xFF0000FF;

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Looks a text value up in a ds_map. A missing map and a missing or non-string entry give
// different marker texts, so a failed comparison shows which of them happened.
std::string MapText(int32_t map, const char* key)
{
    CDS_Map* m = DsMap_Get(map);
    if (!m) return "<no map>";
    RValue k;
    RValue_InitUnset(&k);
    RValue_SetString(&k, key);
    const DsMapNode* node = m->Find(&k);
    // The key is only needed for the search; the node found belongs to the map, so it can still be
    // read after this.
    RValue_Free(&k);
    return node && RValue_GetKind(&node->value) == KIND_STRING ? RValue_GetCString(&node->value) : "<none>";
}

class SpriteTableTest : public FilesTest {
protected:
    void SetUp() override
    {
        // Comes first because the Save() and Bundle() folders are written to below.
        FilesTest::SetUp();
        Sprite_ClearTable();
        Async_ClearQueue();
        Code_Function_AddRows(GR_SpriteBuiltinRows());
        // A 100 x 20 strip: the left half red, the right half transparent.
        std::vector<uint32_t> px(100 * 20, 0);
        // Columns 0 to 49 are filled in every row, which is why the automatic box of the uncut
        // strip ends at 49 in later tests.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 50; ++x) px[static_cast<size_t>(y) * 100 + x] = kRed;
        Put(Save() / "strip.png", Bytes(Test_EncodePng(100, 20, px)));
        // Exists only in the game folder, so each load of it shows that the search goes on past
        // the save area.
        Put(Bundle() / "dot.png", Bytes(Test_SolidPng(8, 8, kRed)));
        // Can be opened but not decoded, a different failure from a file that is missing.
        Put(Save() / "junk.png", "not an image at all");
    }
    // Undoes the setup in reverse: sprites go before the texture table, and the base fixture is
    // torn down last.
    void TearDown() override
    {
        Sprite_ClearTable();
        Async_ClearQueue();
        GR_Texture_ClearTable();
        FilesTest::TearDown();
    }
    // For built-ins that answer with a number; text, array and struct results go through Test_Call
    // directly.
    static double Call(const char* name, const std::vector<Value>& args) { return Test_Call(name, args)->real; }
    static Value S(const char* t) { return Value::Str(t); }
};

TEST_F(SpriteTableTest, AddCutsStripsAndFailedAddsGiveTheirIndexBack)
{
    // One add fails at finding the file and the next at decoding it; both answer -1, and neither
    // may use up an index.
    EXPECT_EQ(Call("sprite_add", {S("missing.png"), N(1), N(0), N(0), N(0), N(0)}), -1);
    EXPECT_EQ(Call("sprite_add", {S("junk.png"), N(1), N(0), N(0), N(0), N(0)}), -1);
    const int32_t a = Sprite_Add("strip.png", 3, false, false, false, false, 4, 5);
    ASSERT_EQ(a, 0);  // the failures left no slot behind
    const CSprite* s = Sprite_Get(a);
    EXPECT_EQ(s->frames, 3);
    EXPECT_EQ(s->width, 33);  // 100 / 3, the remainder dropped
    EXPECT_EQ(s->height, 20);
    EXPECT_EQ(s->xoffset, 4);
    EXPECT_STREQ(Sprite_GetName(a), "__newsprite0");
    EXPECT_EQ(Sprite_FindByName("__newsprite0"), 0);
    // The automatic box covers the red columns of every frame: frame 0 whole, frame 1 up to 49 - 33.
    EXPECT_EQ(s->bboxLeft, 0);
    // The box is shared by all frames, so it is the union: frame 0 is red in columns 0 to 32,
    // frame 1 only in 0 to 16, and frame 2 not at all.
    EXPECT_EQ(s->bboxRight, 32);
    const int32_t b = Sprite_Add("dot.png", 0, false, false, false, false, 0, 0);  // from the game folder
    ASSERT_EQ(b, 1);
    // A frame count of 0 was asked for and is taken as one frame.
    EXPECT_EQ(Sprite_Get(b)->frames, 1);
    EXPECT_EQ(Call("sprite_get_width", {N(b)}), 8);
}

TEST_F(SpriteTableTest, DeletedIndicesAreNeverReused)
{
    const int32_t a = Sprite_Add("dot.png", 1, false, false, false, false, 0, 0);
    EXPECT_EQ(Call("sprite_delete", {N(a)}), 1);
    // The slot is still in the table but empty, so a second delete answers -1 instead of 1.
    EXPECT_EQ(Call("sprite_delete", {N(a)}), -1);
    EXPECT_EQ(Call("sprite_exists", {N(a)}), 0);
    EXPECT_EQ(Sprite_FindByName("__newsprite0"), -1);
    EXPECT_STREQ(Sprite_GetName(a), "<undefined>");
    const int32_t b = Sprite_Add("dot.png", 1, false, false, false, false, 0, 0);
    // The emptied slot 0 is passed over. A script that still holds the old index therefore finds
    // no sprite there, rather than a different one.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(Sprite_CountLive(), 1);
    // Counts slots, including the emptied one, while Sprite_CountLive counts only the sprites
    // present.
    EXPECT_EQ(Sprite_Count(), 2);
}

TEST_F(SpriteTableTest, ReplaceDuplicateAssignAndMerge)
{
    const int32_t a = Sprite_Add("strip.png", 2, false, false, false, false, 0, 0);
    const int32_t b = Sprite_Add("dot.png", 1, false, false, false, false, 0, 0);
    // Cutting the 100-pixel strip into 4 gives frames 25 wide; the last two arguments are the new
    // origin.
    EXPECT_EQ(Call("sprite_replace", {N(b), S("strip.png"), N(4), N(0), N(0), N(1), N(2)}), 1);
    EXPECT_EQ(Sprite_Get(b)->frames, 4);
    EXPECT_EQ(Sprite_Get(b)->width, 25);
    EXPECT_EQ(Sprite_Get(b)->yoffset, 2);
    EXPECT_STREQ(Sprite_GetName(b), "__newsprite1");
    // A file that cannot be loaded answers 0 and an index without a sprite answers -1. The failed
    // replace leaves the sprite as it was: the merge below still finds its 4 frames.
    EXPECT_EQ(Call("sprite_replace", {N(b), S("missing.png"), N(1), N(0), N(0), N(0), N(0)}), 0);
    EXPECT_EQ(Call("sprite_replace", {N(99), S("dot.png"), N(1), N(0), N(0), N(0), N(0)}), -1);

    const int32_t c = static_cast<int32_t>(Call("sprite_duplicate", {N(a)}));
    EXPECT_EQ(c, 2);
    EXPECT_EQ(Sprite_Get(c)->frames, 2);
    EXPECT_EQ(Sprite_Get(c)->width, 50);
    EXPECT_NE(Sprite_Get(c)->textures[0], Sprite_Get(a)->textures[0]);  // its own textures
    // The number in a generated name is the slot's index, so the copy does not take over the name
    // of its source.
    EXPECT_STREQ(Sprite_GetName(c), "__newsprite2");

    // The first sprite receives the frames: its own 2 plus 4 make 6, and bitmap 5 is the last one
    // that came from the source.
    Call("sprite_merge", {N(c), N(b)});  // 4 frames of 25 x 20 resized to 50 x 20
    EXPECT_EQ(Sprite_Get(c)->frames, 6);
    EXPECT_EQ(Sprite_Get(c)->bitmaps.size(), 6u);
    EXPECT_EQ(Sprite_Get(c)->bitmaps[5].GetWidth(), 50);

    Call("sprite_assign", {N(a), N(b)});
    EXPECT_EQ(Sprite_Get(a)->frames, 4);
    EXPECT_STREQ(Sprite_GetName(a), "__newsprite0");  // names stay with their slots
    // Assigning onto an emptied slot inside the table recreates the sprite there.
    Sprite_Delete(c);
    EXPECT_TRUE(Sprite_Assign(c, b));
    EXPECT_EQ(Sprite_Get(c)->frames, 4);
    // Index 99 lies outside the table, so there is no source to copy from.
    EXPECT_FALSE(Sprite_Assign(c, 99));
}

TEST_F(SpriteTableTest, MessagesOfRefusedCopies)
{
    const int32_t a = Sprite_Add("dot.png", 1, false, false, false, false, 0, 0);
    // Only the kind and the frame count are set, which is enough because the refusals below depend
    // on the kind.
    auto vector = std::make_unique<CSprite>();
    vector->kind = SPRITE_KIND_VECTOR;
    vector->frames = 1;
    const int32_t v = Sprite_Add(std::move(vector));
    auto plain = std::make_unique<CSprite>();  // frames without bitmaps
    plain->frames = 1;
    const int32_t p = Sprite_Add(std::move(plain));
    // The destination is the first argument and the source the second, so swapping the sprites
    // picks the other message. Index 77 is beyond the three slots made above.
    Test_ExpectReports({
        {"sprite_assign", {N(a), N(77)}, "Cannot assign to or from non-existing sprite"},
        {"sprite_assign", {N(v), N(a)}, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_merge", {N(a), N(v)}, "sprite_merge: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_merge", {N(p), N(a)}, "sprite_merge() requires the destination sprite to have been duplicated"},
        {"sprite_merge", {N(a), N(p)}, "sprite_merge() requires the source sprite to have been duplicated"},
        {"sprite_duplicate", {N(v)}, "sprite_duplicate: not supported for vector sprites"},
        {"sprite_collision_mask", {N(v), N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(0)}, "sprite_collision_mask: not supported for vector sprites"},
        {"sprite_get_uvs", {N(77), N(0)}, "Trying to get texture from non-existing sprite."},
        {"sprite_get_nineslice", {}, "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument"},
    });
}

TEST_F(SpriteTableTest, GettersOfBadIndicesAndBoxSetters)
{
    // The table is still empty here, so index 5 is simply past its end.
    EXPECT_EQ(Call("sprite_get_bbox_left", {N(5)}), -1);
    EXPECT_EQ(Call("sprite_exists", {N(-1)}), 0);
    EXPECT_EQ(Test_Text(Test_Call("sprite_get_name", {N(5)})), "<undefined>");
    const int32_t a = Sprite_Add("strip.png", 1, false, false, false, false, 0, 0);
    EXPECT_EQ(Call("sprite_get_bbox_left", {N(a)}), 0);
    EXPECT_EQ(Call("sprite_get_bbox_right", {N(a)}), 49);
    Call("sprite_set_bbox", {N(a), N(1), N(2), N(3), N(4)});  // mode 0: ignored
    EXPECT_EQ(Call("sprite_get_bbox_top", {N(a)}), 0);
    // Mode 2 is the manual one, in which the same call that was ignored above now stores its
    // values.
    Call("sprite_set_bbox_mode", {N(a), N(2)});
    Call("sprite_set_bbox", {N(a), N(1), N(2), N(3), N(4)});
    EXPECT_EQ(Call("sprite_get_bbox_bottom", {N(a)}), 4);
    // sprite_collision_mask with kind 1 clears the precise flag and builds no masks; kind 2 makes an
    // ellipse in the box.
    Call("sprite_collision_mask", {N(a), N(1), N(1), N(0), N(0), N(0), N(0), N(1), N(0)});
    EXPECT_FALSE(Sprite_Get(a)->precise);
    EXPECT_TRUE(Sprite_Get(a)->masks.empty());
    Call("sprite_collision_mask", {N(a), N(1), N(1), N(0), N(0), N(0), N(0), N(2), N(0)});
    EXPECT_TRUE(Sprite_Get(a)->precise);
    // One mask for the sprite's single frame.
    EXPECT_EQ(Sprite_Get(a)->masks.size(), 1u);
    Call("sprite_set_offset", {N(a), N(10), N(20)});
    EXPECT_EQ(Call("sprite_get_yoffset", {N(a)}), 20);
    // The farthest corner decides: (100, 20) is 90 away and (0, 0) about 22.4, while (100, 0) is
    // about 92.2.
    EXPECT_EQ(Sprite_Get(a)->cullRadius, 93);  // from (10, 20) to the corner (100, 0): sqrt(90^2 + 20^2) rounded up
    const Value uvs = Test_Call("sprite_get_uvs", {N(a), N(0)});
    EXPECT_EQ(Test_Text(uvs), "[ 0,0,1,1,0,0,1,1 ]");  // a run-time frame covers its whole texture
}

TEST_F(SpriteTableTest, NineSliceStructsAttachToSprites)
{
    const int32_t a = Sprite_Add("dot.png", 1, false, false, false, false, 0, 0);
    const Value made = Test_Call("sprite_nineslice_create", {});
    ASSERT_EQ(RValue_GetKind(&made.v), KIND_OBJECT);
    // The cast relies on the kind check just above, since obj is meaningful only for an object
    // value.
    auto* n = static_cast<CNineSliceData*>(made->obj);
    EXPECT_EQ(n->objectKind, OBJKIND_NINESLICE);
    n->left = 3;
    // The answer is -1 even though the struct is attached, so success has to be read from the
    // sprite itself.
    EXPECT_EQ(Call("sprite_set_nineslice", {N(a), made}), -1);
    EXPECT_EQ(Sprite_Get(a)->nineSlice, n);
    const Value got = Test_Call("sprite_get_nineslice", {N(a)});
    // The same object comes back, not a copy, so a change made through either value shows in the
    // sprite.
    EXPECT_EQ(got->obj, n);
    // Passing -1 instead of a struct detaches the current one.
    Call("sprite_set_nineslice", {N(a), N(-1)});
    EXPECT_EQ(Sprite_Get(a)->nineSlice, nullptr);
    // sprite_get_nineslice makes one when the sprite has none.
    const Value fresh = Test_Call("sprite_get_nineslice", {N(a)});
    // The new struct is stored in the sprite as well as returned, so settings written to it take
    // effect there.
    EXPECT_EQ(Sprite_Get(a)->nineSlice, fresh->obj);
}

TEST_F(SpriteTableTest, ImageRequestsPostImageLoadedWithTheirOutcome)
{
    // A missing file is refused at once with -1, yet it still posts an event, the first of the
    // four expected below.
    EXPECT_EQ(Call("sprite_add_ext", {S("missing.png"), N(1), N(0), N(0), N(0)}), -1);
    const int32_t good = Sprite_AddExt("strip.png", 0, 1, 2, false);
    const int32_t junk = Sprite_AddExt("junk.png", 1, 0, 0, false);
    const int32_t gone = Sprite_AddExt("dot.png", 2, 0, 0, false);
    EXPECT_EQ(good, 0);  // the missing file gave its index back
    // Deleted while its request is still open: the event is posted all the same, with id -1 and
    // status -3, just as for a missing file.
    Sprite_Delete(gone);
    // Waits at most 200 rounds of 5 ms, about a second of sleep, so a request that never finishes
    // fails the test instead of hanging it.
    for (int i = 0; i < 200 && Sprite_PendingImageRequests() > 0; ++i) {
        Sprite_UpdateImageRequests();
        if (Sprite_PendingImageRequests() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Sprite_UpdateImageRequests();
    const std::vector<AsyncEvent> events = Async_TakeEvents();
    // Stops the test on any other count, because the loop below reads events 0 to 3 without a
    // further check.
    ASSERT_EQ(events.size(), 4u);
    struct Want {
        const char* file;
        double id, status;
    };
    // The missing file first (posted at once), then the requests in the order they were made.
    const Want want[] = {{"missing.png", -1, -3}, {"strip.png", double(good), 0}, {"junk.png", double(junk), -5}, {"dot.png", -1, -3}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].subtype, 60);
        EXPECT_EQ(MapText(events[i].map, "filename"), want[i].file);
        EXPECT_EQ(Test_MapReal(events[i].map, "id"), want[i].id) << want[i].file;
        EXPECT_EQ(Test_MapReal(events[i].map, "status"), want[i].status) << want[i].file;
        EXPECT_EQ(Test_MapReal(events[i].map, "http_status"), 0);
    }
    const CSprite* s = Sprite_Get(good);
    // The request asked for 0 frames, which gives one frame of the full width, as with Sprite_Add.
    EXPECT_EQ(s->frames, 1);
    EXPECT_EQ(s->width, 100);
    EXPECT_EQ(s->xoffset, 1);
    EXPECT_EQ(s->bboxRight, 49);
    EXPECT_STREQ(Sprite_GetName(good), "__newsprite0");
    // Unlike a failed Sprite_Add, the request had already handed out its index, so the slot stays
    // in place without frames.
    EXPECT_EQ(Sprite_Get(junk)->frames, 0);  // left empty
}

}  // namespace sprite_table_test
using namespace sprite_table_test;

namespace sprite_table_test {

// Sprites from surface rectangles, read back through their bitmaps.
TEST(SpriteFromSurface, CreateAndAddFramesFromASurface)
{
    // There is no fixture here, so the tables are cleared by hand both before and after.
    DisplayFixture display{GRDeviceBackend::kOffscreen, 16, 16};
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    display.BeginFrame();
    Sprite_ClearTable();
    Code_Function_Clear();
    Code_Function_AddRows(GR_SpriteBuiltinRows());
    const int32_t surface = GR_Surface_Create(8, 8, -1, TEXFMT_RGBA8);
    // While the surface is the target, the clear below fills it and not the display; the target is
    // put back before the surface is read.
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
    GR_Clear(0xFF00FF00, 1.0f, 0, 7);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    // Copies the 4 x 3 rectangle at (2, 2), with the origin at (1, 1) as the last two arguments.
    const int32_t a = static_cast<int32_t>(
        Test_Call("sprite_create_from_surface", {Value::Real(surface), Value::Real(2), Value::Real(2), Value::Real(4), Value::Real(3),
                                                 Value::Real(0), Value::Real(0), Value::Real(1), Value::Real(1)})
            ->real);
    const CSprite* s = Sprite_Get(a);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frames, 1);
    EXPECT_EQ(s->width, 4);
    EXPECT_EQ(s->height, 3);
    EXPECT_EQ(s->xoffset, 1);
    ASSERT_EQ(s->bitmaps.size(), 1u);
    int32_t bytes = 0;
    const uint8_t* px = s->bitmaps[0].GetData(&bytes);
    // The first pixel's bytes 1 and 3 are green and alpha, both full in the clear colour
    // 0xFF00FF00.
    EXPECT_EQ(px[1], 255);  // green
    EXPECT_EQ(px[3], 255);
    // Takes the whole 8 x 8 surface, larger than the sprite's 4 x 3 frames, so the new frame has
    // to be scaled down.
    Test_Call("sprite_add_from_surface", {Value::Real(a), Value::Real(surface), Value::Real(0), Value::Real(0), Value::Real(8),
                                          Value::Real(8), Value::Real(0), Value::Real(0)});
    // Read through the pointer fetched earlier: the frame is added to the same sprite object.
    EXPECT_EQ(s->frames, 2);
    EXPECT_EQ(s->bitmaps[1].GetWidth(), 4);  // resized to the sprite
    EXPECT_EQ(s->textures.size(), 2u);
    Sprite_ClearTable();
    Surface_Reset();
    Code_Function_Clear();
}

}  // namespace sprite_table_test
using namespace sprite_table_test;
