// The room built-ins: room changes, the room order, and the room templates' settings, views and
// placed instances.
#include "world/rooms/room_builtins.h"

#include "core/array.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "script/arguments.h"
#include "script/error.h"
#include "world/views/camera_manager.h"
#include "world/instances/instance_reference.h"
#include "world/rooms/room.h"

namespace {

// These functions are called from scripts with an argument array and change rooms, look up the
// room table and edit room templates. Argument 0 names the room in most of them: RoomArg turns it
// into a template pointer, and ViewOf narrows that to one view slot. A null from either makes a
// setter return without effect and a getter return a fallback value. Room changes are handed on as
// commands that carry at most a room index, while the edits write straight into the template.
int32_t I(int argc, const RValue* args, int i) { return Arg_GetInt32(argc, args, i); }

RoomTemplate* RoomArg(int argc, const RValue* args) { return Room_GetTemplate(I(argc, args, 0)); }

// The view slot of a view index 0 to 7, null otherwise.
CView* ViewOf(RoomTemplate* room, int32_t view)
{
    // The range is tested before the cast to size_t, so view -1 gives null instead of a huge
    // subscript. A null room stops the test first, which lets callers pass the result of RoomArg
    // unchecked.
    return room && view >= 0 && view < ROOM_SLOT_COUNT ? &room->views[static_cast<size_t>(view)] : nullptr;
}

// A template field set from argument 1, when the room exists.
template <class Member, class Read>
void SetField(int argc, RValue* args, Member field, Read read)
{
    // The member pointer picks the field and read converts the argument, so one helper serves both
    // the int32 and the bool settings. Argument 1 is read only when the room exists.
    if (RoomTemplate* room = RoomArg(argc, args)) room->*field = read(argc, args, 1);
}

}  // namespace

// ---- changing room ------------------------------------------------------------------------------------

void F_RoomGoto(RValue&, CInstance*, CInstance*, int argc, RValue* args) { Command_RoomGoto(I(argc, args, 0)); }
void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RoomGotoNext(); }
void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RoomGotoPrevious(); }
// A restart is a change to the room that is already current, so it takes the same command path as
// F_RoomGoto.
void F_RoomRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RoomGoto(Room_CurrentIndex()); }

void F_RoomNext(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t room = I(argc, args, 0);
    // The result is -1 both for an unknown room and for the last one. Room_Next is asked only
    // after both tests have passed.
    RValue_AssignReal(&result, Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1);
}

void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t room = I(argc, args, 0);
    // Mirrors F_RoomNext at the other end of the order: the first room and an unknown room both
    // give -1.
    RValue_AssignReal(&result, Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1);
}

// ---- the room table --------------------------------------------------------------------------------------

void F_RoomExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_AssignReal(&result, Room_Exists(I(argc, args, 0)) ? 1 : 0);
}

void F_RoomGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetString(&result, Room_GetName(I(argc, args, 0)));
}

void F_RoomAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, Room_Add()); }

void F_RoomDuplicate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Room_Duplicate(I(argc, args, 0));
    // The copy's views name the source's cameras: room ends must not destroy them.
    if (RoomTemplate* room = Room_GetTemplate(index))
        for (const CView& view : room->views)
            if (CCamera* camera = g_CameraManager.GetCamera(view.camera)) camera->SetRoomCopy(false);
    // The index is returned as Room_Duplicate gave it. If it names no template, the camera loop
    // above was skipped and the script sees that same index.
    RValue_AssignReal(&result, index);
}

void F_RoomAssign(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Argument 0 is passed first and argument 1 second. Nothing is written to a result, so the
    // error message is the only sign of a refusal.
    if (!Room_Assign(I(argc, args, 0), I(argc, args, 1))) Error_Report("Error assigning a room.");
}

// ---- template settings ---------------------------------------------------------------------------------

void F_RoomSetWidth(RValue&, CInstance*, CInstance*, int argc, RValue* args) { SetField(argc, args, &RoomTemplate::width, Arg_GetInt32); }
void F_RoomSetHeight(RValue&, CInstance*, CInstance*, int argc, RValue* args) { SetField(argc, args, &RoomTemplate::height, Arg_GetInt32); }
void F_RoomSetPersistent(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetField(argc, args, &RoomTemplate::persistent, Arg_GetBool);
}
void F_RoomSetViewEnabled(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetField(argc, args, &RoomTemplate::viewsEnabled, Arg_GetBool);
}

void F_RoomSetCaption(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (RoomTemplate* room = RoomArg(argc, args)) room->caption = Arg_GetString(argc, args, 1);
}

void F_RoomSetBackgroundColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RoomTemplate* room = RoomArg(argc, args);
    // Both values are read before the room is tested, so their conversions run even when the room
    // does not exist. SetField and F_RoomSetViewport stop before reading theirs.
    const int32_t colour = I(argc, args, 1);
    const bool show = Arg_GetBool(argc, args, 2);
    if (!room) return;
    // The cast keeps the bit pattern: a script value of -1 is stored as 0xFFFFFFFF.
    room->colour = static_cast<uint32_t>(colour);
    room->showColour = show;
}

// ---- views ---------------------------------------------------------------------------------------------------

void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Argument 1 is the view slot, 2 the visible flag and 3 to 6 the port's x, y, width and
    // height. The port values are stored as given, with no clamping.
    CView* view = ViewOf(RoomArg(argc, args), I(argc, args, 1));
    if (!view) return;
    view->visible = Arg_GetBool(argc, args, 2);
    view->xport = I(argc, args, 3);
    view->yport = I(argc, args, 4);
    view->wport = I(argc, args, 5);
    view->hport = I(argc, args, 6);
}

void F_RoomGetViewport(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CView* view = ViewOf(RoomArg(argc, args), I(argc, args, 1));
    // The order is visible, x, y, width, height. A missing room or view gives five zeros, the same
    // answer as a hidden view with an empty port at the origin.
    const double values[5] = {view && view->visible ? 1.0 : 0.0, view ? static_cast<double>(view->xport) : 0.0,
                              view ? static_cast<double>(view->yport) : 0.0, view ? static_cast<double>(view->wport) : 0.0,
                              view ? static_cast<double>(view->hport) : 0.0};
    RValue_SetNewArray(&result, nullptr);
    // The array has to be made first, since result.arr is used here, and grown to five entries
    // before the loop indexes them.
    result.arr->Resize(5);
    for (int i = 0; i < 5; ++i) RValue_FromReal(&result.arr->items[i], values[i]);
}

void F_RoomGetCamera(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CView* view = ViewOf(RoomArg(argc, args), I(argc, args, 1));
    // A script gets -1 when the room or view does not exist, the same as for a stored id of -1.
    RValue_AssignReal(&result, view ? view->camera : -1);
}

void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CView* view = ViewOf(RoomArg(argc, args), I(argc, args, 1));
    const int32_t camera = I(argc, args, 2);
    // The id is stored without a lookup in the camera manager, so users of the slot have to allow
    // for an id that has no camera, as the loop in F_RoomDuplicate does.
    if (view) view->camera = camera;
}

// ---- placed instances ---------------------------------------------------------------------------------------

void F_RoomInstanceAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RoomTemplate* room = RoomArg(argc, args);
    // Positions are narrowed from double to float, so whole numbers beyond 16777216 may be
    // rounded: 16777217 becomes 16777216.
    const float x = static_cast<float>(Arg_GetReal(argc, args, 1)), y = static_cast<float>(Arg_GetReal(argc, args, 2));
    const int32_t object = I(argc, args, 3);
    // The old value is released and the flags are cleared ahead of the branch, so both paths give
    // InstanceReference_Make an emptied result to fill.
    RValue_Destroy(&result);
    result.flags = 0;
    if (!room) {
        // The id -1 widened with its sign: every bit of the payload set.
        InstanceReference_Make(&result, ~uint64_t{0});
        return;
    }
    InstanceReference_Make(&result, Room_AddPlacedInstance(*room, x, y, object));
}

void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Only the list of placed instances is emptied; the template's tiles, layers and other
    // settings stay.
    if (RoomTemplate* room = RoomArg(argc, args)) room->instances.clear();
}
