// Sequence elements drawn on the offscreen GPU: one track of each kind (graphic, instance, nested
// sequence, text, particle, clip mask) played by layer_sequence_create lands where its position
// puts it; a sequence nested three deep composes its parents' transforms and colours; a clip mask
// cuts its subject to its mask; a graphic track's frame follows the head; a particle track's
// particles follow the track and end with the sequence instance; sequence_instance_exists.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "anim/sequence.h"
#include "core/gc.h"
#include "fx/particle.h"
#include "gamedata/font.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/particles.h"
#include "gamedata/room.h"
#include "gamedata/seqn.h"
#include "gamedata/sprt.h"
#include "gfx/gpu_device.h"
#include "shell/game_file.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "world/rooms/asset_builtins.h"
#include "world/rooms/game_builtins.h"
#include "world/layers/layer.h"

namespace sequence_draw_test {

using gamedata::SequenceKeyframeRecord;
using gamedata::SequenceKeyRecord;
using gamedata::SequenceRecord;
using gamedata::SequenceTrackRecord;

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kCyan = 0xFFFFFF00,
                   kMagenta = 0xFFFF00FF;
constexpr int32_t kW = 96, kH = 64;
// Sprites, objects, sequences and the particle asset by index.
enum : int32_t { kSprRed, kSprGreen, kSprBlue, kSprCyan, kSprMask, kSprDot, kSprFrames };
enum : int32_t { kSeqAll, kSeqInner, kSeqDeep, kSeqMiddle, kSeqCore, kSeqSparks, kSeqFrames };
// The eight frames of spr_frames, each a colour of its own.
constexpr uint32_t kFrameColours[] = {kRed, kGreen, kBlue, kCyan, kMagenta, kWhite, 0xFF00FFFF, 0xFF808080};

Value N(double x) { return Value::Real(x); }
Value S(const char* text) { return Value::Str(text); }

SequenceKeyframeRecord Key(float frame, std::vector<SequenceKeyRecord> channels, float length = 60)
{
    SequenceKeyframeRecord k;
    k.frame = frame, k.length = length, k.channels = std::move(channels);
    return k;
}
SequenceKeyRecord Ref(int32_t index)
{
    SequenceKeyRecord v;
    v.index = index;
    return v;
}
// A real parameter track ("position", "scale") with one keyframe per (frame, x, y).
SequenceTrackRecord Param(const char* name, int32_t subType, std::vector<std::array<float, 3>> keys)
{
    SequenceTrackRecord t;
    t.model = "GMRealTrack", t.name = name, t.subType = subType;
    for (auto [frame, x, y] : keys) {
        SequenceKeyRecord a, b;
        a.channel = 0, a.value = x;
        b.channel = 1, b.value = y;
        t.keyframes.push_back(Key(frame, {a, b}, 1));
        t.keyframes.back().stretch = true;
    }
    return t;
}
SequenceTrackRecord At(float x, float y) { return Param("position", 14, {{0, x, y}}); }
// A track of a kind with one key over the whole sequence, placed at (x, y).
SequenceTrackRecord Track(const char* model, SequenceKeyRecord value, float x, float y)
{
    SequenceTrackRecord t;
    t.model = model, t.name = model;
    t.keyframes = {Key(0, {value})};
    t.children = {At(x, y)};
    return t;
}
SequenceRecord Seq(const char* name, std::vector<SequenceTrackRecord> tracks)
{
    SequenceRecord s;
    s.name = name, s.loopmode = 1, s.playbackSpeed = 60, s.length = 60;
    s.tracks = std::move(tracks);
    return s;
}

// "all": one track of each kind, each in its own cell; "deep" > "middle" > "core": three levels
// of nested sequences; "sparks": a particle track that jumps from (16, 24) to (64, 24) at frame 30;
// "frames": a graphic track whose sprite plays at its own speed.
std::vector<std::optional<SequenceRecord>> Sequences()
{
    SequenceKeyRecord text;
    text.text = "#", text.index = 0;
    SequenceTrackRecord clip;
    clip.model = "GMClipMaskTrack";
    SequenceTrackRecord mask, subject;
    mask.model = "GMClipMask_Mask", subject.model = "GMClipMask_Subject";
    mask.children = {Track("GMGraphicTrack", Ref(kSprMask), 2, 2)};
    subject.children = {Track("GMGraphicTrack", Ref(kSprCyan), 0, 0)};
    clip.children = {mask, subject, At(8, 40)};
    // Two lines of boxes wrapped in a frame 8 high: the text overflows it and is cut to it.
    SequenceKeyRecord lines = text;
    lines.text = "#\n#", lines.wrap = 1;
    SequenceTrackRecord framed = Track("GMTextTrack", lines, 56, 40);
    framed.children.push_back(Param("frameSize", 20, {{0, 20, 8}}));
    const SequenceRecord all = Seq("all", {Track("GMGraphicTrack", Ref(kSprRed), 8, 8), Track("GMInstanceTrack", Ref(0), 24, 8),
                                           Track("GMSequenceTrack", Ref(kSeqInner), 40, 8), Track("GMTextTrack", text, 56, 8),
                                           Track("GMParticleTrack", Ref(0), 72, 12), clip, framed});
    const SequenceRecord inner = Seq("inner", {Track("GMGraphicTrack", Ref(kSprBlue), 0, 0)});

    SequenceTrackRecord half = Track("GMSequenceTrack", Ref(kSeqCore), 8, 4);
    half.children.push_back(Param("scale", 15, {{0, 2, 2}}));
    SequenceTrackRecord grey;
    grey.model = "GMColourTrack", grey.name = "blend_multiply", grey.subType = 10;
    SequenceKeyRecord greyValue;
    greyValue.colour = static_cast<int32_t>(0xFF7F7F7F);
    grey.keyframes = {Key(0, {greyValue})};
    half.children.push_back(grey);
    const SequenceRecord deep = Seq("deep", {Track("GMSequenceTrack", Ref(kSeqMiddle), 40, 24)});
    const SequenceRecord middle = Seq("middle", {half});
    const SequenceRecord core = Seq("core", {Track("GMGraphicTrack", Ref(kSprDot), 2, 2)});

    SequenceTrackRecord particles = Track("GMParticleTrack", Ref(0), 0, 0);
    particles.children = {Param("position", 14, {{0, 16, 24}, {30, 64, 24}})};
    const SequenceRecord sparks = Seq("sparks", {particles});

    // "frames": at 30 frames a second, spr_frames (8 frames at 10 a second) on a key from frame 10
    // for 20 frames, at (8, 8).
    SequenceTrackRecord shown = Track("GMGraphicTrack", Ref(kSprFrames), 8, 8);
    shown.keyframes = {Key(10, {Ref(kSprFrames)}, 20)};
    SequenceRecord frames = Seq("frames", {shown});
    frames.playbackSpeed = 30;
    return {all, inner, deep, middle, core, sparks, frames};
}

// The sheet font "fnt_box": '#' a solid 6 x 6 box.
gamedata::FontRecord BoxFont(gamedata::Writer& w, gamedata::PixelPages& pages)
{
    gamedata::FontRecord f;
    f.name = "fnt_box", f.faceName = "Box", f.size = -8, f.first = 32, f.charset = 1, f.antialiasByte = 3, f.last = 127;
    gamedata::FontGlyphRecord box;
    box.code = '#', box.x = 0, box.y = 0, box.width = 6, box.height = 6, box.shift = 7;
    f.glyphs = {box};
    f.sheet = pages.AddFrame(w, gamedata::SolidImage(6, 6, kWhite));
    return f;
}

// spr_frames: eight 8 x 8 frames, one colour each, played at 10 frames a second.
gamedata::SpriteRecord FramesSprite(gamedata::Writer& w, gamedata::PixelPages& pages)
{
    std::vector<gamedata::PixelImage> frames;
    for (uint32_t colour : kFrameColours) frames.push_back(gamedata::SolidImage(8, 8, colour));
    gamedata::SpriteRecord sprite = pages.Sprite(w, "spr_frames", frames);
    sprite.playbackSpeed = 10, sprite.playbackSpeedType = 0;
    return sprite;
}

class SequenceDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        gamedata::Writer w;
        gamedata::PixelPages pages;
        gamedata::Gen8 header;
        header.windowWidth = kW, header.windowHeight = kH;
        header.roomOrder = {0};
        header.gameSpeed = 60;
        gamedata::WriteGen8(w, header);
        gamedata::WriteSprites(w, {pages.Sprite(w, "spr_red", {gamedata::SolidImage(8, 8, kRed)}),
                                   pages.Sprite(w, "spr_green", {gamedata::SolidImage(8, 8, kGreen)}),
                                   pages.Sprite(w, "spr_blue", {gamedata::SolidImage(8, 8, kBlue)}),
                                   pages.Sprite(w, "spr_cyan", {gamedata::SolidImage(8, 8, kCyan)}),
                                   pages.Sprite(w, "spr_mask", {gamedata::SolidImage(4, 4, kWhite)}),
                                   pages.Sprite(w, "spr_dot", {gamedata::SolidImage(4, 4, kRed)}), FramesSprite(w, pages)});
        gamedata::WriteFonts(w, {BoxFont(w, pages)});
        gamedata::ObjectRecord square;
        square.name = "o_square", square.sprite = kSprGreen;
        gamedata::WriteObjt(w, header.version, {square});
        // A burst of one 8 x 8 magenta square (the square shape at an eighth of its size) that lives
        // for 1000 steps.
        gamedata::ParticleEmitterRecord spark;
        spark.name = "spark", spark.mode = 1, spark.number = 1, spark.ptShape = 2;
        spark.size[0] = spark.size[1] = 0.125f;
        spark.lifeMin = spark.lifeMax = 1000;
        for (uint32_t& c : spark.colours) c = kMagenta;
        gamedata::WriteParticleEmitters(w, {spark});
        gamedata::ParticleSystemRecord system;
        system.name = "ps_spark", system.emitters = {0};
        gamedata::WriteParticleSystems(w, {system});
        gamedata::WriteSeqn(w, Sequences());
        gamedata::RoomRecord room;
        room.name = "r_show", room.width = kW, room.height = kH;
        gamedata::RoomLayerRecord assets, background;
        assets.name = "Assets", assets.id = 1, assets.type = 3;
        background.name = "Background", background.id = 2, background.type = 1, background.depth = 100, background.bgColour = kBlack;
        room.layers = {assets, background};
        gamedata::WriteRoom(w, {room});
        pages.Write(w);
        image = w.Bytes();
        ASSERT_TRUE(d.LoadGame(image, nullptr, [] {
            layersys::CLayerManager::RegisterBuiltins();
            Resource_RegisterFunctions(true);
            Game_RegisterFunctions();
        })) << GameFile_Error();
        d.Start();
    }
    void TearDown() override { GC_FullCollect(); }

    static bool Offscreen() { return GR_Device() && GR_Device()->Kind() == GpuBackendKind::kGlOffscreen; }
    static double Create(const char* sequence) { return Test_Call("layer_sequence_create", {S("Assets"), N(0), N(0), S(sequence)}).v.real; }
    static CSequenceInstance* Instance(double element)
    {
        const Value v = Test_Call("layer_sequence_get_instance", {N(element)});
        return v.v.kind == KIND_OBJECT ? static_cast<CSequenceInstance*>(v.v.obj) : nullptr;
    }

    struct Spot {
        const char* what;
        int32_t x, y;
        uint32_t colour;
    };
    // Each spot within 1 of its colour in every channel.
    void Expect(const std::vector<Spot>& spots)
    {
        for (const Spot& s : spots) {
            const uint32_t got = d.FramePixel(s.x, s.y);
            bool near = true;
            for (int shift = 0; shift < 32; shift += 8)
                near = near && std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((s.colour >> shift) & 0xFF)) <= 1;
            EXPECT_TRUE(near) << s.what << " at (" << s.x << ", " << s.y << "): " << std::hex << got << " for " << s.colour;
        }
    }

    std::vector<uint8_t> image;
    FrameDriver d{false, GRDeviceBackend::kOffscreen, kW, kH};
};

TEST_F(SequenceDrawing, EveryTrackKindDrawsWhereItsTrackIs)
{
    ASSERT_GE(Create("all"), 0);
    ASSERT_EQ(d.Run(2), 2);
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU device";
    Expect({
        {"graphic track", 11, 11, kRed},
        {"instance track", 27, 11, kGreen},
        {"nested sequence", 43, 11, kBlue},
        {"text track (the box glyph below its line's top)", 59, 16, kWhite},
        {"particle track", 72, 12, kMagenta},
        {"clip mask: the subject inside the mask", 11, 43, kCyan},
        {"clip mask: the subject outside the mask", 9, 41, kBlack},
        {"clip mask: the subject outside the mask", 15, 47, kBlack},
        {"text in its frame", 59, 46, kWhite},
        {"text cut at the bottom of its frame", 59, 50, kBlack},
        {"between the cells", 20, 11, kBlack},
    });
}

TEST_F(SequenceDrawing, NestedSequencesComposeTheirParentsTransformsAndColours)
{
    // deep places middle at (40, 24); middle places core at (8, 4), twice the size, in grey; core's
    // 4 x 4 red dot sits at (2, 2): it covers (52, 32) to (60, 40), in half red (its edges blend
    // with the texture page around it, so the spots keep clear of them).
    ASSERT_GE(Create("deep"), 0);
    ASSERT_EQ(d.Run(2), 2);
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU device";
    constexpr uint32_t kHalfRed = 0xFF00007F;
    Expect({
        {"inside the dot, top left", 54, 34, kHalfRed},
        {"inside the dot, bottom right", 57, 37, kHalfRed},
        {"left of the dot", 50, 35, kBlack},
        {"right of the dot", 62, 35, kBlack},
        {"above the dot", 55, 30, kBlack},
        {"below the dot", 55, 42, kBlack},
    });
}

// A graphic key's frame follows the head through the key at the sprite's own speed: head 12 on the
// key from frame 10 is 2 sequence frames in, 2 x 10/30 sprite frames, frame 0; head 16 is frame 2.
TEST_F(SequenceDrawing, AGraphicTracksFrameIsChosenByTheHead)
{
    const double element = Create("frames");
    ASSERT_GE(element, 0);
    Test_Call("layer_sequence_pause", {N(element)});
    struct Case {
        double head;
        int32_t frame;
    } cases[] = {{12, 0}, {16, 2}, {10, 0}, {29.9, 6}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.head);
        Test_Call("layer_sequence_headpos", {N(element), N(k.head)});
        ASSERT_EQ(d.Run(1), 1);
        if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU device";
        Expect({{"the frame", 11, 11, kFrameColours[k.frame]}});
    }
}

// sequence_instance_exists: true while a sequence element of the room plays the sequence; a
// sequence that exists but that no element plays (one only nested in another) is false.
TEST_F(SequenceDrawing, ASequenceInstanceExistsWhileAnElementPlaysIt)
{
    const auto exists = [](int32_t sequence) { return Test_Call("sequence_instance_exists", {N(sequence)}); };
    const Value before = exists(kSeqAll);
    EXPECT_EQ(RValue_GetKind(&before.v), static_cast<uint32_t>(KIND_BOOL));
    EXPECT_FALSE(before.v.real);
    const double element = Create("all");
    ASSERT_EQ(d.Run(1), 1);
    EXPECT_TRUE(exists(kSeqAll).v.real);
    EXPECT_FALSE(exists(kSeqInner).v.real) << "played only inside all";
    EXPECT_FALSE(exists(99).v.real);
    Test_Call("layer_sequence_destroy", {N(element)});
    EXPECT_FALSE(exists(kSeqAll).v.real);
    Test_ExpectReports({{"sequence_instance_exists", {}, "sequence_instance_exists() - wrong number of arguments"},
                        {"sequence_instance_exists", {N(0), N(1)}, "sequence_instance_exists() - wrong number of arguments"}});
}

TEST_F(SequenceDrawing, ParticleTracksFollowTheTrackAndEndWithTheInstance)
{
    ConsoleCapture output(OutputConsole), errors(ErrorConsole);
    const double element = Create("sparks");
    ASSERT_EQ(d.Run(2), 2);
    CSequenceInstance* inst = Instance(element);
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(inst->trackParticleSystems.size(), 1u);
    const int32_t system = inst->trackParticleSystems.begin()->second;
    ASSERT_TRUE(ParticleSystem_Exists(system));
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 1);
    const bool pixels = Offscreen();
    if (pixels) Expect({{"the particle at the track", 16, 24, kMagenta}, {"nothing ahead", 64, 24, kBlack}});

    d.Run(30);  // the track jumps at frame 30
    if (pixels) Expect({{"the particle moved with the track", 64, 24, kMagenta}, {"nothing left behind", 16, 24, kBlack}});
    EXPECT_EQ(inst->trackParticleSystems.begin()->second, system) << "the same system all along";

    Test_Call("layer_sequence_destroy", {N(element)});
    EXPECT_FALSE(ParticleSystem_Exists(system));
    d.Run(1);
    if (pixels) Expect({{"gone with the instance", 64, 24, kBlack}});
    // The particle shape's texture is made in a format the device has (it was once made in none).
    EXPECT_EQ(output.text().find("function failed"), std::string::npos) << output.text();
    EXPECT_EQ(errors.text().find("no texture"), std::string::npos) << errors.text();
}

}  // namespace sequence_draw_test
