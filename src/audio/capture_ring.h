#pragma once
// The main thread's side of the capture sample ring: the recording thread writes 16-bit mono
// samples into a RingBuffer; the audio tick asks how many are waiting and takes them.
#include <cstddef>

class RingBuffer;

// Whole 16-bit samples waiting in the ring.
int AudioCapture_AvailableSamples(const RingBuffer& ring);
// Copies up to sampleCount samples into out and returns the bytes copied. Only whole samples are
// taken, so an odd byte left by the writer never shifts the samples that follow.
size_t AudioCapture_ReadSamples(RingBuffer& ring, void* out, int sampleCount);
