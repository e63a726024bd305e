#pragma once
// The voice built-ins: audio_play_sound and its variants (_on, _at, _ext), audio_stop_sound,
// audio_stop_all, audio_pause_sound, audio_resume_sound, audio_pause_all, audio_resume_all,
// audio_is_playing, audio_is_paused, and audio_channel_num. With -noaudio each does nothing and
// leaves its result undefined. The rest of the audio family comes with the audio built-ins issue.
#include "audio/voice.h"

class QZObjectBase;

// Registers the rows (the "Sound.." stage).
void Audio_RegisterBuiltins();
// The play request of audio_play_sound_ext from its options struct ("sound", "emitter",
// "position" {x, y, z, falloff_ref, falloff_max, falloff_factor}, "priority", "loop", "gain",
// "offset", "pitch", "listener_mask"): reals, int32s and bools are taken, anything else is left
// at the default.
AudioPlayParams Audio_ParsePlayOptions(QZObjectBase* options);
