// Display names of events for runtime error reports.
#include "world/events/event_names.h"

#include <cstdio>

#include "script/error_report.h"
#include "script/event_state.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"

namespace {

// Turns event types, subtypes and key codes into readable text and supplies it to runtime error
// reports. Event_GetName picks the wording by type and asks the key, mouse, other or async
// function for the part that depends on the subtype. Context, once installed as the report's
// provider, reads the current event globals and fills in the details that apply. Fixed names are
// literals, while formatted ones go to static buffers, so a later call can overwrite an earlier
// result.
char g_eventText[512];
// Kept apart from g_eventText because Event_GetName formats a key name into its own text: with a
// single buffer, snprintf would read the memory it is writing.
char g_keyText[64];
char g_numbered[64];

// The format must take exactly one int. The result holds until the next numbered name is made.
const char* Numbered(const char* format, int32_t n)
{
    std::snprintf(g_numbered, sizeof g_numbered, format, n);
    return g_numbered;
}

// Fills the report in steps and leaves early where fewer details apply: type -2 gets the room
// name, a timeline moment only its type and subtype, and an event of an object both the event and
// the object name.
void Context(RuntimeErrorContext* ctx)
{
    // Outside every event (type 0 with no event object) the report keeps its defaults.
    if (g_CurrentEventType >= 0 && g_CurrentEventType != EV_TIMELINE_MOMENT && g_CurrentEventObject < 0) return;
    ctx->eventType = g_CurrentEventType;
    ctx->eventSubtype = g_CurrentEventNumber;
    if (g_CurrentEventType == -2) {
        ctx->roomName = Room_GetName(Room_CurrentIndex());
        return;
    }
    // A timeline moment passes the first test even with no event object, so it has to leave before
    // the object name is looked up.
    if (g_CurrentEventType == EV_TIMELINE_MOMENT) return;
    ctx->eventName = Event_GetName(g_CurrentEventType, g_CurrentEventNumber);
    ctx->objectName = Object_GetName(g_CurrentEventObject);
}

}  // namespace

const char* Event_GetKeyName(int32_t key)
{
    switch (key) {
        case 0: return "<no key>";
        case 1: return "<any key>";
        case 8: return "<Backspace>";
        case 9: return "<Tab>";
        case 13: return "<Enter>";
        case 16: return "<Shift>";
        case 17: return "<Ctrl>";
        case 18: return "<Alt>";
        case 27: return "<Escape>";
        case 32: return "<Space>";
        case 33: return "<Page Up>";
        case 34: return "<Page Down>";
        case 35: return "<End>";
        case 36: return "<Home>";
        case 37: return "<Left>";
        case 38: return "<Up>";
        case 39: return "<Right>";
        case 40: return "<Down>";
        case 45: return "<Insert>";
        case 46: return "<Delete>";
        case 106: return "Keypad *";
        case 107: return "Keypad +";
        case 109: return "Keypad -";
        case 110: return "Keypad .";
        case 111: return "Keypad /";
        default: break;
    }
    // Digit and letter codes equal their ASCII characters, so 65 gives "A-key". The argument is a
    // key code and not a character: 97 gives "Keypad-1", not a letter. Function keys count from
    // 112, so 123 gives "F12".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) std::snprintf(g_keyText, sizeof g_keyText, "%c-key", static_cast<char>(key));
    else if (key >= 96 && key <= 105) std::snprintf(g_keyText, sizeof g_keyText, "Keypad-%d", key - 96);
    else if (key >= 112 && key <= 123) std::snprintf(g_keyText, sizeof g_keyText, "F%d", key - 111);
    else return "<unknown>";
    return g_keyText;
}

// The subtypes fall into ranges with gaps between them, such as 12 to 15 and 20, which end at
// "<unknown>". Each range test also keeps the index inside its table, so a table and its bounds
// must change together.
const char* Event_GetMouseName(int32_t s)
{
    static const char* const kFirst[] = {"Left Button",    "Right Button",    "Middle Button",  "No Button",
                                         "Left Pressed",   "Right Pressed",   "Middle Pressed", "Left Released",
                                         "Right Released", "Middle Released", "Mouse Enter",    "Mouse Leave"};
    static const char* const kJoystick[] = {"Left", "Right", "Up", "Down"};
    static const char* const kGlob[] = {"Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
                                        "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
                                        "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
    static char text[40];
    if (s >= 0 && s <= 11) return kFirst[s];
    if (s >= 16 && s <= 19) return std::snprintf(text, sizeof text, "Joystick 1 %s", kJoystick[s - 16]), text;
    // Buttons are shown counting from 1: subtype 21 is button 1 and 28 is button 8. The comma
    // expression formats first and then returns the buffer.
    if (s >= 21 && s <= 28) return std::snprintf(text, sizeof text, "Joystick 1 Button %d", s - 20), text;
    if (s >= 31 && s <= 34) return std::snprintf(text, sizeof text, "Joystick 2 %s", kJoystick[s - 31]), text;
    if (s >= 36 && s <= 43) return std::snprintf(text, sizeof text, "Joystick 2 Button %d", s - 35), text;
    if (s >= 50 && s <= 58) return kGlob[s - 50];
    if (s == 60) return "Mouse Wheel Up";
    if (s == 61) return "Mouse Wheel Down";
    return "<unknown>";
}

const char* Event_GetOtherName(int32_t s)
{
    static const char* const kFirst[] = {"Outside Room", "Intersect Boundary", "Game Start",    "Game End",    "Room Start",
                                         "Room End",     "No More Lives",      "Animation End", "End Of Path", "No More Health"};
    if (s >= 0 && s <= 9) return kFirst[s];
    // The reverse of Event_User, which adds 10 to its number: subtype 13 reads "User Defined 3".
    if (s >= 10 && s <= 25) return Numbered("User Defined %d", s - 10);
    if (s == 30) return "Close Button";
    if (s >= 40 && s <= 47) return Numbered("Outside View %d", s - 40);
    if (s >= 50 && s <= 57) return Numbered("Boundary View %d", s - 50);
    if (s == 58) return "Animation Update";
    return "<unknown>";
}

const char* Event_GetAsyncName(int32_t s)
{
    switch (s) {
        case 60: return "Image Loaded";
        case 61: return "Sound Loaded";
        case 62: return "HTTP";
        case 63: return "Dialog";
        case 67: return "Cloud";
        case 68: return "Networking";
        case 69: return "Steam";
        case 70: return "Social";
        case 71: return "Push";
        case 72: return "Save-Load";
        case 73: return "Audio Recording";
        case 74: return "Audio Playback";
        case 75: return "System Event";
        case 80: return "Audio Playback Ended";
        default: return "<unknown>";
    }
}

const char* Event_GetName(int32_t type, int32_t subtype)
{
    char* t = g_eventText;
    // snprintf cuts a text that would not fit and still ends it with a null, so a long object name
    // cannot overrun the buffer.
    const size_t n = sizeof g_eventText;
    switch (type) {
        case 0: return "Create Event";
        case 1: return "Destroy Event";
        case 2: std::snprintf(t, n, "Alarm Event for alarm %d", subtype); break;
        case 3: std::snprintf(t, n, " Step Event%d", subtype); break;
        case 4: std::snprintf(t, n, " Step Event%s", Object_GetName(subtype)); break;
        case 5: std::snprintf(t, n, "Keyboard Event for %s Key", Event_GetKeyName(subtype)); break;
        case 6: std::snprintf(t, n, "Mouse Event for %s", Event_GetMouseName(subtype)); break;
        case 7:
            // Other and asynchronous events share type 7 and are told apart by subtype alone: 58
            // is still looked up as an other event, 60 and above as asynchronous.
            if (subtype > 59) std::snprintf(t, n, "Async Event: %s", Event_GetAsyncName(subtype));
            else std::snprintf(t, n, "Other Event: %s", Event_GetOtherName(subtype));
            break;
        // The subtype is left out, so all draw events read the same.
        case 8: return "Draw Event";
        case 9: std::snprintf(t, n, "Key Press Event for %s Key", Event_GetKeyName(subtype)); break;
        case 10: std::snprintf(t, n, "Key Release Event for %s Key", Event_GetKeyName(subtype)); break;
        case 14: return "PreCreate Event";
        default: return "<Unknown Event>";
    }
    return t;
}

// Only registers the function; the current event is read when Context is called, so the report
// describes what is running at that moment.
void EventNames_InstallErrorContext() { Error_SetContextProvider(Context); }
