// The GPU layer's shared pieces: format sizes, semantic locations and the choice of back end.
#include "platform/gpu/gpu.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>

#include "core/large_block.h"
#include "core/memory_manager.h"
#include "core/mutex.h"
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

namespace {

// The slots of pooled byte blocks: per slot size (a multiple of kGpuPooledBlockMin), the slots given
// back and the 2 MB block slots are cut from. The pool lives as long as the process (a block may be
// freed by a record that outlives its device) and keeps what it took: what it holds is what the
// busiest device held at once. Any thread may take and give back.
class BlockSlots {
public:
    static constexpr size_t kSlab = kLargeBlockAlign;
    // The slot size for a block of `bytes` (header included); 0: not pooled.
    static size_t SlotFor(size_t bytes)
    {
        if (bytes < kGpuPooledBlockMin || bytes > kSlab) return 0;
        return (bytes + kGpuPooledBlockMin - 1) / kGpuPooledBlockMin * kGpuPooledBlockMin;
    }
    // A slot of `slot` bytes; null when the system has no memory for it. `fresh`: it reads as zeros.
    void* Take(size_t slot, bool* fresh)
    {
        MutexLock hold(mutex_);
        Size& s = SizeOf(slot);
        if (!s.given.empty()) {
            void* p = s.given.back();
            s.given.pop_back();
            *fresh = false;
            return p;
        }
        if (!s.slab || s.cut + slot > kSlab) {
            s.slab = static_cast<uint8_t*>(LargeBlock_Map(kSlab, kLargeBlockAlign, LargeBlockPages::kLarge));
            s.cut = 0;
            if (!s.slab) return nullptr;
        }
        void* p = s.slab + s.cut;
        s.cut += slot;
        *fresh = true;
        return p;
    }
    void Give(void* p, size_t slot)
    {
        MutexLock hold(mutex_);
        SizeOf(slot).given.push_back(p);
    }

private:
    struct Size {
        size_t slot = 0;
        std::vector<void*> given;
        uint8_t* slab = nullptr;  // the 2 MB block slots are cut from, `cut` bytes of it cut so far
        size_t cut = 0;
    };
    Size& SizeOf(size_t slot)
    {
        for (Size& s : sizes_)
            if (s.slot == slot) return s;
        sizes_.push_back(Size{slot, {}, nullptr, 0});
        return sizes_.back();
    }
    Mutex mutex_;
    std::deque<Size> sizes_;
};

BlockSlots& Slots()
{
    static auto* slots = new BlockSlots;  // never destroyed: blocks may be freed while the process ends
    return *slots;
}

}  // namespace

GpuByteBlock::GpuByteBlock(size_t size, bool zero)
{
    const size_t bytes = sizeof(Shared) + std::max<size_t>(size, 1);
    if (const size_t slot = BlockSlots::SlotFor(bytes)) {
        bool fresh = false;
        if (void* p = Slots().Take(slot, &fresh)) {
            if (zero && !fresh) std::memset(p, 0, bytes);
            shared_ = new (p) Shared{1, static_cast<uint32_t>(slot)};
            return;
        }
    }
    void* p = MemoryManager_Alloc(bytes, __FILE__, __LINE__, zero);
    if (!p) throw std::bad_alloc();
    shared_ = new (p) Shared{1, 0};
}

void GpuByteBlock::Free(Shared* shared)
{
    if (shared->slot) Slots().Give(shared, shared->slot);
    else MemoryManager_Free(shared);
}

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
