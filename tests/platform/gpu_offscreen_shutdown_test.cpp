// Taking the offscreen driver down: once its devices are gone, no thread of the driver outlives the
// shutdown (the program's end runs it, before the sanitizers' leak check stops and scans every
// thread), and a later device starts the driver again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/gpu/gpu.h"

namespace gpu_offscreen_shutdown_test {

int ThreadCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

std::unique_ptr<GpuDevice> OffscreenDevice(std::string* why)
{
    GpuDeviceParams params;
    params.backend = GpuBackendKind::kGlOffscreen;
    return Gpu_CreateDevice(params, why);
}

TEST(OffscreenShutdown, NoThreadOfTheDriverOutlivesIt)
{
    // The software rasteriser with worker threads, whatever the tests' environment asks for.
    const char* asked = std::getenv("LP_NUM_THREADS");
    const std::string kept = asked ? asked : "";
    setenv("LP_NUM_THREADS", "2", 1);
    const int before = ThreadCount();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            std::string why;
            std::unique_ptr<GpuDevice> device = OffscreenDevice(&why);
            if (!device) GTEST_SKIP() << "no offscreen GPU device: " << why;
            EXPECT_GT(ThreadCount(), before) << "the driver runs threads of its own while a device is open";
        }
        Gpu_ShutdownOffscreen();
        EXPECT_EQ(ThreadCount(), before);
    }
    if (asked) setenv("LP_NUM_THREADS", kept.c_str(), 1);
    else unsetenv("LP_NUM_THREADS");
}

}  // namespace gpu_offscreen_shutdown_test
