// Opening the output device and the context, and the fall-back to the null output.
#include "audio/al_device.h"

#include <cstring>
#include <string>
#include <system_error>

#include "audio/audio_state.h"
#include "audio/mixer.h"
#include "audio/panning.h"
#include "core/console.h"
#include "core/thread.h"
#include "platform/audio_device/audio_device.h"

namespace {

// The output's render routine: one mixed block, then the sources move on by as much. It runs on
// the output's own thread, inside the sound library, which no exception may cross: a block that
// fails (out of memory) is silence, and the failure goes to the main loop's report.
void Render(void* user, void* out, uint32_t frames)
{
    ALCdevice* device = static_cast<ALCdevice*>(user);
    try {
        MixBlock(device, out, frames, true);
        AdvanceSources(device, frames);
    } catch (...) {
        const size_t frameBytes = static_cast<size_t>(AL_FormatBytes(device->format)) * static_cast<size_t>(AL_FormatChannels(device->format));
        std::memset(out, 0, frameBytes * frames);
        Thread_RecordCurrentFailure("the sound output");
    }
}

// Takes an opened output into the device: format, panning table, then its blocks start.
bool AttachOpened(ALCdevice* device, std::unique_ptr<AudioOutput> output, std::string* why)
{
    const AudioOutputFormat& f = output->Format();
    device->frequency = f.frequency;
    device->format = AL_FormatOfOutput(f.channels, f.sample == AudioSampleType::kFloat32);
    device->updateSize = f.blockFrames;
    BuildPanningTable(device);
    device->output = std::move(output);
    if (device->output->Start(Render, device)) return true;
    if (why) *why = "the output did not start";
    device->output.reset();
    return false;
}

bool Attach(ALCdevice* device, std::unique_ptr<AudioOutput> output, std::string* why)
{
    return output->Open(why) && AttachOpened(device, std::move(output), why);
}

// No output could be opened: the null output consumes the sources in real time, so sounds still
// advance, end and post their events. The fall-back is the whole answer to the failure: it leaves
// no AL error behind for the start-up's check to print.
void AttachNull(ALCdevice* device, const std::string& why)
{
    DebugConsole->Output("Audio output: %s\n", why.c_str());
    ReleaseConsole->Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
    Attach(device, AudioOutput_CreateNull(), nullptr);
}

}  // namespace

AL_OutputOpening::AL_OutputOpening() = default;

AL_OutputOpening::~AL_OutputOpening()
{
    if (thread.joinable()) thread.join();
}

void AL_OutputOpening::WaitSettled()
{
    std::unique_lock<std::mutex> hold(lock_);
    settledSignal_.wait(hold, [this] { return settled_; });
}

void AL_OutputOpening::Settle(bool isOpen, std::string reason)
{
    std::lock_guard<std::mutex> hold(lock_);
    opened = isOpen;
    why = std::move(reason);
    settled_ = true;
    settledSignal_.notify_all();
}

std::unique_ptr<AL_OutputOpening> AL_StartOpeningOutput(std::unique_ptr<AudioOutput> output)
{
    auto opening = std::make_unique<AL_OutputOpening>();
    opening->output = output ? std::move(output) : AudioOutput_CreateSdl();
    AL_OutputOpening* o = opening.get();
    const auto open = [o] {
        std::string why;
        const bool opened = o->output->Open(&why);
        if (opened) o->output->LeaveOpeningThread();  // the output is the main thread's once settled
        o->Settle(opened, std::move(why));
        if (opened) return;
        o->output->Stop();  // closes what the failed opening started, after the settle
        o->output->LeaveOpeningThread();
    };
    try {
        o->thread = std::thread(open);
    } catch (const std::system_error&) {
        open();  // no thread to be had: opened here and now
    }
    return opening;
}

ALCdevice::ALCdevice() = default;

ALCdevice::~ALCdevice()
{
    if (output) output->Stop();
}

int32_t AL_FormatOfOutput(int32_t channels, bool isFloat)
{
    if (isFloat) {
        switch (channels) {
            case 2: return AL_FORMAT_STEREO_FLOAT32;
            case 4: return AL_FORMAT_QUAD32;
            case 6: return AL_FORMAT_51CHN32;
            case 7: return AL_FORMAT_61CHN32;
            case 8: return AL_FORMAT_71CHN32;
            default: return AL_FORMAT_MONO_FLOAT32;
        }
    }
    switch (channels) {
        case 2: return AL_FORMAT_STEREO16;
        case 4: return AL_FORMAT_QUAD16;
        case 6: return AL_FORMAT_51CHN16;
        case 7: return AL_FORMAT_61CHN16;
        case 8: return AL_FORMAT_71CHN16;
        default: return AL_FORMAT_MONO16;
    }
}

ALCdevice* alOpenOutputDevice(std::unique_ptr<AudioOutput> output)
{
    ALCdevice* device = new ALCdevice();
    std::string why;
    if (!Attach(device, output ? std::move(output) : AudioOutput_CreateSdl(), &why)) AttachNull(device, why);
    return device;
}

ALCdevice* alOpenOutputDevice(AL_OutputOpening& opening)
{
    opening.WaitSettled();
    ALCdevice* device = new ALCdevice();
    std::string why = opening.why;
    // An output that did not open stays with the opening (its thread may still be closing it).
    if (!opening.opened || !AttachOpened(device, std::move(opening.output), &why)) AttachNull(device, why);
    return device;
}

void alCloseOutputDevice(ALCdevice* device) { delete device; }

bool alOpenAudio(std::unique_ptr<AudioOutput> output, AL_OutputOpening* opening)
{
    if (g_Audio.context) return false;
    ALCdevice* device = opening ? alOpenOutputDevice(*opening) : alOpenOutputDevice(std::move(output));
    AudioContext* context = alCreateContext(device);
    if (!context) {
        alCloseOutputDevice(device);
        return false;
    }
    alMakeContextCurrent(context);
    g_Audio.context = context;
    g_Audio.device = device;
    return true;
}
