#pragma once
// The built-in variables of instances, rooms and the game: their rows in the built-in variable table
// (script/builtin_variables.h), the state they keep, and the services of other subsystems they use.
#include <cstdint>

#include "core/object.h"  // CInstance
#include "core/rvalue.h"
#include "gfx/surface.h"  // GR_NO_APPLICATION_SURFACE
#include "script/builtin_variables.h"

// Builds the table: the instance rows, then the global, platform, rollback and live-wallpaper rows;
// installs BuiltinVariables_WorldHooks(). Start-up runs it once; a second call rebuilds the table.
void BuiltinVariables_Init();
// Frees the table, clears the hooks and releases the held state (stored strings, room caption)
// back to its start values (shutdown, tests).
void BuiltinVariables_Free();

// ---------------------------------------------------------------------------------------------
// Services of other subsystems the variables call. Each is null until its owner connects it; the
// variable then acts as stated.
struct BuiltinVariableHooks {
    // The room switch: the current room index (null: -1), the first and last room of the room
    // order (null: -1), and a write to `room` (null: the request is kept in g_BuiltinRoomRequest).
    int32_t (*roomIndex)() = nullptr;
    int32_t (*roomFirst)() = nullptr;
    int32_t (*roomLast)() = nullptr;
    void (*roomGoto)(int32_t index) = nullptr;
    // The room's speed (null: the least-form room record below).
    int32_t (*roomSpeed)() = nullptr;
    void (*setRoomSpeed)(int32_t speed) = nullptr;
    // Frame timing: frames in the last second (`fps`), the real rate (`fps_real`) and the frame
    // time in µs (`delta_time`). Null: the plain values in g_BuiltinState.
    int32_t (*fps)() = nullptr;
    double (*fpsReal)() = nullptr;
    int64_t (*deltaTime)() = nullptr;
    // No More Health / No More Lives on every instance (null: nothing is performed).
    void (*performAll)(int32_t type, int32_t subtype) = nullptr;
    // A write to `layer`: take the instance off its layer, store the id, and put it on that layer
    // when the room has it. Null: only the id is stored.
    void (*setLayer)(CInstance* inst, int32_t layerId) = nullptr;
    // The event being performed: type, number and object (null: -1 each).
    void (*currentEvent)(int32_t* type, int32_t* number, int32_t* object) = nullptr;
    // The main audio bus struct (null or a null result: undefined).
    QZObjectBase* (*audioBusMain)() = nullptr;
    // The live-wallpaper configuration struct (null or a null result: the read fails).
    QZObjectBase* (*wallpaperConfig)() = nullptr;
    // The `phy_` variables of an instance that has a physics body (row id of the variable).
    bool (*physicsGet)(CInstance* inst, int32_t id, int32_t arrayIndex, RValue* out) = nullptr;
    bool (*physicsSet)(CInstance* inst, int32_t id, int32_t arrayIndex, RValue* value) = nullptr;
};
void Variable_BuiltIn_SetHooks(const BuiltinVariableHooks& hooks);
// The hooks BuiltinVariables_Init installs: the room switch (Command_RoomGoto), the current room's
// index and speed, the room order, Event_PerformAll, the current event and the room's layers. The
// frame loop sets fps and delta time at start-up; physics and fps_real stay unset until their
// subsystems exist.
BuiltinVariableHooks BuiltinVariables_WorldHooks();
const BuiltinVariableHooks& Variable_BuiltIn_Hooks();

// The last room asked for by a write to `room` while no room switch is connected (-1: none).
extern int32_t& g_BuiltinRoomRequest;  // a member of the world's state record

// Legacy room background and view records of the current room, as the variables see them.
struct BuiltinRoomBackground {
    bool visible = false, foreground = false;
    int32_t index = -1;
    float x = 0, y = 0;
    bool htiled = false, vtiled = false;
    float xscale = 1, yscale = 1, hspeed = 0, vspeed = 0;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
};
struct BuiltinRoomView {
    bool visible = false;
    float xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    float angle = 0;
    int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1;
    int32_t object = -1, surfaceId = -1, camera = -1;
};
// The least form of the current room's state that no room record carries yet, read and written
// while a room is current (Room_IsCurrent); the room start fills it.
struct BuiltinRoomState {
    int32_t width = 1024, height = 768, speed = 60;
    bool persistent = false;
    char* caption = nullptr;  // owned (memory manager)
    uint32_t backgroundColor = 0;
    bool showBackgroundColor = true;
    bool viewsEnabled = false;
    int32_t viewCurrent = 0;
    bool viewsChanged = false;
    BuiltinRoomBackground backgrounds[8];
    BuiltinRoomView views[8];
};
extern BuiltinRoomState& g_BuiltinRoom;  // a member of the world's state record
// view_camera[view] as a number: the camera of that view of the current room (an index outside
// 0 to 7 reads view 0), 0 with no current room.
int32_t BuiltinRoom_ViewCamera(int32_t view);

// Global state the variables own, or keep in least form until its subsystem exists.
struct BuiltinGlobalState {
    double score = 0;  // an integer: writes are rounded
    double lives = -1;
    double health = 100;
    bool showScore = true, showLives = false, showHealth = false;
    bool showScoreSetByGame = false;
    RValue captionScore, captionLives, captionHealth;  // strings (unset: the defaults)
    RValue errorLast;                                  // unset: the error report's last text
    int32_t cursorSprite = -1;
    int64_t fontTexturePageSize = 1024;
    bool debuggerOff = false;  // bit 0 of the header's first word: debug_mode reads 0
    bool argumentRelative = false;
    int32_t gameId = 0;
    const char* gameDisplayName = "Made with Mirevo";
    const char* gameProjectName = "";
    const char* programDirectory = "";
    // The none marker until the draw stage has made the surface, so that surface_resize on
    // application_surface before the first frame is taken as the application surface's request.
    int32_t applicationSurface = GR_NO_APPLICATION_SURFACE;
    int32_t displayAA = 0;
    // Frame timing when the shell is not connected.
    int32_t fps = 0;
    double fpsReal = 0;
    int64_t deltaTime = 0;
    // The event data map and the purchase data map (async_load is the data structures').
    int32_t eventData = -1, iapData = -1;
    // Rollback session values (the rollback layer writes them).
    const char* rollbackApiHost = "";
    // The platform window's size (browser_width, browser_height).
    int32_t windowWidth = 0, windowHeight = 0;
};
extern BuiltinGlobalState& g_BuiltinState;  // a member of the world's state record
// Back to the start values above (strings released; tests and a new game).
void BuiltinState_Reset();

// Row registration of each part of the table (called by BuiltinVariables_Init in this order).
void BuiltinVariables_RegisterInstance();
void BuiltinVariables_RegisterGlobal();
void BuiltinVariables_RegisterPlatform();
