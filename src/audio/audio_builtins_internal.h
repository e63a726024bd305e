#pragma once
// The routines of the audio built-in family, shared between the files that hold them and the one
// registration table (audio/sound_builtins.cpp). With -noaudio every routine returns at once and
// leaves its preset result, except audio_system_is_available, audio_system_is_initialised,
// audio_sound_is_playable, audio_stop_recording and MCI_command.
#include "core/object.h"

class CInstance;

#define AUDIO_BUILTIN(fn) void fn(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Emitters, listener, master gain, falloff, listener masks, buses and effects.
AUDIO_BUILTIN(F_AudioListenerPosition);
AUDIO_BUILTIN(F_AudioListenerVelocity);
AUDIO_BUILTIN(F_AudioListenerOrientation);
AUDIO_BUILTIN(F_AudioEmitterCreate);
AUDIO_BUILTIN(F_AudioEmitterFree);
AUDIO_BUILTIN(F_AudioEmitterExists);
AUDIO_BUILTIN(F_AudioEmitterGetX);
AUDIO_BUILTIN(F_AudioEmitterGetY);
AUDIO_BUILTIN(F_AudioEmitterGetZ);
AUDIO_BUILTIN(F_AudioEmitterPosition);
AUDIO_BUILTIN(F_AudioEmitterGetVx);
AUDIO_BUILTIN(F_AudioEmitterGetVy);
AUDIO_BUILTIN(F_AudioEmitterGetVz);
AUDIO_BUILTIN(F_AudioEmitterVelocity);
AUDIO_BUILTIN(F_AudioEmitterFalloff);
AUDIO_BUILTIN(F_AudioEmitterGetGain);
AUDIO_BUILTIN(F_AudioEmitterGain);
AUDIO_BUILTIN(F_AudioEmitterGetPitch);
AUDIO_BUILTIN(F_AudioEmitterPitch);
AUDIO_BUILTIN(F_AudioEmitterGetListenerMask);
AUDIO_BUILTIN(F_AudioEmitterSetListenerMask);
AUDIO_BUILTIN(F_AudioEmitterGetBus);
AUDIO_BUILTIN(F_AudioEmitterBus);
AUDIO_BUILTIN(F_AudioFalloffSetModel);
AUDIO_BUILTIN(F_AudioMasterGain);
AUDIO_BUILTIN(F_AudioListenerSetPosition);
AUDIO_BUILTIN(F_AudioListenerSetVelocity);
AUDIO_BUILTIN(F_AudioListenerSetOrientation);
AUDIO_BUILTIN(F_AudioListenerGetData);
AUDIO_BUILTIN(F_AudioSetMasterGain);
AUDIO_BUILTIN(F_AudioGetMasterGain);
AUDIO_BUILTIN(F_AudioGetListenerMask);
AUDIO_BUILTIN(F_AudioSetListenerMask);
AUDIO_BUILTIN(F_AudioGetListenerInfo);
AUDIO_BUILTIN(F_AudioGetListenerCount);
AUDIO_BUILTIN(F_AudioBusCreate);
AUDIO_BUILTIN(F_AudioEffectCreate);
AUDIO_BUILTIN(F_AudioBusGetEmitters);
AUDIO_BUILTIN(F_AudioBusClearEmitters);
