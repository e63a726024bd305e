// Collector state, switches, the object table, generations, the write barrier, the context stack,
// roots, the per-frame entry and statistics.
#include "core/gc.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <exception>

#include "core/gc_internal.h"
#include "core/never_destroyed.h"
#include "core/object.h"

// The record lives as long as the process: objects a session left in the table (a headless session
// ends without its last collection) stay owned by it until the process ends, and an exit handler or
// the collector thread that still reaches it never finds it destroyed.
namespace {
NeverDestroyed<GCState> s_record;
}
GCState& g_GC = s_record.value;

GCState::GCState()
{
    // 127 down to 0, so that index 0 is handed out first.
    freeIndices.reserve(table.size());
    for (int32_t i = static_cast<int32_t>(table.size()) - 1; i >= 0; --i) freeIndices.push_back(i);
    for (int g = 0; g < GC_NUM_GENERATIONS; ++g) {
        gens[g].number = g;
        gens[g].remembered.Init();
    }
}

namespace {
int64_t SteadyMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
// Read by the collector thread too (its batch times).
std::atomic<GCClock> s_clock{SteadyMicros};
}  // namespace

int64_t GC_NowMicros() { return s_clock.load(std::memory_order_relaxed)(); }

GCClock GC_SetClock(GCClock clock) { return s_clock.exchange(clock ? clock : SteadyMicros, std::memory_order_relaxed); }

static void (*s_debugOutput)(const char*) = nullptr;

void GC_DebugOutput(const char* fmt, ...)
{
    if (!s_debugOutput) return;
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    s_debugOutput(line);
}

void GC_SetDebugOutput(void (*sink)(const char* line)) { s_debugOutput = sink; }

// ---- switches ----------------------------------------------------------------------------------

bool GC_IsOn() { return g_GC.on; }
void GC_SetOn(bool on) { g_GC.on = on; }
void GC_SetPerFrame(bool on) { g_GC.perFrame = on; }
bool GC_IsPerFrame() { return g_GC.perFrame; }
void GC_SetThreadWanted(bool on) { g_GC.threadWanted = on; }
bool GC_IsThreadWanted() { return g_GC.threadWanted; }
void GC_SetTargetFrameTime(int64_t micros) { g_GC.frameTarget = micros < 0 ? 0 : micros; }
int64_t GC_GetTargetFrameTime() { return g_GC.frameTarget; }
void GC_SetHeadless(bool headless) { g_GC.headless = headless; }

// ---- generations -------------------------------------------------------------------------------

// The root set and the remembered sets keep their size up to kSetKept entries, rather than shrink
// when sparse: instances made and destroyed every step would otherwise shrink them and grow them
// again step after step.
constexpr int32_t kSetKept = 1024;

void GCGeneration::Add(QZObjectBase* obj)
{
    obj->flags |= OBJFLAG_REMEMBERED;
    if (remembered.Find(obj)) return;  // already there: the set does not change
    GC_BeforeRememberedChange(number);
    remembered.Insert(obj, obj);
}

void GCGeneration::Remove(QZObjectBase* obj)
{
    GC_BeforeRememberedChange(number);
    remembered.Remove(obj);
}

void GCGeneration::ExtendSlotRange(int index)
{
    if (index < lowestIndex) lowestIndex = index;
    if (index > highestIndex) highestIndex = index;
}

void GC_ExtendSlotRange(int generation, int index)
{
    if (generation >= 0 && generation < GC_NUM_GENERATIONS && index >= 0) g_GC.gens[generation].ExtendSlotRange(index);
}

// Takes an object out of the remembered sets; the worklist keeps it.
static void GC_Forget(QZObjectBase* obj)
{
    // Up to its own generation: an older pass moves the remembered sets up a generation before its
    // table walk raises the objects' generations (GC_PromoteRemembered, GC_Compact), so an object
    // may stand for a while in the set of the generation it is about to leave.
    const int top = std::min(obj->generation, GC_NUM_GENERATIONS - 1);
    for (int g = 0; g <= top; ++g) g_GC.gens[g].Remove(obj);
    obj->flags &= ~OBJFLAG_REMEMBERED;
}

void GC_RemoveObject(QZObjectBase* obj)
{
    GC_Forget(obj);
    // One that leaves the sets now, to be destroyed, must leave the worklist too.
    if (g_GC.passInProgress && (obj->flags & OBJFLAG_QUEUED)) GC_DropFromWorklist(obj);
}

// ---- object table ------------------------------------------------------------------------------

uint32_t GC_CurrentEpoch() { return g_GC.markEpoch; }
int GC_GetNewObjectGeneration() { return g_GC.newObjectGeneration; }
void GC_SetNewObjectGeneration(int generation) { g_GC.newObjectGeneration = std::clamp(generation, 0, GC_NUM_GENERATIONS - 1); }
int GC_LiveCount() { return g_GC.liveCount; }
int GC_NextGeneration() { return g_GC.nextGeneration; }
bool GC_PassInProgress() { return g_GC.passInProgress; }

int GC_RegisterObject(QZObjectBase* obj)
{
    GCState& s = g_GC;
    // Indices of the range being collected keep their mark bits until the pass ends: never reuse them.
    const int32_t reserved = s.passInProgress ? s.rangeEnd - s.rangeStart : 0;
    int32_t capacity = static_cast<int32_t>(s.table.size());
    if (s.liveCount >= capacity - reserved) {
        const int32_t grown = (capacity + reserved) * 3 / 2;
        s.table.resize(static_cast<size_t>(grown), nullptr);
        for (int32_t i = grown - 1; i >= capacity; --i) s.freeIndices.push_back(i);
        capacity = grown;
        // The mark bits grow with the table here rather than inside the next collector step (a
        // copy into fresh memory that took a millisecond at a million objects).
        GC_SizeMarkBits();
    }
    int32_t index = -1;
    while (!s.freeIndices.empty()) {
        const int32_t i = s.freeIndices.back();
        s.freeIndices.pop_back();
        if (!GC_InRange(i) && !s.table[static_cast<size_t>(i)]) {
            index = i;
            break;
        }
    }
    // Scan from the cursor for an empty entry, stepping over the whole reserved range at once
    // (a cursor lowered into it by a destruction would otherwise walk it entry by entry).
    for (int32_t k = 0; index < 0 && k < capacity;) {
        const int32_t i = (s.scanCursor + k) % capacity;
        if (GC_InRange(i)) {
            k += s.rangeEnd - i;
            continue;
        }
        if (!s.table[static_cast<size_t>(i)]) index = i;
        ++k;
    }
    s.table[static_cast<size_t>(index)] = obj;
    ++s.liveCount;
    s.scanCursor = index;
    return index;
}

void GC_RegisterNew(QZObjectBase* obj)
{
    obj->gcIndex = GC_RegisterObject(obj);
    obj->generation = g_GC.newObjectGeneration;
    obj->createdEpoch = g_GC.markEpoch;
    g_GC.gens[obj->generation].ExtendSlotRange(obj->gcIndex);
}

void GC_ReleaseIndex(int index)
{
    GCState& s = g_GC;
    if (index < 0 || index >= static_cast<int>(s.table.size())) return;
    QZObjectBase* obj = s.table[static_cast<size_t>(index)];
    if (!obj) return;
    // An object destroyed while the collector still refers to it must leave the collector's sets.
    if (obj->flags & OBJFLAG_REMEMBERED) GC_RemoveObject(obj);
    if (obj->flags & OBJFLAG_QUEUED) GC_DropFromWorklist(obj);
    s.table[static_cast<size_t>(index)] = nullptr;
    s.freeIndices.push_back(index);
    if (index < s.scanCursor) s.scanCursor = index;
    --s.liveCount;
}

void GC_ForgetObject(QZObjectBase* obj)
{
    const GCState& s = g_GC;
    const int32_t i = obj->gcIndex;
    if (i >= 0 && static_cast<size_t>(i) < s.table.size() && s.table[static_cast<size_t>(i)] == obj) GC_ReleaseIndex(i);
}

// ---- write barrier -----------------------------------------------------------------------------

void GC_WriteBarrier(QZObjectBase* container, QZObjectBase* stored)
{
    GCState& s = g_GC;
    if (!s.on || !container || !stored) return;
    bool queued = false;
    // During an incremental pass: an object stored into an already scanned (or uncollected) object
    // would be missed by the marking; queue it.
    const bool candidate =
        s.passInProgress && GC_InRange(stored->gcIndex) && stored->markEpoch != s.markEpoch && stored->generation <= s.passGeneration;
    if (candidate && (container->markEpoch == s.markEpoch || !GC_InRange(container->gcIndex))) {
        GC_QueueMark(stored, false);
        queued = true;
    }
    int containerGeneration = container->generation;
    // The compaction raises the objects below G - 1 by one as its walk reaches them, over several
    // steps. A container the walk has yet to reach counts as raised already: an object made since
    // the walk began lies outside it and keeps its generation, and once the container is raised
    // only a remembered entry keeps that object alive through the young passes.
    if (s.passInProgress && s.phase == GCPhase::kCompact && containerGeneration < s.passGeneration - 1 &&
        container->gcIndex >= s.compactIndex && container->gcIndex < s.compactEnd)
        ++containerGeneration;
    if (stored->generation >= containerGeneration) return;
    // An object out of the table (one already freed, whose pointer some holder kept) is never
    // remembered: a set loses an object only when its table entry is released, so this one would
    // stay in the sets while its memory is reused or returned.
    if (container->gcIndex < 0) return;
    // An older object now refers to a younger one: the container is remembered by every generation
    // from the stored object's up to its own, so that a pass of any of them marks what the
    // container refers to at that time. Once the container lets go of the younger object, the next
    // pass of its generation frees it; remembering the younger object itself would keep it alive
    // until an older pass.
    container->flags |= OBJFLAG_HOLDS_YOUNGER;
    for (int g = stored->generation; g < containerGeneration && g < GC_NUM_GENERATIONS; ++g) s.gens[g].Add(container);
    // A set the pass has already queued does not queue the container again.
    if (candidate && !queued) GC_QueueMark(stored, false);
}

// ---- context stack -----------------------------------------------------------------------------

QZObjectBase* GC_TopContext() { return g_GC.contextStack.empty() ? nullptr : g_GC.contextStack.back(); }
void GC_PushContext(QZObjectBase* container) { g_GC.contextStack.push_back(container); }
void GC_PopContext(int n)
{
    auto& st = g_GC.contextStack;
    st.resize(n >= static_cast<int>(st.size()) ? 0 : st.size() - static_cast<size_t>(std::max(n, 0)));
}
void GC_PopContextOne() { GC_PopContext(1); }

// ---- roots -------------------------------------------------------------------------------------

QZObjectBase* GC_RootContainer()
{
    GCState& s = g_GC;
    if (!s.rootContainer) {
        // The container lives in the oldest generation and is the root of every full collection.
        const int saved = s.newObjectGeneration;
        s.newObjectGeneration = GC_NUM_GENERATIONS - 1;
        s.rootContainer = new GCObjectContainer();
        s.newObjectGeneration = saved;
        s.gens[GC_NUM_GENERATIONS - 1].Add(s.rootContainer);
    }
    return s.rootContainer;
}

void GC_AddRoot(QZObjectBase* obj)
{
    if (!g_GC.on || !obj) return;
    auto* container = static_cast<GCObjectContainer*>(GC_RootContainer());
    GC_BeforeMove(container);
    container->objectSet.Insert(obj, obj);
    if (obj->generation == 0) container->youngSet.Insert(obj, obj);
    GC_WriteBarrier(container, obj);
}

void GC_RemoveRoot(QZObjectBase* obj)
{
    GCState& s = g_GC;
    if (!s.on || !obj || !s.rootContainer) return;
    if (obj->objectKind == OBJKIND_INSTANCE && s.rootRemovedHook) s.rootRemovedHook(obj);
    auto* container = static_cast<GCObjectContainer*>(s.rootContainer);
    GC_BeforeMove(container);
    // Once out of the set, the next pass of the object's generation frees it unless something
    // else refers to it (the container is what the remembered sets hold, not the object).
    container->objectSet.Remove(obj);
    container->youngSet.Remove(obj);
    if (container->objectSet.capacity > kSetKept) container->objectSet.Compact(kRootContainerCompactMinimum, kRootContainerCompactDivisor);
    if (container->youngSet.capacity > kSetKept) container->youngSet.Compact(kRootContainerCompactMinimum, kRootContainerCompactDivisor);
}

bool GC_IsRoot(QZObjectBase* obj)
{
    auto* container = static_cast<GCObjectContainer*>(g_GC.rootContainer);
    return container && obj && container->objectSet.Find(obj) != nullptr;
}

void GC_SetGlobalObject(QZObjectBase* global)
{
    GCState& s = g_GC;
    if (s.globalObject == global) return;
    if (s.globalObject) GC_RemoveObject(s.globalObject);
    s.globalObject = global;
    if (global) s.gens[GC_NUM_GENERATIONS - 1].Add(global);
}

void GC_ReleaseRoots()
{
    GCState& s = g_GC;
    GC_DrainThread();
    if (s.globalObject) GC_RemoveObject(s.globalObject);
    s.globalObject = nullptr;
    if (s.rootContainer) GC_RemoveObject(s.rootContainer);
    s.rootContainer = nullptr;
}

void GC_SetRootRemovedHook(GCRootRemovedHook hook) { g_GC.rootRemovedHook = hook; }

void GC_AddRootEnumerator(GCRootEnumerator fn, void* user) { g_GC.enumerators.push_back({fn, user}); }

void GC_RemoveRootEnumerator(GCRootEnumerator fn, void* user)
{
    auto& e = g_GC.enumerators;
    e.erase(std::remove_if(e.begin(), e.end(), [&](const GCState::Enumerator& x) { return x.fn == fn && x.user == user; }), e.end());
}

// GC_PushWorklist: without force only objects of the record's own generation are taken.
static void GC_PushWorklist(GCGeneration& record, QZObjectBase* obj, bool force)
{
    if (!obj) return;
    if (!force && obj->generation != record.number) return;
    record.roots.push_back(obj);
}

void GC_PushRoot(QZObjectBase* obj)
{
    if (g_GC.passInProgress) GC_PushWorklist(g_GC.gens[g_GC.passGeneration], obj, true);
}

// ---- per-frame entry ---------------------------------------------------------------------------

void GC_RequestFullCollect()
{
    g_GC.fullCollectRequested = true;
    g_GC.nextGeneration = GC_MAX_PER_FRAME_GENERATION;
}

// The generation the per-frame collector takes next, after a completed pass of g.
static int GC_ChooseNextGeneration(int g)
{
    GCGeneration* gens = g_GC.gens;
    GCGeneration& R = gens[g];
    bool escalate = false;
    if (g == 0 && gens[1].raisedIn >= std::max(GC_RAISED_PASS_MINIMUM, gens[1].touched / GC_RAISED_PASS_SHARE)) return 1;
    if (R.refTouched == 0 || (R.touched <= GC_SMALL_PASS_OBJECTS && R.traversalTime <= GC_SMALL_PASS_TIME)) return 0;
    // Survivors grew well beyond the baseline.
    const int32_t divisor = R.refTouched - R.refCollected;
    const double growth = divisor > 0 ? static_cast<double>(R.touched - R.collected) / divisor : 0.0;
    if (growth > GC_SURVIVAL_GROWTH_LIMIT) escalate = true;
    // The swept share dropped against the recorded ratio.
    if (!escalate && g < 3 && R.touched > 0) {
        if (R.ratio == 0.0f) {
            escalate = true;
        } else if (R.ratio > 0.0f) {
            const double c = static_cast<double>(R.collected) / R.touched;
            const bool dropped = c < GC_SWEPT_RATIO_LIMIT && c / R.ratio < GC_RELATIVE_RATIO_LIMIT;
            R.ratio = static_cast<float>(R.ratio * GC_RATIO_GROWTH);
            if (dropped) escalate = true;
        }
    }
    // The pass became slow against the younger generation's.
    if (!escalate && (g == 1 || g == 2) && gens[g - 1].traversalTime >= 1 &&
        static_cast<double>(R.traversalTime) / gens[g - 1].traversalTime > GC_TIME_GROWTH_LIMIT)
        escalate = true;
    if (!escalate) return 0;
    int next = g + 1;
    if (next > GC_MAX_PER_FRAME_GENERATION) {
        next = GC_MAX_PER_FRAME_GENERATION;
        gens[next].refTouched = gens[next].touched;
    }
    return next;
}

void GC_Collect(int requested)
{
    GCState& s = g_GC;
    s.statsValid = false;
    if (!s.on || (!s.perFrame && !s.fullCollectRequested)) return;
    const bool force = s.fullCollectRequested || requested >= 0;
    std::exception_ptr error;
    if (force && s.passInProgress) error = GC_AbandonPass();
    s.fullCollectRequested = false;
    if (!s.passInProgress) {
        if (requested >= 0) s.nextGeneration = std::min(requested, GC_NUM_GENERATIONS - 1);
        for (int g = 0; g < s.nextGeneration; ++g)
            if (s.gens[g].remembered.capacity > kSetKept)
                s.gens[g].remembered.Compact(kRememberedSetCompactMinimum, kRememberedSetCompactDivisor);
    }
    // A dispose method may raise a script exception; the pass still ends in order (see
    // GC_CollectPass), so the frame's bookkeeping is done before the exception goes on.
    bool done = false;
    try {
        done = GC_CollectPass(s.nextGeneration, s.gcFrame, force);
    } catch (...) {
        if (!error) error = std::current_exception();
        done = !s.passInProgress;
    }
    if (done) {
        s.generationCollected = s.nextGeneration;
        s.nextGeneration = GC_ChooseNextGeneration(s.generationCollected);
        ++s.gcFrame;
    }
    if (error) std::rethrow_exception(error);
}

void GC_FullCollect()
{
    GCState& s = g_GC;
    if (s.headless) return;
    const bool saved = s.perFrame;
    s.perFrame = true;
    try {
        GC_Collect(GC_NUM_GENERATIONS - 1);
    } catch (...) {
        s.perFrame = saved;
        GC_DrainThread();
        throw;
    }
    s.perFrame = saved;
    GC_DrainThread();
}

void GC_Finalise()
{
    GCState& s = g_GC;
    GC_DrainThread();
    GC_DeleteParkedArrays();
    s.nextGeneration = 0;
    s.gcFrame = 0;
    // The switches of this session's command line (-headless) do not carry into the next one.
    s.perFrame = true;
    s.headless = false;
    // The mark quota follows the growth of the live count from here on afresh.
    s.smoothedQuota = 0.0;
    s.lastLiveCount = -1;
    // And the step margin learns this machine's overruns afresh.
    s.stepMargin = -1.0;
    // With every object gone the table and its mark bits go back to their first size, so that a
    // following session does not clear the bits of a table grown by this one.
    const bool emptied = s.liveCount == 0 && !s.passInProgress;
    if (emptied) {
        const GCState fresh;
        s.table = fresh.table;
        s.freeIndices = fresh.freeIndices;
        s.scanCursor = 0;
        s.markBits = std::vector<uint32_t>();
    }
    for (GCGeneration& g : s.gens) {
        // Objects left in the table (a session that ended without its last collection) keep their
        // remembered entries and index ranges: the root container and the global object are roots
        // only through the oldest set, and a young object a kept one refers to only through the
        // younger sets. Without them the next session would free what is still rooted.
        if (emptied) {
            g.remembered.Clear();
            g.ResetRange();
        }
        g.roots.clear();
        g.refTouched = 0;
        g.touched = 0;
        g.refGeneration = 0;
        g.ratio = GC_INITIAL_RATIO;
        // The baseline is taken again on the next first pass (gcFrame restarts at 0).
        g.lastFrame = -1;
        g.refCollected = 0;
        g.collected = 0;
        g.raisedIn = 0;
    }
}

// ---- statistics --------------------------------------------------------------------------------

void GC_GetStats(GCStats* out)
{
    const GCState& s = g_GC;
    *out = GCStats{};
    for (QZObjectBase* obj : s.table)
        if (obj && obj->generation >= 0 && obj->generation < GC_NUM_GENERATIONS) ++out->objectsInGeneration[obj->generation];
    for (int g = 0; g < GC_NUM_GENERATIONS; ++g) out->rememberedInGeneration[g] = s.gens[g].remembered.count;
    out->valid = s.statsValid;
    if (s.statsValid && s.generationCollected >= 0 && s.generationCollected < GC_NUM_GENERATIONS) {
        const GCGeneration& g = s.gens[s.generationCollected];
        out->touched = g.touched;
        out->collected = g.collected;
        out->traversalTime = g.traversalTime;
    }
    out->collectionTime = g_GCThread.collectionTime.load(std::memory_order_relaxed);
    out->gcFrame = s.gcFrame;
    out->generationCollected = s.generationCollected;
}
