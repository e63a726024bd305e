#pragma once
// The capture sample ring, 16-bit mono samples at 16000 Hz. The recording side (the capture
// stream's thread) turns every packet of the endpoint's format into such samples and writes them;
// the main thread asks how many are waiting and takes them. The ring's own lock guards its
// indices; both sides move whole samples only.
#include <cstddef>
#include <cstdint>

#include "platform/audio_device/audio_capture.h"

class RingBuffer;

constexpr uint32_t kCaptureRate = 16000;
// One conversion takes at most this many bytes of a packet (larger packets go in pieces of whole
// frames) and gives at most this many samples.
constexpr uint32_t kCapturePacketBytes = 8192;
constexpr uint32_t kCaptureOutputSamples = 2048;

// Converts one piece of `frames` frames (null data: zeros) into `out`, which holds
// kCaptureOutputSamples: 16-bit mono passes as it is; 32-bit float mono or stereo (the two channels
// averaged) is picked at a 14-bit fixed-point step of rate / 16000 frames, each value x as
// trunc(x x 32767) held inside the 16-bit range. The samples written; 0 when the piece would give
// more than kCaptureOutputSamples; -1 for a format not handled.
int AudioCapture_ConvertPiece(const AudioCaptureFormat& format, const uint8_t* data, uint32_t frames, int16_t* out);
// Converts a whole packet piece by piece and writes the samples into the ring, as many whole
// samples as fit (a full ring drops the rest). A format not handled prints "Unhandled input format
// : %d channels, %d bits per sample\n" and writes nothing. `zeros`: the packet counts as silence.
void AudioCapture_WritePacket(RingBuffer& ring, const AudioCaptureFormat& format, const uint8_t* data, uint32_t frames, bool zeros);

// Whole 16-bit samples waiting in the ring.
int AudioCapture_AvailableSamples(const RingBuffer& ring);
// Copies up to sampleCount samples into out and returns the bytes copied. Only whole samples are
// taken, so an odd byte left by the writer never shifts the samples that follow.
size_t AudioCapture_ReadSamples(RingBuffer& ring, void* out, int sampleCount);
