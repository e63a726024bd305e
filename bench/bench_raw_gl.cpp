// The hand-written GL floor of the drawing benchmarks: context, program, targets and quads.
#include "bench_raw_gl.h"

#include <EGL/eglext.h>

#include <string>

// Generates repeatable random quads and draws them as textured triangles through direct GL calls
// on a windowless EGL context. The constructor makes that context current and sets the program,
// blending, vertex array and buffer once; the other methods rely on those bindings staying in
// place. Quads pass through AppendQuads into vertices, Upload puts these in the buffer, and Draw
// renders a range into the framebuffer MakeTarget bound last. Textures and framebuffers made here
// belong to the object and are deleted with it.
std::vector<BenchQuad> BenchQuads(int count, int width, int height, uint32_t seed)
{
    std::vector<BenchQuad> q(static_cast<size_t>(count));
    for (BenchQuad& quad : q) {
        // Unsigned arithmetic wraps, so one seed gives the same quads on every run.
        seed = seed * 1664525u + 1013904223u;
        // The remainder keeps the 16-pixel quad inside the target: at width 640, x is 0 to 623.
        // Both dimensions must exceed 16, or the divisor becomes zero or wraps.
        quad.x = static_cast<float>(seed % static_cast<uint32_t>(width - 16));
        quad.y = static_cast<float>((seed >> 12) % static_cast<uint32_t>(height - 16));
        // Picks one of 16 cells along the page, so px is a multiple of 16 from 0 to 240.
        quad.px = static_cast<int16_t>((seed >> 5) % 16 * 16);
        quad.py = static_cast<int16_t>((seed >> 9) % 16 * 16);
    }
    return q;
}

RawGl::RawGl(int width, int height) : width_(width), height_(height)
{
    display_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // The API must be bound before the context is created, since EGL otherwise defaults to OpenGL
    // ES.
    if (display_ != EGL_NO_DISPLAY && eglInitialize(display_, &major, &minor) && eglBindAPI(EGL_OPENGL_API))
        context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    // GL functions are loaded only once the context is current. A failure returns before ok_
    // becomes true, so the destructor makes no GL calls.
    if (context_ == EGL_NO_CONTEXT || !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) ||
        !gl_.Load([](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }, nullptr))
        return;
    // Window pixels to clip space, y down, as the renderer's 2D projection does.
    const std::string vs = "#version 330 core\nlayout(location=0) in vec2 uv; layout(location=1) in vec4 colour; layout(location=2) in vec3 pos;\n"
                           "out vec2 vUv; out vec4 vColour;\n"
                           "void main() { gl_Position = vec4(pos.x / " +
                           std::to_string(width / 2) + ".0 - 1.0, 1.0 - pos.y / " + std::to_string(height / 2) +
                           ".0, 0.0, 1.0); vUv = uv; vColour = colour; }\n";
    const char* ps =
        "#version 330 core\nuniform sampler2D tex; in vec2 vUv; in vec4 vColour; out vec4 o;\n"
        "void main() { o = texture(tex, vUv) * vColour; }\n";
    const auto compile = [this](GLenum stage, const char* code) {
        const GLuint s = gl_.CreateShader(stage);
        gl_.ShaderSource(s, 1, &code, nullptr);
        gl_.CompileShader(s);
        return s;
    };
    program_ = gl_.CreateProgram();
    const GLuint v = compile(GL_VERTEX_SHADER, vs.c_str()), f = compile(GL_FRAGMENT_SHADER, ps);
    gl_.AttachShader(program_, v);
    gl_.AttachShader(program_, f);
    gl_.LinkProgram(program_);
    // The linked program keeps its attached shaders alive; they go when it is deleted.
    gl_.DeleteShader(v);
    gl_.DeleteShader(f);
    gl_.UseProgram(program_);
    gl_.Viewport(0, 0, width, height);
    gl_.Enable(GL_BLEND);
    gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl_.GenVertexArrays(1, &vao_);
    gl_.BindVertexArray(vao_);
    gl_.GenBuffers(1, &buffer_);
    gl_.BindBuffer(GL_ARRAY_BUFFER, buffer_);
    // Offsets 0, 8 and 12 with stride 24 must match VertexTextured: two floats of uv, four colour
    // bytes scaled to 0..1, three floats of position.
    gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 24, nullptr);
    gl_.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<void*>(8));
    gl_.VertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(12));
    for (GLuint i = 0; i < 3; ++i) gl_.EnableVertexAttribArray(i);
    ok_ = true;
}

RawGl::~RawGl()
{
    if (ok_) {
        gl_.DeleteFramebuffers(static_cast<GLsizei>(framebuffers_.size()), framebuffers_.data());
        gl_.DeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
        gl_.DeleteBuffers(1, &buffer_);
        gl_.DeleteVertexArrays(1, &vao_);
        gl_.DeleteProgram(program_);
    }
    // Runs even when loading failed after the context was created. Releasing it first lets the
    // destroy take effect at once.
    if (context_ != EGL_NO_CONTEXT) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
}

// Leaves the new framebuffer bound for drawing, and its colour texture bound in place of any page,
// so a page must be bound again before drawing with it. The pixels start undefined.
void RawGl::MakeTarget(GLuint* colour, GLuint* framebuffer)
{
    gl_.GenTextures(1, colour);
    gl_.BindTexture(GL_TEXTURE_2D, *colour);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_.GenFramebuffers(1, framebuffer);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *colour, 0);
    textures_.push_back(*colour);
    framebuffers_.push_back(*framebuffer);
}

// Expects 256 x 256 RGBA pixels, 262,144 bytes, and leaves the page bound for the next draw.
GLuint RawGl::MakePage(const uint8_t* pixels)
{
    GLuint texture = 0;
    gl_.GenTextures(1, &texture);
    gl_.BindTexture(GL_TEXTURE_2D, texture);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The default minifying filter needs mipmaps; with only level 0 the texture would be
    // incomplete.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    textures_.push_back(texture);
    return texture;
}

void RawGl::AppendQuads(const std::vector<BenchQuad>& quads, std::vector<VertexTextured>* out)
{
    constexpr float kPage = 256;
    for (const BenchQuad& q : quads) {
        // A cell at px 48 spans u 0.1875 to 0.25.
        const float u0 = q.px / kPage, v0 = q.py / kPage, u1 = u0 + 16 / kPage, v1 = v0 + 16 / kPage;
        const VertexTextured tl{u0, v0, 0xFFFFFFFF, q.x, q.y, 0}, tr{u1, v0, 0xFFFFFFFF, q.x + 16, q.y, 0};
        const VertexTextured br{u1, v1, 0xFFFFFFFF, q.x + 16, q.y + 16, 0}, bl{u0, v1, 0xFFFFFFFF, q.x, q.y + 16, 0};
        // Two triangles sharing the tl-br diagonal, six vertices per quad, added after whatever
        // out already holds.
        for (const VertexTextured& v : {tl, tr, br, br, bl, tl}) out->push_back(v);
    }
}

void RawGl::Upload(const std::vector<VertexTextured>& vertices)
{
    // Replaces the whole buffer, so Draw's first counts from the start of the latest upload.
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(VertexTextured)), vertices.data(), GL_STREAM_DRAW);
}

void RawGl::Draw(int first, int count) { gl_.DrawArrays(GL_TRIANGLES, first, count); }

// Reading into client memory waits for the earlier drawing to that framebuffer to finish, so a
// timing that ends here includes it.
uint32_t RawGl::ReadOnePixel()
{
    uint32_t pixel = 0;
    gl_.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}
