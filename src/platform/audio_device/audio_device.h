#pragma once
// Sound output: the thread or callback that pulls mixed blocks out of the audio layer and hands
// them to the system. The audio layer gives a render routine; the output calls it with a buffer of
// `frames` frames in the output's format (interleaved channels) and plays what it wrote.
//
// Three back ends stand behind this contract:
// - SDL2: the default output device of the machine; SDL's callback thread calls the render routine
//   at the device's rate, in float samples;
// - null: a timer thread that calls the render routine in real time, 1600 frames of 48000 Hz
//   stereo 16-bit at a time, and drops what it wrote (taken when no output can be opened);
// - manual: nothing runs on its own; a test calls Pump for each block, on its own thread, and can
//   keep what was mixed in a WAV file.
//
// Open once, Start once, Stop once; Stop returns when no render call is running and none will start.
// Open may run on a thread of its own (then followed there by LeaveOpeningThread); the calls after
// it come from one other thread, after that thread ended.
// The platform knows nothing of the audio layer: it sees only the render routine and its argument.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class AudioOutputKind : int32_t { kSdl = 0, kNull = 1, kManual = 2 };

enum class AudioSampleType : int32_t {
    kInt16 = 0,    // signed 16-bit
    kFloat32 = 1,  // 32-bit float, -1 .. 1
};

struct AudioOutputFormat {
    uint32_t frequency = 48000;  // frames per second
    int32_t channels = 2;        // 1 to 8
    AudioSampleType sample = AudioSampleType::kInt16;
    uint32_t blockFrames = 1600;  // frames per render call (the SDL device's is its buffer size)

    int32_t BytesPerSample() const { return sample == AudioSampleType::kFloat32 ? 4 : 2; }
    uint32_t BlockBytes(uint32_t frames) const { return frames * static_cast<uint32_t>(channels * BytesPerSample()); }
};

// Fills `frames` frames of the output's format at `out`.
using AudioRenderFn = void (*)(void* user, void* out, uint32_t frames);

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual AudioOutputKind Kind() const = 0;
    // Opens the output; false with `why` set when it cannot. The format is known afterwards.
    virtual bool Open(std::string* why) = 0;
    virtual const AudioOutputFormat& Format() const = 0;
    // Starts calling render(user, ...); false when the output cannot start.
    virtual bool Start(AudioRenderFn render, void* user) = 0;
    // Stops the calls; waits for a call in progress.
    virtual void Stop() = 0;
    // Called last on a thread that only opened the output (the output is then used from another
    // thread): lets go of what the output's library keeps for that thread.
    virtual void LeaveOpeningThread() {}
};

std::unique_ptr<AudioOutput> AudioOutput_CreateSdl();
std::unique_ptr<AudioOutput> AudioOutput_CreateNull();

// The manual output of tests. The render routine runs only inside Pump, on the caller's thread.
class ManualAudioOutput : public AudioOutput {
public:
    explicit ManualAudioOutput(const AudioOutputFormat& format = AudioOutputFormat{});
    ~ManualAudioOutput() override;

    AudioOutputKind Kind() const override { return AudioOutputKind::kManual; }
    bool Open(std::string* why) override;
    const AudioOutputFormat& Format() const override { return format_; }
    bool Start(AudioRenderFn render, void* user) override;
    void Stop() override;

    // Renders one block of `frames` frames (the format's block size when 0) and returns its bytes;
    // silence when the output is not started. The block stays valid until the next Pump.
    const std::vector<uint8_t>& Pump(uint32_t frames = 0);
    // The block as numbers (-1 .. 1 for float; -32768 .. 32767 for 16-bit), interleaved.
    std::vector<float> PumpSamples(uint32_t frames = 0);
    // Frames rendered so far.
    uint64_t FramesRendered() const { return framesRendered_; }

    // From now on every pumped block is appended to a WAV file at `path` (PCM 16-bit or IEEE
    // float, as the format); the header is completed by FinishWav or the destructor. False when
    // the file cannot be written.
    bool StartWav(const std::string& path);
    void FinishWav();

private:
    AudioOutputFormat format_;
    AudioRenderFn render_ = nullptr;
    void* user_ = nullptr;
    std::vector<uint8_t> block_;
    uint64_t framesRendered_ = 0;
    struct WavFile;
    std::unique_ptr<WavFile> wav_;
};
