// Sample games built with the writer: fuzzing seeds, fixtures and the load benchmark's game.
#include "gamedata/samples.h"

#include "gamedata/acrv.h"
#include "gamedata/code.h"
#include "gamedata/embi.h"
#include "gamedata/font.h"
#include "gamedata/gen8.h"
#include "gamedata/lang.h"
#include "gamedata/objt.h"
#include "gamedata/optn.h"
#include "gamedata/path.h"
#include "gamedata/seqn.h"
#include "gamedata/shdr.h"
#include "gamedata/sond.h"
#include "gamedata/sprt.h"
#include "gamedata/tables.h"
#include "gamedata/tags.h"
#include "gamedata/tmln.h"

namespace gamedata {

// LargeGame gives each name a function entry at the same index and picks entries by remainder with
// the count below, so the two must change together.
const char* const kSampleBuiltins[] = {"show_debug_message", "draw_text", "instance_create_depth"};
const int kSampleBuiltinCount = 3;

namespace {

// A code entry of `words` instruction words whose top bytes carry the given bits.
CodeEntry Entry(const std::string& name, size_t words, uint8_t top)
{
    CodeEntry e;
    e.name = name;
    e.bytecode.assign(words * 4, 0);
    // Words are little-endian, so the top byte of word i is byte i * 4 + 3. With 16 words and top
    // 0x20 the code is 64 bytes, and bytes 3, 7 and so on up to 63 hold 0x20.
    for (size_t i = 0; i < words; ++i) e.bytecode[i * 4 + 3] = top;
    e.localCount = 1;
    e.argumentCount = 2;
    return e;
}

// Builds one small game chunk by chunk in a single writer. The version goes into the header,
// decides whether spr_b is extended, and is handed to the font, object and code writers. Indexes
// such as parent 0 or script code 1 refer to positions in the lists given here, so reordering a
// list means updating its users.
std::vector<uint8_t> Sample(uint8_t version)
{
    Writer w;
    Gen8 h;
    h.version = version;
    h.gameName = "sample";
    h.projectName = "Sample";
    h.displayName = "Sample Game";
    h.roomOrder = {0, 1};
    WriteGen8(w, h);
    Optn o;
    o.flags = 0x3FFF;
    o.constants = {{"@@DrawColour", "4294967295"}, {"VersionMajor", "1"}};
    WriteOptn(w, o);
    Lang lang;
    lang.entryNames = {"hello", "bye"};
    lang.languages = {{"English", "en", {"Hello", "Bye"}}, {"Chinese", "zh", {"Ni hao", "Zai jian"}}};
    WriteLang(w, lang);
    ExtensionPackage pkg{true, "ext", "sample_ext", "1.0", "", {}, {{"flag", "VHJ1ZQ==", 0}}};
    pkg.files = {{"sample.so", "", "", 1, {{"ext_call", 0, 1, 2, "ExtCall", {2, 1}}}}};
    WriteExtensions(w, {pkg});
    WriteAgrp(w, {"audiogroup_default"});
    // The empty middle entry keeps snd_b at index 2, so the sample also covers a gap in the list.
    WriteSond(w, {SoundRecord{"snd_a", 101, "", 0.5f, 0, 0}, std::nullopt, SoundRecord{"snd_b", 100, "snd_b.ogg", 1, 0, 1}});
    WriteAudo(w, {WaveImage(ClickSamples(16), 1, 22050), std::nullopt});
    // Sprites and the font refer to texture pages that are written much later, so the labels are
    // made first and placed by WriteTexturePagesAt below.
    const Label pageA = w.NewLabel(), pageB = w.NewLabel();
    SpriteRecord sprA, sprB;
    sprA.name = "spr_a", sprA.width = sprA.height = 8, sprA.bboxRight = sprA.bboxBottom = 7, sprA.frames = {pageA};
    // Eight bytes with all bits set cover the 8 by 8 sprite at one bit per pixel, matching the
    // bounding box that ends at 7.
    sprA.masks = {std::vector<uint8_t>(8, 0xFF)};
    // The extended form is used from version 15 on, so of the two sample games only version 17 has
    // it. Both frames share one page label.
    sprB.name = "spr_b", sprB.width = sprB.height = 4, sprB.extended = version >= 15, sprB.frames = {pageB, pageB};
    WriteSprites(w, {sprA, std::nullopt, sprB});
    WriteAssetList(w, "BGND", {"bg_a"});
    WritePath(w, {PathRecord{"path_a", 0, 0, 4, {{0, 0, 100}, {10, 0, 100}}, {}}});
    WriteScripts(w, {{"mvl_Script_a", 0}, {"", 0}, {"mvl_Script_b", 1}});
    WriteCodeIndexList(w, "GLOB", {0});
    WriteCodeIndexList(w, "GMEN", {1});
    ShaderRecord sdf;
    sdf.name = "__qz_sdf_shader";
    sdf.vertex.code = "void main() { gl_Position = vec4(0.0); }";
    sdf.vertex.inputs = {{"POSITION", 0}};
    sdf.pixel.code = "out vec4 c; void main() { c = vec4(1.0); }";
    sdf.pixel.buffers = {{"Params", 0, 16}};
    sdf.pixel.uniforms = {{"gm_Scale", 0, 0, 16, 3, 4, 1, 0}};
    sdf.pixel.samplers = {{"gm_BaseTexture", 0}};
    ShaderRecord broken;
    broken.name = "sh_broken";
    broken.error = "ERROR: 0:1: syntax error";
    WriteShaders(w, {sdf, broken});
    FontRecord font;
    font.name = "fnt_a", font.faceName = "Sample Sans", font.sheet = pageA;
    font.glyphs = {{'A', 0, 0, 4, 6, 5, 0, {}}, {'B', 4, 0, 4, 6, 5, 0, {{'A', -1}}}};
    WriteFonts(w, {font}, version);
    TimelineRecord timeline;
    timeline.name = "tl_a";
    timeline.moments = {{0, {1}}, {30, {}}};
    WriteTmln(w, {timeline});
    WriteTags(w, {{"sample", "boss"}, {{0, 0, {"sample"}}, {3, 1, {"boss", "sample"}}}});
    ObjectRecord objA, objB;
    objA.name = "o_a";
    objA.events = {{0, 0, {0}}, {3, 0, {1}}};
    objB.name = "o_b";
    objB.parent = 0;
    WriteObjt(w, version, {objA, objB});
    WriteAssetList(w, "ROOM", {"r_a", "r_b"});
    WriteFeatures(w, {"feature"});
    std::vector<Label> pages;
    // The order must match the page records in the next call: pageA gets the 8 by 8 record and
    // pageB the 4 by 4 one, the sizes of the sprites that use them.
    pages = {pageA, pageB};
    WriteTexturePagesAt(w, {{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}, {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 1}}, pages);
    WriteEmbeddedImages(w, {{"fallbacktexture", pages[0]}});
    w.AddChunk("NINE").U32(0);
    // The code goes first because its layout is needed by the variable and function chunks, which
    // refer to places inside these entries.
    CodeLayout code = WriteCode(w, version, {Entry("mvl_Script_a", 16, 0x20), Entry("mvl_Script_b", 12, 0x20)});
    // An occurrence is a code entry index and a byte offset in that entry. Entry 0 has 64 bytes
    // and entry 1 has 48, so offsets must stay below those. Variables take 0, 16 and 40 in entry 0
    // and 8 and 24 in entry 1; the functions below take 48 and 56, and 32, so no place is used
    // twice.
    WriteVari(w, code, {2, 3, 1, {{"hp", -1, 0, {{0, 0}, {0, 16}, {1, 8}}}, {"score", -5, 0, {{1, 24}}}, {"speed_x", -1, 0, {{0, 40}}}}});
    WriteFunc(w, code, {{{"draw_text", {{0, 48}, {1, 32}}}, {"show_debug_message", {{0, 56}}}}, {{"mvl_Script_a", {"i"}}}});
    // The first texture is just eight bytes starting like a PNG file and the second has no data,
    // so neither can be decoded as an image.
    WriteTextures(w, {{0, 0, 8, 8, 0, {0x89, 'P', 'N', 'G', 0, 0, 0, 0}}, {1, 1, 4, 4, 0, {}}});
    return w.Bytes();
}

std::vector<std::optional<AnimCurveRecord>> SampleCurves()
{
    AnimCurveRecord curve;
    curve.name = "ac_sample";
    curve.channels = {{"linear", 0, 16, {{0, 0}, {0.5f, 4}, {1, 1}}},
                      {"catmull", 1, 8, {{0, -3}, {0.3f, 12}, {1, 2}}},
                      {"bezier", 2, 4, {{0, 0, 0, 0, 0.2f, 1}, {1, 5, -0.2f, -1}}}};
    // Besides the full curve, the list has a gap at index 1 and a curve without channels at index
    // 2.
    return {curve, std::nullopt, AnimCurveRecord{"ac_empty", {}}};
}

SequenceRecord SampleSequence()
{
    SequenceKeyRecord key;
    // One key fills fields for several track kinds at once. WriteKey picks those its track kind
    // uses, so the same key serves all the tracks built below.
    key.channel = 0, key.index = 1, key.value = 0.5f, key.curveIndex = 0, key.text = "text", key.boolWord = 1;
    SequenceKeyRecord embedded = key;
    embedded.channel = 1;
    // The curve index stays 0 beside the embedded curve; both are written, but only for real and
    // colour tracks.
    embedded.embeddedCurve = AnimCurveRecord{"", {{"x", 2, 4, {{0, 1}, {1, 2}}}}};
    SequenceRecord s;
    s.name = "seq_sample";
    s.loopmode = 1;
    s.length = 30;
    SequenceKeyframeRecord message;
    // Just below the sequence length of 30, though it rounds to 30.
    message.frame = 29.9999f;
    SequenceKeyRecord events;
    events.events = {"go", ""};
    message.channels = {events};
    s.messages = {message};
    SequenceKeyframeRecord moment;
    moment.frame = 3;
    SequenceKeyRecord call;
    call.function = "seq_sample_event";
    moment.channels = {call};
    s.moments = {moment};
    s.eventFunctions = {{4, "seq_sample_event"}, {-1, "seq_sample_event"}};
    SequenceTrackRecord group;
    group.model = "GMGroupTrack";
    group.name = "group";
    group.tags = {{1, 0}, {2, 0}};
    // The second owned curve has another kind, so only its text is written and no curve follows.
    group.ownedCurves = {{"MVAnimCurve", SampleCurves()[0].value()}, {"other", {}}};
    int32_t frame = 0;
    for (const char* model : {"GMGraphicTrack", "GMAudioTrack", "GMRealTrack", "GMColourTrack", "GMBoolTrack", "GMStringTrack",
                              "GMSequenceTrack", "GMSpriteFramesTrack", "GMInstanceTrack", "GMTextTrack", "GMParticleTrack"}) {
        SequenceTrackRecord t;
        t.model = model;
        t.name = model + 2;
        SequenceKeyframeRecord k;
        // Each model starts one frame after the one before: GMRealTrack, the third, has its
        // keyframes at 2 and, stretched, at 12.
        k.frame = static_cast<float>(frame++);
        k.length = 4;
        k.channels = {key, embedded};
        SequenceKeyframeRecord stretched = k;
        stretched.frame += 10;
        stretched.stretch = true;
        t.keyframes = {k, stretched};
        group.children.push_back(t);
    }
    SequenceTrackRecord linked;
    linked.model = "GMGraphicTrack";
    linked.tags = {{0, 1}};
    SequenceTrackRecord clip;
    clip.model = "GMClipMaskTrack";
    SequenceTrackRecord mask, subject;
    mask.model = "GMClipMask_Mask";
    subject.model = "GMClipMask_Subject";
    // Neither child's model names a kind with keys, so both are written without a keyframe part.
    clip.children = {mask, subject};
    s.tracks = {group, linked, clip};
    return s;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> SequenceSamples()
{
    Writer curves;
    WriteAcrv(curves, SampleCurves());
    Writer sequences;
    WriteAcrv(sequences, SampleCurves());
    // The curves chunk comes along so that curve index 0 in the keys has a curve to refer to. The
    // empty entry gets offset 0, while the default SequenceRecord still gets a full record.
    WriteSeqn(sequences, {SampleSequence(), std::nullopt, SequenceRecord{}});
    return {{"curves.win", curves.Bytes()}, {"sequences.win", sequences.Bytes()}};
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleGames()
{
    return {{"sample_v17.win", Sample(17)}, {"sample_v14.win", Sample(14)}};
}

std::vector<uint8_t> OneRoomGame()
{
    Writer w;
    Gen8 h;
    h.gameName = "one_room";
    h.windowWidth = 960;
    h.windowHeight = 720;
    h.roomOrder = {0};
    WriteGen8(w, h);
    WriteAssetList(w, "ROOM", {"r_first"});
    return w.Bytes();
}

std::vector<uint8_t> LargeGame(size_t bytes)
{
    // Per unit of 64 bytes of code: one entry of 16 words, one variable used twice in it and one
    // distinct name; functions are shared. Roughly 155 bytes of file per unit with its strings.
    const size_t units = bytes / 155 + 1;
    Writer w;
    Gen8 h;
    h.roomOrder = {0};
    WriteGen8(w, h);
    WriteAssetList(w, "ROOM", {"r_a"});
    std::vector<CodeEntry> entries;
    entries.reserve(units);
    for (size_t i = 0; i < units; ++i) entries.push_back(Entry("mvl_Script_s" + std::to_string(i), 16, 0x20));
    CodeLayout code = WriteCode(w, 17, entries);
    Vari vari{16, static_cast<uint32_t>(units), 4, {}};
    vari.variables.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        const uint32_t e = static_cast<uint32_t>(i);
        // Entry e is 64 bytes long. Its variable takes offsets 0 and 16, leaving 32 and 48 to the
        // function calls added below.
        vari.variables.push_back({"var_" + std::to_string(i), -1, 0, {{e, 0}, {e, 16}}});
    }
    WriteVari(w, code, vari);
    Func func;
    // All function entries must exist before the next loop, which adds occurrences to them by
    // index.
    for (int f = 0; f < kSampleBuiltinCount; ++f) func.functions.push_back({kSampleBuiltins[f], {}});
    for (size_t i = 0; i < units; ++i) {
        const uint32_t e = static_cast<uint32_t>(i);
        // Neighbouring units rotate through the names: unit 4 calls index 1 at offset 32 and index
        // 2 at offset 48.
        func.functions[i % kSampleBuiltinCount].occurrences.push_back({e, 32});
        func.functions[(i + 1) % kSampleBuiltinCount].occurrences.push_back({e, 48});
    }
    WriteFunc(w, code, func);
    return w.Bytes();
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> FuzzSeeds()
{
    auto seeds = SampleGames();
    // Gives five sizes, 4096, 16384, 65536, 262144 and 1048576, the last being equal to the limit
    // and so included.
    for (size_t size = 4096; size <= kFuzzMaxLength; size *= 4) {
        std::vector<uint8_t> bytes = LargeGame(size);
        // The writer lands near the size asked for; trimmed requests keep the largest within the limit.
        for (size_t ask = size; bytes.size() > kFuzzMaxLength; ask -= ask / 16) bytes = LargeGame(ask);
        // The name carries the size step, not the real length, which may differ after trimming.
        seeds.emplace_back("large_" + std::to_string(size / 1024) + "k.win", std::move(bytes));
    }
    return seeds;
}

}  // namespace gamedata
