#pragma once
// What the characters' own events share with the player base.
#include "game/code/code.h"

namespace game {

// The energy refill of the player base's Alarm 4: one point for the active member while it lives,
// its gauge is below full and no skill runs. The caller re-arms the alarm.
void RefillEnergy(const Code& c);

}  // namespace game
