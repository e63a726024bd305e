#pragma once
// The display frame: start and end of a frame with its present, the display timing state the
// main-loop tick reads and writes, the settling of a pending window size, render-state resets and
// the draw-event switch.
//
// This build has the null display only: no device, a present that waits for emulated vertical
// blanks at the refresh rate when the swap interval asks for them, and counters that tests read.
#include <cstdint>

// Timing state shared by the tick and the renderer.
struct DisplayTiming {
    int32_t timingMethod = 1;      // 1 vertical-blank counting (display_set_timing_method), 0 sleep
    bool vsync = false;            // display_reset's vsync flag
    bool vblankAbandoned = false;  // vertical-blank timing given up, sleep timing from then on
    float refreshRate = 60.0f;     // Hz, 60 until measured
    int32_t swapInterval = 0;      // vertical blanks per presented frame, written by the tick
    int32_t targetFrameRate = 60;  // written by the tick, read by the renderer's own pacing
};
extern DisplayTiming g_DisplayTiming;

// Starts the display device for the window (client size, header info flags); false when that
// fails. The null display always starts and keeps the size.
bool GR_D3D_Init(void* window, int32_t width, int32_t height, uint32_t infoFlags);
bool GR_IsDeviceReady();
// Client size of the display.
int32_t Display_GetClientWidth();
int32_t Display_GetClientHeight();
// Clears the current render target to a colour (0xAARRGGBB).
void GR_Draw_Clear(uint32_t colour);

// Begins a display frame; false when the device is not ready.
bool GR_StartFrame();
// Ends the frame, presenting it when `present` is set; false when the device is not ready. Both
// forms wait for `swapInterval` vertical blanks (the present by flipping, the other by waiting out
// the frame budget) and spend the spare time on Run_TrimRecycleLists first.
bool GR_EndFrame(bool present);
// Applies the pending window client size now.
void GR_ApplyWindowSize();
// Resizes the swap chain to the window, clears the back buffer and restores the render states.
void GR_ResetDisplay();

// draw_enable_drawevent (initially true): whether the room is drawn and frames are presented.
bool GR_GetDrawEventEnabled();
void GR_SetDrawEventEnabled(bool on);

// The render-state stack.
struct RenderStateManager {
    static void RestoreAll();
    static void SetDefaults();
    static void PushStates();
    static void PopStates();
};

// Counters of the null display (tests).
struct DisplayCounters {
    int64_t framesStarted = 0;
    int64_t framesEnded = 0;
    int64_t framesPresented = 0;
    int64_t windowSizeApplied = 0;
    int64_t displayResets = 0;
    int64_t renderStateRestores = 0;
    int64_t clears = 0;
};
const DisplayCounters& Display_GetCounters();
// Back to the start state: timing defaults, counters zero, draw events on.
void Display_Reset();
