// The built-in variable table's life and the services its variables use from the rooms and the
// event dispatch.
#include "world/instances/builtin_variables.h"

#include "audio/audio_bus.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/physics/instance_physics.h"
#include "world/rooms/room.h"
#include "world/rooms/world_state.h"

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
    return room ? room->speed : g_World.builtins.room.speed;
}

void SetRoomSpeed(int32_t speed)
{
    if (CRoom* room = Room_Current()) room->speed = speed;
    else g_World.builtins.room.speed = speed;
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

void RegisterGlobalRows()
{
    BuiltinVariables_RegisterGlobal();
    BuiltinVariables_RegisterPlatform();
}

}  // namespace

void BuiltinVariables_Init()
{
    Variable_BuiltIn_Init(BuiltinVariables_RegisterInstance, RegisterGlobalRows);
    g_World.connections.builtinHooks = BuiltinVariables_WorldHooks();
}

void BuiltinVariables_Free()
{
    Variable_BuiltIn_Free();
    g_World.connections.builtinHooks = BuiltinVariableHooks{};
    BuiltinState_Reset();
}

void Variable_BuiltIn_SetHooks(const BuiltinVariableHooks& hooks) { g_World.connections.builtinHooks = hooks; }
const BuiltinVariableHooks& Variable_BuiltIn_Hooks() { return g_World.connections.builtinHooks; }

BuiltinVariableHooks BuiltinVariables_WorldHooks()
{
    BuiltinVariableHooks h;
    h.roomIndex = Room_CurrentIndex;
    h.roomFirst = Room_First;
    h.roomLast = Room_Last;
    h.roomGoto = Command_RoomGoto;
    h.roomSpeed = RoomSpeed;
    h.setRoomSpeed = SetRoomSpeed;
    h.performAll = Event_PerformAll;
    h.currentEvent = CurrentEvent;
    h.setLayer = SetLayer;
    h.physicsGet = Physics_GetVariable;
    h.physicsSet = Physics_SetVariable;
    h.audioBusMain = Audio_GetMainBusObject;
    return h;
}
