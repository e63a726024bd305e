// Emitters: the record, its voice list and bus, and the emitter table's look-ups and creation.
#include "audio/emitter.h"

#include <memory>

#include "audio/al_api.h"
#include "audio/audio.h"
#include "audio/audio_state.h"
#include "script/error.h"

namespace {

void AttachToMainBus(CEmitter* emitter)
{
    AudioBusLock lock;
    if (g_Audio.busGraph) g_Audio.busGraph->AttachEmitterToMain(emitter);
}

}  // namespace

CEmitter::CEmitter()
{
    SetDefaults();
    AttachToMainBus(this);
}

void CEmitter::SetDefaults()
{
    x = y = z = 0;
    vx = vy = vz = 0;
    active = false;
    falloffRef = 100;
    falloffMax = 100000;
    falloffFactor = 1;
    gain = 1;
    pitch = 1;
    listenerMask = g_Audio.defaultListenerMask;
    voices.clear();
}

void CEmitter::Reset()
{
    SetDefaults();
    AttachToMainBus(this);
}

void CEmitter::AddVoice(CNoise* voice)
{
    for (CNoise*& entry : voices) {
        if (!entry || !entry->inUse) {
            entry = voice;
            return;
        }
    }
    voices.push_back(voice);
}

void CEmitter::RemoveVoice(CNoise* voice)
{
    for (CNoise*& entry : voices) {
        if (entry != voice) continue;
        entry = nullptr;
        voice->emitter = nullptr;
        return;
    }
}

void CEmitter::SetBus(AudioBus* newBus)
{
    bus = newBus;
    for (CNoise* voice : voices) {
        if (voice) alSourceSetBus(voice->Source(), newBus);
    }
}

CEmitter* Audio_EmitterAt(int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(g_Audio.emitters.size()) ? g_Audio.emitters[static_cast<size_t>(index)].get()
                                                                               : nullptr;
}

CEmitter* Audio_GetEmitter(int32_t index)
{
    CEmitter* e = Audio_EmitterAt(index);
    if (e && e->active) return e;
    Error_Report("Audio emitter with index %d does not exist!\n", index);
    return nullptr;
}

bool Audio_EmitterExists(int32_t index)
{
    if (g_Audio.noAudio) return false;
    const CEmitter* e = Audio_EmitterAt(index);
    return e && e->active;
}

int32_t Audio_CreateEmitter()
{
    if (!Audio_OptionOn()) return -1;
    std::vector<std::unique_ptr<CEmitter>>& table = g_Audio.emitters;
    size_t slot = 0;
    for (; slot < table.size(); ++slot) {
        if (!table[slot]) {
            table[slot] = std::make_unique<CEmitter>();
            break;
        }
        if (!table[slot]->active) {
            table[slot]->Reset();
            break;
        }
    }
    if (slot == table.size()) {
        table.resize(table.size() + 8);
        table[slot] = std::make_unique<CEmitter>();
    }
    table[slot]->active = true;
    return static_cast<int32_t>(slot);
}
