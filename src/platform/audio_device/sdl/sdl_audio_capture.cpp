// The SDL2 sound capture: SDL's capture devices, each stream fed from SDL's capture thread.
#include <SDL2/SDL.h>

#include "platform/audio_device/audio_capture.h"

namespace {

// Frames per packet SDL hands over (32 ms at 16000 Hz).
constexpr Uint16 kPacketFrames = 512;

// One start of SDL's audio subsystem, let go with the holder (SDL counts the starts).
class SdlAudioStart {
public:
    SdlAudioStart() : started_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
    ~SdlAudioStart()
    {
        if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlAudioStart(const SdlAudioStart&) = delete;
    SdlAudioStart& operator=(const SdlAudioStart&) = delete;
    bool Started() const { return started_; }

private:
    bool started_;
};

SDL_AudioFormat SdlFormatOf(const AudioCaptureFormat& f)
{
    if (f.sample == AudioCaptureSample::kFloat) return AUDIO_F32LSB;
    switch (f.bits) {
        case 8: return AUDIO_S8;
        case 32: return AUDIO_S32LSB;
        default: return AUDIO_S16LSB;
    }
}

class SdlCaptureStream final : public AudioCaptureStream {
public:
    explicit SdlCaptureStream(const AudioCaptureFormat& format) : format_(format) {}
    ~SdlCaptureStream() override { Stop(); }

    // Opens the device paused, in the stream's format (SDL converts to it); false with `why` set.
    bool OpenDevice(const std::string& name, std::string* why)
    {
        SDL_AudioSpec want{}, have{};
        want.freq = static_cast<int>(format_.frequency);
        want.format = SdlFormatOf(format_);
        want.channels = static_cast<Uint8>(format_.channels);
        want.samples = kPacketFrames;
        want.callback = Callback;
        want.userdata = this;
        device_ = SDL_OpenAudioDevice(name.c_str(), 1, &want, &have, 0);
        if (device_ == 0 && why) *why = SDL_GetError();
        return device_ != 0;
    }

    const AudioCaptureFormat& Format() const override { return format_; }

    bool Start(AudioCapturePacketFn onPacket, void* user) override
    {
        if (device_ == 0) return false;
        SDL_LockAudioDevice(device_);
        onPacket_ = onPacket;
        user_ = user;
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    // Closing the device waits for a callback in progress.
    void Stop() override
    {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
    }

    static void Callback(void* user, Uint8* stream, int length)
    {
        SdlCaptureStream* self = static_cast<SdlCaptureStream*>(user);
        const uint32_t frameBytes = self->format_.FrameBytes();
        if (!self->onPacket_ || frameBytes == 0 || length <= 0) return;
        AudioCapturePacket packet;
        packet.data = stream;
        packet.frames = static_cast<uint32_t>(length) / frameBytes;
        self->onPacket_(self->user_, packet);
    }

private:
    SdlAudioStart audio_;  // the stream keeps SDL's audio up on its own while it lives
    SDL_AudioDeviceID device_ = 0;
    AudioCaptureFormat format_;
    AudioCapturePacketFn onPacket_ = nullptr;
    void* user_ = nullptr;
};

class SdlAudioCapture final : public AudioCapture {
public:
    bool Started() const { return audio_.Started(); }

    AudioCaptureKind Kind() const override { return AudioCaptureKind::kSdl; }

    std::vector<std::string> Endpoints() override
    {
        std::vector<std::string> names;
        const int count = SDL_GetNumAudioDevices(1);
        for (int i = 0; i < count; ++i) {
            if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
        }
        return names;
    }

    // SDL converts whatever the device records into the wanted format, so the stream gives exactly
    // that format.
    std::unique_ptr<AudioCaptureStream> Open(const std::string& name, const AudioCaptureFormat& wanted, std::string* why) override
    {
        AudioCaptureFormat format = wanted;
        if (format.sample == AudioCaptureSample::kFloat) format.bits = 32;
        else if (format.bits != 8 && format.bits != 32) format.bits = 16;
        if (format.channels < 1 || format.channels > 8) format.channels = 1;
        auto stream = std::make_unique<SdlCaptureStream>(format);
        if (!stream->OpenDevice(name, why)) return nullptr;
        return stream;
    }

private:
    SdlAudioStart audio_;
};

}  // namespace

std::unique_ptr<AudioCapture> AudioCapture_CreateSdl(std::string* why)
{
    auto capture = std::make_unique<SdlAudioCapture>();
    if (capture->Started()) return capture;
    if (why) *why = SDL_GetError();
    return nullptr;
}
