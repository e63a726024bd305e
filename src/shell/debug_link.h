#pragma once
// The debugger link: a debugger's server (made only with -debugport N, listening on 127.0.0.1:N),
// the command packets a logged-in debugger sends, the replies that describe the game and its live
// state, pausing, stepping and breakpoints (kept by the interpreter), and the per-tick service.
// Without a server every entry point returns at once. Main thread only.
#include <cstdint>
#include <vector>

class DebugWriter;

// Makes the debugger's server on 127.0.0.1:port (wait: hold the game at start-up until a debugger
// has connected, sent its breakpoints and resumed). False when the port cannot be served.
bool Debug_InitRemoteInterface(int32_t port, bool waitForDebugger);
// Drops the server, the breakpoints and the link state.
void Debug_ShutdownRemoteInterface();
bool Debug_ServerExists();

// Dispatches one request (0xBE11C0DE, 44, size, command, payload). True when `reply` holds a
// packet to send back.
bool ProcessDebugPacket(const uint8_t* bytes, int32_t length, DebugWriter& reply);

// The per-tick service: serves the server (with the breakpoint words put back while commands run),
// records the frame rate, picks under the mouse while paused, drops the server after a quit.
void Debug_Poll();

bool Debug_IsConnected();
void Debug_SetConnected(bool on);
bool Debug_IsPaused();
void Debug_SetPaused(bool paused);
// The pause loop after a stop in script code: serves the link until the debugger resumes (false)
// or starts a step (true).
bool Debug_WaitPaused();
// The id picked under the mouse while paused (-1 none).
int32_t Debug_PickedInstance();
// Picks at a room position: the first instance of the room's active list that is neither
// deactivated nor being destroyed and whose precise collision contains the point (-1 none).
void Debug_PickAt(float roomX, float roomY);
// What the pause loop runs between passes (the window's messages).
void Debug_SetWaitPump(void (*pump)());
// Whether the start-up still waits for the debugger.
bool Debug_WaitingForDebugger();
// The start-up wait (-debugwait): paused, serving the link until the debugger has sent its
// breakpoints and resumed the game (or the server is gone, or the window asked to quit).
void Debug_WaitForDebugger();
// A room change (the room switch): breakpoints disarmed by a restart are armed again.
void Debug_OnRoomChange();
// The ping (made after the server): "MVS:Ping" as a framed datagram to the IDE at address:port
// every 500000 µs until a debugger logs in. False without a server or a free socket entry.
bool Debug_StartPing(const char* address, int32_t port);
// The Debugger Thread around a modal dialog: serves the link every 16 ms while the main thread is
// held (the dialogs call these while a debugger is connected).
void Debug_StartModalThread();
void Debug_StopModalThread();
