// Marking: the explicit worklist, the first half of every object's Mark, and the pass driver.
// The worklist is never walked recursively, so chains of any length mark in constant stack.
#include <algorithm>
#include <exception>

#include "core/array.h"
#include "core/gc.h"
#include "core/gc_internal.h"
#include "core/object.h"

void GC_QueueMark(QZObjectBase* obj, bool force)
{
    GCState& s = g_GC;
    ++s.markWork;
    if (!obj) return;
    s.youngestReferent = std::min(s.youngestReferent, obj->generation);
    if ((obj->flags & OBJFLAG_QUEUED) || obj->markEpoch == s.markEpoch) return;
    if (!force && obj->generation > s.markCeiling) return;
    obj->flags |= OBJFLAG_QUEUED;
    s.worklist.Push({obj, static_cast<uint8_t>(force)});
}

void RValue_QueueMark(const RValue* cell)
{
    ++g_GC.markWork;
    switch (cell->kind & KIND_MASK) {
        case KIND_ARRAY:
            if (cell->arr) GC_QueueMark(static_cast<QZObjectBase*>(cell->arr), false);
            break;
        case KIND_OBJECT:
        case KIND_ACCESSOR: GC_QueueMark(cell->obj, false); break;
        default: break;
    }
}

bool GC_MarkObject(QZObjectBase* obj)
{
    GCState& s = g_GC;
    const bool force = s.markForce;
    s.markForce = false;
    if (!force && obj->generation > s.markCeiling) return false;
    if (obj->markEpoch == s.markEpoch) return false;
    obj->markEpoch = s.markEpoch;
    ++s.passTouched;
    obj->flags &= ~(OBJFLAG_DISPOSED | OBJFLAG_HOLDS_YOUNGER);
    const int32_t i = obj->gcIndex;
    if (i >= 0 && static_cast<size_t>(i) < s.markBits.size() * 32) s.markBits[static_cast<size_t>(i) >> 5] |= 1u << (i & 31);
    return true;
}

void GC_EmptyWorklist()
{
    GCState& s = g_GC;
    s.worklist.ForEach([](const GCWorkEntry& e) {
        if (e.obj) e.obj->flags &= ~(OBJFLAG_QUEUED | OBJFLAG_SLICED);
    });
    s.worklist.Clear();
}

void GC_DropFromWorklist(QZObjectBase* obj)
{
    GCState& s = g_GC;
    s.worklist.ForEach([obj](GCWorkEntry& e) {
        if (e.obj == obj) e.obj = nullptr;
    });
    obj->flags &= ~(OBJFLAG_QUEUED | OBJFLAG_SLICED);
}

static bool SweepSlice(int G, bool force, std::exception_ptr& error);

// After a Mark call made from the worklist (`whole`: a fresh entry, not a continuation). Once the
// object's marking is over:
// - a remembered object older than the pass's generations that referred to none of them leaves
//   their remembered sets (what it refers to is older; a later store of a younger object enters it
//   again through the write barrier);
// - an object of generation 0 that has lived through GC_PROMOTION_AGE passes is raised into
//   generation 1 by a young pass, and remembered by generation 0 when it refers to anything the
//   pass collects. Only an object marked whole in one call is raised: between the slices of a
//   large one, a young object stored into a part already marked would go unseen.
static void AfterMark(QZObjectBase* obj, bool whole)
{
    GCState& s = g_GC;
    const int G = s.passGeneration;
    if (s.youngestReferent <= G) obj->flags |= OBJFLAG_HOLDS_YOUNGER;
    if ((obj->flags & OBJFLAG_SLICED) || obj->markEpoch != s.markEpoch) return;
    if (obj->generation > G) {
        if ((obj->flags & (OBJFLAG_REMEMBERED | OBJFLAG_HOLDS_YOUNGER)) == OBJFLAG_REMEMBERED)
            for (int g = 0; g <= G; ++g) s.gens[g].Remove(obj);
        return;
    }
    if (!whole || obj->generation != 0 || G >= 2 || s.markEpoch - obj->createdEpoch < GC_PROMOTION_AGE) return;
    obj->generation = 1;
    s.gens[1].ExtendSlotRange(obj->gcIndex);
    ++s.gens[1].raisedIn;
    s.raisedInPass = true;
    if (obj->flags & OBJFLAG_HOLDS_YOUNGER) s.gens[0].Add(obj);
}

// Moves the rest of the remembered sets up at once and starts the compaction.
static void FinishPromotion(int G)
{
    GC_PromoteRemembered(true);
    GC_BeginCompact(G);
    g_GC.phase = GCPhase::kCompact;
}

std::exception_ptr GC_AbandonPass()
{
    GCState& s = g_GC;
    std::exception_ptr error;
    // A sweep once begun runs to its end: the dead objects it has not reached yet may still count
    // down arrays it has already freed or parked for the thread, and the next pass would sweep the
    // arrays a second time or delete them before those counts.
    if (s.passInProgress && s.phase == GCPhase::kSweep && s.sweepWord != s.rangeStart >> 5) SweepSlice(s.passGeneration, true, error);
    // A promotion left half done would leave remembered objects in no set, a compaction objects
    // outside every generation's range.
    if (s.passInProgress && s.phase == GCPhase::kPromote) FinishPromotion(s.passGeneration);
    if (s.passInProgress && s.phase == GCPhase::kCompact) GC_Compact(s.passGeneration, true);
    GC_EmptyWorklist();
    s.passInProgress = false;
    s.rangeStart = s.rangeEnd = 0;
    s.markCeiling = GC_NO_CEILING;
    return error;
}

// Marks from the front of the worklist. Without force, stops once the quota is done and the deadline
// has passed; false when it stopped early. The clock is read each time the processed count
// reaches a further multiple of GC_TIME_CHECK_PERIOD. The count is the entries taken from the
// worklist plus the references their Mark operations examined (GCState::markWork), so that an
// array of a thousand elements weighs as much as the thousand value entries it stands for.
// `processedOut` receives the count.
static bool GC_DrainWorklist(bool force, int quota, int64_t* processedOut)
{
    GCState& s = g_GC;
    uint32_t* bits = s.markBits.data();
    const int bitCount = static_cast<int>(s.markBits.size() * 32);
    int64_t processed = 0;
    int64_t nextCheck = GC_TIME_CHECK_PERIOD;
    const int64_t workBefore = s.markWork;
    bool finished = true;
    while (!s.worklist.Empty()) {
        const GCWorkEntry e = s.worklist.Pop();
        if (!e.obj) continue;
        ++processed;
        // A continuation whose part was finished meanwhile (GC_FinishSlicedMark) has nothing left.
        const uint32_t partFlag = e.part == GC_PART_MEMBERS ? OBJFLAG_SLICED_MEMBERS : OBJFLAG_SLICED_ELEMENTS;
        if (e.part && !(e.obj->flags & partFlag)) {
            if (!(e.obj->flags & OBJFLAG_SLICED)) e.obj->flags &= ~OBJFLAG_QUEUED;
        } else {
            // Unflagged first: a large object that leaves the rest for a later entry flags itself
            // again (GC_MarkSliceEnd), as does one whose other part still has an entry waiting.
            e.obj->flags &= ~OBJFLAG_QUEUED;
            s.markForce = e.force != 0;
            s.markPart = e.part;
            s.markResume = e.resume;
            s.youngestReferent = GC_NUM_GENERATIONS;
            e.obj->Mark(bits, bitCount);
            s.markPart = 0;
            s.markResume = 0;
            if (e.obj->flags & OBJFLAG_SLICED) e.obj->flags |= OBJFLAG_QUEUED;
            AfterMark(e.obj, e.part == 0);
        }
        if (force) continue;
        const int64_t count = processed + (s.markWork - workBefore);
        if (count >= quota && count >= nextCheck) {
            nextCheck = (count / GC_TIME_CHECK_PERIOD + 1) * GC_TIME_CHECK_PERIOD;
            if (GC_StepClock() > s.deadline) {
                finished = s.worklist.Empty();
                break;
            }
        }
    }
    *processedOut = processed + (s.markWork - workBefore);
    if (!finished) return false;
    s.markForce = false;
    return true;
}

bool GC_MarkContinues(GCMarkPart part, uint32_t* from)
{
    const GCState& s = g_GC;
    if (!s.markWhole && s.markPart != part) return false;
    *from = s.markWhole ? 0 : s.markResume;
    return true;
}

uint32_t GC_MarkSliceEnd(QZObjectBase* obj, GCMarkPart part, uint32_t from, uint32_t length)
{
    constexpr uint32_t kSlice = 256;  // positions queued by one worklist entry
    GCState& s = g_GC;
    const uint32_t partFlag = part == GC_PART_MEMBERS ? OBJFLAG_SLICED_MEMBERS : OBJFLAG_SLICED_ELEMENTS;
    if (s.markWhole || from >= length || length - from <= kSlice) {
        obj->flags &= ~partFlag;
        return std::max(from, length);
    }
    // Flagged queued so that destroying the object drops the continuation too.
    obj->flags |= OBJFLAG_QUEUED | partFlag;
    s.worklist.Push({obj, 0, static_cast<uint8_t>(part), from + kSlice});
    return from + kSlice;
}

void GC_FinishSlicedMark(QZObjectBase* obj)
{
    GCState& s = g_GC;
    const bool savedWhole = s.markWhole, savedForce = s.markForce;
    const uint8_t savedPart = s.markPart;
    const uint32_t savedResume = s.markResume;
    s.markWhole = true;
    obj->Mark(s.markBits.data(), static_cast<int>(s.markBits.size() * 32));
    s.markWhole = savedWhole;
    s.markForce = savedForce;
    s.markPart = savedPart;
    s.markResume = savedResume;
    // Its continuations stay on the worklist (flagged queued) and find nothing left to do; it
    // stays in the remembered sets it is in.
    obj->flags &= ~OBJFLAG_SLICED;
    obj->flags |= OBJFLAG_HOLDS_YOUNGER;
}

void GC_SizeMarkBits()
{
    GCState& s = g_GC;
    const size_t words = (s.table.size() + 31) / 32;
    if (s.markBits.size() < words && s.markBitsPinned == 0) s.markBits.resize(words, 0);
}

bool GC_StepOver(bool force) { return !force && GC_StepClock() > g_GC.deadline; }

int64_t GC_StepClock()
{
    GCState& s = g_GC;
    const int64_t now = GC_NowMicros();
    s.stepProfile.longestGap = std::max(s.stepProfile.longestGap, now - s.stepLastRead);
    s.stepLastRead = now;
    return now;
}

int GC_MarkCeiling() { return g_GC.markCeiling; }

bool GC_IsCondemned(const QZObjectBase* obj)
{
    const GCState& s = g_GC;
    return s.passInProgress && s.phase == GCPhase::kSweep && GC_InRange(obj->gcIndex) && obj->markEpoch != s.markEpoch &&
           obj->generation <= s.passGeneration;
}

namespace {

// Clears the mark bits from clearWord on, a slice at a time; false when the deadline stopped it.
bool ClearMarkBits(bool force)
{
    constexpr size_t kSlice = 32768;  // words (1M objects, a few microseconds) between clock reads
    GCState& s = g_GC;
    while (s.clearWord < s.markBits.size()) {
        const size_t n = std::min(kSlice, s.markBits.size() - s.clearWord);
        std::fill_n(s.markBits.begin() + static_cast<ptrdiff_t>(s.clearWord), n, 0u);
        s.clearWord += n;
        if (s.clearWord < s.markBits.size() && GC_StepOver(force)) return false;
    }
    return true;
}

void BeginPass(int G)
{
    GCState& s = g_GC;
    if (++s.markEpoch == 0) s.markEpoch = 1;  // 0 is the epoch of objects never marked
    s.passGeneration = G;
    s.gens[G].traversalTime = 0;
    int32_t lo = INT32_MAX, hi = -1;
    for (int g = 0; g <= G; ++g) {
        lo = std::min(lo, s.gens[g].lowestIndex);
        hi = std::max(hi, s.gens[g].highestIndex);
    }
    s.rangeStart = hi >= lo ? lo : 0;
    s.rangeEnd = hi >= lo ? hi + 1 : 0;
    GC_EmptyWorklist();
    s.passInProgress = true;
    s.passTouched = 0;
    s.markCeiling = G;
    // G's remembered objects are queued (forced) by the budgeted walk of the first phase.
    s.phase = GCPhase::kRoots;
    s.rootIndex = 0;
    s.clearWord = 0;
}

// Queues the pass generation's remembered objects from rootIndex on, a slice of entries at a time
// (each read of an object is a cache miss somewhere in the heap); false when the deadline stopped it.
bool QueueRemembered(bool force)
{
    // Objects queued between clock reads (about 25 µs of cache misses); the empty entries of a
    // sparse set cost next to nothing and are not counted.
    constexpr int32_t kSlice = 256;
    GCState& s = g_GC;
    const PtrHashMap& set = s.gens[s.passGeneration].remembered;
    const int32_t length = set.entries ? set.capacity : 0;
    int32_t queued = 0;
    while (s.rootIndex < length) {
        const int32_t i = s.rootIndex++;
        if (set.entries[i].hash <= 0) continue;
        GC_QueueMark(static_cast<QZObjectBase*>(set.entries[i].value), true);
        if (++queued == kSlice) {
            queued = 0;
            if (s.rootIndex < length && GC_StepOver(force)) return false;
        }
    }
    return true;
}

// The end of the marking: waits for the collector thread's previous batch, then starts the dispose
// walk. False when the step must end here (the thread still busy).
bool FinishMarking(bool force)
{
    GCState& s = g_GC;
    // The thread must have freed the previous batch before this pass sweeps into the release list.
    if (s.threadActive) {
        if (GC_ThreadBatchPending()) {
            if (!force) return false;
            GC_WaitForThread();
        }
        GC_ProcessDecRefList();
    }
    const bool wasActive = s.threadActive;
    s.threadActive = s.threadWanted && g_GCThread.started.load(std::memory_order_acquire);
    if (wasActive && !s.threadActive) GC_DeleteParkedArrays();
    s.markCeiling = GC_NO_CEILING;
    s.phase = GCPhase::kDispose;
    s.disposeWord = s.rangeStart >> 5;
    s.disposeCalled = 0;
    return true;
}

// One slice of the dispose walk; then, unless a dispose method ran, the start of the sweep. False
// when the step must end here (the deadline, or dispose methods ran: then the pass is over and
// `disposedOut` is set).
bool DisposeSlice(int G, bool force, bool* disposedOut)
{
    GCState& s = g_GC;
    // What the write barrier queued since the last slice is marked first, so that the walk does
    // not take an object stored meanwhile for unreachable.
    int64_t processed = 0;
    if (!GC_DrainWorklist(force, 0, &processed)) return false;
    bool walked = false;
    try {
        walked = GC_RunDisposeStep(G, force);
    } catch (...) {
        // A dispose method raised an exception: the pass ends as after any dispose call (nothing
        // swept), and the exception goes on to the caller.
        s.passInProgress = false;
        s.rangeStart = s.rangeEnd = 0;
        throw;
    }
    if (!walked) return false;
    if (s.disposeCalled > 0) {
        // The disposed objects, and what they reach, survive until a later pass.
        s.passInProgress = false;
        s.rangeStart = s.rangeEnd = 0;
        *disposedOut = true;
        return false;
    }
    s.markCeiling = G;  // what the write barrier queues from here on is marked as in the pass
    s.phase = GCPhase::kSweep;
    s.sweepWord = s.rangeStart >> 5;
    s.sweepWalked = false;
    s.deadArrayIndex = 0;
    s.deadArrayElement = 0;
    s.sweepSeen = 0;
    s.sweepLive = s.liveCount;
    return true;
}

}  // namespace

void GC_BeforeRememberedChange(int g)
{
    const GCState& s = g_GC;
    if (s.passInProgress && s.phase == GCPhase::kRoots && g == s.passGeneration) QueueRemembered(true);
    // The set being moved up is emptied once walked: an entry added to it meanwhile would be lost,
    // and one moved within it (a removal's shift, a rehash) skipped.
    if (s.passInProgress && s.phase == GCPhase::kPromote && g == s.promoteGen) GC_PromoteRemembered(true);
}

// Adds the time since the last accounted phase of the step, and `work`, to `phase`.
static void Account(GCStepPhase phase, int64_t work)
{
    GCState& s = g_GC;
    const int64_t now = GC_StepClock();
    s.stepProfile.micros[phase] += now - s.stepLap;
    s.stepProfile.work[phase] += work;
    s.stepLap = now;
}

void GC_GetStepProfile(GCStepProfile* out) { *out = g_GC.stepProfile; }

// One slice of the sweep; false when the deadline (or the thread's unfinished batch) stopped it
// before the end of the range.
static bool SweepSlice(int G, bool force, std::exception_ptr& error)
{
    GCState& s = g_GC;
    // Whatever the write barrier queued since the marking ended is marked before the sweep goes
    // on (a weak reference hands out no condemned object, so nothing swept is reached).
    int64_t processed = 0;
    if (!GC_DrainWorklist(force, 0, &processed)) return false;
    // With the thread, each slice of the sweep is its own batch: the previous one must be freed
    // before this slice sweeps into the release list.
    if (s.threadActive) {
        if (GC_ThreadBatchPending()) {
            if (!force) return false;
            GC_WaitForThread();
        }
        GC_ProcessDecRefList();
    }
    const bool firstSlice = s.sweepWord == s.rangeStart >> 5;
    const bool swept = GC_Sweep(G, force, error);
    if (s.threadActive) {
        g_GCThread.deleteParked = firstSlice;
        GC_PublishBatch();
    }
    return swept;
}

int64_t GC_StepMargin()
{
    const GCState& s = g_GC;
    const int64_t least = s.frameTarget / GC_MARGIN_MIN_DIVISOR;
    const int64_t most = s.frameTarget / GC_MARGIN_MAX_DIVISOR;
    if (s.stepMargin < 0.0) return least;
    return std::clamp(static_cast<int64_t>(s.stepMargin + 0.5), least, most);
}

void GC_LearnStepMargin(int64_t end)
{
    GCState& s = g_GC;
    const double least = static_cast<double>(s.frameTarget / GC_MARGIN_MIN_DIVISOR);
    const double most = static_cast<double>(s.frameTarget / GC_MARGIN_MAX_DIVISOR);
    // A step that ended before its deadline says nothing about how far past it steps run.
    const bool over = end > s.passStart + s.frameTarget;
    if (!over && end < s.deadline) return;
    const double rise = static_cast<double>(s.frameTarget) * GC_MARGIN_RISE;
    const double margin = s.stepMargin < 0.0 ? least : s.stepMargin;
    s.stepMargin = std::clamp(over ? margin + rise : margin - rise * (1.0 - GC_MARGIN_QUANTILE) / GC_MARGIN_QUANTILE, least, most);
}

static bool CollectStep(int G, int frame, bool force);

bool GC_CollectPass(int G, int frame, bool force)
{
    if (!g_GC.passInProgress && (G < 0 || G >= GC_NUM_GENERATIONS)) return false;
    const bool done = CollectStep(G, frame, force);
    if (!force) GC_LearnStepMargin(GC_NowMicros());
    return done;
}

static bool CollectStep(int G, int frame, bool force)
{
    GCState& s = g_GC;
    s.passStart = GC_NowMicros();
    s.stepProfile = GCStepProfile{};
    s.stepLap = s.stepLastRead = s.passStart;
    if (!s.passInProgress) BeginPass(G);
    // Work stops at the first check past the deadline. The deadline sits a margin before the end
    // of the budget so that the step, with the slice it was in when the clock passed it and
    // whatever time this machine takes from it, ends within the budget (GC_StepMargin).
    s.stepProfile.margin = GC_StepMargin();
    s.deadline = s.passStart + s.frameTarget - s.stepProfile.margin;
    GC_SizeMarkBits();
    G = s.passGeneration;
    GCGeneration& R = s.gens[G];
    // Ends the step with the pass still in progress.
    auto pause = [&] {
        R.traversalTime += GC_StepClock() - s.passStart;
        return false;
    };

    if (s.phase == GCPhase::kRoots) {
        const int32_t index0 = s.rootIndex;
        const bool queued = QueueRemembered(force);
        Account(GC_STEP_BEGIN, s.rootIndex - index0);
        if (!queued) return pause();
        s.phase = GCPhase::kClearBits;
    }

    if (s.phase == GCPhase::kClearBits) {
        const size_t word0 = s.clearWord;
        const bool cleared = ClearMarkBits(force);
        Account(GC_STEP_CLEAR_BITS, static_cast<int64_t>(s.clearWord - word0));
        if (!cleared) return pause();
        s.phase = GCPhase::kMark;
    }

    if (s.phase == GCPhase::kMark) {
        // Extra roots of other subsystems.
        R.roots.clear();
        for (size_t i = 0; i < s.enumerators.size(); ++i) s.enumerators[i].fn(s.enumerators[i].user);
        for (QZObjectBase* obj : R.roots) GC_QueueMark(obj, true);

        // Mark quota: grows with the number of objects made since the last step.
        if (s.lastLiveCount >= 0)
            s.smoothedQuota = std::max(0, s.liveCount - s.lastLiveCount) * GC_QUOTA_FACTOR * GC_QUOTA_SMOOTHING +
                              (1.0 - GC_QUOTA_SMOOTHING) * s.smoothedQuota;
        s.lastLiveCount = s.liveCount;
        const int quota = static_cast<int>(s.smoothedQuota);

        int64_t processed = 0;
        const bool drained = GC_DrainWorklist(force, quota, &processed);
        Account(GC_STEP_MARK, processed + static_cast<int64_t>(R.roots.size()));
        if (!drained) return pause();
        // Marking ended past the deadline: the rest waits for the next step, which first marks
        // whatever the write barrier queued in between. A step that marked nothing goes on, so a
        // pass always ends.
        if (processed > 0 && GC_StepOver(force)) return pause();
        const bool finished = FinishMarking(force);
        Account(GC_STEP_FINISH, 1);
        if (!finished) return pause();
    }

    if (s.phase == GCPhase::kDispose) {
        const int32_t word0 = s.disposeWord;
        bool disposed = false;
        const bool walked = DisposeSlice(G, force, &disposed);
        Account(GC_STEP_FINISH, s.disposeWord - word0);
        if (!walked) return disposed ? true : pause();
        if (GC_StepOver(force)) return pause();
    }

    if (s.phase == GCPhase::kSweep) {
        std::exception_ptr error;
        const int32_t word0 = s.sweepWord;
        const bool swept = SweepSlice(G, force, error);
        Account(GC_STEP_SWEEP, s.sweepWord - word0);
        if (!swept) {
            if (error) std::rethrow_exception(error);  // the pass goes on at the next step
            return pause();
        }
        if (G >= 2) {
            GC_BeginPromote(G);
            s.phase = GCPhase::kPromote;
        }
        if (error) {
            // A dispose member raised an exception during the sweep: the pass ends in order first.
            if (s.phase == GCPhase::kPromote) {
                FinishPromotion(G);
                GC_Compact(G, true);
            }
            GC_RecordPassStats(G, frame);
            std::rethrow_exception(error);
        }
    }

    if (s.phase == GCPhase::kPromote) {
        int64_t walked = 0;
        const bool promoted = GC_PromoteRemembered(force, &walked);
        Account(GC_STEP_COMPACT, walked);
        if (!promoted) return pause();
        FinishPromotion(G);  // nothing left to move: starts the compaction
    }

    if (s.phase == GCPhase::kCompact) {
        const int32_t index0 = s.compactIndex;
        const bool compacted = GC_Compact(G, force);
        Account(GC_STEP_COMPACT, s.compactIndex - index0);
        if (!compacted) return pause();
    }
    GC_RecordPassStats(G, frame);
    return true;
}
