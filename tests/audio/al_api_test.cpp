// The AL-style interface: source defaults and parameters, errors, buffers, queues, loop points,
// regenerated sources and buffers over WAVE images.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "audio/al_api.h"
#include "audio/audio_state.h"
#include "gamedata/sond.h"

namespace al_api_test {

// A context without a device, current for the test.
class AlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resets the global audio state before the context is made, so ids start again from 1,
        // which several tests compare against.
        Audio_ResetState();
        context_ = alCreateContext(nullptr);
        alMakeContextCurrent(context_);
        // Reading the error also clears it, so each test begins with none pending from the setup.
        alGetError();
        alGenSources(1, &source_);
    }
    void TearDown() override
    {
        alDestroyContext(context_);
        Audio_ResetState();
    }

    // The size is in bytes: 2000 bytes of mono 16-bit data are 1000 frames. Errors are left
    // pending for the test to read.
    uint32_t Buffer(int32_t format, const void* data, int32_t size, int32_t rate = 48000)
    {
        uint32_t id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, format, data, size, rate);
        return id;
    }
    // Source 0 selects the fixture's own source. This can't hide a real one, since generated ids
    // start at 1.
    int32_t Geti(int32_t param, uint32_t source = 0)
    {
        // An unlikely start value, so a query that fails without writing shows up in the
        // comparison.
        int32_t v = -12345;
        alGetSourcei(source ? source : source_, param, &v);
        return v;
    }
    float Getf(int32_t param)
    {
        float v = -12345;
        alGetSourcef(source_, param, &v);
        return v;
    }

    AudioContext* context_ = nullptr;
    uint32_t source_ = 0;
    // Silence, 2000 bytes in all; no test may pass a larger size together with this array.
    int16_t samples_[1000] = {};
};

TEST_F(AlTest, FreshSourceDefaults)
{
    // The tests use ids as plain numbers, so the first source of a fresh context has to be 1.
    EXPECT_EQ(source_, 1u);
    EXPECT_EQ(Geti(AL_SOURCE_STATE), AL_INITIAL);
    EXPECT_EQ(Geti(AL_SOURCE_TYPE), AL_UNDETERMINED);
    EXPECT_EQ(Geti(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
    EXPECT_EQ(Geti(AL_BUFFER), 0);
    EXPECT_EQ(Getf(AL_MAX_DISTANCE), FLT_MAX);
    EXPECT_EQ(Geti(AL_MAX_DISTANCE), INT32_MAX);  // the integer query saturates
    EXPECT_EQ(Getf(AL_GAIN), 1.0f);
    EXPECT_EQ(alGetError(), 0);
}

TEST_F(AlTest, FloatParametersAcceptRangesAndReportTheRest)
{
    struct Case {
        const char* what;
        int32_t param;
        float value;
        int32_t error;
        float stored;  // read back through alGetSourcef (AL_GAIN reads the current gain)
    };
    // The cases run in order on one source, so a refused value is expected to leave what the
    // earlier case stored: pitch -1 still reads 0.001 from the case before. The NaN case needs
    // care in the range checks, because every ordered comparison with NaN is false and a test for
    // "below 0" alone would let it through.
    const Case cases[] = {
        {"pitch 0 is raised", AL_PITCH, 0, 0, 0.001f},
        {"negative pitch changes nothing", AL_PITCH, -1, AL_INVALID_VALUE, 0.001f},
        {"gain 2: the target; the current gain waits for the mixer", AL_GAIN, 2, 0, 1},
        {"negative gain", AL_GAIN, -0.5f, AL_INVALID_VALUE, 1},
        {"cone angle 360", AL_CONE_INNER_ANGLE, 360, 0, 360},
        {"cone angle 361", AL_CONE_OUTER_ANGLE, 361, AL_INVALID_VALUE, 360},
        {"max gain 1.5", AL_MAX_GAIN, 1.5f, AL_INVALID_VALUE, 1},
        {"cone outer gain 0.25", AL_CONE_OUTER_GAIN, 0.25f, 0, 0.25f},
        {"doppler factor 2", AL_DOPPLER_FACTOR, 2, AL_INVALID_VALUE, 1},
        {"NaN reference distance", AL_REFERENCE_DISTANCE, NAN, AL_INVALID_VALUE, 1},
        {"unknown parameter", AL_SOURCE_STATE, 1, AL_INVALID_ENUM, AL_INITIAL},
    };
    for (const Case& c : cases) {
        alSourcef(source_, c.param, c.value);
        // Fetching the error clears it, so it belongs to this case alone and can't spill into the
        // next.
        EXPECT_EQ(alGetError(), c.error) << c.what;
        if (c.param != AL_SOURCE_STATE) {
            EXPECT_FLOAT_EQ(Getf(c.param), c.stored) << c.what;
        }
    }
    // A null destination is reported as an error and not written through.
    alGetSourcef(source_, AL_SOURCE_STATE, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST_F(AlTest, StrayIdsSetNothingButQueriesReportThem)
{
    // Setting or playing an unknown source is silently ignored, so a caller learns of a stale id
    // only by a query.
    alSourcef(99, AL_GAIN, 0.5f);
    alSourcePlay(99);
    EXPECT_EQ(alGetError(), 0);
    int32_t v = 7;
    alGetSourcei(99, AL_SOURCE_STATE, &v);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    // A failed query leaves the caller's variable as it was, so the error has to be checked before
    // the value is used.
    EXPECT_EQ(v, 7);
    // Id 0 stands for no buffer and can't be queried.
    alGetBufferi(0, AL_SIZE, &v);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    EXPECT_EQ(context_->error, AL_INVALID_NAME);  // kept in the context too; alGetError clears only its own
}

TEST_F(AlTest, BufferChangesOnlyWhileStoppedAndResetsThePosition)
{
    const uint32_t b = Buffer(AL_FORMAT_MONO16, samples_, 2000);
    alSourcei(source_, AL_BUFFER, static_cast<int32_t>(b));
    // The position is set before playback begins, and playing starts from it: frame 500 of 1000,
    // or 500/48000 seconds.
    alSourcef(source_, AL_SAMPLE_OFFSET, 500);
    alSourcePlay(source_);
    EXPECT_EQ(Geti(AL_SAMPLE_OFFSET), 500);
    EXPECT_FLOAT_EQ(Getf(AL_SEC_OFFSET), 500.0f / 48000);
    // Taking the buffer off a playing source is refused, and the source keeps buffer 1.
    alSourcei(source_, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(Geti(AL_BUFFER), 1);
    alSourceStop(source_);
    EXPECT_EQ(Geti(AL_SAMPLE_OFFSET), 0);  // offsets read 0 unless playing or paused
    alSourcePlay(source_);
    EXPECT_EQ(Geti(AL_SAMPLE_OFFSET), 500);  // a stopped source restarts where it stood
    alSourceStop(source_);
    // Attaching even the same buffer to the stopped source returns its position to the start,
    // where playing again without this would go on from frame 500.
    alSourcei(source_, AL_BUFFER, static_cast<int32_t>(b));
    // Offsets can be read only while playing or paused, so without the pause the 0 below would
    // prove nothing. That it took effect shows in the last check, which reads 1000.
    alSourcePause(source_);
    EXPECT_EQ(Geti(AL_SAMPLE_OFFSET), 0);
    // Offsets are capped at the length.
    alSourcef(source_, AL_SEC_OFFSET, 100);
    // 100 seconds at 48000 Hz would be frame 4800000; the position stops at the buffer's 1000
    // frames.
    EXPECT_EQ(Geti(AL_SAMPLE_OFFSET), 1000);
}

TEST_F(AlTest, BufferDataChecksFormatAndSize)
{
    uint32_t id = 0;
    alGenBuffers(1, &id);
    // A stereo 16-bit frame takes 4 bytes, so 7 bytes do not make whole frames.
    alBufferData(id, AL_FORMAT_STEREO16, samples_, 7, 48000);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    // 8 bytes are exactly one frame of four 16-bit channels, so it is the format that is refused
    // here and not the size.
    alBufferData(id, AL_FORMAT_QUAD16, samples_, 8, 48000);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    // Zero is a multiple of the frame size but is still refused, so a buffer can't be filled with
    // nothing.
    alBufferData(id, AL_FORMAT_STEREO16, samples_, 0, 48000);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    // The refused calls leave the id usable: 400 bytes now make 100 stereo frames.
    alBufferData(id, AL_FORMAT_STEREO16, samples_, 400, 22050);
    EXPECT_EQ(alGetError(), 0);
    int32_t size = 0, bits = 0, channels = 0, rate = 0;
    alGetBufferi(id, AL_SIZE, &size);
    alGetBufferi(id, AL_BITS, &bits);
    alGetBufferi(id, AL_CHANNELS, &channels);
    alGetBufferi(id, AL_FREQUENCY, &rate);
    EXPECT_EQ(size, 400);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 22050);
    EXPECT_TRUE(alIsBuffer(id));
    alDeleteBuffers(1, &id);
    EXPECT_FALSE(alIsBuffer(id));
    EXPECT_FALSE(alIsBuffer(0));
}

TEST_F(AlTest, LoopPointsInSeconds)
{
    const uint32_t b = Buffer(AL_FORMAT_MONO16, samples_, 2000, 1000);  // 1000 frames, 1 s
    alSourcei(source_, AL_BUFFER, static_cast<int32_t>(b));
    // Loop points are set through the source but stored in its buffer, so they are read from
    // there, in frames.
    const ALBuffer* buffer = context_->FindBuffer(b);
    struct Case {
        const char* what;
        int32_t param;
        double seconds;
        uint32_t loopStart, loopEnd;
    };
    // Each case goes on from the loop the previous one left. At 1000 Hz, 0.9 s is frame 900, but
    // with the end at 500 the start becomes 499; the end at 0.1 s would be 100 and is held at 500.
    // The start thus always stays below the end, and the loop has at least one frame.
    const Case cases[] = {
        {"end at 0.5 s", AL_LOOP_END_SECONDS, 0.5, 0, 500},
        {"start at 0.2 s", AL_LOOP_START_SECONDS, 0.2, 200, 500},
        {"start beyond the end is pulled back to end - 1", AL_LOOP_START_SECONDS, 0.9, 499, 500},
        {"end before the start stays one frame after it", AL_LOOP_END_SECONDS, 0.1, 499, 500},
        {"end 0 means the length", AL_LOOP_END_SECONDS, 0, 499, 1000},
        {"end past the length is the length", AL_LOOP_END_SECONDS, 5, 499, 1000},
        {"a negative start is as large as any", AL_LOOP_START_SECONDS, -1, 999, 1000},
    };
    for (const Case& c : cases) {
        alSourceLoopSeconds(source_, c.param, c.seconds);
        EXPECT_EQ(buffer->loopStart, c.loopStart) << c.what;
        EXPECT_EQ(buffer->loopEnd, c.loopEnd) << c.what;
    }
    alSourceLoopSeconds(source_, AL_GAIN, 1);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

TEST_F(AlTest, QueueUnqueueAndStop)
{
    uint32_t b[3];
    for (uint32_t& id : b) id = Buffer(AL_FORMAT_MONO16, samples_, 200);
    alSourceQueueBuffers(source_, 3, b);
    EXPECT_EQ(Geti(AL_BUFFERS_QUEUED), 3);
    EXPECT_EQ(Geti(AL_BUFFER), 1);  // the queue head became current
    // A buffer sits in one queue at most.
    uint32_t other = 0;
    alGenSources(1, &other);
    alSourceQueueBuffers(other, 1, b);
    // The first buffer already sits in the fixture source's queue, so the second source's queue
    // stays empty.
    EXPECT_EQ(Geti(AL_BUFFERS_QUEUED, other), 0);

    uint32_t out[3] = {};
    // A request for more buffers than have been processed fails and takes none off.
    alSourceUnqueueBuffers(source_, 1, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);  // nothing processed yet
    EXPECT_EQ(Geti(AL_BUFFERS_QUEUED), 3);
    // Stopping marks the whole queue as processed, even though nothing was played, and this is
    // what makes the buffers available for unqueuing.
    alSourceStop(source_);
    EXPECT_EQ(Geti(AL_BUFFERS_PROCESSED), 3);
    alSourceUnqueueBuffers(source_, 2, out);
    EXPECT_EQ(alGetError(), 0);
    // Buffers come off in the order they were queued.
    EXPECT_EQ(out[0], b[0]);
    EXPECT_EQ(out[1], b[1]);
    EXPECT_EQ(Geti(AL_BUFFERS_QUEUED), 1);
    EXPECT_EQ(Geti(AL_BUFFERS_PROCESSED), 1);
    // The third buffer is still queued but does not move up to be the current one.
    EXPECT_EQ(Geti(AL_BUFFER), 0);  // the current buffer was taken off
}

TEST_F(AlTest, DeletedBufferLeavesNoSourcePointingAtIt)
{
    const uint32_t b = Buffer(AL_FORMAT_MONO16, samples_, 200);
    alSourcei(source_, AL_BUFFER, static_cast<int32_t>(b));
    alDeleteBuffers(1, &b);
    // The source has dropped the id by itself, so it can't go on to use a buffer that no longer
    // exists.
    EXPECT_EQ(Geti(AL_BUFFER), 0);
}

TEST_F(AlTest, DeletedSourcesComeBackWithTheirIdsAndSettings)
{
    uint32_t more[2];
    alGenSources(2, more);
    EXPECT_EQ(more[0], 2u);
    EXPECT_EQ(more[1], 3u);
    // A value other than the default, to see below whether it outlives the deletion.
    alSourcef(more[0], AL_PITCH, 1.5f);
    alDeleteSources(2, more);
    int32_t v = 0;
    alGetSourcei(more[0], AL_SOURCE_STATE, &v);
    // A deleted id is unknown to queries until it is handed out again.
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    uint32_t again = 0;
    alGenSources(1, &again);
    EXPECT_EQ(again, 3u);  // the most recently deleted first
    alGenSources(1, &again);
    EXPECT_EQ(again, 2u);
    float pitch = 0;
    alGetSourcef(again, AL_PITCH, &pitch);
    // A reused source is not put back to its defaults: it still has the pitch set before deletion.
    // Whoever generates a source must set each parameter it depends on.
    EXPECT_FLOAT_EQ(pitch, 1.5f);
    ASSERT_EQ(context_->sources.size(), 3u);  // the list order is the order of (re)generation
    EXPECT_EQ(context_->sources[1]->id, 3u);
    EXPECT_EQ(context_->sources[2]->id, 2u);
}

TEST_F(AlTest, ListenerCalls)
{
    alListenerf(AL_GAIN, -1);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    // A direction belongs to sources, so the listener refuses the parameter itself, whatever the
    // values are.
    alListener3f(AL_DIRECTION, 0, 0, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    // The first three numbers are the direction the listener faces and the last three its up
    // direction, so element 2 lands in listenerAt[2] and element 4 in listenerUp[1].
    const float orientation[6] = {0, 0, 1, 0, 1, 0};
    alListenerfv(AL_ORIENTATION, orientation);
    EXPECT_EQ(context_->listenerAt[2], 1);
    EXPECT_EQ(context_->listenerUp[1], 1);
    alDistanceModel(0xD009);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alDistanceModel(AL_EXPONENT_DISTANCE_FADED);
    EXPECT_EQ(context_->distanceModel, AL_EXPONENT_DISTANCE_FADED);
}

TEST_F(AlTest, FormatTable)
{
    struct Case {
        int32_t format, channels, bytes;
    };
    // Bytes are counted per sample of one channel, so a frame takes the product of both columns: 6
    // * 2 = 12 for AL_FORMAT_51CHN16. Formats without a layout give 0 in both, which a caller must
    // rule out before dividing by a frame size.
    const Case cases[] = {{AL_FORMAT_MONO8, 1, 1},
                          {AL_FORMAT_STEREO16, 2, 2},
                          {AL_FORMAT_QUAD32, 4, 4},
                          {AL_FORMAT_51CHN16, 6, 2},
                          {AL_FORMAT_61CHN8, 7, 1},
                          {AL_FORMAT_71CHN32, 8, 4},
                          {AL_FORMAT_QUAD16_LOKI, 4, 2},
                          {AL_FORMAT_STEREO_FLOAT32, 2, 4},
                          {AL_FORMAT_MONO_DOUBLE_EXT, 1, 8},
                          {AL_FORMAT_REAR16, 0, 0},
                          {0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(AL_FormatChannels(c.format), c.channels) << std::hex << c.format;
        EXPECT_EQ(AL_FormatBytes(c.format), c.bytes) << std::hex << c.format;
    }
}

// A WAVE image with its "fmt " body patched by the test.
std::vector<uint8_t> Wave(int bits, int channels) { return gamedata::WaveImage(std::vector<int16_t>(8, 0), channels, 22050, bits); }
// A mono 16-bit image of the sample rate (the "fmt " body's bytes 4 to 7, image offset 24).
std::vector<uint8_t> WithRate(uint32_t rate)
{
    std::vector<uint8_t> image = Wave(16, 1);
    // Written low byte first, as WAVE files store numbers: 22050 is 0x5622 and becomes 22 56 00
    // 00.
    for (int i = 0; i < 4; ++i) image[24 + static_cast<size_t>(i)] = static_cast<uint8_t>(rate >> (8 * i));
    return image;
}

TEST_F(AlTest, BuffersFromWaveImages)
{
    int32_t v = 0;
    // Both images are temporaries that live until the end of the whole statement, so the pointer
    // stays valid during the call. The size comes from a second, identical image.
    const uint32_t mono16 = alBufferFromWaveImage(Wave(16, 1).data(), static_cast<uint32_t>(Wave(16, 1).size()));
    ASSERT_NE(mono16, 0u);
    alGetBufferi(mono16, AL_FREQUENCY, &v);
    EXPECT_EQ(v, 22050);
    std::vector<uint8_t> stereo8 = Wave(8, 2);
    const uint32_t b8 = alBufferFromWaveImage(stereo8.data(), static_cast<uint32_t>(stereo8.size()));
    alGetBufferi(b8, AL_BITS, &v);
    EXPECT_EQ(v, 8);

    // An 18-byte "fmt " is read, its 2 extra bytes skipped.
    std::vector<uint8_t> wide = Wave(16, 1);
    wide[16] = 18;
    // The format body starts at 20 and was 16 bytes long, so offset 36 is just behind it. The two
    // new bytes match the length of 18 set above; a reader that took the body to be 16 bytes would
    // look for the next chunk header 2 bytes too early.
    wide.insert(wide.begin() + 36, {0, 0});
    EXPECT_NE(alBufferFromWaveImage(wide.data(), static_cast<uint32_t>(wide.size())), 0u);
    // The highest rate itself is accepted, while one more is among the refused images below.
    const std::vector<uint8_t> fastest = WithRate(AL_MAX_FREQUENCY);
    EXPECT_NE(alBufferFromWaveImage(fastest.data(), static_cast<uint32_t>(fastest.size())), 0u);

    struct Bad {
        const char* what;
        std::vector<uint8_t> image;
    };
    std::vector<uint8_t> bits24 = Wave(16, 1);
    // Offset 34 holds the bits per sample.
    bits24[34] = 24;
    std::vector<uint8_t> notPcm = Wave(16, 1);
    // Offset 20 holds the sample format, where 1 is PCM and 3 is floating point.
    notPcm[20] = 3;
    std::vector<uint8_t> threeChannels = Wave(16, 1);
    threeChannels[22] = 3;
    std::vector<uint8_t> dataFirst = Wave(16, 1);
    // Overwrites the tag of the format chunk, so a data chunk is met before the sample format is
    // known.
    std::memcpy(dataFirst.data() + 12, "data", 4);
    std::vector<uint8_t> pastEnd = Wave(16, 1);
    // The low byte of the data length: the 8 samples take 16 bytes, and the chunk now claims 255.
    pastEnd[40] = 0xFF;  // the data chunk claims more than the image holds
    std::vector<uint8_t> notRiff = Wave(16, 1);
    notRiff[0] = 'X';
    const Bad bad[] = {{"24-bit", bits24},
                       {"float fmt", notPcm},
                       {"3 channels", threeChannels},
                       {"data before fmt", dataFirst},
                       {"chunk past the end", pastEnd},
                       {"not RIFF", notRiff},
                       {"rate 0", WithRate(0)},
                       {"rate above the highest", WithRate(AL_MAX_FREQUENCY + 1)},
                       {"rate 2^31", WithRate(0x80000000u)},
                       {"rate 2^32 - 1", WithRate(0xFFFFFFFFu)},
                       {"3 bytes", {'R', 'I', 'F'}}};
    // 0 means that no buffer was made. The 3-byte image is shorter than the "RIFF" tag, so the
    // length has to be checked before the tag is read.
    for (const Bad& b : bad) EXPECT_EQ(alBufferFromWaveImage(b.image.data(), static_cast<uint32_t>(b.image.size())), 0u) << b.what;
}

}  // namespace al_api_test
