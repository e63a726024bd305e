// Application surface and GUI size built-ins: switching the surface, where it sits in the window,
// the GUI layer's size and the display's DPI. The state is the draw stage's; mouse positions in GUI
// units are the device family's (world/views/device_builtins.cpp).
#include "core/array.h"
#include "core/rvalue.h"
#include "platform/window/window.h"
#include "script/arguments.h"
#include "shell/platform_builtins.h"
#include "world/rooms/room_draw.h"
#include "world/views/window_mapping.h"

namespace {

constexpr double kGuiOffsetUnset = 2147483648.0;

bool ArgFlag(int argc, RValue* args) { return Arg_GetReal(argc, args, 0) > 0.5; }

}  // namespace

void F_ApplicationSurfaceEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) { AppSurface_Enable(ArgFlag(argc, args)); }

void F_ApplicationSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, AppSurface_IsEnabled() ? 1.0 : 0.0);
}

void F_ApplicationSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) { AppSurface_EnableDraw(ArgFlag(argc, args)); }

void F_ApplicationGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const WindowRect r = Window_GetAppSurfacePosition();
    RValue_Destroy(&result);
    RValue_SetNewArray(&result, nullptr);
    const int32_t values[4] = {r.left, r.top, r.right, r.bottom};
    for (int i = 0; i < 4; ++i) RValue_AssignReal(Array_GetWriteSlot(&result, i), values[i]);
}

void F_DisplaySetGuiSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Display_SetGUISize(static_cast<float>(Arg_GetInt32(argc, args, 0)), static_cast<float>(Arg_GetInt32(argc, args, 1)));
    RValue_AssignReal(&result, 0.0);
}

// display_set_gui_maximise and _maximize: up to four of x scale, y scale, x offset, y offset; the
// size follows the window again.
void F_DisplaySetGuiMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    float xScale = 1, yScale = 1;
    double xOffset = kGuiOffsetUnset, yOffset = kGuiOffsetUnset;
    const bool bothUnset = argc == 2 && Arg_GetFloat(argc, args, 0) == -1.0f && Arg_GetFloat(argc, args, 1) == -1.0f;
    if (!bothUnset) {
        if (argc > 0) xScale = Arg_GetFloat(argc, args, 0);
        if (argc > 1) yScale = Arg_GetFloat(argc, args, 1);
        if (argc > 2) xOffset = Arg_GetFloat(argc, args, 2);
        if (argc > 3) yOffset = Arg_GetFloat(argc, args, 3);
    }
    Display_SetGUISize(-1, -1);
    Display_SetGUIMaximise(xScale, yScale, xOffset, yOffset);
}

void F_DisplayGetGuiWidth(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, Window_GetGuiWidth()); }

void F_DisplayGetGuiHeight(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, Window_GetGuiHeight()); }

void F_DisplayGetDpiX(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, Window_GetDisplayDpi().x); }

void F_DisplayGetDpiY(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, Window_GetDisplayDpi().y); }
