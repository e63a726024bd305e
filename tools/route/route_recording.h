#pragma once
// A route as the runner's compressed keyboard recording: what the input recorder saves when a game
// is played with the route's keys from its first step on. The keys reach the input layer as the
// window's key events of their steps and the recorder packs each step, so the recording is the
// recorder's own; its header carries the random generator's state of a fresh start.
#include <string>

#include "route/route_script.h"

namespace route {

// The recording's bytes (as IO_SaveRecording writes them), or false with `error` set when the
// script is not sound or the recorder refused. Resets the input layer and the random generator
// before and the input layer after.
bool Record(const Script& script, std::string* bytes, std::string* error);

}  // namespace route
