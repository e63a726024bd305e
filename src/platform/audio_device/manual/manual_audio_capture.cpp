// The manual sound capture of tests: declared endpoints, packets pushed by the test.
#include <algorithm>

#include "platform/audio_device/audio_capture.h"

namespace {
// Stands in for sound capture in tests: a test declares endpoints, code opens them by name, and
// the test pushes packets into whichever stream is open. Endpoint and stream point at each other;
// the stream registers itself on construction and clears that link on destruction, so one stream
// at a time can hold an endpoint. Push runs the packet routine directly on the caller's thread,
// and delivers only between the stream's Start and Stop.
class ManualCaptureStream;
}  // namespace

struct ManualAudioCapture::Endpoint {
    std::string name;
    AudioCaptureFormat format;
    ManualCaptureStream* stream = nullptr;  // the open one, started or not
};

namespace {

class ManualCaptureStream final : public AudioCaptureStream {
public:
    // The endpoint pointer is not owned, and the destructor writes through it, so a stream must be
    // destroyed before the ManualAudioCapture that made it.
    explicit ManualCaptureStream(ManualAudioCapture::Endpoint* endpoint) : endpoint_(endpoint) { endpoint_->stream = this; }
    ~ManualCaptureStream() override { endpoint_->stream = nullptr; }

    const AudioCaptureFormat& Format() const override { return endpoint_->format; }
    bool Start(AudioCapturePacketFn onPacket, void* user) override
    {
        onPacket_ = onPacket;
        user_ = user;
        return true;
    }
    void Stop() override
    {
        onPacket_ = nullptr;
        user_ = nullptr;
    }

    bool Deliver(const void* data, uint32_t frames, bool silent)
    {
        // Open but not started, or stopped again: the packet is dropped and the test sees false
        // from Push.
        if (!onPacket_) return false;
        AudioCapturePacket packet;
        packet.data = static_cast<const uint8_t*>(data);
        packet.frames = frames;
        packet.silent = silent;
        onPacket_(user_, packet);
        return true;
    }

private:
    ManualAudioCapture::Endpoint* endpoint_;
    AudioCapturePacketFn onPacket_ = nullptr;
    void* user_ = nullptr;
};

}  // namespace

ManualAudioCapture::ManualAudioCapture() = default;
ManualAudioCapture::~ManualAudioCapture() = default;

std::vector<std::string> ManualAudioCapture::Endpoints()
{
    std::vector<std::string> names;
    for (const std::unique_ptr<Endpoint>& e : endpoints_) names.push_back(e->name);
    return names;
}

// The wanted format is ignored; the stream reports the one declared in AddEndpoint. The first
// endpoint with the name decides the outcome, so names should be unique.
std::unique_ptr<AudioCaptureStream> ManualAudioCapture::Open(const std::string& name, const AudioCaptureFormat&, std::string* why)
{
    for (const std::unique_ptr<Endpoint>& e : endpoints_) {
        if (e->name != name) continue;
        if (e->stream) {
            if (why) *why = "the endpoint is already open";
            return nullptr;
        }
        return std::make_unique<ManualCaptureStream>(e.get());
    }
    if (why) *why = "no endpoint named " + name;
    return nullptr;
}

void ManualAudioCapture::AddEndpoint(const std::string& name, const AudioCaptureFormat& format)
{
    // Each endpoint has its own allocation, so streams' pointers to it stay valid when endpoints_
    // grows.
    auto e = std::make_unique<Endpoint>();
    e->name = name;
    e->format = format;
    endpoints_.push_back(std::move(e));
}

bool ManualAudioCapture::Push(const std::string& name, const void* data, uint32_t frames, bool silent)
{
    for (const std::unique_ptr<Endpoint>& e : endpoints_) {
        if (e->name == name && e->stream) return e->stream->Deliver(data, frames, silent);
    }
    return false;
}

int32_t ManualAudioCapture::OpenStreams() const
{
    // Counts streams that exist, started or not; it drops back once their owners destroy them.
    return static_cast<int32_t>(std::count_if(endpoints_.begin(), endpoints_.end(), [](const std::unique_ptr<Endpoint>& e) { return e->stream; }));
}
