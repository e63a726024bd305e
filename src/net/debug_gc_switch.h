#pragma once
// The collector commands of the debug_event built-in.

// "MultithreadGCOn" and "MultithreadGCOff" switch multithreaded collection on and off (taken up
// after the collector's next pass). True when the text was one of them.
bool DebugEvent_CollectorCommand(const char* text);
