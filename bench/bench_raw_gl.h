#pragma once
// The hand-written GL floor of the drawing benchmarks: its own OpenGL 3.3 core context on Mesa's
// surfaceless EGL platform (the offscreen device's driver), the least program that draws textured,
// coloured quads in window pixels, window-sized targets and one vertex buffer. What it draws costs
// what the driver alone costs; the suites time our renderer against it in the same run.
#include <EGL/egl.h>

#include <cstdint>
#include <vector>

#include "gfx/vertex_builder.h"
#include "platform/gpu/gl/gl_api.h"

// 16 x 16 quads at pseudo-random places of a width x height window, the same for every suite that
// asks with the same seed; (px, py) is each quad's 16 x 16 cell of a 256 x 256 page.
struct BenchQuad {
    float x, y;
    int16_t px, py;
};
std::vector<BenchQuad> BenchQuads(int count, int width, int height, uint32_t seed);

class RawGl {
public:
    RawGl(int width, int height);
    ~RawGl();
    RawGl(const RawGl&) = delete;
    RawGl& operator=(const RawGl&) = delete;

    bool Ok() const { return ok_; }
    const GlApi& Gl() const { return gl_; }

    // A width x height RGBA8 texture with a framebuffer drawing into it, left bound.
    void MakeTarget(GLuint* colour, GLuint* framebuffer);
    // A 256 x 256 page of the given RGBA pixels, bound with linear filtering.
    GLuint MakePage(const uint8_t* pixels);
    // The quads as two triangles each (white, texture cells of a 256 x 256 page), appended.
    static void AppendQuads(const std::vector<BenchQuad>& quads, std::vector<VertexTextured>* out);
    // Uploads the vertices into the one stream buffer (orphaning the old storage) and draws
    // `count` of them from `first`.
    void Upload(const std::vector<VertexTextured>& vertices);
    void Draw(int first, int count);
    // Waits for everything drawn into the bound framebuffer by reading one pixel of it back.
    uint32_t ReadOnePixel();

private:
    int width_, height_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    GlApi gl_;
    bool ok_ = false;
    GLuint program_ = 0, vao_ = 0, buffer_ = 0;
    std::vector<GLuint> textures_, framebuffers_;
};
