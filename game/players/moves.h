#pragma once
// What the playable characters' state methods and their ground and air logic share: the moves
// that read the same for every character (turning, walking, braking, steering, ladders, jumps,
// the dash's speed and its after-images, gravity with the hold at the top of a rise, the landing,
// the hurt recoil, the death) and the frame names of the compiled methods.
#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>

#include "game/code/code.h"
#include "game/link/entries.h"

namespace game::moves {

// A text of fixed length, for the frame name of a compiled method given as a template argument.
template <size_t N>
struct Name {
    constexpr Name(const char (&text)[N]) { std::copy_n(text, N, s); }
    char s[N];
};

using Body = RValue& (*)(Script&);

// A method compiled under its frame name (`mvl_Script_<method>_mvl_Object_<object>_<event>`).
template <Name Frame, Body B>
RValue& Method(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, Frame.s);
    return B(c);
}

// ---- state methods ----

// Standing stops any vertical speed.
RValue& StandStart(Script& c);
// The player base's `stand`: a timed phase ends standing.
RValue& Stand(Script& c);
// Onto the ladder from its top: one pixel down puts the feet on the ladder.
RValue& Climb4Update(Script& c);
// The hurt recoil ends with its last frame (index 0): hits count again after 80 more steps, the
// character stands when its feet rest on a ground top, else it falls.
RValue& HurtUpdate(Script& c);

// A timed phase ends in the next state.
template <const Text& Next>
RValue& SwitchTo(Script& c)
{
    c.run(mvl_Script_anim_switch, Next);
    return c.ret();
}

// ---- shared steps ----

// The held direction turns the character.
void Face(const Code& c);
// Walking reaches `walk_spd` at once with the tuning's acceleration.
void Walk(const Code& c);
// The speed falls toward 0 by k x `acc` a step and never changes sign.
void Brake(const Code& c, double k);
// No inertia in the air: the speed follows the held direction at once, which turns the character.
void Steer(const Code& c, const Value& speed);
// One after-image every 5 steps of a dash.
void AfterImage(const Code& c);
// Up takes a ladder 10 pixels over the feet, down one a pixel under them ("climb", "climb4"): the
// character stops, centred on it. True when one was taken.
bool LadderUp(const Code& c);
bool LadderDown(const Code& c);
// A jump from the ground; `grantDouble` gives the one air move of the airborne phase.
void Jump(const Code& c, bool grantDouble);
// The jump out of a dash: its sound, and no air move.
void DashJump(const Code& c);
// The dash reaches and holds `rush_spd` along the facing.
void DashSpeed(const Code& c);
// From a stand: the held direction starts the walk, else the stand brakes.
void WalkOrBrake(const Code& c);
// Standing or walking after the ladders, the jump and the dash: `act` runs the character's own
// moves and tells whether it changed the state; otherwise the walk starts, goes on or stands, or
// the stand brakes. A walk let go stands the character, which brakes from the next step on.
void StandOrWalk(const Code& c, bool walking, bool grantDouble, bool (*act)(const Code&));
// No ground under the feet: a pixel down into "fall" with any hitbox closed, a recoil going on in
// the air at the same frame.
void LeaveGround(const Code& c, bool grantDouble);
// Gravity (stronger while a `rising` state rises with the jump let go), the fall speed's limit, and
// the hold at the top of a rise; a `weightless` state takes no gravity. The pull is the
// character's `grav` unless a state pulls with its own.
void Gravity(const Code& c, bool rising, bool weightless);
void Gravity(const Code& c, bool rising, bool weightless, const Value& pull);
// The air move of the step: horizontally, and vertically while visible, landing through `land`.
void AirMotion(const Code& c);
// The death: the character rises slowly in bursts of explosions, one in each third of the circle,
// vanishes, and then asks the game controller to restart the stage, every step until it does.
void DeathSequence(const Code& c);
// The feet touched ground: the `standing` states end standing with the landing sound, an air
// recoil goes on as a ground recoil; any other state is left alone.
void Land(const Code& c, const TextSwitch& standing);
// A hit that does not kill: a slow push backwards, hits ignored until the recoil ends, any hitbox
// closed; `loseDouble` takes the air move.
void Flinch(const Code& c, double sound, bool loseDouble);
// The dash's start: the held direction turns it, its sound, the low box, after-images from 5 steps
// on; an `airDash` in the air sets off at dash speed and holds its height.
void StartDash(const Code& c, bool airDash);
// Any exit from a dash stands the box up again and stops the dash sound; `headRoom` then steps
// down out of a solid that reaches into the head of the standing box.
void EndDash(const Code& c, double standMask, bool headRoom);
// The death's start: the active member loses its health and recoverable health, hits end, the
// character stops, any hitbox closes and the music is asked to stop.
void Die(const Code& c, double sound);
// ---- ladders ----

// Whether a ladder covers the point (x, y).
bool OnLadder(const Code& c, const Value& y);
// Up past the top of the ladder: the feet on the first whole row above it, climbing off ("climb3").
bool ClimbOffTop(const Code& c);
// Down past the bottom: the feet go down until the point 14 over them is clear of the ladder and
// `release` lets go; down onto a ground top that is no ladder: the feet settle on it, standing.
bool ClimbOffBottom(const Code& c, void (*release)(const Code&));
// Climbing ("climb", "climb2"): the held direction turns the character and sets the climb; a jump
// lets go with no speed (not while climbing up) through `release`, which switches to the fall;
// `act` runs the character's own move and tells whether it ended the step; then the ends of the
// ladder, else the climb's move.
void Climb(const Code& c, void (*release)(const Code&), bool (*act)(const Code&));

// The tuning every character shares, with its energy refill's wait and its actors.
void Tune(const Code& c, double mpTm, double shadow, double gobj, double lobj);

// ---- drawing ----

// Frames first to last (both included) drawn dx forward and dy down; the first row that holds the
// frame applies, a frame in none is drawn in place.
struct Shift {
    double first, last, dx, dy;
};
// The shift of frame f: {dx, dy}.
std::pair<double, double> ShiftOf(const Value& f, std::span<const Shift> shifts);
// What a character draws before its body: nothing on the hidden steps of the blink after a hit;
// in the recoil the hit spark over its first nine frames, and on odd frames the flash in place of
// the body. True when the body is to be drawn.
bool DrawRecoil(const Code& c);

// An after-image: its frame `frame`, `dx` forward along its facing and `dy` down, through the
// after-image `shader`, faded by its alpha; the shader is reset after it.
void DrawAfterImage(const Code& c, double shader, const Value& frame, const Value& dx, const Value& dy);

template <double Sound>
RValue& DieStart(Script& c)
{
    Die(c, Sound);
    return c.ret();
}

}  // namespace game::moves
