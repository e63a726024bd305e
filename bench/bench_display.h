#pragma once
// The offscreen display the drawing benchmarks run on: quiet consoles, no pacing (sleep timing,
// no vertical sync), torn down with every texture it made.
#include <chrono>

#include "core/console.h"
#include "gfx/display.h"
#include "gfx/gpu_texture.h"
#include "gfx/texture_table.h"

struct BenchDisplay {
    DummyConsole quiet;
    tagIConsole* release = ReleaseConsole;
    tagIConsole* debug = DebugConsole;
    bool ok;
    BenchDisplay(int width, int height)
    {
        ReleaseConsole = DebugConsole = &quiet;
        GR_SetDeviceBackend(GRDeviceBackend::kOffscreen);
        ok = GR_D3D_Init(nullptr, width, height, 0);
        g_DisplayTiming.timingMethod = 0;
        g_DisplayTiming.swapInterval = 0;
    }
    ~BenchDisplay()
    {
        GR_Shutdown();
        GR_Texture_FreeAll();
        Display_Reset();
        ReleaseConsole = release;
        DebugConsole = debug;
    }
};

inline double BenchSeconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
