#pragma once
// The four built-in shader pairs, as shader code of the GPU layer (platform/gpu/gpu.h):
//   colour    16-byte vertices (position, colour): the colour
//   textured  24-byte vertices (u, v, colour, position): texture times colour
//   full      36-byte vertices (position, normal, colour, u, v) with lighting off: as textured
//   lit       the same with lighting on: the colour lit per vertex by 8 directional and 8 point
//             lights plus the ambient colour
// Every vertex shader computes a fog value from the view depth; every pixel shader discards
// pixels whose alpha is at or below the alpha-test reference (when the test is on) and blends
// towards the fog colour (when fog is on). They read the constant buffers the device-side state
// record fills (state_manager.cpp): vertex slot 0 the world, world-view and world-view-projection
// matrices (rows, for row vectors), slot 1 the vertex material, slot 2 the lights, pixel slot 0 the
// pixel material; the texture and its sampler are on stage 0. Each pixel shader has a plain form
// without the alpha test and the fog, which draws the same while both are off.
#include <cstdint>

enum class BuiltinShader : int32_t { kFull = 0, kLit = 1, kColour = 2, kTextured = 3 };

const char* BuiltinShader_VertexCode(BuiltinShader shader);
const char* BuiltinShader_PixelCode(BuiltinShader shader, bool plain);
