#pragma once
// The collector and memory commands of the debug_event built-in.

// "MultithreadGCOn" and "MultithreadGCOff" switch multithreaded collection on and off (taken up
// after the collector's next pass); "DumpMemory" prints the memory manager's statistics to its
// output channel. True when the text was one of them.
bool DebugEvent_CollectorCommand(const char* text);
