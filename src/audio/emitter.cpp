// Emitters: the record, its voice list and bus, and the emitter table's look-ups and creation.
#include "audio/emitter.h"

#include <algorithm>
#include <memory>

#include "audio/al_api.h"
#include "audio/audio.h"
#include "audio/audio_state.h"
#include "core/console.h"
#include "script/error.h"

namespace {

void AttachToMainBus(CEmitter* emitter)
{
    AudioBusLock lock;
    if (g_Audio.busGraph) g_Audio.busGraph->AttachEmitterToMain(emitter);
}

// In use, not stopping, with a source.
bool Live(const CNoise* v) { return v && v->inUse && v->stopCountdown == 0 && v->sourceIndex >= 0; }

// Walks the list in place, so fn must not append to voices: a push_back could reallocate the
// vector under the loop.
template <class Fn>
void ForLiveVoices(CEmitter* e, Fn&& fn)
{
    for (CNoise* v : e->voices) {
        if (Live(v)) fn(v);
    }
}

// The emitter for a setter: null (after the report) when missing, or with the audio option off.
CEmitter* SetterTarget(int32_t index) { return Audio_OptionOn() ? Audio_GetEmitter(index) : nullptr; }

// Indexed by the script's model number, so the order is fixed: 2 selects
// AL_INVERSE_DISTANCE_CLAMPED, 8 the last entry.
constexpr int32_t kFalloffModels[] = {AL_NONE,
                                      AL_INVERSE_DISTANCE,
                                      AL_INVERSE_DISTANCE_CLAMPED,
                                      AL_LINEAR_DISTANCE,
                                      AL_LINEAR_DISTANCE_CLAMPED,
                                      AL_EXPONENT_DISTANCE,
                                      AL_EXPONENT_DISTANCE_CLAMPED,
                                      AL_INVERSE_DISTANCE_FADED,
                                      AL_EXPONENT_DISTANCE_FADED};

}  // namespace

CEmitter::CEmitter()
{
    SetDefaults();
    AttachToMainBus(this);
}

CEmitter::~CEmitter()
{
    // The bus keeps raw pointers to its emitters, so this one has to leave the list, under the
    // lock, before its memory goes.
    AudioBusLock lock;
    if (!bus) return;
    auto it = std::find(bus->emitters.begin(), bus->emitters.end(), this);
    if (it != bus->emitters.end()) bus->emitters.erase(it);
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

// Reusing entries keeps the list from growing with every sound: with {A, null, B} and A still in
// use, a new voice takes entry 1, and only a list full of voices in use gets longer.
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
        // The entry is nulled, not erased, so the other entries keep their places and a loop over
        // the list stays valid; readers therefore have to test for null.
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
    // Takes the lowest slot that is empty or inactive, so the index of a freed emitter can come
    // back for a new one.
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
        // With 8 slots all active the loop ends at slot 8; the table grows to 16, slot 8 gets the
        // record and 9 to 15 stay null for later calls.
        table.resize(table.size() + 8);
        table[slot] = std::make_unique<CEmitter>();
    }
    table[slot]->active = true;
    return static_cast<int32_t>(slot);
}

void Audio_FreeEmitter(int32_t index)
{
    CEmitter* e = SetterTarget(index);
    if (!e) return;
    // Copied: a stop may take a voice off the list.
    const std::vector<CNoise*> voices = e->voices;
    for (CNoise* v : voices) {
        if (Live(v)) Audio_StopSound(v->voiceId);
    }
    // Back on the main bus before going inactive, because Audio_ClearBusEmitters skips inactive
    // records and would not move it later.
    AttachToMainBus(e);
    e->active = false;
}

void Audio_SetEmitterPosition(int32_t index, float x, float y, float z)
{
    if (CEmitter* e = SetterTarget(index)) e->x = x, e->y = y, e->z = z;
}

void Audio_SetEmitterVelocity(int32_t index, float vx, float vy, float vz)
{
    if (CEmitter* e = SetterTarget(index)) e->vx = vx, e->vy = vy, e->vz = vz;
}

bool Audio_GetEmitterPosition(int32_t index, float out[3])
{
    out[0] = out[1] = out[2] = 0;
    const CEmitter* e = SetterTarget(index);
    if (!e) return false;
    out[0] = e->x, out[1] = e->y, out[2] = e->z;
    return true;
}

bool Audio_GetEmitterVelocity(int32_t index, float out[3])
{
    out[0] = out[1] = out[2] = 0;
    const CEmitter* e = SetterTarget(index);
    if (!e) return false;
    out[0] = e->vx, out[1] = e->vy, out[2] = e->vz;
    return true;
}

void Audio_SetEmitterFalloff(int32_t index, float ref, float max, float factor)
{
    CEmitter* e = SetterTarget(index);
    if (!e) return;
    e->falloffRef = ref, e->falloffMax = max, e->falloffFactor = factor;
    ForLiveVoices(e, [&](CNoise* v) {
        alSourcef(v->Source(), AL_REFERENCE_DISTANCE, ref);
        alSourcef(v->Source(), AL_MAX_DISTANCE, max);
        alSourcef(v->Source(), AL_ROLLOFF_FACTOR, factor);
    });
}

void Audio_SetEmitterGain(int32_t index, float gain)
{
    CEmitter* e = SetterTarget(index);
    if (!e) return;
    // Negative gain becomes 0, as does NaN, since the comparison is then false; -0.5 is stored as
    // 0.
    e->gain = gain > 0 ? gain : 0.0f;
    ForLiveVoices(e, [](CNoise* v) { alSourcef(v->Source(), AL_GAIN, v->GetEffectiveGain()); });
}

void Audio_SetEmitterPitch(int32_t index, float pitch)
{
    // A negative pitch returns before the look-up, so it reports no missing emitter.
    if (!Audio_OptionOn() || pitch < 0) return;
    CEmitter* e = Audio_GetEmitter(index);
    if (!e) return;
    e->pitch = pitch;
    ForLiveVoices(e, [](CNoise* v) { alSourcef(v->Source(), AL_PITCH, v->GetEffectivePitch()); });
}

void Audio_SetEmitterListenerMask(int32_t index, int32_t mask)
{
    CEmitter* e = SetterTarget(index);
    if (!e) return;
    e->listenerMask = mask;
    ForLiveVoices(e, [mask](CNoise* v) {
        v->listenerMask = mask;
        alSourceSetListenerMask(v->Source(), static_cast<uint32_t>(mask));
    });
}

std::vector<int32_t> Audio_GetBusEmitters(const AudioBus* bus)
{
    std::vector<int32_t> out;
    // Without this test a null bus would match active emitters that have no bus.
    if (!bus) return out;
    for (size_t i = 0; i < g_Audio.emitters.size(); ++i) {
        const CEmitter* e = g_Audio.emitters[i].get();
        if (e && e->active && e->bus == bus) out.push_back(static_cast<int32_t>(i));
    }
    return out;
}

void Audio_ClearBusEmitters(AudioBus* bus)
{
    AudioBusLock lock;
    AudioBusGraph* graph = g_Audio.busGraph.get();
    if (!graph || !bus || bus == graph->MainBus()) return;
    for (const std::unique_ptr<CEmitter>& e : g_Audio.emitters) {
        // The lock is already held, so the graph is called directly and not through
        // AttachToMainBus, which would take it again.
        if (e && e->active && e->bus == bus) graph->AttachEmitterToMain(e.get());
    }
}

// Inactive records count as well: with slots 0 to 8 filled in a table of 16, the result is 9,
// maxIndex 8 and allocated 16.
int32_t Audio_CountEmitters(int32_t* maxIndex, int32_t* allocated)
{
    int32_t count = 0, highest = -1;
    for (size_t i = 0; i < g_Audio.emitters.size(); ++i) {
        if (!g_Audio.emitters[i]) continue;
        ++count;
        highest = static_cast<int32_t>(i);
    }
    if (maxIndex) *maxIndex = highest;
    if (allocated) *allocated = static_cast<int32_t>(g_Audio.emitters.size());
    return count;
}

void Audio_SetFalloffModel(int32_t model)
{
    if (g_Audio.noAudio) return;
    // Stored before the range check, so after a call with 9 AL keeps its former model while
    // Audio_GetFalloffDistanceModel gives -1.
    g_Audio.falloffModel = model;
    if (model >= 0 && model <= 8) alDistanceModel(kFalloffModels[model]);
    else OutputConsole->Output("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_GetFalloffDistanceModel()
{
    const int32_t model = g_Audio.falloffModel;
    if (model >= 0 && model <= 8) return kFalloffModels[model];
    OutputConsole->Output("Audio falloff is an unknown model\n");
    return -1;
}
