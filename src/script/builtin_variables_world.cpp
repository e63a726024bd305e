// The services the built-in variables use from the frame loop, the rooms and the event dispatch:
// installed as the table's hooks by Variable_BuiltIn_Init.
#include "script/builtin_variables.h"
#include "shell/run.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/room.h"

namespace {

void CurrentEvent(int32_t* type, int32_t* number, int32_t* object)
{
    *type = g_CurrentEventType;
    *number = g_CurrentEventNumber;
    *object = g_CurrentEventObject;
}

// The room's speed; the least-form record's while no room runs.
int32_t RoomSpeed()
{
    const CRoom* room = Room_Current();
    return room ? room->speed : g_BuiltinRoom.speed;
}

void SetRoomSpeed(int32_t speed)
{
    if (CRoom* room = Room_Current()) room->speed = speed;
    else g_BuiltinRoom.speed = speed;
}

// A write to `layer`: off the element it has (so that no element keeps pointing at it, also when
// the new id names no layer), the new id stored, and onto that layer when the room has it.
void SetLayer(CInstance* inst, int32_t layerId)
{
    CRoom* room = Room_Current();
    if (room) room->DropLayerElement(inst);
    inst->SetFlag(INSTANCE_FLAG_ON_LAYER, false);
    inst->layer = layerId;
    if (room && room->GetLayerFromID(layerId)) room->AddInstanceToLayer(inst);
}

}  // namespace

BuiltinVariableHooks BuiltinVariables_WorldHooks()
{
    BuiltinVariableHooks h;
    h.roomIndex = Room_CurrentIndex;
    h.roomFirst = Room_First;
    h.roomLast = Room_Last;
    h.roomGoto = Command_RoomGoto;
    h.roomSpeed = RoomSpeed;
    h.setRoomSpeed = SetRoomSpeed;
    h.fps = Run_GetFPS;
    h.deltaTime = Run_GetDeltaTime;
    h.performAll = Event_PerformAll;
    h.currentEvent = CurrentEvent;
    h.setLayer = SetLayer;
    return h;
}
