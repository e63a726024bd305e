#pragma once
// Frame-lifetime scratch memory: a bump allocator over one main block, reset once per main-loop
// tick. When a frame needs more than the main block holds, overflow blocks (each half as large
// again as the previous one, or as the request) serve the rest; at the reset the main block grows
// to the largest of them, so after a few frames a steady demand fits the main block.
//
// Main thread only; no locking.
#include <cstddef>

// n bytes, 16-byte aligned, valid until the next ScratchPool_ResetFrame. Null when out of memory.
void* ScratchPool_Alloc(size_t n);
// Ends the frame: every scratch allocation becomes invalid.
void ScratchPool_ResetFrame();
// Size of the main block (0 before the first allocation).
size_t ScratchPool_MainSize();
