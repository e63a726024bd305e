// Buffer sounds and play queues through their built-ins and the manual output: making buffer
// sounds with their clamps and refusals, playing one to its end, the buffer's reference count,
// queues handing their buffers back in playing order, freeing a queue with buffers left.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_state.h"
#include "audio/sound.h"
#include "core/memory_manager.h"
#include "data/async_events.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "support/audio_fixture.h"
#include "support/console_capture.h"
#include "support/ds_map_read.h"
#include "support/error_capture.h"

namespace buffer_sound_test {

// A plain voice sits at the listener: each stereo output gets the ambient share 1/sqrt(2).
const float kAmbient = 1 / std::sqrt(2.0f);

constexpr double kU8 = 1, kS16 = 4;
constexpr double kMono = 0, kStereo = 1, k3d = 2;

// One Audio Playback event: its three map entries.
struct Played {
    double queueId, bufferId, shutdown;
    bool operator==(const Played&) const = default;
};

class BufferSoundTest : public AudioBuiltinTest {
protected:
    void SetUp() override
    {
        AudioBuiltinTest::SetUp();
        Buffer_RegisterBuiltins();
    }
    void TearDown() override
    {
        Async_DropAll();
        AudioBuiltinTest::TearDown();  // the sounds go before the bytes they play
        Buffer_FreeAll();
    }

    // A buffer of the kind holding `bytes` used bytes, each 16-bit sample (or byte) `value`.
    static int32_t MakeBuffer(int32_t bytes, int32_t kind = BUFFER_FIXED, int16_t value = 1000)
    {
        const int32_t index = Buffer_Create(bytes, kind, 1);
        IBuffer* b = Buffer_Get(index);
        for (int32_t i = 0; i + 1 < bytes; i += 2) std::memcpy(b->data + i, &value, 2);
        b->usedSize = bytes;
        return index;
    }

    // Takes the posted Audio Playback events (others are dropped), destroying the maps.
    static std::vector<Played> TakePlayed()
    {
        std::vector<Played> out;
        for (const AsyncEvent& e : Async_TakeEvents()) {
            if (e.subtype == 74) out.push_back({Test_MapReal(e.map, "queue_id"), Test_MapReal(e.map, "buffer_id"), Test_MapReal(e.map, "queue_shutdown")});
            DsMap_Destroy(e.map);
        }
        return out;
    }

    static int32_t LiveBufferSounds()
    {
        int32_t n = 0;
        for (const std::unique_ptr<cAudio_Sound>& s : g_Audio.bufferSounds) n += s != nullptr;
        return n;
    }
};

TEST_F(BufferSoundTest, CreatesWithClampsAndRefusesBadArguments)
{
    struct Case {
        const char* what;
        int32_t kind;
        int32_t used;                // bytes of the buffer in use
        std::vector<double> args;    // format, rate, offset, length, channels
        double seconds;              // the sound's length; < 0: refused
        const char* message;         // console line or runtime error of a refusal
    };
    const Case cases[] = {
        {"stereo s16", BUFFER_FIXED, 4000, {kS16, 44100, 0, 0, kStereo}, 1000.0 / 44100, ""},
        {"rate raised", BUFFER_FIXED, 4000, {kS16, 4000, 0, 0, kStereo}, 1000.0 / 8000, ""},
        {"rate lowered", BUFFER_FIXED, 4000, {kS16, 96000, 0, 0, kStereo}, 1000.0 / 48000, ""},
        {"negative offset", BUFFER_FIXED, 4000, {kS16, 44100, -10, 0, kStereo}, 1000.0 / 44100, ""},
        {"offset, rest", BUFFER_FIXED, 4000, {kS16, 44100, 100, 0, kStereo}, 975.0 / 44100, ""},
        {"u8 mono", BUFFER_FIXED, 4000, {kU8, 8000, 0, 0, kMono}, 0.5, ""},
        {"3d plays mono", BUFFER_FIXED, 4000, {kS16, 8000, 0, 2000, k3d}, 1000.0 / 8000, ""},
        {"wrap", BUFFER_WRAP, 400, {kS16, 8000, 0, 0, kMono}, 200.0 / 8000, ""},
        {"fast", BUFFER_FAST, 400, {kS16, 8000, 0, 0, kMono}, 200.0 / 8000, ""},
        {"grow", BUFFER_GROW, 400, {kS16, 8000, 0, 0, kMono}, -1, "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
        {"empty", BUFFER_FIXED, 0, {kS16, 8000, 0, 0, kMono}, -1, "audio_create_buffer_sound: not queueing data, buffer 0 is empty\n"},
        {"past the end", BUFFER_FIXED, 4000, {kS16, 8000, 1000, 3500, kMono}, -1,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 1000 length 3500"},
        {"odd bytes", BUFFER_FIXED, 4000, {kS16, 8000, 0, 3, kMono}, -1,
         "audio_create_buffer_sound: can't create buffer from this data - please check the parameters"},
        {"format 2", BUFFER_FIXED, 4000, {2, 8000, 0, 0, kMono}, -1, "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"},
        {"channels 3", BUFFER_FIXED, 4000, {kS16, 8000, 0, 0, 3}, -1,
         "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t buffer = MakeBuffer(c.used, c.kind);
        ASSERT_EQ(buffer, 0);
        std::vector<double> args = {static_cast<double>(buffer)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ErrorScope errors(false);
        ConsoleCapture console(OutputConsole);
        const double id = Call("audio_create_buffer_sound", args);
        if (c.seconds < 0) {
            EXPECT_EQ(id, -1);
            EXPECT_NE((console.text() + errors.shown()).find(c.message), std::string::npos) << console.text() << errors.shown();
            EXPECT_EQ(LiveBufferSounds(), 0);  // a refusal leaves no record behind
        } else {
            EXPECT_EQ(id, 100000);  // the freed slot is taken again
            EXPECT_EQ(console.text(), "");
            EXPECT_NEAR(Call("audio_sound_length", {id}), c.seconds, 1e-6);
            EXPECT_EQ(Buffer_Get(buffer)->refCount, 1);
            EXPECT_EQ(Call("audio_free_buffer_sound", {id}), 1);
            EXPECT_EQ(Buffer_Get(buffer)->refCount, 0);
        }
        Buffer_Free(buffer);
    }
    {
        ConsoleCapture console(OutputConsole);
        EXPECT_EQ(Call("audio_create_buffer_sound", {7, kS16, 8000, 0, 0, kMono}), -1);
        EXPECT_EQ(console.text(), "audio_create_buffer_sound: Invalid buffer id: 7\n");
    }
}

TEST_F(BufferSoundTest, PlaysItsFramesToTheEnd)
{
    StartAudio(FloatStereo(44100));
    Tick();
    const int32_t buffer = MakeBuffer(4000, BUFFER_FIXED, 8000);  // 1000 stereo frames
    const double id = Call("audio_create_buffer_sound", {static_cast<double>(buffer), kS16, 44100, 0, 0, kStereo});
    ASSERT_EQ(id, 100000);
    const double voice = Call("audio_play_sound", {id, 1, 0});
    ASSERT_GT(voice, 400000);
    const std::vector<float> block = Pump(1600);
    int32_t sounding = 0;
    for (int i = 0; i < 1600; ++i) {
        if (block[2 * static_cast<size_t>(i)] != 0 || block[2 * static_cast<size_t>(i) + 1] != 0) sounding = i + 1;
    }
    EXPECT_EQ(sounding, 1000);  // every frame, and the sound has ended within the block
    EXPECT_GT(block[0], 0.1f);
    EXPECT_EQ(Call("audio_is_playing", {voice}), 0);
}

TEST_F(BufferSoundTest, TheBufferStaysReferencedUntilItsSoundsAreFreed)
{
    const int32_t buffer = MakeBuffer(400);
    const double a = Call("audio_create_buffer_sound", {static_cast<double>(buffer), kS16, 8000, 0, 0, kMono});
    const double voice = Call("audio_play_sound", {a, 1, 1});
    {
        ErrorScope errors(false);
        Call("buffer_delete", {static_cast<double>(buffer)});
        EXPECT_NE(errors.shown().find("Cannot delete buffer, it's in use by 1 others"), std::string::npos) << errors.shown();
        EXPECT_NE(Buffer_Get(buffer), nullptr);
    }
    EXPECT_EQ(Call("audio_free_buffer_sound", {a}), 1);
    EXPECT_EQ(Call("audio_free_buffer_sound", {a}), 0);
    EXPECT_EQ(Call("audio_free_buffer_sound", {99999}), 0);
    EXPECT_EQ(Call("audio_is_playing", {voice}), 0);  // its voice stopped at once
    Call("buffer_delete", {static_cast<double>(buffer)});
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

// A resize moves the buffer to a new block while its sound plays the old one: the old bytes stay
// until the sound is freed, and the sound plays on from them to its end.
TEST_F(BufferSoundTest, ResizingAPlayingBufferKeepsTheBytesItsSoundPlays)
{
    StartAudio(FloatStereo(44100));
    Tick();
    const int32_t buffer = MakeBuffer(4000, BUFFER_FIXED, 8000);  // 1000 stereo frames
    const double id = Call("audio_create_buffer_sound", {static_cast<double>(buffer), kS16, 44100, 0, 0, kStereo});
    const double voice = Call("audio_play_sound", {id, 1, 0});
    ASSERT_GT(voice, 400000);
    const float level = Pump(200)[0];
    EXPECT_GT(level, 0.1f);

    const int64_t heldBefore = MemoryManager_GetStats().heapBytes;
    Call("buffer_resize", {static_cast<double>(buffer), 4 << 20});
    std::memset(Buffer_Get(buffer)->data, 0, 4000);  // writes reach the new block only
    const std::vector<float> rest = Pump(1600);
    int32_t sounding = 0;
    for (int i = 0; i < 1600; ++i) {
        if (rest[2 * static_cast<size_t>(i)] != 0) sounding = i + 1;
    }
    EXPECT_EQ(sounding, 800);
    EXPECT_EQ(rest[0], level);

    // Freeing the sound lets go of the old block; the new one stays with the buffer.
    const int64_t heldWhilePlaying = MemoryManager_GetStats().heapBytes;
    EXPECT_GE(heldWhilePlaying - heldBefore, 4 << 20);
    EXPECT_EQ(Call("audio_free_buffer_sound", {id}), 1);
    EXPECT_LE(MemoryManager_GetStats().heapBytes, heldWhilePlaying - 4000);
    EXPECT_EQ(Buffer_Get(buffer)->size, 4 << 20);
}

TEST_F(BufferSoundTest, QueueHandsBackItsBuffersInPlayingOrder)
{
    {
        ConsoleCapture console(OutputConsole);
        EXPECT_EQ(Call("audio_create_play_queue", {kS16, 500, kMono}), 200000);
        EXPECT_EQ(console.text(), "create queue 200000\n");
    }
    EXPECT_EQ(Audio_GetSound(200000)->sampleRate, 1000);
    EXPECT_EQ(Call("audio_create_play_queue", {kS16, 48000, kMono}), 200001);
    // 200, 400 and 600 frames, each of its own level.
    const int32_t buffers[3] = {MakeBuffer(400, BUFFER_FIXED, 1000), MakeBuffer(800, BUFFER_FIXED, 2000), MakeBuffer(1200, BUFFER_FIXED, 3000)};
    double voice = -1;
    for (int32_t b : buffers) voice = Call("audio_queue_sound", {200001, static_cast<double>(b), 0, 0});
    EXPECT_GT(voice, 400000);
    EXPECT_EQ(LiveBufferSounds(), 3);
    Tick();
    EXPECT_TRUE(TakePlayed().empty());  // queued, not yet played

    EXPECT_GT(Call("audio_play_sound", {200001, 1, 0}), voice);
    std::vector<float> block = Pump(300);
    EXPECT_NEAR(block[2 * 100] * 32768 / kAmbient, 1000, 0.5);
    EXPECT_NEAR(block[2 * 250] * 32768 / kAmbient, 2000, 0.5);
    Tick();
    EXPECT_EQ(TakePlayed(), (std::vector<Played>{{200001, static_cast<double>(buffers[0]), 0}}));
    block = Pump(1300);
    EXPECT_NEAR(block[2 * 500] * 32768 / kAmbient, 3000, 0.5);  // frame 800
    EXPECT_EQ(block[2 * 1000], 0);                                // past the last buffer
    Tick();
    EXPECT_EQ(TakePlayed(), (std::vector<Played>{{200001, static_cast<double>(buffers[1]), 0}, {200001, static_cast<double>(buffers[2]), 0}}));
    EXPECT_EQ(LiveBufferSounds(), 0);
    for (int32_t b : buffers) EXPECT_EQ(Buffer_Get(b)->refCount, 0);

    {
        ConsoleCapture console(OutputConsole);
        EXPECT_EQ(Call("audio_queue_sound", {200007, static_cast<double>(buffers[0]), 0, 0}), -1);
        EXPECT_EQ(console.text(), "audio_queue_buffer_sound: Invalid queue id: 200007\n");
    }
}

TEST_F(BufferSoundTest, BuffersQueuedWhilePlayingJoinTheRunningSource)
{
    ASSERT_EQ(Call("audio_create_play_queue", {kS16, 48000, kMono}), 200000);
    const int32_t a = MakeBuffer(400, BUFFER_FIXED, 1000), b = MakeBuffer(400, BUFFER_FIXED, 2000);
    const double queued = Call("audio_queue_sound", {200000, static_cast<double>(a), 0, 0});
    const double voice = Call("audio_play_sound", {200000, 1, 0});
    Pump(100);
    EXPECT_EQ(Call("audio_queue_sound", {200000, static_cast<double>(b), 0, 0}), voice);  // the playing voice
    EXPECT_NE(queued, voice);
    const std::vector<float> block = Pump(200);
    EXPECT_NEAR(block[2 * 50] * 32768 / kAmbient, 1000, 0.5);   // frame 150
    EXPECT_NEAR(block[2 * 150] * 32768 / kAmbient, 2000, 0.5);  // frame 250
    Tick();
    EXPECT_EQ(TakePlayed(), (std::vector<Played>{{200000, static_cast<double>(a), 0}}));
}

TEST_F(BufferSoundTest, FreeingAQueueHandsBackWhatIsLeft)
{
    ASSERT_EQ(Call("audio_create_play_queue", {kU8, 8000, kMono}), 200000);
    const int32_t a = MakeBuffer(800), b = MakeBuffer(800);
    Call("audio_queue_sound", {200000, static_cast<double>(a), 0, 0});
    Call("audio_queue_sound", {200000, static_cast<double>(b), 0, 0});
    Call("audio_play_sound", {200000, 1, 0});
    Pump(100);  // into the first buffer
    Tick();
    EXPECT_TRUE(TakePlayed().empty());

    EXPECT_EQ(Call("audio_free_play_queue", {200000}), 1);
    EXPECT_EQ(TakePlayed(), (std::vector<Played>{{200000, static_cast<double>(a), 1}, {200000, static_cast<double>(b), 1}}));
    EXPECT_EQ(LiveBufferSounds(), 0);
    EXPECT_EQ(Call("audio_free_play_queue", {200000}), 0);
    EXPECT_EQ(Audio_GetSound(200000), nullptr);
    Tick();
    EXPECT_TRUE(TakePlayed().empty());

    // A queue whose voice is stopped gets what it still held back the same way, once the stop lands.
    ASSERT_EQ(Call("audio_create_play_queue", {kU8, 8000, kMono}), 200000);
    Call("audio_queue_sound", {200000, static_cast<double>(a), 0, 0});
    const double voice = Call("audio_play_sound", {200000, 1, 0});
    Call("audio_stop_sound", {voice});
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(TakePlayed(), (std::vector<Played>{{200000, static_cast<double>(a), 1}}));
    EXPECT_EQ(LiveBufferSounds(), 0);
}

}  // namespace buffer_sound_test
