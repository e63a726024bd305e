// Ogg stream channels: compressed sounds play the samples their decoded form plays, loop at their
// loop points through the two halves, tell their track position from the position maps, move on
// position changes, stop, and end cleanly on damaged data; workers run on threads or are polled.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_stream.h"
#include "audio/ogg_channels.h"
#include "audio/ogg_stream.h"
#include "core/thread.h"
#include "data/file_paths.h"
#include "data/files_state.h"
#include "support/audio_fixture.h"
#include "support/console_capture.h"
#include "support/ogg_fixture.h"

namespace ogg_stream_test {

constexpr uint32_t kBlock = 1600;
constexpr int64_t kBlockMicros = 33334;

const OggFile& Mono3s()
{
    static const OggFile f = OggFixture_Encode(1, 3 * 48000, 48000, "mono3s");
    return f;
}
const OggFile& Stereo1s()
{
    static const OggFile f = OggFixture_Encode(2, 48000, 48000, "stereo1s");
    return f;
}

class OggStreamTest : public AudioTest {
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        COggAudio::FailThreadStartsForTest(true);  // passes run in the tick: deterministic
    }

    // One sound of the given kind over the Ogg bytes, asset 0, with loop points on its record.
    void LoadOgg(const std::vector<uint8_t>& bytes, int32_t kind, double loopStart = 0, double loopEnd = 0)
    {
        gamedata::SoundRecord r;
        r.name = "ogg";
        r.kind = kind;
        LoadRecords({r}, {bytes});
        g_Audio.assets[0]->loopStart = loopStart;
        g_Audio.assets[0]->loopEnd = loopEnd;
    }

    // One block of output, then the clock moves on by the block and the audio ticks.
    std::vector<float> Step()
    {
        std::vector<float> block = Pump(kBlock);
        AdvanceClock(kBlockMicros);
        Tick();
        return block;
    }

    // Plays asset 0 and records `blocks` blocks of output.
    std::vector<float> Record(bool loop, int blocks, int32_t* voice = nullptr)
    {
        const int32_t v = Audio_PlaySound(AudioPlayParams_Plain(0, 1, loop));
        EXPECT_GT(v, AUDIO_VOICE_ID_BASE);
        if (voice) *voice = v;
        Tick();
        std::vector<float> out;
        for (int i = 0; i < blocks; ++i) {
            const std::vector<float> b = Step();
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }

    SOggChannel* ChannelOfVoice(int32_t voiceId)
    {
        const CNoise* v = Audio_FindVoice(voiceId);
        return v ? COggAudio::FindChannel(v->sourceIndex) : nullptr;
    }
};

TEST_F(OggStreamTest, CompressedSoundsPlayWhatTheirDecodedFormPlays)
{
    struct Case {
        const char* name;
        const OggFile* file;
        bool loop;
        double loopStart, loopEnd;
        int blocks;
    };
    const Case cases[] = {
        {"mono to its end", &Mono3s(), false, 0, 0, 95},
        {"stereo looping whole", &Stereo1s(), true, 0, 0, 70},
        {"mono looping 1 s to 2 s", &Mono3s(), true, 1.0, 2.0, 150},
        {"mono short loop inside a half", &Mono3s(), true, 0.5, 0.55, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAudio();
        COggAudio::FailThreadStartsForTest(true);
        LoadOgg(c.file->bytes, SOUND_KIND_DECOMPRESS, c.loopStart, c.loopEnd);
        const std::vector<float> expected = Record(c.loop, c.blocks);

        StartAudio();
        COggAudio::FailThreadStartsForTest(true);
        LoadOgg(c.file->bytes, SOUND_KIND_COMPRESSED, c.loopStart, c.loopEnd);
        ConsoleCapture console(OutputConsole);
        const std::vector<float> streamed = Record(c.loop, c.blocks);
        EXPECT_EQ(console.text().find("Error (thread index"), std::string::npos) << console.text();
        ASSERT_EQ(streamed.size(), expected.size());
        size_t firstDifference = expected.size();
        for (size_t i = 0; i < expected.size() && firstDifference == expected.size(); ++i) {
            if (streamed[i] != expected[i]) firstDifference = i;
        }
        EXPECT_EQ(firstDifference, expected.size()) << "first difference at frame " << firstDifference / 2;
        float peak = 0;
        for (float x : streamed) peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.1f);
    }
}

TEST_F(OggStreamTest, TrackPositionFollowsTheLoopAndJumps)
{
    LoadOgg(Mono3s().bytes, SOUND_KIND_COMPRESSED, 1.0, 2.0);
    int32_t voice = 0;
    Record(true, 0, &voice);
    SOggChannel* ch = ChannelOfVoice(voice);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->state, OGG_STATE_PLAYING_LOOP);
    EXPECT_EQ(ch->loopStart, 48000);
    EXPECT_EQ(ch->loopEnd, 96000);
    CNoise* v = Audio_FindVoice(voice);
    cAudio_Sound* s = g_Audio.assets[0].get();

    // 75 blocks are 2.5 s: the loop has wrapped once, to 1.5 s.
    bool sawJumpMap = false;
    for (int i = 0; i < 75; ++i) {
        Step();
        for (const OggPositionMap& m : ch->positionMaps) sawJumpMap |= m.size() == 2 && m[1].second == 48000;
    }
    EXPECT_TRUE(sawJumpMap);
    EXPECT_NEAR(COggAudio::GetTrackPosition(v, s), 75.0 * kBlock / 48000 - 1.0, 1e-3);

    // The game jumps to just before the loop end: the stream crosses it back to the loop start.
    COggAudio::SeekChannel(v, 1.99);
    Tick();
    AdvanceClock(kBlockMicros);
    Tick();
    EXPECT_NEAR(COggAudio::GetTrackPosition(v, s), 1.99, 1e-3);
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_NEAR(COggAudio::GetTrackPosition(v, s), 1.0 + 3.0 * kBlock / 48000 - 0.01, 1e-3);

    // Loop off: it plays through the loop end and on to the end of the sound, then the voice goes.
    COggAudio::SetChannelLoop(v, false);
    EXPECT_EQ(ch->state, OGG_STATE_PLAYING);
    for (int i = 0; i < 90 && Audio_IsPlaying(voice); ++i) Step();
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_EQ(ch->state, OGG_STATE_IDLE);
    EXPECT_TRUE(ch->positionMaps.empty());
}

TEST_F(OggStreamTest, PositionChangesKeepPauseAndStartsBeyondTheEndEnd)
{
    LoadOgg(Mono3s().bytes, SOUND_KIND_COMPRESSED);
    int32_t voice = 0;
    Record(false, 3, &voice);
    CNoise* v = Audio_FindVoice(voice);
    Audio_PauseSound(voice);
    EXPECT_TRUE(Audio_IsPaused(voice));
    COggAudio::SeekChannel(v, 2.0);
    AdvanceClock(kBlockMicros);
    Tick();
    EXPECT_TRUE(Audio_IsPaused(voice));
    EXPECT_NEAR(COggAudio::GetTrackPosition(v, g_Audio.assets[0].get()), 2.0, 1e-3);
    Audio_ResumeSound(voice);
    EXPECT_FALSE(Audio_IsPaused(voice));

    // A new voice asked to start past the end plays nothing and ends at the next tick.
    AudioPlayParams p = AudioPlayParams_Plain(0, 1, false);
    p.offset = 10;
    const int32_t late = Audio_PlaySound(p);
    ASSERT_GT(late, 0);
    EXPECT_TRUE(Audio_IsPlaying(late));
    Step();
    Step();
    EXPECT_FALSE(Audio_IsPlaying(late));
    // Like a plain sound started past its end, it ran out: one event, not stopped.
    EXPECT_EQ(TakeEndedEvents(), (std::vector<PlaybackEnded>{{static_cast<double>(late), 0, 0}}));
}

TEST_F(OggStreamTest, AStreamWhoseSourceRunsDryEndsOnlyWithItsChannel)
{
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping, then stopped" : "played to its end");
        StartAudio();
        COggAudio::FailThreadStartsForTest(true);
        LoadOgg(Mono3s().bytes, SOUND_KIND_COMPRESSED);
        int32_t voice = 0;
        Record(loop, 0, &voice);
        const uint32_t source = Audio_FindVoice(voice)->Source();
        ASSERT_EQ(SourceState(source), AL_PLAYING);

        // The worker is held back: blocks are mixed with no tick to run its passes, until the two
        // queued halves (16384 frames) are played out and the source stops.
        for (int i = 0; i < 12; ++i) Pump(kBlock);
        ASSERT_EQ(SourceState(source), AL_STOPPED);
        // The late pass refills the source and plays it again; the voice never ended.
        Step();
        EXPECT_EQ(SourceState(source), AL_PLAYING);
        EXPECT_TRUE(Audio_IsPlaying(voice));
        EXPECT_TRUE(TakeEndedEvents().empty());

        const double id = voice;
        if (loop) {
            for (int i = 0; i < 100; ++i) Step();  // past the sound's 3 s: still looping
            EXPECT_TRUE(Audio_IsPlaying(voice));
            EXPECT_TRUE(TakeEndedEvents().empty());
            Audio_StopSound(voice);
        }
        std::vector<PlaybackEnded> events;
        int stepsAfterTheEnd = 0;
        for (int i = 0; i < 120 && stepsAfterTheEnd < 3; ++i) {
            const bool playing = Audio_IsPlaying(voice);
            Step();
            const std::vector<PlaybackEnded> now = TakeEndedEvents();
            EXPECT_TRUE(now.empty() || !playing || loop) << "an event while the stream still plays, step " << i;
            events.insert(events.end(), now.begin(), now.end());
            if (!Audio_IsPlaying(voice)) ++stepsAfterTheEnd;
        }
        EXPECT_FALSE(Audio_IsPlaying(voice));
        EXPECT_EQ(events, (std::vector<PlaybackEnded>{{id, 0, loop ? 1.0 : 0.0}}));
    }
}

TEST_F(OggStreamTest, ASoundStartedAgainPlaysWhatAFreshDecoderPlays)
{
    // A sound's second start takes the decoder its first one shelved, rewound from wherever the
    // first left it; the same script with the shelf emptied before that start opens a fresh one.
    // Samples and end events must be the same. A start from the beginning on the shelved decoder
    // sends the two halves the first start decoded without decoding them again (`primed`), unless
    // it loops back inside them; the decoder catches up before the third half.
    struct Case {
        const char* name;
        const OggFile* file;
        double loopStart, loopEnd;
        bool firstLoop;
        int firstBlocks;  // then stopped (ended already when the sound is shorter)
        bool secondLoop;
        double secondOffset;
        int secondBlocks;
        bool primed;
    };
    const Case cases[] = {
        {"stopped inside its loop, started looping again", &Mono3s(), 1.0, 2.0, true, 80, true, 0, 80, true},
        {"played to its end, started at an offset", &Mono3s(), 0, 0, false, 100, false, 0.5, 90, false},
        {"stereo stopped early, started into a short loop", &Stereo1s(), 0.25, 0.3, false, 5, true, 0.27, 40, false},
        {"stereo stopped at once, played to its end", &Stereo1s(), 0, 0, true, 0, false, 0, 40, true},
        {"stereo played once, started looping inside its first halves", &Stereo1s(), 0, 0.1, false, 5, true, 0, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> second[2];
        std::vector<PlaybackEnded> events[2];
        for (const bool shelved : {false, true}) {
            StartAudio();
            COggAudio::FailThreadStartsForTest(true);
            LoadOgg(c.file->bytes, SOUND_KIND_COMPRESSED, c.loopStart, c.loopEnd);
            int32_t voice = 0;
            Record(c.firstLoop, c.firstBlocks, &voice);
            Audio_StopSound(voice);
            for (int i = 0; i < 3; ++i) Step();
            ASSERT_FALSE(Audio_IsPlaying(voice));
            ASSERT_EQ(OggShelf_Count(), 1u);
            if (!shelved) OggShelf_Forget(nullptr);
            TakeEndedEvents();

            AudioPlayParams p = AudioPlayParams_Plain(0, 1, c.secondLoop);
            p.offset = c.secondOffset;
            const int32_t again = Audio_PlaySound(p);
            ASSERT_GT(again, AUDIO_VOICE_ID_BASE);
            bool primed = false;
            const auto seePrimed = [&] {
                const SOggChannel* ch = ChannelOfVoice(again);
                primed = primed || (ch && ch->skipFrames > 0);
            };
            Tick();
            seePrimed();
            for (int i = 0; i < c.secondBlocks; ++i) {
                const std::vector<float> b = Step();
                second[shelved].insert(second[shelved].end(), b.begin(), b.end());
                if (i == 0) {
                    EXPECT_EQ(OggShelf_Count(), 0u);  // taken, or there was none
                }
                if (i == 0) seePrimed();
            }
            EXPECT_EQ(primed, shelved && c.primed);
            events[shelved] = TakeEndedEvents();
        }
        ASSERT_EQ(second[1].size(), second[0].size());
        size_t firstDifference = second[0].size();
        for (size_t i = 0; i < second[0].size() && firstDifference == second[0].size(); ++i) {
            if (second[1][i] != second[0][i]) firstDifference = i;
        }
        EXPECT_EQ(firstDifference, second[0].size()) << "first difference at frame " << firstDifference / 2;
        EXPECT_EQ(events[1], events[0]);
        float peak = 0;
        for (float x : second[1]) peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.1f);
    }
}

TEST_F(OggStreamTest, TheShelfKeepsOneDecoderASoundForTheLastFourSoundsWhileTheirBytesLast)
{
    std::vector<std::optional<gamedata::SoundRecord>> records;
    std::vector<std::optional<std::vector<uint8_t>>> entries;
    for (int i = 0; i < 6; ++i) {
        gamedata::SoundRecord r;
        r.name = "ogg" + std::to_string(i);
        r.kind = SOUND_KIND_COMPRESSED;
        r.audioIndex = i;
        records.push_back(r);
        entries.push_back(Stereo1s().bytes);
    }
    LoadRecords(records, entries);
    // A stop silences the voice at once and stops its channel two ticks later; the pass after that
    // closes it.
    auto stopped = [&] {
        for (int i = 0; i < 4; ++i) Step();
    };
    auto playAndStop = [&](int32_t asset) {
        const int32_t v = Audio_PlaySound(AudioPlayParams_Plain(asset, 1, true));
        ASSERT_GT(v, AUDIO_VOICE_ID_BASE);
        Step();
        Audio_StopSound(v);
        stopped();
        EXPECT_FALSE(Audio_IsPlaying(v));
    };
    // Two voices of one sound at once: one decoder is kept for it.
    const int32_t a = Audio_PlaySound(AudioPlayParams_Plain(0, 1, true)), b = Audio_PlaySound(AudioPlayParams_Plain(0, 1, true));
    Step();
    Audio_StopSound(a);
    Audio_StopSound(b);
    stopped();
    EXPECT_EQ(OggShelf_Count(), 1u);
    for (int32_t asset = 1; asset < 6; ++asset) playAndStop(asset);
    EXPECT_EQ(OggShelf_Count(), 4u);
    // The oldest went; a sound still shelved is taken back and shelved again.
    EXPECT_EQ(OggShelf_Take(g_Audio.assets[0].get()), nullptr);
    EXPECT_EQ(OggShelf_Take(g_Audio.assets[1].get()), nullptr);
    playAndStop(5);
    EXPECT_EQ(OggShelf_Count(), 4u);
    // A sound whose bytes change or go loses its decoder.
    g_Audio.assets[5]->compressedSize -= 1;
    EXPECT_EQ(OggShelf_Take(g_Audio.assets[5].get()), nullptr);
    StartAudio();
    EXPECT_EQ(OggShelf_Count(), 0u);
}

TEST_F(OggStreamTest, StopThenPlayInOneStepKeepsOnlyThePlay)
{
    LoadOgg(Stereo1s().bytes, SOUND_KIND_COMPRESSED);
    int32_t voice = 0;
    Record(true, 2, &voice);
    CNoise* v = Audio_FindVoice(voice);
    ASSERT_NE(v, nullptr);
    COggAudio::StopChannel(v);
    ASSERT_GE(COggAudio::PlaySound(g_Audio.assets[0].get(), v, -1), 0);
    Step();
    EXPECT_TRUE(Audio_IsPlaying(voice));
    EXPECT_EQ(ChannelOfVoice(voice)->state, OGG_STATE_PLAYING_LOOP);

    Audio_StopSound(voice);
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_FALSE(v->inUse);
}

TEST_F(OggStreamTest, DamagedStreamsEndTheirSoundWithAConsoleLine)
{
    const std::vector<uint8_t>& whole = Stereo1s().bytes;
    const size_t n = whole.size();
    std::vector<uint8_t> scrambled = whole, zeroed = whole;
    for (size_t i = n / 3; i < n; i += 5) scrambled[i] ^= 0xa5;
    std::memset(zeroed.data() + n / 2, 0, n - n / 2);
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"headers only", {whole.begin(), whole.begin() + 4000}},
        {"cut in half", {whole.begin(), whole.begin() + static_cast<long>(n / 2)}},
        {"scrambled", scrambled},
        {"zeroed tail", zeroed},
        {"not ogg", std::vector<uint8_t>(6000, 'q')},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        StartAudio();
        COggAudio::FailThreadStartsForTest(true);
        ConsoleCapture console(OutputConsole);
        LoadOgg(bytes, SOUND_KIND_COMPRESSED);
        int32_t voice = 0;
        Record(false, 0, &voice);
        int steps = 0;
        while (Audio_IsPlaying(voice) && steps < 200) {
            Step();
            ++steps;
        }
        EXPECT_LT(steps, 200) << "the sound never ended";
        Step();  // the worker's errors are printed by the tick after its pass
        EXPECT_NE(console.text().find("Error (thread index "), std::string::npos) << console.text();
    }
}

TEST_F(OggStreamTest, WorkersOnThreadsPlayAndOnePollsWhenItGetsNoThread)
{
    for (const bool failThreads : {false, true}) {
        SCOPED_TRACE(failThreads ? "polled" : "threads");
        StartAudio();
        COggAudio::FailThreadStartsForTest(failThreads);
        ConsoleCapture console(OutputConsole);
        LoadOgg(Stereo1s().bytes, SOUND_KIND_COMPRESSED);
        const int32_t voice = Audio_PlaySound(AudioPlayParams_Plain(0, 1, false));
        ASSERT_GT(voice, 0);
        const uint32_t source = Audio_FindVoice(voice)->Source();
        // A worker on its own thread starts the source within a few passes of real time.
        for (int i = 0; i < 400 && SourceState(source) != AL_PLAYING; ++i) {
            Audio_Tick();
            Audio_PollStreams();
            AdvanceClock(kBlockMicros);
            if (!failThreads) Thread_SleepMs(5);
        }
        EXPECT_EQ(SourceState(source), AL_PLAYING);
        EXPECT_EQ(COggAudio::PollsOnMainThread(), failThreads);
        EXPECT_EQ(console.text().find("swapping to main thread polling") != std::string::npos, failThreads) << console.text();
        float peak = 0;
        for (float x : Pump(kBlock)) peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.1f);
    }
}

TEST_F(OggStreamTest, StreamsAndStreamedSoundsPlayFromTheirFiles)
{
    char pattern[] = "/tmp/orv_stream_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    LoadSave_SetGame((root + "/data.win").c_str(), "game");
    std::filesystem::copy_file(Stereo1s().path, root + "/music.ogg");

    // A streamed asset finds its file in the game's folder when first played.
    gamedata::SoundRecord r;
    r.name = "music";
    r.kind = SOUND_KIND_STREAMED;
    r.fileName = "music.ogg";
    LoadRecords({r}, {std::vector<uint8_t>{0}});
    int32_t voice = 0;
    const std::vector<float> played = Record(false, 3, &voice);
    EXPECT_EQ(g_Audio.assets[0]->resolvedPath, root + "/music.ogg");
    EXPECT_TRUE(Audio_IsPlaying(voice));
    EXPECT_EQ(Audio_GetType(0), 1);
    EXPECT_NEAR(Audio_GetSoundLength(0), 1.0f, 1e-6);

    // A stream made by a script.
    {
        ConsoleCapture console(OutputConsole);
        EXPECT_EQ(Audio_CreateStream("none.ogg"), -1);
        EXPECT_EQ(console.text(), "audio_create_stream : could not file file 'none.ogg'\n");
    }
    const int32_t stream = Audio_CreateStream("music.ogg");
    ASSERT_EQ(stream, AUDIO_STREAM_BASE);
    const int32_t sv = Audio_PlaySound(AudioPlayParams_Plain(stream, 1, true));
    ASSERT_GT(sv, 0);
    Step();
    Step();
    EXPECT_TRUE(Audio_IsPlaying(sv));
    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    EXPECT_EQ(Audio_GetSound(stream), nullptr);
    EXPECT_EQ(Audio_DestroyStream(stream), 1);  // marked, not yet freed
    EXPECT_EQ(Audio_CreateStream("music.ogg"), AUDIO_STREAM_BASE + 1);  // the slot is not reused yet
    Step();
    Step();
    EXPECT_FALSE(Audio_IsPlaying(sv));
    EXPECT_EQ(Audio_DestroyStream(stream), -1);  // freed
    {
        ConsoleCapture console(OutputConsole);
        EXPECT_EQ(Audio_DestroyStream(100000), -1);
        EXPECT_EQ(console.text(), "audio_destroy_stream : Invalid stream id: 100000\n");
    }
    Files_Reset();
    std::filesystem::remove_all(root);
}

}  // namespace ogg_stream_test
