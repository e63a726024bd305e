#pragma once
// The back ends behind Gpu_CreateDevice. Private to src/platform/gpu.
#include <memory>
#include <string>

#include "platform/gpu/gpu.h"

std::unique_ptr<GpuDevice> GpuBackend_CreateNull();
// OpenGL on an SDL window's context, or on a surfaceless EGL context; null with `why` set.
std::unique_ptr<GpuDevice> GpuBackend_CreateGlWindow(void* sdlWindow, const std::string& programCacheFolder, std::string* why);
std::unique_ptr<GpuDevice> GpuBackend_CreateGlOffscreen(const std::string& programCacheFolder, std::string* why);
void GpuBackend_PrepareGlOffscreen();
