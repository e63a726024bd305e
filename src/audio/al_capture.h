#pragma once
// The capture side of the AL layer: the list of capture endpoints and capture devices opened on
// one of them. A capture device opens its endpoint's stream at once and keeps it running until it
// is closed: every packet is turned into 16000 Hz mono 16-bit samples in the device's sample ring
// (audio/capture_ring.h), as silence while capture is not started. Whatever the caller asks for,
// the device delivers that one format.
//
// The endpoints come from the capture back end of the audio record: the one given to
// Audio_UseCapture (tests: a manual capture), else SDL's, else the null one when SDL's audio cannot
// start. It is made at the first use and let go by AL_ReleaseCapture.
//
// Everything here runs on the main thread; the packets arrive on the stream's thread.
#include <cstdint>

constexpr int32_t ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr int32_t ALC_CAPTURE_SAMPLES = 0x312;
constexpr int32_t ALC_DEVICE_SPECIFIER = 0x1005;

// The list block holds the names, each with its 0 byte, then an empty name.
constexpr uint32_t kCaptureListBytes = 1024;

struct ALCcaptureDevice;

// ALC_CAPTURE_DEVICE_SPECIFIER without a device: the capture device list, rebuilt ("out of space
// for device string %d\n" ends it early when the next name would not fit). With a device: a
// console line, null. ALC_DEVICE_SPECIFIER with a device: "QZOpenAL Device"; without: null. Any
// other parameter: a console line, null.
const char* alcGetString(ALCcaptureDevice* device, int32_t param);
// ALC_CAPTURE_SAMPLES: the samples waiting, into *out when out is given and size > 0.
void alcGetIntegerv(ALCcaptureDevice* device, int32_t param, int32_t size, int32_t* out);
// Opens the endpoint of that name in the current list (frequency, format and buffer size are not
// used: 16000 Hz mono 16-bit into a ring of 32000 samples); null, with "could not find device
// %s\n" for a name not in the list, or when the endpoint does not open.
ALCcaptureDevice* alcCaptureOpenDevice(const char* name, uint32_t frequency, int32_t format, int32_t bufferSize);
// Start and stop keep or silence what the endpoint records.
void alcCaptureStart(ALCcaptureDevice* device);
void alcCaptureStop(ALCcaptureDevice* device);
// Copies up to `samples` waiting samples into buffer.
void alcCaptureSamples(ALCcaptureDevice* device, void* buffer, int32_t samples);
// Stops capture, closes the stream and deletes the device; true.
bool alcCaptureCloseDevice(ALCcaptureDevice* device);

// Lets go of the capture back end (every device must be closed).
void AL_ReleaseCapture();
