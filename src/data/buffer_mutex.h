#pragma once
// "g_pBufferMutex", the buffer-table mutex: the main loop holds it from the audio tick to the end
// of every tick, so threads that reach buffers through the extension interface run between frames.
class Mutex;

// The mutex, created on first use.
Mutex* Buffer_GetTableMutex();
