// One event handler's code: its ownership and the attachment of a code entry from an action list.
#include "script/event_handler.h"

#include <string>

#include "core/game_file_cursor.h"
#include "script/calls.h"
#include "script/code_link.h"

// Gives an event its code and takes it away again: the destructor deletes the code, and AttachCode
// follows an action list's first offset to a code index, replacing the old code only once every
// read and check has passed.
CEvent::~CEvent() { delete code; }

void CEvent::AttachCode(CEvent* event, GameFileCursor actions, bool hasCode, int32_t codeEntryCount)
{
    if (!hasCode) return;
    const int32_t count = actions.I32();
    if (count <= 0) return;
    const uint32_t first = actions.U32();
    if (first == 0 || !actions.Ok()) return;
    GameFileCursor action = actions.At(first);
    action.Skip(32);
    // Noted before the read, so that a bad index is reported at its own field.
    const uint32_t at = action.Pos();
    const int32_t codeIndex = action.I32();
    if (!action.Ok()) return;
    if (codeIndex < 0 || codeIndex >= codeEntryCount) {
        action.FailAt(
            at, "event code index " + std::to_string(codeIndex) + " is not below the " + std::to_string(codeEntryCount) + " code entries");
        return;
    }
    delete event->code;
    event->code = new CCode(codeIndex, 0);
    event->compiled = Code_CompiledEventOf(event->code);
}
