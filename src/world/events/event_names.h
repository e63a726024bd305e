#pragma once
// Display names of events, keys, mouse events, other events and asynchronous events, as runtime
// error reports show them ("Keyboard Event for A-key Key", "Other Event: User Defined 3"). The
// formatted texts live in shared buffers valid until the next call: main thread only.
#include <cstdint>

const char* Event_GetName(int32_t type, int32_t subtype);
const char* Event_GetKeyName(int32_t key);
const char* Event_GetMouseName(int32_t subtype);
const char* Event_GetOtherName(int32_t subtype);
const char* Event_GetAsyncName(int32_t subtype);
// Installs the runtime error report's context: the running event's name, its object, the room of a
// running room creation code (called by World_InstallHooks).
void EventNames_InstallErrorContext();
