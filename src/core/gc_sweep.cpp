// End of a pass: dispose methods, the sweep, promotion with table compaction, and the pass
// statistics that drive escalation.
#include <algorithm>
#include <bit>
#include <exception>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/gc_internal.h"
#include "core/object.h"

namespace {

// Calls fn(index) for every unmarked index of the range, a word of bits at a time, from word
// `word` on. After each word, `afterWord` receives its number of marked bits and returns false to
// stop there. A word whose bits are all marked costs a compare and a call of afterWord. On return
// `word` is the word to resume at; the result is true when the walk reached the end.
template <class Fn, class AfterWord>
bool ForEachUnmarked(int32_t& word, Fn fn, AfterWord afterWord)
{
    const GCState& s = g_GC;
    const int32_t start = s.rangeStart;
    const int32_t end = s.rangeEnd;
    if (end <= start) return true;
    // The bits are not resized while the range is walked, though a dispose method the walk calls
    // may make objects and grow the table.
    struct Pin {
        Pin() { ++g_GC.markBitsPinned; }
        ~Pin() { --g_GC.markBitsPinned; }
    } pin;
    const uint32_t* bits = s.markBits.data();
    const int32_t firstWord = start >> 5;
    const int32_t lastWord = (end - 1) >> 5;
    const uint32_t firstMask = ~0u << (start & 31);
    const uint32_t lastMask = ~0u >> (31 - ((end - 1) & 31));
    while (word <= lastWord) {
        const int32_t w = word++;
        uint32_t valid = ~0u;
        if (w == firstWord) valid &= firstMask;
        if (w == lastWord) valid &= lastMask;
        const uint32_t marked = bits[w] & valid;
        for (uint32_t clear = ~marked & valid; clear; clear &= clear - 1) fn(w * 32 + std::countr_zero(clear));
        if (!afterWord(std::popcount(marked))) return word > lastWord;
    }
    return true;
}

}  // namespace

bool GC_RunDisposeStep(int G, bool force)
{
    // The clock is read after every kCheckWork units of work: a word walked is one unit, an
    // unreachable object looked at sixteen (a method called runs on top of that).
    constexpr int kCheckWork = 1024;
    GCState& s = g_GC;
    // No walk at all while no object can have a dispose method.
    if (Object_DisposeMethodId() < 0) return true;
    int work = 0;
    bool stopped = false;
    const bool done = ForEachUnmarked(
        s.disposeWord,
        [&](int32_t i) {
            QZObjectBase* obj = s.table[static_cast<size_t>(i)];
            if (!obj || obj->generation > G || (obj->flags & OBJFLAG_DISPOSED)) return;
            work += 16;
            const RValue* cell = obj->GetDisposeMethod();
            if (!cell) return;
            const RValue method = *cell;  // the call may overwrite the member
            // Flagged first: a method that raises an exception has still been called once.
            obj->flags |= OBJFLAG_DISPOSED;
            ++s.disposeCalled;
            Object_CallNoArgs(obj, &method);
        },
        [&](int) {
            if (++work < kCheckWork) return true;
            work = 0;
            stopped = GC_StepOver(force);
            return !stopped;
        });
    return done || !stopped;
}

// Dead arrays are freed after everything else that died in the sweep, and only once all of them
// have released their elements: releasing an element that holds an array touches that array's
// count, so it must not have been freed yet. Budgeted like the walk (an element released is one
// unit of work, an array freed sixteen), resuming at deadArrayIndex and deadArrayElement; false
// when the deadline stopped it.
static bool FreeDeadArrays(bool force)
{
    constexpr int kCheckWork = 1024;
    GCState& s = g_GC;
    std::vector<RefDynamicArrayOfRValue*>& dead = s.sweepDeadArrays;
    int work = 0;
    auto over = [&](int units) {
        if ((work += units) < kCheckWork) return false;
        work = 0;
        return GC_StepOver(force);
    };
    for (; s.deadArrayIndex < dead.size(); ++s.deadArrayIndex, s.deadArrayElement = 0) {
        RefDynamicArrayOfRValue* a = dead[s.deadArrayIndex];
        for (; s.deadArrayElement < a->length; ++s.deadArrayElement) {
            RValue* e = &a->items[s.deadArrayElement];
            RValue_Destroy(e);
            e->i64 = 0;
            e->kind = KIND_REAL;
            if (over(1)) {
                ++s.deadArrayElement;
                return false;
            }
        }
    }
    while (!dead.empty()) {
        dead.back()->Destroy(false);
        dead.pop_back();
        if (!dead.empty() && over(16)) return false;
    }
    return true;
}

bool GC_Sweep(int G, bool force, std::exception_ptr& error)
{
    // The clock is read after every kCheckWork units of work: a word walked is one unit, an
    // object destroyed (or handed to the thread) sixteen.
    constexpr int kCheckWork = 1024;
    GCState& s = g_GC;
    GCGeneration& R = s.gens[G];
    if (s.sweepWord == s.rangeStart >> 5) R.collected = 0;
    int work = 0;
    bool stopped = false;
    const bool done = s.sweepWalked || ForEachUnmarked(
        s.sweepWord,
        [&](int32_t i) {
            // The table may grow while objects are destroyed: read it afresh each time.
            QZObjectBase* obj = s.table[static_cast<size_t>(i)];
            if (!obj) return;
            ++s.sweepSeen;
            if (obj->generation > G) return;
            if (obj->gcIndex != i) {
                GC_DebugOutput("Entry in wrong slot - entry = %d, actual = %d\n", i, obj->gcIndex);
                return;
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
            } else if (obj->objectKind == OBJKIND_ARRAY) {
                s.sweepDeadArrays.push_back(static_cast<RefDynamicArrayOfRValue*>(obj));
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
            work += 16;
        },
        [&](int marked) {
            s.sweepSeen += marked;
            // Once every object that lived when the sweep began has been met, the rest is empty.
            if (s.sweepSeen >= s.sweepLive) return false;
            if (++work < kCheckWork) return true;
            work = 0;
            stopped = GC_StepOver(force);
            return !stopped;
        });
    if (!done && stopped) return false;
    s.sweepWalked = true;
    return FreeDeadArrays(force);
}

// Copies the entries [begin, end) of a remembered set into the set of generation `toGen`, as
// containers of the generation each will have once those below `raisedBelow` are raised by one.
// Inserted directly: the objects are flagged remembered already, and GCGeneration::Add would
// finish a walk of the set itself (GC_BeforeRememberedChange). A container no older than `toGen`
// refers to nothing younger than itself there, and is left out.
static void CopyEntriesUp(const PtrHashMap& from, PtrHashMap& to, int32_t begin, int32_t end, int toGen, int raisedBelow)
{
    for (int32_t i = begin; i < end; ++i) {
        if (from.entries[i].hash <= 0) continue;
        const int generation = static_cast<const QZObjectBase*>(from.entries[i].key)->generation;
        if (generation + (generation < raisedBelow ? 1 : 0) > toGen) to.Insert(from.entries[i].key, from.entries[i].value);
    }
}

void GC_BeginPromote(int G)
{
    g_GC.promoteGen = G - 2;
    g_GC.promoteIndex = 0;
}

bool GC_PromoteRemembered(bool force, int64_t* walked)
{
    constexpr int32_t kSlice = 256;  // entries between clock reads (an insert into another set each)
    GCState& s = g_GC;
    const int G = s.passGeneration;
    for (; s.promoteGen >= 0; --s.promoteGen, s.promoteIndex = 0) {
        PtrHashMap& from = s.gens[s.promoteGen].remembered;
        PtrHashMap& to = s.gens[s.promoteGen + 1].remembered;
        const int32_t length = from.entries ? from.capacity : 0;
        while (s.promoteIndex < length) {
            const int32_t end = std::min(length, s.promoteIndex + kSlice);
            // The compaction raises the objects below G - 1 by one afterwards.
            CopyEntriesUp(from, to, s.promoteIndex, end, s.promoteGen + 1, G - 1);
            if (walked) *walked += end - s.promoteIndex;
            s.promoteIndex = end;
            if (end < length && GC_StepOver(force)) return false;
        }
        from.Clear();
    }
    return true;
}

void GC_BeginCompact(int G)
{
    GCState& s = g_GC;
    int32_t lo = INT32_MAX, hi = -1;
    for (int g = 0; g <= G; ++g) {
        lo = std::min(lo, s.gens[g].lowestIndex);
        hi = std::max(hi, s.gens[g].highestIndex);
        s.gens[g].ResetRange();
    }
    s.compactIndex = s.compactPlace = hi >= lo ? lo : 0;
    s.compactEnd = hi >= lo ? hi + 1 : 0;
    // While the compaction runs over several steps, new objects keep out of the indices it covers.
    s.rangeStart = s.compactIndex;
    s.rangeEnd = s.compactEnd;
}

// The younger sets were emptied when they moved up; what they hold now was entered while the
// pass went on promoting and compacting, and the walk may since have raised the younger objects
// those containers refer to by a generation. Each such container is remembered by the next
// generation up as well (it stays where it is too: a container remembered by one generation too
// many is only marked once more than it needs).
static void CopyLateEntriesUp(int G)
{
    GCState& s = g_GC;
    for (int g = G - 2; g >= 0; --g) {
        const PtrHashMap& from = s.gens[g].remembered;
        CopyEntriesUp(from, s.gens[g + 1].remembered, 0, from.entries ? from.capacity : 0, g + 1, 0);
    }
}

// The root container's objects that a pass raised out of generation 0 leave its young set
// (GCObjectContainer::youngSet), which then shrinks when sparse.
static void DropRaisedYoungRoots()
{
    auto* container = static_cast<GCObjectContainer*>(g_GC.rootContainer);
    if (!container) return;
    PtrHashMap& young = container->youngSet;
    std::vector<void*> raised;
    for (const auto& e : young)
        if (static_cast<const QZObjectBase*>(e.key)->generation > 0) raised.push_back(e.key);
    for (void* obj : raised) young.Remove(obj);
    young.Compact(kRootContainerCompactMinimum, kRootContainerCompactDivisor);
}

bool GC_Compact(int G, bool force)
{
    constexpr int32_t kCheckEntries = 4096;  // table entries between clock reads
    GCState& s = g_GC;
    int32_t place = s.compactPlace;
    int32_t i = s.compactIndex;
    for (int32_t checked = 0; i < s.compactEnd; ++i) {
        if (++checked == kCheckEntries) {
            checked = 0;
            if (GC_StepOver(force)) break;
        }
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
    s.compactPlace = place;
    s.compactIndex = i;
    if (i < s.compactEnd) return false;
    // New objects find free indices by scanning, from the first hole onwards.
    s.freeIndices.clear();
    if (s.compactEnd > 0 && s.scanCursor > place) s.scanCursor = place;
    CopyLateEntriesUp(G);
    DropRaisedYoungRoots();
    return true;
}

void GC_RecordPassStats(int G, int frame)
{
    GCState& s = g_GC;
    GCGeneration& R = s.gens[G];
    const int32_t touched = s.passTouched;
    // The baseline is taken from the first pass that marked anything: a pass of an empty
    // generation (the first one of a session, or the first after an older pass promoted all its
    // objects) gives none, and GC_ChooseNextGeneration never escalates without one, so a zero
    // baseline would hold the collector to this generation for good.
    if (R.lastFrame == -1 || R.refTouched == 0) {
        R.refCollected = R.collected;
        R.refTouched = touched;
        R.refGeneration = G;
    } else if (R.lastFrame + 1 < frame) {
        // An older generation may have run in between: record the swept share, and the counts it
        // is measured against, as the new baseline.
        R.refGeneration = G;
        for (int h = G + 1; h < GC_NUM_GENERATIONS; ++h) {
            if (s.gens[h].lastFrame > R.lastFrame) {
                R.refTouched = touched;
                R.refCollected = R.collected;
                R.ratio = touched ? static_cast<float>(R.collected) / static_cast<float>(touched) : GC_INITIAL_RATIO;
                R.refGeneration = h;
            }
        }
    }
    // The raised objects now counted in generation 1 were marked by this pass or are dead.
    if (G >= 1) s.gens[1].raisedIn = 0;
    if (s.raisedInPass) {
        s.raisedInPass = false;
        DropRaisedYoungRoots();
    }
    R.lastFrame = frame;
    R.touched = touched;
    R.traversalTime += GC_StepClock() - s.passStart;
    s.statsValid = true;
    s.markCeiling = GC_NO_CEILING;
    s.passInProgress = false;
    s.rangeStart = s.rangeEnd = 0;
}
