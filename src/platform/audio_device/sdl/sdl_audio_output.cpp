// The SDL2 sound output: the machine's default output device, fed from SDL's callback thread.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/audio_device/audio_device.h"

namespace {

// SDL's audio subsystem where it started but no device opened. Stopping it then waits up to a
// tenth of a second for SDL's device watcher, on every start of a machine without a sound device,
// so the first such opening keeps its start of the subsystem for the rest of the process (as a
// machine with a device keeps it while the device is open) and later openings find it started. A
// change of the driver asked for (SDL_AUDIODRIVER) lets it go first, so the new driver is probed.
struct KeptSubsystem {
    std::mutex lock;
    bool held = false;
    std::string driver;  // SDL_AUDIODRIVER when it was kept
};
KeptSubsystem g_kept;

std::string WantedDriver()
{
    const char* d = std::getenv("SDL_AUDIODRIVER");
    return d ? d : "";
}

// The sound library under SDL's ALSA driver prints its own errors to standard error while SDL probes
// for a device (several lines on a machine without a sound card), which the player has no use for:
// SDL's own error text says why no device opened, and the caller reports it. The library is found
// the way SDL finds it and told to keep quiet before the first probe; without it nothing is done.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void QuietSoundLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = dlopen("libasound.so.2", RTLD_LAZY);  // stays loaded, as SDL keeps it
        if (!library) return;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"))) set(QuietAlsaErrors);
    });
}

// Channel counts the audio layer has a speaker arrangement for.
bool KnownChannelCount(int channels) { return channels == 1 || channels == 2 || channels == 4 || (channels >= 6 && channels <= 8); }

class SdlAudioOutput final : public AudioOutput {
public:
    ~SdlAudioOutput() override { Close(); }

    AudioOutputKind Kind() const override { return AudioOutputKind::kSdl; }

    bool Open(std::string* why) override
    {
        const std::string driver = WantedDriver();
        {
            std::lock_guard<std::mutex> hold(g_kept.lock);
            if (g_kept.held && g_kept.driver != driver) {
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
                g_kept.held = false;
            }
        }
        QuietSoundLibrary();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (why) *why = SDL_GetError();
            return false;
        }
        subsystem_ = true;
        // Float samples at the device's own rate and channel count; SDL converts anything else.
        // An arrangement the mixer does not know is opened again as stereo.
        device_ = OpenDevice(SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (device_ != 0 && !KnownChannelCount(have_.channels)) {
            SDL_CloseAudioDevice(device_);
            device_ = OpenDevice(SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        }
        if (device_ == 0) {
            if (why) *why = SDL_GetError();
            std::lock_guard<std::mutex> hold(g_kept.lock);
            if (!g_kept.held) {  // this start of the subsystem becomes the kept one
                g_kept.held = true;
                g_kept.driver = driver;
                subsystem_ = false;
            }
            return false;  // else Stop or the destructor lets this start go (the kept one stays)
        }
        format_.frequency = static_cast<uint32_t>(have_.freq);
        format_.channels = have_.channels;
        format_.sample = AudioSampleType::kFloat32;
        format_.blockFrames = have_.samples;
        return true;
    }

    const AudioOutputFormat& Format() const override { return format_; }

    bool Start(AudioRenderFn render, void* user) override
    {
        if (device_ == 0) return false;
        SDL_LockAudioDevice(device_);
        render_ = render;
        user_ = user;
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void Stop() override { Close(); }

    // SDL keeps its error text per thread and frees it only for threads it made itself.
    void LeaveOpeningThread() override { SDL_TLSCleanup(); }

private:
    SDL_AudioDeviceID OpenDevice(int allowedChanges)
    {
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = Callback;
        want.userdata = this;
        return SDL_OpenAudioDevice(nullptr, 0, &want, &have_, allowedChanges);
    }

    static void Callback(void* user, Uint8* stream, int length)
    {
        SdlAudioOutput* self = static_cast<SdlAudioOutput*>(user);
        const uint32_t frameBytes = self->format_.BlockBytes(1);
        if (self->render_) self->render_(self->user_, stream, static_cast<uint32_t>(length) / frameBytes);
        else SDL_memset(stream, 0, static_cast<size_t>(length));
    }

    // Closing the device waits for a callback in progress.
    void Close()
    {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
        if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }

    AudioOutputFormat format_;
    SDL_AudioSpec have_{};
    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    AudioRenderFn render_ = nullptr;
    void* user_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput_CreateSdl() { return std::make_unique<SdlAudioOutput>(); }
