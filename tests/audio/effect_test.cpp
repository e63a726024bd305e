// Audio effects: parameter tables and script members of the structs, the DSP of each type, and the
// bus graph running them on the mixed block (slots, gain stage, bypass, created buses and emitters).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_bus.h"
#include "audio/audio_effect.h"
#include "audio/emitter.h"
#include "core/gc.h"
#include "core/variable_names.h"
#include "script/calls.h"
#include "script/variables.h"
#include "support/audio_fixture.h"
#include "support/error_capture.h"

namespace effect_test {

// Runs an instance over interleaved frames; returns them processed.
std::vector<float> Process(AudioEffect& e, std::vector<float> samples, unsigned channels)
{
    e.Process(samples.data(), channels, static_cast<unsigned>(samples.size() / channels));
    return samples;
}

std::unique_ptr<AudioEffect> Make(int32_t type, std::vector<std::pair<int, float>> changes = {})
{
    const AudioEffectParamTable t = AudioEffect_GetParameterTable(type);
    std::vector<float> p;
    for (int i = 0; i < t.count; ++i) p.push_back(t.rows[i].defaultValue);
    for (auto [i, v] : changes) p[static_cast<size_t>(i)] = v;
    return std::unique_ptr<AudioEffect>(AudioEffect_CreateInstance(type, p.data(), static_cast<int>(p.size())));
}

TEST(AudioEffectDsp, GainBitcrusherAndTremolo)
{
    // Gain: the default halves; a new gain applies from the next frame.
    auto gain = Make(AUDIO_EFFECT_GAIN);
    EXPECT_FLOAT_EQ(Process(*gain, {0.8f, -0.4f}, 2)[0], 0.4f);
    gain->SetParameter(1, 2);
    EXPECT_FLOAT_EQ(Process(*gain, {0.25f}, 1)[0], 0.5f);

    // Bitcrusher, resolution 2, factor 1, full mix: positives to 0 or 1, negatives to -1, -0.5, 0.
    auto crush = Make(AUDIO_EFFECT_BITCRUSHER, {{2, 1}, {3, 2}, {4, 1}});
    const std::vector<float> in = {0.2f, 0.7f, -0.2f, -0.3f, -0.8f, 1.5f};
    const std::vector<float> want = {0, 1, 0, -0.5f, -1, 1};
    EXPECT_EQ(Process(*crush, in, 1), want);
    // Gain 4 clips the held value before quantising; factor 3 holds it for three frames.
    auto held = Make(AUDIO_EFFECT_BITCRUSHER, {{1, 4}, {2, 3}, {3, 16}, {4, 1}});
    const std::vector<float> out = Process(*held, {0.5f, 0.1f, 0.1f, 0.1f}, 1);
    EXPECT_NEAR(out[0], 32767.0f / 32767.0f, 1e-6);
    EXPECT_EQ(out[1], out[0]);
    EXPECT_EQ(out[2], out[0]);
    EXPECT_NEAR(out[3], 0.4f, 1e-4);

    // Tremolo, square, offset 0.5 on two channels: left and right alternate.
    auto trem = Make(AUDIO_EFFECT_TREMOLO, {{1, 10}, {3, 0.5f}, {4, 3}});
    std::vector<float> ones(2 * 4800, 1.0f);
    const std::vector<float> t = Process(*trem, ones, 2);
    for (size_t f : {size_t{100}, size_t{1000}, size_t{3000}, size_t{4500}}) EXPECT_EQ(t[2 * f] + t[2 * f + 1], 1.0f) << f;
    EXPECT_EQ(t[2 * 100], 0.0f);  // the first half-period of the left LFO is 0
    // Intensity 0 passes the input unchanged.
    auto none = Make(AUDIO_EFFECT_TREMOLO, {{2, 0}});
    EXPECT_EQ(Process(*none, {0.3f, 0.3f}, 1), (std::vector<float>{0.3f, 0.3f}));
}

// The gain effect scales each frame by the next value of its smoother, also once that value has
// settled (the effect then scales the rest of the block by it at once): bit for bit what stepping
// the smoother frame by frame gives, across blocks, gain changes and bypass.
TEST(AudioEffectDsp, GainFollowsItsSmootherFrameByFrame)
{
    for (const float start : {0.5f, 2.0f, 0.3f, 1e-30f, 0.0f}) {
        auto gain = Make(AUDIO_EFFECT_GAIN, {{1, start}});
        GainSmoother want(kGainSmoothFast);
        want.Reset(start);
        for (int block = 0; block < 4; ++block) {
            if (block == 1) gain->SetParameter(1, 1.7f), want.Reset(1.7f);
            gain->SetParameter(0, block == 2 ? 1.0f : 0.0f);  // the third block bypassed
            std::vector<float> in(2 * 300);
            for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.01f * static_cast<float>(i)) - 0.3f;
            const std::vector<float> out = Process(*gain, in, 2);
            for (size_t f = 0; f < 300; ++f) {
                const float g = want.Next();
                for (size_t c = 0; c < 2; ++c) {
                    const float expected = block == 2 ? in[2 * f + c] : in[2 * f + c] * g;
                    ASSERT_EQ(std::bit_cast<uint32_t>(out[2 * f + c]), std::bit_cast<uint32_t>(expected))
                        << "start " << start << " block " << block << " frame " << f;
                }
            }
        }
    }
}

TEST(AudioEffectDsp, FiltersSettleAndKeepStateWhileBypassed)
{
    std::vector<float> constant(48000, 1.0f);
    auto lpf = Make(AUDIO_EFFECT_LPF2);
    auto hpf = Make(AUDIO_EFFECT_HPF2);
    EXPECT_NEAR(Process(*lpf, constant, 1).back(), 1.0f, 1e-4);
    EXPECT_NEAR(Process(*hpf, constant, 1).back(), 0.0f, 1e-4);
    // Bypassed: the output is the input, but the state runs on.
    auto b = Make(AUDIO_EFFECT_LPF2, {{0, 1}});
    EXPECT_EQ(Process(*b, {1, 1, 1}, 1), (std::vector<float>{1, 1, 1}));
    auto fresh = Make(AUDIO_EFFECT_LPF2);
    b->SetParameter(0, 0);
    EXPECT_NE(Process(*b, {1}, 1)[0], Process(*fresh, {1}, 1)[0]);
}

TEST(AudioEffectDsp, DelayAndReverb)
{
    // Time 0, feedback 0, full mix: an impulse comes out one frame later.
    auto d0 = Make(AUDIO_EFFECT_DELAY, {{1, 0}, {2, 0}, {3, 1}});
    EXPECT_EQ(Process(*d0, {1, 0, 0, 0, 0, 0}, 2), (std::vector<float>{0, 0, 1, 0, 0, 0}));
    // 1/64 s at 48 kHz: 750 + 1 frames; feedback 1 repeats it at full level.
    auto d = Make(AUDIO_EFFECT_DELAY, {{1, 0.015625f}, {2, 1}, {3, 1}});
    std::vector<float> impulse(2400, 0.0f);
    impulse[0] = 1;
    const std::vector<float> echoes = Process(*d, impulse, 1);
    for (size_t i = 0; i < echoes.size(); ++i) EXPECT_NEAR(echoes[i], i > 0 && i % 751 == 0 ? 1.0f : 0.0f, 1e-5) << i;
    // A mix ramp from 0 to 1 takes 720 frames in equal steps.
    auto ramp = Make(AUDIO_EFFECT_DELAY, {{1, 5}, {3, 0}});
    ramp->SetParameter(3, 1);
    const std::vector<float> r = Process(*ramp, std::vector<float>(721, 1.0f), 1);
    EXPECT_NEAR(r[359], 0.5f, 1e-3);  // dry part 1 - 360/720; the line is still empty
    EXPECT_FLOAT_EQ(r[720], 0.0f);

    // Reverb: silence stays silence; an impulse on the left stays on the left.
    auto rev = Make(AUDIO_EFFECT_REVERB1);
    const std::vector<float> quiet = Process(*rev, std::vector<float>(4000, 0.0f), 2);
    EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](float x) { return x == 0; }));
    std::vector<float> left(2 * 6000, 0.0f);
    left[0] = 1;
    const std::vector<float> wet = Process(*rev, left, 2);
    float leftEnergy = 0, rightEnergy = 0;
    for (size_t f = 1; f < 6000; ++f) leftEnergy += std::fabs(wet[2 * f]), rightEnergy += std::fabs(wet[2 * f + 1]);
    EXPECT_GT(leftEnergy, 0.01f);
    EXPECT_EQ(rightEnergy, 0.0f);
}

class AudioEffectStructTest : public AudioTest {
protected:
    void TearDown() override
    {
        AudioTest::TearDown();
        GC_FullCollect();  // the buses, effect structs and members the test made
    }

    // A plain struct holding the given members.
    static QZObjectBase* Options(std::vector<std::pair<const char*, double>> members)
    {
        RValue v;
        Struct_Create(v);
        for (auto [name, x] : members) v.obj->AddReal(name, x, RVALUE_FLAGS_MEMBER);
        return v.obj;
    }
    static RValue Get(QZObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_WHOLE)
    {
        RValue out{};
        Variable_GetSlot(o, Code_Variable_FindOrAdd(o, name), index, &out, false, false);
        return out;
    }
    static void Set(QZObjectBase* o, const char* name, RValue v, int32_t index = ARRAY_INDEX_WHOLE)
    {
        Variable_SetSlot(o, Code_Variable_FindOrAdd(o, name), index, &v);
    }
    static RValue Num(double x)
    {
        RValue v{};
        RValue_FromReal(&v, x);
        return v;
    }
    static RValue Obj(QZObjectBase* o)
    {
        RValue v{};
        v.obj = o;
        v.kind = KIND_OBJECT;
        return v;
    }
};

TEST_F(AudioEffectStructTest, OptionsAreClampedAndMembersReadAndWriteParameters)
{
    struct Case {
        int32_t type;
        const char* name;
        double given;
        float stored;
    };
    const Case cases[] = {
        {AUDIO_EFFECT_DELAY, "time", 9, 5},         {AUDIO_EFFECT_BITCRUSHER, "factor", 3.7, 3}, {AUDIO_EFFECT_TREMOLO, "shape", -2, 0},
        {AUDIO_EFFECT_GAIN, "bypass", 0.5, 0},      {AUDIO_EFFECT_HPF2, "cutoff", 30000, 20000}, {AUDIO_EFFECT_LPF2, "cutoff", 5, 10},
        {AUDIO_EFFECT_LPF2, "q", 0.5, 1},           {AUDIO_EFFECT_HPF2, "q", 250, 100},          {AUDIO_EFFECT_TREMOLO, "rate", 25, 20},
        {AUDIO_EFFECT_REVERB1, "size", 0.25, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioEffectStruct* s = AudioEffect_CreateStruct(c.type, Options({{c.name, c.given}}));
        ASSERT_NE(s, nullptr);
        const AudioEffectParamTable t = s->GetParameterTable();
        for (int i = 0; i < t.count; ++i) {
            if (std::string(t.rows[i].name) == c.name) EXPECT_EQ(s->parameters[static_cast<size_t>(i)], c.stored);
            else EXPECT_EQ(s->parameters[static_cast<size_t>(i)], t.rows[i].defaultValue);
        }
        s->Destroy(false);
    }
    EXPECT_EQ(AudioEffect_CreateStruct(7, nullptr), nullptr);
    EXPECT_EQ(AudioEffect_CreateStruct(-1, nullptr), nullptr);

    AudioEffectStruct* s = AudioEffect_CreateStruct(AUDIO_EFFECT_DELAY, nullptr);
    EXPECT_STREQ(s->className, "DelayEffect");
    EXPECT_EQ(Get(s, "type").i32, AUDIO_EFFECT_DELAY);
    RValue b = Get(s, "bypass");
    EXPECT_EQ(RValue_GetKind(&b), KIND_BOOL);
    EXPECT_EQ(b.real, 0.0);
    Set(s, "bypass", Num(1));
    EXPECT_EQ(Get(s, "bypass").real, 1.0);
    Set(s, "feedback", Num(3));
    EXPECT_EQ(Get(s, "feedback").real, 1.0);
    s->Destroy(false);
}

TEST_F(AudioEffectStructTest, BusesRunTheirSlotsAndGainOnTheMix)
{
    LoadMono(std::vector<int16_t>(48000, 8192));  // a constant quarter
    AudioBus* main = g_Audio.busGraph->MainBus();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(Audio_GetMainBusObject(), main);
    Audio_PlaySound(AudioPlayParams_Plain(0, 1, true));
    Tick();
    const float plain = Pump()[800];
    ASSERT_GT(plain, 0.1f);

    AudioEffectStruct* half = AudioEffect_CreateStruct(AUDIO_EFFECT_GAIN, nullptr);
    Set(main, "effects", Obj(half), 0);
    Set(main, "effects", Obj(half), 3);  // the same struct twice: two instances
    EXPECT_EQ(half->instances.size(), 2u);
    EXPECT_NEAR(Pump()[800], plain / 4, 1e-6);
    Set(half, "gain", Num(1));
    EXPECT_NEAR(Pump()[800], plain, 1e-6);
    Set(main, "gain", Num(-2));
    EXPECT_EQ(Get(main, "gain").real, 0.0);
    EXPECT_EQ(Pump()[800], 0.0f);
    Set(main, "bypass", Num(1));  // no effects, no gain stage
    Set(half, "gain", Num(0.5));
    EXPECT_NEAR(Pump()[800], plain, 1e-6);
    Set(main, "bypass", Num(0));
    Set(main, "gain", Num(1));

    // The whole member lists the slots; destroying the struct empties them.
    RValue all = Get(main, "effects");
    ASSERT_EQ(RValue_GetKind(&all), KIND_ARRAY);
    ASSERT_EQ(all.arr->length, 8);
    EXPECT_EQ(all.arr->items[0].obj, half);
    EXPECT_EQ(RValue_GetKind(&all.arr->items[1]), KIND_UNDEFINED);
    RValue_Free(&all);
    half->Destroy(false);
    EXPECT_EQ(main->slots[0].effect, nullptr);
    EXPECT_EQ(main->slots[3].instance, nullptr);
    EXPECT_NEAR(Pump()[800], plain, 1e-6);

    // A created bus runs its effects only while an emitter plays into it.
    AudioBus* bus;
    {
        AudioBusLock lock;
        bus = g_Audio.busGraph->CreateBus();
    }
    AudioEffectStruct* mute = AudioEffect_CreateStruct(AUDIO_EFFECT_GAIN, Options({{"gain", 0}}));
    bus->SetEffect(0, mute);
    Audio_StopAll(true);
    const int32_t e = Audio_CreateEmitter();
    const int32_t voice = Audio_PlaySound(AudioPlayParams_OnEmitter(0, e, 1, true));
    ASSERT_GT(voice, 0);
    Tick();
    EXPECT_GT(Pump()[800], 0.1f);  // on the main bus still
    {
        AudioBusLock lock;
        g_Audio.busGraph->AttachEmitter(Audio_EmitterAt(e), bus);
    }
    EXPECT_EQ(Audio_GetBusEmitters(bus), std::vector<int32_t>{e});
    EXPECT_EQ(Pump()[800], 0.0f);
    Audio_ClearBusEmitters(bus);
    EXPECT_EQ(Audio_EmitterAt(e)->bus, main);
    EXPECT_GT(Pump()[800], 0.1f);
    mute->Destroy(false);
    bus->Destroy(false);
}

TEST_F(AudioEffectStructTest, ABusAndItsEffectFreedInEitherOrderAfterShutdown)
{
    for (const bool effectFirst : {true, false}) {
        StartAudio();
        AudioBus* bus;
        {
            AudioBusLock lock;
            bus = g_Audio.busGraph->CreateBus();
        }
        AudioEffectStruct* delay = AudioEffect_CreateStruct(AUDIO_EFFECT_DELAY, nullptr);
        bus->SetEffect(2, delay);
        Audio_ResetState();  // the graph is gone; the objects stay until swept
        if (effectFirst) {
            delay->Destroy(false);
            EXPECT_EQ(bus->slots[2].effect, nullptr);
            bus->Destroy(false);
        } else {
            bus->Destroy(false);
            EXPECT_TRUE(delay->instances.empty());
            delay->Destroy(false);
        }
    }
}

TEST_F(AudioEffectStructTest, BadEffectsAccessesReport)
{
    ErrorScope errors(true);
    AudioBus* main = g_Audio.busGraph->MainBus();
    struct Case {
        RValue value;
        int32_t index;
        const char* message;
    };
    const Case cases[] = {
        {Num(0), 8, "Invalid index 8 for array of size 8."},
        {Num(0), ARRAY_INDEX_WHOLE, "Cannot overwrite AudioBus.effects - access elements by index."},
        {Num(3), 2, "Elements in AudioBus.effects must be either an AudioEffect struct or undefined."},
        {Obj(main), 2, "Elements in AudioBus.effects must be either an AudioEffect struct or undefined."},
    };
    for (const Case& c : cases) {
        try {
            Set(main, "effects", c.value, c.index);
            ADD_FAILURE() << "no report for " << c.message;
        } catch (const QZMVLException& e) {
            EXPECT_NE(ErrorScope::Message(e).find(c.message), std::string::npos) << ErrorScope::Message(e);
        }
        errors.Take();
    }
    EXPECT_THROW(Get(main, "effects", 9), QZMVLException);
}

}  // namespace effect_test
