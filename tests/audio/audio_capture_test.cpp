// Capture devices of the AL layer on the manual capture: the device list, packets of each endpoint
// format converted to 16000 Hz mono 16-bit, silence before capture starts, reading what waits, no
// endpoint at all, and packets past one conversion's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/al_api.h"
#include "audio/al_capture.h"
#include "audio/audio.h"
#include "audio/audio_state.h"
#include "audio/capture_ring.h"
#include "core/ring_buffer.h"
#include "platform/audio_device/audio_capture.h"
#include "support/console_capture.h"

namespace audio_capture_test {

// Copies the in-memory form of the values, so a packet of floats or 16-bit samples has the host's
// byte order and sizeof(T) bytes per value.
template <class T>
std::vector<uint8_t> Bytes(const std::vector<T>& values)
{
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// Truncates toward zero instead of rounding: 1/64 gives 511.98 and so 511. Full scale is 32767
// both ways, so -1 becomes -32767 and not -32768.
int16_t Scaled(float x) { return static_cast<int16_t>(std::trunc(x * 32767)); }

// The list block as names.
std::vector<std::string> Names(const char* list)
{
    std::vector<std::string> names;
    // The block is a run of zero-terminated names closed by an empty one; each step skips a name
    // and its terminator. A null list gives no names, the same as an empty block.
    for (const char* p = list; p && *p; p += std::strlen(p) + 1) names.emplace_back(p);
    return names;
}

class AudioCaptureTest : public ::testing::Test {
protected:
    // The capture and the devices live in global audio state, so it is reset on both sides of a
    // test to keep one test's endpoints out of the next.
    void SetUp() override { Audio_ResetState(); }
    void TearDown() override { Audio_ResetState(); }

    // A manual capture with one endpoint "mic" of the format, listed and opened, capture started.
    ALCcaptureDevice* OpenMic(const AudioCaptureFormat& format, bool start = true)
    {
        auto capture = std::make_unique<ManualAudioCapture>();
        // The raw pointer is taken before ownership moves to the audio layer, because the tests
        // still push packets through it. A second OpenMic installs a new capture and repoints
        // this, so use it only with the latest device.
        capture_ = capture.get();
        capture_->AddEndpoint("mic", format);
        Audio_UseCapture(std::move(capture));
        EXPECT_EQ(Names(alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER)), std::vector<std::string>{"mic"});
        ALCcaptureDevice* device = alcCaptureOpenDevice("mic", 16000, AL_FORMAT_MONO16, 32000);
        EXPECT_NE(device, nullptr);
        if (device && start) alcCaptureStart(device);
        return device;
    }

    static int32_t Waiting(ALCcaptureDevice* device)
    {
        // Starts at -1 so that a query that writes no answer can't pass for zero waiting samples.
        int32_t n = -1;
        alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &n);
        return n;
    }

    static std::vector<int16_t> Take(ALCcaptureDevice* device, int32_t count)
    {
        // The buffer starts at zero, so samples the call does not write read as 0. Where the two
        // must be told apart, fill a buffer with another value, as the 400-sample read below does.
        std::vector<int16_t> out(static_cast<size_t>(count));
        alcCaptureSamples(device, out.data(), count);
        return out;
    }

    ManualAudioCapture* capture_ = nullptr;
};

TEST_F(AudioCaptureTest, PacketsOfEachFormatBecome16000HzMono16Bit)
{
    // Float values exact in 1/64 steps, so the expected samples are exact too.
    std::vector<float> mono(160), stereo(2 * 480);
    // The cast to int comes before the subtraction because size_t would wrap below zero. Values
    // run from -1 to 63/64.
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<float>(static_cast<int>(i % 128) - 64) / 64;
    // The step of 5 makes the two channels of a frame differ: frame 0 has left -64/64 and right
    // -59/64, so picking one channel instead of averaging would show.
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<float>(static_cast<int>(i * 5 % 128) - 64) / 64;
    std::vector<int16_t> pcm(441);
    // The cast keeps the low 16 bits: i = 0 gives -30000, while the last, i = 440, gives 35560,
    // which wraps to -29976.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 149 - 30000);

    std::vector<int16_t> monoOut, stereoOut;
    for (float x : mono) monoOut.push_back(Scaled(x));
    // 48000 / 16000 = 3, so frames 0, 3, 6 and so on are kept and 480 frames give 160 samples.
    for (size_t f = 0; f < 480; f += 3) {
        const float left = stereo[2 * f], right = stereo[2 * f + 1];
        // Truncation happens once, after averaging; truncating each channel first could lose one
        // more. Frame 0: (-30207.08 - 32767) * 0.5 = -31487.04, stored as -31487.
        stereoOut.push_back(static_cast<int16_t>(std::trunc((right * 32767 + left * 32767) * 0.5f)));
    }

    struct Case {
        const char* what;
        AudioCaptureFormat format;
        std::vector<uint8_t> packet;
        uint32_t frames;
        std::vector<int16_t> samples;
        const char* console;
    };
    // The 16-bit row is at 44100 Hz and still expects its 441 samples back, so the rate plays no
    // part for that format. The 24-bit packet is 100 frames of 3 bytes; its push succeeds but
    // leaves a console line and no samples.
    const Case cases[] = {
        {"16000 Hz mono float: a sample a frame", AudioCaptureFormat{16000, 1, 32, AudioCaptureSample::kFloat}, Bytes(mono), 160, monoOut, ""},
        {"48000 Hz stereo float: every third frame, averaged", AudioCaptureFormat{48000, 2, 32, AudioCaptureSample::kFloat}, Bytes(stereo), 480, stereoOut, ""},
        {"16-bit mono passes as it is", AudioCaptureFormat{44100, 1, 16, AudioCaptureSample::kInteger}, Bytes(pcm), 441, pcm, ""},
        {"24-bit: nothing", AudioCaptureFormat{16000, 1, 24, AudioCaptureSample::kInteger}, std::vector<uint8_t>(300), 100, {},
         "Unhandled input format : 1 channels, 24 bits per sample\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ALCcaptureDevice* device = OpenMic(c.format);
        ASSERT_NE(device, nullptr);
        // Opened after OpenMic, so the text compared below comes from the push alone.
        ConsoleCapture console(OutputConsole);
        ASSERT_TRUE(capture_->Push("mic", c.packet.data(), c.frames));
        EXPECT_EQ(console.text(), c.console);
        // An assert, because the next line sizes its buffer by this count.
        ASSERT_EQ(Waiting(device), static_cast<int32_t>(c.samples.size()));
        EXPECT_EQ(Take(device, Waiting(device)), c.samples);
        EXPECT_TRUE(alcCaptureCloseDevice(device));
        EXPECT_EQ(capture_->OpenStreams(), 0);
    }
}

TEST_F(AudioCaptureTest, SilenceUntilStartedAndOnlyWhatWaitsIsRead)
{
    ALCcaptureDevice* device = OpenMic(AudioCaptureFormat{16000, 1, 16, AudioCaptureSample::kInteger}, false);
    ASSERT_NE(device, nullptr);
    const std::vector<int16_t> pcm(100, 1234);
    capture_->Push("mic", pcm.data(), 100);
    EXPECT_EQ(Take(device, 100), std::vector<int16_t>(100, 0));  // the endpoint runs, its packets count as silence

    alcCaptureStart(device);
    capture_->Push("mic", pcm.data(), 100);
    capture_->Push("mic", pcm.data(), 50, true);  // marked silent by the endpoint
    // 400 samples are asked for while 150 wait: 100 from the first packet and 50 from the silent
    // one. The -1 fill shows that the rest of the buffer is left untouched.
    std::vector<int16_t> out(400, -1);
    alcCaptureSamples(device, out.data(), 400);
    for (size_t i = 0; i < 400; ++i) ASSERT_EQ(out[i], i < 100 ? 1234 : i < 150 ? 0 : -1) << i;
    EXPECT_EQ(Waiting(device), 0);

    alcCaptureStop(device);
    // Stopping does not close the stream: the push is still taken, but as silence, just as before
    // the start.
    capture_->Push("mic", pcm.data(), 10);
    EXPECT_EQ(Take(device, 10), std::vector<int16_t>(10, 0));
    alcCaptureCloseDevice(device);
    EXPECT_FALSE(capture_->Push("mic", pcm.data(), 10));  // the stream is gone
}

TEST_F(AudioCaptureTest, DeviceListAndItsQueries)
{
    auto capture = std::make_unique<ManualAudioCapture>();
    const std::string longName(400, 'x');
    // Each name has 401 characters and a terminator. Two take 804 bytes of the block; a third
    // would need 1206.
    for (char c : std::string("abc")) capture->AddEndpoint(longName + c, AudioCaptureFormat{});
    Audio_UseCapture(std::move(capture));
    ConsoleCapture console(OutputConsole);
    // Two 401-byte names fit the 1024-byte block, the third does not.
    EXPECT_EQ(Names(alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER)), (std::vector<std::string>{longName + 'a', longName + 'b'}));
    EXPECT_EQ(console.text(), "out of space for device string 2\n");
    console.Clear();
    // The capture does have this endpoint, but its name did not fit the list, and opening fails
    // for a name that is not listed.
    EXPECT_EQ(alcCaptureOpenDevice((longName + 'c').c_str(), 16000, AL_FORMAT_MONO16, 32000), nullptr);
    EXPECT_EQ(console.text(), "could not find device " + longName + "c\n");

    ALCcaptureDevice* device = alcCaptureOpenDevice((longName + 'b').c_str(), 16000, AL_FORMAT_MONO16, 32000);
    ASSERT_NE(device, nullptr);
    console.Clear();
    EXPECT_STREQ(alcGetString(device, ALC_DEVICE_SPECIFIER), "QZOpenAL Device");
    EXPECT_EQ(alcGetString(device, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
    EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
    // Neither query may write, so n keeps its 7. The unknown parameter is reported in decimal
    // (0x1234 is 4660), while the query with size 0 adds no console line.
    int32_t n = 7;
    alcGetIntegerv(device, 0x1234, 1, &n);
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 0, &n);  // no room for the answer
    EXPECT_EQ(n, 7);
    EXPECT_EQ(console.text(),
              "QZOpenAl alcGetString currently does not support getting the name of a device\n"
              "QZOpenAl alcGetIntegerv currently does not support parameter 4660\n");
    alcCaptureCloseDevice(device);
}

TEST_F(AudioCaptureTest, NoEndpointListsNothingAndOpensNothing)
{
    Audio_UseCapture(AudioCapture_CreateNull());
    EXPECT_TRUE(Names(alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER)).empty());
    ConsoleCapture console(OutputConsole);
    EXPECT_EQ(alcCaptureOpenDevice("mic", 16000, AL_FORMAT_MONO16, 32000), nullptr);
    EXPECT_EQ(console.text(), "could not find device mic\n");
}

// Packets past one conversion's limits: a large packet goes in pieces of at most 8192 bytes, a piece
// that would give more than 2048 samples gives none, and a full ring drops what does not fit.
TEST(CaptureConversion, LargePacketsGoInPiecesAndAFullRingDropsTheRest)
{
    struct Case {
        const char* what;
        AudioCaptureFormat format;
        uint32_t frames;
        uint64_t ringBytes;
        int samples;
    };
    // Worked sizes: 5000 float frames are 20000 bytes, taken as 2048 + 2048 + 904 frames. 2048
    // frames at 8000 Hz fill one piece that would give 4096 samples, over the limit, so nothing
    // comes out. 80 16-bit frames are 160 bytes, of which a 101-byte ring takes 100, or 50
    // samples.
    const Case cases[] = {
        {"5000 float frames at 16000 Hz", {16000, 1, 32, AudioCaptureSample::kFloat}, 5000, 64000, 5000},
        {"2048 float frames at 8000 Hz: too many samples", {8000, 1, 32, AudioCaptureSample::kFloat}, 2048, 64000, 0},
        {"1000 float frames at 8000 Hz: two samples a frame", {8000, 1, 32, AudioCaptureSample::kFloat}, 1000, 64000, 2000},
        {"6000 16-bit frames", {16000, 1, 16, AudioCaptureSample::kInteger}, 6000, 64000, 6000},
        {"80 16-bit frames into 101 bytes", {16000, 1, 16, AudioCaptureSample::kInteger}, 80, 101, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The packet is all zeros, since the checks here count samples and don't look at their
        // values.
        const std::vector<uint8_t> packet(static_cast<size_t>(c.frames) * c.format.FrameBytes());
        RingBuffer ring(c.ringBytes);
        AudioCapture_WritePacket(ring, c.format, packet.data(), c.frames, false);
        EXPECT_EQ(AudioCapture_AvailableSamples(ring), c.samples);
        // The ring must hold whole samples. One stray byte, as a 101-byte ring would have room
        // for, would shift the later 16-bit reads by half a sample.
        EXPECT_EQ(ring.Available() % 2, 0u);
    }
}

}  // namespace audio_capture_test
