#pragma once
// Audio recording, the script-facing side of capture: the list of recording devices (filled by
// audio_get_recorder_count), the recorder table (a recorder per recording device, its index the
// value scripts get from audio_start_recording and see as "channel_index"), and the tick's capture
// drain, which moves every recorder's waiting samples into a new buffer once more than a tenth of
// a second waits and posts an Audio Recording event (Async 73) naming it. The buffer is freed with
// the event's map after the event, so scripts copy the data during the event.
//
// A recorder in the table always records; stopping it frees it and empties its slot, which the
// next start reuses. Everything here runs on the main thread.
#include <cstdint>
#include <memory>
#include <string>

struct ALCcaptureDevice;

struct SRecordingInfo {
    SRecordingInfo();
    ~SRecordingInfo();  // closes the capture device while it is open
    SRecordingInfo(const SRecordingInfo&) = delete;
    SRecordingInfo& operator=(const SRecordingInfo&) = delete;

    int32_t sampleRate = 0;  // 16000 once opened
    int32_t format = 0;      // AL_FORMAT_MONO16 once opened
    std::string deviceName;
    bool recording = false;
    ALCcaptureDevice* captureDevice = nullptr;
};

// Rebuilds the recording-device list from the capture device list; the number of names read.
int32_t Audio_RefreshRecordingDevices();
// A new ds map describing the device ("name", "index", "data_format" 4, "sample_rate" 16000,
// "channels" 0), or -1 with "audio_get_recorder_info: device %d not available\n" (outside the
// list) or "... no longer attached\n" (one past its end).
int32_t Audio_GetRecorderInfo(int32_t device);
// The recorder index of the device, now recording, or -1 with a console line.
int32_t Audio_StartRecording(int32_t device);
// 0 once the recorder is stopped and freed; -1 with "audio_stop_recording : recorder %d is not
// currently recording\n" when the table has no recorder there.
int32_t Audio_StopRecording(int32_t recorder);
// The tick's capture drain.
void Audio_DrainRecorders();
// Stops every recorder index of the table (shutdown), then empties the table.
void Audio_StopAllRecorders();
