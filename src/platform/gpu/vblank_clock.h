#pragma once
// Emulated vertical blanks for back ends without a display to wait for: blanks fall every
// 1 / kRate seconds from the first wait on, and a wait sleeps until the next one. Late callers
// skip the blanks they missed, so the phase never drifts.
#include <chrono>
#include <thread>

class VBlankClock {
public:
    static constexpr double kRate = 60.0;

    void Wait()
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
    }

private:
    bool started_ = false;
    std::chrono::steady_clock::time_point last_;
};
