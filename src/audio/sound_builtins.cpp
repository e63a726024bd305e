// The play, stop, pause and query built-ins of voices, and audio_channel_num.
#include "audio/sound_builtins.h"

#include <cmath>

#include "audio/audio.h"
#include "audio/audio_state.h"
#include "audio/emitter.h"
#include "audio/voice.h"
#include "core/object.h"
#include "core/rvalue.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

bool Off() { return g_Audio.noAudio; }

bool Defined(int argc, const RValue* args, int i) { return i < argc && RValue_GetKind(&args[i]) != KIND_UNDEFINED; }

// max(value, 0), NaN giving 0.
float NonNegative(double v) { return v > 0 ? static_cast<float>(v) : 0.0f; }

// Truncation into the int32 range (NaN: 0).
int32_t TruncateInt(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The trailing gain, offset, pitch and listener mask: read only when the call passes 1 to 4 of
// them after the `required` ones; an undefined one keeps its default.
void ReadOptional(int argc, RValue* args, int required, AudioPlayParams& p)
{
    const int extra = argc - required;
    if (extra < 1 || extra > 4) return;
    if (Defined(argc, args, required)) p.gain = NonNegative(Arg_GetReal(argc, args, required));
    if (Defined(argc, args, required + 1)) p.offset = NonNegative(Arg_GetReal(argc, args, required + 1));
    if (Defined(argc, args, required + 2)) p.pitch = NonNegative(Arg_GetReal(argc, args, required + 2));
    if (Defined(argc, args, required + 3)) p.listenerMask = static_cast<int32_t>(Arg_GetUint32(argc, args, required + 3));
}

void ReturnVoice(RValue& result, const AudioPlayParams& p) { RValue_AssignReal(&result, Audio_PlaySound(p)); }

// ---- audio_play_sound_ext's options ----------------------------------------------------------------

// A member of the options struct: a real, an int32 or a bool; null for anything else or none.
const RValue* Option(QZObjectBase* options, const char* key)
{
    const RValue* v = options ? options->FindMemberByName(key) : nullptr;
    if (!v) return nullptr;
    const uint32_t kind = RValue_GetKind(v);
    return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_BOOL ? v : nullptr;
}

void ReadInt(QZObjectBase* options, const char* key, int32_t& field)
{
    if (const RValue* v = Option(options, key)) field = RValue_GetKind(v) == KIND_INT32 ? v->i32 : TruncateInt(v->real);
}

void ReadFloat(QZObjectBase* options, const char* key, float& field)
{
    if (const RValue* v = Option(options, key))
        field = RValue_GetKind(v) == KIND_INT32 ? static_cast<float>(v->i32) : static_cast<float>(v->real);
}

}  // namespace

AudioPlayParams Audio_ParsePlayOptions(QZObjectBase* options)
{
    AudioPlayParams p;
    ReadInt(options, "sound", p.soundId);
    p.sound = Audio_GetSound(p.soundId);
    ReadInt(options, "emitter", p.emitterIndex);
    if (p.emitterIndex == -1) {
        const RValue* position = options ? options->FindMemberByName("position") : nullptr;
        if (position && RValue_GetKind(position) == KIND_OBJECT && position->obj) {
            QZObjectBase* at = position->obj;
            p.placement = AUDIO_PLACEMENT_POSITION;
            ReadFloat(at, "x", p.x);
            ReadFloat(at, "y", p.y);
            ReadFloat(at, "z", p.z);
            ReadFloat(at, "falloff_ref", p.falloffRef);
            ReadFloat(at, "falloff_max", p.falloffMax);
            ReadFloat(at, "falloff_factor", p.falloffFactor);
        }
    } else {
        p.placement = AUDIO_PLACEMENT_EMITTER;
        p.emitter = Audio_EmitterAt(p.emitterIndex);
    }
    ReadFloat(options, "priority", p.priority);
    if (const RValue* v = Option(options, "loop")) p.loop = RValue_GetKind(v) == KIND_INT32 ? v->i32 != 0 : v->real != 0;
    ReadFloat(options, "gain", p.gain);
    p.gain = NonNegative(p.gain);
    ReadFloat(options, "offset", p.offset);
    if (p.offset != -1.0f) p.offset = NonNegative(p.offset);
    ReadFloat(options, "pitch", p.pitch);
    p.pitch = NonNegative(p.pitch);
    if (const RValue* v = Option(options, "listener_mask")) {
        if (RValue_GetKind(v) == KIND_INT32) {
            p.listenerMask = v->i32;
        } else {
            // Through a 64-bit integer, then its low 32 bits.
            const double r = v->real;
            const int64_t wide = !(r == r) ? 0 : r >= 9.2e18 ? INT64_MAX : r <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(r);
            p.listenerMask = static_cast<int32_t>(static_cast<uint32_t>(wide));
        }
    }
    return p;
}

void F_AudioPlaySound(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Off()) return;
    if (argc < 3) return Error_Report("audio_play_sound requires at least 3 arguments");
    AudioPlayParams p =
        AudioPlayParams_Plain(Arg_GetInt32(argc, args, 0), static_cast<float>(Arg_GetReal(argc, args, 1)), Arg_GetBool(argc, args, 2));
    ReadOptional(argc, args, 3, p);
    ReturnVoice(result, p);
}

void F_AudioPlaySoundOn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Off()) return;
    if (argc < 4) return Error_Report("audio_play_sound_on requires at least 4 arguments");
    AudioPlayParams p = AudioPlayParams_OnEmitter(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 0),
                                                  static_cast<float>(Arg_GetReal(argc, args, 3)), Arg_GetBool(argc, args, 2));
    ReadOptional(argc, args, 4, p);
    ReturnVoice(result, p);
}

void F_AudioPlaySoundAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Off()) return;
    if (argc < 9) return Error_Report("audio_play_sound_at requires at least 9 arguments");
    auto real = [&](int i) { return static_cast<float>(Arg_GetReal(argc, args, i)); };
    AudioPlayParams p = AudioPlayParams_AtPosition(Arg_GetInt32(argc, args, 0), real(1), real(2), real(3), real(4), real(5), real(6),
                                                   real(8), Arg_GetBool(argc, args, 7));
    ReadOptional(argc, args, 9, p);
    ReturnVoice(result, p);
}

void F_AudioPlaySoundExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Off()) return;
    ReturnVoice(result, Audio_ParsePlayOptions(Arg_GetStruct(argc, args, 0)));
}

void F_AudioStopSound(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Off()) Audio_StopSound(Arg_GetInt32(argc, args, 0));
}

void F_AudioStopAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (!Off()) Audio_StopAll(false);
}

void F_AudioPauseSound(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Off()) Audio_PauseSound(Arg_GetInt32(argc, args, 0));
}

void F_AudioResumeSound(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Off()) Audio_ResumeSound(Arg_GetInt32(argc, args, 0));
}

void F_AudioPauseAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (!Off()) Audio_PauseAll();
}

void F_AudioResumeAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (!Off()) Audio_ResumeAll();
}

void F_AudioIsPlaying(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Off()) RValue_AssignReal(&result, Audio_IsPlaying(Arg_GetInt32(argc, args, 0)) ? 1.0 : 0.0);
}

void F_AudioIsPaused(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Off()) RValue_AssignReal(&result, Audio_IsPaused(Arg_GetInt32(argc, args, 0)) ? 1.0 : 0.0);
}

void F_AudioChannelNum(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Off()) Audio_SetChannelCount(Arg_GetInt32(argc, args, 0));
}

void Audio_RegisterBuiltins()
{
    Code_Function_Add("audio_play_sound", F_AudioPlaySound, -1, false);
    Code_Function_Add("audio_play_sound_on", F_AudioPlaySoundOn, -1, false);
    Code_Function_Add("audio_play_sound_at", F_AudioPlaySoundAt, -1, false);
    Code_Function_Add("audio_play_sound_ext", F_AudioPlaySoundExt, 1, false);
    Code_Function_Add("audio_stop_sound", F_AudioStopSound, 1, false);
    Code_Function_Add("audio_stop_all", F_AudioStopAll, 0, false);
    Code_Function_Add("audio_pause_sound", F_AudioPauseSound, 1, false);
    Code_Function_Add("audio_resume_sound", F_AudioResumeSound, 1, false);
    Code_Function_Add("audio_pause_all", F_AudioPauseAll, 0, false);
    Code_Function_Add("audio_resume_all", F_AudioResumeAll, 0, false);
    Code_Function_Add("audio_is_playing", F_AudioIsPlaying, 1, false);
    Code_Function_Add("audio_is_paused", F_AudioIsPaused, 1, false);
    Code_Function_Add("audio_channel_num", F_AudioChannelNum, 1, false);
}
