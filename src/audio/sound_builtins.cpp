// The audio built-in family: the play, stop, pause and property built-ins of sounds and voices, the
// queries, groups, the deprecated music calls, buffer sounds, play queues, streams, recording, the
// sync groups, and the registration table.
#include "audio/sound_builtins.h"

#include <cmath>

#include "audio/audio.h"
#include "audio/audio_builtins_internal.h"
#include "audio/audio_group.h"
#include "audio/audio_recording.h"
#include "audio/audio_stream.h"
#include "audio/buffer_sound.h"
#include "audio/sound_properties.h"
#include "audio/audio_state.h"
#include "audio/emitter.h"
#include "audio/ogg_channels.h"
#include "audio/voice.h"
#include "core/array.h"
#include "core/console.h"
#include "core/object.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"
#include "data/file_paths.h"

namespace {

// Connects script calls to the audio core: a handler reads its arguments from the RValue array,
// calls one core function and writes the answer into result. With audio off, handlers that test
// Off() first return at once and leave result as the caller set it. The play built-ins differ only
// in how they fill an AudioPlayParams; all of them then pass it to Audio_PlaySound through
// ReturnVoice. Handlers without a value to give either leave result alone or mark it real. Scripts
// reach the handlers by name through the table that Audio_RegisterBuiltins adds, which also lists
// emitter, listener and bus handlers defined elsewhere.
bool Off() { return g_Audio.noAudio; }

// An argument past the end counts as undefined. The count is tested first, so args is not read
// beyond argc.
bool Defined(int argc, const RValue* args, int i) { return i < argc && RValue_GetKind(&args[i]) != KIND_UNDEFINED; }

// max(value, 0), NaN giving 0.
float NonNegative(double v) { return v > 0 ? static_cast<float>(v) : 0.0f; }

// Truncation into the int32 range (NaN: 0).
int32_t TruncateInt(double v)
{
    // NaN is the only value that differs from itself. It and the two range limits are handled
    // before the cast, because converting a double that does not fit an int32 is undefined in C++.
    // In range, 2.9 gives 2 and -2.9 gives -2.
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
    // With 3 required arguments, a call with 5 has 2 extra, so gain and offset are read. A call
    // with 8 has 5 extra and returns here, so even the first four are ignored.
    if (extra < 1 || extra > 4) return;
    if (Defined(argc, args, required)) p.gain = NonNegative(Arg_GetReal(argc, args, required));
    if (Defined(argc, args, required + 1)) p.offset = NonNegative(Arg_GetReal(argc, args, required + 1));
    if (Defined(argc, args, required + 2)) p.pitch = NonNegative(Arg_GetReal(argc, args, required + 2));
    // Read as unsigned so that a mask with its top bit set fits, then stored with the same bits in
    // the signed field.
    if (Defined(argc, args, required + 3)) p.listenerMask = static_cast<int32_t>(Arg_GetUint32(argc, args, required + 3));
}

// Starts the sound as a side effect of producing the answer, so it must come last, once all the
// parameters are set.
void ReturnVoice(RValue& result, const AudioPlayParams& p) { RValue_AssignReal(&result, Audio_PlaySound(p)); }

// ---- audio_play_sound_ext's options ----------------------------------------------------------------

// A member of the options struct: a real, an int32 or a bool; null for anything else or none.
const RValue* Option(QZObjectBase* options, const char* key)
{
    // A missing struct, a missing member and a member of another kind all give null, so the
    // readers below leave the field at its default in all three cases.
    const RValue* v = options ? options->FindMemberByName(key) : nullptr;
    if (!v) return nullptr;
    const uint32_t kind = RValue_GetKind(v);
    return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_BOOL ? v : nullptr;
}

void ReadInt(QZObjectBase* options, const char* key, int32_t& field)
{
    // Only an int32 keeps its value in i32. A bool is read from the real payload just like a real,
    // so both take the truncating path.
    if (const RValue* v = Option(options, key)) field = RValue_GetKind(v) == KIND_INT32 ? v->i32 : TruncateInt(v->real);
}

void ReadFloat(QZObjectBase* options, const char* key, float& field)
{
    // A float holds whole numbers exactly only up to 16777216, so a larger int32 may be rounded:
    // 16777217 becomes 16777216.
    if (const RValue* v = Option(options, key))
        field = RValue_GetKind(v) == KIND_INT32 ? static_cast<float>(v->i32) : static_cast<float>(v->real);
}

}  // namespace

// Starts from the defaults and overwrites them with the members the struct has, so a null struct
// yields the defaults. Nothing is reported here: an unknown sound or emitter travels on in the
// parameters to Audio_PlaySound.
AudioPlayParams Audio_ParsePlayOptions(QZObjectBase* options)
{
    AudioPlayParams p;
    ReadInt(options, "sound", p.soundId);
    // Must follow the read of "sound", as it looks up the final id. When the member is missing,
    // the default id is looked up instead.
    p.sound = Audio_GetSound(p.soundId);
    ReadInt(options, "emitter", p.emitterIndex);
    // The position is examined only when the emitter index is -1, so an emitter wins when the
    // struct gives both.
    if (p.emitterIndex == -1) {
        // Fetched directly, since Option lets only numbers and bools through and this member must
        // be an object.
        const RValue* position = options ? options->FindMemberByName("position") : nullptr;
        if (position && RValue_GetKind(position) == KIND_OBJECT && position->obj) {
            QZObjectBase* at = position->obj;
            // Set as soon as the object exists. Coordinates or falloff values missing from it keep
            // their defaults and do not cancel the placement.
            p.placement = AUDIO_PLACEMENT_POSITION;
            ReadFloat(at, "x", p.x);
            ReadFloat(at, "y", p.y);
            ReadFloat(at, "z", p.z);
            ReadFloat(at, "falloff_ref", p.falloffRef);
            ReadFloat(at, "falloff_max", p.falloffMax);
            ReadFloat(at, "falloff_factor", p.falloffFactor);
        }
    } else {
        // The placement is set before the lookup and whatever it returns, so a bad index does not
        // turn the call into a plain play.
        p.placement = AUDIO_PLACEMENT_EMITTER;
        p.emitter = Audio_EmitterAt(p.emitterIndex);
    }
    ReadFloat(options, "priority", p.priority);
    // Compared with zero without truncation, so 0.2 loops; reading it through ReadInt would turn
    // it into 0.
    if (const RValue* v = Option(options, "loop")) p.loop = RValue_GetKind(v) == KIND_INT32 ? v->i32 != 0 : v->real != 0;
    ReadFloat(options, "gain", p.gain);
    // Runs whether or not the member was present. A gain of -0.5 or NaN becomes 0.
    p.gain = NonNegative(p.gain);
    ReadFloat(options, "offset", p.offset);
    // An offset of exactly -1 passes through unchanged for Audio_PlaySound to see. Other negative
    // offsets become 0, as -0.5 does.
    if (p.offset != -1.0f) p.offset = NonNegative(p.offset);
    ReadFloat(options, "pitch", p.pitch);
    p.pitch = NonNegative(p.pitch);
    // Not read with ReadInt, because TruncateInt would cap a mask above 2147483647 and lose its
    // bit pattern.
    if (const RValue* v = Option(options, "listener_mask")) {
        if (RValue_GetKind(v) == KIND_INT32) {
            p.listenerMask = v->i32;
        } else {
            // Through a 64-bit integer, then its low 32 bits.
            const double r = v->real;
            // The limits lie just inside the int64 range, so the cast stays defined. A real of
            // 4294967295 becomes that same 64-bit number, its low 32 bits are all set, and the
            // mask is stored as -1.
            const int64_t wide = !(r == r) ? 0 : r >= 9.2e18 ? INT64_MAX : r <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(r);
            p.listenerMask = static_cast<int32_t>(static_cast<uint32_t>(wide));
        }
    }
    return p;
}

void F_AudioPlaySound(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Comes before the argument count test, so with audio off even a call with too few arguments
    // passes silently.
    if (Off()) return;
    // The table registers this function with -1 rather than a fixed count, so the handler checks
    // the minimum itself before it reads any argument.
    if (argc < 3) return Error_Report("audio_play_sound requires at least 3 arguments");
    AudioPlayParams p =
        AudioPlayParams_Plain(Arg_GetInt32(argc, args, 0), static_cast<float>(Arg_GetReal(argc, args, 1)), Arg_GetBool(argc, args, 2));
    // The 3 must match the number of required arguments above: it is both the index of the first
    // optional one and the base of their count.
    ReadOptional(argc, args, 3, p);
    ReturnVoice(result, p);
}

void F_AudioPlaySoundOn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Off()) return;
    if (argc < 4) return Error_Report("audio_play_sound_on requires at least 4 arguments");
    // The script passes emitter, sound, loop and priority, while the helper takes the sound first
    // and the priority before the loop flag, hence the crossed indexes.
    AudioPlayParams p = AudioPlayParams_OnEmitter(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 0),
                                                  static_cast<float>(Arg_GetReal(argc, args, 3)), Arg_GetBool(argc, args, 2));
    ReadOptional(argc, args, 4, p);
    ReturnVoice(result, p);
}

void F_AudioPlaySoundAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Off()) return;
    if (argc < 9) return Error_Report("audio_play_sound_at requires at least 9 arguments");
    // Narrows to float here, so the coordinates, falloff values and priority below can be listed
    // by index alone.
    auto real = [&](int i) { return static_cast<float>(Arg_GetReal(argc, args, i)); };
    // Arguments 1 to 3 are the position and 4 to 6 the falloff values. The script gives loop (7)
    // before priority (8), and the helper takes them the other way round.
    AudioPlayParams p = AudioPlayParams_AtPosition(Arg_GetInt32(argc, args, 0), real(1), real(2), real(3), real(4), real(5), real(6),
                                                   real(8), Arg_GetBool(argc, args, 7));
    ReadOptional(argc, args, 9, p);
    ReturnVoice(result, p);
}

void F_AudioPlaySoundExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Off()) return;
    // The table fixes the count at one, so there is no minimum test here. The options come from
    // the struct and ReadOptional is not used.
    ReturnVoice(result, Audio_ParsePlayOptions(Arg_GetStruct(argc, args, 0)));
}


namespace {

int32_t I(int argc, RValue* args, int i) { return Arg_GetInt32(argc, args, i); }
float F(int argc, RValue* args, int i) { return Arg_GetFloat(argc, args, i); }
double D(int argc, RValue* args, int i) { return Arg_GetReal(argc, args, i); }
// A double holds every int32 exactly, so a sound id or voice number returned as a real comes back
// from the script unchanged.
void Real(RValue& result, double v) { RValue_AssignReal(&result, v); }
void Bool(RValue& result, bool v)
{
    // The old value is destroyed before the new one is written, so a string or array held by
    // result is released first.
    RValue_Destroy(&result);
    RValue_FromBool(&result, v);
}
// Writes the three fields directly and releases nothing, so result must not hold a string, array
// or object when this is called.
void Int(RValue& result, int32_t v)
{
    result.i32 = v;
    result.flags = 0;
    result.kind = KIND_INT32;
}

// Marks the result real without giving it a value (the preset payload stays).
void MarkReal(RValue& result)
{
    // A result that is already real is left alone. For another kind, the payload is read as a real
    // and assigned back, which changes the kind. The handlers that call this have no value of
    // their own to return.
    if (RValue_GetKind(&result) != KIND_REAL) RValue_AssignReal(&result, result.real);
}

// ---- stopping, pausing, state ----------------------------------------------------------------------

AUDIO_BUILTIN(F_AudioStopSound)
{
    if (!Off()) Audio_StopSound(I(argc, args, 0));
}
AUDIO_BUILTIN(F_AudioStopAll)
{
    if (!Off()) Audio_StopAll(false);
}
AUDIO_BUILTIN(F_AudioPauseSound)
{
    if (!Off()) Audio_PauseSound(I(argc, args, 0));
}
AUDIO_BUILTIN(F_AudioResumeSound)
{
    if (!Off()) Audio_ResumeSound(I(argc, args, 0));
}
AUDIO_BUILTIN(F_AudioPauseAll)
{
    if (!Off()) Audio_PauseAll();
}
AUDIO_BUILTIN(F_AudioResumeAll)
{
    if (!Off()) Audio_ResumeAll();
}
AUDIO_BUILTIN(F_AudioIsPlaying)
{
    // Answers with the real 1 or 0, as do the paused, exists and group queries.
    // audio_sound_get_loop and the two audio_system_is_ functions answer with a bool instead,
    // which a script can tell apart by type.
    if (!Off()) Real(result, Audio_IsPlaying(I(argc, args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioIsPaused)
{
    if (!Off()) Real(result, Audio_IsPaused(I(argc, args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioChannelNum)
{
    if (!Off()) Audio_SetChannelCount(I(argc, args, 0));
}

// ---- the system and sound queries -----------------------------------------------------------------

AUDIO_BUILTIN(F_AudioSystem)
{
    // With audio off the script sees its preset result, not 0. The 0 appears only when Off() is
    // false and the audio option is off.
    if (!Off()) Real(result, Audio_OptionOn() ? 1 : 0);
}
// Does not look at the audio state at all: the answer is true even with audio off, as it is for
// audio_system_is_initialised.
AUDIO_BUILTIN(F_AudioSystemIsAvailable) { Bool(result, true); }
AUDIO_BUILTIN(F_AudioSystemIsInitialised) { Bool(result, true); }
AUDIO_BUILTIN(F_AudioExists)
{
    if (!Off()) Real(result, Audio_SoundExists(I(argc, args, 0)) ? 1 : 0);
}
// Asks the same question as audio_exists but without the Off() test. Audio_SoundExists returns
// false itself with audio off, so this one always writes an answer, and it is then 0.
AUDIO_BUILTIN(F_AudioSoundIsPlayable) { Real(result, Audio_SoundExists(I(argc, args, 0)) ? 1 : 0); }
AUDIO_BUILTIN(F_AudioGetType)
{
    // A script sees -1 here only for an id without a record, because the audio-off case has
    // already returned.
    if (!Off()) Real(result, Audio_GetType(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioGetName)
{
    // Audio_GetSoundName gives "<undefined>" in place of null, so a script gets a string even for
    // an unknown id.
    if (!Off()) RValue_SetString(&result, Audio_GetSoundName(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioSoundLength)
{
    // May be -1, for example for an unknown id, so a script must test the answer before using it
    // as a duration.
    if (!Off()) Real(result, Audio_GetSoundLength(I(argc, args, 0)));
}

// ---- properties ----------------------------------------------------------------------------------

AUDIO_BUILTIN(F_AudioSoundGain)
{
    if (!Off()) Audio_SetSoundGain(I(argc, args, 0), F(argc, args, 1), I(argc, args, 2));
}
AUDIO_BUILTIN(F_AudioSoundGetGain)
{
    if (!Off()) Real(result, Audio_GetSoundGain(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioSoundPitch)
{
    if (!Off()) Audio_SetSoundPitch(I(argc, args, 0), F(argc, args, 1));
}
AUDIO_BUILTIN(F_AudioSoundGetPitch)
{
    if (!Off()) Real(result, Audio_GetSoundPitch(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioSoundSetTrackPosition)
{
    if (!Off()) Audio_SetTrackPosition(I(argc, args, 0), F(argc, args, 1));
}
AUDIO_BUILTIN(F_AudioSoundGetTrackPosition)
{
    if (!Off()) Real(result, Audio_GetTrackPosition(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioSoundLoop)
{
    if (!Off()) Audio_SetLoop(I(argc, args, 0), Arg_GetBool(argc, args, 1));
}
AUDIO_BUILTIN(F_AudioSoundGetLoop)
{
    if (!Off()) Bool(result, Audio_GetLoop(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioSoundLoopStart)
{
    // Loop points are read as doubles, matching the double fields of the sound record, while gain,
    // pitch and track position go through float.
    if (!Off()) Audio_SetLoopStart(I(argc, args, 0), D(argc, args, 1));
}
AUDIO_BUILTIN(F_AudioSoundGetLoopStart)
{
    if (!Off()) Real(result, Audio_GetLoopStart(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioSoundLoopEnd)
{
    if (!Off()) Audio_SetLoopEnd(I(argc, args, 0), D(argc, args, 1));
}
AUDIO_BUILTIN(F_AudioSoundGetLoopEnd)
{
    if (!Off()) Real(result, Audio_GetLoopEnd(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioSoundGetListenerMask)
{
    if (!Off()) Real(result, Audio_GetVoiceListenerMask(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioSoundSetListenerMask)
{
    if (!Off()) Audio_SetVoiceListenerMask(I(argc, args, 0), I(argc, args, 1));
}
AUDIO_BUILTIN(F_AudioSoundGetAudioGroup)
{
    // Written as an int32, not a real, like the elements that audio_group_get_assets returns.
    if (!Off()) Int(result, Audio_GetSoundGroup(I(argc, args, 0)));
}

// ---- deprecated music calls ------------------------------------------------------------------------

AUDIO_BUILTIN(F_AudioPlayMusic)
{
    // The music calls only print a line and play nothing. Their table rows still let a script that
    // uses these names find a function.
    if (!Off()) OutputConsole->Output("audio_play_music :: deprecated function\n");
}
AUDIO_BUILTIN(F_AudioStopMusic)
{
    if (!Off()) OutputConsole->Output("audio_stop_music :: deprecated function\n");
}
AUDIO_BUILTIN(F_AudioPauseMusic)
{
    if (!Off()) OutputConsole->Output("audio_pause_music :: deprecated function\n");
}
AUDIO_BUILTIN(F_AudioResumeMusic)
{
    if (!Off()) OutputConsole->Output("audio_resume_music :: deprecated function\n");
}
AUDIO_BUILTIN(F_AudioMusicIsPlaying)
{
    if (Off()) return;
    OutputConsole->Output("audio_music_is_playing :: deprecated function\n");
    // The only music call that writes a value: it reports that nothing is playing, so a script
    // waiting for music to end moves on.
    Real(result, 0);
}
AUDIO_BUILTIN(F_AudioMusicGain)
{
    if (!Off()) OutputConsole->Output("audio_music_gain :: deprecated function\n");
}

// ---- groups --------------------------------------------------------------------------------------

AUDIO_BUILTIN(F_AudioGroupLoad)
{
    // The answer is whether the request was accepted or not as 1 or 0; how far a group has come is
    // asked with audio_group_load_progress.
    if (!Off()) Real(result, AudioGroups_Load(I(argc, args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioGroupUnload)
{
    if (!Off()) Real(result, AudioGroups_Unload(I(argc, args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioGroupIsLoaded)
{
    if (!Off()) Real(result, AudioGroups_IsLoaded(I(argc, args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioGroupLoadProgress)
{
    if (!Off()) Real(result, AudioGroups_GetProgress(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioGroupName)
{
    if (!Off()) RValue_SetString(&result, AudioGroups_GetName(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioGroupStopAll)
{
    if (!Off()) Audio_StopGroup(I(argc, args, 0));
}
AUDIO_BUILTIN(F_AudioGroupSetGain)
{
    if (!Off()) AudioGroups_SetGain(I(argc, args, 0), F(argc, args, 1), I(argc, args, 2));
}
AUDIO_BUILTIN(F_AudioGroupGetGain)
{
    if (!Off()) Real(result, AudioGroups_GetGain(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioGroupGetAssets)
{
    if (Off()) return;
    const std::vector<int32_t> assets = Audio_GetGroupAssets(I(argc, args, 0));
    RValue_SetNewArray(&result, nullptr);
    // Must come before the loop, which writes items by index. A group without assets gives an
    // empty array, not an undefined result.
    result.arr->Resize(static_cast<int32_t>(assets.size()));
    for (size_t i = 0; i < assets.size(); ++i) {
        RValue* item = &result.arr->items[i];
        // Asset indexes are stored as int32 values. The kind is written last, once payload and
        // flags are in place.
        item->i32 = assets[i];
        item->flags = 0;
        item->kind = KIND_INT32;
    }
}

// ---- buffer sounds, play queues and streams ---------------------------------------------------------

AUDIO_BUILTIN(F_AudioCreateBufferSound)
{
    // The six arguments are handed on in script order. The answer goes back as a real, which is
    // what the script later passes as a sound id.
    if (!Off())
        Real(result, Audio_CreateBufferSound(I(argc, args, 0), I(argc, args, 1), I(argc, args, 2), I(argc, args, 3), I(argc, args, 4),
                                             I(argc, args, 5)));
}
AUDIO_BUILTIN(F_AudioFreeBufferSound)
{
    if (!Off()) Real(result, Audio_FreeBufferSound(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioCreatePlayQueue)
{
    if (!Off()) Real(result, Audio_CreatePlayQueue(I(argc, args, 0), I(argc, args, 1), I(argc, args, 2)));
}
AUDIO_BUILTIN(F_AudioFreePlayQueue)
{
    if (!Off()) Real(result, Audio_FreePlayQueue(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioQueueSound)
{
    if (!Off()) Real(result, Audio_QueueBufferSound(I(argc, args, 0), I(argc, args, 1), I(argc, args, 2), I(argc, args, 3)));
}
AUDIO_BUILTIN(F_AudioCreateStream)
{
    if (!Off()) Real(result, Audio_CreateStream(Arg_GetString(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioDestroyStream)
{
    if (!Off()) Real(result, Audio_DestroyStream(I(argc, args, 0)));
}

// ---- recording ---------------------------------------------------------------------------------------

AUDIO_BUILTIN(F_AudioStartRecording)
{
    if (!Off()) Real(result, Audio_StartRecording(I(argc, args, 0)));
}
// Has no Off() test, unlike audio_start_recording, so the stop request reaches the recorder and an
// answer is written even with audio off.
AUDIO_BUILTIN(F_AudioStopRecording) { Real(result, Audio_StopRecording(I(argc, args, 0))); }
AUDIO_BUILTIN(F_AudioGetRecorderCount)
{
    // The number comes from Audio_RefreshRecordingDevices on every call, not from a stored count.
    if (!Off()) Real(result, Audio_RefreshRecordingDevices());
}
AUDIO_BUILTIN(F_AudioGetRecorderInfo)
{
    if (!Off()) Real(result, Audio_GetRecorderInfo(I(argc, args, 0)));
}

// ---- sync groups ----------------------------------------------------------------------------------

AUDIO_BUILTIN(F_AudioCreateSyncGroup)
{
    if (Off()) return;
    // Any positive number means true; 0 and negative numbers mean false.
    const int index = COggAudio::CreateSyncGroup(I(argc, args, 0) > 0);
    // Checks for an error straight after the creation, so it is reported under this call's name.
    // The outcome does not change the index returned.
    Audio_CheckError("Audio_CreateSyncGroup");
    Real(result, index);
}
AUDIO_BUILTIN(F_AudioDestroySyncGroup)
{
    if (Off()) return;
    COggAudio::DestroySyncGroup(I(argc, args, 0));
    MarkReal(result);
}
// Tests run from the general to the specific: audio option, sound record, kind, group, then the
// file path. The first four answer -1 on failure, and all but the option test print why. The
// record must be known before the later tests can read its fields.
AUDIO_BUILTIN(F_AudioPlayInSyncGroup)
{
    if (Off()) return;
    if (!Audio_OptionOn()) return Real(result, -1);
    // The sync group is argument 0 and the sound argument 1, the reverse of the order
    // PlayInSyncGroup takes them in.
    const int32_t soundId = I(argc, args, 1);
    cAudio_Sound* s = Audio_GetSound(soundId);
    if (!s) {
        OutputConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return Real(result, -1);
    }
    // A sound decoded at preparation is refused too: kind 103 sets only decompressOnLoad, so
    // IsCompressed is false although its asset holds Ogg data.
    if (!s->IsCompressed()) {
        OutputConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return Real(result, -1);
    }
    if (!AudioGroups_IsLoaded(s->group)) {
        OutputConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetSoundName(soundId), s->group);
        return Real(result, -1);
    }
    // Preparation clears the path of a streamed sound, so it is found at the first play and kept
    // for later ones. If the file is not there, the path stays empty, the search is repeated next
    // time, and the call still goes on to PlayInSyncGroup.
    if (s->streamed && s->resolvedPath.empty()) {
        const std::string path = LoadSave_GetBundlePath(s->fileName.c_str());
        if (File_ExistsInGameFolder(s->fileName.c_str())) s->resolvedPath = path;
    }
    Real(result, COggAudio::PlayInSyncGroup(s, I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioStartSyncGroup)
{
    if (Off()) return;
    COggAudio::StartSyncGroup(I(argc, args, 0));
    // Starting, pausing, resuming, stopping and destroying a sync group yield no value, so result
    // only becomes a real and nothing tells the script whether the group existed.
    MarkReal(result);
}
AUDIO_BUILTIN(F_AudioPauseSyncGroup)
{
    if (Off()) return;
    COggAudio::PauseSyncGroup(I(argc, args, 0));
    MarkReal(result);
}
AUDIO_BUILTIN(F_AudioResumeSyncGroup)
{
    if (Off()) return;
    COggAudio::ResumeSyncGroup(I(argc, args, 0));
    MarkReal(result);
}
AUDIO_BUILTIN(F_AudioStopSyncGroup)
{
    if (Off()) return;
    COggAudio::StopSyncGroup(I(argc, args, 0));
    MarkReal(result);
}
AUDIO_BUILTIN(F_AudioSyncGroupGetTrackPos)
{
    if (!Off()) Real(result, COggAudio::GetSyncGroupTrackPosition(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioSyncGroupDebug)
{
    if (Off()) return;
    Audio_SetSyncGroupDebug(I(argc, args, 0));
    MarkReal(result);
}
AUDIO_BUILTIN(F_AudioSyncGroupIsPlaying)
{
    // With the option off, the test stops before the sync group is looked up and the answer is 0.
    // The bool converts to the real 1 or 0.
    if (!Off()) Real(result, Audio_OptionOn() && COggAudio::IsSyncGroupPlaying(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioSyncGroupIsPaused)
{
    if (!Off()) Real(result, Audio_OptionOn() && COggAudio::IsSyncGroupPaused(I(argc, args, 0)));
}

// ---- the rest ------------------------------------------------------------------------------------

AUDIO_BUILTIN(F_AudioDebug)
{
    if (Off()) return;
    Audio_SetDebug(Arg_GetBool(argc, args, 0));
    MarkReal(result);
}
AUDIO_BUILTIN(F_LinToDb)
{
    // Amplitude to decibels: 1 gives 0, 0.1 gives -20 and 0.5 about -6.02. The input is not
    // limited, so 0 gives minus infinity and a negative number NaN. Although this is plain
    // arithmetic, nothing is written with audio off.
    if (!Off()) Real(result, 20 * std::log10(D(argc, args, 0)));
}
AUDIO_BUILTIN(F_DbToLin)
{
    // The inverse for positive amplitudes: -20 / 20 = -1, and 10 to the power -1 is 0.1. Minus
    // infinity gives 0, so a silent level survives the trip both ways.
    if (!Off()) Real(result, std::pow(10.0, D(argc, args, 0) / 20));
}
// There is no media control interface on this platform: every command answers with an empty text.
AUDIO_BUILTIN(F_MciCommand)
{
    Arg_GetString(argc, args, 0);
    RValue_SetString(&result, "");
}

}  // namespace

void Audio_RegisterBuiltins()
{
    // Each row holds the script name, the handler and the argument count. The three play functions
    // with -1 check their own minimum. Static storage keeps the rows in place after this function
    // returns, should the registry hold pointers to them.
    static constexpr BuiltinRow kRows[] = {
        {"MCI_command", F_MciCommand, 1},
        {"audio_listener_position", F_AudioListenerPosition, 3},
        {"audio_listener_velocity", F_AudioListenerVelocity, 3},
        {"audio_listener_orientation", F_AudioListenerOrientation, 6},
        {"audio_emitter_create", F_AudioEmitterCreate, 0},
        {"audio_emitter_free", F_AudioEmitterFree, 1},
        {"audio_emitter_exists", F_AudioEmitterExists, 1},
        {"audio_emitter_get_x", F_AudioEmitterGetX, 1},
        {"audio_emitter_get_y", F_AudioEmitterGetY, 1},
        {"audio_emitter_get_z", F_AudioEmitterGetZ, 1},
        {"audio_emitter_position", F_AudioEmitterPosition, 4},
        {"audio_emitter_get_vx", F_AudioEmitterGetVx, 1},
        {"audio_emitter_get_vy", F_AudioEmitterGetVy, 1},
        {"audio_emitter_get_vz", F_AudioEmitterGetVz, 1},
        {"audio_emitter_velocity", F_AudioEmitterVelocity, 4},
        {"audio_emitter_falloff", F_AudioEmitterFalloff, 4},
        {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1},
        {"audio_emitter_gain", F_AudioEmitterGain, 2},
        {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1},
        {"audio_emitter_pitch", F_AudioEmitterPitch, 2},
        {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1},
        {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
        {"audio_emitter_get_bus", F_AudioEmitterGetBus, 1},
        {"audio_emitter_bus", F_AudioEmitterBus, 2},
        {"audio_system", F_AudioSystem, 0},
        {"audio_play_sound", F_AudioPlaySound, -1},
        {"audio_play_sound_on", F_AudioPlaySoundOn, -1},
        {"audio_play_sound_at", F_AudioPlaySoundAt, -1},
        {"audio_play_sound_ext", F_AudioPlaySoundExt, 1},
        {"audio_falloff_set_model", F_AudioFalloffSetModel, 1},
        {"audio_stop_sound", F_AudioStopSound, 1},
        {"audio_pause_sound", F_AudioPauseSound, 1},
        {"audio_resume_sound", F_AudioResumeSound, 1},
        {"audio_pause_all", F_AudioPauseAll, 0},
        {"audio_resume_all", F_AudioResumeAll, 0},
        {"audio_is_playing", F_AudioIsPlaying, 1},
        {"audio_is_paused", F_AudioIsPaused, 1},
        {"audio_exists", F_AudioExists, 1},
        {"audio_system_is_available", F_AudioSystemIsAvailable, 0},
        {"audio_system_is_initialised", F_AudioSystemIsInitialised, 0},
        {"audio_sound_is_playable", F_AudioSoundIsPlayable, 1},
        {"audio_master_gain", F_AudioMasterGain, 1},
        {"audio_get_type", F_AudioGetType, 1},
        {"audio_channel_num", F_AudioChannelNum, 1},
        {"audio_play_music", F_AudioPlayMusic, 2},
        {"audio_stop_music", F_AudioStopMusic, 0},
        {"audio_pause_music", F_AudioPauseMusic, 0},
        {"audio_resume_music", F_AudioResumeMusic, 0},
        {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
        {"audio_music_gain", F_AudioMusicGain, 2},
        {"audio_sound_gain", F_AudioSoundGain, 3},
        {"audio_sound_pitch", F_AudioSoundPitch, 2},
        {"audio_stop_all", F_AudioStopAll, 0},
        {"audio_sound_length", F_AudioSoundLength, 1},
        {"audio_listener_set_position", F_AudioListenerSetPosition, 4},
        {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4},
        {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7},
        {"audio_listener_get_data", F_AudioListenerGetData, 1},
        {"audio_set_master_gain", F_AudioSetMasterGain, 2},
        {"audio_get_master_gain", F_AudioGetMasterGain, 1},
        {"audio_sound_get_gain", F_AudioSoundGetGain, 1},
        {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1},
        {"audio_get_name", F_AudioGetName, 1},
        {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2},
        {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1},
        {"audio_sound_loop", F_AudioSoundLoop, 2},
        {"audio_sound_get_loop", F_AudioSoundGetLoop, 1},
        {"audio_sound_loop_start", F_AudioSoundLoopStart, 2},
        {"audio_sound_get_loop_start", F_AudioSoundGetLoopStart, 1},
        {"audio_sound_loop_end", F_AudioSoundLoopEnd, 2},
        {"audio_sound_get_loop_end", F_AudioSoundGetLoopEnd, 1},
        {"audio_group_load", F_AudioGroupLoad, 1},
        {"audio_group_unload", F_AudioGroupUnload, 1},
        {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1},
        {"audio_group_load_progress", F_AudioGroupLoadProgress, 1},
        {"audio_group_name", F_AudioGroupName, 1},
        {"audio_group_stop_all", F_AudioGroupStopAll, 1},
        {"audio_group_set_gain", F_AudioGroupSetGain, 3},
        {"audio_group_get_gain", F_AudioGroupGetGain, 1},
        {"audio_group_get_assets", F_AudioGroupGetAssets, 1},
        {"audio_sound_get_audio_group", F_AudioSoundGetAudioGroup, 1},
        {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6},
        {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1},
        {"audio_create_play_queue", F_AudioCreatePlayQueue, 3},
        {"audio_free_play_queue", F_AudioFreePlayQueue, 1},
        {"audio_queue_sound", F_AudioQueueSound, 4},
        {"audio_start_recording", F_AudioStartRecording, 1},
        {"audio_stop_recording", F_AudioStopRecording, 1},
        {"audio_get_recorder_count", F_AudioGetRecorderCount, 0},
        {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1},
        {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1},
        {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
        {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
        {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
        {"audio_get_listener_info", F_AudioGetListenerInfo, 1},
        {"audio_get_listener_count", F_AudioGetListenerCount, 0},
        {"audio_create_sync_group", F_AudioCreateSyncGroup, 1},
        {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1},
        {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 2},
        {"audio_start_sync_group", F_AudioStartSyncGroup, 1},
        {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1},
        {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1},
        {"audio_stop_sync_group", F_AudioStopSyncGroup, 1},
        {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1},
        {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1},
        {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1},
        {"audio_sync_group_is_paused", F_AudioSyncGroupIsPaused, 1},
        {"audio_create_stream", F_AudioCreateStream, 1},
        {"audio_destroy_stream", F_AudioDestroyStream, 1},
        {"audio_bus_create", F_AudioBusCreate, 0},
        {"audio_effect_create", F_AudioEffectCreate, -1},
        {"audio_bus_get_emitters", F_AudioBusGetEmitters, 1},
        {"audio_bus_clear_emitters", F_AudioBusClearEmitters, 1},
        {"audio_debug", F_AudioDebug, 1},
        {"lin_to_db", F_LinToDb, 1},
        {"db_to_lin", F_DbToLin, 1},
    };
    // Stops the build when a row is added or dropped without changing the number, so a new
    // built-in needs both edits.
    static_assert(std::size(kRows) == 116);
    Code_Function_AddRows(kRows);
}
