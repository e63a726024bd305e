// Skeletal sprites, instances, built-ins and drawing: writer-made skeleton files loaded by
// sprite_add from the save area, instances posed through the skeleton_* built-ins, and the
// vertices the recording null GPU was asked to draw.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/value_convert.h"
#include "data/async_events.h"
#include "gamedata/shdr.h"
#include "gamedata/skeleton.h"
#include "gfx/builtin_rows.h"
#include "gfx/draw_state.h"
#include "gfx/shader.h"
#include "gfx/shader_builtins.h"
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
#include "support/ds_map_read.h"
#include "support/fake_world.h"
#include "support/files_fixture.h"
#include "support/shader_chunk.h"
#include "world/collision/collision.h"
#include "world/views/graphic_registration.h"
#include "world/instances/instance.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"
#include "world/skeletons/skeleton_instance.h"
#include "world/skeletons/skeleton_sprite.h"

namespace skeleton_test {

// Checks skeletons from loading to pixels, with a sprite and an instance at (100, 200) as the
// usual start. Files written by the fixture become a sprite through sprite_add or an asynchronous
// request, the sprite gives its instance a CSkeletonInstance, and built-ins or direct calls pose
// it before its state, collisions or recorded vertices are read. Sprites, the sprite lookup,
// shaders, the console and the vertex batch are shared between tests, so what a test switches on
// it also puts back, and draws are counted only between flushes. Most expected numbers come from
// the hero's 20 x 40 body, which stands on its origin.
std::vector<uint8_t> RgbaPng(int32_t w, int32_t h, uint32_t rgba)
{
    std::vector<uint8_t> bytes;
    // Pixels are written row by row with the low byte first. 0xFF0000FF therefore comes out as red
    // 255, green 0, blue 0, alpha 255.
    for (int32_t i = 0; i < w * h; ++i)
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(rgba >> (8 * k)));
    return imagecodec::EncodePngRgba(w, h, bytes);
}

class SkeletonTest : public FilesTest {
protected:
    // The save folder has to exist before WriteHero fills it, so the base runs first. sprite_add
    // gets its own registration from the sprite rows; sprite_get_info, used further down, gets
    // none and is called through its row.
    void SetUp() override
    {
        FilesTest::SetUp();
        world_ = std::make_unique<FakeWorld>();
        Graphic_RegisterBuiltins();
        const BuiltinRow* add = BuiltinRow_Find(GR_SpriteBuiltinRows(), "sprite_add");
        Code_Function_Add(add->name, add->routine, add->argumentCount, false);
        WriteHero(Save(), "hero");
    }
    // Sprites are cleared before the world and the files they were made with go away, the reverse
    // of the order in SetUp.
    void TearDown() override
    {
        Sprite_ClearTable();
        world_.reset();
        FilesTest::TearDown();
    }

    void Put(const std::filesystem::path& path, const std::string& bytes)
    {
        // Folders on the way are made first, since an output stream does not create them.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void Put(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) { Put(path, std::string(bytes.begin(), bytes.end())); }
    // Takes a changed description so that a test can vary one detail and keep the rest of the
    // hero. Written under a second name it leaves the first pair alone, and both share hero.png,
    // which gets the same white pixels again.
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
        // Everything the load prints ends up in this capture. A caller that passes no string loses
        // the messages, so a test that cares about them must ask.
        ConsoleCapture capture(OutputConsole);
        const Value v = Test_Call("sprite_add", {T((Save() / name).c_str()), N(1), N(0), N(0), N(0), N(0)});
        if (printed) *printed = capture.text();
        // The index is returned unchecked; after a failed load Sprite_Get of it finds no skeleton
        // sprite.
        return static_cast<int32_t>(v->real);
    }
    // The position matters to the tests: with the feet at (100, 200) and no scale or angle, the
    // body covers 90..110 x 160..200.
    CInstance* HeroInstance(int32_t sprite)
    {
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
        // The pair is needed in full: lonely has no atlas, and HERO2 has neither file. A failed
        // load is silent, so the printed text must be empty.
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
        // A skeleton sprite reports the largest int32 as its frame count, which means code that
        // loops over frames must not take this number for a real count.
        EXPECT_EQ(s->frames, 0x7FFFFFFF);
        EXPECT_EQ(s->width, 20);
        EXPECT_EQ(s->height, 40);
    }
}

TEST_F(SkeletonTest, EveryAtlasPageGetsATextureDecodedByItsBytes)
{
    DisplayFixture display(GRDeviceBackend::kNull);
    ASSERT_TRUE(display.Ok());
    // Three bytes a pixel for 8 x 6 pixels, all 200: a plain grey, enough to make a valid JPEG.
    std::vector<uint8_t> rgb(8 * 6 * 3, 200);
    Put(Save() / "a.png", RgbaPng(4, 4, 0xFF0000FF));
    Put(Save() / "b.png", imagecodec::EncodeJpeg(8, 6, 3, rgb, 90, false));  // a JPEG named .png
    Put(Save() / "c.png", std::string("not an image"));
    Put(Save() / "pages.atlas", std::string("page a.png 4 4\nregion body 0 0 4 4\npage b.png 4 4\nregion glow 0 0 2 2\npage c.png 4 4\n"));
    Put(Save() / "pages.json", gamedata::SkeletonJson(gamedata::HeroSkeleton()));
    const CSprite* s = Sprite_Get(Add("pages.json"));
    ASSERT_TRUE(s && s->skeleton);
    // The page with the broken image still counts, so page indices keep matching the atlas.
    ASSERT_EQ(s->skeleton->GetAtlasPageCount(), 3);
    EXPECT_GE(s->skeleton->GetAtlasPageTexture(0), 0);
    EXPECT_GE(s->skeleton->GetAtlasPageTexture(1), 0);
    EXPECT_EQ(s->skeleton->GetAtlasPageTexture(2), -1);  // an unknown format: a page without texture
    EXPECT_EQ(s->skeleton->atlas->pages[1]->width, 8);   // the decoded size
    EXPECT_EQ(s->skeleton->atlas->pages[1]->height, 6);
    // Index 7 is out of range and falls back to the first page.
    EXPECT_EQ(s->skeleton->GetAtlasPageTexture(7), s->skeleton->GetAtlasPageTexture(0));
}

TEST_F(SkeletonTest, AsynchronousLoadsEndLoadedOrFailedEvenWithAFileMissing)
{
    DisplayFixture display(GRDeviceBackend::kNull);
    ASSERT_TRUE(display.Ok());
    Put(Save() / "lonely.json", gamedata::SkeletonJson(gamedata::HeroSkeleton()));
    // This atlas exists but can't be parsed, so the load gets further than the one with no atlas
    // before it fails.
    Put(Save() / "bad.atlas", std::string("nonsense\n"));
    Put(Save() / "bad.json", gamedata::SkeletonJson(gamedata::HeroSkeleton()));
    struct Case {
        const char* file;
        // The status each event must carry: 0 for a load that worked, -4 for both kinds of
        // failure.
        double status;
    } const cases[] = {{"hero.json", 0}, {"lonely.json", -4}, {"bad.json", -4}};
    std::vector<int32_t> sprites;
    // The index comes back at once while the load is still pending. It is kept in the order of the
    // cases so that an event can be matched to its sprite later.
    for (const Case& c : cases) sprites.push_back(Sprite_AddExt((Save() / c.file).c_str(), 0, 0, 0, false));
    std::string printed;
    {
        ConsoleCapture capture(OutputConsole);
        // Sleeps only when an update finished nothing and requests remain. The limit of 400 rounds
        // turns a load that never ends into a failed event count instead of a hang.
        for (int i = 0; i < 400 && Sprite_PendingImageRequests() > 0; ++i)
            if (Sprite_UpdateImageRequests() == 0 && Sprite_PendingImageRequests() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        printed = capture.text();
    }
    // One message for two failures: the missing atlas fails silently, as with sprite_add, and only
    // the unreadable one is reported.
    EXPECT_EQ(printed, "Error: atlas line 1: unknown line \"nonsense\"\n");
    const std::vector<AsyncEvent> events = Async_TakeEvents();
    ASSERT_EQ(events.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Each request ends when its load does, so the events come in any order.
        const std::string file = Test_MapString(events[i].map, "filename");
        size_t c = 0;
        while (c < 3 && file != (Save() / cases[c].file).string()) ++c;
        // Stops here when no case has the event's file name, since c would then be 3 and past the
        // end of both arrays.
        ASSERT_LT(c, 3u) << file;
        EXPECT_EQ(Test_MapReal(events[i].map, "status"), cases[c].status) << file;
        const CSprite* s = Sprite_Get(sprites[c]);
        // A failed load must not leave a skeleton behind at the index that was handed out.
        EXPECT_EQ(s && s->kind == SPRITE_KIND_SKELETON, cases[c].status == 0) << file;
    }
    const CSprite* hero = Sprite_Get(sprites[0]);
    ASSERT_TRUE(hero && hero->skeleton);
    EXPECT_GE(hero->skeleton->GetAtlasPageTexture(0), 0);
    EXPECT_EQ(hero->width, 20);
    EXPECT_EQ(hero->height, 40);
    EXPECT_EQ(hero->frames, 0x7FFFFFFF);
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
        // The order is the one in the skeleton's data and not alphabetical: armour would otherwise
        // come before default.
        EXPECT_EQ(got, c.names) << c.builtin;
    }
    std::string printed;
    Value skin;
    {
        ConsoleCapture capture(OutputConsole);
        // A name that isn't found costs a message, not the whole skin; default and armour are
        // still combined.
        skin = Test_Call("skeleton_skin_create", {T("both"), Test_Texts({"default", "nothere", "armour"})}, inst);
        printed = capture.text();
    }
    EXPECT_EQ(printed, "Skin nothere not found in skeleton\n");
    // The combined skin is passed as the value the call returned, not by name. That form gives -1
    // on success, so the name read back on the next line is the real check.
    EXPECT_EQ(Test_Call("skeleton_skin_set", {skin}, inst)->real, -1);
    EXPECT_EQ(Test_Text(Test_Call("skeleton_skin_get", {}, inst)), "both");
    Test_Call("skeleton_attachment_set", {T("glow"), T("glow")}, inst);
    EXPECT_EQ(Test_Text(Test_Call("skeleton_attachment_get", {T("glow")}, inst)), "glow");
    // By name the result is 1. The new skin also empties the glow slot that the script had filled
    // two calls before.
    EXPECT_EQ(Test_Call("skeleton_skin_set", {T("default")}, inst)->real, 1);
    EXPECT_EQ(Test_Text(Test_Call("skeleton_attachment_get", {T("glow")}, inst)), "");
    // sprite_get_info adds the skeleton's members.
    Value info;
    Value index = N(sprite);
    // Called straight through its row with a result, no self or other, and one argument.
    BuiltinRow_Find(GR_SpriteBuiltinRows(), "sprite_get_info")->routine(info.v, nullptr, nullptr, 1, index.p());
    ASSERT_EQ(RValue_GetKind(info.p()), KIND_OBJECT);
    auto member = [&](QZObjectBase* o, const char* name) {
        const RValue* m = o->FindMemberByName(name);
        EXPECT_TRUE(m) << name;
        return m;
    };
    EXPECT_EQ(RValue_ToReal(member(info->obj, "premultiplied")), 0);
    EXPECT_EQ(RValue_ToReal(member(info->obj, "num_atlas")), 1);
    EXPECT_EQ(member(info->obj, "animation_names")->arr->length, 2);
    const RValue* bones = member(info->obj, "bones");
    ASSERT_EQ(bones->arr->length, 2);
    // The first bone is the root, and having no parent it gives undefined rather than an empty
    // name.
    EXPECT_EQ(RValue_GetKind(member(bones->arr->items[0].obj, "parent")), KIND_UNDEFINED);
    EXPECT_EQ(RValue_ToReal(member(bones->arr->items[1].obj, "length")), 40);
    const RValue* slots = member(info->obj, "slots");
    ASSERT_EQ(slots->arr->length, 3);
    EXPECT_EQ(RValue_ToReal(member(slots->arr->items[2].obj, "blend_mode")), 1);  // "glow" is additive
}

TEST_F(SkeletonTest, WithoutASkeletonTheBuiltinsGiveTheirPresetResults)
{
    const int32_t sprite = Add("hero.json");
    // This object gets no sprite, so the instance has no skeleton for the built-ins to work on.
    CInstance* plain = world_->AddInstance(world_->AddObject("o_plain"));
    const int32_t list = static_cast<int32_t>(Test_Call("ds_list_create", {})->real);
    struct Case {
        const char* name;
        std::vector<Value> args;
        // Results are compared as text, which lets one table hold numbers, strings and arrays. The
        // presets differ from call to call: skeleton_animation_set gives 0, while
        // skeleton_animation_set_ext gives -1.
        const char* result;
    } const cases[] = {
        {"skeleton_animation_set", {T("walk")}, "0"},
        {"skeleton_animation_get", {}, ""},
        {"skeleton_animation_mix", {T("idle"), T("walk"), N(1)}, "-1"},
        {"skeleton_animation_set_ext", {T("walk"), N(1)}, "-1"},
        {"skeleton_animation_get_duration", {T("walk")}, "0"},
        {"skeleton_animation_get_frames", {T("walk")}, "0"},
        {"skeleton_animation_clear", {N(0)}, "-1"},
        {"skeleton_skin_set", {T("default")}, "-1"},
        {"skeleton_skin_get", {}, ""},
        {"skeleton_attachment_set", {T("glow"), T("glow")}, "-1"},
        {"skeleton_attachment_get", {T("body")}, ""},
        {"skeleton_collision_draw_set", {N(1)}, "-1"},
        {"skeleton_bone_state_get", {T("root"), N(0)}, "-1"},
        {"skeleton_slot_colour_set", {T("body"), N(0), N(1)}, "-1"},
        {"skeleton_slot_colour_get", {T("body")}, "-1"},
        {"skeleton_slot_alpha_get", {T("body")}, "-1"},
        {"skeleton_animation_get_frame", {N(0)}, "-1"},
        {"skeleton_animation_set_frame", {N(0), N(3)}, "-1"},
        {"skeleton_animation_is_looping", {N(0)}, "0"},
        {"skeleton_animation_is_finished", {N(0)}, "0"},
        {"skeleton_animation_get_position", {N(0)}, "-1"},
        {"skeleton_animation_set_position", {N(0), N(0.5)}, "-1"},
        {"skeleton_animation_get_event_frames", {T("walk"), T("step")}, "[ -1 ]"},
        {"skeleton_get_minmax", {}, "[ 0,0,0,0 ]"},
        {"skeleton_get_num_bounds", {}, "0"},
        {"skeleton_get_bounds", {N(0)}, "[ 0,\"\" ]"},
        {"skeleton_find_slot", {N(100), N(190), N(list)}, "[  ]"},
        {"draw_skeleton", {N(-1), T(""), T(""), N(0), N(0), N(0), N(1), N(1), N(0), N(0xFFFFFF), N(1)}, "-1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Test_Text(Test_Call(c.name, c.args, plain)), c.result) << c.name;
    // Unlike the calls above, these raise an error. The message of skeleton_slot_data names
    // skeleton_slot_map, and the last row passes a real skeleton so that the missing list is what
    // gets reported.
    Test_ExpectReports({{"skeleton_animation_list", {N(-1), N(list)}, "skeleton_animation_list: Sprite is not a Skeleton"},
                        {"skeleton_slot_data", {N(-1), N(list)}, "skeleton_slot_map: Sprite is not a Skeleton"},
                        {"skeleton_bone_list", {N(sprite), N(list + 100)}, "Data structure with index does not exist."}});
}

TEST_F(SkeletonTest, FindSlotNamesTheSlotsAroundThePointTopmostFirst)
{
    CInstance* inst = HeroInstance(Add("hero.json"));
    const int32_t list = static_cast<int32_t>(Test_Call("ds_list_create", {})->real);
    Test_Call("skeleton_skin_set", {T("armour")}, inst);
    Test_Call("skeleton_attachment_set", {T("glow"), T("glow")}, inst);
    auto names = [&](double x, double y) {
        // The same list is used for every query. The second result holds glow alone, which shows
        // that the built-in empties the list before filling it.
        Test_Call("skeleton_find_slot", {N(x), N(y), N(list)}, inst);
        std::vector<std::string> got;
        const int32_t n = static_cast<int32_t>(Test_Call("ds_list_size", {N(list)})->real);
        for (int32_t i = 0; i < n; ++i) got.push_back(Test_Text(Test_Call("ds_list_find_value", {N(list), N(i)})));
        return got;
    };
    // The body (a region) and the hitbox (a bounding box) cover 90..110 x 160..200; the glow is
    // the 8 x 8 square centred 50 above the body's bone (96..104 x 146..154).
    EXPECT_EQ(names(100, 190), (std::vector<std::string>{"hitbox", "body"}));
    EXPECT_EQ(names(100, 150), (std::vector<std::string>{"glow"}));
    EXPECT_EQ(names(150, 150), std::vector<std::string>{});
    // Turned a quarter: the body now lies to the left of (100, 200) (counter-clockwise on screen).
    inst->image_angle = 90;
    // The 40 high body now spans 60..100 x 190..210. Nothing is drawn after the angle changes, so
    // the built-in itself has to bring the pose up to date; (100, 185) was inside before the turn
    // and is 5 above it now.
    EXPECT_EQ(names(70, 200), (std::vector<std::string>{"hitbox", "body"}));
    EXPECT_EQ(names(100, 185), std::vector<std::string>{});
}

TEST_F(SkeletonTest, SlotColoursAndTrackPositions)
{
    CInstance* inst = HeroInstance(Add("hero.json"));
    Test_Call("skeleton_slot_colour_set", {T("body"), N(0x0000FF), N(1)}, inst);
    // 4278190335 is 0xFF0000FF: the script colour 0x0000FF is red in the low byte, with alpha 1 as
    // 255 in the top byte.
    EXPECT_EQ(Test_Call("skeleton_slot_colour_get", {T("body")}, inst)->real, 4278190335.0);
    EXPECT_EQ(Test_Call("skeleton_slot_colour_get", {T("hitbox")}, inst)->real, 4294967295.0);
    // An unknown slot is no error and reads as opaque white, the same as a slot whose colour was
    // never set.
    EXPECT_EQ(Test_Call("skeleton_slot_colour_get", {T("nothing")}, inst)->real, 4294967295.0);
    EXPECT_EQ(Test_Call("skeleton_animation_set", {T("walk")}, inst)->real, 1);
    EXPECT_EQ(Test_Call("skeleton_animation_get_frames", {T("walk")}, inst)->real, 30);
    // Both values land on frame 15, because the part after the point is dropped, and 15 of 30
    // frames is position 0.5.
    for (double frame : {15.0, 15.9}) {
        Test_Call("skeleton_animation_set_frame", {N(0), N(frame)}, inst);
        EXPECT_DOUBLE_EQ(Test_Call("skeleton_animation_get_position", {N(0)}, inst)->real, 0.5) << frame;
    }
    Test_Call("skeleton_animation_set_position", {N(0), N(-0.25)}, inst);
    // Position -0.25 counts back from the end to 0.75. That is frame 22.5, and the frame is given
    // whole, as 22.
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
        // Turns -1 only in the row where the index falls by one; steps of half the animation or
        // more say nothing about direction and leave 0.
        int32_t direction;
    } const steps[] = {
        {29, 30, 1, 0},   // the wrap is one frame on
        {5, 20, 15, 0},   // half the length or more: no direction
        {10, 9, 29, -1},  // a step back right after stepping forward wraps forwards
    };
    for (const Step& s : steps) {
        r->SetAnimation("walk", true, nullptr);
        // Puts the track at the starting index; the time is read after this, so the jump from the
        // restart is not part of the measurement.
        r->Pose(s.from, 0, 0, 1, 1, 0, nullptr, nullptr);
        const float before = r->state->GetCurrent(0)->trackTime;
        r->Pose(s.to, 0, 0, 1, 1, 0, nullptr, nullptr);
        // Differences of track time are multiplied by 30 to get frames. In the first row index 30
        // is the same as 0, so 29 to 30 is one frame, and in the last row 10 to 9 is 9 + 30 - 10 =
        // 29.
        EXPECT_NEAR((r->state->GetCurrent(0)->trackTime - before) * 30, s.frames, 1e-3) << s.from << " to " << s.to;
        EXPECT_EQ(r->direction, s.direction) << s.from << " to " << s.to;
    }
}

TEST_F(SkeletonTest, MirroredInstancesPoseAndBoundAsTheNegativeAngle)
{
    CInstance* inst = HeroInstance(Add("hero.json"));
    CSkeletonInstance* r = SkeletonInstance_Get(inst);
    r->Pose(0, 100, 200, -1, 1, 30, nullptr, nullptr);
    // Mirroring reverses the sense of rotation, and the stored angle carries this as its sign.
    EXPECT_FLOAT_EQ(r->angle, -30);
    float box[4];
    ASSERT_TRUE(r->GetMinMax(box));
    // The 20 x 40 box standing on (100, 200), mirrored, turned clockwise on screen by 30 degrees.
    EXPECT_NEAR(box[0], 100 - 10 * std::cos(0.5235988f), 1e-3);
    // Entry 2 is the right edge. The top right corner sits 10 * cos 30 + 40 * sin 30 = 8.66 + 20
    // to the right of the origin, so about 128.66; the left edge is the bottom left corner at
    // about 91.34.
    EXPECT_NEAR(box[2], 100 + 10 * std::cos(0.5235988f) + 40 * std::sin(0.5235988f), 1e-3);
    EXPECT_TRUE(r->ContainsPoint(inst, 100, 190));
    EXPECT_FALSE(r->ContainsPoint(inst, 100, 210));
    EXPECT_TRUE(r->HitLine(inst, 0, 190, 300, 190));
    // A rectangle counts as a hit only when it meets an edge of the polygon, so this one at the
    // middle misses even though (100, 190) is contained.
    EXPECT_FALSE(r->HitRectangle(inst, 99, 189, 101, 191));  // wholly inside, no edge crossed
}

TEST_F(SkeletonTest, PreciseCollisionsFollowTheBoundingPolygons)
{
    // A triangle for a hitbox: (90, 200), (110, 200), (90, 160) for an instance at (100, 200);
    // its box is 90..110 x 160..200.
    Instance_UseSpriteTable();  // boxes from the sprite table
    gamedata::SkeletonDesc desc = gamedata::HeroSkeleton();
    // Skeleton coordinates have y pointing up, so 40 here becomes 160 on screen. The slanted side
    // then runs along x = 90 + (y - 160) / 2, which decides the cases below.
    desc.skins[0].attachments[1].vertices = {-10, 0, 10, 0, -10, 40};
    WriteHero(Save(), "tri", desc);
    const int32_t sprite = Add("tri.json");
    ASSERT_TRUE(Sprite_Get(sprite));
    Sprite_Get(sprite)->precise = true;
    CInstance* a = HeroInstance(sprite);
    // The box is computed explicitly here and after every later move, so that the collision calls
    // see the new position.
    a->ComputeBoundingBox(true);
    EXPECT_EQ(a->bbox_left, 90);
    EXPECT_EQ(a->bbox_bottom, 200);
    // At y 165 the slanted side is at x 92.5, so 108 is in the box but outside the triangle. At y
    // 195 it is at 107.5, so 92 is inside.
    EXPECT_FALSE(a->CollisionPoint(108, 165, true));
    EXPECT_TRUE(a->CollisionPoint(108, 165, false));  // the box
    EXPECT_TRUE(a->CollisionPoint(92, 195, true));
    EXPECT_FALSE(a->CollisionRectangle(105, 162, 109, 168, true));
    EXPECT_TRUE(a->CollisionRectangle(85, 190, 95, 196, true));
    // At x 100 the slanted side is at y 180: the line ending at 170 stops short of it, and the one
    // from 170 to 190 crosses it.
    EXPECT_FALSE(a->CollisionLine(100, 150, 100, 170, true));
    EXPECT_TRUE(a->CollisionLine(100, 170, 100, 190, true));
    EXPECT_FALSE(a->CollisionEllipse(104, 161, 110, 169, true));
    // This ellipse is centred on (92, 192) with a radius of 4, so it reaches over the left side at
    // x 90. The one before lies where the slanted side is no further right than 94.5.
    EXPECT_TRUE(a->CollisionEllipse(88, 188, 96, 196, true));
    // Against a precise 4 x 4 sprite: its pixels in the box's empty corner miss.
    const int32_t square = Sprite_CreateEmpty();
    const std::vector<uint32_t> pixels(16, 0xFFFFFFFF);
    Sprite_Get(square)->SetFramesFromPixels(4, 4, 1, reinterpret_cast<const uint8_t*>(pixels.data()));
    Sprite_Get(square)->precise = true;
    CInstance* b = world_->AddInstance(world_->AddObject("o_square"));
    b->SetSpriteIndex(square);
    struct Place {
        float x, y;
        bool hits;
    } const squares[] = {{106, 164, false}, {91, 190, true}};
    // At y 164 the triangle ends at x 92, far left of the first place; at y 190 it reaches x 105,
    // so the second place is covered.
    for (const Place& p : squares) {
        b->x = p.x, b->y = p.y;
        b->ComputeBoundingBox(true);
        EXPECT_EQ(CInstance::CollisionInstance(a, b, true), p.hits) << p.x;
        // The pair is tried both ways round, since the polygon may be on either side of the call
        // and the answer must be the same.
        EXPECT_EQ(CInstance::CollisionInstance(b, a, true), p.hits) << p.x;
    }
    b->x = 1000;
    b->ComputeBoundingBox(true);
    // Against another skeleton turned upside down: parallel long sides 4 pixels apart miss, nearer
    // ones cross.
    CInstance* c = HeroInstance(sprite);
    // Both scales negative turn the triangle by half a circle about its origin: at (104, 160) its
    // corners are (114, 160), (94, 160) and (114, 200).
    c->image_xscale = c->image_yscale = -1;
    c->mask_index = -1;
    // The boxes overlap in both places, so only the polygons can tell them apart. At y 160 the
    // slanted sides start at x 90 and 94 in the first place, and at 90 and 86 in the second, where
    // the triangles overlap.
    const Place skeletons[] = {{104, 160, false}, {96, 160, true}};
    for (const Place& p : skeletons) {
        c->x = p.x, c->y = p.y;
        c->ComputeBoundingBox(true);
        EXPECT_EQ(CInstance::CollisionInstance(a, c, true), p.hits) << p.x;
    }
    // Takes back the lookup that Instance_UseSpriteTable installed, as it is not tied to this
    // fixture.
    Instance_SetSpriteLookup(nullptr);
}

TEST_F(SkeletonTest, ScriptsMakeReplaceAndDestroyAttachmentsFromSprites)
{
    DisplayFixture display(GRDeviceBackend::kNull);
    ASSERT_TRUE(display.Ok());
    CInstance* inst = HeroInstance(Add("hero.json"));
    const int32_t patch = Sprite_CreateEmpty();
    const std::vector<uint32_t> pixels(16, 0xFF00FF00);
    // Sixteen pixels for one 4 x 4 frame. The display above gives the frame a device to make its
    // texture on.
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
    // Slots refer to attachments by bare pointer and customAttachments owns them. Replacing must
    // leave the slot on the entry the list holds now; the size check above shows the old entry did
    // not stay beside it.
    EXPECT_EQ(r->skeleton->FindSlot("glow")->attachment, r->customAttachments[0].attachment.get());
    EXPECT_FLOAT_EQ(r->customAttachments[0].attachment->color.a, 0.5f);
    Test_Call("skeleton_attachment_destroy", {T("patch")}, inst);
    EXPECT_EQ(Test_Text(Test_Call("skeleton_attachment_get", {T("glow")}, inst)), "");
    std::string printed;
    {
        ConsoleCapture capture(OutputConsole);
        // A second destroy of the same name finds nothing and only prints a message.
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
        // Only draws with this vertex size are decoded, so counts in the tests are of textured
        // vertices and not of all that was drawn.
        if (draws[d].stride != sizeof(VertexTextured)) continue;
        for (uint32_t k = 0; k < draws[d].vertexCount; ++k) {
            VertexTextured v;
            // The offset is widened before the multiplication, and the copy avoids reading a
            // struct from bytes that may not be aligned for it.
            std::memcpy(&v, draws[d].vertices.data() + static_cast<size_t>(k) * draws[d].stride, sizeof v);
            out.push_back(v);
        }
    }
    return out;
}

TEST_F(SkeletonTest, CopiesShowWhatTheSourceShowsAndDrawForTheInstance)
{
    DisplayFixture display(GRDeviceBackend::kNull, 256, 256);
    ASSERT_TRUE(display.Ok());
    CInstance* inst = HeroInstance(Add("hero.json"));
    const int32_t patch = Sprite_CreateEmpty();
    const std::vector<uint32_t> pixels(16, 0xFF00FF00);
    Sprite_Get(patch)->SetFramesFromPixels(4, 4, 1, reinterpret_cast<const uint8_t*>(pixels.data()));
    CSkeletonInstance* r = SkeletonInstance_Get(inst);
    Test_Call("skeleton_animation_set", {T("walk")}, inst);
    Test_Call("skeleton_animation_mix", {T("walk"), T("idle"), N(0.25)}, inst);
    Test_Call("skeleton_skin_set", {T("armour")}, inst);
    Test_Call("skeleton_attachment_create", {T("patch"), N(patch), N(0), N(2), N(2), N(1), N(1), N(0)}, inst);
    Test_Call("skeleton_attachment_set", {T("glow"), T("patch")}, inst);
    r->drawCollision = true;
    // Pose takes the frame, position, scales and angle in that order. The values are all unlike a
    // fresh instance's, so a field the copy leaves out shows up in the checks.
    r->Pose(10, 100, 200, -1, 1, 30, nullptr, nullptr);
    std::unique_ptr<CSkeletonInstance> copy = CSkeletonInstance::CopyFrom(*r);
    ASSERT_TRUE(copy->skeleton);
    EXPECT_EQ(copy->GetTrackAnimationName(0), "walk");
    EXPECT_NEAR(copy->GetTrackFrame(0), 10, 1e-3);
    EXPECT_EQ(copy->GetSkinName(), "armour");
    EXPECT_FLOAT_EQ(copy->angle, -30);
    EXPECT_FLOAT_EQ(copy->skeleton->x, 100);
    EXPECT_FLOAT_EQ(copy->skeleton->scaleX, -1);
    ASSERT_EQ(copy->customAttachments.size(), 1u);
    // If the slot pointed at the source's attachment it would dangle once the source replaced or
    // lost it, so the copy must own one and show that.
    EXPECT_EQ(copy->skeleton->FindSlot("glow")->attachment, copy->customAttachments[0].attachment.get());  // its own, not the source's
    // The mix time is looked up with animations found in the copy's own data.
    EXPECT_FLOAT_EQ(copy->stateData->GetMix(copy->data->FindAnimation("walk"), copy->data->FindAnimation("idle")), 0.25f);
    EXPECT_TRUE(copy->drawCollision);
    // The stepping direction starts afresh in the copy.
    EXPECT_EQ(copy->direction, 0);
    EXPECT_FALSE(copy->dirty);
    // draw_skeleton_instance with the default skin keeps the instance's custom attachment shown:
    // the body and the patch, and the instance itself is left as it was.
    VertexBuilder_Flush();
    const size_t base = display.Record()->draws.size();
    Test_Call("draw_skeleton_instance", {N(inst->id), T(""), T(""), N(0), N(50), N(60), N(1), N(1), N(0), N(0xFFFFFF), N(1)});
    VertexBuilder_Flush();
    EXPECT_EQ(Vertices(display, base).size(), 12u);
    EXPECT_EQ(r->GetSkinName(), "armour");
    // The draw was at (50, 60), so a position still at 100 shows that the instance's own skeleton
    // was not posed for it.
    EXPECT_FLOAT_EQ(r->skeleton->x, 100);
}

TEST_F(SkeletonTest, DrawingPutsRegionsWhereTheirBonesAreWithSlotColours)
{
    DisplayFixture display(GRDeviceBackend::kNull, 256, 256);
    ASSERT_TRUE(display.Ok());
    const int32_t sprite = Add("hero.json");
    CInstance* inst = HeroInstance(sprite);
    display.BeginFrame();
    VertexBuilder_Flush();
    size_t base = display.Record()->draws.size();
    Test_Call("skeleton_slot_colour_set", {T("body"), N(0xFFFFFF), N(0.5)}, inst);
    Test_Call("draw_skeleton", {N(sprite), T(""), T(""), N(0), N(100), N(200), N(1), N(1), N(0), N(0xFFFFFF), N(0.5)}, inst);
    VertexBuilder_Flush();
    std::vector<VertexTextured> v = Vertices(display, base);
    // One region is two triangles of three vertices. The hitbox is only a shape and the glow slot
    // has no attachment yet, which leaves the body.
    ASSERT_EQ(v.size(), 6u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const VertexTextured& p : v) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        // The top byte is alpha: 0.5 from the slot times 0.5 from the call is 0.25, and 63.75 is
        // cut to 63.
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
        // Body and glow make 12 vertices in both rounds. A change of blend mode can't happen
        // inside one draw, so with the modes on there are two.
        EXPECT_EQ(display.Record()->draws.size() - base, on ? 2u : 1u) << on;
    }
    // Other tests expect the shared batch, and this setting is not reset by the fixture.
    GR_Draw_EnableSkeletonBlendModes(false);
    // draw_skeleton keeps the playing animation going.
    Test_Call("skeleton_animation_set", {T("walk")}, inst);
    for (double frame : {10.0, 12.0}) {
        Test_Call("draw_skeleton", {N(sprite), T("walk"), T(""), N(frame), N(100), N(200), N(1), N(1), N(0), N(0xFFFFFF), N(1)}, inst);
        // Naming the animation that is already playing moves its track to the given frame instead
        // of restarting it; a restart would read back as 0.
        EXPECT_NEAR(Test_Call("skeleton_animation_get_frame", {N(0)}, inst)->real, frame, 1e-3);
    }
    // No such instance: the message and nothing drawn.
    VertexBuilder_Flush();
    // Taken after a flush, so the empty result below speaks only for the call with the unknown id.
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

// A game shader whose pixels are the tint uniform's colour.
gamedata::ShaderRecord TintBlackShader()
{
    gamedata::ShaderRecord s;
    s.name = "sh_tint_black";
    s.vertex = gamedata::MatrixVertexStage(false);
    // The shader samples no texture and fixes alpha at 1, so a pixel of the frame is exactly the
    // tint the draw was given.
    s.pixel.code =
        "#version 330 core\n"
        "layout(std140, binding = 16) uniform PixelBuffer { vec4 mv_SpineTintBlackColour; };\n"
        "in vec4 v_Colour;\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(mv_SpineTintBlackColour.rgb, 1.0); }\n";
    s.pixel.buffers = {{"PixelBuffer", 0, 16}};
    s.pixel.uniforms = {{"mv_SpineTintBlackColour", 0, 0, 16, 3, 4, 1, 0}};
    return s;
}

TEST_F(SkeletonTest, TheTintUniformCarriesTheSlotsDarkColourTimesTheDrawColour)
{
    DisplayFixture display(GRDeviceBackend::kOffscreen, 256, 256);
    // Reading pixels back takes a device that really renders, which the recording one does not;
    // without such a device the test is skipped and does not fail.
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    gamedata::SkeletonDesc desc = gamedata::HeroSkeleton();
    desc.slots[0].dark = "00ff80";  // the body
    WriteHero(Save(), "tinted", desc);
    const int32_t sprite = Add("tinted.json");
    ShaderChunk chunk;
    ASSERT_TRUE(chunk.Load({TintBlackShader()}));
    ASSERT_TRUE(Shader_IsLinked(0)) << (Shader_GetError(0) ? Shader_GetError(0) : "");
    display.BeginFrame();
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    // Set before both draws, so that each hands its tint to this shader.
    shader_set(0);
    // Colours are red low: white keeps the dark colour, 0xFF00FF (red and blue) drops its green.
    Test_Call("draw_skeleton", {N(sprite), T(""), T(""), N(0), N(50), N(200), N(1), N(1), N(0), N(0xFFFFFF), N(1)});
    // A uniform has one value for a whole draw, so this skeleton, with its other colour, can't be
    // merged with the one before.
    Test_Call("draw_skeleton", {N(sprite), T(""), T(""), N(0), N(150), N(200), N(1), N(1), N(0), N(0xFF00FF), N(1)});
    shader_reset();
    // Batched vertices reach the frame only when flushed, so this has to come before the pixels
    // are read.
    VertexBuilder_Flush();
    // The dark colour 00ff80 is red 0, green 255, blue 128, which with red low is 0xFF80FF00.
    // Times a draw colour without green it leaves only the blue, 0xFF800000.
    EXPECT_EQ(display.FramePixel(50, 180), 0xFF80FF00u);
    EXPECT_EQ(display.FramePixel(150, 180), 0xFF800000u);
    // The bodies cover 40..60 and 140..160, so x 100 lies between them and keeps the cleared
    // black.
    EXPECT_EQ(display.FramePixel(100, 180), 0xFF000000u);
    Shader_Reset();
}

}  // namespace skeleton_test
