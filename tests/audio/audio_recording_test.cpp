// Audio recording through its built-ins on the manual capture: the device list and its info maps,
// starting and stopping recorders with their slots, and the tick's capture drain with the Audio
// Recording event and its buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_state.h"
#include "data/async_events.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "platform/audio_device/audio_capture.h"
#include "support/audio_fixture.h"
#include "support/console_capture.h"
#include "support/ds_map_read.h"

namespace audio_recording_test {

// Drives the recording built-ins against a manual capture, so the tests decide which endpoints
// exist and when samples arrive. The fixture installs two 16 kHz endpoints and keeps a pointer
// through which tests push samples and count open streams. Devices must be counted before one can
// be started, since the count fills the list that the start looks in. Pushed samples wait until a
// tick turns them into a pending async event, and Http_DispatchResults then hands that event to
// the instance dispatch callback.
const AudioCaptureFormat kPcm16000{16000, 1, 16, AudioCaptureSample::kInteger};

class AudioRecordingTest : public AudioBuiltinTest {
protected:
    void SetUp() override
    {
        AudioBuiltinTest::SetUp();
        auto capture = std::make_unique<ManualAudioCapture>();
        // The raw pointer is taken before the move gives ownership to the audio state, so it must
        // not be used once Audio_Shutdown has let the capture go.
        capture_ = capture.get();
        capture_->AddEndpoint("mic a", kPcm16000);
        capture_->AddEndpoint("mic b", kPcm16000);
        Audio_UseCapture(std::move(capture));
    }
    void TearDown() override
    {
        Async_DropAll();
        Async_SetInstanceDispatch(nullptr);
        AudioBuiltinTest::TearDown();
        Buffer_FreeAll();
    }

    // Runs a one-argument built-in and replaces text with what that call printed. The capture
    // lives only for this call, so lines from earlier calls never mix in.
    static double Console(std::string& text, const char* name, double arg)
    {
        ConsoleCapture console(OutputConsole);
        const double r = Call(name, {arg});
        text = console.text();
        return r;
    }

    ManualAudioCapture* capture_ = nullptr;
};

TEST_F(AudioRecordingTest, DevicesAndTheirInfo)
{
    std::string text;
    EXPECT_EQ(Console(text, "audio_start_recording", 0), -1);  // the list is empty until counted
    EXPECT_EQ(text, "audio_start_recording: device 0 not available\n");
    EXPECT_EQ(Call("audio_get_recorder_count"), 2);

    const int32_t map = static_cast<int32_t>(Call("audio_get_recorder_info", {1}));
    EXPECT_EQ(Test_MapString(map, "name"), "mic b");
    EXPECT_EQ(Test_MapReal(map, "index"), 1);
    // Both data_format and channels are script constants, not counts: 16-bit samples read as 4 and
    // a single channel as 0.
    EXPECT_EQ(Test_MapReal(map, "data_format"), 4);
    EXPECT_EQ(Test_MapReal(map, "sample_rate"), 16000);
    EXPECT_EQ(Test_MapReal(map, "channels"), 0);
    DsMap_Destroy(map);

    // With two devices counted, index 2 equals the count and gets its own message; 3 and -1 share
    // the other one.
    EXPECT_EQ(Console(text, "audio_get_recorder_info", 2), -1);
    EXPECT_EQ(text, "audio_get_recorder_info: device 2 no longer attached\n");
    EXPECT_EQ(Console(text, "audio_get_recorder_info", 3), -1);
    EXPECT_EQ(text, "audio_get_recorder_info: device 3 not available\n");
    EXPECT_EQ(Console(text, "audio_get_recorder_info", -1), -1);
    EXPECT_EQ(text, "audio_get_recorder_info: device -1 not available\n");
}

TEST_F(AudioRecordingTest, RecordersTakeAndReuseSlots)
{
    Call("audio_get_recorder_count");
    std::string text;
    EXPECT_EQ(Call("audio_start_recording", {0}), 0);
    EXPECT_EQ(Console(text, "audio_start_recording", 0), -1);
    EXPECT_EQ(text, "audio_start_recording: device 0 already recording\n");
    EXPECT_EQ(Call("audio_start_recording", {1}), 1);
    EXPECT_EQ(capture_->OpenStreams(), 2);
    EXPECT_EQ(Console(text, "audio_start_recording", 3), -1);
    EXPECT_EQ(text, "audio_start_recording: device 3 out of range\n");

    // Stopping takes the slot number that starting returned, not the device index; here the two
    // happen to match.
    EXPECT_EQ(Call("audio_stop_recording", {0}), 0);
    EXPECT_EQ(capture_->OpenStreams(), 1);
    EXPECT_EQ(Console(text, "audio_stop_recording", 0), -1);
    EXPECT_EQ(text, "audio_stop_recording : recorder 0 is not currently recording\n");
    EXPECT_EQ(Call("audio_start_recording", {0}), 0);  // the emptied slot is taken again

    // Shutdown closes every recorder, then lets the capture go.
    Audio_Shutdown();
    EXPECT_TRUE(g_Audio.recorders.empty());
    EXPECT_EQ(g_Audio.capture, nullptr);
}

TEST_F(AudioRecordingTest, TheTickPostsTheSamplesOnceATenthOfASecondWaits)
{
    Call("audio_get_recorder_count");
    // Device 1 gets recorder slot 0 because slots fill from the lowest free one.
    ASSERT_EQ(Call("audio_start_recording", {1}), 0);
    // One sample more than 0.1 s at 16000 Hz, which is 1600. The values climb by 3 up to 4800, so
    // a lost or reordered sample would show.
    std::vector<int16_t> pcm(1601);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 3);
    capture_->Push("mic b", pcm.data(), 1600);
    Tick();
    EXPECT_EQ(Async_PendingCount(), 0);  // 0.1 s waits, not more
    capture_->Push("mic b", pcm.data() + 1600, 1);
    Tick();
    ASSERT_EQ(Async_PendingCount(), 1);
    Tick();
    EXPECT_EQ(Async_PendingCount(), 1);  // drained: nothing waits now

    // The event's buffer holds the samples while the event runs, and goes with its map afterwards.
    static std::vector<int16_t> seen;
    static std::vector<double> fields;
    static int32_t buffer;
    // The callback captures nothing, so its results go through statics, which need resetting in
    // case the test runs again in the same process.
    seen.clear();
    fields.clear();
    buffer = -1;
    Async_SetInstanceDispatch([](int32_t subtype) {
        const int32_t map = g_DS.asyncLoad;
        fields = {static_cast<double>(subtype), Test_MapReal(map, "channel_index"), Test_MapReal(map, "data_len")};
        buffer = static_cast<int32_t>(Test_MapReal(map, "buffer_id"));
        // The bytes are copied out here because the buffer no longer exists once dispatch returns.
        if (const IBuffer* b = Buffer_Get(buffer)) {
            seen.resize(static_cast<size_t>(b->usedSize) / 2);
            std::memcpy(seen.data(), b->data, seen.size() * 2);
        }
    });
    Http_DispatchResults();
    // Subtype 73, recorder slot 0 rather than device 1, and 1601 samples of 2 bytes, which is
    // 3202.
    EXPECT_EQ(fields, (std::vector<double>{73, 0, 3202}));
    EXPECT_EQ(seen, pcm);
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

}  // namespace audio_recording_test
