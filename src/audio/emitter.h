#pragma once
// Emitters: script-managed sound positions whose voices take their position, velocity, falloff,
// gain, pitch, listener mask and bus. This file holds the record with its voice list and bus, and
// the emitter table's look-ups and creation; the emitter built-ins and setters come with the
// emitter issue.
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
