// End of a pass: dispose methods, the sweep, promotion with table compaction, and the pass
// statistics that drive escalation.
#include <algorithm>
#include <bit>
#include <exception>

#include "core/gc.h"
#include "core/gc_internal.h"
#include "core/object.h"

namespace {

// Calls fn(index) for every unmarked index of the range, a word of bits at a time; fn returns
// false to stop. `seenMarked` receives the number of marked bits of each word visited and returns
// false to stop. A word whose bits are all marked costs a compare and a call of seenMarked: the
// walk covers the whole index range, so its per-word cost is what a final step pays per 32
// objects.
template <class Fn, class Seen>
void ForEachUnmarked(Fn fn, Seen seenMarked)
{
    const GCState& s = g_GC;
    const int32_t start = s.rangeStart;
    const int32_t end = s.rangeEnd;
    if (end <= start) return;
    // The bits are not resized while the range is walked (only at the start of a step).
    const uint32_t* bits = s.markBits.data();
    const int32_t firstWord = start >> 5;
    const int32_t lastWord = (end - 1) >> 5;
    const uint32_t firstMask = ~0u << (start & 31);
    const uint32_t lastMask = ~0u >> (31 - ((end - 1) & 31));
    for (int32_t w = firstWord; w <= lastWord; ++w) {
        uint32_t valid = ~0u;
        if (w == firstWord) valid &= firstMask;
        if (w == lastWord) valid &= lastMask;
        const uint32_t word = bits[w] & valid;
        if (word == ~0u) {
            if (!seenMarked(32)) return;
            continue;
        }
        if (!seenMarked(std::popcount(word))) return;
        for (uint32_t clear = ~word & valid; clear; clear &= clear - 1)
            if (!fn(w * 32 + std::countr_zero(clear))) return;
    }
}

}  // namespace

bool GC_RunDisposeStep(int G)
{
    GCState& s = g_GC;
    // No walk at all while no object can have a dispose method.
    if (Object_DisposeMethodId() < 0) return false;
    int called = 0;
    ForEachUnmarked(
        [&](int32_t i) {
            QZObjectBase* obj = s.table[static_cast<size_t>(i)];
            if (!obj || obj->generation > G || (obj->flags & OBJFLAG_DISPOSED)) return true;
            const RValue* cell = obj->GetDisposeMethod();
            if (!cell) return true;
            const RValue method = *cell;  // the call may overwrite the member
            // Flagged first: a method that raises an exception has still been called once.
            obj->flags |= OBJFLAG_DISPOSED;
            ++called;
            Object_CallNoArgs(obj, &method);
            return true;
        },
        [](int) { return true; });
    return called > 0;
}

std::exception_ptr GC_Sweep(int G)
{
    std::exception_ptr error;
    GCState& s = g_GC;
    GCGeneration& R = s.gens[G];
    R.collected = 0;
    const int32_t live = s.liveCount;
    int32_t seen = 0;
    // Unreachable objects refer to each other in any order: while they are destroyed, no array
    // count is lowered (an array met later may already be freed).
    struct Sweeping {
        bool& flag;
        explicit Sweeping(bool& f) : flag(f) { flag = true; }
        ~Sweeping() { flag = false; }
    } sweeping(s.sweeping);
    ForEachUnmarked(
        [&](int32_t i) {
            // The table may grow while objects are destroyed: read it afresh each time.
            QZObjectBase* obj = s.table[static_cast<size_t>(i)];
            if (!obj) return true;
            ++seen;
            if (obj->generation > G) return true;
            if (obj->gcIndex != i) {
                GC_DebugOutput("Entry in wrong slot - entry = %d, actual = %d\n", i, obj->gcIndex);
                return true;
            }
            if (obj->flags & OBJFLAG_REMEMBERED) {
                for (int g = 0; g <= G; ++g) s.gens[g].Remove(obj);
                obj->flags &= ~OBJFLAG_REMEMBERED;
            }
            if (s.threadActive) {
                obj->DetachWeakRefs();
                GC_ReleaseIndex(i);
                obj->gcIndex = -1;
                g_GCThread.batch.push_back(obj);
            } else {
                // Destroy frees the object even when its "dispose" member raises an exception;
                // the sweep goes on and the first exception is passed on after the pass.
                try {
                    obj->Destroy(false);
                } catch (...) {
                    if (!error) error = std::current_exception();
                }
            }
            ++R.collected;
            return true;
        },
        [&](int marked) {
            seen += marked;
            return seen < live;
        });
    return error;
}

void GC_PromoteRemembered(int G)
{
    GCGeneration* gens = g_GC.gens;
    for (int g = G - 2; g >= 0; --g) {
        for (const auto& e : gens[g].remembered) gens[g + 1].Add(static_cast<QZObjectBase*>(e.value));
        gens[g].remembered.Clear();
    }
}

void GC_PromoteAndCompact(int G)
{
    GCState& s = g_GC;
    int32_t lo = INT32_MAX, hi = -1;
    for (int g = 0; g <= G; ++g) {
        lo = std::min(lo, s.gens[g].lowestIndex);
        hi = std::max(hi, s.gens[g].highestIndex);
        s.gens[g].ResetRange();
    }
    int32_t place = lo;
    for (int32_t i = lo; i <= hi; ++i) {
        QZObjectBase* obj = s.table[static_cast<size_t>(i)];
        if (!obj) continue;
        if (obj->generation < G - 1) ++obj->generation;
        if (i != place) {
            // Slide down; table order is kept.
            s.table[static_cast<size_t>(place)] = obj;
            s.table[static_cast<size_t>(i)] = nullptr;
            obj->gcIndex = place;
        }
        s.gens[obj->generation].ExtendSlotRange(place);
        ++place;
    }
    // New objects find free indices by scanning, from the first hole onwards.
    s.freeIndices.clear();
    if (hi >= lo && s.scanCursor > place) s.scanCursor = place;
}

void GC_RecordPassStats(int G, int frame)
{
    GCState& s = g_GC;
    GCGeneration& R = s.gens[G];
    const int32_t touched = s.passTouched;
    if (R.lastFrame == -1) {
        R.refCollected = R.collected;
        R.refTouched = touched;
        R.refGeneration = G;
    } else if (R.lastFrame + 1 < frame) {
        // An older generation may have run in between: record the swept share as the new baseline.
        R.refGeneration = G;
        for (int h = G + 1; h < GC_NUM_GENERATIONS; ++h) {
            if (s.gens[h].lastFrame > R.lastFrame) {
                R.refTouched = touched;
                R.ratio = touched ? static_cast<float>(R.collected) / static_cast<float>(touched) : GC_INITIAL_RATIO;
                R.refGeneration = h;
            }
        }
    }
    R.lastFrame = frame;
    R.touched = touched;
    R.traversalTime += GC_NowMicros() - s.passStart;
    s.statsValid = true;
    s.passInProgress = false;
    s.rangeStart = s.rangeEnd = 0;
}
