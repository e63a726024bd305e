#pragma once
// The built-in variable table: `x`, `speed`, `room`, `mouse_x`, `argument0` ... are not stored in
// variable cells but are rows of one table naming a getter and, when the variable can be written,
// a setter. A variable's id is its row number; compiled code reads and writes through the id
// (variable access), names are resolved to ids at load (variable name tables).
//
// Rows below the split count are instance variables, served when the object is an instance; the
// rows from it on are global built-ins.
//
// Common rules of the getters and setters: getters give reals unless stated otherwise, flags as 0
// or 1. Setters take a real as it is and convert any other kind with the real conversion; integer
// fields take the value rounded to the nearest integer (halves to even; NaN and values outside the
// int32 range give INT32_MIN, as the processor's conversion does), float fields the value rounded
// to float. The array-like variables (`alarm` 0 to 11, the room backgrounds and views 0 to 7,
// `argument` 0 to 15) read and write element 0 for an index outside their range.
#include <cstdint>

#include "core/object.h"  // CInstance
#include "core/rvalue.h"

constexpr int32_t BUILTIN_VARIABLE_MAX = 500;

using BuiltinVariableGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* out);
using BuiltinVariableSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);

struct BuiltinVariable {
    char* name;  // owned copy
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;  // null: read-only
    uint8_t settable;
};

// Creates the name map, clears all rows, registers the instance variables, records the split
// count, then the global built-ins (this module's, then the platform, rollback and live-wallpaper
// rows). Connects the table to variable access and to the variable name tables and installs
// BuiltinVariables_WorldHooks(). Run once at start-up; a second call rebuilds the table.
void Variable_BuiltIn_Init();
// Frees the names and the name map, disconnects the table and releases the held state (stored
// strings, room caption) back to its start values (shutdown, tests).
void Variable_BuiltIn_Free();
// Appends a row; the flag is not stored. With 500 rows present it shows "INTERNAL ERROR: Adding
// too many variables" and adds nothing.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter, bool flag);
// Row number of the name, or -1.
int32_t Variable_BuiltIn_Find(const char* name);
// The row's name, "<unknown built-in variable>" outside the table.
const char* Variable_BuiltIn_Name(int32_t id);
// Marks out unset, then calls the row's getter; ids above 9999 (or without a row) give false.
bool Variable_BuiltIn_Get(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out);
// Calls the row's setter; ids above 9999 give false; a read-only row reports "unable to set built
// in variable %s\n" and gives false.
bool Variable_BuiltIn_Set(CInstance* self, int32_t id, int32_t arrayIndex, RValue* value);
int32_t Variable_BuiltIn_Count();
int32_t Variable_BuiltIn_SplitCount();

// The working folder: the first call takes the game file path up to and including its last '/'
// (else its last '\'), prints it between two lines of 73 '#', and keeps it; a path with neither
// separator, or with it only as its first character, gives "". Later calls do nothing.
void WorkingFolder_Set(const char* gameFilePath);
const char* WorkingFolder_Get();  // "" before WorkingFolder_Set
// Forgets the working folder (tests).
void WorkingFolder_Reset();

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
    // The `phy_` variables of an instance that has a physics body (row id of the variable).
    bool (*physicsGet)(CInstance* inst, int32_t id, int32_t arrayIndex, RValue* out) = nullptr;
    bool (*physicsSet)(CInstance* inst, int32_t id, int32_t arrayIndex, RValue* value) = nullptr;
};
void Variable_BuiltIn_SetHooks(const BuiltinVariableHooks& hooks);
// The hooks Variable_BuiltIn_Init installs: the room switch (Command_RoomGoto), the current room's
// index and speed, the room order, the frame loop's fps and delta time, Event_PerformAll, the
// current event and the room's layers. Physics, fps_real and the audio bus stay unset until their
// subsystems exist.
BuiltinVariableHooks BuiltinVariables_WorldHooks();
const BuiltinVariableHooks& Variable_BuiltIn_Hooks();

// The last room asked for by a write to `room` while no room switch is connected (-1: none).
extern int32_t g_BuiltinRoomRequest;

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
extern BuiltinRoomState g_BuiltinRoom;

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
    const char* gameSaveId = "";
    const char* tempDirectory = "";
    const char* programDirectory = "";
    int32_t applicationSurface = -1;
    int32_t displayAA = 0;
    // Input state (written by the input update).
    double mouseX = 0, mouseY = 0;
    int32_t mouseButton = 0, mouseLastButton = 0;
    int32_t keyboardKey = 0, keyboardLastKey = 0;
    char keyboardLastChar[8] = {};
    RValue keyboardString;  // string, unset: ""
    // Frame timing when the shell is not connected.
    int32_t fps = 0;
    double fpsReal = 0;
    int64_t deltaTime = 0;
    // The current asynchronous event's ds map, the event data map, the purchase data map.
    int32_t asyncLoad = -1, eventData = -1, iapData = -1;
    // Rollback session values (the rollback layer writes them).
    int64_t rollbackCurrentFrame = 0, rollbackConfirmedFrame = -1, rollbackEventId = 0;
    const char* rollbackApiHost = "";
    // The platform window's size (browser_width, browser_height).
    int32_t windowWidth = 0, windowHeight = 0;
};
extern BuiltinGlobalState g_BuiltinState;
// Back to the start values above (strings released; tests and a new game).
void BuiltinState_Reset();

// Row registration of each part of the table (called by Variable_BuiltIn_Init in this order).
void BuiltinVariables_RegisterInstance();
void BuiltinVariables_RegisterGlobal();
void BuiltinVariables_RegisterPlatform();

// Shared helpers of the getters and setters.
int32_t BuiltinVar_ToInt(const RValue* value);  // nearest integer, halves to even
float BuiltinVar_ToFloat(const RValue* value);
double BuiltinVar_ToReal(const RValue* value);
