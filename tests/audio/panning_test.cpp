// Spatialisation and speaker panning, against hand-worked values: the table positions, the
// stereo and 5.1 tables, distance models, the cone, doppler and the ambient share.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/panning.h"

namespace panning_test {

constexpr float kTolerance = 1e-5f;

class PanningTest : public ::testing::Test {
protected:
    void SetUp() override { Build(AL_FORMAT_STEREO16); }
    void Build(int32_t format)
    {
        device_.format = format;
        BuildPanningTable(&device_);
    }
    // A source at listener-space x, y, z (relative, so the listener's frame is the identity).
    ALSource At(float x, float y, float z)
    {
        ALSource s;
        s.relative = true;
        s.position[0] = x, s.position[1] = y, s.position[2] = z;
        return s;
    }
    SpatialResult Spatialise(const ALSource& s, float gain = 1, bool pan = true)
    {
        SpatialResult r;
        SpatialiseSource(&s, &context_, &device_, gain, &r, pan);
        return r;
    }

    ALCdevice device_;
    AudioContext context_;
};

TEST_F(PanningTest, TablePositions)
{
    struct Case {
        float re, im;
        int32_t position;
    };
    const Case cases[] = {{1, 0, 0},    {0, 1, 128},   {-1, 0, 256}, {0, -1, 384}, {1, 1, 64},
                          {-1, 1, 192}, {-1, -1, 320}, {1, -1, 448}, {0, 0, 0},    {1, -0.0001f, 0}};
    for (const Case& c : cases) EXPECT_EQ(PanTablePosition(c.re, c.im), c.position) << c.re << "," << c.im;
}

TEST_F(PanningTest, StereoTable)
{
    EXPECT_EQ(device_.gainChannels, 2);
    EXPECT_EQ(device_.channelList[0], SPEAKER_FRONT_LEFT);
    EXPECT_EQ(device_.channelList[1], SPEAKER_FRONT_RIGHT);
    const float h = std::sqrt(0.5f);
    struct Case {
        int32_t entry;
        float left, right;
    };
    // Ahead and behind: half way between the speakers; right and left: all on one side.
    const Case cases[] = {
        {0, h, h}, {128, 0, 1}, {256, h, h}, {384, 1, 0}, {64, std::cos(3.1415927f * 3 / 8), std::sin(3.1415927f * 3 / 8)}};
    for (const Case& c : cases) {
        EXPECT_NEAR(device_.panning[c.entry][SPEAKER_FRONT_LEFT], c.left, kTolerance) << c.entry;
        EXPECT_NEAR(device_.panning[c.entry][SPEAKER_FRONT_RIGHT], c.right, kTolerance) << c.entry;
    }
    // Constant power everywhere.
    for (int k = 0; k < kPanTableSize; ++k) {
        const float l = device_.panning[k][SPEAKER_FRONT_LEFT], r = device_.panning[k][SPEAKER_FRONT_RIGHT];
        EXPECT_NEAR(l * l + r * r, 1.0f, 1e-5f) << k;
    }
}

TEST_F(PanningTest, FiveOneLayout)
{
    Build(AL_FORMAT_51CHN16);
    EXPECT_EQ(device_.gainChannels, 6);
    const int32_t expected[6] = {SPEAKER_FRONT_LEFT,    SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTRE,
                                 SPEAKER_LOW_FREQUENCY, SPEAKER_BACK_LEFT,   SPEAKER_BACK_RIGHT};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(device_.channelList[i], expected[i]);
    EXPECT_NEAR(device_.panning[0][SPEAKER_FRONT_CENTRE], 1, kTolerance);  // straight ahead: the centre alone
    // A source to the right at twice the reference distance: the low-frequency output gets E.
    ALSource s = At(2, 0, 0);
    const SpatialResult r = Spatialise(s, 0.8f);
    EXPECT_NEAR(r.gains[3], 0.4f, kTolerance);
    float sum = 0;
    for (int i = 0; i < 6; ++i) {
        if (i != 3) sum += r.gains[i] * r.gains[i];
    }
    EXPECT_NEAR(sum, 0.16f, 1e-5f);  // the panned outputs keep the power of E
}

TEST_F(PanningTest, SourceAtTheListenerGetsTheAmbientShare)
{
    ALSource s = At(0, 0, 0);
    const SpatialResult r = Spatialise(s, 0.5f);
    EXPECT_NEAR(r.gains[0], 0.5f / std::sqrt(2.0f), kTolerance);
    EXPECT_NEAR(r.gains[1], 0.5f / std::sqrt(2.0f), kTolerance);
    EXPECT_EQ(r.pitch, 1);
}

TEST_F(PanningTest, SourceToTheRightAtTwiceTheReferenceDistance)
{
    ALSource s = At(2, 0, 0);
    const SpatialResult r = Spatialise(s, 1);
    EXPECT_NEAR(r.gains[0], 0, kTolerance);
    EXPECT_NEAR(r.gains[1], 0.5f, kTolerance);
    // Without panning every output gets the whole gain.
    const SpatialResult flat = Spatialise(s, 1, false);
    EXPECT_NEAR(flat.gains[0], 0.5f, kTolerance);
    EXPECT_NEAR(flat.gains[1], 0.5f, kTolerance);
}

TEST_F(PanningTest, ListenerFrameTurnsTheSource)
{
    // Listener looking down +x with up +y: a world source at +z lies to its right.
    context_.listenerAt[0] = 1, context_.listenerAt[1] = 0, context_.listenerAt[2] = 0;
    ALSource s = At(0, 0, 4);
    s.relative = false;
    s.referenceDistance = 4;
    const SpatialResult r = Spatialise(s, 1);
    EXPECT_NEAR(r.gains[0], 0, kTolerance);
    EXPECT_NEAR(r.gains[1], 1, kTolerance);
}

TEST_F(PanningTest, DistanceModels)
{
    struct Case {
        const char* what;
        int32_t model;
        float dist, ref, max, rolloff;
        float attenuation;
    };
    const Case cases[] = {
        {"inverse", AL_INVERSE_DISTANCE, 4, 1, 100, 1, 0.25f},
        {"inverse, below the reference", AL_INVERSE_DISTANCE, 0.5f, 1, 100, 1, 2.0f},
        {"inverse clamped", AL_INVERSE_DISTANCE_CLAMPED, 0.5f, 1, 100, 1, 1.0f},
        {"inverse clamped past max", AL_INVERSE_DISTANCE_CLAMPED, 50, 1, 10, 1, 0.1f},
        {"inverse clamped, reference past max", AL_INVERSE_DISTANCE_CLAMPED, 50, 20, 10, 1, 1.0f},
        {"linear", AL_LINEAR_DISTANCE, 5, 0, 10, 1, 0.5f},
        {"linear below the reference rises above 1", AL_LINEAR_DISTANCE, 1, 2, 10, 1, 1.125f},
        {"linear clamped", AL_LINEAR_DISTANCE_CLAMPED, 20, 0, 10, 1, 0.0f},
        {"exponent", AL_EXPONENT_DISTANCE, 4, 1, 100, 2, 0.0625f},
        {"exponent clamped", AL_EXPONENT_DISTANCE_CLAMPED, 0.5f, 1, 100, 2, 1.0f},
        {"inverse faded at the reference", AL_INVERSE_DISTANCE_FADED, 1, 1, 10, 1, 1.0f},
        {"inverse faded at max", AL_INVERSE_DISTANCE_FADED, 10, 1, 10, 1, 0.0f},
        {"inverse faded half way", AL_INVERSE_DISTANCE_FADED, 5, 1, 9, 1, std::pow(0.5f, 5.0f / 9) * 0.2f},
        {"exponent faded at max", AL_EXPONENT_DISTANCE_FADED, 10, 1, 10, 1, 0.0f},
        {"exponent faded at the reference", AL_EXPONENT_DISTANCE_FADED, 1, 1, 10, 1, 1.0f},
        {"none", AL_NONE, 50, 1, 100, 1, 1.0f},
        {"an unknown model", -1, 50, 1, 100, 1, 1.0f},
    };
    for (const Case& c : cases) {
        ALSource s = At(0, 0, -c.dist);
        s.distanceModel = c.model;
        s.referenceDistance = c.ref;
        s.maxDistance = c.max;
        s.rolloffFactor = c.rolloff;
        s.maxGain = 1;
        const SpatialResult r = Spatialise(s, 0.5f, false);  // the gain keeps results below the max-gain clamp
        EXPECT_NEAR(r.gains[0], std::fmin(c.attenuation * 0.5f, 1.0f), 1e-5f) << c.what;
    }
}

TEST_F(PanningTest, GainLimitsAndListenerGain)
{
    ALSource s = At(0, 0, -1);
    s.minGain = 0.3f;
    EXPECT_NEAR(Spatialise(s, 0.1f, false).gains[0], 0.3f, kTolerance);
    s.maxGain = 0.6f;
    EXPECT_NEAR(Spatialise(s, 2, false).gains[0], 0.6f, kTolerance);
    context_.listenerGain = 0.5f;
    EXPECT_NEAR(Spatialise(s, 2, false).gains[0], 0.3f, kTolerance);
}

TEST_F(PanningTest, Cone)
{
    // The source at z = -2 points along +x: the listener lies 90 degrees off its direction.
    ALSource s = At(0, 0, -2);
    s.referenceDistance = 2;
    s.direction[0] = 1;
    struct Case {
        float inner, outer, outerGain, gain;
    };
    const Case cases[] = {
        {360, 360, 0, 1},       // the default cone never attenuates
        {60, 120, 0.2f, 0.6f},  // half way between the angles
        {30, 60, 0.2f, 0.2f},   // outside the outer angle
        {120, 180, 0.2f, 1},    // inside the inner angle
    };
    for (const Case& c : cases) {
        s.coneInnerAngle = c.inner;
        s.coneOuterAngle = c.outer;
        s.coneOuterGain = c.outerGain;
        EXPECT_NEAR(Spatialise(s, 1, false).gains[0], c.gain, 1e-5f) << c.inner << "/" << c.outer;
    }
}

TEST_F(PanningTest, Doppler)
{
    // A source ahead moving toward the listener at 10% of the speed of sound.
    ALSource s = At(0, 0, -10);
    s.velocity[2] = 34.33f;
    EXPECT_NEAR(Spatialise(s).pitch, 343.3f / (343.3f - 34.33f), 1e-5f);
    // The listener's own velocity counts only for a source that is not relative.
    s.relative = false;
    context_.listenerVelocity[2] = -34.33f;
    EXPECT_NEAR(Spatialise(s).pitch, (343.3f + 34.33f) / (343.3f - 34.33f), 1e-5f);
    // No doppler with a factor of 0; speeds beyond the speed of sound are held below it.
    s.dopplerFactor = 0;
    EXPECT_EQ(Spatialise(s).pitch, 1);
    s.dopplerFactor = 1;
    context_.listenerVelocity[2] = 0;
    s.velocity[2] = 1000;
    EXPECT_NEAR(Spatialise(s).pitch, 343.3f / 1, 1e-2f);
    // An unspatialised source keeps pitch 1 and the whole gain everywhere.
    s.unspatialised = true;
    const SpatialResult r = Spatialise(s, 0.7f);
    EXPECT_EQ(r.pitch, 1);
    EXPECT_NEAR(r.gains[0], 0.7f * (1.0f / 10), kTolerance);
    EXPECT_NEAR(r.gains[1], r.gains[0], kTolerance);
}

}  // namespace panning_test
