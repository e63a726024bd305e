// Capture devices of the AL layer: the endpoint list, opening, the packet path into the sample
// ring, and reading the ring.
#include "audio/al_capture.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "audio/audio_state.h"
#include "audio/capture_ring.h"
#include "core/console.h"
#include "core/ring_buffer.h"
#include "platform/audio_device/audio_capture.h"

namespace {

// Samples the ring of a device holds.
constexpr uint32_t kRingSamples = 32000;

// Keeps the back end it makes in g_Audio, so later calls return the same object until
// AL_ReleaseCapture resets it. An override is moved out when it is taken, so it serves one back
// end only: after a release, the next call goes to SDL unless a new override was given.
AudioCapture& Capture()
{
    AudioState& a = g_Audio;
    if (!a.capture) a.capture = std::move(a.captureOverride);
    if (!a.capture) {
        std::string why;
        a.capture = AudioCapture_CreateSdl(&why);
        if (!a.capture) {
            DebugConsole->Output("Audio capture: %s\n", why.c_str());
            a.capture = AudioCapture_CreateNull();
        }
    }
    return *a.capture;
}

// Rebuilds the list block from the back end's endpoints.
void BuildList()
{
    std::vector<char>& list = g_Audio.captureList;
    // The names are copied below without their 0 byte; this fill supplies it. It also wipes the
    // previous list, so text behind a pointer that alcGetString returned earlier changes here.
    list.assign(kCaptureListBytes + 1, 0);  // one more 0 byte: a full block still ends in an empty name
    const std::vector<std::string> names = Capture().Endpoints();
    size_t offset = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // Cuts a very long name to 1023 bytes, so that it still fits an empty block together with
        // its 0 byte.
        const size_t length = std::min<size_t>(names[i].size(), kCaptureListBytes - 1);
        // The 0 byte must fit too. At offset 1000 a name of 23 bytes is taken (1023 < 1024) and
        // one of 24 is not. The names already copied stay listed, and the later ones are dropped
        // even if they are shorter.
        if (offset + length >= kCaptureListBytes) {
            OutputConsole->Output("out of space for device string %d\n", static_cast<int>(i));
            return;
        }
        std::memcpy(list.data() + offset, names[i].data(), length);
        offset += length + 1;
    }
}

}  // namespace

struct ALCcaptureDevice {
    std::unique_ptr<AudioCaptureStream> stream;
    AudioCaptureFormat format;
    // In bytes, two for each 16-bit sample: 64000 bytes, or two seconds at 16000 Hz.
    RingBuffer ring{uint64_t{kRingSamples} * 2};
    std::atomic<bool> capturing{false};  // written by the main thread, read by the stream's

    static void OnPacket(void* user, const AudioCapturePacket& packet)
    {
        ALCcaptureDevice* d = static_cast<ALCcaptureDevice*>(user);
        // The packet is written either way, as zeros while capture is stopped. Relaxed order is
        // enough because the flag guards no other data; a change simply shows from a later packet
        // on.
        const bool zeros = packet.silent || !d->capturing.load(std::memory_order_relaxed);
        AudioCapture_WritePacket(d->ring, d->format, packet.data, packet.frames, zeros);
    }
};

const char* alcGetString(ALCcaptureDevice* device, int32_t param)
{
    switch (param) {
        case ALC_CAPTURE_DEVICE_SPECIFIER:
            if (device) {
                OutputConsole->Output("QZOpenAl alcGetString currently does not support getting the name of a device\n");
                return nullptr;
            }
            BuildList();
            // Points into g_Audio.captureList, so the text holds only until the next rebuild or
            // AL_ReleaseCapture.
            return g_Audio.captureList.data();
        case ALC_DEVICE_SPECIFIER: return device ? "QZOpenAL Device" : nullptr;
        default: OutputConsole->Output("QZOpenAl alcGetIntegerv currently does not support parameter %d\n", param); return nullptr;
    }
}

void alcGetIntegerv(ALCcaptureDevice* device, int32_t param, int32_t size, int32_t* out)
{
    if (param != ALC_CAPTURE_SAMPLES) {
        OutputConsole->Output("QZOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
        return;
    }
    if (device && out && size > 0) *out = AudioCapture_AvailableSamples(device->ring);
}

ALCcaptureDevice* alcCaptureOpenDevice(const char* name, uint32_t, int32_t, int32_t)
{
    const std::string wanted = name ? name : "";
    bool listed = false;
    // Steps over each name and its 0 byte until the empty name. The list is not built here: until
    // alcGetString has been asked for it, no name is found.
    for (const char* p = g_Audio.captureList.empty() ? "" : g_Audio.captureList.data(); *p; p += std::strlen(p) + 1) {
        if (wanted == p) listed = true;
    }
    if (!listed) {
        OutputConsole->Output("could not find device %s\n", wanted.c_str());
        return nullptr;
    }
    auto device = std::make_unique<ALCcaptureDevice>();
    AudioCaptureFormat format;  // 16000 Hz mono float
    format.frequency = kCaptureRate;
    std::string why;
    device->stream = Capture().Open(wanted, format, &why);
    if (!device->stream) {
        OutputConsole->Output("Audio capture: %s\n", why.c_str());
        return nullptr;
    }
    // Stored before Start, because OnPacket reads it on the stream's thread as soon as packets
    // arrive. It is the stream's own format, which the ring writer needs to convert from.
    device->format = device->stream->Format();
    if (!device->stream->Start(ALCcaptureDevice::OnPacket, device.get())) {
        OutputConsole->Output("Audio capture: the endpoint %s did not start\n", wanted.c_str());
        return nullptr;
    }
    // From here the caller owns the device and gives it back through alcCaptureCloseDevice. On the
    // failing paths above, the unique_ptr deletes it.
    return device.release();
}

void alcCaptureStart(ALCcaptureDevice* device)
{
    // The stream has been running since the open, so only the flag changes. Samples already in the
    // ring are not cleared.
    if (device) device->capturing.store(true, std::memory_order_relaxed);
}

void alcCaptureStop(ALCcaptureDevice* device)
{
    if (device) device->capturing.store(false, std::memory_order_relaxed);
}

void alcCaptureSamples(ALCcaptureDevice* device, void* buffer, int32_t samples)
{
    if (device && buffer) AudioCapture_ReadSamples(device->ring, buffer, samples);
}

bool alcCaptureCloseDevice(ALCcaptureDevice* device)
{
    if (!device) return true;
    alcCaptureStop(device);
    // Must come before the delete: OnPacket uses the device's ring, format and flag.
    device->stream->Stop();  // no packet runs after this
    delete device;
    return true;
}

void AL_ReleaseCapture()
{
    g_Audio.capture.reset();
    // With the list gone, no device can be opened until alcGetString builds it again.
    g_Audio.captureList.clear();
}
