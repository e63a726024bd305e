// Frame pacing against the vertical blank on the null device, whose display sleeps until each
// emulated blank: the present waits for one blank a frame and the thread wakes once a frame (no
// sleep of its own before the wait; every wake-up costs the process time).
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

#include "core/clock.h"
#include "gfx/display.h"
#include "platform/gpu/gpu.h"
#include "support/display_fixture.h"

namespace frame_pacing_test {

long VoluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Another wake-up may land in a run by chance (a page read in, a lock another thread held), while
// a present that sleeps in pieces wakes more than once in every run: the best of three runs counts.
TEST(FramePacing, ASleepingBlankWaitIsTheFramesOnlyWakeUp)
{
    DisplayFixture display(GRDeviceBackend::kNull);
    ASSERT_TRUE(display.Ok());
    const DisplayTiming saved = g_DisplayTiming;
    g_DisplayTiming.timingMethod = 1;
    g_DisplayTiming.targetFrameRate = 60;
    g_DisplayTiming.swapInterval = 1;
    constexpr int kFrames = 4;
    ASSERT_TRUE(GR_StartFrame());  // first-time work stays out of the counts
    ASSERT_TRUE(GR_EndFrame(true));
    int64_t waits = 0, extraWakes = INT64_MAX, elapsed = 0;
    for (int run = 0; run < 3 && extraWakes != 0; ++run) {
        const int64_t waits0 = display.Record()->vblankWaits;
        const long switches0 = VoluntarySwitches();
        const int64_t start = Timer_GetTime();
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_TRUE(GR_StartFrame());
            ASSERT_TRUE(GR_EndFrame(true));
        }
        elapsed = Timer_GetTime() - start;
        const long wakes = VoluntarySwitches() - switches0;
        // A frame held up past its whole budget (a loaded machine) makes no wait at all.
        waits = display.Record()->vblankWaits - waits0;
        extraWakes = std::min<int64_t>(extraWakes, wakes - waits);
    }
    g_DisplayTiming = saved;
    EXPECT_GT(waits, 0);
    EXPECT_EQ(extraWakes, 0) << "the frames slept more than once each";
    EXPECT_GE(elapsed, (waits - 1) * 16666) << "the blanks were not waited for";
}

}  // namespace frame_pacing_test
