#pragma once
// Emitters: script-managed sound positions whose voices take their position, velocity, falloff,
// gain, pitch, listener mask and bus. This file holds the record with its voice list and bus, the
// emitter table, the emitter operations behind the audio_emitter_* built-ins, and the falloff
// model. Setters and getters on a missing or inactive emitter report "Audio emitter with index %d
// does not exist!\n" (a script error) and do nothing or give their default.
//
// The table never shrinks while audio runs: freeing an emitter only clears `active`, and creation
// reuses inactive records first. An emitter index is its table index.
#include <cstdint>
#include <vector>

class CNoise;
struct AudioBus;

class CEmitter {
public:
    // The construction values below, attached to the main bus.
    CEmitter();
    // Leaves its bus's emitter list.
    ~CEmitter();
    CEmitter(const CEmitter&) = delete;
    CEmitter& operator=(const CEmitter&) = delete;

    // Back to the construction values: the voice list emptied, attached to the main bus.
    void Reset();
    // Stores the voice in the first entry that is empty or holds a voice no longer in use; else
    // appends it.
    void AddVoice(CNoise* voice);
    // Empties the voice's entry and clears the voice's emitter (nothing when it is not listed).
    void RemoveVoice(CNoise* voice);
    // Stores the bus and points the AL source of every listed voice at it.
    void SetBus(AudioBus* bus);

    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    bool active = false;
    float falloffRef = 100;
    float falloffMax = 100000;
    float falloffFactor = 1;
    float gain = 1;
    float pitch = 1;
    int32_t listenerMask = 1;     // the default listener mask at construction or reset
    std::vector<CNoise*> voices;  // not owned; entries may be empty
    AudioBus* bus = nullptr;

private:
    void SetDefaults();
};

// The table entry of an index, active or not; null outside the table.
CEmitter* Audio_EmitterAt(int32_t index);
// The entry when it exists and is active; otherwise reports "Audio emitter with index %d does not
// exist!\n" (a script error) and gives null.
CEmitter* Audio_GetEmitter(int32_t index);
// False with -noaudio; true for an existing active entry. Never reports.
bool Audio_EmitterExists(int32_t index);
// -1 while the audio option is off. The first inactive emitter, reset, or the first empty slot, or
// a new one in the first of 8 new slots; made active; its index.
int32_t Audio_CreateEmitter();
// Nothing with the audio option off; reports a missing emitter. Deferred stop of every live voice
// of its list, back onto the main bus, inactive.
void Audio_FreeEmitter(int32_t index);
void Audio_SetEmitterPosition(int32_t index, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t index, float vx, float vy, float vz);
// 0 with the audio option off or for a missing emitter.
bool Audio_GetEmitterPosition(int32_t index, float out[3]);
bool Audio_GetEmitterVelocity(int32_t index, float out[3]);
// Stored and pushed into the sources of its live voices.
void Audio_SetEmitterFalloff(int32_t index, float ref, float max, float factor);
// max(gain, 0); its live voices take their new effective gain.
void Audio_SetEmitterGain(int32_t index, float gain);
// Nothing for a negative pitch; its live voices take their new effective pitch.
void Audio_SetEmitterPitch(int32_t index, float pitch);
void Audio_SetEmitterListenerMask(int32_t index, int32_t mask);
// The indices of the active emitters on a bus, in table order.
std::vector<int32_t> Audio_GetBusEmitters(const AudioBus* bus);
// Every active emitter on the bus back onto the main bus (nothing for the main bus itself).
void Audio_ClearBusEmitters(AudioBus* bus);
// Occupied slots; the highest occupied index (-1 none) and the table's length.
int32_t Audio_CountEmitters(int32_t* maxIndex, int32_t* allocated);

// Falloff models 0..8 map onto AL_NONE and the eight AL distance models.
// Stores the number; sets the context's model for a known one, else says so.
void Audio_SetFalloffModel(int32_t model);
// The AL model of the stored number; -1 (no attenuation) after a message for an unknown one.
int32_t Audio_GetFalloffDistanceModel();
