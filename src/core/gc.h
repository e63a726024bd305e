#pragma once
// The generational, incremental mark-and-sweep collector of script objects.
//
// Every QZObjectBase is registered in one object table and belongs to one of five generations
// (0 youngest, 4 oldest). A pass of generation G marks from G's remembered set and the extra roots,
// then sweeps the unmarked objects of generations 0..G. The frame body runs one step per frame under
// a time budget; a pass may span several frames. Swept objects may be freed on a collector thread.
#include <cstdint>

class QZObjectBase;
struct RValue;
struct GCReleaseList;

constexpr int GC_NUM_GENERATIONS = 5;

// ---- switches ----------------------------------------------------------------------------------
// The runner-wide collector switch, on by default. While it is off, new objects are not registered,
// write barriers and roots do nothing, no pass runs, and owners delete what they own instead of
// leaving it to the collector. Objects made while it is off are never collected.
bool GC_IsOn();
void GC_SetOn(bool on);
void GC_SetPerFrame(bool on);  // per-frame collection (gc_enable; -headless clears it)
bool GC_IsPerFrame();
void GC_SetThreadWanted(bool on);  // multithreaded collection, taken up after the next pass
bool GC_IsThreadWanted();
void GC_SetTargetFrameTime(int64_t micros);  // budget of one step; negative taken as 0
// The collector's microsecond clock (steps, traversal times, the thread's batch times). Tests install a
// clock of their own so that time-driven choices are repeatable; null restores the steady clock.
using GCClock = int64_t (*)();
GCClock GC_SetClock(GCClock clock);
int64_t GC_GetTargetFrameTime();
void GC_SetHeadless(bool headless);  // GC_FullCollect does nothing while headless
// Where the collector's inconsistency lines go (the debug console); silent while unset.
void GC_SetDebugOutput(void (*sink)(const char* line));

// ---- registration (object constructors and destruction) ----------------------------------------
int GC_RegisterObject(QZObjectBase* obj);  // returns the table index
// Registers a new object: gcIndex, generation = new-object generation, createdEpoch = current epoch,
// and widens that generation's index range.
void GC_RegisterNew(QZObjectBase* obj);
// Frees a table index: entry cleared, index on the free stack, scan cursor lowered, live count - 1.
void GC_ReleaseIndex(int index);
// The destructor's fallback for an object deleted without Destroy: frees its index when the table
// still holds it there (the object leaves the remembered sets and the worklist with it).
void GC_ForgetObject(QZObjectBase* obj);
uint32_t GC_CurrentEpoch();
int GC_GetNewObjectGeneration();
void GC_SetNewObjectGeneration(int generation);  // 4 while the game data loads, 0 afterwards
void GC_ExtendSlotRange(int generation, int index);
// Removes an object from the remembered sets of generations 0 up to its own.
void GC_RemoveObject(QZObjectBase* obj);

// ---- write barrier and the context stack --------------------------------------------------------
// After storing a reference to `stored` into `container`.
void GC_WriteBarrier(QZObjectBase* container, QZObjectBase* stored);
// The object values are currently being copied into (top of the context stack), or null.
QZObjectBase* GC_TopContext();
void GC_PushContext(QZObjectBase* container);
void GC_PopContext(int n = 1);  // never below empty
void GC_PopContextOne();

// ---- roots --------------------------------------------------------------------------------------
// Keeps an object alive while only native code refers to it (the root container's set).
void GC_AddRoot(QZObjectBase* obj);
void GC_RemoveRoot(QZObjectBase* obj);
bool GC_IsRoot(QZObjectBase* obj);
// The root container (created on first use, in generation 4, remembered by generation 4).
// The global-variable set-up stores it in the global object as member "ObjectContainer".
QZObjectBase* GC_RootContainer();
// The global object: remembered by generation 4, the root of every full collection.
void GC_SetGlobalObject(QZObjectBase* global);
// Shutdown: drains the thread and forgets the global object and the root container so that a
// following full collection frees everything.
void GC_ReleaseRoots();
// Called by GC_RemoveRoot for each object before it leaves the root set (an instance frees its
// extension record there). Null by default.
using GCRootRemovedHook = void (*)(QZObjectBase* obj);
void GC_SetRootRemovedHook(GCRootRemovedHook hook);

// Extra roots of other subsystems (the layer-script instance, the layer-effect host, the debugger's
// watch object...): each enumerator runs at the start and every resumption of a pass and calls
// GC_PushRoot for each object it keeps alive (only while a room is current, by its own test).
using GCRootEnumerator = void (*)(void* user);
void GC_AddRootEnumerator(GCRootEnumerator fn, void* user);
void GC_RemoveRootEnumerator(GCRootEnumerator fn, void* user);
void GC_PushRoot(QZObjectBase* obj);

// ---- marking (object Mark operations) -----------------------------------------------------------
// Queues an object for marking (QZObjectBase::QueueMark). Null-safe.
void GC_QueueMark(QZObjectBase* obj, bool force);
// Queues the object of a cell of kind array, object or accessor.
void RValue_QueueMark(const RValue* cell);
// First half of every Mark: false when the object is to be skipped (above the mark ceiling without
// force, or already marked in this epoch); otherwise marks it (epoch, touched count, mark bit,
// OBJFLAG_DISPOSED cleared) and returns true, and the caller queues what the object refers to.
bool GC_MarkObject(QZObjectBase* obj);
// Large objects mark what they refer to a slice at a time, over two sequences: the members (the
// member map's entries, then the slot cells) and the elements (of an array or a root set).
enum GCMarkPart : int { GC_PART_MEMBERS = 1, GC_PART_ELEMENTS = 2 };
// Inside a Mark call: true when the call continues the marking of `part` of an object already
// marked, from position `*from` on; false for a fresh entry (and for a continuation of the other
// part), whose Mark marks the object first.
bool GC_MarkContinues(GCMarkPart part, uint32_t* from);
// The end of the slice of `part` to queue now, of a sequence of `length` positions. When positions
// remain after it, a further worklist entry continues there, and the object is flagged as marked in
// slices until its last slice (a shorter sequence than at the start ends the marking there).
uint32_t GC_MarkSliceEnd(QZObjectBase* obj, GCMarkPart part, uint32_t from, uint32_t length);
// Queues at once everything the object refers to and ends its marking in slices: called before
// its members or elements change places (see GC_BeforeMove in core/object.h), since a reference
// moved from the part not yet marked into the part already marked would be missed.
void GC_FinishSlicedMark(QZObjectBase* obj);
// The oldest generation the marking in progress marks without force (GC_NUM_GENERATIONS when
// none: between passes and once the marking has ended); a Mark may leave out what is all older.
int GC_MarkCeiling();
// True for an object the pass in progress has found unreachable and not yet swept: weak references
// no longer hand it out, so that it cannot be stored again once what it refers to may be gone.
bool GC_IsCondemned(const QZObjectBase* obj);

// ---- collection ---------------------------------------------------------------------------------
// Before sweeping, each unreachable object whose GetDisposeMethod gives a method has it called once
// (Object_CallNoArgs, the object as self); a pass that called any sweeps nothing.
// Per-frame entry: -1 from the frame body (one budgeted step), 0..4 a forced pass of that generation.
// An exception raised by a dispose method (or a swept struct's "dispose" member) comes out of here
// after the pass has ended in order: the object concerned is flagged disposed or freed, the rest of
// the sweep done, the pass statistics recorded.
void GC_Collect(int requestedGeneration);
// One pass or one incremental step of a pass of generation G. Returns true when the pass completed.
// Passes on dispose exceptions as GC_Collect does (the pass has then ended).
bool GC_CollectPass(int G, int frame, bool force);
// gc_collect: the next GC_Collect runs a forced pass of generation 3.
void GC_RequestFullCollect();
// Collects generation 4 (all objects) and drains the collector thread; nothing while headless.
void GC_FullCollect();
// Shutdown: drains the thread and resets the generation records.
void GC_Finalise();

// ---- collector thread ---------------------------------------------------------------------------
// The thread sleeps until a batch is published or it is stopped: an idle game costs it nothing.
void GC_StartThread();  // once; "GC Thread"
void GC_StopThread();   // stop and join (shutdown, tests)
void GC_DrainThread();  // wait for the last batch and process its release list
// Main-thread half of the hand-off: splices the pending recycle lists, releases deferred cells.
void GC_ProcessDecRefList();
// Collector-thread free of one swept object (QZObjectBase::DestroyOnGCThread).
void GC_DestroyOnGCThread(QZObjectBase* obj, GCReleaseList* releaseList);

// Release list, filled by FreeToList on the collector thread.
// A string or array cell whose release waits for the main thread; `returnCell` gives the cell back
// to the cell pool afterwards (map cells), else it stays where it is (array elements).
void GCReleaseList_DeferCell(GCReleaseList* list, RValue* cell, bool returnCell);
// A map cell already released: goes back to the cell pool on the main thread.
void GCReleaseList_ReturnCell(GCReleaseList* list, RValue* cell);
// Memory freed on the main thread once the deferred cells (which may lie in it) are released.
void GCReleaseList_DeferFree(GCReleaseList* list, void* memory);
// An array object deleted by the collector thread at its next batch.
void GCReleaseList_ParkArray(GCReleaseList* list, QZObjectBase* array);

// ---- statistics (gc_get_stats) ------------------------------------------------------------------
struct GCStats {
    bool valid;       // the last GC_Collect completed a pass
    int32_t touched;  // of the generation last collected
    int32_t collected;
    int64_t traversalTime;   // microseconds
    int64_t collectionTime;  // microseconds the thread spent on its last batch
    int32_t gcFrame;
    int32_t generationCollected;
    int32_t objectsInGeneration[GC_NUM_GENERATIONS];
    int32_t rememberedInGeneration[GC_NUM_GENERATIONS];  // entries of each remembered set
};
void GC_GetStats(GCStats* out);

// Where the last step (GC_CollectPass) spent its time: microseconds and units of work per phase, so
// that a long step can be put down to one phase and its amount of work (benchmarks, debugging).
enum GCStepPhase : int {
    GC_STEP_BEGIN,       // start of a pass, its remembered set queued; work: entries of the set walked
    GC_STEP_CLEAR_BITS,  // work: mark-bit words cleared
    GC_STEP_MARK,        // work: worklist entries and references examined (roots included)
    GC_STEP_FINISH,      // end of marking: thread hand-off, dispose walk; work: 1 when it ran
    GC_STEP_SWEEP,       // work: mark-bit words walked
    GC_STEP_COMPACT,     // promotion and compaction; work: remembered-set and table entries walked
    GC_STEP_PHASES,
};
struct GCStepProfile {
    int64_t micros[GC_STEP_PHASES];
    int64_t work[GC_STEP_PHASES];
    // The longest stretch between two clock reads of the step. The step reads the clock every few
    // microseconds of work, so a long stretch is either a loop that does not look at the clock or
    // time the thread did not run at all.
    int64_t longestGap;
    // How far before the end of the budget the step's deadline stood (microseconds): a tenth of the
    // budget at first, more on a machine where steps often end well past their deadline.
    int64_t margin;
};
void GC_GetStepProfile(GCStepProfile* out);
int GC_LiveCount();
int GC_NextGeneration();
bool GC_PassInProgress();
