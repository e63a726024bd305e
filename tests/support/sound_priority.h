#pragma once
// The priority at which a sound plays: that of its latest voice still playing, -1 when none is.
#include <cstdint>

#include "audio/audio_state.h"
#include "audio/voice.h"

inline double SoundPriority(int32_t sound)
{
    const CNoise* latest = nullptr;
    for (const auto& v : g_Audio.voices) {
        if (!v->inUse || v->stopCountdown != 0 || v->soundId != sound) continue;
        if (!latest || v->voiceId > latest->voiceId) latest = v.get();
    }
    return latest ? latest->priority : -1;
}
