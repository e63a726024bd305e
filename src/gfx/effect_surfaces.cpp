// The pool of temporary surfaces of layer filters.
#include "gfx/effect_surfaces.h"

#include <vector>

#include "core/console.h"
#include "gfx/gpu_texture.h"
#include "gfx/surface.h"

namespace {

// Lends out surfaces by exact size and frees those that lie unused. Acquire marks a matching free
// entry as in use or adds a new one, Release stamps it with the step counter, and EndStep sweeps
// out old entries and then advances the counter. Entries hold surface ids and not the surfaces, so
// each use first asks whether the surface still exists.
struct PoolEntry {
    int32_t width, height, surface;
    int32_t releaseStamp;  // the step counter when last released; -1 at creation
    bool inUse;
};

struct EffectSurfaceState {
    std::vector<PoolEntry> pool;
    uint32_t step = 0;
};
EffectSurfaceState g_EffectSurfaces;

}  // namespace

int32_t EffectSurfaces_Acquire(int32_t width, int32_t height)
{
    for (PoolEntry& e : g_EffectSurfaces.pool)
        if (!e.inUse && e.width == width && e.height == height && GR_Surface_Exists(e.surface)) {
            e.inUse = true;
            return e.surface;
        }
    const int32_t surface = GR_Surface_Create(width, height, -1, TEXFMT_RGBA8);
    // A failed creation adds no entry, so the pool holds no negative ids.
    if (surface < 0) return -1;
    g_EffectSurfaces.pool.push_back(PoolEntry{width, height, surface, -1, true});
    return surface;
}

void EffectSurfaces_Release(int32_t surface)
{
    for (PoolEntry& e : g_EffectSurfaces.pool) {
        if (e.surface != surface) continue;
        if (!e.inUse) {
            OutputConsole->Output("Trying to release temp surface %d which isn't in use\n", surface);
            continue;
        }
        e.inUse = false;
        e.releaseStamp = static_cast<int32_t>(g_EffectSurfaces.step);
    }
}

void EffectSurfaces_EndStep()
{
    std::vector<PoolEntry>& pool = g_EffectSurfaces.pool;
    for (size_t i = 0; i < pool.size();) {
        const PoolEntry& e = pool[i];
        // With a release at step 5, the sweeps at steps 5 and 6 see ages 0 and 1 and keep the
        // entry; the one at step 7 sees 2 and drops it.
        const bool recent = e.inUse || static_cast<int64_t>(g_EffectSurfaces.step) - e.releaseStamp <= 1;
        // Even an entry in use is dropped once its surface is gone.
        if (recent && GR_Surface_Exists(e.surface)) {
            ++i;
            continue;
        }
        if (GR_Surface_Exists(e.surface)) GR_Surface_Free(e.surface, false);
        pool[i] = pool.back();  // the moved entry is examined next
        pool.pop_back();
    }
    ++g_EffectSurfaces.step;
}

uint32_t EffectSurfaces_StepCounter() { return g_EffectSurfaces.step; }
int32_t EffectSurfaces_Count() { return static_cast<int32_t>(g_EffectSurfaces.pool.size()); }

void EffectSurfaces_FreeAll()
{
    for (const PoolEntry& e : g_EffectSurfaces.pool)
        if (GR_Surface_Exists(e.surface)) GR_Surface_Free(e.surface, false);
    g_EffectSurfaces.pool.clear();
}

void EffectSurfaces_Reset()
{
    // Must come before the state is replaced: dropping the entries alone would not free their
    // surfaces.
    EffectSurfaces_FreeAll();
    g_EffectSurfaces = EffectSurfaceState{};
}
