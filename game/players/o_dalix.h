#pragma once
// What o_dalix's object file takes from its shot states' file: the aim scheme and the shot states
// of the three families (ground, air, ladder).
#include "game/code/code.h"

namespace game::dalix {

// `try_shot`: false while the shot timer runs; otherwise it counts the shot, enters or restarts
// the aim state that the current state and the held directions pick (or leaves an unlisted state
// alone), holds the timer 5 steps and wraps the count past `powerCnt`, and gives true.
RValue& TryShot(Script& c);
// The case table of `try_shot`: the 24 states from which a shot is aimed (the idle states of the
// three families, then the five principal aims of each), with their branches; -1 for any other.
const TextSwitch& AimTable();
// The shot families, and what a state is among a family's thirteen aims.
enum Family { kGroundShots, kAirShots, kLadderShots };
enum ShotKind { kNoShot, kPrincipalShot, kIntermediateShot };
ShotKind KindOf(const Value& anim, Family family);
// The 50 shot methods, bound in the order of user event 0's list (ground, air, ladder).
void BindShotMethods(const Code& c);
// The 39 shot states, registered in the order of the state table (ground, air, ladder).
void AddShotStates(const Code& c);

}  // namespace game::dalix
