// o_view: the persistent display controller: the game's two fonts, the GUI and application surface
// sizes, the 320 x 240 game camera of view 0, and the window size hot keys.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"

using namespace game;

namespace {
const Text kEnglishFont{"dat1"};
const Text kChineseFont{"dat2"};
constexpr double kSurfaceWidth = 960;
constexpr double kSurfaceHeight = 720;
}  // namespace

void mvl_Object_o_view_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_en] = c.call(fn_font_add, kEnglishFont, 6, false, false, 0, 0);
    c[v_zh] = c.call(fn_font_add, kChineseFont, 8, false, false, 0, 0);
    c.call(fn_display_set_gui_size, kViewWidth, kViewHeight);
    c.call(fn_surface_resize, global(v_application_surface), kSurfaceWidth, kSurfaceHeight);
    c[v_cam] = c.call(fn_camera_create_view, 0, 0, kViewWidth, kViewHeight);
}

void mvl_Object_o_view_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.run(mvl_Script_window_size);
}

// Room start: view 0 shows the game camera, its port the camera's size (scaled to the surface).
void mvl_Object_o_view_Other_4(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    global(v_view_enabled) = true;
    c.call(fn_view_set_camera, 0, c[v_cam]);
    c.call(fn_view_set_wport, 0, kViewWidth);
    c.call(fn_view_set_hport, 0, kViewHeight);
    c.call(fn_view_set_visible, 0, true);
}
