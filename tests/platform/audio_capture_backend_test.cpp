// The capture back ends: SDL's capture devices (whatever the driver lists opens, starts and stops
// without failing; no driver, no capture), the null capture and the manual capture's contract.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio_device/audio_capture.h"

namespace audio_capture_backend_test {

// Checks the capture back ends through their shared interface: a capture lists endpoints and opens
// one as a stream, and a started stream hands packets to a callback until it is stopped. The tests
// ask for Wanted() and pass Count with an int to raise, so deliveries can be compared around a
// stop. The SDL tests put a Driver in place first, because SDL reads the variable when its audio
// starts.
AudioCaptureFormat Wanted() { return {16000, 1, 32, AudioCaptureSample::kFloat}; }

void Count(void* user, const AudioCapturePacket&) { ++*static_cast<int*>(user); }

// Sets SDL_AUDIODRIVER while it lives.
class Driver {
public:
    explicit Driver(const char* name)
    {
        // Copied into a string because the setenv below may invalidate the pointer from getenv.
        if (const char* was = std::getenv("SDL_AUDIODRIVER")) previous_ = was;
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~Driver()
    {
        // A variable that was unset and one that was empty both end up unset.
        if (previous_.empty()) unsetenv("SDL_AUDIODRIVER");
        else setenv("SDL_AUDIODRIVER", previous_.c_str(), 1);
    }

private:
    std::string previous_;
};

TEST(SdlCapture, WhatTheDriverListsOpensStartsAndStops)
{
    Driver driver("dummy");  // as the tests run: SDL's dummy driver, one stand-in capture device
    std::string why;
    std::unique_ptr<AudioCapture> capture = AudioCapture_CreateSdl(&why);
    ASSERT_NE(capture, nullptr) << why;
    EXPECT_EQ(capture->Kind(), AudioCaptureKind::kSdl);
    for (const std::string& name : capture->Endpoints()) {
        SCOPED_TRACE(name);
        std::unique_ptr<AudioCaptureStream> stream = capture->Open(name, Wanted(), &why);
        ASSERT_NE(stream, nullptr) << why;
        EXPECT_EQ(stream->Format().frequency, 16000u);  // SDL converts into the wanted format
        EXPECT_EQ(stream->Format().channels, 1);
        EXPECT_EQ(stream->Format().sample, AudioCaptureSample::kFloat);
        int packets = 0;
        EXPECT_TRUE(stream->Start(Count, &packets));
        stream->Stop();
        // Taken after the stop, so the test holds however many packets the driver delivered before
        // it.
        const int stopped = packets;
        stream.reset();
        EXPECT_EQ(packets, stopped);  // none after the stop
    }
    // Cleared so that the text checked below must come from the failed open.
    why.clear();
    EXPECT_EQ(capture->Open("no such capture device", Wanted(), &why), nullptr);
    EXPECT_FALSE(why.empty());
}

TEST(SdlCapture, NoAudioDriverGivesNoCapture)
{
    // With audio already running, changing the variable would no longer affect the choice of
    // driver.
    if (SDL_WasInit(SDL_INIT_AUDIO)) GTEST_SKIP() << "SDL's audio is already started with a driver";
    Driver driver("no-such-driver");
    std::string why;
    EXPECT_EQ(AudioCapture_CreateSdl(&why), nullptr);
    EXPECT_FALSE(why.empty());
    // A failed creation must not leave SDL's audio subsystem started.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(NullCapture, HasNoEndpoint)
{
    std::unique_ptr<AudioCapture> capture = AudioCapture_CreateNull();
    EXPECT_EQ(capture->Kind(), AudioCaptureKind::kNull);
    EXPECT_TRUE(capture->Endpoints().empty());
    std::string why;
    EXPECT_EQ(capture->Open("mic", Wanted(), &why), nullptr);
    EXPECT_FALSE(why.empty());
}

TEST(ManualCapture, PacketsReachOnlyAStartedStream)
{
    ManualAudioCapture capture;
    // Differs from Wanted() in both rate and channels, so the stream's format shows which of the
    // two was used.
    AudioCaptureFormat stereo = Wanted();
    stereo.frequency = 48000;
    stereo.channels = 2;
    capture.AddEndpoint("line", stereo);
    capture.AddEndpoint("mic", Wanted());
    EXPECT_EQ(capture.Endpoints(), (std::vector<std::string>{"line", "mic"}));

    std::string why;
    std::unique_ptr<AudioCaptureStream> stream = capture.Open("line", Wanted(), &why);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Format().frequency, 48000u);  // the endpoint's format, whatever was asked
    EXPECT_EQ(stream->Format().channels, 2);
    EXPECT_EQ(capture.Open("line", Wanted(), &why), nullptr);  // one stream an endpoint
    EXPECT_EQ(capture.Open("none", Wanted(), &why), nullptr);
    EXPECT_EQ(capture.OpenStreams(), 1);

    // One stereo frame is two samples, and Push counts frames, hence the 1 below.
    const float frame[2] = {0.5f, -0.5f};
    EXPECT_FALSE(capture.Push("line", frame, 1));  // not started
    int packets = 0;
    stream->Start(Count, &packets);
    EXPECT_TRUE(capture.Push("line", frame, 1));
    // Starting "line" does not open "mic", so this push finds no stream.
    EXPECT_FALSE(capture.Push("mic", frame, 1));
    stream->Stop();
    EXPECT_FALSE(capture.Push("line", frame, 1));
    // Of the four pushes, just the one between start and stop was delivered.
    EXPECT_EQ(packets, 1);
    // Destroying the stream is what releases the endpoint; stopping it is not enough to close it.
    stream.reset();
    EXPECT_EQ(capture.OpenStreams(), 0);
}

}  // namespace audio_capture_backend_test
