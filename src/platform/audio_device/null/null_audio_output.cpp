// The null sound output: a timer thread that renders in real time and drops the samples.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/clock.h"
#include "core/thread.h"
#include "platform/audio_device/audio_device.h"

namespace {

class NullAudioOutput final : public AudioOutput {
public:
    ~NullAudioOutput() override { Stop(); }

    AudioOutputKind Kind() const override { return AudioOutputKind::kNull; }
    bool Open(std::string*) override { return true; }
    const AudioOutputFormat& Format() const override { return format_; }

    bool Start(AudioRenderFn render, void* user) override
    {
        if (thread_.IsRunning()) return false;
        render_ = render;
        user_ = user;
        return thread_.Start(Run, this, "ALCdevice_null thread", THREAD_KIND_NORMAL);
    }

    void Stop() override
    {
        {
            std::lock_guard<std::mutex> hold(wakeLock_);
            thread_.RequestStop();
        }
        wake_.notify_all();
        thread_.WaitForExit();
    }

private:
    // Renders one block each time a block's worth of time has passed since the start, catching up
    // block by block when the thread was held up. Between blocks the thread sleeps until the next
    // one is due (one wake-up a block, not one a millisecond); a stop wakes it at once.
    static int64_t Run(Thread* self)
    {
        NullAudioOutput* out = static_cast<NullAudioOutput*>(self->userData);
        const AudioOutputFormat& f = out->format_;
        std::vector<uint8_t> block(f.BlockBytes(f.blockFrames));
        // The first whole microsecond at which a block's frames have all come due.
        const int64_t blockMicros = (int64_t{f.blockFrames} * 1000000 + f.frequency - 1) / f.frequency;
        int64_t start = Timer_GetTime();
        while (!self->StopRequested()) {
            const int64_t now = Timer_GetTime();
            int64_t due = (now - start) * f.frequency / 1000000;
            if (due < f.blockFrames) {
                std::unique_lock<std::mutex> hold(out->wakeLock_);
                out->wake_.wait_for(hold, std::chrono::microseconds(std::max<int64_t>(start + blockMicros - now, 1)),
                                    [self] { return self->StopRequested(); });
                continue;
            }
            while (due >= f.blockFrames && !self->StopRequested()) {
                out->render_(out->user_, block.data(), f.blockFrames);
                start += int64_t{f.blockFrames} * 1000000 / f.frequency;
                due -= f.blockFrames;
            }
        }
        return 0;
    }

    AudioOutputFormat format_;  // 48000 Hz stereo 16-bit, 1600-frame blocks
    AudioRenderFn render_ = nullptr;
    void* user_ = nullptr;
    std::mutex wakeLock_;  // held while a stop is asked for, so the sleeping thread cannot miss it
    std::condition_variable wake_;
    Thread thread_;
};

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput_CreateNull() { return std::make_unique<NullAudioOutput>(); }
