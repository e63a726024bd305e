#pragma once
// The mixer: turns the playing sources of the current context into one block of the output
// device's format, and then moves every playing source on by the same amount.
//
// Sources are read with linear interpolation from 8-bit, 16-bit or float buffers, mono or stereo,
// at an 18.14 fixed-point step (pitch x doppler x buffer rate / device rate), mixed into their bus
// with a gain ramp from their last gains to their new ones across the block, and the bus graph's
// result is clamped and converted into the device buffer (16-bit or float).
//
// Both run on the device's thread: MixBlock under the bus lock and then the context lock,
// AdvanceSources under the context lock alone; the sources that ran out are handed to the
// end-of-playback manager after the lock is released.
#include <cstdint>

#include "audio/al_records.h"

// Writes `frames` frames of the device format into `out`; nothing without a context or bus graph.
void MixBlock(ALCdevice* device, void* out, uint32_t frames, bool pan);
void AdvanceSources(ALCdevice* device, uint32_t frames);
// The fixed-point step of a playing source (14 fractional bits).
uint32_t Mixer_SourceStep(const ALSource* source, uint32_t deviceFrequency);
