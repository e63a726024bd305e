// Skeletal sprites, instances, built-ins and drawing: writer-made skeleton files loaded by
// sprite_add from the save area, instances posed through the skeleton_* built-ins, and the
// vertices the recording null GPU was asked to draw.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "gamedata/skeleton.h"
#include "gfx/draw_state.h"
#include "gfx/sprite.h"
#include "gfx/sprite_builtins.h"
#include "script/builtins.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "imagecodec/image_writers.h"
#include "platform/gpu/gpu.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/display_fixture.h"
#include "support/fake_world.h"
#include "support/files_fixture.h"
#include "world/graphic_registration.h"
#include "world/instance.h"
#include "world/object_table.h"
#include "world/room.h"
#include "world/skeleton_instance.h"
#include "world/skeleton_sprite.h"

namespace skeleton_test {

// Takes a small hero skeleton from files on disk to recorded vertices. The fixture writes an
// atlas, a json file and a page image, Add loads them as a sprite, and HeroInstance puts that
// sprite on an instance at (100, 200). The tests then drive it through built-ins called by name or
// directly on its CSkeletonInstance. Sprites, the console and the vertex batch are shared state,
// so the fixture clears the sprite table after a test and the drawing test flushes the batch
// before it counts draws. Expected positions follow from a hero 20 wide and 40 high that stands on
// its origin.
std::vector<uint8_t> RgbaPng(int32_t w, int32_t h, uint32_t rgba)
{
    std::vector<uint8_t> bytes;
    // Bytes are taken from the low end of the value, so red is the lowest byte: 0xFF0000FF becomes
    // FF 00 00 FF, an opaque red.
    for (int32_t i = 0; i < w * h; ++i)
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(rgba >> (8 * k)));
    return imagecodec::EncodePngRgba(w, h, bytes);
}

class SkeletonTest : public FilesTest {
protected:
    // The base fixture goes first because WriteHero needs the save folder. sprite_add is added by
    // hand from its row in the sprite table, which lets Add call it by name like a script would.
    void SetUp() override
    {
        FilesTest::SetUp();
        world_ = std::make_unique<FakeWorld>();
        Graphic_RegisterBuiltins();
        const BuiltinRow* add = BuiltinRow_Find(GR_SpriteBuiltinRows(), "sprite_add");
        Code_Function_Add(add->name, add->routine, add->argumentCount, false);
        WriteHero(Save(), "hero");
    }
    // Undoes SetUp in reverse: the sprites go while the fake world still stands, and the files go
    // last.
    void TearDown() override
    {
        Sprite_ClearTable();
        world_.reset();
        FilesTest::TearDown();
    }

    void Put(const std::filesystem::path& path, const std::string& bytes)
    {
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps image bytes from being changed as line ends on some platforms. The
        // stream is a temporary, so the file is closed, and complete, when the statement ends.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void Put(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) { Put(path, std::string(bytes.begin(), bytes.end())); }
    // The atlas and json files share the given name, which is how the loader pairs them. The image
    // is called hero.png whatever the name, because that is the page name the hero atlas gives.
    void WriteHero(const std::filesystem::path& folder, const std::string& name,
                   const gamedata::SkeletonDesc& desc = gamedata::HeroSkeleton())
    {
        Put(folder / (name + ".atlas"), gamedata::SkeletonAtlas(gamedata::HeroAtlas()));
        Put(folder / (name + ".json"), gamedata::SkeletonJson(desc));
        Put(folder / "hero.png", RgbaPng(64, 64, 0xFFFFFFFF));
    }
    // sprite_add of a path in the save area, with what it printed.
    int32_t Add(const std::string& name, std::string* printed = nullptr)
    {
        // The capture has to be in place before the call, since the loader prints while it runs.
        // Text is dropped when the caller passes no string.
        ConsoleCapture capture(OutputConsole);
        const Value v = Test_Call("sprite_add", {T((Save() / name).c_str()), N(1), N(0), N(0), N(0), N(0)});
        if (printed) *printed = capture.text();
        return static_cast<int32_t>(v->real);
    }
    CInstance* HeroInstance(int32_t sprite)
    {
        // A new object is added on each call, so two heroes in one test share a sprite but not an
        // object.
        CInstance* inst = world_->AddInstance(world_->AddObject("o_hero"));
        inst->SetSpriteIndex(sprite);
        inst->x = 100, inst->y = 200;
        return inst;
    }

    std::unique_ptr<FakeWorld> world_;
};

TEST_F(SkeletonTest, SpriteAddLoadsTheFilePairWithOrWithoutExtension)
{
    struct Case {
        const char* path;
        // Two ways to fail: HERO2 has no files at all, and lonely has a json file but no atlas
        // beside it. Both must fail without printing.
        bool loads;
    } const cases[] = {{"hero.json", true}, {"hero", true}, {"HERO2.JSON", false}, {"lonely.json", false}};
    Put(Save() / "lonely.json", gamedata::SkeletonJson(gamedata::HeroSkeleton()));
    for (const Case& c : cases) {
        std::string printed;
        const int32_t index = Add(c.path, &printed);
        const CSprite* s = Sprite_Get(index);
        EXPECT_EQ(s != nullptr && s->kind == SPRITE_KIND_SKELETON, c.loads) << c.path;
        if (!c.loads) {
            EXPECT_EQ(printed, "") << c.path;
            continue;
        }
        EXPECT_NE(printed.find("First region name: body, x: 0, y: 0\n"), std::string::npos) << printed;
        EXPECT_NE(printed.find("First page name: hero.png, size: 64, 64\n"), std::string::npos) << printed;
        EXPECT_NE(printed.find("Default skin name: default\n"), std::string::npos) << printed;
        ASSERT_TRUE(s->skeleton);
        EXPECT_EQ(s->skeleton->GetAtlasPageCount(), 1);
        // The largest int32 stands in the frame count, so it is no measure of how long an
        // animation is.
        EXPECT_EQ(s->frames, 0x7FFFFFFF);
        EXPECT_EQ(s->width, 20);
        EXPECT_EQ(s->height, 40);
    }
}

TEST_F(SkeletonTest, EveryAtlasPageGetsATextureDecodedByItsBytes)
{
    DisplayFixture display(GRDeviceBackend::kNull);
    ASSERT_TRUE(display.Ok());
    std::vector<uint8_t> rgb(8 * 6 * 3, 200);
    Put(Save() / "a.png", RgbaPng(4, 4, 0xFF0000FF));
    // The atlas claims 4 x 4 for this page while the image is 8 x 6, so the size checks below can
    // tell the decoded size from the declared one.
    Put(Save() / "b.png", imagecodec::EncodeJpeg(8, 6, 3, rgb, 90, false));  // a JPEG named .png
    Put(Save() / "c.png", std::string("not an image"));
    Put(Save() / "pages.atlas", std::string("page a.png 4 4\nregion body 0 0 4 4\npage b.png 4 4\nregion glow 0 0 2 2\npage c.png 4 4\n"));
    Put(Save() / "pages.json", gamedata::SkeletonJson(gamedata::HeroSkeleton()));
    const CSprite* s = Sprite_Get(Add("pages.json"));
    ASSERT_TRUE(s && s->skeleton);
    ASSERT_EQ(s->skeleton->GetAtlasPageCount(), 3);
    EXPECT_GE(s->skeleton->GetAtlasPageTexture(0), 0);
    EXPECT_GE(s->skeleton->GetAtlasPageTexture(1), 0);
    EXPECT_EQ(s->skeleton->GetAtlasPageTexture(2), -1);  // an unknown format: a page without texture
    EXPECT_EQ(s->skeleton->atlas->pages[1]->width, 8);   // the decoded size
    EXPECT_EQ(s->skeleton->atlas->pages[1]->height, 6);
    // Only pages 0 to 2 exist; an index past the end gives the texture of page 0.
    EXPECT_EQ(s->skeleton->GetAtlasPageTexture(7), s->skeleton->GetAtlasPageTexture(0));
}

TEST_F(SkeletonTest, ListsFillInDataOrderAndCombinedSkinsApply)
{
    const int32_t sprite = Add("hero.json");
    CInstance* inst = HeroInstance(sprite);
    struct Case {
        const char* builtin;
        std::vector<std::string> names;
    } const cases[] = {{"skeleton_animation_list", {"idle", "walk"}},
                       {"skeleton_bone_list", {"root", "body"}},
                       {"skeleton_skin_list", {"default", "armour"}},
                       {"skeleton_slot_list", {"body", "hitbox", "glow"}}};
    for (const Case& c : cases) {
        const int32_t list = static_cast<int32_t>(Test_Call("ds_list_create", {})->real);
        Test_Call(c.builtin, {N(sprite), N(list)});
        std::vector<std::string> got;
        const int32_t n = static_cast<int32_t>(Test_Call("ds_list_size", {N(list)})->real);
        for (int32_t i = 0; i < n; ++i) got.push_back(Test_Text(Test_Call("ds_list_find_value", {N(list), N(i)})));
        EXPECT_EQ(got, c.names) << c.builtin;
    }
    std::string printed;
    Value skin;
    {
        ConsoleCapture capture(OutputConsole);
        // The missing name in the middle is reported and skipped, and the skin is still made from
        // the other two.
        skin = Test_Call("skeleton_skin_create", {T("both"), Test_Texts({"default", "nothere", "armour"})}, inst);
        printed = capture.text();
    }
    EXPECT_EQ(printed, "Skin nothere not found in skeleton\n");
    // Setting a skin by the value skeleton_skin_create returned gives -1 even though it takes
    // effect, as the next line shows; setting one by name gives 1.
    EXPECT_EQ(Test_Call("skeleton_skin_set", {skin}, inst)->real, -1);
    EXPECT_EQ(Test_Text(Test_Call("skeleton_skin_get", {}, inst)), "both");
    Test_Call("skeleton_attachment_set", {T("glow"), T("glow")}, inst);
    EXPECT_EQ(Test_Text(Test_Call("skeleton_attachment_get", {T("glow")}, inst)), "glow");
    // Changing the skin drops what the script had put in the slot, so glow reads back as empty.
    EXPECT_EQ(Test_Call("skeleton_skin_set", {T("default")}, inst)->real, 1);
    EXPECT_EQ(Test_Text(Test_Call("skeleton_attachment_get", {T("glow")}, inst)), "");
}

TEST_F(SkeletonTest, SlotColoursAndTrackPositions)
{
    CInstance* inst = HeroInstance(Add("hero.json"));
    // Colours have red in the low byte and the alpha goes on top: 0x0000FF with alpha 1 is
    // 0xFF0000FF, or 4278190335. A slot left alone, and a name that is no slot, both give opaque
    // white, 0xFFFFFFFF or 4294967295.
    Test_Call("skeleton_slot_colour_set", {T("body"), N(0x0000FF), N(1)}, inst);
    EXPECT_EQ(Test_Call("skeleton_slot_colour_get", {T("body")}, inst)->real, 4278190335.0);
    EXPECT_EQ(Test_Call("skeleton_slot_colour_get", {T("hitbox")}, inst)->real, 4294967295.0);
    EXPECT_EQ(Test_Call("skeleton_slot_colour_get", {T("nothing")}, inst)->real, 4294967295.0);
    EXPECT_EQ(Test_Call("skeleton_animation_set", {T("walk")}, inst)->real, 1);
    EXPECT_EQ(Test_Call("skeleton_animation_get_frames", {T("walk")}, inst)->real, 30);
    // The fraction of a frame is cut off before the position is worked out: 15.9 becomes 15, and
    // 15 / 30 is 0.5.
    for (double frame : {15.0, 15.9}) {
        Test_Call("skeleton_animation_set_frame", {N(0), N(frame)}, inst);
        EXPECT_DOUBLE_EQ(Test_Call("skeleton_animation_get_position", {N(0)}, inst)->real, 0.5) << frame;
    }
    // A negative position wraps from the end: -0.25 becomes 0.75, which is frame 22.5 of 30 and
    // reads back as 22.
    Test_Call("skeleton_animation_set_position", {N(0), N(-0.25)}, inst);
    EXPECT_NEAR(Test_Call("skeleton_animation_get_frame", {N(0)}, inst)->real, 22, 1e-3);
    // The playing animation again restarts it: image_index goes back to 0.
    inst->image_index = 12;
    Test_Call("skeleton_animation_set", {T("walk")}, inst);
    EXPECT_EQ(inst->image_index, 0);
    EXPECT_EQ(Test_Call("skeleton_animation_get_frame", {N(0)}, inst)->real, 0);
}

TEST_F(SkeletonTest, FrameSteppingFollowsTheImageIndex)
{
    CInstance* inst = HeroInstance(Add("hero.json"));
    CSkeletonInstance* r = SkeletonInstance_Get(inst);
    ASSERT_TRUE(r);
    r->SetAnimation("walk", true, nullptr);
    struct Step {
        float from, to, frames;
        int32_t direction;
    } const steps[] = {
        {29, 30, 1, 0},   // the wrap is one frame on
        {5, 20, 15, 0},   // half the length or more: no direction
        {10, 9, 29, -1},  // a step back right after stepping forward wraps forwards
    };
    // The track is restarted for each row, then posed at the first index, so that only the step
    // from there to the second index is measured.
    for (const Step& s : steps) {
        r->SetAnimation("walk", true, nullptr);
        r->Pose(s.from, 0, 0, 1, 1, 0, nullptr, nullptr);
        const float before = r->state->GetCurrent(0)->trackTime;
        r->Pose(s.to, 0, 0, 1, 1, 0, nullptr, nullptr);
        // Track time is in seconds at 30 frames each and keeps growing past the end of the loop.
        // From 10 to 9 it therefore grows by 29 frames instead of falling by one.
        EXPECT_NEAR((r->state->GetCurrent(0)->trackTime - before) * 30, s.frames, 1e-3) << s.from << " to " << s.to;
        EXPECT_EQ(r->direction, s.direction) << s.from << " to " << s.to;
    }
}

TEST_F(SkeletonTest, MirroredInstancesPoseAndBoundAsTheNegativeAngle)
{
    CInstance* inst = HeroInstance(Add("hero.json"));
    CSkeletonInstance* r = SkeletonInstance_Get(inst);
    // A negative x scale turns the angle round, so 30 is stored as -30.
    r->Pose(0, 100, 200, -1, 1, 30, nullptr, nullptr);
    EXPECT_FLOAT_EQ(r->angle, -30);
    float box[4];
    ASSERT_TRUE(r->GetMinMax(box));
    // The 20 x 40 box standing on (100, 200), mirrored, turned clockwise on screen by 30 degrees.
    EXPECT_NEAR(box[0], 100 - 10 * std::cos(0.5235988f), 1e-3);
    // Entries 0 and 2 are the left and right edges. The foot spans 10 * cos 30 = 8.66 to either
    // side, and the top leans right by 40 * sin 30 = 20, giving about 91.34 and 128.66.
    EXPECT_NEAR(box[2], 100 + 10 * std::cos(0.5235988f) + 40 * std::sin(0.5235988f), 1e-3);
    EXPECT_TRUE(r->ContainsPoint(inst, 100, 190));
    EXPECT_FALSE(r->ContainsPoint(inst, 100, 210));
    EXPECT_TRUE(r->HitLine(inst, 0, 190, 300, 190));
    // The test is on edges, so a small rectangle inside the polygon is no hit, although
    // ContainsPoint accepts a point there.
    EXPECT_FALSE(r->HitRectangle(inst, 99, 189, 101, 191));  // wholly inside, no edge crossed
}

TEST_F(SkeletonTest, ScriptsMakeReplaceAndDestroyAttachmentsFromSprites)
{
    DisplayFixture display(GRDeviceBackend::kNull);
    ASSERT_TRUE(display.Ok());
    CInstance* inst = HeroInstance(Add("hero.json"));
    const int32_t patch = Sprite_CreateEmpty();
    const std::vector<uint32_t> pixels(16, 0xFF00FF00);
    Sprite_Get(patch)->SetFramesFromPixels(4, 4, 1, reinterpret_cast<const uint8_t*>(pixels.data()));
    EXPECT_EQ(Test_Call("skeleton_attachment_exists", {T("patch")}, inst)->real, 0);
    EXPECT_EQ(Test_Call("skeleton_attachment_create", {T("patch"), N(patch), N(0), N(2), N(2), N(1), N(1), N(0)}, inst)->real, 1);
    EXPECT_EQ(Test_Call("skeleton_attachment_exists", {T("patch")}, inst)->real, 1);
    Test_Call("skeleton_attachment_set", {T("glow"), T("patch")}, inst);
    EXPECT_EQ(Test_Text(Test_Call("skeleton_attachment_get", {T("glow")}, inst)), "patch");
    // Replacing keeps the slot showing the attachment of that name; destroying empties it.
    EXPECT_EQ(Test_Call("skeleton_attachment_replace_colour", {T("patch"), N(patch), N(0), N(0), N(0), N(2), N(2), N(0), N(0xFF), N(0.5)}, inst)->real, 1);
    CSkeletonInstance* r = SkeletonInstance_Get(inst);
    ASSERT_EQ(r->customAttachments.size(), 1u);
    // The slot holds a bare pointer into what customAttachments owns. After a replacement it must
    // point at the entry now in the list, or it would be left pointing at a freed attachment.
    EXPECT_EQ(r->skeleton->FindSlot("glow")->attachment, r->customAttachments[0].attachment.get());
    EXPECT_FLOAT_EQ(r->customAttachments[0].attachment->color.a, 0.5f);
    Test_Call("skeleton_attachment_destroy", {T("patch")}, inst);
    EXPECT_EQ(Test_Text(Test_Call("skeleton_attachment_get", {T("glow")}, inst)), "");
    std::string printed;
    {
        ConsoleCapture capture(OutputConsole);
        Test_Call("skeleton_attachment_destroy", {T("patch")}, inst);
        printed = capture.text();
    }
    EXPECT_EQ(printed, "skeleton_attachment_destroy: Attempted to destroy non-existant attachment 'patch'\n");
}

// The textured vertices of the draws recorded after `base`.
std::vector<VertexTextured> Vertices(const DisplayFixture& display, size_t base)
{
    std::vector<VertexTextured> out;
    const std::vector<GpuDrawRecord>& draws = display.Record()->draws;
    for (size_t d = base; d < draws.size(); ++d) {
        // Draws in another vertex format are passed over, since their bytes can't be read as
        // VertexTextured.
        if (draws[d].stride != sizeof(VertexTextured)) continue;
        for (uint32_t k = 0; k < draws[d].vertexCount; ++k) {
            VertexTextured v;
            // The record keeps plain bytes, so each vertex is copied out and not read through a
            // cast pointer.
            std::memcpy(&v, draws[d].vertices.data() + static_cast<size_t>(k) * draws[d].stride, sizeof v);
            out.push_back(v);
        }
    }
    return out;
}

TEST_F(SkeletonTest, DrawingPutsRegionsWhereTheirBonesAreWithSlotColours)
{
    DisplayFixture display(GRDeviceBackend::kNull, 256, 256);
    ASSERT_TRUE(display.Ok());
    const int32_t sprite = Add("hero.json");
    CInstance* inst = HeroInstance(sprite);
    display.BeginFrame();
    VertexBuilder_Flush();
    // Taken right after a flush, so that vertices batched earlier are not counted as part of this
    // draw.
    size_t base = display.Record()->draws.size();
    Test_Call("skeleton_slot_colour_set", {T("body"), N(0xFFFFFF), N(0.5)}, inst);
    Test_Call("draw_skeleton", {N(sprite), T(""), T(""), N(0), N(100), N(200), N(1), N(1), N(0), N(0xFFFFFF), N(0.5)}, inst);
    VertexBuilder_Flush();
    std::vector<VertexTextured> v = Vertices(display, base);
    // Six vertices are two triangles, one region: only the body shows, as the hitbox has no
    // picture and the glow slot is still empty.
    ASSERT_EQ(v.size(), 6u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const VertexTextured& p : v) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        // Slot alpha and draw alpha multiply: 0.5 * 0.5 * 255 is 63.75, cut to 63.
        EXPECT_EQ(p.colour >> 24, 63u);
    }
    EXPECT_FLOAT_EQ(minX, 90);
    EXPECT_FLOAT_EQ(maxX, 110);
    EXPECT_FLOAT_EQ(minY, 160);
    EXPECT_FLOAT_EQ(maxY, 200);
    // The additive slot ("glow") shares the batch with the others while skeleton blend modes are
    // off, and gets a draw of its own with them on.
    Test_Call("skeleton_attachment_set", {T("glow"), T("glow")}, inst);
    // (A first draw lets the batch grow to the skeleton's size.)
    Test_Call("draw_skeleton", {N(sprite), T(""), T(""), N(0), N(100), N(200), N(1), N(1), N(0), N(0xFFFFFF), N(1)}, inst);
    for (bool on : {false, true}) {
        GR_Draw_EnableSkeletonBlendModes(on);
        VertexBuilder_Flush();
        base = display.Record()->draws.size();
        Test_Call("draw_skeleton", {N(sprite), T(""), T(""), N(0), N(100), N(200), N(1), N(1), N(0), N(0xFFFFFF), N(1)}, inst);
        VertexBuilder_Flush();
        EXPECT_EQ(Vertices(display, base).size(), 12u) << on;
        // The vertex count stays at 12 either way; only the number of draws tells whether the
        // batch was split.
        EXPECT_EQ(display.Record()->draws.size() - base, on ? 2u : 1u) << on;
    }
    // The switch outlives the test's locals, so it is put back for the tests that follow.
    GR_Draw_EnableSkeletonBlendModes(false);
    // draw_skeleton keeps the playing animation going.
    Test_Call("skeleton_animation_set", {T("walk")}, inst);
    // The given frame moves the track that is already playing, so the instance reads back 10 and
    // then 12.
    for (double frame : {10.0, 12.0}) {
        Test_Call("draw_skeleton", {N(sprite), T("walk"), T(""), N(frame), N(100), N(200), N(1), N(1), N(0), N(0xFFFFFF), N(1)}, inst);
        EXPECT_NEAR(Test_Call("skeleton_animation_get_frame", {N(0)}, inst)->real, frame, 1e-3);
    }
    // No such instance: the message and nothing drawn.
    VertexBuilder_Flush();
    base = display.Record()->draws.size();
    std::string printed;
    {
        ConsoleCapture capture(OutputConsole);
        Test_Call("draw_skeleton_instance", {N(12345), T(""), T(""), N(0), N(0), N(0), N(1), N(1), N(0), N(0xFFFFFF), N(1)});
        printed = capture.text();
    }
    VertexBuilder_Flush();
    EXPECT_EQ(printed, "skeleton_draw_instance: could not find specified instance 12345\n");
    EXPECT_TRUE(Vertices(display, base).empty());
}

}  // namespace skeleton_test
