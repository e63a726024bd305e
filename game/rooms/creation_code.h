#pragma once
// The creation code of the instances placed in the stage rooms, as one table of bodies.
//
// A code tunes its one instance right after the instance's Create event: it calls a method that
// the object's Create bound (`init`, `idle`) with numbers, or assigns a number to one of the
// instance's own variables (`type`, `time`, `tx`, `shot_time`), or both, the call first. Each code
// is a link entry `mvl_RoomCC_<room>_<n>_Create` (a row of game/link/entries.inc) that runs its
// body from this table; the room's record of the placed instance names the entry.
#include <span>
#include <string_view>

#include "game/code/names.h"

namespace game::rooms {

struct Body {
    const CodeLinkVariable* method = nullptr;  // the method called first, null for none
    int argc = 0;
    double args[3] = {};
    const CodeLinkVariable* variable = nullptr;  // then the variable assigned, null for none
    double value = 0;
};

// The codes first to last of a room share the body.
struct CreationCode {
    const char* room;
    int first, last;
    Body body;
};

// Every code of every stage room, grouped by body.
std::span<const CreationCode> CreationCodes();
// The body of code n of the room; null when the table has none.
const Body* FindCreationCode(std::string_view room, int n);

}  // namespace game::rooms
