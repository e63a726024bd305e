// o_view: the persistent display controller: the game's two text fonts, the GUI layer and the game
// picture sizes, the window's start-up size and centring, the window size keys, and every room's
// 320 x 240 view.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"

using namespace game;

namespace {
const Text kEnglishFont{"dat1"};
const Text kChineseFont{"dat2"};
// The game picture, and the window at start-up: three times the view.
constexpr double kPictureWidth = 960;
constexpr double kPictureHeight = 720;
// The window is centred two steps after it is sized. Our alarm pass counts down, in the same
// pass, an alarm that a lower alarm's event has just set: alarm 1 is set to 3, one more than its
// wait.
constexpr double kCentreWait = 2;
constexpr double kSetInAlarmPass = 1;
}  // namespace

// The fonts are stored as font_add gives them: -1 when a file is missing.
void mvl_Object_o_view_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_persistent] = true;
    c[v_en] = c.call(fn_font_add, kEnglishFont, 6, 0, 0, 0, 0);
    c[v_zh] = c.call(fn_font_add, kChineseFont, 8, 0, 0, 0, 0);
    c.call(fn_display_reset, 0, true);
    c.call(fn_display_set_gui_size, kViewWidth, kViewHeight);
    c.call(fn_surface_resize, global(v_application_surface), kPictureWidth, kPictureHeight);
    c[v_alarm][0] = 1;
}

// One step after Create: the window takes the picture's size; two steps later it is centred.
void mvl_Object_o_view_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_window_set_size, kPictureWidth, kPictureHeight);
    c[v_alarm][1] = kCentreWait + kSetInAlarmPass;
}

void mvl_Object_o_view_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_window_center);
}

void mvl_Object_o_view_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.run(mvl_Script_window_size);
}

// Every room, whatever its own view settings: view 0 shown, its camera 320 x 240.
void mvl_Object_o_view_Other_4(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    global(v_view_enabled) = true;
    global(v_view_visible)[0] = true;
    c.call(fn_camera_set_view_size, global(v_view_camera)[0], kViewWidth, kViewHeight);
}
