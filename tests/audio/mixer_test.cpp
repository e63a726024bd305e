// The mixer through the manual output: resampling, loops, queues, the end of data, delayed
// starts, gain ramps, channel factors, conversion and clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "audio/mixer.h"
#include "audio/panning.h"
#include "support/audio_fixture.h"
#include "support/console_capture.h"

namespace mixer_test {

constexpr float kExact = 1e-6f;

class MixerTest : public AudioTest {
protected:
    // A buffer over samples the test keeps alive; the source of voice slot 0 plays it.
    uint32_t Buffer(int32_t format, const void* data, int32_t bytes, int32_t rate = 48000)
    {
        uint32_t id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, format, data, bytes, rate);
        EXPECT_EQ(alGetError(), 0);
        return id;
    }
    uint32_t Source(uint32_t buffer, bool unspatialised = true)
    {
        const uint32_t s = SourceOf(0);
        alSourcei(s, AL_BUFFER, static_cast<int32_t>(buffer));
        alSourcei(s, AL_UNSPATIALISED, unspatialised ? 1 : 0);
        return s;
    }
    const ALSource* Record(uint32_t source) { return g_Audio.context->FindSource(source); }
    ALBuffer* BufferRecord(uint32_t buffer) { return g_Audio.context->FindBuffer(buffer); }
};

TEST_F(MixerTest, HalfRateSourceIsInterpolatedAtHalfFrameSteps)
{
    std::vector<int16_t> ramp(64);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i * 1000);
    const uint32_t s = Source(Buffer(AL_FORMAT_MONO16, ramp.data(), 128, 24000));
    alSourcePlay(s);
    const std::vector<float> block = Pump(16);
    EXPECT_EQ(Mixer_SourceStep(Record(s), 48000), 8192u);
    for (int i = 0; i < 16; ++i) {
        const float expected = i * 500.0f / 32768.0f;
        EXPECT_NEAR(block[2 * i], expected, kExact) << i;
        EXPECT_NEAR(block[2 * i + 1], expected, kExact) << i;
    }
    EXPECT_EQ(Record(s)->samplePosition, 8u);
    EXPECT_EQ(Record(s)->positionFraction, 0u);
}

TEST_F(MixerTest, ResamplesFromTheBufferRateToTheDeviceRate)
{
    // 44100 Hz into 48000 Hz: step 15052, each output frame interpolated between two inputs.
    const std::vector<int16_t> sine = gamedata::SineSamples(441, 0.5, 44100, 2000);
    const uint32_t s = Source(Buffer(AL_FORMAT_MONO16, sine.data(), 4000, 44100));
    alSourcePlay(s);
    const std::vector<float> block = Pump(1600);
    const uint32_t step = Mixer_SourceStep(Record(s), 48000);
    EXPECT_EQ(step, 15052u);
    uint64_t pos = 0;
    double worst = 0;
    for (int i = 0; i < 1600; ++i) {
        const uint64_t whole = pos >> 14;
        const double w = (pos & 16383) / 16384.0;
        const double expected = ((1 - w) * sine[whole] + w * sine[whole + 1]) / 32768.0;
        worst = std::max(worst, std::fabs(block[2 * i] - expected));
        pos += step;
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_EQ(Record(s)->samplePosition, (1600ull * step) >> 14);
}

// Sources well below the device's rate (the effects' and the music's own rates) played to the end
// of their data at a gain that both sides share: each output frame is the frame-by-frame rule's
// times that gain, the frames up to the last of the data included (its partner, past the data, is
// itself). Each case in a fresh output, so that the source starts with the block.
class LowRateMixerTest : public MixerTest, public testing::WithParamInterface<std::pair<int32_t, size_t>> {};

TEST_P(LowRateMixerTest, FollowsTheRuleToTheEnd)
{
    const auto [rate, frames] = GetParam();
    std::vector<int16_t> data(frames);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>((i * 7919) % 30000 - 15000);
    const uint32_t s = Source(Buffer(AL_FORMAT_MONO16, data.data(), static_cast<int32_t>(data.size() * 2), rate));
    alSourcef(s, AL_GAIN, 0.6f);
    alSourcePlay(s);
    const std::vector<float> block = Pump(1600);
    const float gain = Record(s)->lastGains.gains[0];
    ASSERT_EQ(Record(s)->lastGains.gains[1], gain);
    ASSERT_NE(gain, 1.0f);
    const uint32_t step = Mixer_SourceStep(Record(s), 48000);
    uint32_t cur = 0, t = 0;
    int i = 0;
    for (; cur < data.size(); ++i) {
        const uint32_t partner = cur + 1 < data.size() ? cur + 1 : cur;
        const float w = static_cast<float>(t) * (1.0f / 16384);
        const float expected = 0.0f + gain * ((1 - w) * (data[cur] / 32768.0f) + w * (data[partner] / 32768.0f));
        ASSERT_EQ(block[2 * i], expected) << i;
        ASSERT_EQ(block[2 * i + 1], expected) << i;
        t += step;
        cur += t >> 14;
        t &= 16383;
    }
    for (; i < 1600; ++i) ASSERT_EQ(block[2 * i], 0.0f) << i;
    EXPECT_EQ(SourceState(s), AL_STOPPED);
}

INSTANTIATE_TEST_SUITE_P(Rates, LowRateMixerTest,
                         testing::Values(std::pair<int32_t, size_t>{11025, 157}, std::pair<int32_t, size_t>{11025, 160},
                                         std::pair<int32_t, size_t>{8000, 157}, std::pair<int32_t, size_t>{16000, 158},
                                         std::pair<int32_t, size_t>{13700, 163}, std::pair<int32_t, size_t>{13700, 170}));

TEST_F(MixerTest, OneShotRunsOutStopsAndIsReported)
{
    // Every frame of the data is heard, the last one too, within a block and across blocks.
    for (const int frames : {1, 2, 1601}) {
        SCOPED_TRACE(frames);
        std::vector<int16_t> data(static_cast<size_t>(frames), 16384);
        const uint32_t s = Source(Buffer(AL_FORMAT_MONO16, data.data(), frames * 2));
        alSourcePlay(s);
        std::vector<float> out = Pump(1600);
        const std::vector<float> more = Pump(1600);
        out.insert(out.end(), more.begin(), more.end());
        int heard = 0;
        for (size_t i = 0; i < out.size(); i += 2) heard += out[i] != 0.0f;
        EXPECT_EQ(heard, frames);
        EXPECT_EQ(SourceState(s), AL_STOPPED);
        alSourcei(s, AL_BUFFER, 0);
    }
    std::vector<int16_t> data(100, 16384);
    const uint32_t s = Source(Buffer(AL_FORMAT_MONO16, data.data(), 200));
    g_Audio.endOfPlayback.AddPlaying(s, 400001, 7);
    alSourcePlay(s);
    const std::vector<float> block = Pump(1600);
    // 100 frames are produced: the frame at which the data runs out is the last one.
    for (int i = 0; i < 100; ++i) ASSERT_NEAR(block[2 * i], 0.5f, kExact) << i;
    for (int i = 100; i < 1600; ++i) ASSERT_EQ(block[2 * i], 0.0f) << i;
    EXPECT_EQ(SourceState(s), AL_STOPPED);
    EXPECT_EQ(Record(s)->samplePosition, 0u);
    Tick();
    EXPECT_EQ(TakeEndedEvents(), (std::vector<PlaybackEnded>{{400001, 7, 0}}));
    // A stopped source restarts from the start.
    alSourcePlay(s);
    EXPECT_NEAR(Pump(4)[0], 0.5f, kExact);
}

TEST_F(MixerTest, LoopsAtTheBufferLoopPoints)
{
    std::vector<int16_t> index(100);
    for (size_t i = 0; i < index.size(); ++i) index[i] = static_cast<int16_t>(i * 100);
    const uint32_t b = Buffer(AL_FORMAT_MONO16, index.data(), 200);
    const uint32_t s = Source(b);
    BufferRecord(b)->loopStart = 10;
    BufferRecord(b)->loopEnd = 20;
    alSourcei(s, AL_LOOPING, 1);
    alSourcef(s, AL_SAMPLE_OFFSET, 19);
    alSourcePlay(s);
    const std::vector<float> block = Pump(23);
    const int expected[] = {19, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 10, 11};
    for (int i = 0; i < 13; ++i) EXPECT_NEAR(block[2 * i] * 32768, expected[i] * 100, 1e-2) << i;
    // 19 + 23 = 42 lands at (42 - 20) mod 10 + 10 = 12.
    EXPECT_EQ(Record(s)->samplePosition, 12u);
    EXPECT_EQ(SourceState(s), AL_PLAYING);
}

TEST_F(MixerTest, PartnerAcrossTheLoopEndIsTheLoopStart)
{
    const int16_t data[4] = {0, 8192, 16384, 32000};
    const uint32_t b = Buffer(AL_FORMAT_MONO16, data, 8, 24000);
    const uint32_t s = Source(b);
    alSourcei(s, AL_LOOPING, 1);
    alSourcef(s, AL_SAMPLE_OFFSET, 3);
    alSourcePlay(s);
    const std::vector<float> block = Pump(2);
    EXPECT_NEAR(block[0], 32000 / 32768.0f, kExact);
    EXPECT_NEAR(block[2], (32000 + 0) / 2 / 32768.0f, kExact);  // half way to frame 0, the loop start
}

// A long block at a step that is no whole number of frames passes the loop end many times, and
// lands on it and on the frame before it: each output frame is the one the frame-by-frame rule
// gives (its partner the next frame, or the loop start after the loop's last frame). Also at the
// low rates whose runs are read many frames at a time, up to the loop's end.
class LoopMixerTest : public MixerTest, public testing::WithParamInterface<int32_t> {};

TEST_P(LoopMixerTest, LongResampledBlockFollowsTheLoopFrameByFrame)
{
    std::vector<int16_t> data(37);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    const uint32_t b = Buffer(AL_FORMAT_MONO16, data.data(), 74, GetParam());
    BufferRecord(b)->loopStart = 5;
    BufferRecord(b)->loopEnd = 30;
    const uint32_t s = Source(b);
    alSourcei(s, AL_LOOPING, 1);
    alSourcef(s, AL_SAMPLE_OFFSET, 3);
    alSourcePlay(s);
    const std::vector<float> block = Pump(1600);
    const uint32_t step = Mixer_SourceStep(Record(s), 48000);
    uint32_t cur = 3, t = 0;
    for (int i = 0; i < 1600; ++i) {
        const uint32_t partner = cur + 1 == 30 ? 5 : cur + 1;
        const float w = static_cast<float>(t) * (1.0f / 16384);
        const float expected = (1 - w) * (data[cur] / 32768.0f) + w * (data[partner] / 32768.0f);
        ASSERT_NEAR(block[2 * i], expected, kExact) << i;
        t += step;
        const uint32_t previous = cur;
        cur += t >> 14;
        t &= 16383;
        if (cur >= 30 && previous < 30) cur = 5 + (cur - 30) % 25;
    }
    EXPECT_EQ(Record(s)->samplePosition, cur);
    EXPECT_EQ(Record(s)->positionFraction, t);
}

INSTANTIATE_TEST_SUITE_P(Rates, LoopMixerTest, testing::Values(44100, 13700, 11025, 8000));

// A plain source and a panned looping one into one stereo output, the panned one begun part-way
// into the block (or not) at a rate whose block passes its loop's end many times: every output
// frame is the plain source's value plus the panned one's frame-by-frame value times the gain of
// its side, exactly, whichever way the low-rate frames are made and added.
class PannedLoopMixerTest : public MixerTest, public testing::WithParamInterface<std::pair<int32_t, int64_t>> {};

TEST_P(PannedLoopMixerTest, AddsEachFrameTimesEachSideToWhatIsThere)
{
    const auto [rate, delay] = GetParam();
    std::vector<int16_t> steady(4000, 12000);
    const uint32_t plain = Source(Buffer(AL_FORMAT_MONO16, steady.data(), 8000));
    alSourcef(plain, AL_GAIN, 0.75f);
    std::vector<int16_t> data(37);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    const uint32_t b = Buffer(AL_FORMAT_MONO16, data.data(), 74, rate);
    BufferRecord(b)->loopStart = 5;
    BufferRecord(b)->loopEnd = 30;
    const uint32_t panned = SourceOf(1);
    alSourcei(panned, AL_BUFFER, static_cast<int32_t>(b));
    alSourcei(panned, AL_LOOPING, 1);
    alSourcei(panned, AL_SOURCE_RELATIVE, 1);
    alSource3f(panned, AL_POSITION, 0.5f, 0, -0.25f);  // ahead and to the right, inside the reference distance
    alSourcePlay(plain);
    Pump();  // the last mix time is now the clock
    AdvanceClock(delay);
    Tick();
    alSourcePlay(panned);
    const std::vector<float> block = Pump();
    const float left = Record(panned)->lastGains.gains[0], right = Record(panned)->lastGains.gains[1];
    ASSERT_GT(left, 0.001f);
    ASSERT_GT(right, left);
    const float under = 0.0f + 0.75f * (12000 / 32768.0f);
    const int h = static_cast<int>(delay * rate / 1000000);
    const uint32_t step = Mixer_SourceStep(Record(panned), 48000);
    uint32_t cur = 0, t = 0;
    for (int i = 0; i < 1600; ++i) {
        if (i < h) {
            ASSERT_EQ(block[2 * i], under) << i;
            ASSERT_EQ(block[2 * i + 1], under) << i;
            continue;
        }
        const uint32_t partner = cur + 1 == 30 ? 5 : cur + 1;
        const float w = static_cast<float>(t) * (1.0f / 16384);
        const float v = (1 - w) * (data[cur] / 32768.0f) + w * (data[partner] / 32768.0f);
        ASSERT_EQ(block[2 * i], under + left * v) << i;
        ASSERT_EQ(block[2 * i + 1], under + right * v) << i;
        t += step;
        const uint32_t previous = cur;
        cur += t >> 14;
        t &= 16383;
        if (cur >= 30 && previous < 30) cur = 5 + (cur - 30) % 25;
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndStarts, PannedLoopMixerTest,
                         testing::Values(std::pair<int32_t, int64_t>{44100, 0}, std::pair<int32_t, int64_t>{13700, 0},
                                         std::pair<int32_t, int64_t>{11025, 0}, std::pair<int32_t, int64_t>{8000, 0},
                                         std::pair<int32_t, int64_t>{11025, 10000}, std::pair<int32_t, int64_t>{13700, 10000}));

// A panned low-rate source over a plain one moves from the right to the left between two blocks:
// both sides' gains glide across the second block, each frame's gain its side's previous one plus
// the side's step, and every output frame is the plain source's value plus that gain times the
// frame-by-frame value, exactly. The shorter data run out part-way into the glide (after an even
// or an odd count of its frames).
class GlideMixerTest : public MixerTest, public testing::WithParamInterface<size_t> {};

TEST_P(GlideMixerTest, EachSideStepsItsGainFrameByFrame)
{
    std::vector<int16_t> steady(4000, 12000);
    const uint32_t plain = Source(Buffer(AL_FORMAT_MONO16, steady.data(), 8000));
    alSourcef(plain, AL_GAIN, 0.75f);
    std::vector<int16_t> data(GetParam());
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    const uint32_t panned = SourceOf(1);
    alSourcei(panned, AL_BUFFER, static_cast<int32_t>(Buffer(AL_FORMAT_MONO16, data.data(), static_cast<int32_t>(data.size() * 2), 11025)));
    alSourcei(panned, AL_SOURCE_RELATIVE, 1);
    alSource3f(panned, AL_POSITION, 0.5f, 0, -0.25f);
    alSourcePlay(plain);
    alSourcePlay(panned);
    Pump();
    const float from[2] = {Record(panned)->lastGains.gains[0], Record(panned)->lastGains.gains[1]};
    alSource3f(panned, AL_POSITION, -0.5f, 0, -0.25f);
    const std::vector<float> block = Pump();
    const float to[2] = {Record(panned)->lastGains.gains[0], Record(panned)->lastGains.gains[1]};
    ASSERT_GT(from[1], from[0]);
    ASSERT_GT(to[0], to[1]);
    const float under = 0.0f + 0.75f * (12000 / 32768.0f);
    const uint32_t step = Mixer_SourceStep(Record(panned), 48000);
    uint32_t cur = 0, t = 0;
    auto next = [&] {
        t += step;
        cur += t >> 14;
        t &= 16383;
    };
    for (int i = 0; i < 1600; ++i) next();  // the first block
    float g[2] = {from[0], from[1]};
    int i = 0;
    for (; i < 1600 && cur < data.size(); ++i) {
        const uint32_t partner = cur + 1 < data.size() ? cur + 1 : cur;
        const float w = static_cast<float>(t) * (1.0f / 16384);
        const float v = (1 - w) * (data[cur] / 32768.0f) + w * (data[partner] / 32768.0f);
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(block[2 * i + k], under + g[k] * v) << i << " side " << k;
            g[k] += (to[k] - from[k]) / 1600.0f;
        }
        next();
    }
    if (data.size() < 4000) {
        EXPECT_LT(i, 1600);
    }
    for (; i < 1600; ++i) ASSERT_EQ(block[2 * i], under) << i;
}

INSTANTIATE_TEST_SUITE_P(Lengths, GlideMixerTest, testing::Values(size_t{4000}, size_t{466}, size_t{467}));

// A source at no gain adds nothing yet moves on and ends as a heard one does.
TEST_F(MixerTest, SilentSourceAdvancesAndEnds)
{
    std::vector<int16_t> data(2000, 16384);
    const uint32_t s = Source(Buffer(AL_FORMAT_MONO16, data.data(), 4000));
    alSourcef(s, AL_GAIN, 0);
    alSourcePlay(s);
    for (float v : Pump()) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(Record(s)->samplePosition, 1600u);
    for (float v : Pump()) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(SourceState(s), AL_STOPPED);
}

TEST_F(MixerTest, QueuedBuffersPlayOneAfterTheOther)
{
    std::vector<int16_t> first(50, 8192), second(50, 16384);
    uint32_t ids[2] = {Buffer(AL_FORMAT_MONO16, first.data(), 100), Buffer(AL_FORMAT_MONO16, second.data(), 100)};
    const uint32_t s = SourceOf(0);
    alSourceQueueBuffers(s, 2, ids);
    alSourcei(s, AL_UNSPATIALISED, 1);
    alSourcePlay(s);
    const std::vector<float> block = Pump(60);
    EXPECT_NEAR(block[2 * 10], 0.25f, kExact);
    EXPECT_NEAR(block[2 * 49], 0.25f, kExact);
    EXPECT_NEAR(block[2 * 55], 0.5f, kExact);
    int32_t processed = 0;
    alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
    EXPECT_EQ(processed, 1);
    Pump(60);
    EXPECT_EQ(SourceState(s), AL_STOPPED);
    alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
    EXPECT_EQ(processed, 2);
}

TEST_F(MixerTest, SourceStartedDuringABlockBeginsPartWayIn)
{
    std::vector<int16_t> data(4000, 16384);
    const uint32_t s = Source(Buffer(AL_FORMAT_MONO16, data.data(), 8000));
    Pump();  // the last mix time is now the clock
    AdvanceClock(10000);
    Tick();  // the tick time: 10 ms after the last mix
    alSourcePlay(s);
    const std::vector<float> block = Pump();
    const int h = 10000 * 48000 / 1000000;
    EXPECT_EQ(block[2 * (h - 1)], 0.0f);
    EXPECT_NEAR(block[2 * h], 0.5f, kExact);
    EXPECT_NEAR(block[2 * 1599], 0.5f, kExact);
    EXPECT_EQ(Record(s)->samplePosition, static_cast<uint32_t>(1600 - h));
}

TEST_F(MixerTest, NewSourceStartsAtItsGainAndLaterChangesRampOverABlock)
{
    std::vector<int16_t> data(10000, 16384);
    const uint32_t s = Source(Buffer(AL_FORMAT_MONO16, data.data(), 20000));
    alSourcef(s, AL_GAIN, 0.5f);
    alSourcePlay(s);
    EXPECT_NEAR(Pump()[0], 0.25f, kExact);
    alSourcef(s, AL_GAIN, 0);
    float gain = 1;
    alGetSourcef(s, AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.5f);  // the current gain follows in the mixer
    const std::vector<float> ramp = Pump();
    for (int i : {0, 400, 800, 1599}) EXPECT_NEAR(ramp[2 * i], 0.25f * (1 - i / 1600.0f), 1e-5f) << i;
    alGetSourcef(s, AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.0f);
    for (float v : Pump()) ASSERT_EQ(v, 0.0f);
}

TEST_F(MixerTest, PannedSourceRampsFromItsLastGains)
{
    std::vector<int16_t> data(10000, 16384);
    const uint32_t s = Source(Buffer(AL_FORMAT_MONO16, data.data(), 20000), false);
    alSourcei(s, AL_SOURCE_RELATIVE, 1);
    alSource3f(s, AL_POSITION, 2, 0, 0);  // right, at twice the reference distance
    alSourcePlay(s);
    std::vector<float> block = Pump();
    EXPECT_NEAR(block[0], 0, kExact);
    EXPECT_NEAR(block[1], 0.25f, kExact);
    alSource3f(s, AL_POSITION, -2, 0, 0);  // now left: both channels glide across the block
    block = Pump();
    EXPECT_NEAR(block[2 * 800], 0.125f, 1e-5f);
    EXPECT_NEAR(block[2 * 800 + 1], 0.125f, 1e-5f);
    block = Pump();
    EXPECT_NEAR(block[0], 0.25f, kExact);
    EXPECT_NEAR(block[1], 0, kExact);
}

// Between blocks, each input of the spatialisation changes in turn, the rest staying: every block's
// gains and pitch are the panner's for the inputs of that moment, bit for bit, and each change
// moves them (none is missed by a mixer that spares the maths for unchanged inputs).
TEST_F(MixerTest, EachBlockIsSpatialisedFromTheInputsOfTheMoment)
{
    std::vector<int16_t> data(40000, 16384);
    const uint32_t s = Source(Buffer(AL_FORMAT_MONO16, data.data(), 80000), false);
    alSource3f(s, AL_POSITION, 3, 0, -2);
    alSource3f(s, AL_VELOCITY, 1, 0, 0);
    alSourcePlay(s);
    const float orientation[] = {0.6f, 0, -0.8f, 0, 1, 0};
    const float cone[] = {0, 0, 1};
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"nothing", [] {}},
        {"source position", [&] { alSource3f(s, AL_POSITION, -2, 1, -4); }},
        {"source velocity", [&] { alSource3f(s, AL_VELOCITY, 0, 0, 30); }},
        {"cone inner angle", [&] { alSourcef(s, AL_CONE_INNER_ANGLE, 20); }},
        {"cone outer angle", [&] { alSourcef(s, AL_CONE_OUTER_ANGLE, 180); }},
        {"cone outer gain", [&] { alSourcef(s, AL_CONE_OUTER_GAIN, 0.5f); }},
        {"source direction", [&] { alSource3f(s, AL_DIRECTION, cone[0], cone[1], cone[2]); }},
        {"reference distance", [&] { alSourcef(s, AL_REFERENCE_DISTANCE, 2); }},
        {"rolloff factor", [&] { alSourcef(s, AL_ROLLOFF_FACTOR, 3); }},
        {"gain", [&] { alSourcef(s, AL_GAIN, 0.5f); }},
        {"distance model", [&] { alSourcei(s, AL_DISTANCE_MODEL, AL_LINEAR_DISTANCE); }},
        {"maximum distance", [&] { alSourcef(s, AL_MAX_DISTANCE, 20); }},
        {"maximum gain", [&] { alSourcef(s, AL_MAX_GAIN, 0.05f); }},
        {"minimum gain", [&] { alSourcef(s, AL_MIN_GAIN, 0.9f); }},
        {"source doppler factor", [&] { alSourcef(s, AL_DOPPLER_FACTOR, 0.5f); }},
        {"listener position", [] { alListener3f(AL_POSITION, 1, 0, 2); }},
        {"listener velocity", [] { alListener3f(AL_VELOCITY, 0, 0, -20); }},
        {"listener orientation", [&] { alListenerfv(AL_ORIENTATION, orientation); }},
        {"listener gain", [] { alListenerf(AL_GAIN, 0.25f); }},
        {"relative", [&] { alSourcei(s, AL_SOURCE_RELATIVE, 1); }},
        {"unspatialised", [&] { alSourcei(s, AL_UNSPATIALISED, 1); }},
    };
    SpatialResult before;
    for (const auto& [name, change] : changes) {
        change();
        Pump(100);
        const ALSource* r = Record(s);
        SpatialResult now;
        SpatialiseSource(r, g_Audio.context, g_Audio.device, r->targetGain, &now, true);
        EXPECT_EQ(std::memcmp(&r->lastGains, &now, sizeof now), 0) << name;
        if (std::string(name) != "nothing") {
            EXPECT_NE(std::memcmp(&before, &now, sizeof now), 0) << name;
        }
        before = now;
    }
}

TEST_F(MixerTest, StereoAndEightBitSources)
{
    const uint8_t stereo8[8] = {255, 128, 0, 128, 192, 64, 128, 128};  // left, right per frame
    const uint32_t s = Source(Buffer(AL_FORMAT_STEREO8, stereo8, 8));
    alSourcePlay(s);
    const std::vector<float> block = Pump(3);
    const float expected[] = {127 / 128.0f, 0, -1, 0, 0.5f, -0.5f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(block[i], expected[i], kExact) << i;
}

TEST_F(MixerTest, SixteenBitOutputClipsAndFloatCopies)
{
    StartAudio([] {
        AudioOutputFormat f;  // 48000 Hz stereo 16-bit
        return f;
    }());
    // Each frame mixes as itself plus 0 x its partner: the frame before a NaN or an infinity is NaN.
    // Enough frames for the eight-at-a-time conversion and a tail after it.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> frames[] = {
        {1.5f, 32767},          {-1.5f, -32768},    {0.5f, 16384},         {-0.25f, -8192},      {0.99999994f, 32767},
        {-1.0f, -32768},        {1e30f, 32767},     {-1e30f, -32768},      {3.0e-5f, 0},         {-3.0e-5f, 0},
        {1.00003f, 32767},      {-1.0000305f, -32768}, {0.7f, 22937},      {-0.7f, -22937},      {0.1f, 0 /* NaN */},
        {nan, 0},               {0.25f, 0 /* NaN */}, {inf, 32767},        {-0.5f, -16384},      {0.3f, 9830},
        {-0.3f, -9830},         {0.0001f, 3},
    };
    std::vector<float> loud;
    for (const auto& f : frames) loud.push_back(f.first);
    const uint32_t s = Source(Buffer(AL_FORMAT_MONO_FLOAT32, loud.data(), static_cast<int32_t>(loud.size() * 4)));
    alSourcePlay(s);
    const std::vector<float> block = Pump(static_cast<uint32_t>(loud.size()));
    for (size_t i = 0; i < loud.size(); ++i) {
        EXPECT_EQ(block[2 * i], frames[i].second) << "frame " << i << " of " << loud[i];
        EXPECT_EQ(block[2 * i + 1], frames[i].second) << "frame " << i << " of " << loud[i];
    }
}

TEST_F(MixerTest, FormatWithoutFetchIsSilentYetAdvances)
{
    std::vector<double> data(3200, 0.5);
    const uint32_t s = Source(Buffer(AL_FORMAT_MONO_DOUBLE_EXT, data.data(), 3200 * 8));
    alSourcePlay(s);
    ConsoleCapture debug(OutputConsole);
    for (float v : Pump()) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(debug.text(), "no mixing function for 1 source channels 8 source bytes\n");
    EXPECT_EQ(Record(s)->samplePosition, 1600u);
}

TEST_F(MixerTest, ListenerMaskKeepsASourceOutOfTheMix)
{
    std::vector<int16_t> data(100, 16384);
    const uint32_t s = Source(Buffer(AL_FORMAT_MONO16, data.data(), 200));
    alSetPlayListenerMask(2);
    alSourcePlay(s);
    for (float v : Pump(50)) ASSERT_EQ(v, 0.0f);
    alSourceSetListenerMask(s, 3);
    EXPECT_NEAR(Pump(50)[0], 0.5f, kExact);
}

}  // namespace mixer_test
