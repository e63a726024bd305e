#pragma once
// Every difference between the GPU layer's conventions (gpu.h) and OpenGL, in one place:
// - Row order and clip space: the layer puts row 0 at the top of every target and wants clip depth
//   0..1. GL puts clip y = +1 on the last row and wants clip depth -1..1. Into framebuffer objects
//   (the swap chain's back buffer is one too; presenting blits it to the window upside down) every
//   vertex shader ends by flipping y and mapping depth (GlTranslate_VertexShaderCode). Rows then
//   run top first in GL memory as in the layer's, so uploads, sampling and read-backs need no
//   flips, viewports and scissors keep their top-left origin, and the flip turns the winding around
//   (GlTranslate_FrontFace). Into the window's own framebuffer (GPU_BIND_WINDOW), whose rows run
//   bottom first on the screen, the shaders leave y as it is (their orv_to_window uniform is 1),
//   and the context counts viewports, scissors, copies and read-backs from the bottom and turns the
//   front face around once more.
// - Matrices: constant buffers hold rows of floats for row vectors; shaders declare their blocks
//   "row_major" and multiply vector * matrix, so the bytes go up unchanged.
// - Blend factors, comparisons, stencil operations, topologies, sampler filters and addressing:
//   the layer's enumerations to GL enums (the tables below).
// - Pixel and vertex formats: the layer's formats to GL internal format, data format and type,
//   and to vertex attribute size, type and normalisation.
// Private to src/platform/gpu/gl.
#include <cstdint>
#include <string>

#include "platform/gpu/gl/gl_api.h"
#include "platform/gpu/gpu.h"

struct GlPixelFormat {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    bool depthStencil;
};
// False for formats the back end cannot hold in a texture (block-compressed, vertex-only).
bool GlTranslate_PixelFormat(GpuFormat format, GlPixelFormat* out);

struct GlVertexFormat {
    GLint size;
    GLenum type;
    GLboolean normalized;
    bool integer;  // read with glVertexAttribIPointer
};
bool GlTranslate_VertexFormat(GpuFormat format, GlVertexFormat* out);

GLenum GlTranslate_Blend(GpuBlend factor);
GLenum GlTranslate_Comparison(GpuComparison func);
GLenum GlTranslate_StencilOp(GpuStencilOp op);
GLenum GlTranslate_Topology(GpuTopology topology);
GLenum GlTranslate_Address(GpuAddress mode);
// Filters of a sampler (GPU_FILTER_* bits); mip filtering always applies, a texture of one level
// simply has nothing to choose from.
GLenum GlTranslate_MinFilter(uint32_t filter);
GLenum GlTranslate_MagFilter(uint32_t filter);
bool GlTranslate_IsAnisotropic(uint32_t filter);
// The GL front face of the layer's rule (with the flipped y of the adapted vertex shaders).
GLenum GlTranslate_FrontFace(bool frontCounterClockwise);

// Shader code as GL compiles it: the "#version" line first ("#version 330 core" when the code has
// none), binding layouts made available (the extension line when the driver lists the extension,
// `bindingExtension`, else language 4.20), and, for vertex
// shaders, an epilogue that flips y (unless the uniform orv_to_window is 1) and maps depth 0..1 to
// GL's -1..1 after the code's own main.
// Line numbers in the compiler's messages stay those of the given code.
std::string GlTranslate_VertexShaderCode(const std::string& code, bool bindingExtension);
std::string GlTranslate_PixelShaderCode(const std::string& code, bool bindingExtension);
