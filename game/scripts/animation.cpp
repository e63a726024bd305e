// The script file `animation`: the actors' state machines, which are also their sprite animators.
//
// An actor keeps its states in `anim_map` (name to state struct) and the end methods in
// `anim_endmap` (name to method). A state struct always has `event` (the user event run each step
// while it is current) and `image` (the frame shown per animation frame); `time` (cumulative step
// counts, one per frame), `start` and `update` are optional, and an absent member is tested as
// absent, never as undefined.
#include "data/ds_builtins.h"
#include "game/link/entries.h"
#include "game/scripts/binder.h"

using namespace game;

namespace {

const Text kEmpty{""};

// The state registered under the name `anim` holds (undefined when none: reading a member of it
// reports). The name is read straight into the call's arguments.
Value CurrentState(const Code& c) { return c.call(fn_ds_map_find_value, c[v_anim_map], c[v_anim]); }

// The same state as a target, for a reader that runs no game code while it reads the state: a
// struct is taken where it lies in the map (which keeps it), with no copy of it; anything else
// (no such map or name included, with their reports) as the built-in gives it.
Code::Target PeekState(const Code& c)
{
    const Value map = c[v_anim_map], name = c[v_anim];
    const RValue* state;
    if (DsMap_PeekValue(map.raw(), name.raw(), state) && state && RValue_GetKind(state) == KIND_OBJECT) return Code::Target(state->obj);
    return c.at(c.call(fn_ds_map_find_value, map, name));
}

// A method held in a state struct is called as the runtime calls a struct member: the struct is
// the caller's self, so a bound method still runs with the instance it is bound to.
Code OnState(const Code& c, const Code::Target& state) { return Code(reinterpret_cast<CInstance*>(state.object()), c.other); }

// The steps of a switch; `reset` restarts the frame counters (anim_switch) or keeps them
// (anim_switch_keep).
void Enter(const Code& c, const Value& name, bool reset)
{
    if (c[v_anim] == name) return;
    c[v_anim_prev] = c[v_anim];
    c[v_anim_next] = name;
    const Value old = c[v_anim];
    if (c.call(fn_ds_map_exists, c[v_anim_endmap], old)) c.invoke(c.call(fn_ds_map_find_value, c[v_anim_endmap], old));
    c[v_anim] = name;
    const Value state = CurrentState(c);
    const Code::Target s = c.at(state);
    c[v_anim_event] = s[v_event];
    if (reset) {
        c[v_anim_index] = 0;
        c[v_anim_time] = 0;
    }
    c[v_image_index] = s[v_image][c[v_anim_index]];
    Value start;
    if (s && s[v_start].tryGet(start)) OnState(c, s).invoke(start);
}

}  // namespace

RValue& mvl_Script_anim_init(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_anim_init");
    c[v_image_speed] = 0;
    c[v_anim] = kEmpty;
    c[v_anim_prev] = kEmpty;
    c[v_anim_index] = 0;
    c[v_anim_time] = 0;
    c[v_anim_event] = 0;
    c[v_anim_endmap] = c.call(fn_ds_map_create);
    c[v_anim_map] = c.call(fn_ds_map_create);
    return c.ret();
}

// A name registered twice keeps its first state: ds_map_add does not replace.
RValue& mvl_Script_anim_add(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_anim_add");
    c.call(fn_ds_map_add, c[v_anim_map], c.arg(0), c.arg(1));
    return c.ret();
}

RValue& mvl_Script_anim_switch(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_anim_switch");
    Enter(c, c.arg(0), true);
    return c.ret();
}

// Swaps to a twin state of the same length in mid-cycle: the frame counters carry over.
RValue& mvl_Script_anim_switch_keep(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_anim_switch_keep");
    Enter(c, c.arg(0), false);
    return c.ret();
}

// Restarts the current state: no end method, the state's own start method again.
RValue& mvl_Script_anim_restart(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_anim_restart");
    c[v_anim_index] = 0;
    c[v_anim_time] = 0;
    const Value state = CurrentState(c);
    const Code::Target s = c.at(state);
    c[v_image_index] = s[v_image][0];
    Value start;
    if (s && s[v_start].tryGet(start)) OnState(c, s).invoke(start);
    return c.ret();
}

// Once a step: the state's logic (its user event), then the frame counter. A switch made by the
// logic already counts in this step; a logic that ends the animation (anim_event 0) ends the step.
// After the logic nothing runs game code until the frame changes, so the counters and the state's
// step counts are read once, and the state where it lies in the map.
RValue& mvl_Script_anim_update(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_anim_update");
    const Value event = c[v_anim_event];
    if (event == 0) return c.ret();
    c.call(fn_event_user, static_cast<double>(event.i()));
    if (c[v_anim_event] == 0) return c.ret();
    const Code::Target s = PeekState(c);
    Value times;
    if (!s || !s[v_time].tryGet(times)) return c.ret();
    const Value index = c[v_anim_index];
    Value limit = times[index];
    // Outside the counts (or a count never set) the variable's own element read gives the report.
    if (limit.isUndefined()) limit = s[v_time][index];
    const Value time = c[v_anim_time].addGet(1);
    if (time < limit) return c.ret();
    const bool wrap = index + 1 >= times.length();
    const Value next = wrap ? Value(0) : index + 1;
    c[v_anim_index] = next;
    if (wrap) c[v_anim_time] = 0;
    c[v_image_index] = s[v_image][next];
    Value update;
    if (s[v_update].tryGet(update)) OnState(c, s).invoke(update, next);
    return c.ret();
}

// Run once from the actor's Clean Up: the animation stops and both maps are freed (the two
// variables keep their stale indices).
RValue& mvl_Script_anim_destroy(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_anim_destroy");
    constexpr double kDsMap = 1;
    c[v_anim_event] = 0;
    if (c.call(fn_ds_exists, c[v_anim_map], kDsMap)) c.call(fn_ds_map_destroy, c[v_anim_map]);
    if (c.call(fn_ds_exists, c[v_anim_endmap], kDsMap)) c.call(fn_ds_map_destroy, c[v_anim_endmap]);
    return c.ret();
}

// The end method of a state, run by the switch that leaves it; the first registration wins.
RValue& mvl_Script_anim_end(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_anim_end");
    c.call(fn_ds_map_add, c[v_anim_endmap], c.arg(0), c.arg(1));
    return c.ret();
}

RValue& mvl_GlobalScript_animation(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_GlobalScript_animation");
    BindScripts(c, {{v_anim_init, mvl_Script_anim_init},
                    {v_anim_add, mvl_Script_anim_add},
                    {v_anim_switch, mvl_Script_anim_switch},
                    {v_anim_switch_keep, mvl_Script_anim_switch_keep},
                    {v_anim_restart, mvl_Script_anim_restart},
                    {v_anim_update, mvl_Script_anim_update},
                    {v_anim_destroy, mvl_Script_anim_destroy},
                    {v_anim_end, mvl_Script_anim_end}});
    return c.ret();
}
