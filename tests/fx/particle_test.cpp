// Particles below the rooms: the system and type tables, emitters, the "PSEM" and "PSYS" chunks
// read back from our writer, and the simulation from a fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "core/colour.h"
#include "fx/particle.h"
#include "fx/particle_chunk.h"
#include "gamedata/particles.h"
#include "script/random.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/fuzz_regression.h"

namespace particle_test {

// Each test begins with empty tables and a fixed seed, so table indices start at 0 and random
// draws repeat. A test that needs a fresh start halfway calls Particle_Reset itself.
class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Particle_Reset();
        Random_SetSeed(1234);
    }
    void TearDown() override { Particle_Reset(); }

    // A system with one emitter streaming or bursting `type` from a point region.
    static int32_t SystemWithEmitter(int32_t* emitter)
    {
        const int32_t s = ParticleSystem_NewRecord();
        *emitter = ParticleEmitter_Create(s);
        return s;
    }
    // Returns the live list, not a copy, so it changes with every step and create; a test that
    // needs a snapshot copies it. Emitter 0 is the default because Particle_CreateAt puts its
    // particles there when the system has that one emitter.
    static std::vector<CParticle>& Particles(int32_t system, int32_t emitter = 0)
    {
        return ParticleSystem_Get(system)->emitters[static_cast<size_t>(emitter)]->particles;
    }
};

// Writes both chunks and reads them back; the reader's message (empty when they loaded).
std::string Load(const std::vector<gamedata::ParticleEmitterRecord>& emitters, const std::vector<gamedata::ParticleSystemRecord>& systems,
                 std::vector<uint8_t>& bytes)
{
    // Systems name their emitters by index into the emitter records given here.
    gamedata::Writer w;
    gamedata::WriteParticleEmitters(w, emitters);
    gamedata::WriteParticleSystems(w, systems);
    bytes = w.Bytes();
    // The image reads straight from the caller's bytes, so the vector must not be resized while
    // the image is in use. The bytes stay with the caller, who may want to keep them.
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunk chunk;
    for (GameFileChunkWalk walk(image); walk.Next(chunk);) {
        // A loader's result must agree with the image's own failure state, so a caller may test
        // either one.
        if (chunk.tag == GameFile_Tag("PSEM")) { EXPECT_EQ(ParticleEmitter_LoadChunk(GameFileCursor(image, chunk)), !image.Failed()); }
        if (chunk.tag == GameFile_Tag("PSYS")) { EXPECT_EQ(ParticleSystem_LoadChunk(GameFileCursor(image, chunk)), !image.Failed()); }
    }
    return image.Error();
}

TEST_F(ParticleTest, SlotsAreReusedAndCounted)
{
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ParticleSystem_NewRecord(), i);
    ParticleSystem_FreeRecord(1);
    EXPECT_FALSE(ParticleSystem_Exists(1));
    EXPECT_EQ(ParticleSystem_Count().count, 2);
    // The lowest free slot is handed out again before the table grows.
    EXPECT_EQ(ParticleSystem_NewRecord(), 1);
    ParticleSystem_FreeRecord(2);
    const ParticleTableStats stats = ParticleSystem_Count();
    // Slots 0 and 1 are in use, so the count is 2 and the highest index 1. The length stays 3
    // because freeing the last slot does not shrink the table.
    EXPECT_EQ(stats.count, 2);
    EXPECT_EQ(stats.maxIndex, 1);
    EXPECT_EQ(stats.length, 3);

    EXPECT_EQ(ParticleType_Create(), 0);
    EXPECT_EQ(ParticleType_Create(), 1);
    ParticleType_Destroy(0);
    EXPECT_EQ(ParticleType_Create(), 0);
    EXPECT_FALSE(ParticleType_Exists(-1));
    EXPECT_FALSE(ParticleType_Exists(2));
    g_Particles.effects.typesMade = true;
    ParticleType_DestroyAll();
    // Destroying all types empties the table itself, unlike freeing single ones, and also clears
    // the flag that says the effect types were made, so they are not taken as still present.
    EXPECT_EQ(ParticleType_Count().length, 0);
    EXPECT_FALSE(g_Particles.effects.typesMade);
}

TEST_F(ParticleTest, EmittersReuseSlotsAndResetStartsAgainAtZero)
{
    int32_t e0;
    const int32_t s = SystemWithEmitter(&e0);
    const int32_t t = ParticleType_Create();
    EXPECT_EQ(ParticleEmitter_Create(s), 1);
    EXPECT_EQ(ParticleEmitter_InUseCount(), 2);
    ParticleEmitter_Burst(s, 0, t, 5);
    ParticleEmitter_Destroy(s, 0);
    EXPECT_FALSE(ParticleEmitter_Exists(s, 0));
    // The count drops with the destroyed emitter although its slot and particles remain.
    EXPECT_EQ(ParticleEmitter_InUseCount(), 1);
    ParticleSystem_Update(s);  // a destroyed emitter's particles fly on
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 5);
    EXPECT_EQ(ParticleEmitter_Create(s), 0);  // the slot again, its old particles gone
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
    EXPECT_EQ(ParticleEmitter_Create(-1), -1);

    // The region is given as xmin, xmax, ymin, ymax, so xmax is 2 here and has to come back to 0
    // after the clear.
    ParticleEmitter_SetRegion(s, 1, 1, 2, 3, 4, PS_SHAPE_ELLIPSE, PS_DISTR_GAUSSIAN);
    ParticleEmitter_Clear(s, 1);
    const CParticleEmitter& cleared = *ParticleSystem_Get(s)->emitters[1];
    EXPECT_EQ(cleared.xmax, 0);
    EXPECT_EQ(cleared.shape, PS_SHAPE_RECTANGLE);
    EXPECT_EQ(cleared.mode, PARTICLE_MODE_SCRIPTED);

    // Set away from its default so that the check after the reset proves it was restored.
    ParticleSystem_SetDrawOrder(s, false);
    ParticleSystem_ResetRecord(s);
    EXPECT_TRUE(ParticleSystem_Get(s)->oldtonew);
    // A reset drops the emitter slots altogether, so the next create gives 0 again, whereas
    // destroying an emitter leaves its slot in the list.
    EXPECT_EQ(ParticleSystem_Get(s)->EmitterCount(), 0);
    EXPECT_EQ(ParticleEmitter_InUseCount(), 0);
    EXPECT_EQ(ParticleEmitter_Create(s), 0);

    // The capture starts after the failed create above, so that call has no part in the compared
    // text. The two messages run together because they end without a line break.
    ConsoleCapture out(OutputConsole);
    ParticleEmitter_SetStream(7, 0, t, 1);
    ParticleEmitter_SetStream(s, 9, t, 1);
    EXPECT_EQ(out.text(), "part_emitter_stream :: particle system does not exist!part_emitter_stream :: specified emitter does not exist");
}

TEST_F(ParticleTest, TypeSettersAndClear)
{
    const int32_t t = ParticleType_Create();
    // The two-value form fills the middle itself: (1 + 0) / 2 = 0.5. The type therefore holds
    // three alphas whichever setter was used.
    ParticleType_SetAlpha2(t, 1, 0);
    // A reference into the table, so it shows the effect of each setter below.
    const CParticleType& p = *ParticleType_Get(t);
    EXPECT_EQ(std::vector<float>({p.alpha1, p.alpha2, p.alpha3}), std::vector<float>({1, 0.5f, 0}));
    ParticleType_SetSprite(t, 3, false, true, true);
    ParticleType_SetShape(t, PT_SHAPE_STAR);
    // Choosing a shape drops the sprite set just before, as a type draws one or the other.
    EXPECT_EQ(p.sprite, -1);
    ParticleType_SetColourRGB(t, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(p.colourMode, PARTICLE_COLOUR_RGB);
    ParticleType_SetBlend(t, true);
    ParticleType_Clear(t);
    EXPECT_TRUE(p.additive);  // the clear leaves the blending
    EXPECT_EQ(p.shape, PT_SHAPE_PIXEL);
    EXPECT_EQ(p.colour[0], 0xFFFFFF);
    EXPECT_EQ(p.colour[5], 6);  // the last three colour words are left as they were
    EXPECT_EQ(p.lifeMin, 100);
}

// Emitter assets A, B, C in one system: emitter 0 is C; the burst fired at creation, the stream
// from the next step.
TEST_F(ParticleTest, ChunksLoadAndSystemsTakeTheirEmittersLastFirst)
{
    gamedata::ParticleEmitterRecord a, b, c;
    a.name = "A", b.name = "B", c.name = "C";
    // Mode 1 is a burst fired once when a system takes the emitter; mode 0 streams its number at
    // each step.
    a.mode = 1, a.number = 4, a.x = 10, a.y = 20, a.width = 4, a.height = 8;
    b.mode = 0, b.number = 2, b.lifeMin = b.lifeMax = 50;
    // The top byte of each colour is its alpha: FF, 80 and 00 become 1, 128/255 and 0 in the type.
    c.mode = 0, c.number = 1, c.colours[0] = 0xFF0000FF, c.colours[1] = 0x80FFFFFF, c.colours[2] = 0x00000000;
    c.size[0] = 0.5f, c.size[3] = 0.25f, c.deathType = 2, c.deathNumber = -3, c.additive = true;
    gamedata::ParticleSystemRecord sys;
    sys.name = "ps_fire", sys.xorigin = 5, sys.drawOrder = 1, sys.emitters = {0, 1, 2};
    gamedata::ParticleSystemRecord none;
    none.present = false;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(Load({a, b, c}, {sys, none}, bytes), "");

    ASSERT_EQ(ParticleSystemAsset_Count(), 2);
    // A record that is not present still takes its index, so the count is 2 and later assets would
    // keep their numbers.
    EXPECT_EQ(ParticleSystemAsset_Get(1), nullptr);
    const CParticleSystemAsset& asset = *ParticleSystemAsset_Get(0);
    EXPECT_EQ(asset.name, "ps_fire");
    EXPECT_EQ(asset.xorigin, 5);
    EXPECT_EQ(asset.emitters, std::vector<int32_t>({0, 1, 2}));
    const ParticleEmitterAsset& ea = *ParticleEmitterAsset_Get(0);
    // The record gives a centre and a size, the asset its edges: 10 - 4/2 = 8 to 12 across, and 20
    // - 8/2 = 16 to 24 down.
    EXPECT_EQ(std::vector<float>({ea.xmin, ea.xmax, ea.ymin, ea.ymax}), std::vector<float>({8, 12, 16, 24}));
    const CParticleType& tc = *ParticleType_Get(ParticleEmitterAsset_Get(2)->type);
    EXPECT_EQ(tc.colourMode, PARTICLE_COLOUR_THREE);
    EXPECT_EQ(static_cast<uint32_t>(tc.colour[0]), 0xFF0000FFu);  // stored whole
    EXPECT_FLOAT_EQ(tc.alpha1, 1.0f);
    EXPECT_FLOAT_EQ(tc.alpha2, 128 / 255.0f);
    EXPECT_EQ(tc.alpha3, 0);
    // Of the four sizes in the record, the first is the starting size and the last the wiggle.
    EXPECT_EQ(std::vector<float>({tc.sizeMin, tc.sizeWiggle}), std::vector<float>({0.5f, 0.25f}));
    EXPECT_EQ(std::vector<int32_t>({tc.deathType, tc.deathNumber}), std::vector<int32_t>({2, -3}));
    EXPECT_TRUE(tc.additive);
    EXPECT_EQ(ParticleType_Count().count, 3);  // one type per emitter record

    const int32_t s = ParticleSystem_NewRecord();
    ParticleSystem_AddAssetEmitters(s, 0);
    const CParticleSystem& ps = *ParticleSystem_Get(s);
    ASSERT_EQ(ps.EmitterCount(), 3);
    EXPECT_STREQ(ps.emitters[0]->name, "C");
    EXPECT_STREQ(ps.emitters[2]->name, "A");
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 4);  // A burst once, B and C wait for the step
    // A is the first in the asset, so it ends up as emitter 2. Its region includes the low edge
    // and leaves out the high one.
    for (const CParticle& p : Particles(s, 2)) {
        EXPECT_TRUE(p.x >= 8 && p.x < 12 && p.y >= 16 && p.y < 24) << p.x << "," << p.y;
    }
    ParticleSystem_Update(s);
    // Four from A's burst, two from B and one from C. The next step adds two and one again, while
    // A stays at four.
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 4 + 2 + 1);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 4 + 4 + 2);  // A never streams
}

// The record's frame and lives are floats: each becomes a whole number toward zero, NaN 0, and a
// value beyond the int32 range the nearest end of it; a particle takes them as they are.
TEST_F(ParticleTest, FloatFramesAndLivesBecomeWholeNumbersInRange)
{
    struct Case {
        const char* name;
        float value;
        int32_t whole;
    };
    // INT32_MAX has no exact float; the nearest is 2147483648, one past the range, so a limit
    // compared as a float must treat that value as too large. Converting it, or a NaN, without a
    // check is undefined in C++.
    const Case cases[] = {
        {"a fraction", 2.75f, 2},
        {"a negative fraction", -2.75f, -2},
        {"NaN", std::nanf(""), 0},
        {"above the range", 1e20f, INT32_MAX},
        {"the first float above it", 2147483648.0f, INT32_MAX},
        {"below the range", -1e20f, INT32_MIN},
        {"infinity", INFINITY, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads asset 0, system by system, so what the previous case loaded has to go
        // first.
        Particle_Reset();
        gamedata::ParticleEmitterRecord e;
        e.mode = 1, e.number = 1;  // one particle, made when the system takes the emitter
        e.frame = c.value, e.lifeMin = e.lifeMax = c.value;
        gamedata::ParticleSystemRecord sys;
        sys.emitters = {0};
        std::vector<uint8_t> bytes;
        ASSERT_EQ(Load({e}, {sys}, bytes), "");
        // These two files are kept under their own names as regression inputs for the chunk
        // reader.
        if (std::string(c.name) == "NaN") FuzzRegression_Keep("particle_emitters", "frame_and_life_nan", bytes);
        if (std::string(c.name) == "above the range") FuzzRegression_Keep("particle_emitters", "frame_and_life_above_int32", bytes);
        const CParticleType& t = *ParticleType_Get(ParticleEmitterAsset_Get(0)->type);
        EXPECT_EQ(t.frame, c.whole);
        EXPECT_EQ(t.lifeMin, c.whole);
        EXPECT_EQ(t.lifeMax, c.whole);
        const int32_t s = ParticleSystem_NewRecord();
        ParticleSystem_AddAssetEmitters(s, 0);
        ASSERT_EQ(Particles(s).size(), 1u);
        EXPECT_EQ(Particles(s)[0].image, c.whole);
        // No step has run, so even a particle with a life of 0 or below is still in the list and
        // shows its value.
        EXPECT_EQ(Particles(s)[0].life, c.whole);
    }
}

// Bad offsets are a bad data file with the chunk named; a record offset of 0 is an empty slot.
TEST_F(ParticleTest, BadRecordsFailTheLoad)
{
    gamedata::ParticleEmitterRecord absent;
    absent.present = false;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(Load({absent, {}}, {}, bytes), "");
    EXPECT_EQ(ParticleEmitterAsset_Get(0), nullptr);
    EXPECT_NE(ParticleEmitterAsset_Get(1), nullptr);
    // An empty slot makes no type, so the one present record accounts for the single type.
    EXPECT_EQ(ParticleType_Count().count, 1);

    // The first record offset of each chunk pointed at its last eight bytes.
    gamedata::ParticleSystemRecord sys;
    sys.emitters = {0};
    for (const std::string tag : {"PSEM", "PSYS"}) {
        Particle_Reset();
        gamedata::Writer w;
        gamedata::WriteParticleEmitters(w, {{}});
        gamedata::WriteParticleSystems(w, {sys});
        bytes = w.Bytes();
        GameFileImage image(bytes.data(), bytes.size());
        GameFileChunk chunk;
        // Starts as true, so a chunk that the walk does not find fails the test instead of passing
        // unread.
        bool ok = true;
        for (GameFileChunkWalk walk(image); walk.Next(chunk);) {
            // Just the chunk under test is loaded, so a failure can come from nothing else.
            if (std::string(chunk.name) != tag) continue;
            const uint32_t table = chunk.offset + 8;     // after the version and the count
            // Record offsets count from the start of the image, so the chunk's own offset is
            // added. The patch is made in place, where the image sees it.
            const uint32_t past = chunk.offset + chunk.size - 8;  // a record that runs past the chunk
            std::memcpy(bytes.data() + table, &past, 4);
            GameFileCursor cur(image, chunk);
            ok = tag == "PSEM" ? ParticleEmitter_LoadChunk(cur) : ParticleSystem_LoadChunk(cur);
        }
        EXPECT_FALSE(ok) << tag;
        EXPECT_NE(image.Error().find(std::string("Bad data file: chunk ") + tag), std::string::npos) << image.Error();
    }
}

TEST_F(ParticleTest, GravityBendsTheDirection)
{
    // Speed 1 to the right plus gravity of 0.5 straight down gives a speed of sqrt(1.25) = 1.118.
    // Angles run counterclockwise while y grows downward, so the direction is 360 - 26.57 =
    // 333.43, and the particle moves by the new velocity in the same step.
    int32_t e;
    const int32_t s = SystemWithEmitter(&e);
    const int32_t t = ParticleType_Create();
    ParticleType_SetSpeed(t, 1, 1, 0, 0);
    ParticleType_SetGravity(t, 0.5f, 270);
    Particle_CreateAt(s, 100, 100, t, 1);
    ParticleSystem_Update(s);
    const CParticle& p = Particles(s)[0];
    EXPECT_NEAR(p.direction, 333.4f, 0.05f);
    EXPECT_NEAR(p.speed, 1.118f, 0.001f);
    EXPECT_NEAR(p.x, 100 + 1.0f, 0.01f);
    EXPECT_NEAR(p.y, 100 + 0.5f, 0.01f);
    EXPECT_EQ(p.xprevious, 100);
}

// The step of particles that spawn nothing, against the same step written out plainly (ageing and
// dropping the dead over the whole list, then motion with gravity and both wiggles, size, colour
// and alpha): every value is bit for bit the same, dying particles included.
TEST_F(ParticleTest, AStepMatchesTheStepWrittenOut)
{
    int32_t e;
    const int32_t s = SystemWithEmitter(&e);
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 5, 60);
    ParticleType_SetSize(t, 0.5f, 1, 0.001f, 0);
    ParticleType_SetColour2(t, 0xFF0000, 0x00FF00);
    ParticleType_SetAlpha3(t, 1, 0.5f, 0.1f);
    ParticleType_SetGravity(t, 0.05f, 250);
    ParticleType_SetSpeed(t, 0.5f, 2, 0.01f, 0.3f);
    ParticleType_SetDirection(t, 0, 360, 0.5f, 7);
    ParticleEmitter_SetRegion(s, e, 0, 640, 0, 480, PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR);
    ParticleEmitter_Burst(s, e, t, 400);
    // A copy taken before the first step, so the model begins with the same random lives, speeds
    // and seeds; the step itself is then expected to draw nothing at random.
    std::vector<CParticle> model = Particles(s, e);
    const CParticleType k = *ParticleType_Get(t);
    // A triangle wave from -1 to 1 and back. With a period of 24, remainders 0, 6, 12 and 18 give
    // -1, 0, 1 and 0. The seed shifts each particle along it, and the 64-bit sum keeps large seeds
    // from overflowing.
    const auto wave = [](int32_t age, int32_t seed, int32_t m, int32_t period) {
        const float f = static_cast<float>((static_cast<int64_t>(age) + int64_t{m} * seed) % period) / static_cast<float>(period / 4);
        return (f > 2 ? 4 - f : f) - 1;
    };
    // Compares the floats as raw words, so a difference in the last bit counts, as does one
    // between 0 and -0.
    const auto bits = [](const CParticle& p) {
        return std::vector<uint32_t>{std::bit_cast<uint32_t>(p.x),     std::bit_cast<uint32_t>(p.y),
                                     std::bit_cast<uint32_t>(p.speed), std::bit_cast<uint32_t>(p.direction),
                                     std::bit_cast<uint32_t>(p.size),  std::bit_cast<uint32_t>(p.alpha),
                                     p.colour,                         static_cast<uint32_t>(p.age)};
    };
    // Kept in float like the rest of the arithmetic; a double here would round differently and
    // break the exact match.
    constexpr float rad = 3.1415927f / 180.0f;
    for (int step = 0; step < 70; ++step) {
        ParticleSystem_Update(s);
        // Age goes up before the test, so a particle with a life of 5 is seen after four steps and
        // gone at the fifth.
        for (CParticle& p : model) p.alive = ++p.age < p.life;
        // Removal keeps the order of the survivors, which the comparison by index below relies on.
        std::erase_if(model, [](const CParticle& p) { return !p.alive; });
        for (CParticle& p : model) {
            p.speed = std::max(0.0f, p.speed + k.speedIncr);
            p.direction += k.dirIncr;
            // Speed and direction have already taken their increments here. The vertical parts are
            // negated because y grows downward, and gravity is added as a second vector.
            const float vx = std::cos(p.direction * rad) * p.speed + std::cos(k.gravDir * rad) * k.gravAmount;
            const float vy = -std::sin(p.direction * rad) * p.speed - std::sin(k.gravDir * rad) * k.gravAmount;
            const float a = std::atan2(vy, vx) * 180.0f / 3.1415927f;
            // Turns the downward-y angle back into a counterclockwise one: 90, straight down,
            // becomes 270, and -90 becomes 90. The next line brings the result into a single turn.
            p.direction = a <= 0 ? -a : 360 - a;
            p.direction -= 360 * std::floor(p.direction / 360);
            p.speed = std::sqrt(vx * vx + vy * vy);
            // The wiggles go into local values used for this move alone. Written back to the
            // particle, they would add up from step to step.
            const float d = p.direction + wave(p.age, p.seed, 3, 24) * k.dirWiggle;
            const float v = p.speed + wave(p.age, p.seed, 4, 20) * k.speedWiggle;
            p.x += std::cos(d * rad) * v;
            p.y -= std::sin(d * rad) * v;
            // The size wiggle of this type is 0, so the model leaves that wave out; a type with
            // one would need it here.
            p.size = std::max(0.0f, p.size + k.sizeIncr);
            const float age = static_cast<float>(p.age), life = static_cast<float>(p.life);
            p.colour = Colour_Merge(0xFF0000, 0x00FF00, std::min(1.0f, age / life));
            // Runs from 0 to 2 over the life, the first half going from alpha1 to alpha2 and the
            // second on to alpha3. At age 30 of 40 it is 1.5, giving 0.5 x 0.1 + 0.5 x 0.5 = 0.3.
            const float c = 2.0f * age / life;
            p.alpha = c < 1 ? (1 - c) * k.alpha1 + c * k.alpha2 : (c - 1) * k.alpha3 + (2 - c) * k.alpha2;
        }
        const std::vector<CParticle>& got = Particles(s, e);
        ASSERT_EQ(got.size(), model.size()) << "step " << step;
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(bits(got[i]), bits(model[i])) << "step " << step << ", particle " << i;
    }
    // Lives are at most 60, so 70 steps take the comparison past the last death.
    EXPECT_TRUE(Particles(s, e).empty());
}

TEST_F(ParticleTest, LifeAlphaColourAndSizeOverTheLife)
{
    int32_t e;
    const int32_t s = SystemWithEmitter(&e);
    const int32_t dies = ParticleType_Create();
    // The first step makes the age 1, which is not below 0, so these particles die without being
    // moved.
    ParticleType_SetLife(dies, 0, 0);
    Particle_CreateAt(s, 0, 0, dies, 3);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);

    const int32_t t = ParticleType_Create();
    // With a life of 4 the particle is alive at ages 1, 2 and 3, which is why the loop may read it
    // three times, and it is gone at the fourth step.
    ParticleType_SetLife(t, 4, 4);
    ParticleType_SetAlpha3(t, 1, 0.5f, 0);
    ParticleType_SetColour2(t, 0x000000, 0x0000FF);
    ParticleType_SetSize(t, 1, 1, -0.4f, 0);
    Particle_CreateAt(s, 0, 0, t, 1);
    std::vector<float> alphas, sizes;
    std::vector<uint32_t> reds;
    for (int step = 0; step < 3; ++step) {
        ParticleSystem_Update(s);
        const CParticle& p = Particles(s)[0];
        alphas.push_back(p.alpha), sizes.push_back(p.size), reds.push_back(p.colour);
    }
    // Ages 1, 2 and 3 lie at 0.5, 1 and 1.5 on the scale from 0 to 2, so the alphas are 0.75, the
    // middle value 0.5, and 0.25.
    EXPECT_EQ(alphas, std::vector<float>({0.75f, 0.5f, 0.25f}));
    // The exact values are 63.75, 127.5 and 191.25. Red is the low byte of a colour, so the whole
    // word equals the red value.
    EXPECT_EQ(reds, std::vector<uint32_t>({64, 128, 191}));  // 255 x age / life, halves to even
    EXPECT_NEAR(sizes[0], 0.6f, 1e-6f);
    // 1 - 3 x 0.4 would be -0.2.
    EXPECT_EQ(sizes[2], 0);  // never below 0
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
}

TEST_F(ParticleTest, StreamsBurstsAndRegions)
{
    int32_t e;
    const int32_t s = SystemWithEmitter(&e);
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 1, 1);  // each particle lives one step: the count is what the stream made
    // A negative number is a chance, not a count: -3 makes one particle in about one step of
    // three, so 3000 steps give about 1000. The spread is near 26, which leaves the tolerance of
    // 100 wide.
    ParticleEmitter_SetStream(s, e, t, -3);
    int made = 0;
    for (int step = 0; step < 3000; ++step) {
        ParticleSystem_Update(s);
        made += ParticleSystem_ParticleCount(s);
    }
    EXPECT_NEAR(made, 1000, 100);

    struct Case {
        int32_t shape, distribution;
    };
    for (const Case c : {Case{PS_SHAPE_ELLIPSE, PS_DISTR_GAUSSIAN}, Case{PS_SHAPE_DIAMOND, PS_DISTR_INVGAUSSIAN},
                         Case{PS_SHAPE_LINE, PS_DISTR_LINEAR}, Case{PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR}}) {
        // A system of its own for each case, so the count of 400 holds nothing from an earlier
        // shape.
        const int32_t r = ParticleSystem_NewRecord();
        const int32_t re = ParticleEmitter_Create(r);
        ParticleEmitter_SetRegion(r, re, 0, 100, 0, 50, c.shape, c.distribution);
        ParticleEmitter_Burst(r, re, t, 400);
        ASSERT_EQ(ParticleSystem_ParticleCount(r), 400);
        for (const CParticle& p : Particles(r, re)) {
            // Scales the region to a unit square, so one set of bounds fits its unequal sides. The
            // ellipse has radius 0.5 about the centre, hence 0.25 squared, and the line runs from
            // corner to corner, where both values are equal.
            const float u = p.x / 100, v = p.y / 50;
            ASSERT_TRUE(u >= 0 && u < 1 && v >= 0 && v < 1);
            if (c.shape == PS_SHAPE_ELLIPSE) { ASSERT_LE((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f), 0.25f); }
            if (c.shape == PS_SHAPE_DIAMOND) { ASSERT_LE(std::fabs(u - 0.5f) + std::fabs(v - 0.5f), 0.5f); }
            if (c.shape == PS_SHAPE_LINE) { ASSERT_NEAR(u, v, 1e-5f); }
        }
    }
    ParticleEmitter_Burst(s, 5, t, 3);  // no such emitter
    ParticleEmitter_Destroy(s, e);
    ParticleEmitter_Burst(s, e, t, 3);  // not in use
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
}

TEST_F(ParticleTest, StepAndDeathSpawns)
{
    int32_t e;
    const int32_t s = SystemWithEmitter(&e);
    const int32_t spark = ParticleType_Create();
    const int32_t shell = ParticleType_Create();
    // Ten steps outlast this test, so no spark dies and the counts below change through spawning
    // alone.
    ParticleType_SetLife(spark, 10, 10);
    ParticleType_SetLife(shell, 2, 2);
    ParticleType_SetStep(shell, 1, spark);
    ParticleType_SetDeath(shell, 5, spark);
    Particle_CreateAt(s, 7, 8, shell, 1);
    ParticleSystem_Update(s);
    // At age 1 the shell is still alive and spawns its step spark; at age 2 it dies, so the death
    // number applies in place of the step number.
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 2);  // the shell and one step spark
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 1 + 5);  // the shell died into five (no step spark)
    for (const CParticle& p : Particles(s)) EXPECT_EQ(p.type, spark);

    ErrorScope errors(false);
    // A type that spawned itself at each step would double its particles without end. The step
    // reports an error and makes none, so the count stays at six.
    ParticleType_SetStep(spark, 1, spark);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 6);
    EXPECT_NE(errors.Take().find("a particle cannot spawn another of the same type"), std::string::npos);

    ConsoleCapture out(OutputConsole);
    Particle_CreateAt(9, 0, 0, spark, 1);
    Particle_CreateColoured(s, 0, 0, 99, 0, 1);
    // Both calls report under the same function name, although the second one is the coloured
    // variant. The system is checked with a valid type and the type with a valid system, so each
    // message has one cause.
    EXPECT_EQ(out.text(), "part_particles_create :: particle system does not exist!part_particles_create :: particle type does not exist!");
}

TEST_F(ParticleTest, OneSeedGivesOneRun)
{
    const auto run = [] {
        // Both the tables and the generator have to start alike; the seed alone would leave the
        // first run's systems in place for UpdateAll to step and draw from.
        Particle_Reset();
        Random_SetSeed(99);
        const int32_t s = ParticleSystem_NewRecord();
        const int32_t e = ParticleEmitter_Create(s);
        const int32_t t = ParticleType_Create();
        ParticleType_SetSpeed(t, 1, 3, -0.01f, 0.5f);
        ParticleType_SetDirection(t, 0, 360, 1, 10);
        ParticleType_SetLife(t, 20, 40);
        ParticleType_SetColourHSV(t, 0, 255, 100, 255, 200, 255);
        ParticleType_SetGravity(t, 0.1f, 270);
        ParticleEmitter_SetRegion(s, e, 0, 50, 0, 50, PS_SHAPE_ELLIPSE, PS_DISTR_GAUSSIAN);
        ParticleEmitter_SetStream(s, e, t, 3);
        for (int i = 0; i < 60; ++i) ParticleSystem_UpdateAll();
        // Returned by value, since the next run's reset destroys the system that holds the list.
        return Particles(s);
    };
    const std::vector<CParticle> first = run();
    const std::vector<CParticle> second = run();
    ASSERT_EQ(first.size(), second.size());
    // Three new particles a step with lives of at least 20 leave 60 or more, so this rules out a
    // match between two nearly empty lists.
    ASSERT_GT(first.size(), 50u);
    // Compares whole structs byte for byte, so fields that no other test looks at have to agree
    // too.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(CParticle)), 0);
}

}  // namespace particle_test
