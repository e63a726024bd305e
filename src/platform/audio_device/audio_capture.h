#pragma once
// Sound capture: the machine's recording endpoints (microphones, line inputs), listed by name and
// opened one at a time. An opened endpoint is a stream that hands packets of samples, in a format
// it tells once opened, to a packet routine of the audio layer.
//
// Three back ends stand behind this contract:
// - SDL2: the capture devices of SDL's audio driver; each stream asks for the format the audio
//   layer wants and SDL converts to it, so packets come in that format, on SDL's capture thread;
// - null: no endpoint (taken when SDL's audio cannot start); every open fails;
// - manual: endpoints a test declares, each with the format it gives whatever is asked for (the
//   closest match a real endpoint may offer); the test pushes packets, delivered on its own thread
//   inside the push.
//
// The capture and its streams belong to one thread (the audio layer's main thread); only the
// packet routine runs elsewhere. Streams must be closed before their capture goes. The platform
// knows nothing of the audio layer: it sees only the packet routine and its argument.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class AudioCaptureKind : int32_t { kSdl = 0, kNull = 1, kManual = 2 };

enum class AudioCaptureSample : int32_t {
    kInteger = 0,  // signed integers of `bits` bits
    kFloat = 1,    // IEEE floats of `bits` bits, -1 .. 1
};

struct AudioCaptureFormat {
    uint32_t frequency = 16000;  // frames per second
    int32_t channels = 1;
    int32_t bits = 32;  // per sample
    AudioCaptureSample sample = AudioCaptureSample::kFloat;

    uint32_t FrameBytes() const { return static_cast<uint32_t>(channels > 0 && bits > 0 ? channels * (bits / 8) : 0); }
};

// One packet: `frames` frames of the stream's format, channels interleaved, little-endian. A
// packet the endpoint marks as silent is to be read as zeros whatever its bytes hold.
struct AudioCapturePacket {
    const uint8_t* data = nullptr;  // frames x FrameBytes() bytes
    uint32_t frames = 0;
    bool silent = false;
};

using AudioCapturePacketFn = void (*)(void* user, const AudioCapturePacket& packet);

// An opened endpoint. Destroying it stops it first.
class AudioCaptureStream {
public:
    virtual ~AudioCaptureStream() = default;
    // The format of every packet.
    virtual const AudioCaptureFormat& Format() const = 0;
    // Starts handing packets to onPacket(user, ...); false when the stream cannot start.
    virtual bool Start(AudioCapturePacketFn onPacket, void* user) = 0;
    // Stops the packets; returns when no packet call is running and none will start.
    virtual void Stop() = 0;
};

class AudioCapture {
public:
    virtual ~AudioCapture() = default;
    virtual AudioCaptureKind Kind() const = 0;
    // The names of the endpoints that can capture now, in the system's order.
    virtual std::vector<std::string> Endpoints() = 0;
    // Opens the endpoint of that name, asking for `wanted`; null with `why` set when it cannot.
    virtual std::unique_ptr<AudioCaptureStream> Open(const std::string& name, const AudioCaptureFormat& wanted, std::string* why) = 0;
};

// SDL's capture devices; null with `why` set when SDL's audio cannot start.
std::unique_ptr<AudioCapture> AudioCapture_CreateSdl(std::string* why);
std::unique_ptr<AudioCapture> AudioCapture_CreateNull();

// The manual capture of tests.
class ManualAudioCapture final : public AudioCapture {
public:
    ManualAudioCapture();
    ~ManualAudioCapture() override;

    AudioCaptureKind Kind() const override { return AudioCaptureKind::kManual; }
    std::vector<std::string> Endpoints() override;
    std::unique_ptr<AudioCaptureStream> Open(const std::string& name, const AudioCaptureFormat& wanted, std::string* why) override;

    // Declares an endpoint whose streams give `format` whatever is asked for.
    void AddEndpoint(const std::string& name, const AudioCaptureFormat& format);
    // Hands one packet to the started stream of the endpoint, on the caller's thread; false when the
    // endpoint has no started stream.
    bool Push(const std::string& name, const void* data, uint32_t frames, bool silent = false);
    // Streams of the capture not yet destroyed.
    int32_t OpenStreams() const;

    struct Endpoint;

private:
    std::vector<std::unique_ptr<Endpoint>> endpoints_;
};
