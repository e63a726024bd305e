// The creation code of the instances placed in the stage rooms: run right after the placed
// instance's Create event, it tunes that one instance.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

// Not built yet: every code leaves its instance as its Create made it.
#define ORV_GLOBAL_SCRIPT(file)
#define ORV_SCRIPT(name)
#define ORV_EVENT(object, kind, n)
#define ORV_ROOM_CC(room, n)                                                   \
    void mvl_RoomCC_##room##_##n##_Create(CInstance* self, CInstance* other)   \
    {                                                                          \
        Event c(self, other, "mvl_RoomCC_" #room "_" #n "_Create");            \
    }
#include "game/link/entries.inc"
#undef ORV_GLOBAL_SCRIPT
#undef ORV_SCRIPT
#undef ORV_EVENT
#undef ORV_ROOM_CC
