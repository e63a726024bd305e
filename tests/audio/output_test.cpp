// Sound outputs: the manual output's WAV file, the null output's real-time blocks, and start-up
// on the machine's output or, where there is none, on the null output, then shutdown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "audio/al_records.h"
#include "support/audio_fixture.h"
#include "support/console_capture.h"

namespace output_test {

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24; }
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

class OutputTest : public AudioTest {};

TEST_F(OutputTest, ManualOutputKeepsWhatItMixedInAWavFile)
{
    LoadMono(gamedata::SineSamples(1000, 0.5, 48000, 48000));
    ASSERT_GT(Audio_PlaySound(AudioPlayParams_Plain(0, 1, false)), 0);
    const std::string path = (std::filesystem::temp_directory_path() / ("orv_mix_" + std::to_string(getpid()) + ".wav")).string();
    ASSERT_TRUE(output_->StartWav(path));
    std::vector<uint8_t> pumped = output_->Pump();
    const std::vector<uint8_t>& second = output_->Pump(400);
    pumped.insert(pumped.end(), second.begin(), second.end());
    output_->FinishWav();

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    ASSERT_EQ(file.size(), 44 + pumped.size());
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    EXPECT_EQ(U32At(file, 4), 36 + pumped.size());
    EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(U16At(file, 20), 3);  // IEEE float
    EXPECT_EQ(U16At(file, 22), 2);
    EXPECT_EQ(U32At(file, 24), 48000u);
    EXPECT_EQ(U16At(file, 34), 32);
    EXPECT_EQ(U32At(file, 40), pumped.size());
    EXPECT_TRUE(std::equal(pumped.begin(), pumped.end(), file.begin() + 44));
    EXPECT_EQ(output_->FramesRendered(), 2000u);
}

// An output opened ahead of Audio_Init on its own thread: nothing is opened with sound off; one
// never taken up is let go by the reset (its thread joined); one taken up is the output sounds play
// on, as if Audio_Init had opened it.
TEST_F(OutputTest, AnOutputOpenedAheadIsTakenUpByInitOrLetGo)
{
    Audio_ResetState();
    Audio_Configure(true, true);  // -noaudio
    Audio_UseOutput(std::make_unique<ManualAudioOutput>());
    Audio_PrepareOutput();
    EXPECT_EQ(g_Audio.opening, nullptr);

    Audio_ResetState();
    Audio_Configure(false, true);
    Audio_UseOutput(std::make_unique<ManualAudioOutput>());
    Audio_PrepareOutput();
    EXPECT_NE(g_Audio.opening, nullptr);
    Audio_ResetState();
    EXPECT_EQ(g_Audio.opening, nullptr);

    Audio_Configure(false, true);
    AL_SetClock(TestAudioClock);
    auto output = std::make_unique<ManualAudioOutput>(FloatStereo());
    output_ = output.get();
    Audio_UseOutput(std::move(output));
    Audio_PrepareOutput();
    Audio_Init();
    ASSERT_TRUE(Audio_IsRunning());
    EXPECT_EQ(g_Audio.device->output.get(), output_);
    LoadMono(gamedata::SineSamples(1000, 0.5, 48000, 48000));
    ASSERT_GT(Audio_PlaySound(AudioPlayParams_Plain(0, 1, false)), 0);
    float peak = 0;
    for (float v : Pump()) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.3f);  // a 0.5 sine panned to the centre
}

// An output that does not open, and whose close takes until the test lets it go (as SDL's close
// waits for its device watcher where there is no device).
class SlowFailingOutput final : public AudioOutput {
public:
    SlowFailingOutput(std::atomic<bool>* letGo, std::atomic<bool>* closed) : letGo_(letGo), closed_(closed) {}
    AudioOutputKind Kind() const override { return AudioOutputKind::kSdl; }
    bool Open(std::string* why) override
    {
        if (why) *why = "no device here";
        return false;
    }
    const AudioOutputFormat& Format() const override { return format_; }
    bool Start(AudioRenderFn, void*) override { return false; }
    void Stop() override
    {
        const auto started = std::chrono::steady_clock::now();
        while (!*letGo_ && std::chrono::steady_clock::now() - started < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        *closed_ = true;
    }

private:
    std::atomic<bool>* letGo_;
    std::atomic<bool>* closed_;
    AudioOutputFormat format_;
};

// SDL's output on a driver that may find no device (ALSA on a machine without a sound card): a
// failed opening keeps the subsystem started, so a second opening gives the same answer at once;
// asking for another driver afterwards lets it go, and that driver is the one probed. The sound
// library's own error lines stay off standard error.
TEST(SdlOutput, AnotherDriverIsProbedAfterAnOpeningThatFoundNoDevice)
{
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    std::string why;
    bool first = false, second = false;
    {
        testing::internal::CaptureStderr();
        std::unique_ptr<AudioOutput> out = AudioOutput_CreateSdl();
        first = out->Open(&why);
        out->Stop();
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    }
    {
        std::unique_ptr<AudioOutput> out = AudioOutput_CreateSdl();
        second = out->Open(&why);
        out->Stop();
    }
    EXPECT_EQ(first, second);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::unique_ptr<AudioOutput> out = AudioOutput_CreateSdl();
    EXPECT_TRUE(out->Open(&why)) << why;
    out->Stop();
    unsetenv("SDL_AUDIODRIVER");
}

// An output opened ahead that fails: Audio_Init goes on with the null output (and its line) as soon
// as the opening has failed, without waiting for the failed output's close; the end of audio waits
// for it.
TEST_F(OutputTest, AFailedOutputOpenedAheadIsClosedWhileInitGoesOn)
{
    Audio_ResetState();
    Audio_Configure(false, true);
    std::atomic<bool> letGo{false}, closed{false};
    Audio_UseOutput(std::make_unique<SlowFailingOutput>(&letGo, &closed));
    Audio_PrepareOutput();
    std::string said;
    {
        ConsoleCapture release(ReleaseConsole);
        ConsoleCapture debug(DebugConsole);
        Audio_Init();
        said = release.text();
    }
    ASSERT_TRUE(Audio_IsRunning());
    EXPECT_EQ(g_Audio.device->output->Kind(), AudioOutputKind::kNull);
    EXPECT_EQ(said, "Could not initialize audio output device.  Falling back to use dummy output.\n");
    EXPECT_FALSE(closed) << "Audio_Init waited for the failed output's close";
    letGo = true;
    Audio_ResetState();
    EXPECT_TRUE(closed);
}

TEST(NullOutput, RendersWholeBlocksInRealTimeUntilStopped)
{
    std::unique_ptr<AudioOutput> out = AudioOutput_CreateNull();
    ASSERT_TRUE(out->Open(nullptr));
    const AudioOutputFormat& f = out->Format();
    EXPECT_EQ(f.frequency, 48000u);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.sample, AudioSampleType::kInt16);
    EXPECT_EQ(f.blockFrames, 1600u);
    static std::atomic<uint32_t> frames, oddBlocks;
    frames = 0;
    oddBlocks = 0;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(out->Start(
        [](void*, void*, uint32_t n) {
            if (n != 1600) ++oddBlocks;
            frames += n;
        },
        nullptr));
    while (frames < 3200 && std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    out->Stop();
    const uint32_t atStop = frames;
    EXPECT_GE(atStop, 3200u);
    // Two blocks are 66.7 ms of sound: they cannot have been rendered sooner.
    EXPECT_GE(elapsed, std::chrono::microseconds(66666));
    EXPECT_EQ(oddBlocks, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(frames, atStop);
}

// Start-up on the machine's output: the SDL output where one opens; else one line on the release
// console (and no AL error on the output console: the fall-back answers the failure) and the null
// output, on which sounds still advance in real time, end and post events.
// SDL's driver is chosen by the test: its "dummy" driver stands for a machine with an output (it
// runs the callback in real time), an unknown driver for one without. The output is opened by
// Audio_Init itself, or ahead of it on a thread of its own (Audio_PrepareOutput, as start-up does):
// the same output, the same line (on the main thread), the same sound.
struct StartUpCase {
    const char* driver;
    bool openedAhead;
    friend void PrintTo(const StartUpCase& c, std::ostream* os) { *os << c.driver << (c.openedAhead ? ", opened ahead" : ""); }
};

class AudioStartUp : public ::testing::TestWithParam<StartUpCase> {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", GetParam().driver, 1); }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

INSTANTIATE_TEST_SUITE_P(Drivers, AudioStartUp,
                         ::testing::Values(StartUpCase{"dummy", false}, StartUpCase{"none_here", false}, StartUpCase{"dummy", true},
                                           StartUpCase{"none_here", true}),
                         [](const ::testing::TestParamInfo<StartUpCase>& info) {
                             return std::string(info.param.driver[0] == 'd' ? "Output" : "NoOutput") +
                                    (info.param.openedAhead ? "OpenedAhead" : "OpenedAtInit");
                         });

TEST_P(AudioStartUp, OpensTheMachinesOutputOrFallsBackToTheNullOutput)
{
    const bool hasOutput = std::strcmp(GetParam().driver, "dummy") == 0;
    Audio_ResetState();
    DS_Reset();
    AL_SetClock(nullptr);
    Audio_Configure(false, true);
    std::string said, diagnostics;
    {
        ConsoleCapture release(ReleaseConsole);
        ConsoleCapture debug(DebugConsole);
        ConsoleCapture output(OutputConsole);
        if (GetParam().openedAhead) {
            Audio_PrepareOutput();
            ASSERT_NE(g_Audio.opening, nullptr);
            EXPECT_FALSE(Audio_IsRunning());
        }
        Audio_Init();
        said = release.text();
        diagnostics = output.text();
    }
    EXPECT_EQ(diagnostics, "");
    ASSERT_TRUE(Audio_IsRunning());
    ASSERT_NE(g_Audio.device, nullptr);
    ASSERT_NE(g_Audio.device->output, nullptr);
    if (hasOutput) {
        EXPECT_EQ(said, "");
        EXPECT_EQ(g_Audio.device->output->Kind(), AudioOutputKind::kSdl);
    } else {
        EXPECT_EQ(said, "Could not initialize audio output device.  Falling back to use dummy output.\n");
        EXPECT_EQ(g_Audio.device->output->Kind(), AudioOutputKind::kNull);
        EXPECT_EQ(g_Audio.device->format, AL_FORMAT_STEREO16);
        EXPECT_EQ(Audio_GetOutputSampleRate(), 48000);
        EXPECT_EQ(Audio_GetOutputChannels(), 2);
    }

    // A 10 ms click ends by itself within a few blocks of real time.
    gamedata::Writer w;
    gamedata::SoundRecord r;
    r.name = "click";
    gamedata::WriteSond(w, {r});
    gamedata::WriteAudo(w, {gamedata::WaveImage(gamedata::ClickSamples(480), 1, 48000)});
    std::vector<uint8_t> image = w.Bytes();
    GameFileImage file(image.data(), image.size());
    GameFileChunk c;
    for (GameFileChunkWalk walk(file); walk.Next(c);) {
        GameFileCursor cur(file, c);
        if (c.tag == GameFile_Tag("SOND")) Audio_Load(cur);
        if (c.tag == GameFile_Tag("AUDO")) Audio_WAVs(cur);
    }
    Audio_PrepareSounds();
    Audio_Tick();
    const int32_t voice = Audio_PlaySound(AudioPlayParams_Plain(0, 1, false));
    ASSERT_GT(voice, 0);
    int32_t ended = -1;
    const auto started = std::chrono::steady_clock::now();
    while (ended < 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Audio_Tick();
        for (const AsyncEvent& e : Async_TakeEvents()) {
            if (e.subtype == 80) ended = static_cast<int32_t>(Test_MapReal(e.map, "was_stopped"));
            DsMap_Destroy(e.map);
        }
    }
    EXPECT_EQ(ended, 0);

    // Shutdown stops the output's thread and empties every table.
    Audio_Shutdown();
    EXPECT_FALSE(Audio_IsRunning());
    EXPECT_EQ(g_Audio.device, nullptr);
    EXPECT_EQ(g_Audio.context, nullptr);
    EXPECT_EQ(alGetCurrentContext(), nullptr);
    EXPECT_TRUE(g_Audio.voices.empty());
    EXPECT_TRUE(g_Audio.assets.empty());
    EXPECT_TRUE(g_Audio.sourceNames.empty());
    Audio_ResetState();
    DS_Reset();
}

}  // namespace output_test
