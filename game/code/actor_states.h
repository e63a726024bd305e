#pragma once
// The state tables and method bindings of the actors (user events 1 and 0 of their convention), written as rows: a state is a row of its
// name, the user event of its logic, its frames, its cumulative step counts and the instance variables holding its start and update
// methods.
#include <initializer_list>
#include <span>

#include "game/code/code.h"

namespace game::actor {

struct StateRow {
    const Text& name;
    double event;
    std::initializer_list<Value> image;
    std::initializer_list<Value> time;  // empty: the state never changes frame nor calls `update`
    const CodeLinkVariable* start;      // null: none
    const CodeLinkVariable* update;     // null: none
    const CodeLinkVariable* end = nullptr;  // registered right after the state; null: none
};

// A new AnimState struct: `event` and `image`, and `time`, `start` and `update` unless undefined.
Value NewState(const Code& c, const Value& event, const Value& image, const Value& time, const Value& start, const Value& update);
// Registers one state, with the methods user event 0 bound (a state's struct carries only the
// members its row gives), and its end method.
void AddState(const Code& c, const StateRow& row);
// Registers the rows in order.
void AddStates(const Code& c, std::span<const StateRow> rows);

struct MethodRow {
    const CodeLinkVariable& variable;
    ScriptFunction fn;
};

// Binds each function to self as a method, in the variable of its row.
void BindMethods(const Code& c, std::initializer_list<MethodRow> rows);

// The centre of self's bounding box.
Value BoxCentreX(const Code& c);
Value BoxCentreY(const Code& c);

// The wake-up of a placed enemy that sleeps until the camera reaches it: once is_come() holds, it
// shows, takes hits and counts as met (for the section clear). True when it woke in this call.
bool WakeWhenCome(const Code& c);
// The same wake-up, turning to face the middle of the view as it wakes.
bool WakeFacingView(const Code& c);

// The game's own fall of an actor: `yspd` grows by its `grav`, at most 6 px a step.
void Fall(const Code& c);
// A solid right under the feet, in the row below them.
bool OnSolid(const Code& c);
// The shared vertical move (move_y), which lands a fall only on ground tops, with solids stopping
// a downward move as well: the feet end on the row above the first solid under them. True when a
// downward move stopped on either (`yspd` then 0); a rise is move_y's alone.
bool MoveYOntoSolids(const Code& c);
// Removes self silently (no death event) once its y is more than `below` px under the stage
// controller's `max_y`; true when it did.
bool GoneBelowStage(const Code& c, double below);

}  // namespace game::actor
