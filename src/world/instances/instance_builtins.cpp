// The instance and game built-ins of the game family, and the family's registration.
#include <vector>

#include "core/console.h"
#include "core/object.h"
#include "core/rvalue.h"
#include "script/arguments.h"
#include "script/clock_builtins.h"
#include "script/error.h"
#include "script/rollback_state.h"
#include "world/events/events.h"
#include "world/rooms/game_builtins.h"
#include "world/instances/instance.h"
#include "world/instances/instance_commands.h"
#include "world/instances/instance_iterator.h"
#include "world/instances/instance_queries.h"
#include "world/instances/instance_reference.h"
#include "world/instances/instance_table.h"
#include "world/motion/motion_grid.h"
#include "world/motion/motion_planning.h"
#include "world/instances/object_table.h"
#include "world/motion/path_builtins.h"
#include "world/rooms/room.h"
#include "world/rooms/room_builtins.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/world_state.h"

namespace {

// Negative targets stand for a role. Other targets are split by value: from 0 up to but not
// including INSTANCE_ID_FIRST they are object indices, and from INSTANCE_ID_FIRST on they are
// instance ids.
constexpr int32_t kSelf = -1;
constexpr int32_t kOther = -2;
constexpr int32_t kAll = -3;

bool IsInstance(const CInstance* inst) { return inst && inst->objectKind == OBJKIND_INSTANCE; }
// A deactivated instance still counts as present; a null pointer, a struct, or an instance removed
// or waiting for its destruction does not. The deactivation built-ins rely on this to switch the
// caller back on after it was switched off with the rest.
bool Present(const CInstance* inst)
{
    return IsInstance(inst) && !(inst->instanceFlags & (INSTANCE_FLAG_REMOVED | INSTANCE_FLAG_DESTROY_PENDING));
}
// Of removed, deactivated and destroy-pending only deactivated is set.
bool OnlyDeactivated(const CInstance* inst) { return (inst->instanceFlags & INSTANCE_FLAGS_INACTIVE) == INSTANCE_FLAG_DEACTIVATED; }

// Every live instance of the current room, and while reactivations wait for the flush those of the
// deactivated list that were reactivated in this stage. Built afresh on every call, so that an
// instance created since the last activation change is in it.
std::vector<CInstance*> ActiveInstances()
{
    std::vector<CInstance*> out;
    CRoom* room = Room_Current();
    if (!room) return out;
    for (CInstance* inst : room->Active())
        if (inst->IsActive()) out.push_back(inst);
    // A change of activation shows in the flags before the instance moves between the room's
    // lists. With changes pending, a reactivated instance is therefore still found in the
    // deactivated list, and leaving out this second walk would miss it.
    if (Instance_ActivationList().Count() > 0)
        for (CInstance* inst : room->deactivated)
            if (inst->IsActive()) out.push_back(inst);
    return out;
}

// The deactivated instances of the current room: while activation changes wait for the flush,
// those of the active list first, then those of the deactivated list.
std::vector<CInstance*> DeactivatedInstances()
{
    std::vector<CInstance*> out;
    CRoom* room = Room_Current();
    if (!room) return out;
    // The mirror case of ActiveInstances: an instance deactivated in this stage still sits in the
    // active list until the flush. With nothing pending that list needs no walk.
    if (Instance_ActivationList().Count() > 0)
        for (CInstance* inst : room->Active())
            if (OnlyDeactivated(inst)) out.push_back(inst);
    for (CInstance* inst : room->deactivated)
        if (OnlyDeactivated(inst)) out.push_back(inst);
    return out;
}

// The instances of a target, taken before any of them is changed.
std::vector<CInstance*> TargetInstances(int32_t target, CInstance* self, CInstance* other)
{
    // Inactive instances that the iterator yields are kept, so the caller does its own IsActive
    // test. Objects of another kind, such as a struct acting as self, are dropped before the cast.
    std::vector<CInstance*> out;
    InstanceIterator it;
    for (it.Begin(target, self, other); QZObjectBase* o = it.Current(); it.Next())
        if (o->objectKind == OBJKIND_INSTANCE) out.push_back(static_cast<CInstance*>(o));
    return out;
}

void Deactivate(CInstance* inst) { Instance_SetActivation(inst, false); }
void Activate(CInstance* inst) { Instance_SetActivation(inst, true); }

// The region of the region activation and deactivation. Touching counts as inside.
struct Region {
    float left, top, right, bottom;
    bool inside;

    bool BoxOutside(CInstance* inst) const
    {
        // The stored box may be out of date after a move or a sprite change, so it is refreshed
        // before its edges are read. The comparisons are strict: with right at 100, a box whose
        // bbox_left is 100 is not outside, while one at 101 is.
        inst->EnsureBoundingBox();
        return inst->bbox_top > bottom || top > inst->bbox_bottom || inst->bbox_left > right || left > inst->bbox_right;
    }
    // Used for instances that have no sprite or mask to give them a box. A point exactly on an
    // edge is inside, in line with BoxOutside.
    bool PointOutside(const CInstance* inst) const { return inst->y > bottom || top > inst->y || inst->x > right || inst->x < left; }
    // The instance is taken when its outside result and `inside` differ.
    bool Takes(bool outside) const { return outside != inside; }
};

// The script passes a corner and a size, which become edges here: left 10, top 20, width 30,
// height 40 give right 40 and bottom 60. Arguments 0 to 4 are used up, so a built-in with a
// further argument reads it from index 5.
Region ReadRegion(int argc, RValue* args)
{
    const float left = Arg_GetFloat(argc, args, 0), top = Arg_GetFloat(argc, args, 1);
    const float width = Arg_GetFloat(argc, args, 2), height = Arg_GetFloat(argc, args, 3);
    return Region{left, top, left + width, top + height, Arg_GetBool(argc, args, 4)};
}

bool HasSpriteOrMask(const CInstance* inst)
{
    // The filled-in sprite data is thrown away; what counts is whether either lookup succeeds. The
    // mask is tried when the instance has no valid sprite of its own.
    InstanceSpriteInfo spr;
    return Instance_GetSprite(inst->sprite_index, &spr) || Instance_GetSprite(inst->mask_index, &spr);
}

}  // namespace

// ---- creation, copy, change, destruction ---------------------------------------------------------------

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float x = Arg_GetFloat(argc, args, 0), y = Arg_GetFloat(argc, args, 1);
    const int32_t depth = Arg_GetInt32(argc, args, 2), obj = Arg_GetInt32(argc, args, 3);
    QZObjectBase* creationStruct = nullptr;
    // The struct is optional. With four arguments the pointer stays null, and
    // Instance_ApplyCreationStruct then returns without touching the instance.
    if (argc >= 5) {
        if (RValue_GetKind(&args[4]) == KIND_OBJECT && args[4].obj) creationStruct = args[4].obj;
        else Error_Report("argument 5 needs to be a struct");
    }
    // The null is the sequence instance, so FinishCreation leaves the sequence flags unset. By the
    // time this returns, PreCreate and Create have both run, and they may have changed other
    // instances as well.
    CInstance* inst = Command_CreateAtDepth(obj, x, y, depth, nullptr, creationStruct);
    RValue_Destroy(&result);
    // The command returns null when there is no current room or the object does not exist, and the
    // reference is then made from -1 in place of an id.
    InstanceReference_Make(&result, inst ? inst->id : -1);
    result.flags = 0;
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float x = Arg_GetFloat(argc, args, 0), y = Arg_GetFloat(argc, args, 1);
    const int32_t obj = Arg_GetInt32(argc, args, 3);
    QZObjectBase* creationStruct = nullptr;
    if (argc >= 5) {
        if (RValue_GetKind(&args[4]) == KIND_OBJECT && args[4].obj) creationStruct = args[4].obj;
        else Error_Report("argument 5 needs to be a struct");
    }
    // The kind of the third argument picks the lookup: a string is a layer name, and other kinds
    // are converted to a layer id. The test of argc comes first so that args[2] is not read when
    // it was not passed. The two commands also differ on a missing layer: the name form reports an
    // error, the id form just writes to the console and returns null.
    CInstance* inst = argc > 2 && RValue_GetKind(&args[2]) == KIND_STRING
                          ? Command_CreateOnLayerName(obj, x, y, Arg_GetString(argc, args, 2), nullptr, creationStruct)
                          : Command_CreateOnLayerId(obj, x, y, Arg_GetInt32(argc, args, 2), nullptr, creationStruct);
    RValue_Destroy(&result);
    InstanceReference_Make(&result, inst ? inst->id : -4);
    result.flags = 0;
}

void F_InstanceCopy(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const bool performEvent = Arg_GetBool(argc, args, 0);
    CRoom* room = Room_Current();
    // Without a room there is nowhere to put the copy, and a struct as self cannot be copied as an
    // instance. The script gets the plain number -1 in both cases.
    if (!room || !IsInstance(self)) {
        RValue_AssignReal(&result, -1);
        return;
    }
    CInstance* copy = Instance_MakeCopy(room, self);
    // Instance_MakeCopy has already carried over the source's state and added the copy to the
    // room, so these events run on top of the copied values and may overwrite them. The copy is
    // both self and other, as it is for a newly created instance in FinishCreation.
    if (performEvent) {
        Event_Perform(copy, copy, EV_PRECREATE, 0);
        Event_Perform(copy, copy, EV_CREATE, 0);
        copy->SetFlag(INSTANCE_FLAG_CREATED, true);
    }
    InstanceReference_Assign(result, copy);
}

void F_InstanceChange(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const int32_t obj = Arg_GetInt32(argc, args, 0);
    const bool perform = Arg_GetBool(argc, args, 1);
    // The test comes before Command_Change so that the error is reported ahead of the Destroy and
    // CleanUp events, which would otherwise already have altered state that is read-only at this
    // moment.
    if (IsInstance(self) && self->HasFlag(INSTANCE_FLAG_MANAGED) && g_RollbackReadOnlyDepth > 0)
        Error_Report("Unable to change managed object: %s", g_pRollbackReadOnlyReason);
    Command_Change(self, obj, perform);
}

void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // With no arguments the caller destroys itself. Events run unless the second argument turns
    // them off, so a call with just a target behaves like one with true.
    const int32_t target = argc >= 1 ? Arg_GetInt32(argc, args, 0) : kSelf;
    const bool executeEvent = argc >= 2 ? Arg_GetBool(argc, args, 1) : true;
    // The final false means not immediate, which lets Command_Destroy put off the destruction of a
    // managed instance while rollback is running.
    Command_Destroy(self, other, target, executeEvent, false);
}

// ---- existence and lookup -------------------------------------------------------------------------------------

bool Instance_Exists(CInstance* self, CInstance* other, int32_t target)
{
    // An object is answered from its own instance list, which holds a live instance nearly
    // always; the iterator is needed only to look further, through the stage's pending object
    // changes and activations, when there are any.
    if (target >= 0 && target < INSTANCE_ID_FIRST) {
        // An index with no object behind it is answered at once; there is nothing for the iterator
        // to find.
        const CObject* object = Object_FindByIndex(target);
        if (!object) return false;
        for (const CInstance* inst : object->descendant_instances)
            if (inst->IsActive()) return true;
        // With no object changes and no activations pending, the object's own list is complete, so
        // finding no active instance there settles the answer. If either list has entries, an
        // instance may not yet be filed under its new object, and the slower walk below decides.
        if (Instance_ObjectChangeList().Count() == 0 && Instance_ActivationList().Count() == 0) return false;
    }
    InstanceIterator it;
    // Handles self, other, all and instance ids, as well as objects with pending changes. The
    // iterator can yield a struct or an inactive instance, so kind and activity are both tested,
    // the kind first because the cast depends on it.
    for (it.Begin(target, self, other); QZObjectBase* o = it.Current(); it.Next())
        if (o->objectKind == OBJKIND_INSTANCE && static_cast<CInstance*>(o)->IsActive()) return true;
    return false;
}

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // A missing argument is treated as undefined. Undefined and arrays answer 0 here, before
    // Arg_GetInt32 is asked to convert them.
    const uint32_t kind = argc > 0 ? RValue_GetKind(&args[0]) : KIND_UNDEFINED;
    const bool exists = kind != KIND_UNDEFINED && kind != KIND_ARRAY && Instance_Exists(self, other, Arg_GetInt32(argc, args, 0));
    RValue_AssignReal(&result, exists ? 1 : 0);
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t target = Arg_GetInt32(argc, args, 0);
    int32_t n;
    // Command_InstanceCount is given neither self nor other, so these two targets are settled
    // here. The result is 1 for an active instance and 0 for null, a struct or an inactive one.
    if (target == kSelf || target == kOther) {
        const CInstance* inst = target == kSelf ? self : other;
        n = IsInstance(inst) && inst->IsActive() ? 1 : 0;
    } else {
        n = Command_InstanceCount(target);
    }
    RValue_AssignReal(&result, n);
}

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t target = Arg_GetInt32(argc, args, 0), n = Arg_GetInt32(argc, args, 1);
    // Starts at -1 so that the first active instance has position 0. Inactive ones take no
    // position: for active A, deactivated B and active C, asking for 1 returns C. A negative n
    // matches nothing and falls through to the null reference at the end.
    int32_t count = -1;
    InstanceIterator it;
    for (it.Begin(target, self, other); QZObjectBase* o = it.Current(); it.Next()) {
        if (o->objectKind != OBJKIND_INSTANCE || !static_cast<CInstance*>(o)->IsActive()) continue;
        if (++count == n) {
            InstanceReference_Assign(result, static_cast<CInstance*>(o));
            return;
        }
    }
    InstanceReference_Assign(result, nullptr);
}

void F_InstanceIdGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t n = Arg_GetInt32(argc, args, 0);
    CRoom* room = Room_Current();
    const InstanceList* list = room ? &room->Active() : nullptr;
    // The position is that in the active list as it stands, with no look at the instance's flags.
    // The result is a plain number holding the id, not an instance reference, and an n outside 0
    // to Count() - 1, or the lack of a room, gives INSTANCE_NOONE.
    RValue_AssignReal(&result, list && n >= 0 && n < list->Count() ? list->At(n)->id : INSTANCE_NOONE);
}

// ---- activation -------------------------------------------------------------------------------------------------

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const bool notme = Arg_GetBool(argc, args, 0);
    // ActiveInstances returns a separate vector, so changing activation inside the loop cannot
    // disturb the walk. The caller is switched off along with the rest.
    for (CInstance* inst : ActiveInstances()) Deactivate(inst);
    // Exempting the caller means switching it back on afterwards. Present accepts it although it
    // has just been deactivated, but refuses one that is removed or waiting to be destroyed.
    if (notme && Present(self)) Activate(self);
}

void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // The targets are gathered first, so a change of activation does not affect which instances
    // the iterator reaches. Those already inactive are passed over.
    for (CInstance* inst : TargetInstances(Arg_GetInt32(argc, args, 0), self, other))
        if (inst->IsActive()) Deactivate(inst);
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const Region region = ReadRegion(argc, args);
    const bool notme = Arg_GetBool(argc, args, 5);
    CRoom* room = Room_Current();
    if (room) {
        // Copied out of the room so that the loop does not walk a list affected by Deactivate.
        // While changes are pending the deactivated list is added, since it may hold instances
        // reactivated in this stage; the IsActive test below drops the others.
        std::vector<CInstance*> candidates(room->Active().begin(), room->Active().end());
        if (Instance_ActivationList().Count() > 0) candidates.insert(candidates.end(), room->deactivated.begin(), room->deactivated.end());
        for (CInstance* inst : candidates)
            if (inst->IsActive() && region.Takes(region.BoxOutside(inst))) Deactivate(inst);
    }
    // The flag does not tell whether this call or an earlier one deactivated the caller, so a
    // caller that was already off comes back on too.
    if (notme && Present(self) && self->HasFlag(INSTANCE_FLAG_DEACTIVATED)) Activate(self);
}

void F_InstanceActivateAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Removed and destroy-pending instances are not in this list, so they stay as they are.
    for (CInstance* inst : DeactivatedInstances()) Activate(inst);
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t target = Arg_GetInt32(argc, args, 0);
    // Self and other need no search. Present filters out null, structs and instances on their way
    // out; one that is already active is passed on to Activate all the same.
    if (target == kSelf || target == kOther) {
        CInstance* inst = target == kSelf ? self : other;
        if (Present(inst)) Activate(inst);
        return;
    }
    // An id names one instance, so it is looked up directly. An unknown id, or an instance that is
    // active, removed or waiting to be destroyed, leaves things unchanged.
    if (target >= INSTANCE_ID_FIRST) {
        CInstance* inst = Instance_FindById(target);
        if (inst && OnlyDeactivated(inst)) Activate(inst);
        return;
    }
    for (CInstance* inst : DeactivatedInstances()) {
        if (target == kAll) {
            Activate(inst);
            continue;
        }
        // Walks up the parent chain, so an instance also answers to the objects its own object
        // inherits from. For object 7 with parent 3 and target 3, the first step compares 7 and
        // the second matches 3. An instance whose object pointer is null matches no index.
        for (const CObject* o = inst->object; o; o = o->parent) {
            if (o->index != target) continue;
            Activate(inst);
            break;
        }
    }
}

void F_InstanceActivateRegion(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const Region region = ReadRegion(argc, args);
    for (CInstance* inst : DeactivatedInstances()) {
        // An instance with neither sprite nor mask has no meaningful box, so its position decides
        // instead.
        const bool outside = HasSpriteOrMask(inst) ? region.BoxOutside(inst) : region.PointOutside(inst);
        if (region.Takes(outside) && OnlyDeactivated(inst)) Activate(inst);
    }
}

// ---- the game ----------------------------------------------------------------------------------------------------

void F_GameEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stored before the check below, so a script that runs while the game is already ending can
    // still set the exit code without starting the ending a second time.
    if (argc >= 1) Run_SetExitCode(Arg_GetInt32(argc, args, 0));
    if (g_World.events.gameEnding) return;  // a game-end script: only the exit code changes
    Command_GameEnd();
    // The code is read back rather than taken from the argument, so the line is right when none
    // was passed.
    OutputConsole->Output("###game_end###%d\n", Run_GetExitCode());
}
void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Command_GameRestart(); }

// ---- registration ---------------------------------------------------------------------------------------------------

void Game_RegisterFunctions()
{
    // The order is the function indices: compiled code resolves names to these rows once.
    static const BuiltinRow kRows[] = {
        {"move_random", F_MoveRandom, 2},
        {"place_free", F_PlaceFree, 2},
        {"place_empty", F_PlaceEmpty, 2},
        {"place_meeting", F_PlaceMeeting, 3},
        {"place_snapped", F_PlaceSnapped, 2},
        {"move_snap", F_MoveSnap, 2},
        {"move_towards_point", F_MoveTowardsPoint, 3},
        {"move_contact_solid", F_MoveContactSolid, 2},
        {"move_contact_all", F_MoveContactAll, 2},
        {"move_outside_solid", F_MoveOutsideSolid, 2},
        {"move_outside_all", F_MoveOutsideAll, 2},
        {"move_and_collide", F_MoveAndCollide, 5},
        {"move_bounce_solid", F_MoveBounceSolid, 1},
        {"move_bounce_all", F_MoveBounceAll, 1},
        {"move_wrap", F_MoveWrap, 3},
        {"motion_set", F_MotionSet, 2},
        {"motion_add", F_MotionAdd, 2},
        {"distance_to_point", F_DistanceToPoint, 2},
        {"distance_to_object", F_DistanceToObject, 1},
        // Paths and motion planning.
        {"path_start", F_PathStart, 4},
        {"path_end", F_PathEnd, 0},
        {"mp_linear_step", F_MpLinearStep, 4},
        {"mp_linear_path", F_MpLinearPath, 5},
        {"mp_linear_step_object", F_MpLinearStepObject, 4},
        {"mp_linear_path_object", F_MpLinearPathObject, 5},
        {"mp_potential_settings", F_MpPotentialSettings, 4},
        {"mp_potential_step", F_MpPotentialStep, 4},
        {"mp_potential_path", F_MpPotentialPath, 6},
        {"mp_potential_step_object", F_MpPotentialStepObject, 4},
        {"mp_potential_path_object", F_MpPotentialPathObject, 6},
        {"mp_grid_create", F_MpGridCreate, 6},
        {"mp_grid_destroy", F_MpGridDestroy, 1},
        {"mp_grid_clear_all", F_MpGridClearAll, 1},
        {"mp_grid_clear_cell", F_MpGridClearCell, 3},
        {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5},
        {"mp_grid_add_cell", F_MpGridAddCell, 3},
        {"mp_grid_get_cell", F_MpGridGetCell, 3},
        {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5},
        {"mp_grid_add_instances", F_MpGridAddInstances, 3},
        {"mp_grid_path", F_MpGridPath, 7},
        {"mp_grid_draw", F_MpGridDraw, 1},
        {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 1},
        {"collision_point", F_CollisionPoint, 5},
        {"collision_point_list", F_CollisionPointList, 7},
        {"collision_rectangle", F_CollisionRectangle, 7},
        {"collision_rectangle_list", F_CollisionRectangleList, 9},
        {"collision_circle", F_CollisionCircle, 6},
        {"collision_circle_list", F_CollisionCircleList, 8},
        {"collision_ellipse", F_CollisionEllipse, 7},
        {"collision_ellipse_list", F_CollisionEllipseList, 9},
        {"collision_line", F_CollisionLine, 7},
        {"collision_line_list", F_CollisionLineList, 9},
        {"instance_find", F_InstanceFind, 2},
        {"instance_exists", F_InstanceExists, 1},
        {"instance_number", F_InstanceNumber, 1},
        {"instance_position", F_InstancePosition, 3},
        {"instance_position_list", F_InstancePositionList, 4},
        {"instance_nearest", F_InstanceNearest, 3},
        {"instance_furthest", F_InstanceFurthest, 3},
        {"instance_place", F_InstancePlace, 3},
        {"instance_place_list", F_InstancePlaceList, 5},
        {"instance_create_depth", F_InstanceCreateDepth, 4},
        {"instance_create_layer", F_InstanceCreateLayer, 4},
        {"instance_copy", F_InstanceCopy, 1},
        {"instance_change", F_InstanceChange, 2},
        {"instance_destroy", F_InstanceDestroy, -1},
        {"position_empty", F_PositionEmpty, 2},
        {"position_meeting", F_PositionMeeting, 3},
        {"position_destroy", F_PositionDestroy, 2},
        {"position_change", F_PositionChange, 4},
        {"instance_id_get", F_InstanceIdGet, 1},
        {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
        {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
        {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
        {"instance_activate_all", F_InstanceActivateAll, 0},
        {"instance_activate_object", F_InstanceActivateObject, 1},
        {"instance_activate_region", F_InstanceActivateRegion, 5},
        {"room_goto", F_RoomGoto, 1},
        {"room_goto_previous", F_RoomGotoPrevious, 0},
        {"room_goto_next", F_RoomGotoNext, 0},
        {"room_previous", F_RoomPrevious, 1},
        {"room_next", F_RoomNext, 1},
        {"room_restart", F_RoomRestart, 0},
        {"game_end", F_GameEnd, -1},
        {"game_restart", F_GameRestart, 0},
        // The saved-game rows take their places here; their routines reach every layer, so the
        // shell puts them in (GameSave_RegisterBuiltins, shell/game_save.cpp).
        {"game_load", Builtin_NoOp, 1},
        {"game_save", Builtin_NoOp, 1},
        {"game_save_buffer", Builtin_NoOp, 1},
        {"game_load_buffer", Builtin_NoOp, 1},
        {"transition_define", F_TransitionStub, 2},
        {"transition_exists", F_TransitionStub, 1},
        {"sleep", F_Sleep, 1},
        {"scheduler_resolution_set", F_SchedulerResolutionSet, 1},
        {"scheduler_resolution_get", F_SchedulerResolutionGet, 0},
        {"point_in_rectangle", F_PointInRectangle, 6},
        {"point_in_triangle", F_PointInTriangle, 8},
        {"point_in_circle", F_PointInCircle, 5},
        {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
        {"rectangle_in_triangle", F_RectangleInTriangle, 10},
        {"rectangle_in_circle", F_RectangleInCircle, 7},
    };
    // Inserting, removing or moving a row shifts the indices after it, and names that were already
    // resolved would then reach the wrong routine. That is why the saved-game names hold their
    // places with Builtin_NoOp until their routines are put in. The table is static, so its rows
    // outlast this call. The two rows with -1, instance_destroy and game_end, have routines that
    // test argc themselves.
    Code_Function_AddRows(kRows);
}
