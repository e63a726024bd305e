// The time-source built-ins, call_later and call_cancel, and the beats-per-minute conversion.
#include "core/array.h"
#include "core/console.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"
#include "script/time_source.h"

namespace {

// Script calls become operations on the trees in g_TimeSources here. A routine typically looks up
// the id in its first argument, narrows the node found to the class that holds the state it needs,
// and then reads or changes that node; a null passes quietly through the narrowing because the
// lookup has already printed its line. A wrong argument count goes to Error_Report, while a
// refused operation prints a line on ErrorConsole and leaves the tree as it was. No callback is
// fired from here: the routines alter states, counts and tree links, and TimeSource_UpdateAll acts
// on them later. Sources made by call_later sit in a tree of their own that the time_source_*
// lookup does not search, so call_cancel has its own lookup.
constexpr const char* kNotFound = "Error: Index %d does not correspond to an existing time source\n";

// The source an id argument names, or null after the not-found line.
CTimeSource* Source(int argc, RValue* args, int i = 0)
{
    const int32_t id = Arg_GetInt32(argc, args, i);
    CTimeSource* s = TimeSource_Find(id);
    if (!s) ErrorConsole->Output(kNotFound, id);
    return s;
}

// The kind field stands in for a run-time type check, so a node's kind must agree with the class
// it was constructed as, or the static_cast is invalid. Null is accepted and gives null, which
// lets callers wrap Source() directly.
CConfigurableTimeSource* Configurable(CTimeSource* s)
{
    return s && s->IsConfigurable() ? static_cast<CConfigurableTimeSource*>(s) : nullptr;
}
// Wider than Configurable: the game root (kind 1) passes too, so it can be started, paused and
// resumed although it has no period or callback. Only the plain roots are turned away.
CStatefulTimeSource* Stateful(CTimeSource* s) { return s && s->IsStateful() ? static_cast<CStatefulTimeSource*>(s) : nullptr; }

// The arguments shared by create and reconfigure, from argument `first` on: period, units,
// callback, [arguments, [repetitions, [expiry type]]].
struct Configuration {
    double period;
    int32_t units;
    const RValue* callback;
    const RValue* arguments;
    int64_t repetitions;
    int32_t expiryType;
};

// Needs at least first + 3 arguments, because the callback slot is addressed without a check; both
// callers test argc before calling. With first = 1 and six arguments, the argument array is
// args[4], the repetitions are args[5], and the expiry type falls back to 1. The two pointers
// refer into args, so the result must not outlive the built-in call.
Configuration ReadConfiguration(int argc, RValue* args, int first)
{
    Configuration c{};
    c.period = Arg_GetReal(argc, args, first);
    c.units = Arg_GetInt32(argc, args, first + 1);
    c.callback = &args[first + 2];
    c.arguments = argc > first + 3 ? &args[first + 3] : nullptr;
    c.repetitions = argc > first + 4 ? Arg_GetInt64(argc, args, first + 4) : 1;
    c.expiryType = argc > first + 5 ? Arg_GetInt32(argc, args, first + 5) : 1;
    return c;
}

// The configurable source an id argument names; null after the not-found line, or after `refusal`
// for a built-in root.
CConfigurableTimeSource* ConfigurableOrRefuse(int argc, RValue* args, const char* refusal)
{
    CTimeSource* s = Source(argc, args);
    if (!s) return nullptr;
    CConfigurableTimeSource* c = Configurable(s);
    if (!c) ErrorConsole->Output("%s", refusal);
    return c;
}

// Deletes a source now, or marks it when its callback (or, for a tree, a descendant's) is running.
void Destroy(CTimeSource* s, bool tree)
{
    // Null for a root. That is allowed only with tree set, since the other branch of the test
    // below reads c->callbackRunning; both callers refuse roots before they ask for a single
    // source.
    CConfigurableTimeSource* c = Configurable(s);
    // A tree needs the wider test, because deleting an ancestor would also free a descendant that
    // is in the middle of its callback. A single source needs only its own flag:
    // time_source_destroy has already refused one that has children.
    if (tree ? s->FindRunning() != nullptr : c->callbackRunning) {
        s->MarkForDestruction(tree);
        return;
    }
    // The parent owns the node, so the deletion goes through it and also takes the node out of the
    // child list. Neither c nor s may be used after this.
    if (c) c->parent->RemoveChild(c);
    else s->RemoveChild(s);  // a root keeps itself and loses its children
}

// The getters of a configurable source: the value, or undefined for any other source.
template <class Get>
void GetField(RValue& result, int argc, RValue* args, Get get)
{
    // For a root nothing is printed and result is left exactly as the caller passed it in.
    if (CConfigurableTimeSource* c = Configurable(Source(argc, args))) get(result, *c);
}

// pause and resume: `from` becomes `to` on the source and on every descendant.
void ChangeState(int argc, RValue* args, int32_t from, int32_t to)
{
    CTimeSource* s = Source(argc, args);
    if (!s) return;
    CStatefulTimeSource* stateful = Stateful(s);
    if (!stateful) {
        ErrorConsole->Output("Error: Cannot change the state of a stateless built-in time source\n");
        return;
    }
    // The test is made separately on each node, so a mixed tree keeps its differences: resume
    // wakes paused sources but leaves those in the initial or stopped state alone. Descendants are
    // visited even when this node itself did not match.
    if (stateful->state == from) stateful->state = to;
    stateful->ChangeDescendantStates(from, to);
}

}  // namespace

void F_TimeSourceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set before any check so that each early return hands the script -1. It also fixes the kind
    // as real, which is why success only has to overwrite result.real.
    RValue_FromReal(&result, -1.0);
    // Must come before ReadConfiguration, which takes the callback's address from args[3] without
    // looking at argc.
    if (argc < 4 || argc > 7) {
        Error_Report("time_source_create: 4-7 arguments are required");
        return;
    }
    // Roots are valid parents here, so 0 or 1 places the new source directly under a built-in
    // root.
    CTimeSource* parent = Source(argc, args);
    if (!parent) return;
    const Configuration c = ReadConfiguration(argc, args, 1);
    const CConfigurableTimeSource* made =
        TimeSource_Create(parent, c.period, c.units, c.callback, c.arguments, c.repetitions, c.expiryType);
    if (!made) {
        ErrorConsole->Output("Error: Failed to create the time source\n");
        return;
    }
    result.real = made->id;
}

void F_TimeSourceDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CTimeSource* s = Source(argc, args);
    if (!s) return;
    const bool tree = argc > 1 && Arg_GetBool(argc, args, 1);
    // Without the tree flag the call is strict: roots and sources that still have children are
    // refused. With it both are accepted, and a root survives but loses its whole subtree.
    if (!tree) {
        if (!s->IsConfigurable()) {
            ErrorConsole->Output("Error: Cannot destroy a built-in time source\n");
            return;
        }
        if (!s->children.empty()) {
            ErrorConsole->Output("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n", s->id);
            return;
        }
    }
    Destroy(s, tree);
}

void F_TimeSourceStart(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CTimeSource* s = Source(argc, args);
    if (!s) return;
    // Start is virtual: on a configurable source it also reloads finished repetitions, while on
    // the game root it only sets states.
    if (CStatefulTimeSource* stateful = Stateful(s)) stateful->Start();
    else ErrorConsole->Output("Error: Cannot change the state of a stateless built-in time source\n");
}

void F_TimeSourceStop(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CConfigurableTimeSource* c = ConfigurableOrRefuse(argc, args, "Error: Cannot stop a built-in time source\n");
    if (!c) return;
    // A lambda cannot name itself, so it receives itself as a second argument in order to recurse
    // through the subtree.
    auto stop = [](CConfigurableTimeSource* x, auto& self) -> void {
        // A source that was never started, or has used up its repetitions, keeps its state and
        // elapsed time. Unlimited sources hold -1 here, which is not 0, so they do stop. The
        // children are walked either way, so a finished parent does not shield a running child.
        if (x->state != TIMESOURCE_STATE_INITIAL && x->repetitionsRemaining != 0) {
            x->state = TIMESOURCE_STATE_STOPPED;
            x->elapsed = 0;
        }
        for (CConfigurableTimeSource* child : x->children) self(child, self);
    };
    stop(c, stop);
}

void F_TimeSourcePause(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    ChangeState(argc, args, TIMESOURCE_STATE_ACTIVE, TIMESOURCE_STATE_PAUSED);
}

void F_TimeSourceResume(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    ChangeState(argc, args, TIMESOURCE_STATE_PAUSED, TIMESOURCE_STATE_ACTIVE);
}

void F_TimeSourceReset(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CConfigurableTimeSource* c = ConfigurableOrRefuse(argc, args, "Error: Cannot reset a built-in time source\n");
    if (!c) return;
    c->state = TIMESOURCE_STATE_INITIAL;
    // Descendants get only the state. Their elapsed time and repetition counts stay as they are,
    // unlike those of the source itself below.
    c->SetDescendantStates(TIMESOURCE_STATE_INITIAL);
    c->repetitionsRemaining = c->repetitions;
    c->elapsed = 0;
    c->repetitionsCompleted = 0;
}

void F_TimeSourceReconfigure(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 4 || argc > 7) {
        Error_Report("time_source_reconfigure: 4-7 arguments are required");
        return;
    }
    CConfigurableTimeSource* c = ConfigurableOrRefuse(argc, args, "Error: Cannot reset a built-in time source\n");
    if (!c) return;
    // The argument count was checked above, so the three required slots exist. An omitted optional
    // argument takes its default again rather than keeping the source's present setting: leaving
    // out the repetitions sets them to 1.
    const Configuration k = ReadConfiguration(argc, args, 1);
    TimeSource_Configure(c, k.period, k.units, k.callback, k.arguments, k.repetitions, k.expiryType);
}

void F_TimeSourceGetPeriod(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(result, argc, args, [](RValue& r, const CConfigurableTimeSource& c) { RValue_FromReal(&r, c.PeriodInUnits()); });
}

void F_TimeSourceGetRepsCompleted(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(result, argc, args,
             [](RValue& r, const CConfigurableTimeSource& c) { RValue_FromReal(&r, static_cast<double>(c.repetitionsCompleted)); });
}

void F_TimeSourceGetRepsRemaining(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(result, argc, args, [](RValue& r, const CConfigurableTimeSource& c) {
        // Writing nothing is what signals unlimited, so a script has to test for undefined before
        // doing arithmetic with the answer.
        if (c.repetitionsRemaining != -1) RValue_FromReal(&r, static_cast<double>(c.repetitionsRemaining));  // unlimited: undefined
    });
}

void F_TimeSourceGetUnits(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(result, argc, args, [](RValue& r, const CConfigurableTimeSource& c) { RValue_FromReal(&r, c.units); });
}

void F_TimeSourceGetTimeRemaining(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(result, argc, args, [](RValue& r, const CConfigurableTimeSource& c) { RValue_FromReal(&r, c.RemainingInUnits()); });
}

void F_TimeSourceGetParent(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(result, argc, args, [](RValue& r, const CConfigurableTimeSource& c) { RValue_FromReal(&r, c.parent->id); });
}

void F_TimeSourceGetState(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Uses the wider narrowing, so the game root reports its state as well; root 0 yields no
    // value.
    if (CStatefulTimeSource* s = Stateful(Source(argc, args))) RValue_FromReal(&result, s->state);
}

void F_TimeSourceGetChildren(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CTimeSource* s = Source(argc, args);
    if (!s) return;
    RValue_SetNewArray(&result, g_pCurrentSelf);
    RefDynamicArrayOfRValue* a = result.arr;
    // The array must be sized before the loop, which writes straight into items. Any source or
    // root is accepted, and one without children gives an empty array. Ids appear in child order,
    // and only direct children are listed.
    a->Resize(static_cast<int32_t>(s->children.size()));
    for (size_t k = 0; k < s->children.size(); ++k) RValue_FromReal(&a->items[k], s->children[k]->id);
}

void F_TimeSourceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Calls the lookup directly instead of Source(), so asking about an id that is gone prints no
    // line. A source already marked for destruction counts as gone.
    RValue_FromBool(&result, TimeSource_Find(Arg_GetInt32(argc, args, 0)) != nullptr);
}

void F_TimeBpmToSeconds(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, Time_BpmToSeconds(Arg_GetReal(argc, args, 0)));
}

void F_CallLater(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1.0);
    const double period = Arg_GetReal(argc, args, 0);
    const int32_t units = Arg_GetInt32(argc, args, 1);
    // Stands in for a callback that was not passed, so that the create call gets a valid pointer.
    // It lives on this stack frame and is good only for the duration of that call.
    RValue undefined{};
    undefined.kind = KIND_UNDEFINED;
    const RValue* callback = argc > 2 ? &args[2] : &undefined;
    const bool loop = argc > 3 && Arg_GetBool(argc, args, 3);
    const CConfigurableTimeSource* made = TimeSource_CreateSelfDestructing(&g_TimeSources.callLater, period, units, callback, loop);
    if (!made) {
        ErrorConsole->Output("Error: Failed to create the time source\n");
        return;
    }
    result.real = made->id;
}

void F_CallCancel(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t id = Arg_GetInt32(argc, args, 0);
    CTimeSource* s = TimeSource_FindCallLater(id);
    if (!s) {
        ErrorConsole->Output(kNotFound, id);
        return;
    }
    // The lookup can return the call_later root itself, for id 2. Refusing it here also meets
    // Destroy's requirement that a single source be configurable.
    if (!s->IsConfigurable()) {
        ErrorConsole->Output("Error: Cannot destroy a built-in time source\n");
        return;
    }
    Destroy(s, false);
}

void TimeSource_RegisterBuiltins()
{
    // The rows registered with -1 are those whose routines inspect argc themselves because they
    // take optional arguments; the others have a fixed count of one.
    Code_Function_Add("time_source_create", F_TimeSourceCreate, -1, false);
    Code_Function_Add("time_source_destroy", F_TimeSourceDestroy, -1, false);
    Code_Function_Add("time_source_start", F_TimeSourceStart, 1, false);
    Code_Function_Add("time_source_stop", F_TimeSourceStop, 1, false);
    Code_Function_Add("time_source_pause", F_TimeSourcePause, 1, false);
    Code_Function_Add("time_source_resume", F_TimeSourceResume, 1, false);
    Code_Function_Add("time_source_reset", F_TimeSourceReset, 1, false);
    Code_Function_Add("time_source_reconfigure", F_TimeSourceReconfigure, -1, false);
    Code_Function_Add("time_source_get_period", F_TimeSourceGetPeriod, 1, false);
    Code_Function_Add("time_source_get_reps_completed", F_TimeSourceGetRepsCompleted, 1, false);
    Code_Function_Add("time_source_get_reps_remaining", F_TimeSourceGetRepsRemaining, 1, false);
    Code_Function_Add("time_source_get_units", F_TimeSourceGetUnits, 1, false);
    Code_Function_Add("time_source_get_time_remaining", F_TimeSourceGetTimeRemaining, 1, false);
    Code_Function_Add("time_source_get_state", F_TimeSourceGetState, 1, false);
    Code_Function_Add("time_source_get_parent", F_TimeSourceGetParent, 1, false);
    Code_Function_Add("time_source_get_children", F_TimeSourceGetChildren, 1, false);
    Code_Function_Add("time_source_exists", F_TimeSourceExists, 1, false);
    Code_Function_Add("time_bpm_to_seconds", F_TimeBpmToSeconds, 1, false);
    // Shares the routine above because 60 / x is its own inverse: 120 beats per minute gives 0.5
    // seconds, and 0.5 seconds gives 120. Zero or a negative value gives infinity in both
    // directions.
    Code_Function_Add("time_seconds_to_bpm", F_TimeBpmToSeconds, 1, false);
    Code_Function_Add("call_later", F_CallLater, -1, false);
    Code_Function_Add("call_cancel", F_CallCancel, 1, false);
}
