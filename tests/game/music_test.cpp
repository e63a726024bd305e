// The music controller on the manual audio output: one current track, looped between its loop
// points by the controller, faded and stopped over End Steps.
#include <gtest/gtest.h>

#include "game/link/entries.h"
#include "support/error_capture.h"
#include "support/script_room.h"

namespace music_test {

using game::Code;
using game::Value;
using namespace game;

namespace {

constexpr int32_t kAudio = 57;
constexpr double kTitle = 55, kBoss = 9, kJingle = 10, kEnding = 69;

struct MusicRoom : ScriptRoom {
    MusicRoom()
    {
        audio = Put(kAudio);
        Begin();
    }
    // The instance is looked up from its id at each call, so no reference to it is kept across
    // steps.
    Code c() const { return As(audio); }
    // Slot 0 is the state: 0 steady, 1 muting or muted, 2 unmuting, 3 stopping. Slot 1 is the
    // voice, slot 3 the loop start and end in seconds (empty for a track without them), and slot 4
    // the track.
    Value Primary(int slot) const { return c()[v_PrimaryTrack][slot]; }
    Value Voice() const { return Primary(1); }
    void Play(double track) const { c().invoke(c()[v_bgm_play], track); }
    void Stop() const { c().invoke(c()[v_bgm_stop]); }
    static Value Call(const char* builtin, std::initializer_list<Value> args) { return Builtin(builtin, args); }
    double Position() const { return Call("audio_sound_get_track_position", {Voice()}).real(); }
    double Gain() const { return Call("audio_sound_get_gain", {Voice()}).real(); }
    bool Playing(const Value& voice) const { return Call("audio_is_playing", {voice}).truthy(); }
    // The controller holds no track.
    void ExpectNoTrack() const
    {
        EXPECT_EQ(Primary(0).real(), 0);
        // With no track, both the voice and the track read -4, while the loop points stay an
        // array, so its length can still be read.
        EXPECT_EQ(Primary(1).real(), -4);
        EXPECT_EQ(Primary(2).real(), 0);
        EXPECT_TRUE(Primary(3).isArray());
        EXPECT_EQ(Primary(3).length(), 0);
        EXPECT_EQ(Primary(4).real(), -4);
    }
    int32_t audio = 0;
};

}  // namespace

TEST(Music, PlayStartsTheTrackOnceWithItsLoopPointsAndTheRunnersLoopOff)
{
    MusicRoom room;
    room.ExpectNoTrack();
    // The kind is checked apart from the value, because a double 0 would also pass the comparison
    // in ExpectNoTrack.
    EXPECT_EQ(room.Primary(0).kind(), static_cast<uint32_t>(KIND_INT64));
    EXPECT_FALSE(room.c().invoke(room.c()[v_bgm_is_playing]).truthy());
    room.Play(kTitle);
    const Value voice = room.Voice();
    // A voice is numbered far above a sound such as 55, so this also shows that slot 1 does not
    // hold the track itself.
    EXPECT_GE(voice.real(), 400000);
    EXPECT_TRUE(room.Playing(voice));
    EXPECT_FALSE(MusicRoom::Call("audio_sound_get_loop", {voice}).truthy());
    EXPECT_EQ(room.Primary(4).real(), kTitle);
    EXPECT_NEAR(room.Primary(3)[0].real(), 7.7, 1e-9);
    EXPECT_NEAR(room.Primary(3)[1].real(), 95.41, 1e-9);
    EXPECT_TRUE(room.c().invoke(room.c()[v_bgm_is_playing]) == voice);

    // Playing the current track again leaves its voice and position alone.
    room.Run(30);
    // 30 steps at 60 a second are about 0.5 s of sound; the 0.4 below leaves some margin.
    const double before = room.Position();
    EXPECT_GT(before, 0.4);
    room.Play(kTitle);
    EXPECT_TRUE(room.Voice() == voice);
    EXPECT_DOUBLE_EQ(room.Position(), before);
}

TEST(Music, APositionPastTheLoopEndGoesBackToTheLoopStartWithTheOvershoot)
{
    MusicRoom room;
    room.Play(kTitle);
    const Value voice = room.Voice();
    // 0.01 s before the loop end, less than the 1/60 s of one step, so the next step's sound
    // crosses it.
    MusicRoom::Call("audio_sound_set_track_position", {voice, 95.40});
    room.Run(1);  // read at 95.40, then a step's sound plays
    const double past = room.Position();
    ASSERT_GE(past, 95.41);
    room.Run(1);  // read past the end: the voice goes back by the loop's length
    room.Run(1);  // the audio takes a new position at the start of a frame; then a step plays
    EXPECT_TRUE(room.Voice() == voice);
    // With past at about 95.4167 the overshoot is 0.0067, giving about 7.7233. A jump to the bare
    // loop start would give 7.7167, which is outside the tolerance of 0.005.
    EXPECT_NEAR(room.Position(), 7.7 + (past - 95.41) + 1.0 / 60, 0.005);
}

TEST(Music, StopClearsTheControllerInTwoEndStepsAndPlayingAnotherTrackCancelsIt)
{
    MusicRoom room;
    room.Play(kTitle);
    const Value voice = room.Voice();
    room.Run(2);
    ErrorScope reports(false);
    room.Stop();
    // The call itself only sets the state; the first End Step brings the gain to 0, and the second
    // stops the voice and clears the slots.
    EXPECT_EQ(room.Primary(0).real(), 3);
    room.Run(1);
    EXPECT_EQ(room.Gain(), 0);
    EXPECT_TRUE(room.Voice() == voice) << "still current after the first End Step";
    room.Run(1);
    room.ExpectNoTrack();
    EXPECT_FALSE(room.Playing(voice));
    EXPECT_EQ(reports.Take(), "") << "a fade of 0 divides nothing by zero";

    // A stop without a track waits in the state until the next play resets it.
    room.Stop();
    room.Run(2);
    EXPECT_EQ(room.Primary(0).real(), 3);
    room.Play(kTitle);
    EXPECT_EQ(room.Primary(0).real(), 0);

    // The stop is cancelled by another track, which starts at the sound's normal gain.
    room.Stop();
    // One step leaves the stop half done: the gain is 0 but the voice is still current.
    room.Run(1);
    const Value faded = room.Voice();
    room.Play(kBoss);
    EXPECT_FALSE(room.Playing(faded));
    // One step more than a stop needs, so a stop left over from the old track would have cleared
    // the new one by now.
    room.Run(3);
    EXPECT_EQ(room.Primary(4).real(), kBoss);
    EXPECT_EQ(room.Primary(0).real(), 0);
    EXPECT_TRUE(room.Playing(room.Voice()));
    EXPECT_EQ(room.Gain(), 1);

    // Playing the current track during its stop does not cancel it.
    room.Stop();
    // Play compares tracks, not states: the boss track is still current, so the state stays 3. The
    // title track above reset it because no track was current then.
    room.Play(kBoss);
    room.Run(2);
    room.ExpectNoTrack();
}

TEST(Music, AVoiceStoppedFromOutsideRestartsAtTheLoopStart)
{
    MusicRoom room;
    room.Play(kTitle);
    room.Run(10);
    const Value first = room.Voice();
    MusicRoom::Call("audio_stop_all", {});
    room.Run(1);
    const Value second = room.Voice();
    EXPECT_FALSE(second == first);
    EXPECT_TRUE(room.Playing(second));
    // A restart from the sound's beginning would read about 0.017, and one from the old position
    // about 0.18.
    EXPECT_NEAR(room.Position(), 7.7 + 1.0 / 60, 0.005);
    room.Play(kTitle);
    EXPECT_TRUE(room.Voice() == second) << "the same track is not started again";
}

TEST(Music, TracksWithoutLoopPointsPlayOnceAndStayCurrent)
{
    for (double track : {kJingle, kEnding}) {
        SCOPED_TRACE(track);
        MusicRoom room;
        room.Play(track);
        const Value voice = room.Voice();
        // An ended voice looks like one stopped from outside, but without a loop start there is
        // nowhere to restart it.
        EXPECT_EQ(room.Primary(3).length(), 0);
        const double length = MusicRoom::Call("audio_sound_length", {track}).real();
        // 0.1 s is six steps, so the 20 steps below run well past the end.
        MusicRoom::Call("audio_sound_set_track_position", {voice, length - 0.1});
        room.Run(20);
        EXPECT_FALSE(room.Playing(voice));
        EXPECT_TRUE(room.Voice() == voice);
        EXPECT_EQ(room.Primary(4).real(), track);
        // Asked by sound instead of voice, since a restart would have a new voice that the old
        // handle cannot show.
        EXPECT_FALSE(MusicRoom::Call("audio_is_playing", {track}).truthy()) << "not started again";
    }
}

TEST(Music, MuteAndUnmuteFadeOverTheirSeconds)
{
    MusicRoom room;
    room.Play(kBoss);
    const Code c = room.c();
    c.invoke(c[v_bgm_mute], 0.05);  // three steps
    // Each step takes a third off the gain; the fourth entry checks that it holds at 0 after the
    // fade.
    const double muting[] = {2.0 / 3, 1.0 / 3, 0, 0};
    for (double gain : muting) {
        room.Run(1);
        EXPECT_NEAR(room.Gain(), gain, 1e-6);
    }
    EXPECT_EQ(room.Primary(0).real(), 1) << "muted, the track goes on";
    EXPECT_TRUE(room.Playing(room.Voice()));
    c.invoke(c[v_bgm_unmute], 0.05);
    const double unmuting[] = {1.0 / 3, 2.0 / 3, 1};
    for (double gain : unmuting) {
        room.Run(1);
        EXPECT_NEAR(room.Gain(), gain, 1e-6);
    }
    // The third step reaches full gain with the state still 2; it takes one more End Step to
    // settle to 0. A mute has no such return and stays at 1.
    EXPECT_EQ(room.Primary(0).real(), 2);
    room.Run(1);
    EXPECT_EQ(room.Primary(0).real(), 0) << "steady at full gain";
    EXPECT_EQ(room.Primary(2).real(), 0);
}

TEST(Music, CleanUpFreesTheLoopTableAndStopsEverySound)
{
    MusicRoom room;
    room.Play(kBoss);
    const Value voice = room.Voice();
    // The table and the voice are read before the destroy, as the controller's variables cannot be
    // relied on afterwards.
    const Value table = room.c()[v_TrackLoopData];
    // Without this check, the false after the destroy could also come from a table that was never
    // made.
    EXPECT_TRUE(MusicRoom::Call("ds_exists", {table, 1}).truthy());
    MusicRoom::Call("instance_destroy", {room.audio});
    EXPECT_FALSE(MusicRoom::Call("ds_exists", {table, 1}).truthy());
    EXPECT_FALSE(room.Playing(voice));
}

}  // namespace music_test
