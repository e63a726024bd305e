// Audio recording: the recording-device list, the recorder table, starting and stopping, and the
// tick's capture drain.
#include "audio/audio_recording.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/al_api.h"
#include "audio/al_capture.h"
#include "audio/audio.h"
#include "audio/audio_state.h"
#include "core/console.h"
#include "data/async_events.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_native.h"

namespace {

// Keeps recorders in a table whose slot number is the script's handle. Starting finds or opens a
// capture device by name, the drain turns its waiting samples into buffers and events, and
// stopping closes the device and leaves a null slot for reuse. The device list must be refreshed
// first, since a start or an info query looks its device up there.
constexpr int32_t ASYNC_AUDIO_RECORDING = 73;
constexpr int32_t kRecordRate = 16000;
// The capture buffer holds 32000 / 16000 = 2 seconds, well above the tenth of a second after which
// the drain empties it.
constexpr int32_t kRecordBufferSamples = 32000;

// The name of a listed recording device; null, with `outside` printed for a device below 0 or
// past the end of the list and `missing` for one just past it.
const std::string* DeviceName(int32_t device, const char* outside, const char* missing)
{
    const int32_t count = static_cast<int32_t>(g_Audio.recordingDevices.size());
    // With two devices listed, 0 and 1 are valid, 2 gets the `missing` text, and -1 or 3 the
    // `outside` text. With an empty list, device 0 counts as missing.
    if (device < 0 || device > count) {
        OutputConsole->Output(outside, device);
        return nullptr;
    }
    if (device == count) {
        OutputConsole->Output(missing, device);
        return nullptr;
    }
    return &g_Audio.recordingDevices[static_cast<size_t>(device)];
}

SRecordingInfo* RecorderAt(int32_t index)
{
    std::vector<std::unique_ptr<SRecordingInfo>>& table = g_Audio.recorders;
    return index >= 0 && index < static_cast<int32_t>(table.size()) ? table[static_cast<size_t>(index)].get() : nullptr;
}

}  // namespace

SRecordingInfo::SRecordingInfo() = default;

SRecordingInfo::~SRecordingInfo()
{
    // Covers a recorder dropped without a stop; Audio_StopRecording clears the pointer so that the
    // device is not closed twice.
    if (captureDevice) alcCaptureCloseDevice(captureDevice);
}

int32_t Audio_RefreshRecordingDevices()
{
    std::vector<std::string>& devices = g_Audio.recordingDevices;
    devices.clear();
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    int32_t count = 0;
    // The list is a run of zero-terminated names ended by an empty one: for "A", "B", "" the step
    // of length + 1 lands on each name in turn and stops at the empty one. A null list gives 0.
    for (const char* p = list; p && *p; p += std::strlen(p) + 1) {
        devices.emplace_back(p);
        ++count;
    }
    return count;
}

int32_t Audio_GetRecorderInfo(int32_t device)
{
    const std::string* name =
        DeviceName(device, "audio_get_recorder_info: device %d not available\n", "audio_get_recorder_info: device %d no longer attached\n");
    if (!name) return -1;
    return DsMap_CreateWithEntries({{"name", 0, name->c_str()},
                                    {"index", static_cast<double>(device)},
                                    {"data_format", 4},
                                    {"sample_rate", kRecordRate},
                                    {"channels", 0}});
}

int32_t Audio_StartRecording(int32_t device)
{
    const std::string* entry =
        DeviceName(device, "audio_start_recording: device %d out of range\n", "audio_start_recording: device %d not available\n");
    if (!entry) return -1;
    const std::string name = *entry;
    std::vector<std::unique_ptr<SRecordingInfo>>& table = g_Audio.recorders;
    // Matching goes by name, not by list position, so a device is still recognised as recording
    // after a refresh has changed the order.
    auto found = std::find_if(table.begin(), table.end(), [&](const std::unique_ptr<SRecordingInfo>& r) { return r && r->deviceName == name; });
    SRecordingInfo* r = found == table.end() ? nullptr : found->get();
    if (!r) {
        // Takes the first empty slot, so the indices of other recorders do not move. If the device
        // then fails to open, the slot stays null and the next start can use it.
        auto slot = std::find(table.begin(), table.end(), nullptr);
        if (slot == table.end()) slot = table.insert(table.end(), nullptr);
        ALCcaptureDevice* captureDevice = alcCaptureOpenDevice(name.c_str(), kRecordRate, AL_FORMAT_MONO16, kRecordBufferSamples);
        Audio_CheckError("alcCaptureOpenDevice");
        if (!captureDevice) {
            OutputConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
            return -1;
        }
        *slot = std::make_unique<SRecordingInfo>();
        r = slot->get();
        r->captureDevice = captureDevice;
        r->sampleRate = kRecordRate;
        r->format = AL_FORMAT_MONO16;
        r->deviceName = name;
    } else if (r->recording) {
        OutputConsole->Output("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    alcCaptureStart(r->captureDevice);
    Audio_CheckError("alcCaptureStart");
    r->recording = true;
    // Turns the recorder back into its table index, the value that Audio_StopRecording expects and
    // events carry as "channel_index".
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].get() == r) return static_cast<int32_t>(i);
    }
    OutputConsole->Output("audio_start_recording: error finding recording device\n");
    return -1;
}

int32_t Audio_StopRecording(int32_t recorder)
{
    SRecordingInfo* r = RecorderAt(recorder);
    if (!r || !r->recording) {
        OutputConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", recorder);
        return -1;
    }
    alcCaptureStop(r->captureDevice);
    alcCaptureCloseDevice(r->captureDevice);
    // Cleared before the reset below, whose destructor would otherwise close the device again.
    r->captureDevice = nullptr;
    g_Audio.recorders[static_cast<size_t>(recorder)].reset();
    return 0;
}

void Audio_DrainRecorders()
{
    std::vector<std::unique_ptr<SRecordingInfo>>& table = g_Audio.recorders;
    for (size_t i = 0; i < table.size(); ++i) {
        SRecordingInfo* r = table[i].get();
        if (!r || !r->recording) continue;
        // Starts at -1 so that a query that writes nothing fails the test below and the recorder
        // is skipped.
        int32_t waiting = -1;
        alcGetIntegerv(r->captureDevice, ALC_CAPTURE_SAMPLES, 1, &waiting);
        // At 16000 samples a second, 1600 waiting samples are exactly a tenth and still wait; 1601
        // pass.
        if (!(static_cast<float>(waiting) / static_cast<float>(r->sampleRate) > 0.1f)) continue;
        // Mono 16-bit samples take two bytes each, so 1601 samples need 3202 bytes.
        const int32_t bytes = waiting * 2;
        const int32_t index = Buffer_Create(bytes, BUFFER_FAST, 0);
        IBuffer* b = Buffer_Get(index);
        // Without a buffer the samples have not been taken from the device, so a later tick can
        // try again.
        if (!b) continue;
        // Takes just the number reported above; samples that arrived since then stay for a later
        // tick.
        alcCaptureSamples(r->captureDevice, b->data, waiting);
        b->usedSize = std::min(bytes, b->size);
        const int32_t map = DsMap_CreateWithEntries(
            {{"buffer_id", static_cast<double>(index)}, {"channel_index", static_cast<double>(i)}, {"data_len", static_cast<double>(bytes)}});
        Async_PostEventWithBuffer(map, index, ASYNC_AUDIO_RECORDING);
    }
}

void Audio_StopAllRecorders()
{
    const int32_t count = static_cast<int32_t>(g_Audio.recorders.size());
    // Stopping empties slots without shrinking the table, so the count taken above stays right. An
    // already empty slot only prints the "not currently recording" line.
    for (int32_t i = 0; i < count; ++i) Audio_StopRecording(i);
    g_Audio.recorders.clear();
}
