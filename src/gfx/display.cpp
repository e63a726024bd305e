// The display frame: its start and present, display timing and pending window sizes.
#include "gfx/display.h"

#include <cmath>

#include "core/clock.h"
#include "core/object.h"

DisplayTiming g_DisplayTiming;

namespace {

DisplayCounters g_counters;
bool g_drawEvent = true;
int64_t g_lastFlip = -1;  // time of the last emulated vertical blank we waited for
int32_t g_clientWidth = 0, g_clientHeight = 0;
bool g_deviceReady = false;

// Waits for `interval` emulated vertical blanks after the last one, or for the next blank when
// the frame already ran past them. Blanks keep their phase, so a late frame does not shift the
// frames that follow.
void WaitForVerticalBlanks(int32_t interval)
{
    if (interval <= 0 || !(g_DisplayTiming.refreshRate > 0)) return;
    const double period = 1000000.0 / g_DisplayTiming.refreshRate;
    const int64_t now = Timer_GetTime();
    if (g_lastFlip < 0 || now - g_lastFlip > 1000000) g_lastFlip = now;
    double deadline = static_cast<double>(g_lastFlip) + period * interval;
    if (deadline < static_cast<double>(now)) deadline += std::ceil((now - deadline) / period) * period;
    const int64_t target = static_cast<int64_t>(deadline);
    // A device blocks in the driver until the blank; the plain sleep stands in for that.
    if (Run_TrimRecycleLists(target - Timer_GetTime()) > 0) Timer_Sleep(target - Timer_GetTime(), false);
    g_lastFlip = target;
}

}  // namespace

bool GR_D3D_Init(void*, int32_t width, int32_t height, uint32_t)
{
    g_clientWidth = width;
    g_clientHeight = height;
    g_deviceReady = true;
    return true;
}

bool GR_IsDeviceReady() { return g_deviceReady; }
int32_t Display_GetClientWidth() { return g_clientWidth; }
int32_t Display_GetClientHeight() { return g_clientHeight; }
void GR_Draw_Clear(uint32_t) { ++g_counters.clears; }

bool GR_StartFrame()
{
    ++g_counters.framesStarted;
    return true;
}

bool GR_EndFrame(bool present)
{
    ++g_counters.framesEnded;
    if (present) ++g_counters.framesPresented;
    WaitForVerticalBlanks(g_DisplayTiming.swapInterval);
    return true;
}

void GR_ApplyWindowSize() { ++g_counters.windowSizeApplied; }

void GR_ResetDisplay()
{
    ++g_counters.displayResets;
    RenderStateManager::RestoreAll();
}

bool GR_GetDrawEventEnabled() { return g_drawEvent; }
void GR_SetDrawEventEnabled(bool on) { g_drawEvent = on; }

void RenderStateManager::RestoreAll() { ++g_counters.renderStateRestores; }
void RenderStateManager::SetDefaults() {}
void RenderStateManager::PushStates() {}
void RenderStateManager::PopStates() {}

const DisplayCounters& Display_GetCounters() { return g_counters; }

void Display_Reset()
{
    g_DisplayTiming = DisplayTiming{};
    g_counters = DisplayCounters{};
    g_drawEvent = true;
    g_lastFlip = -1;
    g_clientWidth = g_clientHeight = 0;
    g_deviceReady = false;
}
