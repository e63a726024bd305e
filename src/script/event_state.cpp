// The current-event record.
#include "script/event_state.h"

// Defines the shared event record, starting as outside any event.
int32_t g_CurrentEventType = 0;
int32_t g_CurrentEventNumber = 0;
int32_t g_CurrentEventObject = -1;
bool g_ArgumentRelative = false;
