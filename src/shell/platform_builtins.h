#pragma once
// The platform family of built-ins ("Qozo.." stage): what differs between the platforms a game may
// be built for. The real routines live beside what they bind (os_builtins.cpp, hash_builtins.cpp,
// url_builtins.cpp, gui_builtins.cpp, device_builtins.cpp, video_builtins.cpp); the rest are bound to
// stubs so that scripts written for other platforms link and run. platform_builtins.cpp registers
// every row in its fixed order.
#include <cstdint>

#include "script/builtins.h"

// Registers the family's rows in order, then the internal "@@" routines.
void Platform_RegisterFunctions();
// Registers the Windows 8 and UWP stub rows.
void Win8_RegisterFunctions();

// ---- stubs -------------------------------------------------------------------------------------
BuiltinFunction_t F_StubZero, F_StubMinusOne, F_StubWin8, F_StubUwp;

// ---- OS and environment (os_builtins.cpp) ----------------------------------------------------------
BuiltinFunction_t F_OsGetConfig, F_OsGetInfo, F_OsGetLanguage, F_OsGetRegion, F_OsIsNetworkConnected, F_OsIsPaused, F_WindowHasFocus,
    F_OsPowersaveEnable, F_OsLockOrientation, F_OsSetOrientationLock, F_GetTimer, F_QozoGetDevice, F_QozoGetCPUDetails, F_CodeIsCompiled,
    F_MvlReleaseMode;
// The window was left for another program's window: the next frame is the paused one.
void Pause_Request();
// Once per frame from the frame body: makes a pending request the paused frame, or ends it.
void Pause_UpdateFrame();
bool Pause_IsPaused();

// ---- hashing and base64 (hash_builtins.cpp) -------------------------------------------------------
BuiltinFunction_t F_Base64Encode, F_Base64Decode, F_Md5StringUnicode, F_Md5StringUtf8, F_Md5File, F_Sha1StringUnicode, F_Sha1StringUtf8,
    F_Sha1File;

// ---- URLs, analytics and cloud (url_builtins.cpp) --------------------------------------------------
BuiltinFunction_t F_UrlOpen, F_UrlOpenExt, F_UrlOpenFull, F_UrlGetDomain, F_AnalyticsEvent, F_AnalyticsEventExt, F_CloudFileSave,
    F_CloudStringSave, F_CloudSynchronise, F_ExtensionStubfuncString, F_ExtensionStubfuncReal;

// ---- application surface and GUI size (gui_builtins.cpp) -------------------------------------------
BuiltinFunction_t F_DisplayGetDpiX, F_DisplayGetDpiY, F_DisplaySetGuiSize, F_DisplayGetGuiWidth, F_DisplayGetGuiHeight,
    F_DisplaySetGuiMaximise, F_ApplicationSurfaceDrawEnable, F_ApplicationGetPosition,
    F_ApplicationSurfaceEnable, F_ApplicationSurfaceIsEnabled;

// ---- virtual keys, devices and input playback (device_builtins.cpp) ----------------------------------
// (the per-device mouse, tilt and keypad rows are the device family's, world/views/device_builtins.h)
BuiltinFunction_t F_VirtualKeyAdd, F_VirtualKeyDelete, F_VirtualKeyShow, F_VirtualKeyHide, F_RecordInputPlayback, F_SaveInputPlayback,
    F_InputPlayback;

// ---- video (video_builtins.cpp) --------------------------------------------------------------------
BuiltinFunction_t F_VideoOpen, F_VideoClose, F_VideoDraw, F_VideoSetVolume, F_VideoPause, F_VideoResume, F_VideoEnableLoop, F_VideoSeekTo,
    F_VideoGetDuration, F_VideoGetPosition, F_VideoGetStatus, F_VideoGetFormat, F_VideoIsLooping, F_VideoGetVolume;
// Once per frame from the frame body (volume, closing, the end event).
void Video_Update();
