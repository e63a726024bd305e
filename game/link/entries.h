#pragma once
// Declarations of every compiled function of the game's entry table (entries.inc), so that game
// code calls scripts directly and the link takes their addresses. Each is defined, under exactly
// this name, in the source file of its script file, object or room.
#include "core/object.h"

class CInstance;

#define ORV_GLOBAL_SCRIPT(file) RValue& mvl_GlobalScript_##file(CInstance*, CInstance*, RValue&, int, RValue**);
#define ORV_SCRIPT(name) RValue& mvl_Script_##name(CInstance*, CInstance*, RValue&, int, RValue**);
#define ORV_EVENT(object, kind, n) void mvl_Object_##object##_##kind##_##n(CInstance*, CInstance*);
#define ORV_ROOM_CC(room, n) void mvl_RoomCC_##room##_##n##_Create(CInstance*, CInstance*);
#include "game/link/entries.inc"
#undef ORV_GLOBAL_SCRIPT
#undef ORV_SCRIPT
#undef ORV_EVENT
#undef ORV_ROOM_CC
