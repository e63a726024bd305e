#pragma once
// Opening and closing the audio layer's output: the device (with its speaker arrangement and the
// sound output that pulls blocks from the mixer), the context on it, and the fallback to the null
// output when the machine's output cannot be opened.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/al_api.h"

class AudioOutput;

// An output being opened on a thread of its own, ahead of the device that takes it up: opening
// the machine's output is its sound system's first probe (libraries loaded, devices searched),
// which can run beside the rest of start-up. Once Open has returned the opening is settled: the
// result is the main thread's to read, and an opened output is its to take. An output that did not
// open is closed by the thread after the settle (where there is no device, SDL's close waits up to
// a tenth of a second for its device watcher), so nobody waits for that; the destructor joins.
struct AL_OutputOpening {
    std::thread thread;
    std::unique_ptr<AudioOutput> output;
    bool opened = false;  // read after the settle
    std::string why;      // why it did not open; read after the settle
    AL_OutputOpening();
    ~AL_OutputOpening();
    void WaitSettled();
    void Settle(bool isOpen, std::string reason);

private:
    std::mutex lock_;
    std::condition_variable settledSignal_;
    bool settled_ = false;
};
// Starts opening `output` (null: the machine's output) on a thread of its own.
std::unique_ptr<AL_OutputOpening> AL_StartOpeningOutput(std::unique_ptr<AudioOutput> output);

// Opens the output device, creates the context on it and makes it current; false when the layer
// is already open or the context cannot be made. `output`, when given, is opened in place of the
// machine's output (tests); `opening`, when given, is an output already being opened, taken up
// once it is settled (`output` is then unused; the caller keeps the opening until its end).
bool alOpenAudio(std::unique_ptr<AudioOutput> output = nullptr, AL_OutputOpening* opening = nullptr);
// The machine's output (SDL), else the null output after the line "Could not initialize audio
// output device.  Falling back to use dummy output.\n" on the release console; never fails.
ALCdevice* alOpenOutputDevice(std::unique_ptr<AudioOutput> output = nullptr);
// The same with an output opened on its own thread: waits for its settle, then the opened output,
// else the null output after the same line.
ALCdevice* alOpenOutputDevice(AL_OutputOpening& opening);
// Stops the device's output (waiting for a block in progress) and deletes the device.
void alCloseOutputDevice(ALCdevice* device);
// The AL format of an output: channels and sample type.
int32_t AL_FormatOfOutput(int32_t channels, bool isFloat);
