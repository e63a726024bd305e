#pragma once
// Opening and closing the audio layer's output: the device (with its speaker arrangement and the
// sound output that pulls blocks from the mixer), the context on it, and the fallback to the null
// output when the machine's output cannot be opened.
#include <memory>

#include "audio/al_api.h"

class AudioOutput;

// Opens the output device, creates the context on it and makes it current; false when the layer
// is already open or the context cannot be made. `output`, when given, is opened in place of the
// machine's output (tests).
bool alOpenAudio(std::unique_ptr<AudioOutput> output = nullptr);
// The machine's output (SDL), else the null output after the line "Could not initialize audio
// output device.  Falling back to use dummy output.\n" on the release console; never fails.
ALCdevice* alOpenOutputDevice(std::unique_ptr<AudioOutput> output = nullptr);
// Stops the device's output (waiting for a block in progress) and deletes the device.
void alCloseOutputDevice(ALCdevice* device);
// The AL format of an output: channels and sample type.
int32_t AL_FormatOfOutput(int32_t channels, bool isFloat);
