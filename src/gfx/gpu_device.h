#pragma once
// The renderer's device: the GPU layer's device and immediate context of the display
// (display.cpp makes and rebuilds them), the device generation that tells GPU objects made on an
// older device from current ones, and the reporter of failed device calls. For the renderer's own
// files; everything else goes through display.h.
#include <cstdint>

#include "platform/gpu/gpu.h"

struct GRDevice {
    GpuDevice* device = nullptr;    // owned by the display
    GpuContext* context = nullptr;  // the device's immediate context
    uint32_t generation = 0;        // bumped by every device creation
    int32_t featureLevel = 0;
    GpuRenderTargetView* backBufferView = nullptr;  // the swap chain's back buffer (no depth buffer)
    int32_t backBufferWidth = 640, backBufferHeight = 480;
    GpuViewport viewport;  // the viewport last set on the device (GR_D3D_SetDeviceViewport)
};
extern GRDevice g_GRDevice;

inline GpuDevice* GR_Device() { return g_GRDevice.device; }
inline GpuContext* GR_Context() { return g_GRDevice.context; }

// Reports a failed device call ("Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in
// file %s" on the output console, with the device-loss reason once per device); returns whether the
// result was a success.
bool GR_D3D_ReportHResult(uint32_t result, const char* call, int32_t line, const char* file);
#define GR_REPORT(result, call) GR_D3D_ReportHResult((result), (call), __LINE__, __FILE__)
