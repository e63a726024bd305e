// The GL back end's immediate context: state objects applied as GL state (only what changed),
// vertex input through one vertex array object, framebuffers per set of targets, clears,
// uploads, resolves, read-backs and draws.
#include "platform/gpu/gl/gl_context.h"

#include <algorithm>
#include <cstring>

namespace {

// units_ mirrors what is bound on the units of the stages. An upload through one of those units
// would make the mirror wrong, and the next PSSetShaderResource with the same name would skip a
// bind that is needed.
constexpr GLenum kScratchUnit = GL_TEXTURE0 + 31;  // uploads bind here, away from the stages

void SetCap(const GlApi& gl, GLenum cap, bool on)
{
    if (on) gl.Enable(cap);
    else gl.Disable(cap);
}

}  // namespace

// ---- shared caches ----------------------------------------------------------------------------

GLuint GlShared::FramebufferFor(const GLuint colour[4], const GLenum colourTarget[4], GLuint depth, GLenum depthTarget)
{
    // Colour attachments have their storage (a framebuffer is complete only then); a depth-stencil
    // buffer is given as its caller decided (GlContext::BindTargets leaves one out while it waits).
    if (!pendingStorage.empty())
        for (int i = 0; i < 4; ++i)
            if (colour[i]) MakeStorage(colour[i]);
    // The key is the four colour names and the depth name. Targets are left out because a GL
    // texture name keeps the target it was first bound with. As names are reused after deletion,
    // ForgetTexture has to drop the entries of a texture before its name is freed.
    for (const Framebuffer& f : framebuffers)
        if (std::equal(colour, colour + 4, f.colour) && f.depth == depth) return f.fbo;
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    // Binds past GlShared::BindFramebuffer on purpose: boundFramebuffer keeps the name of the draw
    // framebuffer that was bound before, and the restore below needs it.
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);  // read too: the read buffer is a setting of the bound read framebuffer
    GLenum buffers[4];
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        // Slots keep their index even with gaps: colours {5, 0, 7, 0} give attachment 0, none,
        // attachment 2, none, so shader output 2 still reaches texture 7.
        buffers[i] = colour[i] ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        if (colour[i]) {
            gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, colourTarget[i], colour[i], 0);
            any = true;
        }
    }
    if (depth) gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, depthTarget, depth, 0);
    gl.DrawBuffers(4, buffers);
    // With depth alone there is no colour attachment to read from. The read buffer has to be none
    // then, or a driver that checks it reports the framebuffer as incomplete.
    gl.ReadBuffer(any ? GL_COLOR_ATTACHMENT0 : GL_NONE);
    const GLenum status = gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, boundFramebuffer);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // A failure is not cached, so the next request for the same set tries again. The 0
        // returned is also GL's name for the window's framebuffer, which is why the clears, copies
        // and read-backs test for it before they bind.
        gl.DeleteFramebuffers(1, &fbo);
        return 0;
    }
    Framebuffer f{{colour[0], colour[1], colour[2], colour[3]}, depth, fbo};
    framebuffers.push_back(f);
    return fbo;
}

// Sets only the draw binding; blits and read-backs set the read binding for themselves.
// boundFramebuffer must match GL at all times, since an equal name skips the call.
void GlShared::BindFramebuffer(GLuint fbo)
{
    if (fbo == boundFramebuffer) return;
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    boundFramebuffer = fbo;
}

// Finds or links the program of a shader pair; a `ps` of 0 means a program with a vertex stage
// alone. A pair that failed to link is recorded too, with program 0, so that later draws get null
// at once without linking again. The pointer returned goes into `programs` and should not be held
// across a call that adds or removes entries.
GlShared::Program* GlShared::ProgramFor(uint64_t vs, uint64_t ps)
{
    for (Program& p : programs)
        if (p.vs == vs && p.ps == ps) return p.linked ? &p : nullptr;
    const auto v = shaders.find(vs), f = ps ? shaders.find(ps) : shaders.end();
    // Returns before anything is recorded, so a missing shader does not mark the pair as failed.
    if (v == shaders.end() || (ps && f == shaders.end())) return nullptr;  // a shader that is gone draws nothing
    GlShaderCode* pixel = ps ? f->second : nullptr;
    // Stored binaries are tried only for pairs with a pixel shader, the same condition under which
    // LinkFromSource stores them.
    GLuint program = pixel ? LinkFromBinary(*v->second, *pixel) : 0;
    if (!program) program = LinkFromSource(*v->second, pixel);
    Program made{vs, ps, program, program != 0};
    // The location is -1 when the shader has no such uniform in use; PrepareDraw then leaves it
    // alone.
    if (program) made.toWindowLocation = gl.GetUniformLocation(program, "orv_to_window");
    programs.push_back(made);
    return program ? &programs.back() : nullptr;
}

GLuint GlShared::Compile(GLenum stage, const std::string& code, std::string* log)
{
    // Counts attempts, so a failed compile is included.
    ++compiles;
    const GLuint name = gl.CreateShader(stage);
    const char* text = code.c_str();
    const GLint length = static_cast<GLint>(code.size());
    // The length is passed along, so GL does not depend on a terminating zero.
    gl.ShaderSource(name, 1, &text, &length);
    gl.CompileShader(name);
    GLint ok = GL_FALSE;
    gl.GetShaderiv(name, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return name;
    if (log) {
        char message[4096] = {};
        GLsizei n = 0;
        gl.GetShaderInfoLog(name, sizeof message, &n, message);
        *log = std::string(message, static_cast<size_t>(n));
    }
    gl.DeleteShader(name);
    return 0;
}

// Returns 0 both when the cache holds nothing for the pair and when the driver refuses the stored
// binary; ProgramFor then links from source. A miss returns before any GL object is made.
GLuint GlShared::LinkFromBinary(const GlShaderCode& vs, const GlShaderCode& ps)
{
    uint32_t format = 0;
    std::vector<uint8_t> binary;
    if (!programCache || !programCache->FindProgram(vs.code, ps.code, &format, &binary)) return 0;
    const GLuint program = gl.CreateProgram();
    gl.ProgramBinary(program, format, binary.data(), static_cast<GLsizei>(binary.size()));
    GLint ok = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return program;
    gl.DeleteProgram(program);
    // A refused binary can leave an error flag behind. Flags stay set until they are read, so
    // without this loop a later, unrelated GetError would report it.
    while (gl.GetError() != GL_NO_ERROR) {}
    programCache->NoteRefused();  // linked from source, and kept again
    return 0;
}

GLuint GlShared::LinkFromSource(GlShaderCode& vs, GlShaderCode* ps)
{
    for (GlShaderCode* s : {&vs, ps}) {
        // Shaders are compiled here, on first need, so a pair that loads from a stored binary
        // costs no compile. The name is kept in the GlShaderCode and shared by later pairs. A
        // failure sets `failed`, which stops further attempts: after that each pair with this
        // shader returns 0 on the next line.
        if (s && !s->name && !s->failed) s->failed = (s->name = Compile(s->stage, s->code, nullptr)) == 0;
        if (s && !s->name) return 0;
    }
    const GLuint program = gl.CreateProgram();
    // The hint takes effect at link time, so it has to be given before LinkProgram for the binary
    // to be fetched below.
    if (programCache && ps) gl.ProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    gl.AttachShader(program, vs.name);
    if (ps) gl.AttachShader(program, ps->name);
    gl.LinkProgram(program);
    GLint ok = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        gl.DeleteProgram(program);
        return 0;
    }
    if (programCache && ps) {
        GLint length = 0;
        // A driver that offers no binary reports length 0. Nothing is fetched then, `written`
        // stays 0 and nothing is stored, but the program is still returned. When the driver writes
        // less than it announced, the vector is cut to the bytes written.
        gl.GetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
        std::vector<uint8_t> binary(static_cast<size_t>(std::max(length, 0)));
        GLsizei written = 0;
        GLenum format = 0;
        if (length > 0) gl.GetProgramBinary(program, length, &written, &format, binary.data());
        if (written > 0) {
            binary.resize(static_cast<size_t>(written));
            programCache->StoreProgram(vs.code, ps->code, format, binary);
        }
    }
    return program;
}

// Has to be called before the texture's name is deleted. GL may hand the name to a new texture,
// and a framebuffer cached under it would then be found for the wrong one.
void GlShared::ForgetTexture(GLuint name)
{
    std::erase_if(pendingStorage, [name](const PendingStorage& p) { return p.name == name; });
    // Runs backwards so that erasing an entry does not shift one that is still to be visited.
    for (size_t i = framebuffers.size(); i-- > 0;) {
        Framebuffer& f = framebuffers[i];
        if (f.depth != name && std::find(f.colour, f.colour + 4, name) == f.colour + 4) continue;
        // GL falls back to framebuffer 0 when the bound one is deleted. Binding 0 first keeps
        // boundFramebuffer in step with that.
        if (boundFramebuffer == f.fbo) BindFramebuffer(0);
        gl.DeleteFramebuffers(1, &f.fbo);
        framebuffers.erase(framebuffers.begin() + static_cast<long>(i));
    }
}

// Drops the programs in which the shader takes part, in either stage. A pair that failed to link
// has program 0, which glDeleteProgram ignores, so its entry needs no special case.
void GlShared::ForgetShader(uint64_t id)
{
    for (size_t i = programs.size(); i-- > 0;) {
        Program& p = programs[i];
        if (p.vs != id && p.ps != id) continue;
        if (currentProgram == p.program) {
            // A program that is current is only marked for deletion by GL. Letting go of it first
            // frees it right away, and clearing currentProgram makes the next draw call UseProgram
            // even if the same name comes back.
            gl.UseProgram(0);
            currentProgram = 0;
        }
        gl.DeleteProgram(p.program);
        programs.erase(programs.begin() + static_cast<long>(i));
    }
}

// ---- the context ------------------------------------------------------------------------------

GlContext::GlContext(GlSharedPtr shared) : shared_(std::move(shared)), gl_(shared_->gl)
{
    // The shared state holds a plain pointer to this context, through which it reports textures
    // about to be destroyed. The destructor takes it back, and a second context on the same shared
    // state would replace it.
    shared_->textureGoing = [](void* context, const GlTexture& texture) { static_cast<GlContext*>(context)->TextureGoing(texture); };
    shared_->textureGoingContext = this;
    gl_.GenVertexArrays(1, &vao_);
    // The core profile refuses attribute pointers and draws without a vertex array bound. This one
    // stays bound for the context's whole life.
    gl_.BindVertexArray(vao_);
    // GL's default alignment of 4 would pad narrow rows: three one-byte pixels would be read as a
    // row of 4 bytes. With 1, the row length set at each transfer alone decides the stride.
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_.DepthRange(0.0, 1.0);
    // Start from the layer's default states, set in full.
    ApplyBlend(GpuBlendDesc{}, true);
    // Passing true sends every setting whatever the members hold, so GL and the recorded
    // descriptions agree from here on. Later calls pass false and send differences only.
    ApplyDepthStencil(GpuDepthStencilDesc{}, 0, true);
    ApplyRasterizer(GpuRasterizerDesc{}, true);
    for (float& f : blendFactor_) f = 0;
    gl_.BlendColor(0, 0, 0, 0);
}

GlContext::~GlContext()
{
    // Taken back before anything else, so that a texture destroyed later does not call into a
    // context that is gone.
    shared_->textureGoing = nullptr;
    shared_->textureGoingContext = nullptr;
    // Without live shared state no GL call is made, and the names are simply given up.
    if (!shared_->alive) return;
    DropWindowBuffers();
    gl_.DeleteVertexArrays(1, &vao_);
}

void GlContext::IASetVertexBuffer(GpuBuffer* buffer, uint32_t stride, uint32_t offset)
{
    const auto* b = static_cast<GlBuffer*>(buffer);
    const uint64_t serial = b ? b->Serial() : 0;
    // Compares serials, not GL names, because GL may hand out a deleted buffer's name again. The
    // attribute pointers recorded in the vertex array would still refer to the old buffer while
    // the name looked unchanged. Serial 0 stands for no buffer.
    if (serial == vertexBufferSerial_ && stride == stride_ && offset == offset_) return;
    vertexBuffer_ = b ? b->Name() : 0;
    vertexBufferSerial_ = serial;
    stride_ = stride;
    offset_ = offset;
    attributesDirty_ = true;
}

void GlContext::IASetPrimitiveTopology(GpuTopology topology) { topology_ = GlTranslate_Topology(topology); }

// Copies the attributes, so draws do not need the layout object after this call. A null layout
// leaves the list empty, and PrepareDraw refuses to draw with that.
void GlContext::IASetInputLayout(GpuInputLayout* layout)
{
    const auto* l = static_cast<GlInputLayout*>(layout);
    const uint64_t serial = l ? l->serial : 0;
    if (serial == layoutSerial_) return;
    layoutSerial_ = serial;
    layout_ = l ? l->attributes : std::vector<GlInputLayout::Attribute>{};
    attributesDirty_ = true;
}

// Only notes the buffer. The bind happens in DrawIndexed, so changes between two indexed draws
// cost no GL call.
void GlContext::IASetIndexBuffer(GpuBuffer* buffer)
{
    const auto* b = static_cast<GlBuffer*>(buffer);
    indexBuffer_ = b ? b->Name() : 0;
    indexBufferSerial_ = b ? b->Serial() : 0;
}

// Keeps the shader's id and not a pointer. ProgramFor looks the id up at each draw, so a shader
// destroyed in the meantime makes the draw do nothing.
void GlContext::VSSetShader(GpuVertexShader* shader) { vs_ = shader ? static_cast<GlVertexShader*>(shader)->Id() : 0; }
void GlContext::PSSetShader(GpuPixelShader* shader) { ps_ = shader ? static_cast<GlPixelShader*>(shader)->Id() : 0; }

// GL has one row of uniform buffer bindings for all stages, while callers count slots per stage.
// The stage number (0 vertex, 1 pixel) and the slot are therefore folded into one binding.
void GlContext::VSSetConstantBuffer(uint32_t slot, GpuBuffer* buffer) { BindUniformBlock(Gpu_ConstantBufferBinding(0, slot), buffer); }
void GlContext::PSSetConstantBuffer(uint32_t slot, GpuBuffer* buffer) { BindUniformBlock(Gpu_ConstantBufferBinding(1, slot), buffer); }

void GlContext::BindUniformBlock(int32_t binding, GpuBuffer* buffer)
{
    gl_.BindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(binding), buffer ? static_cast<GlBuffer*>(buffer)->Name() : 0);
}

void GlContext::PSSetShaderResource(uint32_t stage, GpuShaderResourceView* view)
{
    if (stage >= kStages) return;
    GLuint name = view ? static_cast<GlSrv*>(view)->Name() : 0;
    if (name == kGlWindowName) name = 0;  // the window's framebuffer cannot be sampled
    const GLenum target = view ? static_cast<GlSrv*>(view)->target : GL_TEXTURE_2D;
    // Both values count: the same name 0 can be wanted on another target, and then the old
    // target's binding still has to be cleared.
    if (units_[stage] == name && unitTargets_[stage] == target) return;
    // A texture whose storage is still put off gets it now, before a shader can sample it.
    if (!shared_->pendingStorage.empty()) shared_->MakeStorage(name);
    SetActiveUnit(GL_TEXTURE0 + stage);
    // A unit has a separate binding for each target. Without this, the former texture would stay
    // bound on its old target, though units_ no longer mentions it.
    if (units_[stage] && unitTargets_[stage] != target) gl_.BindTexture(unitTargets_[stage], 0);
    gl_.BindTexture(target, name);
    units_[stage] = name;
    unitTargets_[stage] = target;
}

// Stages past the last one are ignored. A null entry binds sampler 0, which makes the texture's
// own parameters count.
void GlContext::PSSetSamplers(uint32_t start, uint32_t count, GpuSamplerState* const* samplers)
{
    for (uint32_t i = 0; i < count && start + i < kStages; ++i)
        gl_.BindSampler(start + i, samplers[i] ? static_cast<GlSampler*>(samplers[i])->Name() : 0);
}

// A null state means the default description, whereas a null blend factor leaves the last one in
// force.
void GlContext::OMSetBlendState(GpuBlendState* state, const float blendFactor[4], uint32_t)
{
    ApplyBlend(state ? static_cast<GlBlendState*>(state)->desc : GpuBlendDesc{}, false);
    if (blendFactor && !std::equal(blendFactor, blendFactor + 4, blendFactor_)) {
        std::copy(blendFactor, blendFactor + 4, blendFactor_);
        gl_.BlendColor(blendFactor[0], blendFactor[1], blendFactor[2], blendFactor[3]);
    }
}

void GlContext::OMSetDepthStencilState(GpuDepthStencilState* state, uint32_t stencilRef)
{
    ApplyDepthStencil(state ? static_cast<GlDepthStencilState*>(state)->desc : GpuDepthStencilDesc{}, stencilRef, false);
}

void GlContext::RSSetState(GpuRasterizerState* state)
{
    ApplyRasterizer(state ? static_cast<GlRasterizerState*>(state)->desc : GpuRasterizerDesc{}, false);
}

void GlContext::ApplyBlend(const GpuBlendDesc& d, bool all)
{
    // `a` refers to blend_ itself, so it shows the old values only until the assignment at the
    // end. A comparison added after that line would find no difference.
    const GpuBlendDesc& a = blend_;
    if (all || d.enable != a.enable) SetCap(gl_, GL_BLEND, d.enable);
    if (all || d.src != a.src || d.dest != a.dest || d.srcAlpha != a.srcAlpha || d.destAlpha != a.destAlpha)
        gl_.BlendFuncSeparate(GlTranslate_Blend(d.src), GlTranslate_Blend(d.dest), GlTranslate_Blend(d.srcAlpha),
                              GlTranslate_Blend(d.destAlpha));
    // Sent only with the full state, since no description carries an equation.
    if (all) gl_.BlendEquation(GL_FUNC_ADD);
    if (all || d.writeMask != a.writeMask) ApplyColourMask(d.writeMask);
    blend_ = d;
}

// Bits 1, 2, 4 and 8 stand for red, green, blue and alpha: 0x7 writes the colour and leaves alpha
// alone. blend_ is not touched, so clears and blits can open the mask and then restore it from
// there.
void GlContext::ApplyColourMask(uint8_t mask) { gl_.ColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0); }

void GlContext::ApplyDepthStencil(const GpuDepthStencilDesc& d, uint32_t ref, bool all)
{
    const GpuDepthStencilDesc& a = depth_;
    if (all || d.depthEnable != a.depthEnable) SetCap(gl_, GL_DEPTH_TEST, d.depthEnable);
    if (all || d.depthWrite != a.depthWrite) gl_.DepthMask(d.depthWrite ? GL_TRUE : GL_FALSE);
    if (all || d.depthFunc != a.depthFunc) gl_.DepthFunc(GlTranslate_Comparison(d.depthFunc));
    if (all || d.stencilEnable != a.stencilEnable) SetCap(gl_, GL_STENCIL_TEST, d.stencilEnable);
    if (all || d.stencilWriteMask != a.stencilWriteMask) gl_.StencilMaskSeparate(GL_FRONT_AND_BACK, d.stencilWriteMask);
    // Function, reference and read mask go to GL in one call, so a change in any of them sends all
    // three, for each face. The lambda compares with depth_ and stencilRef_, which is why both are
    // assigned only after the two faces are done.
    const auto face = [&](GLenum glFace, const GpuStencilFaceDesc& f, const GpuStencilFaceDesc& old) {
        // The stencil buffer has 8 bits, so a reference of 0x1FF is sent as 0xFF.
        if (all || f.func != old.func || d.stencilReadMask != a.stencilReadMask || ref != stencilRef_)
            gl_.StencilFuncSeparate(glFace, GlTranslate_Comparison(f.func), static_cast<GLint>(ref & 0xFF), d.stencilReadMask);
        if (all || f.fail != old.fail || f.depthFail != old.depthFail || f.pass != old.pass)
            gl_.StencilOpSeparate(glFace, GlTranslate_StencilOp(f.fail), GlTranslate_StencilOp(f.depthFail), GlTranslate_StencilOp(f.pass));
    };
    face(GL_FRONT, d.front, a.front);
    face(GL_BACK, d.back, a.back);
    depth_ = d;
    stencilRef_ = ref;
}

void GlContext::ApplyRasterizer(const GpuRasterizerDesc& d, bool all)
{
    const GpuRasterizerDesc& a = raster_;
    if (all || d.fill != a.fill) gl_.PolygonMode(GL_FRONT_AND_BACK, d.fill == GpuFill::kWireframe ? GL_LINE : GL_FILL);
    if (all || d.cull != a.cull) {
        SetCap(gl_, GL_CULL_FACE, d.cull != GpuCull::kNone);
        // With culling off the face is not sent. Going from none to back later still sends it,
        // because the cull mode itself differs then.
        if (d.cull != GpuCull::kNone) gl_.CullFace(d.cull == GpuCull::kFront ? GL_FRONT : GL_BACK);
    }
    if (all || d.frontCounterClockwise != a.frontCounterClockwise) ApplyFrontFace(d.frontCounterClockwise);
    if (all || d.depthBias != a.depthBias || d.slopeScaledDepthBias != a.slopeScaledDepthBias) {
        const bool on = d.depthBias != 0 || d.slopeScaledDepthBias != 0;
        SetCap(gl_, GL_POLYGON_OFFSET_FILL, on);
        // GL takes the slope factor first and the constant bias second, the reverse of the order
        // in which they are tested above.
        if (on) gl_.PolygonOffset(d.slopeScaledDepthBias, static_cast<float>(d.depthBias));
    }
    // Inverted: GL clips by depth unless clamping is on, so a state without depth clipping turns
    // the clamp on.
    if (all || d.depthClip != a.depthClip) SetCap(gl_, GL_DEPTH_CLAMP, !d.depthClip);
    if (all || d.scissor != a.scissor) SetCap(gl_, GL_SCISSOR_TEST, d.scissor);
    raster_ = d;
}

// The inequality works as an exclusive or: counter-clockwise off screen is passed on as clockwise
// when drawing into the window, and the other way round. SetToWindow calls this with the unchanged
// raster_ value whenever the destination changes.
void GlContext::ApplyFrontFace(bool frontCounterClockwise)
{
    // Drawing into the window leaves y unflipped, which turns the winding around once more.
    gl_.FrontFace(GlTranslate_FrontFace(frontCounterClockwise != toWindow_));
}

void GlContext::RSSetViewport(const GpuViewport& v)
{
    viewport_ = v;
    viewportSet_ = true;
    ApplyViewport();
    gl_.DepthRange(v.minDepth, v.maxDepth);
}

// Callers count y from the top, the window's rows from the bottom. In a window 600 high, a
// viewport at y 100 with height 200 goes to GL at 600 - 100 - 200 = 300. Off-screen textures take
// y as it is. Fractions are cut off by the casts.
void GlContext::ApplyViewport()
{
    if (!viewportSet_) return;  // GL's own: the first target's whole size
    const GpuViewport& v = viewport_;
    const auto y = static_cast<GLint>(v.y);
    const auto h = static_cast<GLsizei>(v.height);
    gl_.Viewport(static_cast<GLint>(v.x), toWindow_ ? shared_->windowHeight - y - h : y, static_cast<GLsizei>(v.width), h);
}

void GlContext::RSSetScissorRect(const GpuRect& r)
{
    scissor_ = r;
    scissorSet_ = true;
    ApplyScissor();
}

// Turned like the viewport: top 10 and bottom 60 in a window 600 high give height 50 at y 540. An
// inverted rectangle becomes empty, since GL rejects negative sizes and would keep the old
// rectangle.
void GlContext::ApplyScissor()
{
    if (!scissorSet_) return;
    const GpuRect& r = scissor_;
    const GLsizei h = std::max(r.bottom - r.top, 0);
    gl_.Scissor(r.left, toWindow_ ? shared_->windowHeight - r.top - h : r.top, std::max(r.right - r.left, 0), h);
}

void GlContext::SetToWindow(bool on)
{
    if (on == toWindow_) return;
    // Has to be set before the three calls, which all read it. The shader's side of the same
    // switch, the uniform, follows in PrepareDraw once the program is current.
    toWindow_ = on;
    ApplyViewport();
    ApplyScissor();
    ApplyFrontFace(raster_.frontCounterClockwise);
}

void GlContext::WindowResized(int32_t width, int32_t height)
{
    if (width == shared_->windowWidth && height == shared_->windowHeight) return;
    EndLoan();  // while the rows still count from the old bottom
    RestoreWindow();
    DropWindowBuffers();  // made again at the new size when needed
    shared_->windowWidth = width;
    // Only the height enters into the turned coordinates, so a change of width alone leaves
    // viewport and scissor valid.
    if (height == shared_->windowHeight) return;
    shared_->windowHeight = height;
    if (toWindow_) {
        ApplyViewport();
        ApplyScissor();
    }
}

void GlContext::OMSetRenderTargets(uint32_t count, GpuRenderTargetView* const* views, GpuDepthStencilView* depth)
{
    for (int i = 0; i < 4; ++i) boundColour_[i] = 0, boundTargets_[i] = GL_TEXTURE_2D;
    for (uint32_t i = 0; i < count && i < 4; ++i) {
        if (!views[i]) continue;
        boundColour_[i] = static_cast<GlRtv*>(views[i])->Name();
        boundTargets_[i] = static_cast<GlRtv*>(views[i])->target;
    }
    const auto* dsv = static_cast<GlDsv*>(depth);
    boundDepth_ = dsv ? dsv->Name() : 0;
    boundDepthTarget_ = dsv ? dsv->target : GL_TEXTURE_2D;
    // Targets that bind the lent textures otherwise than as the pair give them their pixels back.
    if (lentColour_ && !LentPairBound()) {
        // Targets that name neither lent texture leave the loan standing, with the pixels still in
        // the window, so that a pass into some other texture in between costs no copies.
        const GLuint c = lentColour_->Name(), d = lentDepth_ ? lentDepth_->Name() : 0;
        bool named = boundDepth_ == c || (d && boundDepth_ == d);
        for (GLuint name : boundColour_) named = named || name == c || (d && name == d);
        if (named) EndLoan();
    }
    BindTargets();
}

void GlContext::BindTargets()
{
    bool colour = false;
    for (GLuint name : boundColour_) colour = colour || name != 0;
    const bool any = colour || boundDepth_ != 0;
    lentBound_ = lentColour_ && LentPairBound();
    // The window's colour buffer goes with its own depth-stencil buffer (and no other target).
    const bool window = lentBound_ || boundColour_[0] == kGlWindowName || boundDepth_ == kGlWindowName;
    SetToWindow(window);
    depthLeftOut_ = false;
    if (window) shared_->BindFramebuffer(WindowFbo());
    else if (!any) shared_->BindFramebuffer(0);
    else BindTargets(!colour);  // a framebuffer needs one attachment
}

// Attaches a depth-stencil buffer whose storage is still put off only when `withDepth` is set.
// Otherwise it is left out and depthLeftOut_ remembers that, until PrepareDraw meets a draw with
// depth or stencil on and binds again with true. This puts off the storage until something needs
// it.
void GlContext::BindTargets(bool withDepth)
{
    if (withDepth && boundDepth_) shared_->MakeStorage(boundDepth_);
    const GLuint depth = shared_->Stored(boundDepth_);
    depthLeftOut_ = depth != boundDepth_;
    shared_->BindFramebuffer(shared_->FramebufferFor(boundColour_, boundTargets_, depth, boundDepthTarget_));
}

// Needs a loan to exist, as lentColour_ is dereferenced unchecked. The pair counts as bound with
// the lent colour alone in slot 0 and either the lent depth or no depth at all.
bool GlContext::LentPairBound() const
{
    if (boundColour_[0] != lentColour_->Name() || boundColour_[1] || boundColour_[2] || boundColour_[3]) return false;
    return boundDepth_ == 0 || (lentDepth_ && boundDepth_ == lentDepth_->Name());
}

// Lets draws meant for an off-screen texture go straight into the window, so that the later copy
// of that texture onto the window costs nothing. During the loan, colourHeld_ and depthHeld_ tell
// whether the current pixels are in the window's buffers; while a flag is false they are still in
// the texture. EndLoan moves held pixels back. False means that the pair does not fit, and drawing
// goes on into the textures as usual.
bool GlContext::LendWindow(GpuTexture2D& colourTexture, GpuTexture2D* depthTexture)
{
    auto& c = static_cast<GlTexture&>(colourTexture);
    auto* d = static_cast<GlTexture*>(depthTexture);
    if (&c == lentColour_ && d == lentDepth_) {
        windowCopied_ = false;  // the window's picture is given up again
        return true;
    }
    // Runs before the checks, so an earlier loan ends even when the new pair is turned down.
    EndLoan();  // another pair's
    const auto fits = [this](const GlTexture& t) {
        return !t.IsWindow() && t.Target() == GL_TEXTURE_2D && t.Desc().mipLevels == 1 && t.Desc().width == shared_->windowWidth &&
               t.Desc().height == shared_->windowHeight && shared_->windowHeight > 0;
    };
    if (!fits(c) || c.Pixel().depthStencil || c.Pixel().internalFormat != GL_RGBA8) return false;
    if (d && (!fits(*d) || d->Desc().format != GpuFormat::kD24UnormS8Uint)) return false;
    // A copy still waiting on either texture has to land first, because the loan will take their
    // pixels from their own storage.
    SettleCopy(&c);
    if (d) SettleCopy(d);
    lentColour_ = &c;
    lentDepth_ = d;
    // Nothing is moved yet. SettleLoanBeforeDraw fetches the pixels at the first draw that needs
    // them, and a clear before that makes the fetch unnecessary.
    colourHeld_ = depthHeld_ = windowCopied_ = false;
    BindTargets();
    return true;
}

// Moves the texture's picture into the window. The destination runs from H down to H - h, which
// turns the rows over: for a height of 480 in both, texture row 0 lands on window row 479, the
// topmost.
void GlContext::TakeColour()
{
    const GlTexture& c = *lentColour_;
    const GLuint colour[4] = {c.Name(), 0, 0, 0};
    const GLenum targets[4] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    const int32_t w = c.Desc().width, h = c.Desc().height, H = shared_->windowHeight;
    if (const GLuint fbo = shared_->FramebufferFor(colour, targets, 0, GL_TEXTURE_2D))
        Blit(fbo, WindowFbo(), {0, 0, w, h}, 0, H, w, H - h, false);
    colourHeld_ = true;
}

void GlContext::TakeDepth()
{
    const GLuint none[4] = {0, 0, 0, 0};
    const GLenum targets[4] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    // FramebufferFor makes missing storage for colour textures only, so the depth texture's has to
    // be made here first.
    shared_->MakeStorage(lentDepth_->Name());
    const GLuint window = WindowDepthFbo();
    if (const GLuint fbo = shared_->FramebufferFor(none, targets, lentDepth_->Name(), GL_TEXTURE_2D); fbo && window)
        BlitDepthTurned(fbo, window);
    depthHeld_ = true;
}

void GlContext::EndLoan()
{
    if (!lentColour_) return;
    const GlTexture& c = *lentColour_;
    const GlTexture* d = lentDepth_;
    // Copies of the flags and pointers are taken because the loan is closed before the pixels
    // move; code reached from here on then finds no loan and cannot start to end it again.
    const bool colour = colourHeld_, depth = depthHeld_ && d;
    lentColour_ = lentDepth_ = nullptr;
    colourHeld_ = depthHeld_ = windowCopied_ = false;
    const GLuint none[4] = {0, 0, 0, 0};
    const GLuint names[4] = {c.Name(), 0, 0, 0};
    const GLenum targets[4] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    const int32_t w = c.Desc().width, h = c.Desc().height, H = shared_->windowHeight;
    // Only held pixels go back. A part that was never fetched is still current in its texture, and
    // copying would overwrite it with whatever the window shows.
    if (colour)
        if (const GLuint fbo = shared_->FramebufferFor(names, targets, 0, GL_TEXTURE_2D))
            Blit(WindowFbo(), fbo, {0, H - h, w, H}, 0, h, w, 0, false);
    if (depth) {
        shared_->MakeStorage(d->Name());
        const GLuint window = WindowDepthFbo();
        if (const GLuint fbo = shared_->FramebufferFor(none, targets, d->Name(), GL_TEXTURE_2D); fbo && window) BlitDepthTurned(window, fbo);
    }
    // lentBound_ still tells how things stood before. If the pair was the target, draws have to
    // move from the window to the textures, and y turns with them.
    if (lentBound_) BindTargets();  // the pair's own framebuffer from now on
}

// Copies depth and stencil of the whole window size, upside down. Turning is its own inverse, so
// TakeDepth and EndLoan use the same call in opposite directions. GL copies depth only between
// equal formats and without filtering, which is why LendWindow insists on the 24/8 format that
// windowDepth_ has.
void GlContext::BlitDepthTurned(GLuint from, GLuint to)
{
    const GLuint previous = shared_->boundFramebuffer;
    const GLint w = shared_->windowWidth, h = shared_->windowHeight;
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, from);
    shared_->BindFramebuffer(to);
    if (raster_.scissor) gl_.Disable(GL_SCISSOR_TEST);
    if (!depth_.depthWrite) gl_.DepthMask(GL_TRUE);
    if (depth_.stencilWriteMask != 0xFF) gl_.StencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
    gl_.BlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
    // Put back from the recorded state, which was not changed meanwhile, so later comparisons in
    // ApplyDepthStencil stay right.
    if (depth_.stencilWriteMask != 0xFF) gl_.StencilMaskSeparate(GL_FRONT_AND_BACK, depth_.stencilWriteMask);
    if (!depth_.depthWrite) gl_.DepthMask(GL_FALSE);
    if (raster_.scissor) gl_.Enable(GL_SCISSOR_TEST);
    shared_->BindFramebuffer(previous);
}

GLuint GlContext::WindowDepthFbo()
{
    if (!MakeWindowBuffers(false)) return 0;
    const GLuint none[4] = {0, 0, 0, 0};
    const GLenum targets[4] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    return shared_->FramebufferFor(none, targets, windowDepth_, GL_TEXTURE_2D);
}

// Makes the depth-stencil texture that serves the window and, on request, a colour texture of the
// same size. What already exists at the right size is kept. Returns false for a window without
// area, such as a minimised one.
bool GlContext::MakeWindowBuffers(bool colour)
{
    const int32_t w = shared_->windowWidth, h = shared_->windowHeight;
    if (w <= 0 || h <= 0) return false;
    // The depth texture is made before the colour one, so its name alone tells whether there are
    // buffers whose size has to be compared.
    if (windowDepth_ && (w != windowBufferWidth_ || h != windowBufferHeight_)) {
        RestoreWindow();
        DropWindowBuffers();
    }
    const auto make = [&](GLuint* name, GLint internal, GLenum format, GLenum type) {
        gl_.GenTextures(1, name);
        SetActiveUnit(kScratchUnit);
        gl_.BindTexture(GL_TEXTURE_2D, *name);
        // Only level 0 exists. With GL's default range of levels, the texture could count as
        // incomplete.
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl_.TexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, nullptr);
        gl_.BindTexture(GL_TEXTURE_2D, 0);
    };
    if (!windowDepth_) make(&windowDepth_, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    if (colour && !standInColour_) {
        // Stored as the window's colour buffer is, with or without alpha, so that blending and
        // reads see what they would see in the window.
        const GLuint previous = shared_->boundFramebuffer;
        shared_->BindFramebuffer(0);
        GLint alpha = 0;
        gl_.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
        shared_->BindFramebuffer(previous);
        make(&standInColour_, alpha > 0 ? GL_RGBA : GL_RGB, GL_BGRA, GL_UNSIGNED_BYTE);
    }
    windowBufferWidth_ = w;
    windowBufferHeight_ = h;
    return true;
}

// No texture can be attached to the window's framebuffer, so windowDepth_ cannot serve draws made
// there. For a draw that tests depth or stencil, the picture moves into a texture with
// windowDepth_ beside it, and drawing goes on there until RestoreWindow brings it back. Both keep
// the bottom row first, so neither blit turns anything.
void GlContext::EnterStandIn()
{
    if (!MakeWindowBuffers(true)) return;
    const GLuint colour[4] = {standInColour_, 0, 0, 0};
    const GLenum targets[4] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    standInFbo_ = shared_->FramebufferFor(colour, targets, windowDepth_, GL_TEXTURE_2D);
    if (!standInFbo_) return;  // the draw goes into the window, tested against no depth
    const int32_t w = shared_->windowWidth, h = shared_->windowHeight;
    Blit(0, standInFbo_, {0, 0, w, h}, 0, 0, w, h, false);
    // Set after the blit, which names framebuffer 0 as its source, and before BindTargets, which
    // chooses the framebuffer anew.
    standIn_ = true;
    BindTargets();
}

void GlContext::RestoreWindow()
{
    if (!standIn_) return;
    standIn_ = false;
    const int32_t w = shared_->windowWidth, h = shared_->windowHeight;
    Blit(standInFbo_, 0, {0, 0, w, h}, 0, 0, w, h, false);
    if (toWindow_) BindTargets();
}

void GlContext::DropWindowBuffers()
{
    standIn_ = false;
    standInFbo_ = 0;
    for (GLuint* name : {&windowDepth_, &standInColour_}) {
        if (!*name) continue;
        // Comes before the deletion, while the name still belongs to this texture.
        shared_->ForgetTexture(*name);
        gl_.DeleteTextures(1, name);
        *name = 0;
    }
}

// Brings a loan in line with the coming draw: it ends the loan where the draw would see or spoil
// the wrong pixels, and otherwise fetches what the window still lacks. Needs a loan to exist.
void GlContext::SettleLoanBeforeDraw()
{
    const GLuint c = lentColour_->Name(), d = lentDepth_ ? lentDepth_->Name() : 0;
    // A shader that samples a lent texture reads the texture's own storage, so the pixels have to
    // be there.
    for (GLuint name : units_)
        if (name == c || (d && name == d)) return EndLoan();
    if (!lentBound_) {
        if (toWindow_) EndLoan();  // the window drawn into for itself
        return;
    }
    // GL tests (and so writes) depth and stencil only with their tests on.
    const bool tests = depth_.depthEnable || depth_.stencilEnable;
    if (tests && boundDepth_ == 0) return EndLoan();  // the window's depth would be tested, where none is bound
    if (windowCopied_) return EndLoan();              // the window keeps the picture copied onto it
    // A clear of the lent view since the loan began has already set colourHeld_, and the old
    // picture is not copied in just to be lost.
    if (!colourHeld_) TakeColour();
    if (tests && !depthHeld_) {
        // A waiting clear of both depth and stencil is made in the window: nothing to copy.
        const auto waiting = std::find_if(depthClears_.begin(), depthClears_.end(), [d](const DepthClear& w) { return w.name == d; });
        // Marking the depth as held sends the waiting clear to the window's buffer, as
        // ClearDepthNow checks this flag. A clear of depth alone is not enough: the stencil values
        // must survive and have to be fetched.
        if (waiting != depthClears_.end() && waiting->clearDepth && waiting->clearStencil) depthHeld_ = true;
        else TakeDepth();
    }
}

void GlContext::ClearRenderTargetView(GpuRenderTargetView* view, const float rgba[4])
{
    if (!view) return;
    const auto* v = static_cast<GlRtv*>(view);
    // Ending the loan empties lentColour_, so the next test fails and the clear goes to the
    // texture itself.
    if (lentColour_ && v->texture == lentColour_ && windowCopied_) EndLoan();  // the window keeps the picture copied onto it
    if (lentColour_ && v->texture == lentColour_) {
        ClearColour(WindowFbo(), rgba);
        // The clear replaced the whole picture, so the texture's pixels need not be fetched.
        colourHeld_ = true;
        return;
    }
    if (lentColour_ && v->Name() == kGlWindowName) EndLoan();
    // Clearing the source of a waiting copy would lose the picture that the destination should
    // get. Trading storage hands it over without a copy, and the clear then falls on the
    // destination's old storage. The view's name is read only after this, because the trade swaps
    // names.
    if (copyTo_ && v->texture == copyFrom_) ExchangeForCopy();
    else if (copyTo_ && v->texture == copyTo_) copyTo_ = copyFrom_ = nullptr;  // all it would have copied is cleared
    const GLuint colour[4] = {v->Name(), 0, 0, 0};
    const GLenum targets[4] = {v->target, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    const bool window = v->Name() == kGlWindowName;
    const GLuint fbo = window ? WindowFbo() : shared_->FramebufferFor(colour, targets, 0, GL_TEXTURE_2D);
    if (fbo || window) ClearColour(fbo, rgba);
}

void GlContext::ClearWindow(const float rgba[4])
{
    EndLoan();
    ClearColour(WindowFbo(), rgba);
}

// Clears the first draw buffer of `fbo` and leaves framebuffer, mask and scissor as they were.
// GL's own clears do obey both, so they are lifted for the call and put back from the recorded
// state.
void GlContext::ClearColour(GLuint fbo, const float rgba[4])
{
    const GLuint previous = shared_->boundFramebuffer;
    shared_->BindFramebuffer(fbo);
    // Clears ignore the scissor rectangle and the write mask.
    if (raster_.scissor) gl_.Disable(GL_SCISSOR_TEST);
    if (blend_.writeMask != 0xF) ApplyColourMask(0xF);
    gl_.ClearBufferfv(GL_COLOR, 0, rgba);
    if (blend_.writeMask != 0xF) ApplyColourMask(blend_.writeMask);
    if (raster_.scissor) gl_.Enable(GL_SCISSOR_TEST);
    shared_->BindFramebuffer(previous);
}

void GlContext::ClearDepthStencilView(GpuDepthStencilView* view, bool depth, bool stencil, float depthValue, uint8_t stencilValue)
{
    if (!view || (!depth && !stencil)) return;
    const auto* v = static_cast<GlDsv*>(view);
    // The clear waits, joined with one that waits already: what this one clears replaces what
    // that one would have.
    const GLuint name = v->Name();
    // Clears are kept by texture name, at most one for each. Depth to 1.0 followed by stencil to 0
    // becomes a single clear of both, and a second depth value overwrites the first.
    // SettleDepthClearsBeforeDraw carries them out when a draw needs the result.
    const auto waiting = std::find_if(depthClears_.begin(), depthClears_.end(), [name](const DepthClear& c) { return c.name == name; });
    DepthClear& c = waiting != depthClears_.end() ? *waiting : depthClears_.emplace_back(DepthClear{name, v->target});
    if (depth) c.clearDepth = true, c.depth = depthValue;
    if (stencil) c.clearStencil = true, c.stencil = stencilValue;
}

void GlContext::ClearDepthNow(GLuint name, GLenum target, bool depth, bool stencil, float depthValue, uint8_t stencilValue)
{
    const GLuint none[4] = {0, 0, 0, 0};
    const GLenum targets[4] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    // The lent depth texture's pixels may be in the window's depth-stencil buffer.
    const bool window = name == kGlWindowName || (depthHeld_ && lentDepth_ && name == lentDepth_->Name());
    // For the window's buffer WindowDepthFbo makes what is needed; a texture of its own may still
    // lack storage.
    if (!window) shared_->MakeStorage(name);
    const GLuint fbo = window ? WindowDepthFbo() : shared_->FramebufferFor(none, targets, name, target);
    if (!fbo) return;
    const GLuint previous = shared_->boundFramebuffer;
    shared_->BindFramebuffer(fbo);
    if (raster_.scissor) gl_.Disable(GL_SCISSOR_TEST);
    if (!depth_.depthWrite) gl_.DepthMask(GL_TRUE);
    if (depth_.stencilWriteMask != 0xFF) gl_.StencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
    const GLint s = stencilValue;
    // One call for both parts spares the driver from having to preserve one half of a packed pixel
    // while it writes the other.
    if (depth && stencil) gl_.ClearBufferfi(GL_DEPTH_STENCIL, 0, depthValue, s);
    else if (depth) gl_.ClearBufferfv(GL_DEPTH, 0, &depthValue);
    else gl_.ClearBufferiv(GL_STENCIL, 0, &s);
    if (depth_.stencilWriteMask != 0xFF) gl_.StencilMaskSeparate(GL_FRONT_AND_BACK, depth_.stencilWriteMask);
    if (!depth_.depthWrite) gl_.DepthMask(GL_FALSE);
    if (raster_.scissor) gl_.Enable(GL_SCISSOR_TEST);
    shared_->BindFramebuffer(previous);
}

// Carries out the waiting clears that this draw can notice: on a sampled texture, or on the bound
// depth-stencil buffer with a test on. The others go on waiting, where a later clear can still
// replace them.
void GlContext::SettleDepthClearsBeforeDraw()
{
    // GL tests (and so writes) depth and stencil only with their tests on.
    const bool tests = depth_.depthEnable || depth_.stencilEnable;
    for (size_t i = depthClears_.size(); i-- > 0;) {
        // A copy and not a reference, since the entry is erased before its values are used.
        const DepthClear c = depthClears_[i];
        const bool sampled = std::find(units_, units_ + kStages, c.name) != units_ + kStages;
        if (!sampled && !(tests && c.name == boundDepth_)) continue;
        depthClears_.erase(depthClears_.begin() + static_cast<long>(i));
        ClearDepthNow(c.name, c.target, c.clearDepth, c.clearStencil, c.depth, c.stencil);
    }
}

uint32_t GlContext::Map(GpuBuffer& buffer, GpuMap kind, void** data)
{
    return MapBytes(buffer, kind, 0, static_cast<GlBuffer&>(buffer).Desc().byteWidth, false, data);
}

uint32_t GlContext::MapRange(GpuBuffer& buffer, GpuMap kind, uint32_t offset, uint32_t size, void** data)
{
    return MapBytes(buffer, kind, offset, size, true, data);
}

uint32_t GlContext::MapBytes(GpuBuffer& buffer, GpuMap kind, uint32_t offset, uint32_t size, bool invalidate, void** data)
{
    const auto& b = static_cast<GlBuffer&>(buffer);
    *data = nullptr;
    // The size is compared with what remains after the offset, because a sum could wrap. With 64
    // bytes, offset 16 and size 0xFFFFFFF8, the sum would be 8 and pass, while 64 - 16 = 48
    // rejects it.
    if (offset > b.Desc().byteWidth || size > b.Desc().byteWidth - offset || size == 0) return GPU_E_INVALIDARG;
    // This binding point takes no part in drawing, so neither the attribute pointers nor the
    // vertex array's element buffer is disturbed.
    gl_.BindBuffer(GL_COPY_WRITE_BUFFER, b.Name());
    // A discard gives up the whole old contents: the driver hands out fresh storage when draws still
    // queued read the old one, and the same storage when none do (a software driver that reads
    // vertices as the draw is issued never waits nor allocates). A write that promises not to
    // touch what queued draws read is not synchronised.
    GLbitfield access = GL_MAP_WRITE_BIT;
    // Discarding covers the whole buffer, even when MapRange maps just a part of it: bytes outside
    // the range are undefined afterwards.
    if (kind == GpuMap::kWriteDiscard) access |= GL_MAP_INVALIDATE_BUFFER_BIT;
    else access |= GL_MAP_UNSYNCHRONIZED_BIT;
    if (invalidate) access |= GL_MAP_INVALIDATE_RANGE_BIT;  // every byte of the range is written
    *data = gl_.MapBufferRange(GL_COPY_WRITE_BUFFER, offset, size, access);
    return *data ? GPU_OK : GPU_E_FAIL;
}

void GlContext::Unmap(GpuBuffer& buffer)
{
    // Bound again because another buffer may have been mapped or updated through the same binding
    // point since Map.
    gl_.BindBuffer(GL_COPY_WRITE_BUFFER, static_cast<GlBuffer&>(buffer).Name());
    gl_.UnmapBuffer(GL_COPY_WRITE_BUFFER);
}

// Data that runs past the end is cut off: 32 bytes at offset 48 of a 64-byte buffer write only 16.
// An offset at or past the end writes nothing.
void GlContext::UpdateBuffer(GpuBuffer& buffer, uint32_t offset, const void* data, uint32_t size)
{
    const auto& b = static_cast<GlBuffer&>(buffer);
    if (offset >= b.Desc().byteWidth) return;
    gl_.BindBuffer(GL_COPY_WRITE_BUFFER, b.Name());
    gl_.BufferSubData(GL_COPY_WRITE_BUFFER, offset, std::min(size, b.Desc().byteWidth - offset), data);
}

void GlContext::UpdateTexture(GpuTexture2D& texture, int32_t mipLevel, const GpuRect* rect, const void* data, uint32_t rowPitch)
{
    const auto& t = static_cast<GlTexture&>(texture);
    if (t.Target() != GL_TEXTURE_2D || t.IsWindow()) return;
    // Held pixels have to return to the texture first; a later return would overwrite the update.
    if (IsLent(t)) EndLoan();
    // A waiting copy into this texture would otherwise overwrite the upload later, and one out of
    // it would pick up the new pixels.
    SettleCopy(&t);
    // Halving stops at 1: a texture 64 wide has width 1 at level 6, and the shift alone would give
    // 0 beyond that.
    const int32_t w = std::max(t.Desc().width >> mipLevel, 1), h = std::max(t.Desc().height >> mipLevel, 1);
    const GpuRect r = rect ? *rect : GpuRect{0, 0, w, h};
    const uint32_t size = Gpu_FormatSize(t.Desc().format);
    if (r.right <= r.left || r.bottom <= r.top || size == 0) return;
    if (!shared_->pendingStorage.empty()) shared_->MakeStorage(t.Name());
    SetActiveUnit(kScratchUnit);
    gl_.BindTexture(GL_TEXTURE_2D, t.Name());
    // GL counts the row length in pixels: a pitch of 1024 bytes at 4 bytes a pixel is 256. The
    // pitch therefore has to be a multiple of the pixel size. `data` points at the rectangle's
    // first pixel, not at the texture's. The setting goes back to 0 afterwards, since it would
    // affect later uploads.
    gl_.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPitch / size));
    gl_.TexSubImage2D(GL_TEXTURE_2D, mipLevel, r.left, r.top, r.right - r.left, r.bottom - r.top, t.Pixel().format, t.Pixel().type, data);
    gl_.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl_.BindTexture(GL_TEXTURE_2D, 0);
}

void GlContext::ResolveSubresource(GpuTexture2D& destination, GpuTexture2D& source)
{
    const auto& d = static_cast<GlTexture&>(destination);
    const auto& s = static_cast<GlTexture&>(source);
    if (d.IsWindow() || s.IsWindow()) return;  // the window is never multisampled
    if (IsLent(d) || IsLent(s)) EndLoan();
    SettleCopy(&d);
    SettleCopy(&s);
    const GLenum targets[4] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    const GLuint dc[4] = {d.Name(), 0, 0, 0};
    const GLuint sc[4] = {s.Name(), 0, 0, 0};
    // The source keeps its own target, which may be the multisample one; the blit from it into a
    // single-sampled texture is what averages the samples.
    const GLenum st[4] = {s.Target(), GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    const GLuint dst = shared_->FramebufferFor(dc, targets, 0, GL_TEXTURE_2D), src = shared_->FramebufferFor(sc, st, 0, GL_TEXTURE_2D);
    if (!dst || !src) return;
    Blit(src, dst, {0, 0, s.Desc().width, s.Desc().height}, 0, 0, d.Desc().width, d.Desc().height, false);
}

// Copies whole textures of equal size, at the least cost that fits: from a lent texture to the
// window as a mere flag, between like textures as a copy that waits, and otherwise at once. Pairs
// that do not match are ignored without an error.
void GlContext::CopyTexture(GpuTexture2D& destination, GpuTexture2D& source)
{
    auto& d = static_cast<GlTexture&>(destination);
    auto& s = static_cast<GlTexture&>(source);
    if (d.Target() != GL_TEXTURE_2D || s.Target() != GL_TEXTURE_2D || d.Desc().width != s.Desc().width ||
        d.Desc().height != s.Desc().height || !Gpu_CanCopy(d.Desc().format, s.Desc().format) || &d == &s)
        return;
    if (lentColour_) {
        // The lent texture over the window: the window holds its pixels, or takes them now.
        if (&s == lentColour_ && d.IsWindow()) {
            if (!colourHeld_) TakeColour();
            windowCopied_ = true;
            return;
        }
        if (IsLent(d) || IsLent(s) || d.IsWindow()) EndLoan();
    }
    if (copyTo_ == &d && copyFrom_ == &s) return;  // the same copy, still deferred
    // An earlier copy that involves either texture goes first, so that copies take effect in the
    // order they were asked for.
    SettleCopy(&d);
    SettleCopy(&s);
    // Whole single-level colour textures stored alike can trade storage later: the copy waits.
    const GlPixelFormat& dp = d.Pixel();
    const GlPixelFormat& sp = s.Pixel();
    // Only one copy can wait. If an unrelated one is already waiting, it stays and this copy is
    // made now.
    if (!copyTo_ && !d.IsWindow() && !s.IsWindow() && d.Desc().mipLevels == 1 && s.Desc().mipLevels == 1 && !dp.depthStencil &&
        dp.internalFormat == sp.internalFormat && dp.format == sp.format && dp.type == sp.type) {
        copyTo_ = &d;
        copyFrom_ = &s;
        return;
    }
    CopyNow(d, s);
}

void GlContext::CopyNow(const GlTexture& d, const GlTexture& s)
{
    const GLenum targets[4] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    const GLuint dc[4] = {d.Name(), 0, 0, 0};
    const GLuint sc[4] = {s.Name(), 0, 0, 0};
    const GLuint dst = d.IsWindow() ? WindowFbo() : shared_->FramebufferFor(dc, targets, 0, GL_TEXTURE_2D);
    const GLuint src = s.IsWindow() ? WindowFbo() : shared_->FramebufferFor(sc, targets, 0, GL_TEXTURE_2D);
    // For the window 0 is a valid framebuffer; for a texture it means that none could be made.
    if ((!dst && !d.IsWindow()) || (!src && !s.IsWindow())) return;
    // Both orders of 8-bit RGBA are stored as GL_RGBA8: an unscaled blit is a plain copy for the
    // driver. The window's rows run bottom first: a copy into or out of it turns them over.
    const int32_t w = s.Desc().width, h = s.Desc().height, H = shared_->windowHeight;
    // The top of the window is at the high end of its rows: with H 600 and h 480, rows 120 to 600
    // are read, and the turned destination puts the topmost one at row 0.
    const GpuRect from = s.IsWindow() ? GpuRect{0, H - h, w, H} : GpuRect{0, 0, w, h};
    if (s.IsWindow() == d.IsWindow()) Blit(src, dst, from, 0, 0, w, h, false);
    else if (d.IsWindow()) Blit(src, dst, from, 0, H, w, H - h, false);
    else Blit(src, dst, from, 0, h, w, 0, false);
}

// Until a waiting copy is made, the destination's picture exists only in the source. Reading it
// from there spares the copy.
const GlTexture& GlContext::Holder(const GlTexture& texture) const { return &texture == copyTo_ ? *copyFrom_ : texture; }

// Makes the waiting copy if `texture` is either end of it; null means whichever copy waits. The
// pointers are cleared first, so nothing called during the copy still sees it as waiting.
void GlContext::SettleCopy(const GlTexture* texture)
{
    if (!copyTo_ || (texture && texture != copyTo_ && texture != copyFrom_)) return;
    const GlTexture* to = copyTo_;
    const GlTexture* from = copyFrom_;
    copyTo_ = copyFrom_ = nullptr;
    CopyNow(*to, *from);
}

// A draw into either texture would change what the copy should carry or overwrite it out of order,
// and a shader that samples the destination needs its pixels. Sampling the source is no reason, as
// it still holds its picture. Needs a copy to be waiting.
void GlContext::SettleBeforeDraw()
{
    const GLuint to = copyTo_->Name(), from = copyFrom_->Name();
    bool touched = false;
    for (GLuint name : boundColour_) touched = touched || name == to || name == from;
    for (GLuint name : units_) touched = touched || name == to;
    if (touched) SettleCopy(nullptr);
}

void GlContext::ExchangeForCopy()
{
    const GLuint a = copyTo_->Name(), b = copyFrom_->Name();
    copyTo_->ExchangeStorage(*copyFrom_);
    copyTo_ = copyFrom_ = nullptr;
    // The texture objects keep their identity but trade GL names. With a = 5 for the destination
    // and b = 9 for the source, a stage that shows the destination had 5 bound and must now have
    // 9. Stages and colour targets are both recorded by name, so both are translated.
    const auto swapped = [a, b](GLuint name) { return name == a ? b : name == b ? a : name; };
    for (uint32_t stage = 0; stage < kStages; ++stage) {
        if (units_[stage] != a && units_[stage] != b) continue;
        SetActiveUnit(GL_TEXTURE0 + stage);
        units_[stage] = swapped(units_[stage]);
        gl_.BindTexture(unitTargets_[stage], units_[stage]);
    }
    bool rebind = false;
    for (GLuint& name : boundColour_) {
        rebind = rebind || name == a || name == b;
        name = swapped(name);
    }
    // The framebuffer cache needs no change: its entries go by name, and the translated names find
    // or make the right one.
    if (rebind) BindTargets(false);
}

// Reached through the callback in the shared state while the texture still exists. Removes each
// reference this context keeps to it, by pointer or by name.
void GlContext::TextureGoing(const GlTexture& texture)
{
    const bool lent = IsLent(texture);
    if (lent) {  // its pixels go with it; the window's stay as they are
        lentColour_ = lentDepth_ = nullptr;
        colourHeld_ = depthHeld_ = windowCopied_ = false;
    }
    // Without its destination a waiting copy is pointless. If the source goes, the copy has to be
    // made now, while the pixels can still be read.
    if (&texture == copyTo_) copyTo_ = copyFrom_ = nullptr;
    else if (&texture == copyFrom_) SettleCopy(nullptr);
    // Its name may be handed out again for another texture.
    const GLuint name = texture.Name();
    // A new texture with the same name would otherwise look bound already, and PSSetShaderResource
    // would skip it.
    for (GLuint& unit : units_)
        if (unit == name) unit = 0;
    for (GLuint& colour : boundColour_)
        if (colour == name) colour = 0;
    if (boundDepth_ == name) boundDepth_ = 0, depthLeftOut_ = false;
    // A clear left waiting would be carried out on the next texture to get this name.
    depthClears_.erase(std::remove_if(depthClears_.begin(), depthClears_.end(), [name](const DepthClear& c) { return c.name == name; }),
                       depthClears_.end());
    if (lent && lentBound_) BindTargets();
}

// Copies colour between framebuffers; x0 to y1 give the destination, and y0 greater than y1 turns
// the rows over. A blit obeys the scissor test, so it is lifted along with the write mask, and
// both are put back from the recorded state. The draw framebuffer is restored too, while the read
// binding stays at `from`.
void GlContext::Blit(GLuint from, GLuint to, const GpuRect& source, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool linear)
{
    const GLuint previous = shared_->boundFramebuffer;
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, from);
    shared_->BindFramebuffer(to);
    if (raster_.scissor) gl_.Disable(GL_SCISSOR_TEST);
    if (blend_.writeMask != 0xF) ApplyColourMask(0xF);
    gl_.BlitFramebuffer(source.left, source.top, source.right, source.bottom, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT,
                        linear ? GL_LINEAR : GL_NEAREST);
    if (blend_.writeMask != 0xF) ApplyColourMask(blend_.writeMask);
    if (raster_.scissor) gl_.Enable(GL_SCISSOR_TEST);
    shared_->BindFramebuffer(previous);
}

bool GlContext::ReadTexture(GpuTexture2D& texture, const GpuRect& rect, void* out, uint32_t rowPitch)
{
    // Comes before Holder: the pixels have to be back in the texture before a framebuffer over it
    // is read.
    if (IsLent(static_cast<GlTexture&>(texture))) EndLoan();
    const GlTexture& t = Holder(static_cast<GlTexture&>(texture));
    const uint32_t size = Gpu_FormatSize(t.Desc().format);
    if (t.Target() != GL_TEXTURE_2D || t.Pixel().depthStencil || size == 0) return false;
    if (rect.left < 0 || rect.top < 0 || rect.right > t.Desc().width || rect.bottom > t.Desc().height || rect.right <= rect.left ||
        rect.bottom <= rect.top)
        return false;
    const GLuint colour[4] = {t.Name(), 0, 0, 0};
    const GLenum targets[4] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    const bool window = t.IsWindow();
    const GLuint fbo = window ? WindowFbo() : shared_->FramebufferFor(colour, targets, 0, GL_TEXTURE_2D);
    if (!fbo && !window) return false;
    // Old error flags are cleared so that the result at the end speaks for this read alone.
    while (gl_.GetError() != GL_NO_ERROR) {}
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    gl_.PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(rowPitch / size));
    // Rows run top first in GL memory too (see gl_translate.h), so row `top` comes out first; the
    // window's run bottom first, and are turned over once read.
    const int32_t h = rect.bottom - rect.top;
    // For rows 10 to 60 of a window 600 high, reading starts at 600 - 60 = 540.
    const int32_t y = window ? shared_->windowHeight - rect.bottom : rect.top;
    gl_.ReadPixels(rect.left, y, rect.right - rect.left, h, t.Pixel().format, t.Pixel().type, out);
    gl_.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (window) {
        const size_t bytes = static_cast<size_t>(rect.right - rect.left) * size;
        std::vector<uint8_t> row(bytes);
        auto* rows = static_cast<uint8_t*>(out);
        // Swaps rows from both ends towards the middle; the middle row of an odd count stays. Only
        // the pixel bytes move, so padding between rows in the caller's memory is left untouched.
        for (int32_t i = 0, j = h - 1; i < j; ++i, --j) {
            uint8_t* a = rows + static_cast<size_t>(i) * rowPitch;
            uint8_t* b = rows + static_cast<size_t>(j) * rowPitch;
            std::memcpy(row.data(), a, bytes);
            std::memcpy(a, b, bytes);
            std::memcpy(b, row.data(), bytes);
        }
    }
    return gl_.GetError() == GL_NO_ERROR;
}

// Brings GL in line with everything recorded since the last draw; false means that nothing can be
// drawn. `first` receives the vertex to add to the caller's start. The program and input checks
// come first, so a refused draw leaves waiting copies and clears waiting.
bool GlContext::PrepareDraw(uint32_t* first)
{
    GlShared::Program* p = vs_ ? shared_->ProgramFor(vs_, ps_) : nullptr;
    if (!p || layout_.empty() || !vertexBuffer_ || stride_ == 0) return false;
    if (lentColour_) SettleLoanBeforeDraw();
    if (copyTo_) SettleBeforeDraw();
    if (depthLeftOut_ && (depth_.depthEnable || depth_.stencilEnable)) BindTargets(true);  // the draw tests against it
    if (toWindow_ && !standIn_ && (depth_.depthEnable || depth_.stencilEnable)) EnterStandIn();
    if (!depthClears_.empty()) SettleDepthClearsBeforeDraw();
    if (p->program != shared_->currentProgram) {
        gl_.UseProgram(p->program);
        shared_->currentProgram = p->program;
    }
    // A uniform is set on the program in use, so this follows UseProgram. The value belongs to the
    // program and is remembered there, so that it is sent only when it differs.
    if (p->toWindow != toWindow_ && p->toWindowLocation >= 0) {
        gl_.Uniform1f(p->toWindowLocation, toWindow_ ? 1.0f : 0.0f);
        p->toWindow = toWindow_;
    }
    // Attribute pointers start at the buffer's first vertex when the offset is a whole number of
    // vertices, so a moving offset changes only the first vertex drawn.
    const uint32_t base = offset_ % stride_ == 0 ? 0 : offset_;
    *first = offset_ % stride_ == 0 ? offset_ / stride_ : 0;
    // With stride 32, offset 96 gives base 0 and first 3, while offset 100 is no whole number of
    // vertices and gives base 100 and first 0.
    if (attributesDirty_ || base != attributeBase_) {
        // Each attribute pointer records the buffer bound at this moment, so the bind has to come
        // before the loop.
        gl_.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        uint32_t enabled = 0;
        for (const GlInputLayout::Attribute& a : layout_) {
            const auto* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(base + a.offset));
            if (a.format.integer) gl_.VertexAttribIPointer(a.location, a.format.size, a.format.type, static_cast<GLsizei>(stride_), at);
            else gl_.VertexAttribPointer(a.location, a.format.size, a.format.type, a.format.normalized, static_cast<GLsizei>(stride_), at);
            enabled |= 1u << a.location;
        }
        // Only differences from the last layout are sent. The loop covers locations 0 to 15, so a
        // layout must stay within them.
        for (GLuint i = 0; i < 16; ++i) {
            const uint32_t bit = 1u << i;
            if ((enabled & bit) && !(enabledAttributes_ & bit)) gl_.EnableVertexAttribArray(i);
            if (!(enabled & bit) && (enabledAttributes_ & bit)) gl_.DisableVertexAttribArray(i);
        }
        enabledAttributes_ = enabled;
        attributeBase_ = base;
        attributesDirty_ = false;
    }
    return true;
}

void GlContext::Draw(uint32_t vertexCount, uint32_t startVertex)
{
    uint32_t first = 0;
    if (PrepareDraw(&first)) gl_.DrawArrays(topology_, static_cast<GLint>(first + startVertex), static_cast<GLsizei>(vertexCount));
}

// Indices are 16 bits wide, so startIndex 6 begins at byte 12. `vertexCount` bounds the indices
// before the base vertex is added: 100 promises values from 0 to 99. A count of 0 is turned away,
// as 0 - 1 would wrap to the largest unsigned value.
void GlContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex, uint32_t vertexCount)
{
    uint32_t first = 0;
    if (!indexBuffer_ || vertexCount == 0 || !PrepareDraw(&first)) return;
    // The element buffer is state of the vertex array (the context's one).
    if (boundIndexSerial_ != indexBufferSerial_) {
        // Tracked by serial for the same reason as the vertex buffer: a reused name would hide
        // that the buffer is a different one.
        gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        boundIndexSerial_ = indexBufferSerial_;
    }
    // The range of indices lets the driver read just the vertices the draw uses.
    gl_.DrawRangeElementsBaseVertex(topology_, 0, vertexCount - 1, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                                    reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * 2),
                                    static_cast<GLint>(first) + baseVertex);
}

void GlContext::Flush() { gl_.Flush(); }

// Texture binds act on the active unit, so each one in this context is preceded by this call. A
// direct ActiveTexture elsewhere would make activeUnit_ wrong, and later binds would land on
// another unit.
void GlContext::SetActiveUnit(GLenum unit)
{
    if (unit == activeUnit_) return;
    gl_.ActiveTexture(unit);
    activeUnit_ = unit;
}
