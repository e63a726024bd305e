// Time-source trees: configuration, advancing, firing and the per-frame update.
#include "script/time_source.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/array.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/value_depth.h"
#include "script/calls.h"
#include "script/error.h"

// Keeps three trees of timers and calls script callbacks when their periods run out. Each update
// works in two passes: time is first handed down from the roots so that every clock has moved,
// then ProcessChildren fires the sources that are due. A parent owns its children through raw
// pointers, and deleting a source deletes everything below it. Removal can be deferred by marking
// a source, which a later processing pass then deletes. Configuration goes through
// TimeSource_Configure, which checks its input before it changes the source.
TimeSourceSystem g_TimeSources;

namespace {

// A rooted one-off array holding copies of values: what keeps a callback or its arguments alive.
RefDynamicArrayOfRValue* HoldValues(const RValue* values, int32_t count)
{
    auto* held = new RefDynamicArrayOfRValue(count);
    held->refCount = 1;
    {
        GCContextScope context(held);
        for (int32_t i = 0; i < count; ++i) RValue_Copy(&held->items[i], &values[i]);
    }
    GC_AddRoot(held);
    return held;
}

// Takes the pointer by reference and clears it, so releasing twice removes the root only once and
// a source without arguments needs no special case.
void Unhold(RefDynamicArrayOfRValue*& held)
{
    if (!held) return;
    GC_RemoveRoot(held);  // the collector frees it
    held = nullptr;
}

// Every source below `root` (not root itself), depth-first in child order, until visit answers true.
template <class Visit>
CTimeSource* FindBelow(const CTimeSource& root, Visit visit)
{
    for (CConfigurableTimeSource* child : root.children) {
        if (visit(child)) return child;
        if (CTimeSource* found = FindBelow(*child, visit)) return found;
    }
    return nullptr;
}

CTimeSource* FindIn(CTimeSource& root, int32_t id)
{
    if (root.id == id) return &root;
    // A source marked for destruction is no longer found by id, although it is still in the tree.
    // Its descendants are still searched and can be found unless they are marked too.
    return FindBelow(root, [id](CConfigurableTimeSource* s) { return s->id == id && !s->destroyPending; });
}

int32_t CountBelow(const CTimeSource& root)
{
    int32_t n = 0;
    // Sources marked for destruction still count until a pass removes them. A child with two
    // children of its own adds 3.
    for (const CConfigurableTimeSource* child : root.children) n += 1 + CountBelow(*child);
    return n;
}

// Hands a root's pending time to its children.
void AdvanceChildren(CTimeSource& root)
{
    for (CConfigurableTimeSource* child : root.children) child->Advance(root.pending);
    // Cleared once handed on, so the next update does not count the same time again.
    root.pending = 0;
}

// One pass over a source's children. Children are taken from a copy of their ids, so sources that
// callbacks remove are skipped and sources they add wait for the next update.
void ProcessChildren(CTimeSource& parent)
{
    std::vector<int32_t> ids;
    ids.reserve(parent.children.size());
    for (const CConfigurableTimeSource* child : parent.children) ids.push_back(child->id);
    for (int32_t id : ids) {
        // Looked up by id each time, because a callback earlier in this pass may have deleted the
        // source and left a stored pointer dangling.
        CConfigurableTimeSource* child = parent.ChildById(id);
        if (!child) continue;
        if (child->destroyPending) {
            parent.RemoveChild(child);
            continue;
        }
        // A source fires at most once per pass, however many periods have gone by. Its descendants
        // are processed whether or not it is active.
        if (child->state == TIMESOURCE_STATE_ACTIVE && child->elapsed >= child->period) child->Fire();
        ProcessChildren(*child);
        // Checked again because firing can set the mark, as it does on the last repetition of a
        // self-destructing source.
        if (child->destroyPending) parent.RemoveChild(child);
    }
}

// Seconds become whole microseconds and frames whole frames: 0.5 seconds gives 500000, 2.7 frames
// gives 2 and 0.2 frames is raised to 1. NaN needs its own test because std::max(NaN, 1.0) returns
// NaN.
int64_t PeriodOf(double period, int32_t units)
{
    // A NaN period counts as the smallest one.
    const double clipped = units == TIMESOURCE_UNITS_SECONDS ? (std::isnan(period) ? 1e-6 : std::max(period, 1e-6)) * 1000000.0
                                                             : (std::isnan(period) ? 1.0 : std::max(period, 1.0));
    // An infinite period, such as Time_BpmToSeconds gives for 0, ends at this bound instead of
    // reaching the cast.
    if (clipped > 9.223372036854775e18) return 0x7ffffffffffffc00;
    return static_cast<int64_t>(clipped);
}

}  // namespace

// ---- the tree -----------------------------------------------------------------------------------

CTimeSource::~CTimeSource()
{
    for (CConfigurableTimeSource* child : children) delete child;
}

void CTimeSource::RemoveChild(CTimeSource* child)
{
    // Passing the source itself means removing all of its children. The list is emptied before the
    // first delete, so it never holds freed pointers.
    if (child == this) {
        std::vector<CConfigurableTimeSource*> doomed;
        doomed.swap(children);
        for (CConfigurableTimeSource* c : doomed) delete c;
        return;
    }
    const auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end()) return;
    CConfigurableTimeSource* doomed = *it;
    // Taken out of the list before it is deleted, so the parent never lists a freed child. A
    // pointer that is not a direct child is ignored.
    children.erase(it);
    delete doomed;
}

CConfigurableTimeSource* CTimeSource::FindRunning()
{
    for (CConfigurableTimeSource* child : children)
        if (CConfigurableTimeSource* found = child->FindRunning()) return found;
    return nullptr;
}

void CTimeSource::MarkForDestruction(bool recursive)
{
    // The base class has no mark of its own, so on a root this only reaches the descendants, and
    // without recursive it does nothing.
    if (!recursive) return;
    for (CConfigurableTimeSource* child : children) child->MarkForDestruction(true);
}

void CTimeSource::SetDescendantStates(int32_t state)
{
    for (CConfigurableTimeSource* child : children) {
        // Overwrites each state unconditionally, while ChangeDescendantStates touches only sources
        // in the given state and still descends through the others.
        child->state = state;
        child->SetDescendantStates(state);
    }
}

void CTimeSource::ChangeDescendantStates(int32_t from, int32_t to)
{
    for (CConfigurableTimeSource* child : children) {
        if (child->state == from) child->state = to;
        child->ChangeDescendantStates(from, to);
    }
}

CConfigurableTimeSource* CTimeSource::ChildById(int32_t childId) const
{
    for (CConfigurableTimeSource* child : children)
        if (child->id == childId) return child;
    return nullptr;
}

void CStatefulTimeSource::Start()
{
    state = TIMESOURCE_STATE_ACTIVE;
    // Activates the whole subtree, including sources that were stopped on their own.
    SetDescendantStates(TIMESOURCE_STATE_ACTIVE);
}

CConfigurableTimeSource::CConfigurableTimeSource(int32_t id, CTimeSource* parent, int32_t kind)
    : CStatefulTimeSource(id, kind), parent(parent)
{
}

CConfigurableTimeSource::~CConfigurableTimeSource() { ReleaseCallback(); }

void CConfigurableTimeSource::ReleaseCallback()
{
    Unhold(callbackHolder);
    Unhold(arguments);
}

void CConfigurableTimeSource::Advance(int64_t amount)
{
    pending = amount;
    // Second-based sources add the elapsed microseconds, frame-based ones count one per update.
    // For an amount of 16000 the first gains 16000 and the second gains 1.
    if (state == TIMESOURCE_STATE_ACTIVE) elapsed += units == TIMESOURCE_UNITS_SECONDS ? amount : 1;
    // Passed on even when this source is not active, since each descendant checks its own state.
    for (CConfigurableTimeSource* child : children) child->Advance(amount);
    pending = 0;
}

// Reports this source before looking below it, so with nested callbacks the outermost one on the
// path is returned.
CConfigurableTimeSource* CConfigurableTimeSource::FindRunning() { return callbackRunning ? this : CTimeSource::FindRunning(); }

void CConfigurableTimeSource::MarkForDestruction(bool recursive)
{
    destroyPending = true;
    CTimeSource::MarkForDestruction(recursive);
}

void CConfigurableTimeSource::Start()
{
    // Only a finished source starts over. One stopped with repetitions left keeps its elapsed time
    // and carries on, and an endless one never reaches 0.
    if (repetitionsRemaining == 0) {
        repetitionsRemaining = repetitions;
        elapsed = 0;
    }
    CStatefulTimeSource::Start();
}

void CConfigurableTimeSource::Fire()
{
    ++repetitionsCompleted;
    // A count of -1 is never decremented, so it repeats for ever. With 2 repetitions the first
    // firing leaves 1 and stays active, and the second leaves 0 and ends the run.
    if (repetitionsRemaining > 0) --repetitionsRemaining;
    if (repetitionsRemaining == 0) {
        if (kind == TIMESOURCE_KIND_SELF_DESTRUCTING) destroyPending = true;
        else state = TIMESOURCE_STATE_STOPPED;
        // Pinned to the period so that a finished source reports no time remaining.
        elapsed = period;
    } else {
        // With a period of 100 and 250 elapsed, the source fires once and keeps 50 towards the
        // next period. The test avoids a division by zero.
        elapsed = period > 0 ? elapsed % period : 0;  // missed periods are not fired twice
    }
    if (!callbackHolder) return;
    // The callback and arguments are called from copies: the callback may reconfigure its source.
    RValue callee;
    RValue_Copy(&callee, &callbackHolder->items[0]);
    RefDynamicArrayOfRValue* held = arguments;
    const int32_t argc = held ? held->length : 0;
    std::vector<RValue*> pointers(static_cast<size_t>(argc));
    for (int32_t i = 0; i < argc; ++i) pointers[static_cast<size_t>(i)] = &held->items[i];
    // The destructor clears the flag and releases the callee copy even if the call is left by an
    // exception.
    struct Running {
        CConfigurableTimeSource* source;
        RValue* callee;
        ~Running()
        {
            source->callbackRunning = false;
            RValue_Destroy(callee);
        }
    } running{this, &callee};
    // Set for the whole call, and FindRunning relies on it. Running writes to the source
    // afterwards, so the source must not be deleted while this flag is set.
    callbackRunning = true;
    RValue result;
    result.i64 = 0;
    result.flags = 0;
    result.kind = KIND_UNDEFINED;
    auto* global = reinterpret_cast<CInstance*>(g_pGlobalObject);
    // Repetitions, state and elapsed time were settled before this call, so whatever the callback
    // changes on its source is not overwritten afterwards.
    Method_Call(global, global, result, argc, callee, pointers.data());
    RValue_Destroy(&result);
}

double CConfigurableTimeSource::PeriodInUnits() const
{
    return units == TIMESOURCE_UNITS_SECONDS ? static_cast<double>(period) / 1000000.0 : static_cast<double>(period);
}

double CConfigurableTimeSource::RemainingInUnits() const
{
    // Elapsed time can pass the period between advancing and firing, hence the lower bound of 0. A
    // period of 1500000 with 500000 elapsed gives 1.0 second.
    const int64_t left = std::max<int64_t>(0, period - elapsed);
    return units == TIMESOURCE_UNITS_SECONDS ? static_cast<double>(left) / 1000000.0 : static_cast<double>(left);
}

// ---- configuration and creation -----------------------------------------------------------------

void TimeSource_Configure(CConfigurableTimeSource* source, double period, int32_t units, const RValue* callback,
                          const RValue* argumentArray, int64_t repetitions, int32_t expiryType)
{
    if (units != TIMESOURCE_UNITS_SECONDS && units != TIMESOURCE_UNITS_FRAMES) Error_Report("Illegal time source unit type: %d", units);
    if (units == TIMESOURCE_UNITS_SECONDS) {
        // Written as a negated comparison so that NaN is warned about too; period < 1e-6 would be
        // false for it.
        if (!(period >= 1e-6))
            ErrorConsole->Output("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    } else if (units == TIMESOURCE_UNITS_FRAMES) {
        if (!(period >= 1)) ErrorConsole->Output("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
        else if (period != std::floor(period))
            ErrorConsole->Output("Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
    } else {
        ErrorConsole->Output("Error: Time source units were invalid and so the period could not be validated.\n");
        Error_Report("Illegal time source unit type: %d", units);
    }
    if (!RValue_IsCallable(callback)) Error_Report("Time source callback must be a method or function");
    const bool argumentsAreArray = argumentArray && RValue_GetKind(argumentArray) == KIND_ARRAY;
    if (argumentArray && !argumentsAreArray) Error_Report("Time source callback arguments must be an array");
    // -1 stands for endless repetition, so 0 and anything below -1 is refused.
    if (repetitions == 0 || repetitions < -1)
        Error_Report("Illegal time source repetition value: %lld", static_cast<long long>(repetitions));
    if (expiryType != 0 && expiryType != 1) Error_Report("Illegal time source expiry type: %d", expiryType);

    // The source is changed only from here on, after all the checks.
    source->period = PeriodOf(period, units);
    source->units = units;
    source->repetitions = repetitions;
    source->expiryType = expiryType;
    source->ReleaseCallback();
    source->callbackHolder = HoldValues(callback, 1);
    // Without an array the arguments pointer stays null after the release above, and Fire then
    // calls with no arguments.
    if (argumentsAreArray && argumentArray->arr) {
        const RefDynamicArrayOfRValue* given = argumentArray->arr;
        source->arguments = HoldValues(given->items, given->length);  // later changes to the caller's array do not reach it
    }
    source->state = TIMESOURCE_STATE_INITIAL;
    // Reconfiguring a source also puts everything below it back to the initial state, but leaves
    // the descendants' elapsed time alone.
    source->SetDescendantStates(TIMESOURCE_STATE_INITIAL);
    source->elapsed = 0;
    source->repetitionsRemaining = repetitions;
    source->repetitionsCompleted = 0;
}

CConfigurableTimeSource* TimeSource_Create(CTimeSource* parent, double period, int32_t units, const RValue* callback,
                                           const RValue* argumentArray, int64_t repetitions, int32_t expiryType)
{
    // The trees are walked recursively (update, search, destruction): their depth is bounded.
    int32_t levels = 0;
    // A root is its own parent, which ends the climb. A parent directly under a root counts as 1
    // level.
    for (CTimeSource* p = parent; p->Parent() != p && levels < VALUE_MAX_DEPTH; p = p->Parent()) ++levels;
    if (levels >= VALUE_MAX_DEPTH) {
        Error_Report("time_source_create: time sources nested deeper than %d levels", VALUE_MAX_DEPTH);
        return nullptr;
    }
    // Appended only once configured: a report raised by the configuration leaves nothing behind.
    auto source = std::make_unique<CConfigurableTimeSource>(g_TimeSources.nextId, parent);
    TimeSource_Configure(source.get(), period, units, callback, argumentArray, repetitions, expiryType);
    // The id is used up only after the configuration went through. The unique_ptr keeps ownership
    // until the source is in the parent's list, so a failure before that frees it.
    ++g_TimeSources.nextId;
    parent->children.push_back(source.get());
    return source.release();
}

CConfigurableTimeSource* TimeSource_CreateSelfDestructing(CTimeSource* parent, double period, int32_t units, const RValue* callback,
                                                          bool loop)
{
    auto source = std::make_unique<CConfigurableTimeSource>(g_TimeSources.nextId, parent, TIMESOURCE_KIND_SELF_DESTRUCTING);
    TimeSource_Configure(source.get(), period, units, callback, nullptr, loop ? -1 : 1, 1);
    // Has to follow the configuration, which sets the initial state. Unlike a source from
    // TimeSource_Create, this one runs without a separate start.
    source->state = TIMESOURCE_STATE_ACTIVE;
    ++g_TimeSources.nextId;
    parent->children.push_back(source.get());
    return source.release();
}

// ---- look-ups and the update --------------------------------------------------------------------

CTimeSource* TimeSource_Find(int32_t id)
{
    if (CTimeSource* s = FindIn(g_TimeSources.realTime, id)) return s;
    // The call-later tree is not searched here, so its ids are found only through
    // TimeSource_FindCallLater.
    return FindIn(g_TimeSources.game, id);
}

CTimeSource* TimeSource_FindCallLater(int32_t id) { return FindIn(g_TimeSources.callLater, id); }

int32_t TimeSource_Count()
{
    const TimeSourceSystem& s = g_TimeSources;
    return CountBelow(s.realTime) + CountBelow(s.game) + CountBelow(s.callLater);
}

void TimeSource_Reset()
{
    TimeSourceSystem& s = g_TimeSources;
    s.realTime.RemoveChild(&s.realTime);
    s.game.RemoveChild(&s.game);
    s.callLater.RemoveChild(&s.callLater);
    s.realTime.pending = s.game.pending = s.callLater.pending = 0;
    s.game.state = TIMESOURCE_STATE_ACTIVE;
    // Ids are handed out again after a reset, so one kept from before may name a different source.
    s.nextId = 3;
    s.lastTickTime = 0;
}

void TimeSource_UpdateAll(int64_t tickTime, int64_t frameDelta)
{
    TimeSourceSystem& s = g_TimeSources;
    // A tick time that goes backwards counts as no time. After 1000, a tick of 900 adds 0 and
    // becomes the base for the next difference.
    const int64_t real = std::max<int64_t>(0, tickTime - s.lastTickTime);
    s.lastTickTime = tickTime;
    s.realTime.pending += real;
    s.callLater.pending += real;
    AdvanceChildren(s.realTime);
    AdvanceChildren(s.callLater);
    // The game tree runs on the frame delta passed in, not on the measured difference that drives
    // the other two trees.
    s.game.pending += frameDelta;
    AdvanceChildren(s.game);
    ProcessChildren(s.realTime);
    ProcessChildren(s.callLater);
    ProcessChildren(s.game);
}

// 120 beats per minute gives 0.5 seconds per beat. Zero, negative and NaN input all give infinity.
double Time_BpmToSeconds(double x) { return x > 0 ? 60.0 / x : std::numeric_limits<double>::infinity(); }
