// Sync groups: the built-ins and their answers for indices naming no group, mixing (clamp, gain
// ramps), tracks of different lengths ending or wrapping, the track position, a track that cannot
// be opened failing its group, and a destroyed stream kept while a group holds it. Cycles run by
// hand on the manual device, but for one group on its own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio_stream.h"
#include "audio/ogg_channels.h"
#include "audio/ogg_stream.h"
#include "audio/ogg_sync_group.h"
#include "core/thread.h"
#include "data/file_paths.h"
#include "data/files_state.h"
#include "support/audio_fixture.h"
#include "support/console_capture.h"
#include "support/ogg_fixture.h"

namespace sync_group_test {

// Bytes halved to 16-bit samples. The stems here are mono, so one sample is also one frame and the
// same number serves as an argument to Pump.
constexpr int32_t kHalfSamples = OGG_HALF_BYTES / 2;

const OggFile& Mono(int frames)
{
    static std::vector<std::pair<int, OggFile>> made;
    for (const auto& [f, file] : made)
        if (f == frames) return file;
    // The frame count is part of the name, so stems of different lengths get different names.
    made.emplace_back(frames, OggFixture_Encode(1, frames, 48000, "sync_mono" + std::to_string(frames)));
    return made.back().second;
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes)
{
    // Copied with memcpy, since a byte buffer may not be read through an int16_t pointer. An odd
    // last byte would be dropped by the division.
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// Base of the sync group tests: loads Ogg stems as assets, builds groups over them and steps a
// group by hand while collecting what it mixed. Pump moves the manual device on and Cycle lets the
// group react, so a test decides exactly how many halves have been played out at each step.
class SyncGroupTest : public AudioBuiltinTest {
protected:
    void SetUp() override
    {
        AudioBuiltinTest::SetUp();
        // Groups made after this wait for the test to run their cycles, so results don't depend on
        // timing. The setting has to be in place before a group is created.
        COggAudio::RunSyncGroupsByHandForTest(true);
    }

    // Compressed sounds over the Ogg files, assets 0, 1 ...
    void LoadOggs(const std::vector<const OggFile*>& files)
    {
        std::vector<std::optional<gamedata::SoundRecord>> records;
        std::vector<std::optional<std::vector<uint8_t>>> entries;
        for (size_t i = 0; i < files.size(); ++i) {
            gamedata::SoundRecord r;
            r.name = "stem" + std::to_string(i);
            r.kind = SOUND_KIND_COMPRESSED;
            // Records and entries run in parallel: record i finds its bytes at entry i.
            r.audioIndex = static_cast<int32_t>(i);
            records.push_back(r);
            entries.push_back(files[i]->bytes);
        }
        LoadRecords(records, entries);
    }

    // A group holding assets 0 .. count - 1.
    int MakeGroup(bool loop, int count)
    {
        const int g = static_cast<int>(Call("audio_create_sync_group", {loop ? 1.0 : 0.0}));
        // The built-in answers with the track index. It equals the asset index here because the
        // group is new and the assets are added in order.
        for (int i = 0; i < count; ++i) EXPECT_EQ(Call("audio_play_in_sync_group", {double(g), double(i)}), i);
        return g;
    }

    // Dereferences without a check, so g must name a living group. A test that expects the group
    // to be gone asks GetSyncGroup itself.
    static OggSyncGroup& Group(int g) { return *COggAudio::GetSyncGroup(g); }

    // One cycle; the halves it filled (in play order) are appended to `mixed`.
    static void Cycle(OggSyncGroup& group, std::vector<int16_t>* mixed = nullptr)
    {
        // State, active tracks, processed buffers and current half are all read before the cycle,
        // because the cycle changes them. Together they tell afterwards which halves it refilled.
        const int32_t before = group.State();
        bool anyActive = false;  // the cycle refills only while some track is active
        for (int32_t i = 0; i < group.trackCount; ++i) anyActive = anyActive || group.tracks[static_cast<size_t>(i)]->active;
        int32_t processed = 0;
        alGetSourcei(group.source, AL_BUFFERS_PROCESSED, &processed);
        const int32_t half = group.currentHalf;
        // True would mean that the group wants to leave its loop, which no caller of this helper
        // expects.
        EXPECT_FALSE(group.Cycle());
        if (!mixed) return;
        std::vector<int32_t> filled;
        // Starting fills both halves, 0 first. Later a cycle refills as many halves as were played
        // out, beginning at the current one: with half 1 current and two processed, that is 1 and
        // then 0. A group that stopped in this cycle adds nothing.
        if (before == SYNC_STATE_STOPPED && group.State() == SYNC_STATE_PLAYING) filled = {0, 1};
        else if (group.State() == SYNC_STATE_PLAYING && anyActive)
            for (int32_t k = 0; k < processed; ++k) filled.push_back((half + k) % 2);
        // The halves are reused, so they have to be copied out before a later cycle overwrites
        // them.
        for (int32_t h : filled) mixed->insert(mixed->end(), group.halves[h], group.halves[h] + kHalfSamples);
    }

    // Buffers still attached to the group's source; a group that has stopped by itself should have
    // given back both.
    static int32_t Queued(const OggSyncGroup& group)
    {
        int32_t queued = 0;
        alGetSourcei(group.source, AL_BUFFERS_QUEUED, &queued);
        return queued;
    }
};

TEST_F(SyncGroupTest, BuiltinsCommandsAndIndicesNamingNoGroup)
{
    LoadOggs({&Mono(12000)});
    // Below the table, in a table where no group has been made yet, and past its end. Index 0
    // belongs here only because this runs before the first create.
    for (double bad : {-1.0, 0.0, 5.0}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Call("audio_sync_group_is_playing", {bad}), 0);
        EXPECT_EQ(Call("audio_sync_group_is_paused", {bad}), 0);
        EXPECT_EQ(Call("audio_sync_group_get_track_pos", {bad}), -1);
        // With no such group the answer is 0, which is also a valid track index; a full group
        // answers -1 instead, as checked below.
        EXPECT_EQ(Call("audio_play_in_sync_group", {bad, 0}), 0);
        Call("audio_start_sync_group", {bad});
        Call("audio_destroy_sync_group", {bad});
    }

    const int g = static_cast<int>(Call("audio_create_sync_group", {0}));
    EXPECT_EQ(g, 0);
    EXPECT_EQ(Call("audio_create_sync_group", {1}), 1);
    OggSyncGroup& group = Group(g);
    Call("audio_start_sync_group", {double(g)});
    EXPECT_EQ(group.command, SYNC_COMMAND_NONE) << "an empty group takes no play command";
    EXPECT_EQ(Call("audio_sync_group_get_track_pos", {double(g)}), -1) << "nothing has played";

    {
        ConsoleCapture console(OutputConsole);
        // The same sound may fill several tracks, so one asset is enough to reach the limit. The
        // 33rd attempt is refused and warned about.
        for (int i = 0; i < 32; ++i) ASSERT_EQ(Call("audio_play_in_sync_group", {double(g), 0}), i);
        EXPECT_EQ(Call("audio_play_in_sync_group", {double(g), 0}), -1);
        EXPECT_EQ(console.text(), "Warning: Audio sync groups cannot contain more than 32 tracks.\n");
    }

    struct Step {
        const char* builtin;
        double playing, paused;
    };
    // The steps build on one another. A paused group still counts as playing, and the last step
    // shows that a stopped group can be started again.
    const Step steps[] = {
        {"audio_start_sync_group", 1, 0},
        {"audio_pause_sync_group", 1, 1},
        {"audio_resume_sync_group", 1, 0},
        {"audio_stop_sync_group", 0, 0},
        {"audio_start_sync_group", 1, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.builtin);
        Call(s.builtin, {double(g)});
        // The commands are carried out by the group's cycle, so the answers are checked only after
        // one has run.
        Cycle(group);
        EXPECT_EQ(Call("audio_sync_group_is_playing", {double(g)}), s.playing);
        EXPECT_EQ(Call("audio_sync_group_is_paused", {double(g)}), s.paused);
    }
    EXPECT_EQ(Group(g).state, SYNC_STATE_PLAYING);

    Call("audio_destroy_sync_group", {double(g)});
    EXPECT_EQ(COggAudio::GetSyncGroup(g), nullptr);
    EXPECT_EQ(Call("audio_sync_group_is_playing", {double(g)}), 0);
    // Group 1 still exists at this point, so a new index of 0 proves that the emptied slot was
    // reused rather than a new one added.
    EXPECT_EQ(Call("audio_create_sync_group", {0}), 0) << "the free slot is taken first";
}

TEST_F(SyncGroupTest, MixTrackClampsAndRampsTheGain)
{
    // MixTrack adds source to target in place, with a gain moving from `from` to `to` over the
    // samples.
    struct Case {
        const char* name;
        std::vector<int16_t> target, source;
        float from, to;
        std::vector<int16_t> expected;
    };
    // The limits are symmetric, so -32768 - 32768 gives -32767. The gain of sample i of n is from
    // + (to - from) * i / n: the second case gives 1000 * (1 - 1/4) = 750 and never quite reaches
    // 0. In the third, 3 * 0.5 = 1.5 is cut to 1 before being added to 1. The eighteen samples are
    // 8 + 8 + 2, with full scale pairs at 0, 8 and 16 so that both eights and the rest have to
    // clamp.
    const Case cases[] = {
        {"full scale twice clamps at 32767 and -32767", {32767, -32768, 32767, -32768}, {32767, -32768, -32768, 32767}, 1, 1,
         {32767, -32767, -1, -1}},
        {"a ramp from 1 to 0 across the samples", {0, 0, 0, 0}, {1000, 1000, 1000, 1000}, 1, 0, {1000, 750, 500, 250}},
        {"half gain truncates toward zero", {1, -1}, {3, -3}, 0.5f, 0.5f, {2, -2}},
        {"eighteen samples: eight at a time and the rest one by one",
         {32767, -32768, 0, 0, 0, 0, 0, 0, 32767, -32768, 0, 0, 0, 0, 0, 0, 32767, -32768},
         {32767, -32768, 1000, -1000, 1000, -1000, 1000, -1000, 32767, -32768, 1000, -1000, 1000, -1000, 1000, -1000, 32767, -32768},
         1, 0.5f,
         // gain 1 - i / 36: 0.944 at 2 ... 0.611 at 14
         {32767, -32767, 944, -916, 888, -861, 833, -805, 32767, -32767, 722, -694, 666, -638, 611, -583, 32767, -32767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> target = c.target;
        // The length is passed in bytes, hence the factor of 2.
        OggSyncGroup::MixTrack(target.data(), c.source.data(), static_cast<uint32_t>(c.source.size() * 2), c.from, c.to);
        EXPECT_EQ(target, c.expected);
    }
}

TEST_F(SyncGroupTest, AGainChangeBetweenHalvesRampsAcrossTheNextHalf)
{
    LoadOggs({&Mono(48000)});
    const std::vector<int16_t> ref = Samples(OggFixture_Reference(Mono(48000).path));
    const int g = MakeGroup(false, 1);
    OggSyncGroup& group = Group(g);
    Call("audio_start_sync_group", {double(g)});
    std::vector<int16_t> mixed;
    Cycle(group, &mixed);
    // Both halves were mixed at gain 1 before the change below, so the new gain can't show before
    // the third.
    ASSERT_EQ(mixed.size(), 2u * kHalfSamples);

    Call("audio_sound_gain", {0, 0.5, 0});
    Tick();
    // A hundred frames more than a half: the first buffer is surely played out while the second is
    // still running, so the cycle refills exactly one. The next Pump keeps this lead.
    Pump(kHalfSamples + 100);
    Cycle(group, &mixed);  // the third half ramps from 1 to 0.5
    Pump(kHalfSamples);
    Cycle(group, &mixed);  // the fourth stays at 0.5
    ASSERT_EQ(mixed.size(), 4u * kHalfSamples);
    for (int32_t i = 0; i < 4 * kHalfSamples; ++i) {
        const float at = static_cast<float>(i % kHalfSamples) / kHalfSamples;
        // Halfway through the third half the expected gain is 0.75, and its last sample is still
        // slightly above 0.5. The fourth half starts at 0.5 exactly, so the ramp joins without a
        // step.
        const float g = i < 2 * kHalfSamples ? 1.0f : i < 3 * kHalfSamples ? 1.0f - 0.5f * at : 0.5f;
        // The comparison is exact: the cast cuts toward zero just as the mix does.
        ASSERT_EQ(mixed[static_cast<size_t>(i)], static_cast<int16_t>(g * ref[static_cast<size_t>(i)])) << "sample " << i;
    }
}

TEST_F(SyncGroupTest, TracksOfDifferentLengthsEndOrWrapEachAtItsOwn)
{
    const int shortFrames = 6000, longFrames = 20000;
    LoadOggs({&Mono(shortFrames), &Mono(longFrames), &Mono(shortFrames)});
    const std::vector<int16_t> a = Samples(OggFixture_Reference(Mono(shortFrames).path));
    const std::vector<int16_t> b = Samples(OggFixture_Reference(Mono(longFrames).path));
    // The checks below index the decoded reference by mixed sample, so the codec must give back
    // precisely the encoded length, without padding.
    ASSERT_EQ(a.size(), size_t(shortFrames));
    ASSERT_EQ(b.size(), size_t(longFrames));
    // Same limits as the mix, -32767 and not -32768.
    auto sum = [](int32_t x) { return static_cast<int16_t>(std::clamp(x, -32767, 32767)); };

    {
        SCOPED_TRACE("not looping: the short one falls silent, the group stops once the long one has played");
        const int g = MakeGroup(false, 2);
        OggSyncGroup& group = Group(g);
        Call("audio_start_sync_group", {double(g)});
        std::vector<int16_t> mixed;
        Cycle(group, &mixed);
        // A track turns inactive once its data has been decoded, which is well before its end is
        // heard.
        EXPECT_FALSE(group.tracks[0]->active) << "6000 frames end inside the first half";
        EXPECT_TRUE(group.tracks[1]->active);
        int cycles = 0;
        // The bound keeps a group that fails to stop from hanging the test; the state check after
        // the loop then reports it.
        while (group.State() == SYNC_STATE_PLAYING && cycles++ < 20) {
            // Half of a half per turn, so some cycles find no finished buffer and must mix
            // nothing.
            Pump(kHalfSamples / 2);
            Cycle(group, &mixed);
        }
        EXPECT_EQ(group.State(), SYNC_STATE_STOPPED);
        EXPECT_EQ(Queued(group), 0);
        EXPECT_EQ(Call("audio_sync_group_is_playing", {double(g)}), 0);
        ASSERT_GE(mixed.size(), size_t(longFrames));
        for (size_t i = 0; i < mixed.size(); ++i) {
            // Past the end of the long stem the rest of its last half has to be silence, not old
            // samples.
            const int16_t want = i < size_t(longFrames) ? sum((i < a.size() ? a[i] : 0) + b[i]) : 0;
            ASSERT_EQ(mixed[i], want) << "sample " << i;
        }
        Call("audio_destroy_sync_group", {double(g)});
    }
    {
        SCOPED_TRACE("looping: each wraps at its own length, equal lengths stay aligned");
        const int g = MakeGroup(true, 3);
        OggSyncGroup& group = Group(g);
        Call("audio_start_sync_group", {double(g)});
        std::vector<int16_t> mixed;
        Cycle(group, &mixed);
        for (int i = 0; i < 6; ++i) {
            Pump(kHalfSamples);
            Cycle(group, &mixed);
        }
        ASSERT_GE(mixed.size(), 6u * kHalfSamples);
        for (size_t i = 0; i < mixed.size(); ++i) {
            // Tracks 0 and 2 play the same stem, hence twice a. Mixed sample 13000 takes a[1000]
            // from the third pass of the short stem and b[13000] from the first pass of the long
            // one.
            const int16_t want = sum(2 * a[i % a.size()] + b[i % b.size()]);
            ASSERT_EQ(mixed[i], want) << "sample " << i;
        }
        EXPECT_EQ(group.tracks[0]->playPosition, group.tracks[2]->playPosition);
        // The play position is where decoding goes on, not what is heard, so it follows from the
        // number of samples mixed so far.
        EXPECT_EQ(group.tracks[0]->playPosition, static_cast<int64_t>(mixed.size() % a.size()));
        EXPECT_EQ(group.tracks[1]->playPosition, static_cast<int64_t>(mixed.size() % b.size()));
        EXPECT_EQ(Group(g).State(), SYNC_STATE_PLAYING);
    }
}

TEST_F(SyncGroupTest, TrackPositionStartsAtZeroGrowsAndCountsBackTheQueue)
{
    LoadOggs({&Mono(96000)});
    const int g = MakeGroup(false, 1);
    OggSyncGroup& group = Group(g);
    Call("audio_start_sync_group", {double(g)});
    Cycle(group);
    // Two halves are decoded and queued by now but none has been heard, so the position must leave
    // the queue out.
    EXPECT_NEAR(Call("audio_sync_group_get_track_pos", {double(g)}), 0, 1e-6);
    int64_t played = 0;
    // Uneven steps, so most readings fall inside a buffer. After all five, 27800 frames have
    // played and the position is about 0.579 seconds.
    for (uint32_t frames : {4800u, 6000u, 9000u, 3000u, 5000u}) {
        Pump(frames);
        played += frames;
        Cycle(group);
        EXPECT_NEAR(Call("audio_sync_group_get_track_pos", {double(g)}), played / 48000.0, 1.0 / 48000) << played;
    }
    EXPECT_EQ(group.syncLength, 5 * kHalfSamples) << "five halves decoded, two of them still queued";
}

TEST_F(SyncGroupTest, ATrackThatCannotBeOpenedFailsItsGroup)
{
    gamedata::SoundRecord r;
    r.name = "gone";
    r.kind = SOUND_KIND_STREAMED;
    r.fileName = "gone.ogg";
    LoadRecords({r}, {std::vector<uint8_t>{0}});
    // Pointed at a missing file after loading, so the failure comes when the group opens its track
    // and not while the sound is loaded.
    g_Audio.assets[0]->resolvedPath = (OggFixture_Dir() / "missing.ogg").string();
    const int g = MakeGroup(false, 1);
    Call("audio_start_sync_group", {double(g)});
    ConsoleCapture console(OutputConsole);
    // Called directly instead of through the helper, because the second cycle is expected to
    // return true.
    EXPECT_FALSE(Group(g).Cycle());
    EXPECT_TRUE(Group(g).Cycle()) << "the next cycle leaves the loop";
    // The error text and the emptied slot are checked after a tick; from then on the index answers
    // like one that never named a group.
    Tick();
    EXPECT_EQ(console.text(), "Error (thread index 0): failed to open stream file!");
    EXPECT_EQ(COggAudio::GetSyncGroup(g), nullptr);
    EXPECT_EQ(Call("audio_sync_group_is_playing", {double(g)}), 0);
    EXPECT_EQ(Call("audio_play_in_sync_group", {double(g), 0}), 0);
}

TEST_F(SyncGroupTest, AStreamDestroyedWhileAGroupHoldsItLastsUntilTheGroupGoes)
{
    // mkdtemp writes the chosen name over the six X, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/orv_sync_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    // Makes the new directory the game's own, so that the bare name stem.ogg is found in it.
    LoadSave_SetGame((root + "/data.win").c_str(), "game");
    std::filesystem::copy_file(Mono(12000).path, root + "/stem.ogg");
    const int32_t stream = Audio_CreateStream("stem.ogg");
    ASSERT_EQ(stream, AUDIO_STREAM_BASE);
    const int g = static_cast<int>(Call("audio_create_sync_group", {0}));
    EXPECT_EQ(Call("audio_play_in_sync_group", {double(g), double(stream)}), 0);
    // The call reports success although the stream lives on, held by the group's track.
    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    Tick();
    ASSERT_NE(g_Audio.streams[0], nullptr) << "the group's track still holds it";
    Call("audio_start_sync_group", {double(g)});
    // The group can still open and play the stream after it was destroyed.
    Cycle(Group(g));
    EXPECT_EQ(Call("audio_sync_group_is_playing", {double(g)}), 1);
    Call("audio_destroy_sync_group", {double(g)});
    Tick();
    // The tick after the group is gone removes the stream, as no track holds it any more.
    EXPECT_EQ(g_Audio.streams[0], nullptr);
    Files_Reset();
    std::filesystem::remove_all(root);
}

TEST_F(SyncGroupTest, AGroupOnItsOwnThreadPlaysAndStops)
{
    // Has to come before MakeGroup, since the thread is started with the group.
    COggAudio::RunSyncGroupsByHandForTest(false);
    LoadOggs({&Mono(12000)});
    const int g = MakeGroup(true, 1);
    EXPECT_TRUE(Group(g).threadRunning);
    Call("audio_start_sync_group", {double(g)});
    // The thread takes the command in its own time, so this polls for about two seconds at least.
    // The group loops, so the quarter second stem can't run out before the check.
    for (int i = 0; i < 2000 && Call("audio_sync_group_is_playing", {double(g)}) == 0; ++i) Thread_SleepMs(1);
    EXPECT_EQ(Call("audio_sync_group_is_playing", {double(g)}), 1);
    Call("audio_destroy_sync_group", {double(g)});
    EXPECT_EQ(COggAudio::GetSyncGroup(g), nullptr);
}

}  // namespace sync_group_test
