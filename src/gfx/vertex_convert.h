#pragma once
// Conversions between buffers and vertex buffers: a buffer's bytes become the vertices of a new
// vertex buffer in a given format, and a vertex buffer's vertices are copied into a new or an
// existing buffer. Bytes move as they are (little-endian, no element converted); a frozen vertex
// buffer has no bytes to give.

// Adds vertex_create_buffer_from_buffer and its _ext form, and gives the buffer family's rows
// buffer_create_from_vertex_buffer, buffer_create_from_vertex_buffer_ext and
// buffer_copy_from_vertex_buffer (registered before, with the least form) their routines.
void VertexConvert_RegisterBuiltins();
