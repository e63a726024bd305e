// o_audio: the music controller. One track is current at a time; the controller loops it between
// its loop points itself (the runner's looping stays off, so an intro plays once), fades it and
// stops it. Every screen and stage plays its music through bgm_play and bgm_stop.
#include <limits>

#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

// PrimaryTrack's slots: the fade state, the voice, the fade in seconds, the loop points, the track.
constexpr int kState = 0, kVoice = 1, kFade = 2, kPoints = 3, kTrack = 4;
// Fade states.
constexpr double kSteady = 0, kMute = 1, kUnmute = 2, kStopping = 3;
// No voice, no track.
constexpr double kNone = -4;
constexpr double kStepsPerSecond = 60;

// Loop points in seconds of track position; tracks without a row (the cutscene jingle 10, the
// ending music 69) play once.
struct LoopRow {
    double track, start, end;
};
constexpr LoopRow kLoops[] = {
    {9, 0, 26.39},  {18, 0, 12.77}, {56, 0, 12.78}, {4, 0, 16.78},  {55, 7.7, 95.41}, {68, 0, 4.26},
    {32, 0, 33.53}, {22, 0, 65.49}, {28, 0, 63.89}, {29, 0, 58.56}, {61, 0, 66.26},   {51, 0, 54},
    {36, 0, 60.01}, {41, 0, 74.55}, {7, 0, 51.12},  {58, 0, 83.35}, {25, 0, 31.96},
};

// No current track; the fade state is held as a 64-bit integer.
Value NoTrack(const Code& c) { return Value::Array({c.call(fn_int64, kSteady), kNone, 0, Value::Array({}), kNone}); }

// The change of gain per step that spreads a whole fade over `fade` seconds; a fade of 0 takes
// one step (an infinite change, without a division by zero).
double GainStep(const Value& fade)
{
    const double steps = fade.real() * kStepsPerSecond;
    return steps == 0 ? std::numeric_limits<double>::infinity() : 1 / steps;
}

RValue& mvl_Script_bgm_setloop_mvl_Object_o_audio_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_bgm_setloop_mvl_Object_o_audio_Create_0");
    c.call(fn_ds_map_set, c[v_TrackLoopData], c.arg(0), Value::Array({c.arg(1), c.arg(2)}));
    return c.ret();
}

// The voice while a track is current (a true value), -4 otherwise.
RValue& mvl_Script_bgm_is_playing_mvl_Object_o_audio_Create_0(CInstance* self, CInstance* other, RValue& result, int argc,
                                                               RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_bgm_is_playing_mvl_Object_o_audio_Create_0");
    return c.ret(c[v_PrimaryTrack][kVoice]);
}

// The current track is left alone, whatever its fade; another one replaces it at once, steady.
RValue& mvl_Script_bgm_play_mvl_Object_o_audio_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_bgm_play_mvl_Object_o_audio_Create_0");
    const Value track = c.arg(0);
    const Var primary = c[v_PrimaryTrack];
    if (primary[kTrack] == track) return c.ret();
    c.call(fn_audio_stop_sound, primary[kVoice]);
    primary[kState] = c.call(fn_int64, kSteady);
    primary[kVoice] = c.call(fn_audio_play_sound, track, 0, false);
    primary[kTrack] = track;
    const Value loops = c[v_TrackLoopData];
    primary[kPoints] =
        c.call(fn_ds_map_exists, loops, track).truthy() ? c.call(fn_ds_map_find_value, loops, track) : Value::Array({});
    return c.ret();
}

// A missing or undefined fade is 0.
RValue& mvl_Script_bgm_stop_mvl_Object_o_audio_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_bgm_stop_mvl_Object_o_audio_Create_0");
    const Value fade = c.arg(0);
    c[v_PrimaryTrack][kState] = kStopping;
    c[v_PrimaryTrack][kFade] = fade.isUndefined() ? Value(0) : fade;
    return c.ret();
}

RValue& mvl_Script_bgm_mute_mvl_Object_o_audio_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_bgm_mute_mvl_Object_o_audio_Create_0");
    c[v_PrimaryTrack][kState] = kMute;
    c[v_PrimaryTrack][kFade] = c.arg(0);
    return c.ret();
}

RValue& mvl_Script_bgm_unmute_mvl_Object_o_audio_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_bgm_unmute_mvl_Object_o_audio_Create_0");
    c[v_PrimaryTrack][kState] = kUnmute;
    c[v_PrimaryTrack][kFade] = c.arg(0);
    return c.ret();
}

}  // namespace

void mvl_Object_o_audio_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_persistent] = true;
    c[v_PrimaryTrack] = NoTrack(c);
    c[v_TrackLoopData] = c.call(fn_ds_map_create);
    c[v_bgm_setloop] = c.method(mvl_Script_bgm_setloop_mvl_Object_o_audio_Create_0);
    c[v_bgm_is_playing] = c.method(mvl_Script_bgm_is_playing_mvl_Object_o_audio_Create_0);
    c[v_bgm_play] = c.method(mvl_Script_bgm_play_mvl_Object_o_audio_Create_0);
    c[v_bgm_stop] = c.method(mvl_Script_bgm_stop_mvl_Object_o_audio_Create_0);
    c[v_bgm_mute] = c.method(mvl_Script_bgm_mute_mvl_Object_o_audio_Create_0);
    c[v_bgm_unmute] = c.method(mvl_Script_bgm_unmute_mvl_Object_o_audio_Create_0);
    for (const LoopRow& r : kLoops) c.invoke(c[v_bgm_setloop], r.track, r.start, r.end);
}

// End Step: the loop (a position past the loop end goes back by the loop's length, overshoot kept;
// a voice that ended before it starts again at the loop start, unless the track is stopping), then
// one step of the fade. Nothing while no track is current.
void mvl_Object_o_audio_Step_2(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Var primary = c[v_PrimaryTrack];
    const Value voice = primary[kVoice];
    if (!voice.truthy()) return;
    const Value state = primary[kState], fade = primary[kFade], points = primary[kPoints];
    const Value pos = c.call(fn_audio_sound_get_track_position, voice);

    if (c.call(fn_array_length, points) > 0) {
        const Value start = points[0], end = points[1];
        if (pos >= end) {
            c.call(fn_audio_sound_set_track_position, voice, start + (pos - end));
        } else if (pos == 0 && !c.call(fn_audio_is_playing, voice).truthy() && state != kStopping) {
            primary[kVoice] = c.call(fn_audio_play_sound, primary[kTrack], 0, false);
            c.call(fn_audio_sound_set_track_position, primary[kVoice], start);
        }
    }

    if (state == kSteady) return;
    const double step = GainStep(fade);
    const Value gain = c.call(fn_audio_sound_get_gain, voice);
    if (state == kMute) {
        c.call(fn_audio_sound_gain, voice, c.call(fn_max, gain - step, 0), 0);
    } else if (state == kUnmute) {
        if (gain == 1) {
            primary[kState] = kSteady;
            primary[kFade] = 0;
        } else {
            c.call(fn_audio_sound_gain, voice, c.call(fn_min, gain + step, 1), 0);
        }
    } else if (state == kStopping) {
        if (gain == 0) {
            c[v_PrimaryTrack] = NoTrack(c);
            c.call(fn_audio_stop_sound, voice);
        } else {
            c.call(fn_audio_sound_gain, voice, c.call(fn_max, gain - step, 0), 0);
        }
    }
}

void mvl_Object_o_audio_CleanUp_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_ds_map_destroy, c[v_TrackLoopData]);
    c[v_TrackLoopData] = -1;
    c.call(fn_audio_stop_all);
}
