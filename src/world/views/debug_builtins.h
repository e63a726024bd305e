#pragma once
// The debugging family's built-ins: show_debug_message, show_debug_message_ext, show_debug_overlay
// and debug_event. They print values on the release console, switch the overlay and the runner's
// diagnostics, and answer resource and memory counts.
//
// debug_event recognises a command by its first N characters (the table in debug_builtins.cpp) and
// returns a new struct that the command may fill; any other text gives an empty struct. Two
// commands are answered in this system's terms: "CrashNow" does nothing (the runner is never made
// to crash on request), and "BreakOnError" makes later error dialogs trap into a debugger only
// when one is attached to the process.
#include <string>

#include "core/object.h"

// The output core: the value's text (a string's own text, any other value converted) on the release
// console; a text longer than 1024 characters goes in pieces of 1023 characters, the last with the
// line end. While the debugger's event log is open the text is queued there too.
void Debug_OutputValue(const RValue* value);

// The rows in the family's order: show_debug_message, show_debug_message_ext, show_debug_overlay,
// debug_event.
void Debug_RegisterBuiltins();
