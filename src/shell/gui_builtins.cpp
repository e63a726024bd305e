// Application surface and GUI size built-ins: switching the surface, where it sits in the window,
// the GUI layer's size, mouse positions in GUI units and the display's DPI.
#include <cmath>

#include "core/array.h"
#include "core/rvalue.h"
#include "gfx/gui_size.h"
#include "input/input_seam.h"
#include "input/io.h"
#include "platform/window/window.h"
#include "script/arguments.h"
#include "shell/platform_builtins.h"

namespace {

bool ArgFlag(int argc, RValue* args) { return Arg_GetReal(argc, args, 0) > 0.5; }

// A setter's change shows at once inside the Draw GUI events; otherwise the drawing stage rebuilds
// the transform before it runs them next.
void GuiChanged()
{
    g_Gui.transformDirty = true;
    if (g_Gui.inGuiEvents) {
        const WindowSize w = Window_GetClientSize();
        Gui_RebuildTransform(w.width, w.height);
    }
}

const Matrix4& WindowToGui()
{
    if (g_Gui.transformDirty) {
        const WindowSize w = Window_GetClientSize();
        Gui_RebuildTransform(w.width, w.height);
    }
    return g_Gui.windowToGui;
}

}  // namespace

void F_ApplicationSurfaceEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    AppSurfaceSwitches& s = g_Gui.appSurface;
    if (s.enabled) {
        s.drawWidth = s.width;
        s.drawHeight = s.height;
    }
    s.enabled = ArgFlag(argc, args);
}

void F_ApplicationSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, g_Gui.appSurface.enabled ? 1.0 : 0.0);
}

void F_ApplicationSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    g_Gui.appSurface.autoDraw = ArgFlag(argc, args);
}

void F_ApplicationGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const WindowSize w = Window_GetClientSize();
    const GuiRect r = Gui_AppSurfaceRect(w.width, w.height);
    RValue_Destroy(&result);
    RValue_SetNewArray(&result, nullptr);
    const double values[4] = {static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right),
                              static_cast<double>(r.bottom)};
    for (int i = 0; i < 4; ++i) RValue_AssignReal(Array_GetWriteSlot(&result, i), values[i]);
}

void F_DisplaySetGuiSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GuiSizeSettings& g = g_Gui.gui;
    g = GuiSizeSettings{};
    g.width = Arg_GetInt32(argc, args, 0);
    g.height = Arg_GetInt32(argc, args, 1);
    GuiChanged();
    RValue_AssignReal(&result, 0.0);
}

// display_set_gui_maximise and _maximize: up to four of x scale, y scale, x offset, y offset.
void F_DisplaySetGuiMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GuiSizeSettings& g = g_Gui.gui;
    g = GuiSizeSettings{};
    g.maximise = true;
    const bool bothUnset = argc == 2 && Arg_GetFloat(argc, args, 0) == -1.0f && Arg_GetFloat(argc, args, 1) == -1.0f;
    if (!bothUnset) {
        if (argc > 0) g.xScale = Arg_GetFloat(argc, args, 0);
        if (argc > 1) g.yScale = Arg_GetFloat(argc, args, 1);
        if (argc > 2) g.xOffset = Arg_GetFloat(argc, args, 2);
        if (argc > 3) g.yOffset = Arg_GetFloat(argc, args, 3);
    }
    GuiChanged();
}

void F_DisplayGetGuiWidth(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, Gui_Width(Window_GetClientSize().width));
}

void F_DisplayGetGuiHeight(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, Gui_Height(Window_GetClientSize().height));
}

void F_DisplayGetDpiX(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, Window_GetDisplayDpi().x); }

void F_DisplayGetDpiY(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, Window_GetDisplayDpi().y); }

void F_DeviceMouseXToGui(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t device = Arg_GetInt32(argc, args, 0);
    if (device < 0 || device > 9) return;  // undefined
    const Matrix4& m = WindowToGui();
    const float x = static_cast<float>(IO_GetRawMouseX(device)), y = static_cast<float>(IO_GetRawMouseY(device));
    RValue_AssignReal(&result, std::floor(x * m[0] + y * m[4] + m[12]));
}

void F_DeviceMouseYToGui(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t device = Arg_GetInt32(argc, args, 0);
    if (device < 0 || device > 9) return;
    const Matrix4& m = WindowToGui();
    const float x = static_cast<float>(IO_GetRawMouseX(device)), y = static_cast<float>(IO_GetRawMouseY(device));
    RValue_AssignReal(&result, std::floor(x * m[1] + y * m[5] + m[13]));
}
