// The null sound capture: no endpoint, so every open fails.
#include "platform/audio_device/audio_capture.h"

namespace {

// Lets callers use the capture interface with no sound input: the endpoint list is empty, and
// opening any name returns null with a reason, if the caller passed somewhere to put it.
class NullAudioCapture final : public AudioCapture {
public:
    AudioCaptureKind Kind() const override { return AudioCaptureKind::kNull; }
    std::vector<std::string> Endpoints() override { return {}; }
    std::unique_ptr<AudioCaptureStream> Open(const std::string&, const AudioCaptureFormat&, std::string* why) override
    {
        if (why) *why = "there is no capture endpoint";
        return nullptr;
    }
};

}  // namespace

std::unique_ptr<AudioCapture> AudioCapture_CreateNull() { return std::make_unique<NullAudioCapture>(); }
