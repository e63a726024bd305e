#pragma once
// The records behind the AL-style interface: the context, its sources and buffers, and the output
// device with its speaker arrangement. Private to the audio layer: the calls of audio/al_api.h,
// the mixer and the panner use them, always under the context lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/al_api.h"
#include "core/mutex.h"

class AudioOutput;

// Gains of one source per output position (the nine speaker positions), then its doppler pitch
// factor: what the panner computes and the mixer keeps as the source's last gains.
struct SpatialResult {
    float gains[9] = {};
    float pitch = 0;
};

// The bits of every input of one spatialisation (panning.cpp).
using SpatialInputs = std::array<uint32_t, 40>;

// A source's last spatialisation (SpatialiseSourceAgain): its inputs and what it gave.
struct SpatialMemo {
    SpatialInputs inputs{};
    SpatialResult result;
    bool known = false;
};

struct ALBuffer {
    ALBuffer* queueNext = nullptr;  // links while the buffer sits in a source's queue
    ALBuffer* queuePrev = nullptr;
    bool queued = false;            // in some source's queue
    const uint8_t* data = nullptr;  // referenced, or owned when kOwnsData is set
    uint32_t size = 0;              // bytes
    int32_t format = 0;
    int32_t frequency = 0;
    uint32_t frameSize = 0;  // bytes per sample x channels
    uint32_t loopStart = 0;  // frames
    uint32_t loopEnd = 0;
    uint32_t length = 0;  // frames
    uint32_t flags = 0;
    uint32_t id = 0;
    std::string name;  // shown by the debug overlay

    static constexpr uint32_t kOwnsData = 1;
    ~ALBuffer();
};

struct ALSource {
    ALBuffer* queueHead = nullptr;
    ALBuffer* queueTail = nullptr;
    int32_t buffersQueued = 0;
    int32_t buffersProcessed = 0;
    uint32_t listenerMask = 1;
    uint32_t id = 0;
    int32_t state = AL_INITIAL;
    bool justStarted = false;
    bool unspatialised = false;
    bool inList = false;  // in the context's source list (false once deleted)
    SpatialResult lastGains;
    SpatialMemo spatialMemo;
    int64_t playTime = 0;  // microseconds of the layer clock
    int32_t startFrames = 0;
    float pitch = 1;
    float currentGain = 1, targetGain = 1;
    float coneOuterGain = 0;
    float minGain = 0, maxGain = 1;
    float coneInnerAngle = 360, coneOuterAngle = 360;
    float referenceDistance = 1, maxDistance = 3.4028235e38f, rolloffFactor = 1;
    float position[3] = {}, velocity[3] = {}, direction[3] = {};
    bool relative = false, looping = false;
    int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t samplePosition = 0;    // whole frames into the current buffer
    uint32_t positionFraction = 0;  // 14 fractional bits
    float dopplerFactor = 1;
    ALBuffer* buffer = nullptr;  // the current buffer
    int32_t sourceType = AL_UNDETERMINED;
    float dopplerPitch = 0;   // written by the mixer at each block
    AudioBus* bus = nullptr;  // none: the mixer gives it the main bus
};

struct AudioContext {
    int32_t error = 0;
    int32_t distanceModel = 0;
    float listenerPosition[3] = {0, 0, 0};
    float listenerVelocity[3] = {0, 0, 0};
    float listenerUp[3] = {0, 1, 0};
    float listenerAt[3] = {0, 0, -1};
    float listenerGain = 1;
    float dopplerFactor = 1;
    float dopplerVelocity = 1;
    float speedOfSound = 343.3f;
    uint32_t playListenerMask = 1;
    Mutex lock{"AL context"};
    std::vector<ALSource*> sources;                        // the source list, in creation order
    std::vector<ALSource*> freeSources;                    // deleted sources, most recent last
    std::vector<std::unique_ptr<ALSource>> sourceRecords;  // every record, by id - 1
    std::vector<std::unique_ptr<ALBuffer>> buffers;        // by id - 1; null once deleted
    ALCdevice* device = nullptr;

    ALSource* FindSource(uint32_t id) const
    {
        if (id == 0 || id > sourceRecords.size()) return nullptr;
        ALSource* s = sourceRecords[id - 1].get();
        return s->inList ? s : nullptr;
    }
    ALBuffer* FindBuffer(uint32_t id) const { return id == 0 || id > buffers.size() ? nullptr : buffers[id - 1].get(); }
};

// Speaker numbers: the columns of the panning table.
enum Speaker : int32_t {
    SPEAKER_FRONT_LEFT = 0,
    SPEAKER_FRONT_RIGHT = 1,
    SPEAKER_FRONT_CENTRE = 2,
    SPEAKER_LOW_FREQUENCY = 3,
    SPEAKER_BACK_LEFT = 4,
    SPEAKER_BACK_RIGHT = 5,
    SPEAKER_BACK_CENTRE = 6,
    SPEAKER_SIDE_LEFT = 7,
    SPEAKER_SIDE_RIGHT = 8,
};
constexpr int kPanTableSize = 512;

// The output device: its format, the speaker arrangement of that format, and the sound output
// that pulls blocks out of the mixer.
struct ALCdevice {
    int32_t format = AL_FORMAT_STEREO16;
    uint32_t frequency = 48000;
    uint32_t updateSize = 1600;  // frames per block of the null device
    uint32_t listenerMask = 1;
    int32_t gainChannels = 2;     // output positions that receive a gain
    int32_t channelList[9] = {};  // speaker of each output position
    float panning[kPanTableSize][9] = {};
    std::unique_ptr<AudioOutput> output;
    // The mixer's own lists, reused from block to block (the mixer thread's alone).
    std::vector<ALSource*> mixList;
    std::vector<uint32_t> finished;

    ALCdevice();
    ~ALCdevice();
};

// The layer's process-wide values (kept in the audio record, g_Audio.al): the current context, the
// last error, the clock, the tick time and the last mix time. The main and the mixer thread share
// them without a lock, hence atomic.
struct ALGlobals {
    std::atomic<AudioContext*> current{nullptr};
    std::atomic<int32_t> lastError{0};
    std::atomic<ALClock> clock{nullptr};
    std::atomic<int64_t> tickTime{0};
    std::atomic<int64_t> lastMixTime{0};
};
// Stores an error in the context and as the process-wide last error.
void AL_SetError(AudioContext* context, int32_t error);

// The current context for one call, its lock held for the call's life; null (and no lock) when
// there is none.
class ALContextCall {
public:
    ALContextCall() : ALContextCall(alGetCurrentContext()) {}
    explicit ALContextCall(AudioContext* context) : context_(context), lock_(context ? &context->lock : nullptr) {}
    AudioContext* operator->() const { return context_; }
    explicit operator bool() const { return context_ != nullptr; }
    AudioContext* get() const { return context_; }
    void Fail(int32_t error) const { AL_SetError(context_, error); }

private:
    AudioContext* context_;
    MutexLock lock_;
};
