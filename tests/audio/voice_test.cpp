// Voices through the play built-ins and the manual output: what is heard at the asked gain and
// pitch, mixing, loops, ids, stealing, stopping with its events, pausing, the pool rebuild,
// emitter voices, fades and audio off.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/al_records.h"
#include "audio/emitter.h"
#include "audio/listener.h"
#include "audio/sound_builtins.h"
#include "script/builtins.h"
#include "support/audio_fixture.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/error_capture.h"

namespace voice_test {

// A plain voice sits at the listener: each stereo output gets the ambient share 1/sqrt(2).
const float kAmbient = 1 / std::sqrt(2.0f);
// In output units, where full scale is 1. One 16-bit step is about 3.05e-5, so a result off by a
// single step fails.
constexpr float kTolerance = 2e-6f;

// Voices are started and stopped with the script built-ins, heard through Pump and looked after by
// Tick. Queries answer at once, while ended events and the release of a stopped voice wait for a
// tick, so the order of Pump, Tick and query matters in these tests.
class VoiceTest : public AudioBuiltinTest {
protected:

    // Arguments are sound, priority and loop, then optionally gain, offset in seconds, pitch and
    // listener mask. Returns the id of the new voice, or -1 if the play was refused.
    static int32_t Play(const std::vector<double>& args) { return static_cast<int32_t>(Call("audio_play_sound", args)); }
    // The id may name a single voice or a sound; for a sound, one playing voice of it is enough.
    static bool Playing(int32_t id) { return Call("audio_is_playing", {static_cast<double>(id)}) == 1; }
    static bool Paused(int32_t id) { return Call("audio_is_paused", {static_cast<double>(id)}) == 1; }
    // Takes a position in the pool, not a voice id. at() throws if the pool holds no such voice,
    // for instance after a rebuild has emptied it.
    static CNoise* Voice(size_t i) { return g_Audio.voices.at(i).get(); }

    // Left channel of a block, in 16-bit sample units without the ambient share.
    static float Heard(const std::vector<float>& block, int frame) { return block[2 * static_cast<size_t>(frame)] * 32768 / kAmbient; }
};

TEST_F(VoiceTest, SinePlaysAtTheAskedGainAndPitch)
{
    const std::vector<int16_t> sine = gamedata::SineSamples(1000, 0.8, 48000, 48000);
    LoadMono(sine);
    const int32_t id = Play({0, 1, 0, 0.5, 0, 2});  // gain 0.5, offset 0, pitch 2
    EXPECT_EQ(id, 400001);
    const std::vector<float> block = Pump();
    for (int i = 0; i < 1600; ++i) {
        // At pitch 2 output frame i reads source frame 2i, so frame 10 holds sample 20. The full
        // gain is expected from frame 0 on: a voice starts without a ramp.
        const float expected = sine[2 * static_cast<size_t>(i)] / 32768.0f * 0.5f * kAmbient;
        ASSERT_NEAR(block[2 * i], expected, kTolerance) << i;
        ASSERT_NEAR(block[2 * i + 1], expected, kTolerance) << i;
    }
    EXPECT_EQ(Play({0, 1, 0}), 400002);  // each start takes the next id
}

TEST_F(VoiceTest, TwoSoundsMix)
{
    // Two amplitudes of 0.4 add up to 0.8 at most, so the plain sum is expected and clipping plays
    // no part.
    const std::vector<int16_t> a = gamedata::SineSamples(1000, 0.4, 48000, 4800);
    const std::vector<int16_t> b = gamedata::SineSamples(1500, 0.4, 48000, 4800);
    LoadSounds({{"a", a}, {"b", b}});
    Play({0, 1, 0});
    Play({1, 1, 0});
    const std::vector<float> block = Pump();
    // 37 shares no factor with the periods of 48 and 32 frames, so the checked frames fall on many
    // phases of both sines.
    for (int i = 0; i < 1600; i += 37) EXPECT_NEAR(block[2 * i], (a[i] + b[i]) / 32768.0f * kAmbient, kTolerance) << i;
}

TEST_F(VoiceTest, LoopingSoundLoopsAtItsLoopPoints)
{
    std::vector<int16_t> saw(48000);
    // Neighbouring frames differ by 7, far beyond the tolerance of 0.02, so a loop that jumps one
    // frame early or late is caught.
    for (size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<int16_t>(i * 7 % 30000);
    LoadMono(saw);
    cAudio_Sound* s = Audio_GetSound(0);
    s->loopStart = 0.25;  // frame 12000
    s->loopEnd = 0.5;     // frame 24000
    // Starts 120 frames before the loop end, so the jump falls inside the first block.
    Play({0, 1, 1, 1, 23880.0 / 48000});
    const std::vector<float> block = Pump();
    for (int i = 0; i < 1600; ++i) {
        // Output frame 119 is source frame 23999, the last one before the loop end, and frame 120
        // is 12000. The end itself is not played.
        const int frame = i < 120 ? 23880 + i : 12000 + (i - 120);
        ASSERT_NEAR(Heard(block, i), saw[static_cast<size_t>(frame)], 0.02) << i;
    }
    // Without the loop flag the same voice runs on past the loop end.
    Call("audio_stop_all", {});
    // A stopped voice is released on the second tick, so two are needed before the next play.
    Tick();
    Tick();
    Play({0, 1, 0, 1, 23880.0 / 48000});
    EXPECT_NEAR(Heard(Pump(), 200), saw[24080], 0.02);
}

TEST_F(VoiceTest, PriorityStealing)
{
    LoadMono(gamedata::SineSamples(100, 0.5, 48000, 48000));
    Call("audio_channel_num", {2});  // a pool of 4 sources
    ASSERT_EQ(g_Audio.sourceCount, 4);
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(Play({0, 5, 0}));
    // An equal priority isn't enough to steal; the play is refused and the voices go on.
    EXPECT_EQ(Play({0, 5, 0}), -1);  // every voice busy with a priority not below the new one
    const int32_t stealer = Play({0, 6, 0});
    EXPECT_NE(stealer, -1);
    EXPECT_EQ(Voice(0)->voiceId, stealer);  // the first of the lowest priority
    EXPECT_FALSE(Playing(ids[0]));
    EXPECT_TRUE(Playing(ids[1]));

    // Priorities 6, 5, 3, 3 (the last two lowered): the first voice of priority 3 goes.
    Voice(2)->priority = 3;
    // Written straight into the voices to set up a tie for the lowest priority.
    Voice(3)->priority = 3;
    Play({0, 4, 0});
    EXPECT_EQ(Voice(2)->priority, 4);
    EXPECT_EQ(Voice(3)->priority, 3);
    // The ended events of stolen voices are taken after a tick, in the order in which the voices
    // were stolen.
    Tick();
    // The stolen voices ended as stopped.
    const std::vector<PlaybackEnded> ended = TakeEndedEvents();
    ASSERT_EQ(ended.size(), 2u);
    // The fields are voice id, sound id and 1 for stopped, where a sound that ran out by itself
    // has 0.
    EXPECT_EQ(ended[0], (PlaybackEnded{static_cast<double>(ids[0]), 0, 1}));
    EXPECT_EQ(ended[1], (PlaybackEnded{static_cast<double>(ids[2]), 0, 1}));
}

TEST_F(VoiceTest, StopIsImmediateForQueriesAndPostsOneStoppedEvent)
{
    LoadMono(gamedata::SineSamples(440, 0.5, 48000, 48000));
    const int32_t id = Play({0, 1, 0});
    Pump();
    Call("audio_stop_sound", {static_cast<double>(id)});
    // No Pump or Tick lies between the stop and this query.
    EXPECT_FALSE(Playing(id));
    // The countdown lets one tick pass before the source is stopped: the first tick posts the
    // event and leaves the voice in use, the second stops the source and frees the voice. A
    // repeated stop must not start it again.
    EXPECT_EQ(Voice(0)->stopCountdown, 1);
    Call("audio_stop_sound", {static_cast<double>(id)});  // a second stop changes nothing
    EXPECT_EQ(Voice(0)->stopCountdown, 1);
    // Silent from the next block on (the gain ramps down across it).
    Pump();
    for (float v : Pump()) ASSERT_EQ(v, 0.0f);

    Tick();
    EXPECT_EQ(TakeEndedEvents(), (std::vector<PlaybackEnded>{{static_cast<double>(id), 0, 1}}));
    EXPECT_TRUE(Voice(0)->inUse);  // the source stops on the second tick after the stop
    Tick();
    EXPECT_FALSE(Voice(0)->inUse);
    EXPECT_EQ(SourceState(SourceOf(0)), AL_STOPPED);
    // Further rounds show that the event isn't posted again once the source has really stopped.
    for (int i = 0; i < 3; ++i) {
        Pump();
        Tick();
    }
    EXPECT_TRUE(TakeEndedEvents().empty());
}

TEST_F(VoiceTest, SoundThatEndsByItselfPostsOneEvent)
{
    // The click is only 10 samples long, so one block plays it to its end.
    LoadSounds({{"beep", gamedata::SineSamples(440, 0.5, 48000, 1000)}, {"click", gamedata::ClickSamples(10)}});
    const int32_t id = Play({1, 1, 0});
    EXPECT_TRUE(Playing(id));
    EXPECT_TRUE(Playing(1));  // by sound id too
    Pump();
    // The query notices the end right after the block, while the event still waits for the tick.
    EXPECT_FALSE(Playing(id));
    Tick();
    // The last field is 0 because nothing stopped the voice.
    EXPECT_EQ(TakeEndedEvents(), (std::vector<PlaybackEnded>{{static_cast<double>(id), 1, 0}}));
    Pump();
    Tick();
    EXPECT_TRUE(TakeEndedEvents().empty());
}

TEST_F(VoiceTest, StopBySoundIdStopsEveryVoiceOfTheSound)
{
    LoadSounds({{"a", gamedata::SineSamples(440, 0.5, 48000, 48000)}, {"b", gamedata::SineSamples(440, 0.5, 48000, 48000)}});
    const int32_t a1 = Play({0, 1, 0}), a2 = Play({0, 1, 0}), b = Play({1, 1, 0});
    // 0 is a sound id here, so both voices of sound 0 end and the one of sound 1 plays on,
    // although its samples are the same.
    Call("audio_stop_sound", {0});
    EXPECT_FALSE(Playing(a1));
    EXPECT_FALSE(Playing(a2));
    EXPECT_FALSE(Playing(0));
    EXPECT_TRUE(Playing(b));
    Call("audio_stop_all", {});
    EXPECT_FALSE(Playing(b));
    EXPECT_TRUE(Voice(2)->inUse);  // audio_stop_all stops nothing at once
}

TEST_F(VoiceTest, PauseAndResumeOneVoiceAndAll)
{
    const std::vector<int16_t> sine = gamedata::SineSamples(1000, 0.5, 48000, 3000);
    LoadMono(sine);
    const int32_t first = Play({0, 1, 0});
    Pump(100);
    Call("audio_pause_sound", {static_cast<double>(first)});
    EXPECT_TRUE(Paused(first));
    EXPECT_TRUE(Playing(first));  // a paused voice counts as playing
    for (float v : Pump(100)) ASSERT_EQ(v, 0.0f);
    // The pause lasted 100 output frames, but the source stayed at frame 100, which is the next
    // one heard.
    Call("audio_resume_sound", {static_cast<double>(first)});
    EXPECT_FALSE(Paused(first));
    EXPECT_NEAR(Heard(Pump(1), 0), sine[100], 0.02);  // on from where it stood

    // A second voice runs out while everything is paused... and resume all does not restart it.
    const int32_t second = Play({0, 1, 0, 1, 2990.0 / 48000});
    // Starting at 2990 of 3000 leaves 10 frames, so the second voice has ended before everything
    // is paused. The first is only at frame 121.
    Pump(20);
    EXPECT_FALSE(Playing(second));
    Call("audio_pause_all", {});
    EXPECT_TRUE(Paused(0));
    EXPECT_TRUE(Paused(first));
    // Resuming must pick the paused voices alone: starting every source would play the second
    // voice again.
    Call("audio_resume_all", {});
    EXPECT_FALSE(Paused(first));
    EXPECT_TRUE(Playing(first));
    EXPECT_FALSE(Playing(second));
}

TEST_F(VoiceTest, OptionalArgumentsAndArgumentCounts)
{
    LoadMono(gamedata::SineSamples(1000, 0.5, 48000, 4800));
    // Eight arguments: more than the four optional ones, so none is read.
    Play({0, 1, 0, 0.25, 0.05, 2, 1, 9});
    // The defaults: gain 1, pitch 1 and an offset of -1, which stands for none given.
    EXPECT_EQ(ValueFade_Get(Voice(0)->gain), 1);
    EXPECT_EQ(Voice(0)->pitch, 1);
    EXPECT_EQ(Voice(0)->offset, -1);
    // A negative gain is raised to 0 and an offset that isn't a number becomes 0, while pitch and
    // mask are taken as given.
    Play({0, 1, 0, -3, NAN, 0.5, 6});
    EXPECT_EQ(ValueFade_Get(Voice(1)->gain), 0);
    EXPECT_EQ(Voice(1)->offset, 0);
    EXPECT_EQ(Voice(1)->pitch, 0.5f);
    EXPECT_EQ(Voice(1)->listenerMask, 6);
    ErrorScope errors(true);
    // Too few arguments raise an error, whereas the surplus ones above are merely ignored.
    EXPECT_THROW(Call("audio_play_sound", {0, 1}), QZMVLException);
    EXPECT_THROW(Call("audio_play_sound_at", {0, 1, 2, 3, 4, 5, 6, 7}), QZMVLException);
}

TEST_F(VoiceTest, RefusedPlaysSayWhy)
{
    // The sound "grouped" sits in audio group 1, "music", which isn't loaded; "plain" is there so
    // that the default group has a sound too.
    LoadSounds({{"grouped", gamedata::ClickSamples(10), 1, 48000, 16, 101, 1, 1}, {"plain", gamedata::ClickSamples(10)}},
               {"audiogroup_default", "music"});
    EXPECT_EQ(Audio_GetSound(0)->waveData, nullptr);  // its group's file has not been read
    ConsoleCapture debug(OutputConsole);
    // Three different refusals: an index without a sound, a sound whose group isn't loaded, and an
    // emitter that doesn't exist. Each returns -1 and adds one line, in call order.
    EXPECT_EQ(Play({5, 1, 0}), -1);
    EXPECT_EQ(Play({0, 1, 0}), -1);
    EXPECT_EQ(Call("audio_play_sound_on", {3, 1, 0, 1}), -1);
    EXPECT_EQ(debug.text(),
              "Error: No sound found for asset index 5\n"
              "Error: Audio group for grouped (1) is not loaded\n"
              "Error: No emitter found for index 3\n");
    EXPECT_TRUE(g_Audio.voices.empty());  // no voice was taken
}

TEST_F(VoiceTest, ChannelCountRebuildsThePool)
{
    LoadMono(gamedata::SineSamples(440, 0.5, 48000, 48000));
    const int32_t id = Play({0, 1, 0});
    // Changing the pool size throws away all voices. The one that was playing is reported as
    // stopped on the next tick, so a script still hears of its end.
    Call("audio_channel_num", {3});
    EXPECT_EQ(g_Audio.sourceCount, 6);
    EXPECT_TRUE(g_Audio.voices.empty());
    EXPECT_FALSE(Playing(id));
    Tick();
    EXPECT_EQ(TakeEndedEvents(), (std::vector<PlaybackEnded>{{static_cast<double>(id), 0, 1}}));
    ConsoleCapture debug(OutputConsole);
    Call("audio_channel_num", {5});  // 6 again: nothing happens
    EXPECT_EQ(debug.text(), "");
    struct Case {
        int32_t asked, pool;
    };
    // The pool is no fixed multiple of the number asked for: 3 and 5 both gave 6 above, 7 gives
    // 10, 8 stays 8, and 0 gets the same 4 as 2.
    for (const Case& c : {Case{2, 4}, Case{7, 10}, Case{8, 8}, Case{0, 4}}) {
        Audio_SetChannelCount(c.asked);
        EXPECT_EQ(g_Audio.sourceCount, c.pool) << c.asked;
    }
}

TEST_F(VoiceTest, EmitterVoiceLeavesItsEmitterWhenItsSoundEnds)
{
    LoadMono(gamedata::ClickSamples(100));
    const int32_t e = Audio_CreateEmitter();
    ASSERT_EQ(e, 0);
    CEmitter* emitter = Audio_EmitterAt(e);
    emitter->x = 3;
    const int32_t id = static_cast<int32_t>(Call("audio_play_sound_on", {static_cast<double>(e), 0, 0, 1}));
    ASSERT_NE(id, -1);
    ASSERT_EQ(emitter->voices.size(), 1u);
    EXPECT_EQ(emitter->voices[0], Voice(0));
    // The voice takes over the listener mask of its emitter.
    EXPECT_EQ(emitter->voices[0]->listenerMask, emitter->listenerMask);
    Tick();
    float x = 0;
    // The tick has to come first, as it carries the emitter's settings over to the source.
    alGetSourcef(SourceOf(0), AL_REFERENCE_DISTANCE, &x);
    EXPECT_EQ(x, 100);  // the emitter's falloff
    // One block is longer than the 100 samples, so the sound has ended by the next tick.
    Pump();
    Tick();  // the sound ended: the emitter pass frees the voice
    EXPECT_FALSE(Voice(0)->inUse);
    EXPECT_EQ(Voice(0)->emitter, nullptr);
    // The entry is emptied and not erased, so the list keeps its length and the other entries
    // their places.
    EXPECT_EQ(emitter->voices[0], nullptr);
    // The freed entry is reused before the list grows.
    Call("audio_play_sound_on", {static_cast<double>(e), 0, 0, 1});
    EXPECT_EQ(emitter->voices.size(), 1u);
    EXPECT_EQ(emitter->voices[0], Voice(0));
    // An inactive emitter refuses.
    emitter->active = false;
    ConsoleCapture debug(OutputConsole);
    EXPECT_EQ(Call("audio_play_sound_on", {static_cast<double>(e), 0, 0, 1}), -1);
    EXPECT_EQ(debug.text(), "Error: Emitter 0 is inactive\n");
}

TEST_F(VoiceTest, EmitterTableReusesFreedSlotsAndGrowsByEight)
{
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
    EXPECT_EQ(g_Audio.emitters.size(), 8u);
    // The active flag alone marks a slot as free; the old values stay in it until the slot is
    // handed out again.
    Audio_EmitterAt(1)->active = false;
    Audio_EmitterAt(1)->gain = 0.2f;
    EXPECT_EQ(Audio_CreateEmitter(), 1);
    EXPECT_EQ(Audio_EmitterAt(1)->gain, 1);  // reset
    EXPECT_EQ(Audio_EmitterAt(1)->bus, g_Audio.busGraph->MainBus());
    // Slot 1 is taken again, so all eight are in use and this one makes the table grow from 8 to
    // 16.
    EXPECT_EQ(Audio_CreateEmitter(), 8);
    EXPECT_EQ(g_Audio.emitters.size(), 16u);
}

TEST_F(VoiceTest, TickRunsGainFades)
{
    LoadMono(gamedata::SineSamples(440, 0.5, 48000, 48000));
    Play({0, 1, 0});
    // Both fades start at 1 and take 1000 milliseconds, one on the voice and one on the sound.
    ValueFade_Set(Voice(0)->gain, 0, 1000);
    ValueFade_Set(Audio_GetSound(0)->gain, 0.5f, 1000);
    // The clock counts in microseconds, so this is half of the fade: the voice is at 0.5 and the
    // sound at 0.75.
    AdvanceClock(500000);
    Tick();
    EXPECT_FLOAT_EQ(ValueFade_Get(Voice(0)->gain), 0.5f);
    EXPECT_FLOAT_EQ(ValueFade_Get(Audio_GetSound(0)->gain), 0.75f);
    // The source gets the product of both gains, 0.5 * 0.75 = 0.375.
    EXPECT_FLOAT_EQ(g_Audio.context->FindSource(SourceOf(0))->targetGain, 0.5f * 0.75f);
    // 1.1 seconds in all, past the end of both fades: each must rest on its target and not run
    // beyond it.
    AdvanceClock(600000);
    Tick();
    EXPECT_EQ(ValueFade_Get(Voice(0)->gain), 0);
    EXPECT_EQ(ValueFade_Get(Audio_GetSound(0)->gain), 0.5f);
}

TEST_F(VoiceTest, PlayExtReadsItsOptions)
{
    LoadMono(gamedata::SineSamples(440, 0.5, 48000, 48000));
    QZObjectBase* options = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    QZObjectBase* position = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    position->AddReal("x", 10, 0);
    position->AddReal("falloff_max", 300, 0);
    options->AddReal("sound", 0.9, 0);  // truncated
    options->AddObject("position", position, 0);
    options->AddBool("loop", 1, 0);
    options->AddReal("gain", -2, 0);
    // A negative offset is kept, unlike a negative gain or pitch, which become 0.
    options->AddReal("offset", -1, 0);
    options->AddReal("pitch", -1, 0);
    options->AddString("priority", "7", 0);  // not a number kind: left at the default
    // This is 2^32 + 1, one bit more than the mask holds: the low 32 bits remain, which is 1.
    options->AddReal("listener_mask", 4294967297.0, 0);
    const AudioPlayParams p = Audio_ParsePlayOptions(options);
    EXPECT_EQ(p.soundId, 0);
    EXPECT_EQ(p.sound, Audio_GetSound(0));
    EXPECT_EQ(p.placement, AUDIO_PLACEMENT_POSITION);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.falloffMax, 300);
    EXPECT_EQ(p.falloffFactor, 1);
    EXPECT_TRUE(p.loop);
    EXPECT_EQ(p.gain, 0);
    EXPECT_EQ(p.offset, -1);
    EXPECT_EQ(p.pitch, 0);
    EXPECT_EQ(p.priority, 0);
    EXPECT_EQ(p.listenerMask, 1);
    options->AddReal("emitter", 2, 0);
    const AudioPlayParams onEmitter = Audio_ParsePlayOptions(options);
    EXPECT_EQ(onEmitter.placement, AUDIO_PLACEMENT_EMITTER);  // the emitter wins over the position
    // No emitter 2 exists. The parser keeps the placement and leaves the pointer null, so whoever
    // plays these parameters has to check it.
    EXPECT_EQ(onEmitter.emitter, nullptr);
    options->Destroy(false);
    position->Destroy(false);
}

TEST_F(VoiceTest, NoAudioLeavesResultsUndefined)
{
    // The fixture has already started audio, so the state is reset before it is configured and
    // initialized again, this time ending up off.
    Audio_ResetState();
    Audio_Configure(true, true);
    Audio_Init();
    EXPECT_FALSE(Audio_OptionOn());
    EXPECT_FALSE(Audio_IsRunning());
    RValue r = Test_CallBuiltin("audio_play_sound", nullptr, {0, 1, 0});
    // With audio off the built-in leaves its result undefined instead of returning -1 as a refused
    // play does.
    EXPECT_EQ(RValue_GetKind(&r), KIND_UNDEFINED);
    r = Test_CallBuiltin("audio_is_playing", nullptr, {0});
    EXPECT_EQ(RValue_GetKind(&r), KIND_UNDEFINED);
    Tick();  // does nothing
    // The status event is posted all the same.
    const int32_t map = Audio_PostSystemStatus();
    const std::vector<AsyncEvent> events = Async_TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].map, map);
    EXPECT_EQ(events[0].subtype, 75);
    // The event only carries the id of the map, so the test that took the event destroys it.
    DsMap_Destroy(map);
}

TEST_F(VoiceTest, LoopSettersKeepTheirBoundsAndReachTheBuffer)
{
    LoadMono(gamedata::SineSamples(440, 0.5, 48000, 48000));  // one second
    Play({0, 1, 1});
    CNoise* v = Voice(0);
    // Looked up once: the setters change this buffer in place, so every case reads the result
    // through the same pointer.
    const ALBuffer* b = g_Audio.context->FindBuffer(static_cast<uint32_t>(Audio_GetSound(0)->alBuffer));
    ASSERT_NE(b, nullptr);
    struct Case {
        const char* what;
        bool end;  // the loop end, else the loop start
        double seconds;
        double loopStart, loopEnd;      // the voice's, in seconds
        uint32_t frameStart, frameEnd;  // the buffer's
    };
    // Each case starts from what the one before it left. The buffer keeps at least one frame to
    // loop: a start pulled back to the end at 0.5 gives frames 23999 to 24000, and an end held at
    // the start of 0.25 gives 12000 to 12001. An end of 0 is stored as 0 in the voice but as the
    // full 48000 frames in the buffer.
    const Case cases[] = {
        {"end at half", true, 0.5, 0, 0.5, 0, 24000},
        {"start past the end is pulled back", false, 0.75, 0.5, 0.5, 23999, 24000},
        {"start at a quarter", false, 0.25, 0.25, 0.5, 12000, 24000},
        {"end of 0 or less: the whole sound", true, -1, 0.25, 0, 12000, 48000},
        {"end past the sound", true, 2, 0.25, 1, 12000, 48000},
        {"end before the start stays at the start", true, 0.1, 0.25, 0.25, 12000, 12001},
    };
    for (const Case& c : cases) {
        if (c.end) v->SetLoopEnd(c.seconds);
        else v->SetLoopStart(c.seconds);
        EXPECT_DOUBLE_EQ(v->GetLoopStart(), c.loopStart) << c.what;
        EXPECT_DOUBLE_EQ(v->GetLoopEnd(), c.loopEnd) << c.what;
        EXPECT_EQ(b->loopStart, c.frameStart) << c.what;
        EXPECT_EQ(b->loopEnd, c.frameEnd) << c.what;
    }
    v->SetLoopEnd(0);
    // The stored end is 0 here, and this getter turns it into the length of the sound.
    EXPECT_DOUBLE_EQ(v->GetEffectiveLoopEnd(), 1.0);
    v->SetLoop(false);
    int32_t looping = -1;
    alGetSourcei(SourceOf(0), AL_LOOPING, &looping);
    EXPECT_EQ(looping, 0);
    // A voice being stopped answers 0 and takes no settings.
    v->SetLoop(true);
    Call("audio_stop_sound", {static_cast<double>(v->voiceId)});
    EXPECT_FALSE(v->GetLoop());
    EXPECT_EQ(v->GetLoopStart(), 0);
    v->SetLoopEnd(0.5);
    // Still the whole sound from the SetLoopEnd(0) above; had the last call been taken, this would
    // be 24000.
    EXPECT_EQ(b->loopEnd, 48000u);
}

TEST_F(VoiceTest, EmitterVoiceListReusesEntriesOfVoicesNoLongerInUse)
{
    // Bare objects outside the pool, as the list works on pointers and the inUse flag alone.
    CEmitter e;
    CNoise a, b, c;
    a.inUse = b.inUse = c.inUse = true;
    e.AddVoice(&a);
    e.AddVoice(&b);
    a.inUse = false;
    // The first entry still points to a, but a is no longer in use, so c takes its place instead
    // of being appended.
    e.AddVoice(&c);
    EXPECT_EQ(e.voices, (std::vector<CNoise*>{&c, &b}));
    // Set by hand, so that the next check can show RemoveVoice clearing it.
    b.emitter = &e;
    e.RemoveVoice(&b);
    EXPECT_EQ(b.emitter, nullptr);
    e.AddVoice(&a);  // into the emptied entry
    EXPECT_EQ(e.voices, (std::vector<CNoise*>{&c, &a}));
}

TEST_F(VoiceTest, ListenerIsCopiedIntoTheLayerEveryTick)
{
    Listener_SetPosition(3, 4, 5);
    Listener_SetOrientation(1, 0, 0, 0, 0, 1);
    // The setters raise this flag, and the tick that copies the listener lowers it.
    EXPECT_TRUE(g_Audio.listener->changed);
    Tick();
    EXPECT_FALSE(g_Audio.listener->changed);
    const AudioContext* c = g_Audio.context;
    EXPECT_EQ(std::vector<float>(c->listenerPosition, c->listenerPosition + 3), (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(std::vector<float>(c->listenerAt, c->listenerAt + 3), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(std::vector<float>(c->listenerUp, c->listenerUp + 3), (std::vector<float>{0, 0, 1}));
    Listener_SetGain(0.5f);
    // The gain doesn't wait for a tick, unlike position and orientation.
    EXPECT_EQ(c->listenerGain, 0.5f);
    EXPECT_EQ(Listener_GetGain(), 0.5f);
}

}  // namespace voice_test
