// Sound and voice properties, emitters and the listener through the built-ins: gain fades,
// effective gain and pitch, loop points, track positions (with jumps near a loop end), listener
// masks, the emitter table and setters, listener maps, falloff models, and the small built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/al_records.h"
#include "audio/emitter.h"
#include "audio/sound_builtins.h"
#include "audio/sound_properties.h"
#include "script/builtins.h"
#include "support/audio_fixture.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/error_capture.h"

namespace sound_property_test {

// Calls the audio built-ins by name, as a script would, and checks both their answers and what
// reaches the objects underneath. A sound is loaded first, voices are started from it, and values
// set on sounds, voices or emitters are read back through getters, through the objects themselves
// or from mixed blocks. The tests move the clock by hand, then call Tick to bring fades up to date
// and Pump to advance playback, so the order of these calls matters. The id picks the target: a
// small number means a sound asset, a voice id one playing instance.
class SoundPropertyTest : public AudioBuiltinTest {
protected:
    // Goes from the voice id to its voice, and from that voice's source id to the source in the
    // mixing context. Reading the target rather than the moving gain lets a test compare right
    // after a Tick, without a Pump. The voice must still have a source.
    static float SourceGain(int32_t voice)
    {
        // The gain the source was given (the mixer moves to it over its next block).
        return g_Audio.context->FindSource(Audio_FindVoice(voice)->Source())->targetGain;
    }
    // One second of a rising ramp, so a sample tells its frame.
    void LoadRamp()
    {
        std::vector<int16_t> ramp(48000);
        // Halving keeps the last value at 47999 / 2 = 23999, which fits 16 bits, where the plain
        // index would pass 32767. Two neighbouring frames can share a value.
        for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i / 2);
        LoadSounds({{"ramp", ramp, 1, 48000, 16, 101, 0.8f}});
    }
};

TEST_F(SoundPropertyTest, GainFadesAndEffectiveValues)
{
    LoadRamp();
    const double a = Call("audio_play_sound", {0, 1, true});
    const double b = Call("audio_play_sound", {0, 1, true});
    // The fade runs from the loaded 0.8 to 0.5 over 1000 ms. The clock counts microseconds, so
    // after 500000 the gain is 0.8 - 0.3 / 2 = 0.65, and after 1.1 s it rests on the target
    // instead of running past it.
    Call("audio_sound_gain", {0, 0.5, 1000});
    EXPECT_FLOAT_EQ(Call("audio_sound_get_gain", {0}), 0.8f);
    AdvanceClock(500000);
    Tick();
    EXPECT_NEAR(Call("audio_sound_get_gain", {0}), 0.65, 1e-5);
    // A fade on the asset also reaches voices that were already playing.
    for (double v : {a, b}) EXPECT_NEAR(SourceGain(static_cast<int32_t>(v)), 0.65f, 1e-5);
    AdvanceClock(600000);
    Tick();
    EXPECT_FLOAT_EQ(Call("audio_sound_get_gain", {0}), 0.5f);

    Call("audio_sound_gain", {a, -1, 0});  // the voice, at once
    EXPECT_EQ(Call("audio_sound_get_gain", {a}), 0);
    EXPECT_EQ(SourceGain(static_cast<int32_t>(a)), 0);
    // An id with no voice answers 0 for gain, while the pitch getter below answers 1 for an
    // unknown id.
    EXPECT_EQ(Call("audio_sound_get_gain", {AUDIO_VOICE_ID_BASE + 999}), 0);

    // Pitch is held between 0.0039 and 256: 0 is raised, 1000 is lowered and 2 passes unchanged.
    for (auto [asked, stored] : {std::pair{0.0, 0.0039f}, {1000.0, 256.0f}, {2.0, 2.0f}}) {
        Call("audio_sound_pitch", {0, asked});
        EXPECT_FLOAT_EQ(Call("audio_sound_get_pitch", {0}), stored);
    }
    // The loop above leaves the sound's pitch at 2, which would otherwise enter the effective
    // pitch expected at the end of the test.
    Call("audio_sound_pitch", {0, 1});
    Call("audio_sound_pitch", {b, 1.5});
    EXPECT_FLOAT_EQ(Call("audio_sound_get_pitch", {b}), 1.5f);
    EXPECT_EQ(Call("audio_sound_get_pitch", {12345}), 1);

    // Emitter 0.5 x group 1 x sound 0.8 (set back) x voice 0.5.
    Call("audio_sound_gain", {0, 0.8, 0});
    const double e = Call("audio_emitter_create");
    Call("audio_emitter_gain", {e, 0.5});
    const double v = Call("audio_play_sound_on", {e, 0, false, 1, 0.5});
    EXPECT_NEAR(Audio_FindVoice(static_cast<int32_t>(v))->GetEffectiveGain(), 0.2f, 1e-6);
    EXPECT_NEAR(SourceGain(static_cast<int32_t>(v)), 0.2f, 1e-6);
    Call("audio_emitter_pitch", {e, 2});
    EXPECT_FLOAT_EQ(Audio_FindVoice(static_cast<int32_t>(v))->GetEffectivePitch(), 2.0f);
}

TEST_F(SoundPropertyTest, LoopPointsAndTrackPositions)
{
    LoadRamp();
    Call("audio_sound_loop_end", {0, -5});
    EXPECT_EQ(Call("audio_sound_get_loop_end", {0}), 0);
    Call("audio_sound_loop_start", {0, 1e9});
    EXPECT_EQ(Call("audio_sound_get_loop_start", {0}), 1);  // the length, the loop end being 0
    Call("audio_sound_loop_end", {0, 0.75});
    EXPECT_EQ(Call("audio_sound_get_loop_end", {0}), 1);  // not below the loop start
    // The start has to come down first. With it still at 1, an end of 0.75 would be raised to 1
    // again, as just seen.
    Call("audio_sound_loop_start", {0, 0.5});
    Call("audio_sound_loop_end", {0, 0.75});
    EXPECT_EQ(Call("audio_sound_get_loop_start", {0}), 0.5);
    EXPECT_EQ(Call("audio_sound_get_loop_end", {0}), 0.75);

    // A sound's start position: only below its length; new voices start there.
    Call("audio_sound_set_track_position", {0, 2});
    EXPECT_EQ(Call("audio_sound_get_track_position", {0}), 0);
    Call("audio_sound_set_track_position", {0, 0.25});
    EXPECT_EQ(Call("audio_sound_get_track_position", {0}), 0.25);
    {
        ConsoleCapture console(OutputConsole);
        Call("audio_sound_set_track_position", {AUDIO_QUEUE_BASE + 1, 1});
        EXPECT_EQ(console.text(), "Error: audio_sound_set_track_position not supported on sound queues.\n");
    }
    const double v = Call("audio_play_sound", {0, 1, true});
    EXPECT_EQ(Call("audio_sound_get_loop_start", {v}), 0.5);
    EXPECT_EQ(Call("audio_sound_get_loop_end", {v}), 0.75);
    EXPECT_TRUE(Call("audio_sound_get_loop", {v}));
    Tick();
    Pump();
    // One Pump plays 1600 frames, so the voice stands at 0.25 + 1600 / 48000 = 0.2833 s.
    EXPECT_NEAR(Call("audio_sound_get_track_position", {v}), 0.25 + 1600.0 / 48000, 1e-4);
    EXPECT_EQ(Call("audio_sound_get_track_position", {0}), 0.25);  // the asset's, not the voice's

    // The game jumps to just before the loop end: the voice wraps to the loop start.
    Call("audio_sound_set_track_position", {v, 0.74});
    const std::vector<float> block = Pump();
    // From 0.74 s there are 480 frames up to the loop end. The other 1120 of the block play from
    // 0.5 s, which leaves the voice at 0.5 + 1120 / 48000 = 0.5233 s.
    EXPECT_NEAR(Call("audio_sound_get_track_position", {v}), 0.5 + 1600.0 / 48000 - 0.01, 1e-4);
    const float atJump = Channel(block, 0)[480];  // frame 0.75 s - 0.74 s in: the loop start
    // The block begins at ramp frame 0.74 x 48000 = 35520, value 17760, and the loop start is
    // frame 24000, value 12000. Comparing the ratio, about 0.676, cancels a gain that scales both
    // samples alike.
    EXPECT_NEAR(atJump, Channel(block, 0)[0] * (24000.0f / 2) / (35520.0f / 2), 1e-3);

    Call("audio_sound_loop", {v, false});
    EXPECT_FALSE(Call("audio_sound_get_loop", {v}));
    EXPECT_FALSE(Call("audio_sound_get_loop", {0}));

    // Listener masks: sound ids give 1.
    EXPECT_EQ(Call("audio_sound_get_listener_mask", {0}), 1);
    Call("audio_sound_set_listener_mask", {v, 6});
    EXPECT_EQ(Call("audio_sound_get_listener_mask", {v}), 6);
    EXPECT_EQ(Call("audio_sound_get_audio_group", {v}), 0);
    EXPECT_EQ(Call("audio_sound_get_audio_group", {77}), -1);
}

TEST_F(SoundPropertyTest, EmittersListenerAndFalloff)
{
    LoadRamp();
    for (double i : {0.0, 1.0, 2.0}) EXPECT_EQ(Call("audio_emitter_create"), i);
    Call("audio_emitter_falloff", {1, 5, 50, 2});
    Call("audio_emitter_gain", {1, 0.3});
    // This must come before emitter 1 is made again, because an emitter takes the mask in force
    // when it is created.
    Call("audio_set_listener_mask", {4});
    Call("audio_emitter_free", {1});
    EXPECT_FALSE(Call("audio_emitter_exists", {1}));
    // The freed index is used again before a new index 3 is handed out, and the falloff and gain
    // set on the old emitter must not survive.
    EXPECT_EQ(Call("audio_emitter_create"), 1);
    const CEmitter* e = Audio_EmitterAt(1);
    EXPECT_EQ(e->falloffRef, 100);
    EXPECT_EQ(e->falloffMax, 100000);
    EXPECT_EQ(e->gain, 1);
    EXPECT_EQ(e->listenerMask, 4);
    EXPECT_EQ(Audio_EmitterAt(0)->listenerMask, 1);  // made before the change
    EXPECT_EQ(e->bus, g_Audio.busGraph->MainBus());

    Call("audio_emitter_pitch", {1, -1});
    EXPECT_EQ(Call("audio_emitter_get_pitch", {1}), 1);
    Call("audio_emitter_gain", {1, -1});
    EXPECT_EQ(Call("audio_emitter_get_gain", {1}), 0);
    Call("audio_emitter_position", {1, 3, 4, 5});
    Call("audio_emitter_velocity", {1, -1, -2, -3});
    EXPECT_EQ(Call("audio_emitter_get_y", {1}), 4);
    EXPECT_EQ(Call("audio_emitter_get_vz", {1}), -3);

    {
        ErrorScope errors(true);
        try {
            Call("audio_emitter_get_x", {9});
            // The report has to leave the call as an exception, so reaching the next line means
            // there was none.
            ADD_FAILURE() << "no report";
        } catch (const QZMVLException& ex) {
            EXPECT_NE(ErrorScope::Message(ex).find("Audio emitter with index 9 does not exist!"), std::string::npos);
        }
    }

    const double info = Call("audio_get_listener_info", {0});
    EXPECT_EQ(Test_MapString(static_cast<int32_t>(info), "name"), "default");
    // The listener's own mask is still 1, although the mask for new emitters was set to 4 above.
    EXPECT_EQ(Test_MapReal(static_cast<int32_t>(info), "mask"), 1);
    EXPECT_EQ(Call("audio_get_listener_info", {1}), -1);
    EXPECT_EQ(Call("audio_listener_get_data", {1}), -1);
    Call("audio_listener_position", {7, 8, 9});
    const double data = Call("audio_listener_get_data", {0});
    EXPECT_EQ(Test_MapReal(static_cast<int32_t>(data), "y"), 8);
    // Moving the listener leaves its orientation alone: it still looks along +z with +y up.
    EXPECT_EQ(Test_MapReal(static_cast<int32_t>(data), "lookat_z"), 1);
    EXPECT_EQ(Test_MapReal(static_cast<int32_t>(data), "up_y"), 1);
    Call("audio_set_master_gain", {0, -4});
    EXPECT_EQ(Call("audio_get_master_gain", {0}), 0);
    Call("audio_master_gain", {0.5});
    EXPECT_EQ(Call("audio_get_master_gain", {0}), 0.5);
    EXPECT_EQ(Call("audio_get_master_gain", {3}), 0);

    ConsoleCapture console(OutputConsole);
    Call("audio_falloff_set_model", {9});
    EXPECT_EQ(console.text(), "Attempting to set audio falloff to unknown model\n");
    // The setter complains but the model still takes effect, so starting a positioned voice
    // reports it again. The capture spans both calls, hence the search instead of an exact match.
    Call("audio_play_sound_at", {0, 1000, 0, 0, 10, 100, 1, false, 1});
    EXPECT_NE(console.text().find("Audio falloff is an unknown model\n"), std::string::npos);
}

TEST_F(SoundPropertyTest, SmallBuiltinsAndAudioOff)
{
    EXPECT_EQ(Call("lin_to_db", {1}), 0);
    // 20 x log10(0.5) is -6.0206, and the way back is 10 to the power -6 / 20 = 0.501187.
    EXPECT_NEAR(Call("lin_to_db", {0.5}), -6.0206, 1e-4);
    EXPECT_NEAR(Call("db_to_lin", {-6}), 0.501187, 1e-6);
    EXPECT_EQ(Call("lin_to_db", {0}), -INFINITY);
    EXPECT_EQ(Call("audio_system"), 1);
    EXPECT_EQ(Call("audio_sync_group_is_playing", {0}), 0);
    EXPECT_EQ(Call("audio_create_buffer_sound", {0, 1, 2, 3, 4, 5}), -1);
    {
        ConsoleCapture console(OutputConsole);
        EXPECT_EQ(Call("audio_music_is_playing"), 0);
        EXPECT_EQ(console.text(), "audio_music_is_playing :: deprecated function\n");
    }

    // -noaudio: the presets stay, except for the few that answer anyway.
    Audio_ResetState();
    Audio_Configure(true, true);
    Audio_Init();
    // A built-in that sets no result shows up here as NaN, which equals nothing, itself included,
    // so it needs isnan.
    EXPECT_TRUE(std::isnan(Call("audio_system")));
    EXPECT_TRUE(std::isnan(Call("lin_to_db", {1})));
    EXPECT_EQ(Call("audio_system_is_available"), 1);
    EXPECT_EQ(Call("audio_system_is_initialised"), 1);
    EXPECT_EQ(Call("audio_sound_is_playable", {0}), 0);
}

}  // namespace sound_property_test
