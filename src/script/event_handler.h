#pragma once
// One event handler: the code an object event or a timeline moment runs (the key and map that hold an
// object's handlers: world/instances/object_table.h).
//
// A handler is made once, for the object whose record in the objects chunk defines it (its
// owner), and shared: descendants that inherit it, and objects that get it through the collision
// expansion, hold the very same CEvent. `owner_index` tells the owner apart; the owner deletes it.
#include <cstdint>

#include "script/code_link.h"  // EventFunction

class CCode;
class GameFileCursor;

class CEvent {
public:
    // A handler the runner or a test sets itself, without a code entry; null for loaded handlers.
    EventFunction function = nullptr;
    // The code entry the handler runs (owned); null when the game has no code.
    CCode* code = nullptr;
    // The compiled event function of `code`, taken when the code is attached so that running the
    // handler reads neither the entry nor its link row; null when `code` is run as an entry
    // (Code_ExecuteCompiledEvent says how the two agree).
    EventFunction compiled = nullptr;
    // Index of the object whose definition holds the handler.
    int32_t owner_index = -1;

    CEvent() = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;
    ~CEvent();

    // Gives the event a new code entry for the first action of an action list at the cursor (an
    // int32 action count, then uint32 offsets of action records whose ninth 32-bit field is the
    // code-entry index). Does nothing unless `hasCode`. A list with no action, or whose first offset
    // is 0, leaves the event without code. A code index that is not below `codeEntryCount` fails
    // the cursor. The action records must lie inside the cursor's window.
    static void AttachCode(CEvent* event, GameFileCursor actionList, bool hasCode, int32_t codeEntryCount);
};
