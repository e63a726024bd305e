// Sequences playing in a running room of a writer-made game (60 steps a second): heads advancing
// by speed and speed scale, the loop modes, message keys raised as Broadcast Message events, the
// instances of instance tracks and their overrides, and what the sequence does to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/sequence.h"
#include "anim/sequence_track.h"
#include "core/gc.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/seqn.h"
#include "gamedata/sprt.h"
#include "gfx/display.h"
#include "gfx/gpu_device.h"
#include "script/event_state.h"
#include "shell/game_file.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/ds_map_read.h"
#include "support/error_capture.h"
#include "support/frame_driver.h"
#include "world/rooms/asset_builtins.h"
#include "world/instances/builtin_variables.h"
#include "world/rooms/game_builtins.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer.h"
#include "world/rooms/room.h"
#include "world/rooms/world_state.h"

namespace sequence_play_test {

Value N(double x) { return Value::Real(x); }
Value S(const char* text) { return Value::Str(text); }
double Num(const char* name, const std::vector<Value>& args)
{
    const Value r = Test_Call(name, args);
    return r.v.kind == KIND_REAL || r.v.kind == KIND_BOOL ? r.v.real : -999;
}
// A new instance of the object; its id.
int32_t NewInstance(int32_t object)
{
    const Value r = Test_Call("instance_create_depth", {N(0), N(0), N(0), N(object)});
    return RValue_GetKind(&r.v) == KIND_REF ? static_cast<int32_t>(r.v.i64) : -1;
}

constexpr int32_t kListener = 0, kActor = 1;

gamedata::SequenceKeyframeRecord Key(float frame, float length, gamedata::SequenceKeyRecord key)
{
    gamedata::SequenceKeyframeRecord k;
    k.frame = frame, k.length = length, k.channels = {key};
    return k;
}

gamedata::SequenceRecord Seq(const char* name, int32_t loopmode, float speed, int32_t type, float length)
{
    gamedata::SequenceRecord s;
    s.name = name, s.loopmode = loopmode, s.playbackSpeed = speed, s.playbackSpeedType = type, s.length = length;
    return s;
}

// Sequences: "half" 30 per second; "loop", "pingpong", "once" of length 10 at 1 per step (loop
// with a key of two messages at frame 0); "actors" drives o_actor through two keyframes; "ghost"
// names an object that does not exist; "tinted" drives o_actor under a half-grey blend track;
// "self" (index 7) holds itself through two sequence tracks beside a track driving o_actor.
std::vector<std::optional<gamedata::SequenceRecord>> Sequences()
{
    gamedata::SequenceRecord half = Seq("half", 0, 30, 0, 100);
    gamedata::SequenceRecord loop = Seq("loop", 1, 1, 1, 10);
    gamedata::SequenceKeyRecord messages;
    messages.events = {"first", "second"};
    loop.messages = {Key(0, 1, messages)};
    gamedata::SequenceRecord pingpong = Seq("pingpong", 2, 12, 1, 10);
    gamedata::SequenceRecord once = Seq("once", 0, 1, 1, 10);

    gamedata::SequenceKeyRecord actor;
    actor.index = kActor;
    gamedata::SequenceTrackRecord track;
    track.model = "GMInstanceTrack", track.name = "actor";
    track.keyframes = {Key(0, 5, actor), Key(5, 5, actor)};
    gamedata::SequenceRecord actors = Seq("actors", 1, 1, 1, 20);
    actors.tracks = {track};

    gamedata::SequenceRecord ghost = Seq("ghost", 1, 1, 1, 20);
    gamedata::SequenceKeyRecord nothing;
    nothing.index = 77;
    gamedata::SequenceTrackRecord ghostTrack = track;
    ghostTrack.keyframes = {Key(0, 20, nothing)};
    ghost.tracks = {ghostTrack};

    gamedata::SequenceRecord tinted = Seq("tinted", 1, 1, 1, 20);
    gamedata::SequenceTrackRecord tintedTrack = track;
    tintedTrack.keyframes = {Key(0, 20, actor)};
    gamedata::SequenceTrackRecord blend;
    blend.model = "GMColourTrack", blend.name = "blend_multiply", blend.subType = 10;
    gamedata::SequenceKeyRecord grey;
    grey.colour = 0x7F7F7F7F;
    blend.keyframes = {Key(0, 20, grey)};
    tintedTrack.children = {blend};
    tinted.tracks = {tintedTrack};

    gamedata::SequenceRecord self = Seq("self", 1, 1, 1, 20);
    gamedata::SequenceKeyRecord itself;
    itself.index = 7;
    gamedata::SequenceTrackRecord nest;
    nest.model = "GMSequenceTrack", nest.name = "nest";
    nest.keyframes = {Key(0, 20, itself)};
    gamedata::SequenceTrackRecord selfActor = track;
    selfActor.keyframes = {Key(0, 20, actor)};
    self.tracks = {nest, nest, selfActor};

    // A clip mask whose mask and subject each hold a track driving o_actor.
    gamedata::SequenceRecord clipped = Seq("clipped", 1, 1, 1, 20);
    gamedata::SequenceTrackRecord clip, mask, subject;
    clip.model = "GMClipMaskTrack", mask.model = "GMClipMask_Mask", subject.model = "GMClipMask_Subject";
    mask.children = {selfActor};
    subject.children = {selfActor};
    clip.children = {mask, subject};
    clipped.tracks = {clip};
    return {half, loop, pingpong, once, actors, ghost, tinted, self, clipped};
}

// The families these tests call: layers, resources (the sequence built-ins) and instances.
void RegisterBuiltins()
{
    layersys::CLayerManager::RegisterBuiltins();
    Resource_RegisterFunctions(true);
    Game_RegisterFunctions();
}

class SequencePlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        gamedata::Writer w;
        gamedata::Gen8 header;
        header.windowWidth = 64, header.windowHeight = 48;
        header.roomOrder = {0};
        header.gameSpeed = 60;
        gamedata::WriteGen8(w, header);
        gamedata::ObjectRecord listener, actor;
        listener.name = "o_listener", actor.name = "o_actor";
        gamedata::WriteObjt(w, header.version, {listener, actor});
        gamedata::WriteSeqn(w, Sequences());
        std::vector<std::optional<gamedata::RoomRecord>> rooms(1, gamedata::RoomRecord{});
        gamedata::RoomLayerRecord layer;
        layer.name = "Instances", layer.id = 1, layer.depth = 0, layer.type = 2;
        rooms[0]->name = "r_seq", rooms[0]->width = 64, rooms[0]->height = 48, rooms[0]->speed = 60, rooms[0]->layers = {layer};
        gamedata::WriteRoom(w, rooms);
        image = w.Bytes();
        ASSERT_TRUE(d.LoadGame(image, nullptr, RegisterBuiltins)) << GameFile_Error();
        d.On(kListener, EV_OTHER, 76, [this](CInstance* self) {
            const int32_t map = g_World.builtins.global.eventData;
            heard.push_back(std::to_string(self->id) + ":" + Test_MapString(map, "message") + "@" +
                            std::to_string(static_cast<int>(Test_MapReal(map, "element_id"))));
            maps.push_back(map);
            if (spawnOnMessage) {
                spawnOnMessage = false;
                spawned = NewInstance(kListener);
            }
        });
        d.Start();
    }
    void TearDown() override { GC_FullCollect(); }

    // A new element of the named sequence on the instance layer; its id.
    static double Create(const char* sequence) { return Num("layer_sequence_create", {S("Instances"), N(0), N(0), S(sequence)}); }
    static double Head(double e) { return Num("layer_sequence_get_headpos", {N(e)}); }
    static CSequenceInstance* Instance(double e)
    {
        const Value v = Test_Call("layer_sequence_get_instance", {N(e)});
        return v.v.kind == KIND_OBJECT ? static_cast<CSequenceInstance*>(v.v.obj) : nullptr;
    }
    // The live instances of o_actor.
    static std::vector<CInstance*> Actors()
    {
        std::vector<CInstance*> out;
        for (int32_t id = 100000; id < 100100; ++id)
            if (CInstance* i = Instance_FindById(id); i && i->objectIndex == kActor && !(i->instanceFlags & INSTANCE_FLAG_REMOVED))
                out.push_back(i);
        return out;
    }

    std::vector<uint8_t> image;
    FrameDriver d{false, GRDeviceBackend::kNull, 64, 48};
    std::vector<std::string> heard;
    std::vector<int32_t> maps;
    bool spawnOnMessage = false;
    int32_t spawned = -1;
};

TEST_F(SequencePlay, HeadsAdvanceBySpeedAndWrapByLoopMode)
{
    const double half = Create("half");
    ASSERT_GE(half, 0);
    EXPECT_EQ(Head(half), 0);
    d.Run(1);
    EXPECT_FLOAT_EQ(Head(half), 0.5f) << "30 frames a second at 60 steps a second";
    Num("layer_sequence_headpos", {N(half), N(10)});
    Num("layer_sequence_speedscale", {N(half), N(-1)});
    d.Run(1);
    EXPECT_FLOAT_EQ(Head(half), 9.5f) << "speed scale -1 goes back";
    Num("layer_sequence_headpos", {N(half), N(-5)});
    EXPECT_EQ(Head(half), 0);

    const double once = Create("once"), loop = Create("loop"), pingpong = Create("pingpong");
    Num("layer_sequence_headpos", {N(once), N(9.5)});
    Num("layer_sequence_headpos", {N(loop), N(9.5)});
    Num("layer_sequence_headpos", {N(pingpong), N(9.5)});
    d.Run(1);
    EXPECT_FLOAT_EQ(Head(once), 10);
    EXPECT_EQ(Num("layer_sequence_is_finished", {N(once)}), 1);
    EXPECT_FLOAT_EQ(Head(loop), 0.5f);
    EXPECT_TRUE(Instance(loop)->wrappedThisStep);
    EXPECT_FLOAT_EQ(Head(pingpong), 1.5f) << "9.5 + 12 reflects twice";
    EXPECT_EQ(Num("layer_sequence_get_headdir", {N(pingpong)}), 1);
    ASSERT_EQ(heard.size(), 0u) << "no listener yet";

    // Finished: the head stays; play restarts it at 0.
    d.Run(1);
    EXPECT_FLOAT_EQ(Head(once), 10);
    Num("layer_sequence_play", {N(once)});
    EXPECT_EQ(Head(once), 0);
    EXPECT_EQ(Num("layer_sequence_is_finished", {N(once)}), 0);

    // Pause holds the head.
    Num("layer_sequence_pause", {N(half)});
    const double held = Head(half);
    d.Run(2);
    EXPECT_EQ(Head(half), held);
    EXPECT_EQ(Num("layer_sequence_is_paused", {N(half)}), 1);
}

TEST_F(SequencePlay, MessageKeysBecomeBroadcastMessageEvents)
{
    const int32_t a = NewInstance(kListener);
    const int32_t b = NewInstance(kListener);
    const double first = Create("loop"), second = Create("loop");
    Num("layer_sequence_headpos", {N(first), N(9.5)});
    Num("layer_sequence_headpos", {N(second), N(9.5)});
    spawnOnMessage = true;  // the listener made by the first message's handler misses that message only
    d.Run(1);
    const std::string e1 = std::to_string(static_cast<int>(first)), e2 = std::to_string(static_cast<int>(second));
    const std::string ia = std::to_string(a), ib = std::to_string(b), ic = std::to_string(spawned);
    EXPECT_EQ(heard, (std::vector<std::string>{ia + ":first@" + e1, ib + ":first@" + e1, ia + ":second@" + e1, ib + ":second@" + e1,
                                               ic + ":second@" + e1, ia + ":first@" + e2, ib + ":first@" + e2, ic + ":first@" + e2,
                                               ia + ":second@" + e2, ib + ":second@" + e2, ic + ":second@" + e2}));
    EXPECT_EQ(maps[0], maps[1]) << "one map per message";
    EXPECT_EQ(g_World.builtins.global.eventData, -1);

    // Paused sequences raise no events.
    Num("layer_sequence_pause", {N(first)});
    Num("layer_sequence_pause", {N(second)});
    Num("layer_sequence_headpos", {N(first), N(9.5)});
    heard.clear();
    d.Run(2);
    EXPECT_TRUE(heard.empty());
}

TEST_F(SequencePlay, InstanceTracksMakeAndDriveTheirInstances)
{
    const double e = Create("actors");
    d.Run(1);
    std::vector<CInstance*> actors = Actors();
    ASSERT_EQ(actors.size(), 2u) << "one instance per keyframe";
    for (CInstance* x : actors) {
        EXPECT_TRUE(x->instanceFlags & INSTANCE_FLAG_SEQUENCE_CREATED);
        EXPECT_TRUE(x->instanceFlags & INSTANCE_FLAG_IN_SEQUENCE);
        EXPECT_EQ(x->sequence_instance, Instance(e));
    }
    EXPECT_TRUE(actors[0]->instanceFlags & INSTANCE_FLAG_VISIBLE) << "the current key's instance shows";
    EXPECT_FALSE(actors[1]->instanceFlags & INSTANCE_FLAG_VISIBLE);

    // A mirrored element: scale -1 turns into image_xscale -1 and image_angle -360.
    Num("layer_sequence_xscale", {N(e), N(-1)});
    Num("layer_sequence_x", {N(e), N(12)});
    Num("layer_sequence_angle", {N(e), N(0)});  // marks the rotation as changed
    d.Run(1);
    EXPECT_FLOAT_EQ(actors[0]->image_xscale, -1);
    EXPECT_FLOAT_EQ(actors[0]->image_angle, -360);
    EXPECT_FLOAT_EQ(actors[0]->x, 12);

    // Pausing lets them go until the next evaluation after playing again.
    Num("layer_sequence_pause", {N(e)});
    EXPECT_FALSE(actors[0]->instanceFlags & INSTANCE_FLAG_IN_SEQUENCE);
    Num("layer_sequence_play", {N(e)});
    d.Run(1);
    EXPECT_TRUE(actors[0]->instanceFlags & INSTANCE_FLAG_IN_SEQUENCE);

    // Destroying the element destroys the owned instances.
    Num("layer_sequence_destroy", {N(e)});
    EXPECT_TRUE(Actors().empty());
}

TEST_F(SequencePlay, OverridesAndMissingObjects)
{
    const int32_t mine = NewInstance(kActor);
    const double e = Create("tinted");
    d.Run(1);
    ASSERT_EQ(Actors().size(), 2u);
    CSequenceInstance* inst = Instance(e);
    const Value seq = Value::Of(KIND_OBJECT, reinterpret_cast<int64_t>(inst));
    Test_Call("sequence_instance_override_object", {seq, N(kActor), N(mine)});
    ASSERT_EQ(Actors().size(), 1u) << "the made instance is destroyed";
    d.Run(1);
    CInstance* given = Instance_FindById(mine);
    ASSERT_NE(given, nullptr);
    EXPECT_TRUE(given->instanceFlags & INSTANCE_FLAG_IN_SEQUENCE);
    EXPECT_EQ(given->image_blend, 0x7F7F7Fu) << "a half-grey blend track";
    EXPECT_NEAR(given->image_alpha, 0.5, 0.01);
    Num("layer_sequence_destroy", {N(e)});
    ASSERT_NE(Instance_FindById(mine), nullptr) << "a given instance is let go, not destroyed";
    EXPECT_FALSE(given->instanceFlags & INSTANCE_FLAG_IN_SEQUENCE);
    EXPECT_EQ(given->sequence_instance, nullptr);

    ErrorScope errors(false);
    Create("ghost");
    d.Run(1);
    EXPECT_NE(errors.shown().find("Creating instance for non-existing object: 77"), std::string::npos) << errors.shown();
}

// The objects a sequence's instance tracks name, each once; the element that plays an instance;
// an override of something that is not a sequence instance.
TEST_F(SequencePlay, ObjectsElementsAndOverrideChecks)
{
    EXPECT_EQ(Test_Text(Test_Call("sequence_get_objects", {S("actors")})), "[ 1 ]") << "two keyframes of one object";
    EXPECT_EQ(Test_Text(Test_Call("sequence_get_objects", {S("ghost")})), "[ 77 ]");
    EXPECT_EQ(Test_Call("sequence_get_objects", {S("half")})->arr->length, 0);
    const double e = Create("actors");
    d.Run(1);
    // The hook behind the instance's "elementID" (the struct prototypes keep the variable ids of the
    // first game a test process loads, so the property is read in the anim tests).
    EXPECT_EQ(SequenceInstance_Hooks().elementId(Instance(e)), e);
    Test_ExpectReports({
        {"sequence_instance_override_object", {N(e), N(kActor), N(0)},
         "sequence_instance_override_object() - specified sequence instance is not valid"},
        {"sequence_get_objects", {}, "sequence_get_objects() - wrong number of arguments"},
    });
    Num("layer_sequence_destroy", {N(e)});
}

TEST_F(SequencePlay, ASequenceThatContainsItselfIsRefusedWithAMessage)
{
    ConsoleCapture output{OutputConsole};
    EXPECT_EQ(Test_Text(Test_Call("sequence_get_objects", {S("self")})), "[ 1 ]");
    const double e = Create("self");
    d.Run(3);
    EXPECT_EQ(Actors().size(), 1u) << "one owned instance, not one for each way round the cycle";
    ASSERT_NE(Instance(e), nullptr);
    EXPECT_EQ(Instance(e)->nodeCount, 3) << "the sequence's own three tracks, nothing nested";
    const std::string message = "Sequence \"self\" contains itself through its sequence tracks; the inner copy is left out\n";
    EXPECT_EQ(output.text(), message) << "said once";
    Num("layer_sequence_destroy", {N(e)});
}

// A clip mask whose `mask` and `subject` a script has set (here to its own two children): the
// instances their tracks make are those that evaluation finds and moves, one per key, for the walk
// puts the mask and the subject track on each key's path as evaluation and drawing do.
TEST_F(SequencePlay, AClipMasksScriptSetMaskAndSubjectLeadToTheirInstances)
{
    constexpr int32_t kClipped = 8;
    auto* clip = static_cast<CSequenceClipMaskTrack*>(SequenceManager::GetSequence(kClipped)->firstTrack);
    ASSERT_EQ(clip->type, TRACK_CLIPMASK);
    // What the script's `clip.mask = ...` and `clip.subject = ...` do, with its two children.
    for (CSequenceBaseTrack* t = clip->firstChild; t; t = t->next) {
        if (t->type == TRACK_CLIPMASK_MASK) clip->mask = static_cast<CSequenceClipMask_MaskTrack*>(t);
        if (t->type == TRACK_CLIPMASK_SUBJECT) clip->subject = static_cast<CSequenceClipMask_SubjectTrack*>(t);
    }
    ASSERT_TRUE(clip->mask && clip->subject);
    GC_WriteBarrier(clip, clip->mask);
    GC_WriteBarrier(clip, clip->subject);
    const double e = Create("clipped");
    Num("layer_sequence_x", {N(e), N(12)});
    d.Run(2);
    const std::vector<CInstance*> actors = Actors();
    EXPECT_EQ(actors.size(), 2u) << "one instance for the mask's key and one for the subject's";
    for (CInstance* x : actors) {
        EXPECT_EQ(x->sequence_instance, Instance(e));
        EXPECT_FLOAT_EQ(x->x, 12) << "moved by the evaluation, which found it";
    }
    Num("layer_sequence_destroy", {N(e)});
    EXPECT_TRUE(Actors().empty());
    clip->mask = nullptr;
    clip->subject = nullptr;
}

// A room whose asset layer holds a sequence element at (20, 16) showing an 8 x 8 blue sprite with
// its origin in the middle, drawn on the offscreen GPU.
TEST(SequenceDraw, AnElementDrawsItsSpriteAtTheElement)
{
    constexpr uint32_t kBlue = 0xFFFF0000;
    std::vector<uint8_t> image;
    FrameDriver d{false, GRDeviceBackend::kOffscreen, 64, 48};
    gamedata::Writer w;
    gamedata::PixelPages pages;
    gamedata::Gen8 header;
    header.windowWidth = 64, header.windowHeight = 48;
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::WriteSprites(w, {pages.Sprite(w, "spr_blue", {gamedata::SolidImage(8, 8, kBlue)}, 4, 4)});
    gamedata::SequenceRecord show = Seq("show", 1, 30, 0, 60);
    gamedata::SequenceKeyRecord sprite;
    sprite.index = 0;
    gamedata::SequenceTrackRecord graphic;
    graphic.model = "GMGraphicTrack", graphic.name = "spr_blue";
    graphic.keyframes = {Key(0, 60, sprite)};
    show.tracks = {graphic};
    gamedata::WriteSeqn(w, {show});
    gamedata::RoomRecord room;
    room.name = "r_show", room.width = 64, room.height = 48;
    gamedata::RoomLayerRecord assets;
    assets.name = "Assets", assets.id = 1, assets.type = 3;
    gamedata::LayerSequenceRecord element;
    element.name = "show", element.sequence = 0, element.x = 20, element.y = 16;
    assets.sequences = {element};
    room.layers = {assets};
    gamedata::WriteRoom(w, {room});
    pages.Write(w);
    image = w.Bytes();
    ASSERT_TRUE(d.LoadGame(image)) << GameFile_Error();
    if (!GR_Device() || GR_Device()->Kind() != GpuBackendKind::kGlOffscreen) GTEST_SKIP() << "no offscreen GPU";
    d.Start();
    ASSERT_EQ(d.Run(2), 2);
    EXPECT_EQ(d.FramePixel(20, 16), kBlue);
    EXPECT_EQ(d.FramePixel(16, 12), kBlue) << "the sprite's top left corner";
    EXPECT_EQ(d.FramePixel(23, 19), kBlue);
    EXPECT_NE(d.FramePixel(24, 16), kBlue);
    EXPECT_NE(d.FramePixel(12, 16), kBlue);
}

}  // namespace sequence_play_test
