#pragma once
// Time sources: script timers arranged in trees under three built-in roots. The real-time root (id
// 0) and the root of call_later sources (id 2) receive the real time that passes between frame
// updates; the game root (id 1) receives the time between frame bodies and can be paused. User
// sources hang below a root or another user source, count seconds or frames, and call a function
// or method each time their period expires, a number of times or for ever.
//
// All firing happens in one Update stage, TimeSource_UpdateAll, which the frame loop calls between
// the instance timelines and the alarms. A source destroyed while its own callback runs is only
// marked, and removed by the next update, so a running callback's source stays valid.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "core/rvalue.h"

struct RefDynamicArrayOfRValue;

enum TimeSourceKind : int32_t {
    TIMESOURCE_KIND_PLAIN = 0,             // roots 0 and 2
    TIMESOURCE_KIND_STATEFUL = 1,          // root 1
    TIMESOURCE_KIND_CONFIGURABLE = 2,      // time_source_create
    TIMESOURCE_KIND_SELF_DESTRUCTING = 3,  // call_later
};
enum TimeSourceState : int32_t {
    TIMESOURCE_STATE_INITIAL = 0,
    TIMESOURCE_STATE_ACTIVE = 1,
    TIMESOURCE_STATE_PAUSED = 2,
    TIMESOURCE_STATE_STOPPED = 3,
};
enum TimeSourceUnits : int32_t { TIMESOURCE_UNITS_SECONDS = 0, TIMESOURCE_UNITS_FRAMES = 1 };

constexpr int32_t TIMESOURCE_ID_REAL_TIME = 0;
constexpr int32_t TIMESOURCE_ID_GAME = 1;
constexpr int32_t TIMESOURCE_ID_CALL_LATER = 2;

class CConfigurableTimeSource;

class CTimeSource {
public:
    int64_t pending = 0;                             // time handed down by the last advance (µs)
    std::vector<CConfigurableTimeSource*> children;  // owned, in child order
    int32_t kind;
    int32_t id;

    CTimeSource(int32_t id, int32_t kind) : kind(kind), id(id) {}
    virtual ~CTimeSource();  // deletes the children and so their subtrees
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // Deletes a child with its subtree (the order of the others kept). On a root, removing the
    // root itself deletes all its children.
    virtual void RemoveChild(CTimeSource* child);
    // A root answers itself.
    virtual CTimeSource* Parent() { return this; }
    // A root adds the amount to its pending time.
    virtual void Advance(int64_t amount) { pending += amount; }
    // The source below (or at) this one whose callback is running, or null.
    virtual CConfigurableTimeSource* FindRunning();
    // A root marks its children only when recursive.
    virtual void MarkForDestruction(bool recursive);

    bool IsStateful() const { return kind != TIMESOURCE_KIND_PLAIN; }
    bool IsConfigurable() const { return kind >= TIMESOURCE_KIND_CONFIGURABLE; }
    // Sets the state of every descendant (not of this source).
    void SetDescendantStates(int32_t state);
    // Changes `from` to `to` on every descendant.
    void ChangeDescendantStates(int32_t from, int32_t to);
    // The child of this id, or null.
    CConfigurableTimeSource* ChildById(int32_t childId) const;
};

class CStatefulTimeSource : public CTimeSource {
public:
    int32_t state = TIMESOURCE_STATE_INITIAL;

    CStatefulTimeSource(int32_t id, int32_t kind) : CTimeSource(id, kind) {}
    // State 1 for this source and every descendant.
    virtual void Start();
};

class CConfigurableTimeSource : public CStatefulTimeSource {
public:
    int64_t elapsed = 0;  // µs for seconds, steps for frames
    int64_t period = 0;   // µs or steps
    bool destroyPending = false;
    CTimeSource* parent = nullptr;
    // The callback and the private copy of its arguments, each held in a rooted array so that the
    // collector keeps them alive (null when none).
    RefDynamicArrayOfRValue* callbackHolder = nullptr;
    RefDynamicArrayOfRValue* arguments = nullptr;
    int32_t units = TIMESOURCE_UNITS_SECONDS;
    int64_t repetitions = 1;  // -1: unlimited
    int64_t repetitionsRemaining = 0;
    int64_t repetitionsCompleted = 0;
    int32_t expiryType = 1;
    bool callbackRunning = false;

    CConfigurableTimeSource(int32_t id, CTimeSource* parent, int32_t kind = TIMESOURCE_KIND_CONFIGURABLE);
    ~CConfigurableTimeSource() override;

    CTimeSource* Parent() override { return parent; }
    void Advance(int64_t amount) override;
    CConfigurableTimeSource* FindRunning() override;
    void MarkForDestruction(bool recursive) override;
    // Reloads finished repetitions, then state 1 for this source and every descendant.
    void Start() override;
    // Counts the repetition and calls the callback with the global object as self and other.
    virtual void Fire();

    // The period and the time remaining in the source's own units (seconds or steps).
    double PeriodInUnits() const;
    double RemainingInUnits() const;
    void ReleaseCallback();
};

// The three roots and the id counter: the time sources' one record.
struct TimeSourceSystem {
    CTimeSource realTime{TIMESOURCE_ID_REAL_TIME, TIMESOURCE_KIND_PLAIN};
    CStatefulTimeSource game{TIMESOURCE_ID_GAME, TIMESOURCE_KIND_STATEFUL};
    CTimeSource callLater{TIMESOURCE_ID_CALL_LATER, TIMESOURCE_KIND_PLAIN};
    int32_t nextId = 3;
    int64_t lastTickTime = 0;  // the tick time the last update took

    TimeSourceSystem() { game.state = TIMESOURCE_STATE_ACTIVE; }
};
extern TimeSourceSystem g_TimeSources;

// Deletes every user source and restarts the ids (shutdown and tests).
void TimeSource_Reset();

// Validates and applies a configuration (creation and time_source_reconfigure): bad values are
// reported and the configuration goes on with them clipped. Leaves the source and its descendants
// in state 0 with the repetitions reloaded. `argumentArray` may be null.
void TimeSource_Configure(CConfigurableTimeSource* source, double period, int32_t units, const RValue* callback,
                          const RValue* argumentArray, int64_t repetitions, int32_t expiryType);
// A new source in state 0, appended to the parent's children. A parent already VALUE_MAX_DEPTH
// sources below its root is reported ("time_source_create: time sources nested deeper than 1024
// levels") and gives null.
CConfigurableTimeSource* TimeSource_Create(CTimeSource* parent, double period, int32_t units, const RValue* callback,
                                           const RValue* argumentArray, int64_t repetitions, int32_t expiryType);
// A call_later source: one repetition (or unlimited with loop), running at once.
CConfigurableTimeSource* TimeSource_CreateSelfDestructing(CTimeSource* parent, double period, int32_t units, const RValue* callback,
                                                          bool loop);

// Roots 0 and 1 searched depth-first in child order; a source marked for destruction is not found.
CTimeSource* TimeSource_Find(int32_t id);
// The same search in the call_later root's tree.
CTimeSource* TimeSource_FindCallLater(int32_t id);
// User sources of all three trees.
int32_t TimeSource_Count();

// The Update stage. `tickTime` is the clock reading the current tick took (the real-time roots
// receive the time since the tick of the previous update); `frameDelta` the time between the last
// two frame bodies (the game root).
void TimeSource_UpdateAll(int64_t tickTime, int64_t frameDelta);

// 60 / x for x above 0, else positive infinity.
double Time_BpmToSeconds(double x);

// The time-source built-ins ("Time.." stage).
void TimeSource_RegisterBuiltins();
