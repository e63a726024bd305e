// Effect descriptors read from JSON (parameters, defaults, options, malformed elements, bad text),
// the descriptors made up from a key, the "FEDS" chunk written by our writer, and the pool of
// temporary surfaces lent to filters.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "gamedata/feds.h"
#include "gfx/effect_descriptor.h"
#include "gfx/effect_surfaces.h"
#include "gfx/graphics_chunk.h"
#include "gfx/surface.h"
#include "script/builtins.h"
#include "support/console_capture.h"
#include "support/display_fixture.h"
#include "support/error_capture.h"

namespace effect_descriptor_test {

// Follows effect descriptors from JSON text to a lookup by key, then checks the surface pool that
// filters borrow from. Text is parsed straight into a record, a record is derived from a key
// alone, and a written chunk is walked and loaded into the shared map. Parse() returns the record
// by value; the test that must see what a failed parse leaves behind calls EffectDescriptor_Parse
// itself. The map and the pool outlive a single test, so the tests using them reset them at both
// ends.
EffectDescriptor Parse(const std::string& text)
{
    EffectDescriptor d;
    EffectDescriptor_Parse(text.data(), text.size(), &d);
    return d;
}

TEST(EffectDescriptors, ParametersDefaultsAndOptions)
{
    // Must be in place before Parse runs, because the complaint about the string element is
    // printed during the parse.
    ConsoleCapture debug(OutputConsole);
    const EffectDescriptor d = Parse(R"({
        "name": "fx_wave", "displayname": "Wave", "type": "filter", "extra": [1, 2],
        "parameters": [
            {"name": "g_Amp", "type": "float", "elements": 1, "default": 0.5, "min": 0, "max": 2},
            {"name": "g_Col", "type": "float", "elements": 4, "defaults": [1, 0.25, 0]},
            {"name": "g_On", "type": "bool", "elements": 1, "arraysize": 2, "default": [true, false]},
            {"name": "g_N", "type": "int", "elements": 1, "defaults": 7.9},
            "not an object",
            {"name": "g_Tex", "type": "sampler", "elements": 1, "default": "spr_noise", "options": "filter|repeat"},
            {"name": "g_Bare", "type": "float"},
            {"name": "g_Odd", "type": "vec9", "elements": 1, "default": 3}
        ]})");
    EXPECT_EQ(d.kind, EFFECT_KIND_FILTER);
    EXPECT_EQ(d.name, "fx_wave");
    EXPECT_EQ(d.displayName, "Wave");
    EXPECT_EQ(d.target, "fx_wave_shader");
    // The array has eight elements and the bare string is skipped, so later parameters move down
    // one: g_Tex is the sixth element but params[4].
    ASSERT_EQ(d.params.size(), 7u) << "the malformed element is not counted";
    EXPECT_NE(debug.text().find("Malformed parameter in filter/effect fx_wave\n"), std::string::npos);

    const EffectParameterDesc& amp = d.params[0];
    EXPECT_EQ(amp.type, EFFECT_PARAM_FLOAT);
    EXPECT_EQ(amp.defaults, (std::vector<double>{0.5}));
    EXPECT_EQ(amp.max, (std::vector<double>{2}));
    EXPECT_EQ(d.params[1].defaults, (std::vector<double>{1, 0.25, 0, 0})) << "zero-filled past the array";
    // One element with an arraysize of 2 makes two values, and the booleans are stored as the
    // doubles 1 and 0.
    EXPECT_EQ(d.params[2].Count(), 2);
    EXPECT_EQ(d.params[2].defaults, (std::vector<double>{1, 0}));
    EXPECT_EQ(d.params[3].defaults, (std::vector<double>{7})) << "an int default is stored as an integer";
    const EffectParameterDesc& tex = d.params[4];
    EXPECT_EQ(tex.type, EFFECT_PARAM_SAMPLER);
    EXPECT_EQ(tex.samplerDefaults, (std::vector<std::string>{"spr_noise"}));
    EXPECT_TRUE(tex.repeat);
    EXPECT_TRUE(tex.filter);
    EXPECT_FALSE(d.params[5].hasDefaults) << "no elements and no default";
    // An unknown type does not drop the parameter as a non-object does: it keeps its place in the
    // list with no type.
    EXPECT_EQ(d.params[6].type, EFFECT_PARAM_NONE);
    // The result points into d.params itself, so it holds only while that vector is unchanged.
    // Names match by exact case.
    EXPECT_EQ(d.FindParam("g_N"), &d.params[3]);
    EXPECT_EQ(d.FindParam("g_n"), nullptr);
}

TEST(EffectDescriptors, BadTextAndMissingMembersGiveAnEmptyDescriptor)
{
    {
        // While a built-in runs: the runtime error report.
        ErrorScope raising(true);
        CurrentBuiltinScope builtin("fx_create");
        EffectDescriptor d;
        // A leftover name shows that the parse clears the record even when it ends in an
        // exception.
        d.name = "old";
        const std::string text = R"({"name": "fx", "type": "filter", )";
        EXPECT_THROW(EffectDescriptor_Parse(text.data(), text.size(), &d), QZMVLException);
        EXPECT_EQ(d.kind, EFFECT_KIND_NONE);
        EXPECT_TRUE(d.name.empty());
    }
    {
        // Loading: a debug line, never an exception.
        ErrorScope raising(true);
        // The text is the same as above and errors are still set to raise; only the
        // CurrentBuiltinScope is missing, and that alone turns the exception into a console line.
        ConsoleCapture debug(OutputConsole);
        const EffectDescriptor d = Parse(R"({"name": "fx", "type": "filter", )");
        EXPECT_EQ(debug.text(), "JSON parse error\n");
        EXPECT_EQ(d.kind, EFFECT_KIND_NONE);
        EXPECT_TRUE(d.params.empty());
    }
    struct Case {
        const char* text;
        uint32_t kind;
    };
    // In turn: two roots that are not objects, a missing name, a name that is not a string, and an
    // unknown type. The last case is well formed and shows that the others fail for their own
    // faults.
    for (const Case& c : {Case{"[1, 2]", EFFECT_KIND_NONE}, Case{R"("text")", EFFECT_KIND_NONE},
                          Case{R"({"type": "filter"})", EFFECT_KIND_NONE}, Case{R"({"name": 5, "type": "effect"})", EFFECT_KIND_NONE},
                          Case{R"({"name": "a", "type": "shader"})", EFFECT_KIND_NONE},
                          Case{R"({"name": "effect_a", "type": "effect"})", EFFECT_KIND_SCRIPT}}) {
        ErrorScope shown(false);
        EXPECT_EQ(Parse(c.text).kind, c.kind) << c.text;
    }
    // A huge declared size is cut, not allocated.
    const EffectDescriptor big = Parse(R"({"name": "b", "type": "filter", "parameters": [
        {"name": "p", "type": "float", "elements": 100000, "arraysize": 100000, "defaults": [1]}]})");
    ASSERT_EQ(big.params.size(), 1u);
    // 100000 times 100000 is 10,000,000,000, which does not fit in 32 bits, so the limit has to
    // hold for a product of that size too. The single given default is padded up to the limit.
    EXPECT_EQ(big.params[0].defaults.size(), static_cast<size_t>(EffectParameterDesc::kMaxValues));
}

TEST(EffectDescriptors, ImplicitDescriptorsFollowTheKey)
{
    struct Case {
        const char* key;
        uint32_t kind;
        const char* target;
    };
    // A key starting with "effect_" or "_effect_" names a script and is its own target. The other
    // keys here become filters with "_shader" appended, even "fx_x", which has no filter prefix.
    for (const Case& c : {Case{"_filter_blur", EFFECT_KIND_FILTER, "_filter_blur_shader"}, Case{"fx_x", EFFECT_KIND_FILTER, "fx_x_shader"},
                          Case{"effect_rain", EFFECT_KIND_SCRIPT, "effect_rain"}, Case{"_effect_rain", EFFECT_KIND_SCRIPT, "_effect_rain"}}) {
        const EffectDescriptor d = EffectDescriptor_Implicit(c.key);
        EXPECT_EQ(d.kind, c.kind) << c.key;
        EXPECT_EQ(d.target, c.target) << c.key;
        EXPECT_EQ(d.name, c.key);
    }
}

TEST(EffectDescriptors, TheChunkFillsTheMapAndALaterKeyReplaces)
{
    EffectDescriptor_Reset();
    gamedata::Writer w;
    // Three entries share two keys. The name inside fx_b's text is "effect_b", so finding it below
    // as "fx_b" shows that the map goes by the entry's key and not by the JSON name.
    gamedata::WriteEffectDescriptors(w, {{"fx_a", R"({"name": "first", "type": "filter"})"},
                                         {"fx_b", R"({"name": "effect_b", "type": "effect"})"},
                                         {"fx_a", R"({"name": "second", "type": "filter"})"}});
    std::vector<uint8_t> bytes = w.Bytes();
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunkWalk walk(image);
    GameFileChunk c;
    ASSERT_TRUE(walk.Next(c));
    ASSERT_TRUE(FilterEffect_LoadChunk(GameFileCursor(image, c))) << image.Error();
    ASSERT_NE(EffectDescriptor_Find("fx_a"), nullptr);
    EXPECT_EQ(EffectDescriptor_Find("fx_a")->name, "second");
    EXPECT_EQ(EffectDescriptor_Find("fx_b")->kind, EFFECT_KIND_SCRIPT);
    EXPECT_EQ(EffectDescriptor_Find("fx_c"), nullptr);

    // Every prefix of the chunk is refused or read without a crash.
    for (size_t cut = 8; cut < bytes.size(); cut += 3) {
        // A new vector of exactly this length puts the bytes past the cut outside the allocation,
        // where a memory checker can notice a read. Steps of 3 from 8 give 8, 11, 14, 17, so cuts
        // fall at every position within a 4-byte word.
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        GameFileImage broken(part.data(), part.size());
        GameFileChunkWalk partWalk(broken);
        GameFileChunk pc;
        if (partWalk.Next(pc)) FilterEffect_LoadChunk(GameFileCursor(broken, pc));
    }
    // The cut chunks may have loaded some entries before they ended, so the map is emptied for
    // later tests.
    EffectDescriptor_Reset();
}

TEST(EffectSurfaces, LentByExactSizeRecycledAndAgedOut)
{
    DisplayFixture display{GRDeviceBackend::kOffscreen, 16, 16};
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    EffectSurfaces_Reset();
    const int32_t a = EffectSurfaces_Acquire(8, 8);
    const int32_t b = EffectSurfaces_Acquire(8, 8);
    EXPECT_NE(a, b) << "in use: not handed out twice";
    EffectSurfaces_Release(a);
    EXPECT_EQ(EffectSurfaces_Acquire(4, 4) == a, false) << "another size makes a new one";
    // From here a is lent again, which leaves b as the only 8 x 8 surface to be released and aged
    // below.
    EXPECT_EQ(EffectSurfaces_Acquire(8, 8), a) << "a free one of the size is reused";

    ConsoleCapture debug(OutputConsole);
    EffectSurfaces_Release(b);
    // The second release changes nothing but the console: it prints one line, and the ageing of b
    // still counts from the first.
    EffectSurfaces_Release(b);
    EXPECT_EQ(debug.text(), "Trying to release temp surface " + std::to_string(b) + " which isn't in use\n");

    // b was released at step 0: kept through steps 0 and 1, freed at the third step.
    EffectSurfaces_EndStep();
    EffectSurfaces_EndStep();
    EXPECT_TRUE(GR_Surface_Exists(b));
    EffectSurfaces_EndStep();
    EXPECT_FALSE(GR_Surface_Exists(b));
    // A surface freed behind the pool's back is dropped and never handed out.
    GR_Surface_Free(a, false);
    // The pool still has a marked as lent when the surface disappears, so this step has to notice
    // that it no longer exists. With b aged out as well, the next 8 x 8 request needs a new
    // surface.
    EffectSurfaces_EndStep();
    EXPECT_NE(EffectSurfaces_Acquire(8, 8), a);
    // The pool is emptied before the surface table, so it is not left holding ids of surfaces that
    // are gone.
    EffectSurfaces_Reset();
    Surface_Reset();
}

}  // namespace effect_descriptor_test
