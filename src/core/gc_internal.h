#pragma once
// State shared by the collector's source files (gc*.cpp). Not for other subsystems.
#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <exception>
#include <vector>

#include "core/gc.h"
#include "core/hash_map.h"

#include "core/object.h"

class RefDynamicArrayOfRValue;

// An object flag of the collector's own (beside those of core/object.h): since its marking began,
// the object has referred to an object younger than itself (the write barrier) or of a generation
// the pass collects (the marking). A remembered object whose whole marking found none leaves the
// remembered sets of the pass's generations.
constexpr uint32_t OBJFLAG_HOLDS_YOUNGER = 0x100;
static_assert((OBJFLAG_HOLDS_YOUNGER &
               (OBJFLAG_EXTENSIBLE | OBJFLAG_DISPOSED | OBJFLAG_CONSTRUCTOR | OBJFLAG_QUEUED | OBJFLAG_REMEMBERED | OBJFLAG_SLICED)) == 0);

// Tuning constants.
constexpr int64_t GC_DEFAULT_FRAME_TARGET = 100;  // microseconds per incremental step
constexpr int GC_TIME_CHECK_PERIOD = 32;          // read the clock every 32 marked entries
constexpr double GC_QUOTA_FACTOR = 3.0;
constexpr double GC_QUOTA_SMOOTHING = 0.02;
constexpr int GC_SMALL_PASS_OBJECTS = 200;  // a pass this small never escalates
constexpr int64_t GC_SMALL_PASS_TIME = 500;
constexpr double GC_SURVIVAL_GROWTH_LIMIT = 2.0;
constexpr double GC_SWEPT_RATIO_LIMIT = 4.0;
constexpr double GC_RELATIVE_RATIO_LIMIT = 0.5;
constexpr double GC_RATIO_GROWTH = 1.1;
constexpr double GC_TIME_GROWTH_LIMIT = 2.0;
constexpr float GC_INITIAL_RATIO = 4096.0f;
constexpr int GC_MAX_PER_FRAME_GENERATION = 3;
// A pass of generation 0 or 1 raises into generation 1 each object of generation 0 it marks that
// has lived through this many passes (this one included), so that what the game keeps stops being
// marked by every young pass. The dead among the raised objects wait for a pass of generation 1,
// which the per-frame collector takes once the objects raised since its last pass reach an eighth
// of what that pass marked (GC_RAISED_PASS_SHARE), and at least GC_RAISED_PASS_MINIMUM: dead raised
// objects then stay a small part of what is live, and a generation-1 pass costs a few marks per
// object raised.
constexpr uint32_t GC_PROMOTION_AGE = 2;
constexpr int32_t GC_RAISED_PASS_SHARE = 8;
constexpr int32_t GC_RAISED_PASS_MINIMUM = 64;
constexpr int GC_NO_CEILING = GC_NUM_GENERATIONS;  // mark ceiling between passes
// A step stops working a margin before the end of its budget: at least a tenth of the budget, at
// most half. Within those bounds the margin follows how far past their deadline steps end on this
// machine (GC_LearnStepMargin): it moves up by a sixteenth of the budget after a step that ended
// past its budget and down by a 199th of that after one that ended within it, so it settles where
// one step in two hundred runs over (GC_MARGIN_QUANTILE).
constexpr int64_t GC_MARGIN_MIN_DIVISOR = 10;
constexpr int64_t GC_MARGIN_MAX_DIVISOR = 2;
constexpr double GC_MARGIN_RISE = 1.0 / 16.0;
constexpr double GC_MARGIN_QUANTILE = 0.995;

// One generation record.
struct GCGeneration {
    // Objects older than this generation that refer to one of it or younger (the write barrier
    // enters them): the roots of its passes, marked whatever their own generation.
    PtrHashMap remembered{16};
    std::vector<QZObjectBase*> roots;  // extra roots pushed for the pass
    int32_t number = 0;
    int32_t lowestIndex = INT_MAX;  // object-table index range of its objects
    int32_t highestIndex = -1;
    int32_t lastFrame = -1;  // collector frame of its last completed pass
    int32_t refTouched = 0;  // baseline marked and swept counts
    int32_t refCollected = 0;
    int32_t touched = 0;  // marked and swept in its last pass
    int32_t collected = 0;
    float ratio = GC_INITIAL_RATIO;
    int32_t raisedIn = 0;  // objects young passes raised into it since its last pass (generation 1)
    int32_t refGeneration = 0;
    int64_t traversalTime = 0;  // microseconds in its current pass

    void Add(QZObjectBase* obj);
    void Remove(QZObjectBase* obj);
    void ExtendSlotRange(int index);
    void ResetRange()
    {
        lowestIndex = INT_MAX;
        highestIndex = -1;
    }
};

struct GCWorkEntry {
    QZObjectBase* obj;  // null: dropped (the object was freed while queued)
    uint8_t force;
    uint8_t part = 0;     // 0: a fresh entry; else the GCMarkPart whose marking continues
    uint32_t resume = 0;  // the position at which it continues
};

// The mark worklist: a first-in first-out queue of entries kept in chunks of fixed size, so that
// growing it never copies what it holds (a doubling vector copies megabytes inside one step once a
// large heap outgrows it). Chunks the queue has moved past are kept for reuse.
class GCWorklist {
public:
    static constexpr size_t kChunk = 4096;  // entries (64 KB)

    GCWorklist() = default;
    GCWorklist(const GCWorklist&) = delete;
    GCWorklist& operator=(const GCWorklist&) = delete;
    ~GCWorklist()
    {
        for (GCWorkEntry* c : chunks_) delete[] c;
        for (GCWorkEntry* c : spare_) delete[] c;
    }

    bool Empty() const { return chunks_.empty() || (chunks_.size() == 1 && head_ == tail_); }
    void Push(const GCWorkEntry& e)
    {
        if (chunks_.empty() || tail_ == kChunk) AddChunk();
        chunks_.back()[tail_++] = e;
    }
    // Takes the first entry; the queue must not be empty.
    GCWorkEntry Pop()
    {
        if (head_ == kChunk) {
            spare_.push_back(chunks_.front());
            chunks_.pop_front();
            head_ = 0;
        }
        return chunks_.front()[head_++];
    }
    // Calls fn(entry) for every entry still queued, in order.
    template <class Fn>
    void ForEach(Fn fn)
    {
        for (size_t c = 0; c < chunks_.size(); ++c) {
            const size_t end = c + 1 == chunks_.size() ? tail_ : kChunk;
            for (size_t i = c == 0 ? head_ : 0; i < end; ++i) fn(chunks_[c][i]);
        }
    }
    void Clear()
    {
        for (GCWorkEntry* c : chunks_) spare_.push_back(c);
        chunks_.clear();
        head_ = tail_ = 0;
    }

private:
    void AddChunk()
    {
        if (spare_.empty()) {
            chunks_.push_back(new GCWorkEntry[kChunk]);
        } else {
            chunks_.push_back(spare_.back());
            spare_.pop_back();
        }
        if (chunks_.size() == 1) head_ = 0;
        tail_ = 0;
    }

    std::deque<GCWorkEntry*> chunks_;  // in queue order
    std::vector<GCWorkEntry*> spare_;
    size_t head_ = 0;  // next entry to take, in the first chunk
    size_t tail_ = 0;  // next free entry, in the last chunk
};

// Phases of a pass; each is budgeted, and a step ends in whichever phase its deadline falls.
enum class GCPhase : uint8_t {
    kRoots,      // the pass generation's remembered set queued, the walk resuming at rootIndex
    kClearBits,  // mark bits cleared in slices
    kMark,       // the worklist drained; ends with the hand-off from the collector thread
    kDispose,    // dispose methods of the unreachable objects called, the walk resuming at disposeWord
    kSweep,      // the unmarked objects of the range destroyed, the walk resuming at sweepWord
    kPromote,    // generations G >= 2: the younger remembered sets moved up one generation, the walk
                 // resuming at promoteGen and promoteIndex
    kCompact,    // generations G >= 2: promotion of the objects and table compaction, resuming at compactIndex
};

// Values and objects the collector thread leaves for the main thread.
struct GCReleaseList {
    RValue* chainFirst = nullptr;  // released map cells, linked through their payload
    RValue* chainLast = nullptr;
    uint32_t chainCount = 0;
    std::vector<RValue*> deferred;            // string and array cells to release on the main thread
    std::vector<uint8_t> deferredReturn;      // 1: the cell goes back to the pool afterwards
    std::vector<QZObjectBase*> parkedArrays;  // deleted by the thread at its next batch
    std::vector<void*> deferredFrees;         // freed on the main thread after the deferred cells
};

// Pending recycle list of one object kind, filled on the collector thread.
struct GCPendingList {
    QZObjectBase* head = nullptr;
    QZObjectBase* tail = nullptr;
};

struct GCState {
    // Switches.
    bool on = true;
    bool perFrame = true;
    bool threadWanted = true;
    bool threadActive = false;  // the thread frees the batches of the pass now running
    bool headless = false;
    int64_t frameTarget = GC_DEFAULT_FRAME_TARGET;

    uint32_t markEpoch = 1;
    int newObjectGeneration = 0;

    // Object table.
    std::vector<QZObjectBase*> table = std::vector<QZObjectBase*>(128, nullptr);
    int32_t liveCount = 0;
    int32_t scanCursor = 0;
    std::vector<int32_t> freeIndices;  // top = back()

    std::vector<uint32_t> markBits;
    int markBitsPinned = 0;  // walks holding a pointer into markBits: not resized meanwhile
    GCWorklist worklist;

    GCGeneration gens[GC_NUM_GENERATIONS];

    // Pass state.
    bool passInProgress = false;
    int passGeneration = 0;
    int32_t rangeStart = 0;
    int32_t rangeEnd = 0;
    int markCeiling = GC_NO_CEILING;
    bool markForce = false;
    int32_t passTouched = 0;
    // The youngest generation among the references the current Mark call queued (GC_NUM_GENERATIONS
    // when none): tells whether the object refers to anything the pass collects.
    int youngestReferent = GC_NUM_GENERATIONS;
    bool raisedInPass = false;  // a young pass raised objects (the root container's young set shrinks)
    // References examined by Mark operations (objects and value cells handed to the queueing
    // functions). A step counts them as processed entries: each stands for the worklist entry a
    // marked cell would make, so one object with many members cannot hide its cost from the clock.
    int64_t markWork = 0;
    GCPhase phase = GCPhase::kClearBits;
    int32_t rootIndex = 0;      // next entry of the remembered set the pass queues
    size_t clearWord = 0;       // next mark-bit word to clear
    int32_t disposeWord = 0;    // next mark-bit word of the range the dispose walk looks at
    int32_t disposeCalled = 0;  // dispose methods called by the walk so far
    int32_t sweepWord = 0;      // next mark-bit word of the range to sweep
    int32_t sweepSeen = 0;      // objects of the range met by the sweep so far
    int32_t sweepLive = 0;      // live objects when the sweep began
    // Unreachable arrays met by the sweep, freed once it completes (gc_sweep.cpp).
    std::vector<RefDynamicArrayOfRValue*> sweepDeadArrays;
    bool sweepWalked = false;      // the walk is done; the dead arrays are being freed
    size_t deadArrayIndex = 0;     // next dead array whose elements are released
    int32_t deadArrayElement = 0;  // next element of it
    int32_t promoteGen = -1;       // the remembered set being moved up (G - 2 down to 0)
    int32_t promoteIndex = 0;      // its next entry
    int32_t compactIndex = 0;      // next table index the compaction looks at
    int32_t compactPlace = 0;      // where it puts the next object
    int32_t compactEnd = 0;        // one past the last index it covers
    uint8_t markPart = 0;          // the part the current Mark call continues (0: a fresh entry)
    uint32_t markResume = 0;       // the position at which it continues
    bool markWhole = false;        // GC_FinishSlicedMark: every part continues from 0, unsliced
    int64_t passStart = 0;
    int64_t deadline = 0;
    double stepMargin = -1.0;     // microseconds before the budget's end a step stops; below 0: a tenth
    GCStepProfile stepProfile{};  // of the last step
    int64_t stepLap = 0;          // clock at the end of the step's last accounted phase
    int64_t stepLastRead = 0;     // the step's last clock read
    double smoothedQuota = 0.0;
    int32_t lastLiveCount = -1;

    // Per-frame state.
    int nextGeneration = 0;
    int generationCollected = -1;
    int32_t gcFrame = 0;
    bool fullCollectRequested = false;
    bool statsValid = false;

    std::vector<QZObjectBase*> contextStack;

    // Roots.
    QZObjectBase* rootContainer = nullptr;
    QZObjectBase* globalObject = nullptr;
    GCRootRemovedHook rootRemovedHook = nullptr;
    struct Enumerator {
        GCRootEnumerator fn;
        void* user;
    };
    std::vector<Enumerator> enumerators;

    GCState();
};

extern GCState& g_GC;

// Collector-thread hand-off (gc_thread.cpp).
struct GCThreadShared {
    std::vector<QZObjectBase*> batch;  // swept objects; written by the main thread between batches
    uint32_t publishedSize = 0;
    // Set with the first batch of a pass: the arrays parked by the batches of earlier passes may go.
    // Within a pass they wait, since a dead object of a later batch may still count one of them
    // down. Written by the main thread before it publishes the batch.
    bool deleteParked = false;
    std::atomic<uint32_t> batchesRequested{0};
    std::atomic<uint32_t> batchesDone{0};
    std::atomic<int64_t> collectionTime{0};
    std::atomic<bool> started{false};
    GCReleaseList releaseList;
    GCPendingList pending[26];
};
extern GCThreadShared g_GCThread;

int64_t GC_NowMicros();
// The margin before the end of the budget at which the next step stops working (microseconds).
int64_t GC_StepMargin();
// After a step that began at passStart and ended at `end`: moves the margin (see GC_MARGIN_RISE).
void GC_LearnStepMargin(int64_t end);
// The clock as read by a step: also keeps the step's longest stretch between two reads.
int64_t GC_StepClock();
void GC_DebugOutput(const char* fmt, ...);

inline bool GC_InRange(int32_t index) { return index >= g_GC.rangeStart && index < g_GC.rangeEnd; }

// Marking (gc_mark.cpp).
void GC_EmptyWorklist();
void GC_DropFromWorklist(QZObjectBase* obj);
// Drops the pass in progress; a sweep already begun is finished first. Returns the first exception
// a swept object's "dispose" member raised meanwhile (null when none).
std::exception_ptr GC_AbandonPass();

// Sizes the mark bits to the table (words added are clear), unless a walk holds them: the table's
// growth pays for it, else the start of the next step.
void GC_SizeMarkBits();
// True when the step must end: not forced and past the deadline.
bool GC_StepOver(bool force);
// Before the remembered set of generation `g` gains or loses an entry: while the pass is still
// queueing that set a slice at a time, the rest is queued now (entries change places).
void GC_BeforeRememberedChange(int g);

// Pass end (gc_sweep.cpp). The dispose walk from disposeWord, counting the methods it calls in
// disposeCalled (when any ran, the pass sweeps nothing); false when the deadline stopped it.
bool GC_RunDisposeStep(int G, bool force);
// Sweeps from sweepWord; false when the deadline stopped it (unless forced). The first exception
// a swept object's "dispose" member raised goes to `error`; the sweep completes regardless.
bool GC_Sweep(int G, bool force, std::exception_ptr& error);
// Moves the remembered sets of generations G - 2 down to 0 up one generation, from promoteGen and
// promoteIndex on (GC_BeginPromote sets them); false when the deadline stopped it. Adds the
// entries walked to `*walked` when given.
void GC_BeginPromote(int G);
bool GC_PromoteRemembered(bool force, int64_t* walked = nullptr);
// Starts and continues the promotion with compaction; false when the deadline stopped it.
void GC_BeginCompact(int G);
bool GC_Compact(int G, bool force);
void GC_RecordPassStats(int G, int frame);

// Thread (gc_thread.cpp).
bool GC_ThreadBatchPending();  // batchesDone < batchesRequested
void GC_WaitForThread();       // spins until the thread has finished its batches
void GC_PublishBatch();        // after a sweep with the thread in use
void GC_DeleteParkedArrays();  // main thread, when the thread is idle and no longer in use
