#pragma once
// The instance commands that fix the order of events around creating, changing and destroying an
// instance: Pre-Create, the creation struct, Create; Destroy, Clean Up; and for an object change
// Destroy and Clean Up of the old object, then Pre-Create and Create of the new one. The room's
// own share (id, lists, layer, physics, spatial tree) is CRoom's (world/rooms/room.h); the object switch
// and the destruction themselves are CInstance::ChangeObject and CInstance::DestroyWithEvents.
//
// Failures are reported through Error_Report (a script exception under `try`); when the report
// returns, the command ends without effect.
#include <cstdint>

class CInstance;
class CRoom;
class QZObjectBase;

// A new instance of the object at depth in the current room: Pre-Create, the creation struct's
// members, Create, then marked created. A sequence instance, when given, owns it (the instance is
// marked as made and driven by a sequence). Null without a room or for an object that does not
// exist ("Creating instance for non-existing object: <index>").
CInstance* Command_CreateAtDepth(int32_t objectIndex, float x, float y, int32_t depth, QZObjectBase* sequenceInstance,
                                 QZObjectBase* creationStruct);
// The same on the current room's layer of that id; a missing layer is a debug-output line
// ("Specified layer does not exist") and null.
CInstance* Command_CreateOnLayerId(int32_t objectIndex, float x, float y, int32_t layerId, QZObjectBase* sequenceInstance,
                                   QZObjectBase* creationStruct);
// The same on the layer of that name (any case); a missing layer is reported
// ("instance_create_layer :: specified layer \"<name>\" does not exist") and gives null.
CInstance* Command_CreateOnLayerName(int32_t objectIndex, float x, float y, const char* layerName, QZObjectBase* sequenceInstance,
                                     QZObjectBase* creationStruct);
// Copies every member of the struct into the instance's variables of the same id; a method bound
// to the struct is rebound to the instance (in the instance and in the struct), so that methods
// defined in the struct run with the instance as self.
void Instance_ApplyCreationStruct(CInstance* inst, QZObjectBase* creationStruct);

// instance_change: with perform, Destroy and Clean Up (skipped while the instance is being
// destroyed), the object switch, then Pre-Create and Create of the new object; without, only the
// switch. Nothing for the instance's own object; an object that does not exist is reported
// ("Asking to change into non-existing object: <index>").
void Command_Change(CInstance* inst, int32_t objectIndex, bool perform);
// instance_destroy: every instance of the target (deactivated ones excepted) that is not removed
// yet is destroyed: with its Destroy and Clean Up events when executeEvent, else with Clean Up
// only. A rollback-managed instance in a running rollback game is, unless immediate, only marked
// for destruction at the end of the simulation frame.
void Command_Destroy(CInstance* self, CInstance* other, int32_t target, bool executeEvent, bool immediate);
// instance_copy's copy: a new instance (next id) of the source's object with the source's whole
// state, on the source's layer, entered in the room; no event runs.
CInstance* Instance_MakeCopy(CRoom* room, const CInstance* source);
// position_change: Command_Change for every active instance whose mask covers the point.
void Command_PositionChange(float x, float y, int32_t objectIndex, bool perform);
// position_destroy: destroys, with their events, the active instances whose mask covers the point,
// in list order (never deferred).
void Command_PositionDestroy(float x, float y);
