#pragma once
// The display of back ends that have none to wait for (offscreen and null): vertical blanks fall
// every 1 / kRate seconds from the first wait on, and a wait sleeps until the next one (late callers
// skip the blanks they missed, so the phase never drifts); the desktop is a 1920 x 1080 screen.
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/gpu/gpu.h"

class EmulatedDisplay {
public:
    static constexpr double kRate = 60.0;

    uint32_t WaitForVerticalBlank()
    {
        using namespace std::chrono;
        const auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / kRate));
        const auto now = steady_clock::now();
        if (!started_ || now - last_ > seconds(1)) {
            last_ = now;
            started_ = true;
        }
        auto next = last_ + period;
        if (next < now) next += ((now - next) / period + 1) * period;
        std::this_thread::sleep_until(next);
        last_ = next;
        return GPU_OK;
    }
    static double RefreshRate() { return kRate; }
    static void DesktopSize(int32_t* width, int32_t* height)
    {
        *width = 1920;
        *height = 1080;
    }

private:
    bool started_ = false;
    std::chrono::steady_clock::time_point last_;
};
