#pragma once
// Audio buses: the float sample buffer every bus mixes into, the script-visible bus (`AudioBus`,
// object kind 24: a bypass flag, a gain stage and eight effect slots), and the bus graph: one main
// bus (a collector root) and the buses scripts create, each feeding the main bus, which feeds the
// output. Voices reach a bus through their emitter (or play into the main bus).
//
// The mixer (audio/mixer.h) is the graph's one caller on the device's thread: it takes the bus
// lock ("Audio Mixer Mutex", in the audio record) before the AL context lock, prepares the
// buffers, mixes each source into its bus's buffer, and runs ProcessAll. Script-side graph
// changes (creation, slots, emitter attachment, bus removal, effect destruction) take the same
// lock; `bypass`, `gain` and effect parameters are single stores made without it.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/object.h"

class CEmitter;
class AudioEffect;
class AudioEffectStruct;

// Interleaved 32-bit float samples: sample (channel c, frame f) is Data()[c + f x channels].
class AudioBuffer {
public:
    virtual ~AudioBuffer() = default;
    // Raises both to at least 1, grows the storage when either exceeds what it was last allocated
    // for, and fills channels x frames samples with 0.
    void Resize(uint64_t channels, uint64_t frames);
    // 0, and nothing, outside the current dimensions.
    float Get(uint64_t channel, uint64_t frame) const;
    void Set(uint64_t channel, uint64_t frame, float value);

    float* Data() { return data_.data(); }
    uint64_t Channels() const { return channels_; }
    uint64_t Frames() const { return frames_; }

private:
    std::vector<float> data_;
    uint64_t capacityChannels_ = 0, capacityFrames_ = 0;
    uint64_t channels_ = 0, frames_ = 0;
};

constexpr int AUDIO_BUS_SLOTS = 8;

class AudioBus : public QZObjectBase {
public:
    // A collected script object with its three members (bypass, gain, effects).
    AudioBus();
    ~AudioBus() override;

    // Slot `index` (0..7; others ignored) takes the struct (or none) with a fresh instance of it;
    // the previous struct releases its instance. Takes the bus lock.
    void SetEffect(int index, AudioEffectStruct* effect);
    // Slots holding the struct become empty (the struct deletes the instances). Under the bus lock.
    void ForgetEffect(const AudioEffectStruct* effect);
    // The effects, then the gain stage, over the buffer (unless bypassed).
    void RunEffects(uint64_t channels, uint64_t frames);
    float Gain() const;
    void SetGain(float gain);

    bool Mark(uint32_t* markBits, int bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;

    AudioBuffer& Buffer() { return buffer; }

    struct Slot {
        AudioEffect* instance = nullptr;
        AudioEffectStruct* effect = nullptr;
    };
    bool bypass = false;
    std::unique_ptr<AudioEffect> gainStage;
    Slot slots[AUDIO_BUS_SLOTS];
    AudioBuffer buffer;
    std::vector<CEmitter*> emitters;  // attached emitters, no duplicates

private:
    void Detach();  // out of the graph (under the bus lock)
};

class AudioBusGraph {
public:
    // Makes the main bus, a collector root.
    AudioBusGraph();
    // The main bus leaves the roots; created buses are forgotten (the collector owns them).
    ~AudioBusGraph();
    AudioBusGraph(const AudioBusGraph&) = delete;
    AudioBusGraph& operator=(const AudioBusGraph&) = delete;

    AudioBus* MainBus() { return main_; }
    AudioBuffer& ScratchBuffer() { return scratch_; }
    // A new bus in the first empty slot of the bus array (audio_bus_create). Callers hold the lock.
    AudioBus* CreateBus();
    // The main bus: its emitters lose their bus and the graph its main bus. Another bus: its slot
    // empties and its emitters go onto the main bus. Callers hold the bus lock.
    void RemoveBus(AudioBus* bus);
    // Every slot of every bus holding the struct is emptied. Callers hold the bus lock.
    void ForgetEffect(const AudioEffectStruct* effect);
    // Created buses in array order (null for empty slots).
    const std::vector<AudioBus*>& Buses() const { return buses_; }

    // Sizes the scratch buffer to scratch channels x frames and every bus buffer to bus channels x
    // frames, all zeroed.
    void PrepareBuffers(uint64_t scratchChannels, uint64_t busChannels, uint64_t frames);
    // Runs every created bus (effects and gain unless bypassed or without emitters) into the main
    // bus, then the main bus into `out` (interleaved, channels x frames, added).
    void ProcessAll(float* out, uint64_t channels, uint64_t frames);

    // Moves an emitter onto a bus (nothing when either is null or it is there already): off its
    // old bus's list, onto the new one's, and CEmitter::SetBus. Callers hold the bus lock.
    void AttachEmitter(CEmitter* emitter, AudioBus* bus);
    void AttachEmitterToMain(CEmitter* emitter) { AttachEmitter(emitter, main_); }

private:
    AudioBus* main_ = nullptr;
    std::vector<AudioBus*> buses_;
    AudioBuffer scratch_;
};

// The main bus as a script object (audio_bus_main); null without a graph.
QZObjectBase* Audio_GetMainBusObject();
