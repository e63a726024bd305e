// The camera built-ins and the view_get_* / view_set_* built-ins over the current room's views.
#include "world/views/camera_builtins.h"
#include "core/array.h"
#include "core/matrix.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "script/arguments.h"
#include "script/builtin_variables.h"
#include "script/builtins.h"
#include "script/error.h"
#include "world/views/camera.h"
#include "world/views/camera_manager.h"
#include "world/instances/instance_reference.h"

namespace {

// Script-facing functions that create, change, read and destroy cameras by id, and that read or
// write the room's view variables. Most camera calls go through Camera, which presets the result
// to -1, checks the argument count and looks the id up in g_CameraManager; a missing camera then
// usually ends the call quietly with -1. Changes to the view rectangle or angle only mark the
// camera dirty, and the calls that read or replace a matrix rebuild a dirty camera first. The view
// calls hold no state and pass through to the built-in variables. Camera_RegisterBuiltins binds
// the script names to the functions.
int32_t I(int argc, const RValue* args, int i) { return Arg_GetInt32(argc, args, i); }
// Camera geometry is read at float precision because CCamera stores its rectangle, angle, speed
// and border as floats.
float F(int argc, const RValue* args, int i) { return Arg_GetFloat(argc, args, i); }

// The preset -1 and the count check (its message on a mismatch).
bool CountRight(RValue& result, int argc, int count, const char* name)
{
    // Set before the count is compared, so a caller can simply return on failure and the script
    // gets -1. Setters that go through here also return -1 on success, as nothing overwrites it.
    RValue_AssignReal(&result, -1);
    if (argc == count) return true;
    Error_Report("%s() - wrong number of arguments", name);
    return false;
}

// CountRight, then the camera of argument 0. Null when the count is wrong or the camera does not
// exist.
CCamera* Camera(RValue& result, int argc, RValue* args, int count, const char* name)
{
    // The count is tested before argument 0 is read, so a call without arguments never reaches the
    // lookup. Only a wrong count is reported here; an unknown id just gives null.
    return CountRight(result, argc, count, name) ? g_CameraManager.GetCamera(I(argc, args, 0)) : nullptr;
}

// Replaces the preset -1 with a fresh array of 16 reals in storage order, where entry row * 4 +
// column holds that element. Callers must bring a dirty camera up to date before passing its
// matrix.
void MatrixResult(RValue& result, const Matrix4& m)
{
    RValue_SetNewArray(&result, nullptr);
    // The entries are written straight into items below, so the array must have its full length
    // first.
    result.arr->Resize(16);
    for (int i = 0; i < 16; ++i) RValue_FromReal(&result.arr->items[i], m.m[i]);
}

// camera_set_view_mat and camera_set_proj_mat: an array of exactly 16 entries, read as floats.
bool ReadMatrix(int argc, RValue* args, const char* name, Matrix4* out)
{
    // Anything but an array becomes null and shares the one error below. The argc test comes first
    // so that args[1] is not touched when it was not passed.
    RefDynamicArrayOfRValue* a = argc > 1 && RValue_GetKind(&args[1]) == KIND_ARRAY ? args[1].arr : nullptr;
    if (!a) {
        Error_Report("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    // Longer arrays are refused as well as shorter ones: 15 and 17 entries both fail, and the
    // matrix is left unwritten.
    if (a->length != 16) {
        Error_Report("%s() - must be 16 entries in array", name);
        return false;
    }
    // The array's storage is treated as an argument list of 16, so the entries get the same float
    // conversion as ordinary arguments.
    for (int i = 0; i < 16; ++i) out->m[i] = Arg_GetFloat(16, a->items, i);
    return true;
}

// A float of a camera, -1 for no camera.
template <float (CCamera::*Get)() const>
double CameraFloat(const CCamera* c)
{
    // Both branches are float and widen to double on return, so a stored 0.1 reads back as about
    // 0.100000001. The -1 for a missing camera looks the same as a genuine value of -1.
    return c ? (c->*Get)() : -1;
}
// Overload for callers that hold an id. The pointer overload lets a caller look the camera up once
// and read several fields from it.
template <float (CCamera::*Get)() const>
double CameraFloat(int32_t id)
{
    return CameraFloat<Get>(g_CameraManager.GetCamera(id));
}

// Shared body of the one-number getters. The accessor is a template argument, so a new getter
// needs only its name and its CCamera method; a wrong count leaves the preset -1.
template <float (CCamera::*Get)() const>
void GetFloat(RValue& result, int argc, RValue* args, const char* name)
{
    if (CountRight(result, argc, 1, name)) result.real = CameraFloat<Get>(I(argc, args, 0));  // CountRight left a real in the result
}

// Gives the script its own copy of the hook while the camera keeps its value. The result is
// destroyed before the copy is written over it.
void CopyHook(RValue& result, const RValue& hook)
{
    RValue_Destroy(&result);
    RValue_Copy(&result, &hook);
}

// A view built-in reads or writes the built-in variable of its name with the view number as index.
void ViewGet(RValue& result, int argc, RValue* args, const char* variable)
{
    // The view number goes on as the variable's array index; no range check is made here.
    const int32_t view = I(argc, args, 0);
    RValue value;
    RValue_InitUnset(&value);
    // When the variable cannot be read the result stays as the caller supplied it, since no -1 is
    // preset on this path. No instance is passed, as the view variables belong to the room.
    if (!Variable_BuiltIn_Get(nullptr, Variable_BuiltIn_Find(variable), view, &value)) return;
    // The old result is released before it is overwritten. The value is then handed over by
    // assignment and is not destroyed here afterwards.
    RValue_Destroy(&result);
    result = value;
}

// The write side of ViewGet. The new value is always converted to a real, whether it stands for a
// camera id, a visible flag, a port coordinate or a surface id, and nothing is written to the
// script's result.
void ViewSet(int argc, RValue* args, const char* variable)
{
    const int32_t view = I(argc, args, 0);
    RValue value;
    RValue_FromReal(&value, Arg_GetReal(argc, args, 1));
    value.flags = 0;
    Variable_BuiltIn_Set(nullptr, Variable_BuiltIn_Find(variable), view, &value);
}

// ---- making, destroying, applying ----------------------------------------------------------------------

void F_CameraCreate(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    RValue_AssignReal(&result, -1);
    if (argc != 0) {
        Error_Report("camera_create() - doesn't take any arguments");
        return;
    }
    // The camera's id is what scripts hold from now on; the other camera calls turn it back into a
    // pointer through the manager.
    RValue_AssignReal(&result, g_CameraManager.CreateCamera()->GetID());
}

// Only the first four arguments are required. The rest are optional by position, so giving a
// border means also giving angle, target and both speeds; arguments past the tenth are ignored.
void F_CameraCreateView(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_AssignReal(&result, -1);
    if (argc < 4) {
        Error_Report("camera_create_view() - must have at least 4 arguments");
        return;
    }
    // The arguments are all read into locals before CreateCamera is called, so conversion is
    // finished by the time a new camera exists.
    const float x = F(argc, args, 0), y = F(argc, args, 1), w = F(argc, args, 2), h = F(argc, args, 3);
    const float angle = argc > 4 ? F(argc, args, 4) : 0;
    // The defaults describe a camera that stays put: target -1 follows nothing, speed -1 sets no
    // limit on following, and border 0 keeps no margin.
    const int32_t target = argc > 5 ? I(argc, args, 5) : -1;
    const float xspeed = argc > 6 ? F(argc, args, 6) : -1, yspeed = argc > 7 ? F(argc, args, 7) : -1;
    const float xborder = argc > 8 ? F(argc, args, 8) : 0, yborder = argc > 9 ? F(argc, args, 9) : 0;
    CCamera* c = g_CameraManager.CreateCamera();
    c->SetViewX(x);
    c->SetViewY(y);
    c->SetViewWidth(w);
    c->SetViewHeight(h);
    c->SetViewAngle(angle);
    c->SetTarget(target);
    c->SetSpeed(xspeed, yspeed);
    c->SetBorder(xborder, yborder);
    // Must follow the size and angle setters, because only the centre is passed and the rest comes
    // from the camera's fields. A view at (100, 50) of 640 by 360 is built around (420, 230).
    // Building clears the dirty flag, so none is set here.
    c->BuildOrtho(x + w * 0.5f, y + h * 0.5f);
    RValue_AssignReal(&result, c->GetID());
}

void F_CameraDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* c = Camera(result, argc, args, 1, "camera_destroy");
    if (!c) return;
    // The active camera is dropped before it is destroyed, so the manager is not left with it as
    // active. The default camera id is not touched; camera_get_default checks that id when asked.
    if (g_CameraManager.GetActive() == c) g_CameraManager.SetActive(-1);
    g_CameraManager.DestroyCamera(c->GetID());
}

void F_CameraApply(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CCamera* c = Camera(result, argc, args, 1, "camera_apply")) c->Apply();
}

// Does its own lookups instead of using Camera, because here a missing camera is reported, with a
// separate message for the destination and the source.
void F_CameraCopyTransforms(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_AssignReal(&result, -1);
    if (argc != 2) {
        Error_Report("camera_copy_transforms() - wrong number of arguments");
        return;
    }
    CCamera* to = g_CameraManager.GetCamera(I(argc, args, 0));
    CCamera* from = g_CameraManager.GetCamera(I(argc, args, 1));
    if (!to) {
        Error_Report("camera_copy_transforms() - camera to copy to doesn't exist");
        return;
    }
    if (!from) {
        Error_Report("camera_copy_transforms() - camera to copy from doesn't exist");
        return;
    }
    // Compared after both null checks; otherwise two unknown ids would count as the same camera.
    // Passing one unknown id twice therefore reports the missing destination.
    if (to == from) {
        Error_Report("camera_copy_transforms() - source and destination cameras are the same");
        return;
    }
    // Speed and border are copied too, unlike in CCamera::CopyTransforms. The follow target and
    // the three script hooks stay the destination's own.
    to->SetViewX(from->GetViewX());
    to->SetViewY(from->GetViewY());
    to->SetViewWidth(from->GetViewWidth());
    to->SetViewHeight(from->GetViewHeight());
    to->SetSpeed(from->GetSpeedX(), from->GetSpeedY());
    to->SetBorder(from->GetBorderX(), from->GetBorderY());
    to->SetViewAngle(from->GetViewAngle());
    // Only the two source matrices are handed over. The setters derive the inverses, the product
    // and the 2D flag again on the destination.
    to->SetViewMat(from->GetViewMat());
    to->SetProjMat(from->GetProjMat());
}

void F_CameraGetActive(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const CCamera* active = g_CameraManager.GetActive();
    RValue_AssignReal(&result, active ? active->GetID() : -1);
}

void F_CameraGetDefault(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The stored id may name a camera that has since been destroyed, so it is looked up each time
    // and -1 is returned if it is gone. The stored id itself is left alone.
    RValue_AssignReal(&result, g_CameraManager.GetCamera(g_DrawCameraId) ? g_DrawCameraId : -1);
}

void F_CameraSetDefault(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // An id without a camera leaves the current default in place and reports nothing.
    if (const CCamera* c = g_CameraManager.GetCamera(I(argc, args, 0))) g_DrawCameraId = c->GetID();
}

// ---- setters -------------------------------------------------------------------------------------------------

void F_CameraSetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* c = Camera(result, argc, args, 2, "camera_set_view_mat");
    Matrix4 m;
    // The array is checked before the camera is changed, so a rejected matrix leaves even a
    // pending rebuild untouched.
    if (!c || !ReadMatrix(argc, args, "camera_set_view_mat", &m)) return;
    // A pending rebuild has to happen now, since it would otherwise run later and overwrite the
    // matrix being set. After a size change followed by this call, the projection takes the new
    // size, the view is the script's matrix, and the cleared dirty flag lets it stand until the
    // rectangle or angle changes again.
    if (c->IsDirty()) c->Rebuild();
    c->SetViewMat(m);
}

void F_CameraSetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* c = Camera(result, argc, args, 2, "camera_set_proj_mat");
    Matrix4 m;
    if (!c || !ReadMatrix(argc, args, "camera_set_proj_mat", &m)) return;
    // The order matters twice here: a later rebuild would replace the given projection, and
    // Rebuild picks orthographic or perspective from the projection held when it runs, so it must
    // see the old one.
    if (c->IsDirty()) c->Rebuild();
    c->SetProjMat(m);
}

void F_CameraSetUpdateScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The raw value is passed on, not an integer, so that a method value can be stored as well as
    // a script index. The begin and end hooks work the same way.
    if (CCamera* c = Camera(result, argc, args, 2, "camera_set_update_script")) c->SetUpdateScript(&args[1]);
}
void F_CameraSetBeginScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CCamera* c = Camera(result, argc, args, 2, "camera_set_begin_script")) c->SetBeginScript(&args[1]);
}
void F_CameraSetEndScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CCamera* c = Camera(result, argc, args, 2, "camera_set_end_script")) c->SetEndScript(&args[1]);
}

void F_CameraSetViewPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* c = Camera(result, argc, args, 3, "camera_set_view_pos");
    if (!c) return;
    c->SetViewX(F(argc, args, 1));
    c->SetViewY(F(argc, args, 2));
    // The setters above are plain field writes, so the flag must be raised here or the matrices
    // would keep the old position. The rebuild is deferred, so several changes in a row cost only
    // one.
    c->SetDirty(true);
}

void F_CameraSetViewSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* c = Camera(result, argc, args, 3, "camera_set_view_size");
    if (!c) return;
    c->SetViewWidth(F(argc, args, 1));
    c->SetViewHeight(F(argc, args, 2));
    // The top left corner stays fixed and the centre moves: a view at (0, 0) growing from 640 by
    // 360 to 1280 by 720 is rebuilt around (640, 360) instead of (320, 180).
    c->SetDirty(true);
}

void F_CameraSetViewSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // No dirty flag: speed, like border and target, steers the follow update and has no part in
    // the matrices.
    if (CCamera* c = Camera(result, argc, args, 3, "camera_set_view_speed")) c->SetSpeed(F(argc, args, 1), F(argc, args, 2));
}

void F_CameraSetViewBorder(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CCamera* c = Camera(result, argc, args, 3, "camera_set_view_border")) c->SetBorder(F(argc, args, 1), F(argc, args, 2));
}

void F_CameraSetViewAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* c = Camera(result, argc, args, 2, "camera_set_view_angle");
    if (!c) return;
    c->SetViewAngle(F(argc, args, 1));
    // The angle is one of the values the matrices are built from, so it needs a rebuild just as
    // position and size do.
    c->SetDirty(true);
}

void F_CameraSetViewTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A negative number stops following. Otherwise the value is an instance id or an object index,
    // and it is stored without checking that such an instance exists.
    if (CCamera* c = Camera(result, argc, args, 2, "camera_set_view_target")) c->SetTarget(I(argc, args, 1));
}

// ---- getters ------------------------------------------------------------------------------------------------------

void F_CameraGetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* c = Camera(result, argc, args, 1, "camera_get_view_mat");
    if (!c) return;
    // Lets a script read matrices that match a position, size or angle it has just set. This
    // getter can therefore change the camera: it does the rebuild that Apply would have done
    // later.
    if (c->IsDirty()) c->Rebuild();
    MatrixResult(result, c->GetViewMat());
}

void F_CameraGetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* c = Camera(result, argc, args, 1, "camera_get_proj_mat");
    if (!c) return;
    if (c->IsDirty()) c->Rebuild();
    // Multiplied on the right by diag(1, -1, 1, 1): the second column negated.
    Matrix4 m = c->GetProjMat();
    // Touches elements 1, 5, 9 and 13 of the local copy only; the camera's own projection keeps
    // its signs.
    for (int row = 0; row < 4; ++row) m.m[row * 4 + 1] = -m.m[row * 4 + 1];
    MatrixResult(result, m);
}

void F_CameraGetUpdateScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CCamera* c = Camera(result, argc, args, 1, "camera_get_update_script")) CopyHook(result, c->GetUpdateScript());
}
void F_CameraGetBeginScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CCamera* c = Camera(result, argc, args, 1, "camera_get_begin_script")) CopyHook(result, c->GetBeginScript());
}
void F_CameraGetEndScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CCamera* c = Camera(result, argc, args, 1, "camera_get_end_script")) CopyHook(result, c->GetEndScript());
}

void F_CameraGetViewX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFloat<&CCamera::GetViewX>(result, argc, args, "camera_get_view_x");
}
void F_CameraGetViewY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFloat<&CCamera::GetViewY>(result, argc, args, "camera_get_view_y");
}
void F_CameraGetViewWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFloat<&CCamera::GetViewWidth>(result, argc, args, "camera_get_view_width");
}
void F_CameraGetViewHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFloat<&CCamera::GetViewHeight>(result, argc, args, "camera_get_view_height");
}
void F_CameraGetViewSpeedX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFloat<&CCamera::GetSpeedX>(result, argc, args, "camera_get_view_speed_x");
}
void F_CameraGetViewSpeedY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFloat<&CCamera::GetSpeedY>(result, argc, args, "camera_get_view_speed_y");
}
void F_CameraGetViewBorderX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFloat<&CCamera::GetBorderX>(result, argc, args, "camera_get_view_border_x");
}
void F_CameraGetViewBorderY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFloat<&CCamera::GetBorderY>(result, argc, args, "camera_get_view_border_y");
}
void F_CameraGetViewAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFloat<&CCamera::GetViewAngle>(result, argc, args, "camera_get_view_angle");
}

void F_CameraGetViewTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* c = Camera(result, argc, args, 1, "camera_get_view_target");
    if (!c) return;
    const int32_t target = c->GetTarget();
    // A negative target names no instance, so it goes back as the plain number, usually -1. Other
    // targets are returned as an instance reference rather than a real, whether or not the
    // instance is still live.
    if (target < 0) {
        RValue_AssignReal(&result, target);
        return;
    }
    RValue_Destroy(&result);
    InstanceReference_Make(&result, target);
    result.flags = 0;
}

// ---- views ------------------------------------------------------------------------------------------------------------

#define VIEW_BUILTINS(Name, variable)                                                                                               \
    void F_ViewGet##Name(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { ViewGet(result, argc, args, variable); } \
    void F_ViewSet##Name(RValue&, CInstance*, CInstance*, int argc, RValue* args) { ViewSet(argc, args, variable); }
// Each line defines a getter and a setter. The string must be the exact name of the built-in
// variable, as it is looked up by that name on each call, and both functions still need their rows
// in the table below.
VIEW_BUILTINS(Camera, "view_camera")
VIEW_BUILTINS(Visible, "view_visible")
VIEW_BUILTINS(XPort, "view_xport")
VIEW_BUILTINS(YPort, "view_yport")
VIEW_BUILTINS(WPort, "view_wport")
VIEW_BUILTINS(HPort, "view_hport")
VIEW_BUILTINS(SurfaceId, "view_surface_id")
#undef VIEW_BUILTINS

}  // namespace

// The direct forms take and return plain doubles, with no argument list or count to check. They
// share CameraFloat with the script versions, so a missing camera gives -1 here too.
double direct::camera_get_view_x(double camera) { return CameraFloat<&CCamera::GetViewX>(Real_TruncInt32(camera)); }
double direct::camera_get_view_y(double camera) { return CameraFloat<&CCamera::GetViewY>(Real_TruncInt32(camera)); }
direct::CameraViewPos direct::camera_get_view_pos(double camera)
{
    // One lookup serves both coordinates, and a null camera makes both of them -1.
    const CCamera* c = g_CameraManager.GetCamera(Real_TruncInt32(camera));
    return {CameraFloat<&CCamera::GetViewX>(c), CameraFloat<&CCamera::GetViewY>(c)};
}

// ---- registration ------------------------------------------------------------------------------------------------------

void Camera_RegisterBuiltins()
{
    // Each row holds the script name, the function and an argument count. The count agrees with
    // the one the function checks, except that camera_create_view gives its minimum of 4. The
    // table is static, so the rows outlive this call.
    static const BuiltinRow kRows[] = {
        {"camera_create", F_CameraCreate, 0},
        {"camera_create_view", F_CameraCreateView, 4},
        {"camera_destroy", F_CameraDestroy, 1},
        {"camera_apply", F_CameraApply, 1},
        {"camera_copy_transforms", F_CameraCopyTransforms, 2},
        {"camera_get_active", F_CameraGetActive, 0},
        {"camera_get_default", F_CameraGetDefault, 0},
        {"camera_set_default", F_CameraSetDefault, 1},
        {"camera_set_view_mat", F_CameraSetViewMat, 2},
        {"camera_set_proj_mat", F_CameraSetProjMat, 2},
        {"camera_set_update_script", F_CameraSetUpdateScript, 2},
        {"camera_set_begin_script", F_CameraSetBeginScript, 2},
        {"camera_set_end_script", F_CameraSetEndScript, 2},
        {"camera_set_view_pos", F_CameraSetViewPos, 3},
        {"camera_set_view_size", F_CameraSetViewSize, 3},
        {"camera_set_view_speed", F_CameraSetViewSpeed, 3},
        {"camera_set_view_border", F_CameraSetViewBorder, 3},
        {"camera_set_view_angle", F_CameraSetViewAngle, 2},
        {"camera_set_view_target", F_CameraSetViewTarget, 2},
        {"camera_get_view_mat", F_CameraGetViewMat, 1},
        {"camera_get_proj_mat", F_CameraGetProjMat, 1},
        {"camera_get_update_script", F_CameraGetUpdateScript, 1},
        {"camera_get_begin_script", F_CameraGetBeginScript, 1},
        {"camera_get_end_script", F_CameraGetEndScript, 1},
        {"camera_get_view_x", F_CameraGetViewX, 1},
        {"camera_get_view_y", F_CameraGetViewY, 1},
        {"camera_get_view_width", F_CameraGetViewWidth, 1},
        {"camera_get_view_height", F_CameraGetViewHeight, 1},
        {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1},
        {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1},
        {"camera_get_view_border_x", F_CameraGetViewBorderX, 1},
        {"camera_get_view_border_y", F_CameraGetViewBorderY, 1},
        {"camera_get_view_angle", F_CameraGetViewAngle, 1},
        {"camera_get_view_target", F_CameraGetViewTarget, 1},
        {"view_get_camera", F_ViewGetCamera, 1},
        {"view_get_visible", F_ViewGetVisible, 1},
        {"view_get_xport", F_ViewGetXPort, 1},
        {"view_get_yport", F_ViewGetYPort, 1},
        {"view_get_wport", F_ViewGetWPort, 1},
        {"view_get_hport", F_ViewGetHPort, 1},
        {"view_get_surface_id", F_ViewGetSurfaceId, 1},
        {"view_set_camera", F_ViewSetCamera, 2},
        {"view_set_visible", F_ViewSetVisible, 2},
        {"view_set_xport", F_ViewSetXPort, 2},
        {"view_set_yport", F_ViewSetYPort, 2},
        {"view_set_wport", F_ViewSetWPort, 2},
        {"view_set_hport", F_ViewSetHPort, 2},
        {"view_set_surface_id", F_ViewSetSurfaceId, 2},
    };
    Code_Function_AddRows(kRows);
}
