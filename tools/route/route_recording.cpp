// The route recorded: the key changes of each step queued as window events, one input step each.
#include "route/route_recording.h"

#include "input/input_recorder.h"
#include "input/io.h"
#include "platform/window/window.h"
#include "script/random.h"

namespace route {

bool Record(const Script& script, std::string* bytes, std::string* error)
{
    // A script error ends the call before any input state is reset.
    if (!script.error.empty()) {
        *error = script.error;
        return false;
    }
    IO_ResetState();
    Window_ClearEvents();
    Random_Reset();
    if (!IO_StartRecording(IO_RECORD_KEYBOARD)) {
        *error = "the input recorder refused to record";
        return false;
    }
    // One cursor serves the whole run. This relies on the events being sorted by step: one with a
    // step before the current would never match and would hold up all that follow.
    size_t next = 0;
    for (int32_t step = 1; step <= script.steps; ++step) {
        for (; next < script.events.size() && script.events[next].step == step; ++next) {
            const KeyEvent& k = script.events[next];
            WindowEvent e{k.down ? WindowEventKind::kKeyDown : WindowEventKind::kKeyUp};
            e.code = k.key;
            Window_PushEvent(e);
        }
        // Runs on steps without key changes too, so a ten-step route with a single tap still makes
        // ten updates.
        IO_Update();
    }
    const bool taken = IO_TakeRecording(bytes);
    IO_ResetState();
    if (!taken) *error = "the recording could not be compressed";
    return taken;
}

}  // namespace route
