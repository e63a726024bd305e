// OS and environment built-ins: configuration, locale, device information, network, focus, the
// one-frame pause signal and the mobile-only switches that do nothing here.
#include <string>

#include "core/clock.h"
#include "core/console.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "data/ds_builtins.h"
#include "data/ds_native.h"
#include "gfx/display.h"
#include "gfx/vertex_buffer.h"
#include "platform/system/system.h"
#include "platform/window/window.h"
#include "script/arguments.h"
#include "script/error.h"
#include "shell/game_file.h"
#include "shell/platform_builtins.h"
#include "shell/shell_state.h"

namespace {

constexpr size_t kUdidMax = 2047;

void ResultBool(RValue& result, bool b)
{
    RValue_Destroy(&result);
    RValue_FromBool(&result, b);
}

}  // namespace

void F_OsGetConfig(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const std::string& name = GameFile_Header().configName;
    RValue_SetString(&result, name.empty() ? "Default" : name.c_str());
}

void F_OsGetInfo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The device map: the adapter as the GPU layer names it (the numbers the platform does not
    // give are 0), then the machine identifier and the word size.
    std::string udid = System_GetMachineId();
    if (udid.size() > kUdidMax) udid.resize(kUdidMax);
    const int32_t map = DsMap_CreateWithEntries({
        {"video_adapter_description", 0, GR_Display_DeviceDescription()},
        {"video_adapter_vendorid", 0},
        {"video_adapter_deviceid", 0},
        {"video_adapter_subsysid", 0},
        {"video_adapter_revision", 0},
        {"video_adapter_dedicatedvideomemory", 0},
        {"video_adapter_dedicatedsystemmemory", 0},
        {"video_adapter_sharedsystemmemory", 0},
        {"udid", 0, udid.c_str()},
        {"is64bit", 1},
    });
    RValue_AssignReal(&result, map);
}

void F_OsGetLanguage(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&result, System_GetLanguage().c_str()); }

void F_OsGetRegion(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&result, System_GetRegion().c_str()); }

void F_OsIsNetworkConnected(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t attempt = argc > 0 ? Arg_GetInt32(argc, args, 0) : 1;
    if (attempt < 0 || attempt > 3) {
        Error_Report("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", attempt);
        ResultBool(result, false);
        return;
    }
    ResultBool(result, System_IsNetworkConnected());
}

void F_OsIsPaused(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, Pause_IsPaused() ? 1.0 : 0.0); }

void F_WindowHasFocus(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, Window_HasFocus() ? 1.0 : 0.0); }

void F_OsPowersaveEnable(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_OsLockOrientation(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, 0.0); }

void F_OsSetOrientationLock(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, 0.0); }

void F_GetTimer(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, static_cast<double>(Timer_GetTime())); }

void F_QozoGetDevice(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, -1.0); }

void F_QozoGetCPUDetails(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, 0.0); }

void F_CodeIsCompiled(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, 1.0); }

// Below 0.5 selects the grid and vertex routines that test their arguments; otherwise the fast ones.
void F_MvlReleaseMode(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const bool checked = Arg_GetReal(argc, args, 0) < 0.5;
    DsGrid_SelectAccessors(checked);
    VertexBuffer_SelectWriters(checked);
}

// ---- pause signal ------------------------------------------------------------------------------
void Pause_Request() { g_Shell.platform.pauseRequest = true; }

void Pause_UpdateFrame()
{
    PlatformBuiltinState& p = g_Shell.platform;
    // The window losing the focus since the last frame is the deactivation that asks for a pause.
    const bool focus = !Window_Exists() || Window_HasFocus();  // no window: nothing to leave
    if (p.hadFocus && !focus) Pause_Request();
    p.hadFocus = focus;
    if (p.pauseRequest) {
        ErrorConsole->Output("Pause event has been registered for this frame\n");
        p.paused = true;
        p.pauseRequest = false;
    } else if (p.paused) {
        ErrorConsole->Output("Pause event has been unregistered\n");
        p.paused = false;
    }
}

bool Pause_IsPaused() { return g_Shell.platform.paused; }
