#pragma once
// buffer_get_surface(buffer, surface, offset) and buffer_set_surface(buffer, surface, offset): the
// renderer's routines for the two rows the Buffers family registers (Buffer_RegisterBuiltins, which
// must run first). An index that names no buffer reports "Illegal Buffer Index %d", a missing
// surface "surface does not exist %d".

// Gives the two rows their routines.
void BufferSurface_RegisterBuiltins();
