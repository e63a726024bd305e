// The GPU layer's shared pieces: format sizes, semantic locations and the choice of back end.
#include "platform/gpu/gpu.h"

#include <strings.h>

#include <algorithm>
#include <new>

#include "core/memory_manager.h"
#include "platform/gpu/backend.h"

uint32_t Gpu_FormatSize(GpuFormat format)
{
    switch (format) {
        case GpuFormat::kR8G8B8A8Unorm:
        case GpuFormat::kB8G8R8A8Unorm:
        case GpuFormat::kR8G8B8A8Uint:
        case GpuFormat::kR32Float:
        case GpuFormat::kD24UnormS8Uint: return 4;
        case GpuFormat::kB4G4R4A4Unorm:
        case GpuFormat::kR8G8Unorm:
        case GpuFormat::kR16Float: return 2;
        case GpuFormat::kR8Unorm: return 1;
        case GpuFormat::kR16G16B16A16Float:
        case GpuFormat::kR32G32Float: return 8;
        case GpuFormat::kR32G32B32Float: return 12;
        case GpuFormat::kR32G32B32A32Float: return 16;
        default: return 0;
    }
}

int32_t Gpu_SemanticLocation(const char* semantic, uint32_t index)
{
    // Fixed locations, so that one layout fits every shader that reads the same semantics:
    // POSITION 0, COLOR 1, TEXCOORD 2, NORMAL 3, TEXCOORD1..7 4..10, COLOR1 11, BLENDWEIGHT 12,
    // BLENDINDICES 13, TANGENT 14, BINORMAL 15.
    if (!semantic) return -1;
    const auto is = [semantic](const char* name) { return strcasecmp(semantic, name) == 0; };
    if (is("TEXCOORD")) return index == 0 ? 2 : index < 8 ? 3 + static_cast<int32_t>(index) : -1;
    if (is("COLOR")) return index == 0 ? 1 : index == 1 ? 11 : -1;
    if (index != 0) return -1;
    if (is("POSITION")) return 0;
    if (is("NORMAL")) return 3;
    if (is("BLENDWEIGHT")) return 12;
    if (is("BLENDINDICES")) return 13;
    if (is("TANGENT")) return 14;
    if (is("BINORMAL")) return 15;
    return -1;
}

GpuByteBlock::GpuByteBlock(size_t size, bool zero)
{
    void* p = MemoryManager_Alloc(sizeof(Shared) + std::max<size_t>(size, 1), __FILE__, __LINE__, zero);
    if (!p) throw std::bad_alloc();
    shared_ = new (p) Shared{1};
}

void GpuByteBlock::Free(Shared* shared) { MemoryManager_Free(shared); }

void Gpu_PrepareOffscreen() { GpuBackend_PrepareGlOffscreen(); }

std::unique_ptr<GpuDevice> Gpu_CreateDevice(const GpuDeviceParams& params, std::string* why)
{
    switch (params.backend) {
        case GpuBackendKind::kNull: return GpuBackend_CreateNull();
        case GpuBackendKind::kGlWindow: return GpuBackend_CreateGlWindow(params.window, params.programCacheFolder, why);
        case GpuBackendKind::kGlOffscreen: return GpuBackend_CreateGlOffscreen(params.programCacheFolder, why);
    }
    if (why) *why = "unknown GPU back end";
    return nullptr;
}
