#pragma once
// Audio buses, least form: the float sample buffer every bus mixes into, the main bus, and the
// bus graph's side of a mixing block (prepare the buffers, run the buses into the output). The
// mixer (audio/mixer.h) is its one caller on the device's thread.
//
// Least form until the bus issue lands: there is only the main bus, with its gain and bypass flag
// and no effect slots; buses are not yet script objects (audio_bus_main stays unset), and no
// created buses exist. The records, the lock and the mixer-facing calls keep the shape the full
// graph needs.
//
// Locking: the bus lock ("Audio Mixer Mutex", in the audio record) guards the graph and its
// buffers; the mixer takes it before the AL context lock.
#include <cstdint>
#include <memory>
#include <vector>

class CEmitter;

// Interleaved 32-bit float samples: sample (channel c, frame f) is Data()[c + f x channels].
class AudioBuffer {
public:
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

struct AudioBus {
    bool bypass = false;
    float gain = 1;  // the gain stage
    AudioBuffer buffer;
    std::vector<CEmitter*> emitters;  // attached emitters, no duplicates

    AudioBuffer& Buffer() { return buffer; }
};

class AudioBusGraph {
public:
    AudioBusGraph();
    AudioBusGraph(const AudioBusGraph&) = delete;
    AudioBusGraph& operator=(const AudioBusGraph&) = delete;

    AudioBus* MainBus() { return main_.get(); }
    AudioBuffer& ScratchBuffer() { return scratch_; }

    // Sizes the scratch buffer to scratch channels x frames and every bus buffer to bus channels x
    // frames, all zeroed.
    void PrepareBuffers(uint64_t scratchChannels, uint64_t busChannels, uint64_t frames);
    // Runs every bus (gain stage unless bypassed) and adds the main bus into `out` (interleaved,
    // channels x frames).
    void ProcessAll(float* out, uint64_t channels, uint64_t frames);

    // Moves an emitter onto a bus (nothing when either is null or it is there already): off its
    // old bus's list, onto the new one's, and CEmitter::SetBus. Callers hold the bus lock.
    void AttachEmitter(CEmitter* emitter, AudioBus* bus);
    void AttachEmitterToMain(CEmitter* emitter) { AttachEmitter(emitter, main_.get()); }

private:
    std::unique_ptr<AudioBus> main_;
    AudioBuffer scratch_;
};
