// The script file `camera`: placing and reading the game camera, the camera of view 0. Its view is
// 320 x 240 pixels, taken here as a constant (o_view makes it so at room start).
#include "game/scripts/camera.h"

#include "game/link/entries.h"
#include "game/scripts/binder.h"
#include "game/scripts/maths.h"
#include "script/variables.h"
#include "world/instances/builtin_variables.h"
#include "world/instances/instance.h"
#include "world/views/camera_builtins.h"

using namespace game;

// view_camera[0] and a camera's place, read through the runner's direct forms: a real camera (as
// view_camera always reads) takes no call through the tables; any other value takes the built-in.
// Both axes come from one look-up of the camera.
Value game::GameCamera() { return direct::view_camera(0); }
CameraViewPlace game::GameCameraPlace() { return direct::camera_get_view_pos(direct::view_camera(0)); }
Value game::CameraX(const Code& c, const Value& camera)
{
    return camera.IsReal() ? Value(direct::camera_get_view_x(camera.raw().real)) : c.call(fn_camera_get_view_x, camera);
}
Value game::CameraY(const Code& c, const Value& camera)
{
    return camera.IsReal() ? Value(direct::camera_get_view_y(camera.raw().real)) : c.call(fn_camera_get_view_y, camera);
}
Value game::CameraX(const Code& c) { return CameraX(c, GameCamera()); }
Value game::CameraY(const Code& c) { return CameraY(c, GameCamera()); }

// The game camera's place is read once, as reals; each box edge is compared with the runtime's
// comparison (within its epsilon), the sides first: most instances far from the view lie beside
// it. An instance's box is read in place, as reading bbox_left and the rest reads it (brought up
// to date by the first read, which the later ones then find current); any other self reads the
// variables.
bool game::FarOutsideView(const Code& c, double margin)
{
    const CameraViewPlace view = GameCameraPlace();
    const double left = view.x - margin, right = view.x + (kViewWidth + margin);
    const double top = view.y - margin, bottom = view.y + (kViewHeight + margin);
    if (CInstance* self = c.self; self && variable_detail::IsInstance(reinterpret_cast<const QZObjectBase*>(self))) {
        self->EnsureBoundingBox();
        return Beyond(self->bbox_right, left, -1) || Beyond(self->bbox_left, right, 1) || Beyond(self->bbox_bottom, top, -1) ||
               Beyond(self->bbox_top, bottom, 1);
    }
    return Beyond(c[v_bbox_right], left, -1) || Beyond(c[v_bbox_left], right, 1) || Beyond(c[v_bbox_bottom], top, -1) ||
           Beyond(c[v_bbox_top], bottom, 1);
}

void game::SetCameraPlace(const Code& c, const Value& x, const Value& y) { c.call(fn_camera_set_view_pos, GameCamera(), x, y); }

RValue& mvl_Script_cam_set_pos(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_cam_set_pos");
    SetCameraPlace(c, c.arg(0), c.arg(1));
    return c.ret();
}

RValue& mvl_Script_cam_y_add(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_cam_y_add");
    c.call(fn_camera_set_view_pos, GameCamera(), CameraX(c), CameraY(c) + c.arg(0));
    return c.ret();
}

RValue& mvl_Script_cam_x(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_cam_x");
    return c.ret(CameraX(c));
}

RValue& mvl_Script_cam_y(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_cam_y");
    return c.ret(CameraY(c));
}

// Keeps the caller's x at least m pixels inside the view's sides: 1 when it stands on the left
// limit, -1 on the right one (the left is tested first), 0 between them.
double game::KeepInCamera(const Code& c, const Value& camera, const Value& m)
{
    const Value cx = CameraX(c, camera);
    const Value left = cx + m, right = cx + kViewWidth - m;
    c[v_x] = Clamp(c, c[v_x], left, right);
    if (c[v_x] == left) return 1;
    if (c[v_x] == right) return -1;
    return 0;
}

RValue& mvl_Script_x_in_cam(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_x_in_cam");
    return c.ret(KeepInCamera(c, GameCamera(), c.arg(0)));
}

RValue& mvl_GlobalScript_camera(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_GlobalScript_camera");
    BindScripts(c, {{v_cam_set_pos, mvl_Script_cam_set_pos},
                    {v_cam_y_add, mvl_Script_cam_y_add},
                    {v_cam_x, mvl_Script_cam_x},
                    {v_cam_y, mvl_Script_cam_y},
                    {v_x_in_cam, mvl_Script_x_in_cam}});
    return c.ret();
}
