#pragma once
// The asynchronous-event stage of the game step: every event posted with Async_PostEvent
// (data/async_events.h) since the last stage, in posting order, runs as the Other event of its
// subtype on every instance whose object has a handler for it, with async_load holding the
// event's map; then the map is destroyed and async_load is -1 again. Events posted by the handlers
// wait for the next stage.
void AsyncEvents_Dispatch();
