#pragma once
// The GL back end's pieces: where its context comes from (GlSurface), the state its objects share
// with the device (GlShared), and the objects themselves. Private to src/platform/gpu/gl.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gpu/gl/gl_api.h"
#include "platform/gpu/gl/gl_program_cache.h"
#include "platform/gpu/gl/gl_translate.h"
#include "platform/gpu/gpu.h"

// A GL context and what shows its frames: an SDL window, or nothing (surfaceless EGL).
class GlSurface {
public:
    virtual ~GlSurface() = default;
    virtual void* GetProcAddress(const char* name) = 0;
    // Whether frames are shown in a window (Present blits the back buffer there).
    virtual bool HasWindow() const = 0;
    virtual void DrawableSize(int32_t* width, int32_t* height) = 0;
    // Shows the window's default framebuffer after `interval` vertical blanks.
    virtual void Swap(uint32_t interval) = 0;
    virtual uint32_t SetFullscreen(bool on) = 0;
    virtual uint32_t WaitForVerticalBlank() = 0;
    virtual bool VerticalBlankWaitSleeps() { return false; }
    virtual double RefreshRate() = 0;
    virtual int32_t DisplayIndex() = 0;
    virtual void DesktopSize(int32_t* width, int32_t* height) = 0;
};
std::unique_ptr<GlSurface> GlSurface_CreateSdl(void* sdlWindow, std::string* why);
std::unique_ptr<GlSurface> GlSurface_CreateEgl(std::string* why);
// Initialises the surfaceless display on a thread of its own (once); GlSurface_CreateEgl waits
// for it when it comes first.
void GlSurface_PrepareEgl();

// A shader's code and its GL shader, which is compiled only when a program must be linked from
// source (a shader whose code compiled before on this driver waits until then).
struct GlShaderCode {
    GLenum stage;
    std::string code;  // as handed to GL
    GLuint name = 0;   // 0 until compiled
    bool failed = false;
};

class GlTexture;

// The name of a texture that is the window's own framebuffer (a colour buffer or its depth-stencil
// buffer; see GPU_BIND_WINDOW): never a GL texture name, which are handed out counting up from 1.
constexpr GLuint kGlWindowName = 0xFFFFFFFFu;

// What the device's objects share with it; it lives as long as the last of them, and `alive`
// drops when the device (and its context) goes, after which objects release nothing.
struct GlShared {
    GlApi gl;
    bool alive = true;
    bool bindingExtension = false;   // the driver lists the binding-layout extension
    bool separablePrograms = false;  // programs can keep outputs that nothing reads
    float maxAnisotropy = 0;         // 0: no anisotropic filtering
    uint64_t nextShaderId = 1;
    // Buffers and input layouts are told apart by a number never handed out twice: a GL name or an
    // address is used again once its object is deleted, and a context that compared those would
    // keep the attribute set-up of the object that went.
    uint64_t nextSerial = 1;
    std::unordered_map<uint64_t, GlShaderCode*> shaders;  // the live shaders by id
    std::unique_ptr<GlProgramCache> programCache;         // null: programs are not kept

    // Framebuffer objects by their attachments (texture names; 0 for none).
    struct Framebuffer {
        GLuint colour[4];
        GLuint depth;
        GLuint fbo;
    };
    std::vector<Framebuffer> framebuffers;
    GLuint boundFramebuffer = 0;
    // The window framebuffer's height in pixels (its rows count from the bottom), as of the last
    // present.
    int32_t windowWidth = 0, windowHeight = 0;

    // Linked programs by their shaders' ids.
    struct Program {
        uint64_t vs, ps;
        GLuint program;
        bool linked;
        GLint toWindowLocation = -1;  // the vertex shader's orv_to_window (see GlTranslate_VertexShaderCode)
        bool toWindow = false;        // the value it holds
    };
    std::vector<Program> programs;
    GLuint currentProgram = 0;

    // A framebuffer with these attachments, made on first use; 0 when GL refuses it.
    GLuint FramebufferFor(const GLuint colour[4], const GLenum colourTarget[4], GLuint depth, GLenum depthTarget);
    void BindFramebuffer(GLuint fbo);
    // A program of the two shaders (ids; ps 0: none), on first use taken from the kept binary or
    // linked from source; null when linking fails. Valid until the next program is made or dropped.
    Program* ProgramFor(uint64_t vs, uint64_t ps);
    // Compiles code of a stage; 0 (and the compiler's messages in `log`) when it fails.
    GLuint Compile(GLenum stage, const std::string& code, std::string* log);
    // Compiles so far, and their count at the last release of the compiler and at the last present
    // (GlSwapChain::ReleaseCompiler).
    uint64_t compiles = 0, compilesAtRelease = 0, compilesAtPresent = 0;
    // Textures made without pixels whose storage is made only when first needed, since a software
    // driver holds a texture's pixels in memory from the moment they are made. A depth-stencil
    // buffer waits for a draw that tests depth or stencil against it, a clear carried out, a
    // sampling, or a target of no colour (until then a framebuffer leaves it out): most targets
    // never use theirs. A colour target waits for a framebuffer that attaches it, a sampling or an
    // upload: one lent the window (GlContext::LendWindow) is drawn and cleared in the window and
    // may never need its own. Storage made late holds what it would have held from the start.
    struct PendingStorage {
        GLuint name;
        GLenum target;
        GpuTexture2DDesc desc;
        GlPixelFormat pixel;
    };
    std::vector<PendingStorage> pendingStorage;
    bool StoragePending(GLuint name) const
    {
        for (const PendingStorage& p : pendingStorage)
            if (p.name == name) return true;
        return false;
    }
    // `name`, or 0 while its storage waits: what a framebuffer attaches.
    GLuint Stored(GLuint name) const { return pendingStorage.empty() || !StoragePending(name) ? name : 0; }
    // Makes the storage of a texture whose storage waits; nothing for any other.
    void MakeStorage(GLuint name);
    // Gives texture `name` of `target` its storage of every level (initial: the pixels of each
    // level, or null), leaving the active unit and its bindings as they were.
    void TextureStorage(GLuint name, GLenum target, const GpuTexture2DDesc& desc, const GlPixelFormat& pixel,
                        const GpuSubresourceData* initial);

    // Drop what refers to a texture or shader that is being deleted.
    void ForgetTexture(GLuint name);
    // Called by a texture as it goes, before its name is deleted: the context settles a copy it
    // deferred that involves the texture (gl_context.cpp).
    void (*textureGoing)(void* context, const GlTexture& texture) = nullptr;
    void* textureGoingContext = nullptr;
    void ForgetShader(uint64_t id);

private:
    GLuint LinkFromSource(GlShaderCode& vs, GlShaderCode* ps);
    GLuint LinkFromBinary(const GlShaderCode& vs, const GlShaderCode& ps);
};
using GlSharedPtr = std::shared_ptr<GlShared>;

class GlBuffer final : public GpuBuffer {
public:
    GlBuffer(GlSharedPtr shared, const GpuBufferDesc& desc, GLuint name)
        : shared_(std::move(shared)), desc_(desc), name_(name), serial_(shared_->nextSerial++)
    {
    }
    ~GlBuffer() override
    {
        if (shared_->alive) shared_->gl.DeleteBuffers(1, &name_);
    }
    const GpuBufferDesc& Desc() const override { return desc_; }
    GLuint Name() const { return name_; }
    uint64_t Serial() const { return serial_; }

private:
    GlSharedPtr shared_;
    GpuBufferDesc desc_;
    GLuint name_;
    uint64_t serial_;
};

class GlTexture final : public GpuTexture2D {
public:
    GlTexture(GlSharedPtr shared, const GpuTexture2DDesc& desc, GLuint name, GLenum target, const GlPixelFormat& pixel)
        : shared_(std::move(shared)), desc_(desc), name_(name), target_(target), pixel_(pixel)
    {
    }
    ~GlTexture() override
    {
        if (!shared_->alive) return;
        if (shared_->textureGoing) shared_->textureGoing(shared_->textureGoingContext, *this);
        if (IsWindow()) return;  // the window keeps its framebuffer
        shared_->ForgetTexture(name_);
        shared_->gl.DeleteTextures(1, &name_);
    }
    const GpuTexture2DDesc& Desc() const override { return desc_; }
    GLuint Name() const { return name_; }
    // Whether this is the window's framebuffer (kGlWindowName) rather than a GL texture.
    bool IsWindow() const { return name_ == kGlWindowName; }
    // Exchanges the GL storage of two textures of one description: each takes the other's pixels.
    // Views follow their texture (they read its name when used).
    void ExchangeStorage(GlTexture& other) { std::swap(name_, other.name_); }
    GLenum Target() const { return target_; }
    const GlPixelFormat& Pixel() const { return pixel_; }

private:
    GlSharedPtr shared_;
    GpuTexture2DDesc desc_;
    GLuint name_;
    GLenum target_;  // GL_TEXTURE_2D or GL_TEXTURE_2D_MULTISAMPLE
    GlPixelFormat pixel_;
};

// A view names its texture; it holds no GL object of its own. It reads the texture's name when it
// is used, since a texture may exchange its storage (GlTexture::ExchangeStorage).
template <typename Base>
class GlView final : public Base {
public:
    explicit GlView(const GlTexture& t) : texture(&t), target(t.Target()), width(t.Desc().width), height(t.Desc().height) {}
    GLuint Name() const { return texture->Name(); }
    const GlTexture* texture;
    GLenum target;
    int32_t width, height;
};
using GlSrv = GlView<GpuShaderResourceView>;
using GlRtv = GlView<GpuRenderTargetView>;
using GlDsv = GlView<GpuDepthStencilView>;

template <typename Base, typename Desc>
class GlState final : public Base {
public:
    explicit GlState(const Desc& d) : desc(d) {}
    Desc desc;
};
using GlBlendState = GlState<GpuBlendState, GpuBlendDesc>;
using GlDepthStencilState = GlState<GpuDepthStencilState, GpuDepthStencilDesc>;
using GlRasterizerState = GlState<GpuRasterizerState, GpuRasterizerDesc>;

class GlSampler final : public GpuSamplerState {
public:
    GlSampler(GlSharedPtr shared, GLuint name) : shared_(std::move(shared)), name_(name) {}
    ~GlSampler() override
    {
        if (shared_->alive) shared_->gl.DeleteSamplers(1, &name_);
    }
    GLuint Name() const { return name_; }

private:
    GlSharedPtr shared_;
    GLuint name_;
};

template <typename Base>
class GlShader final : public Base {
public:
    // `name`: the compiled shader, or 0 to compile it when a program needs it.
    GlShader(GlSharedPtr shared, GLenum stage, std::string code, GLuint name)
        : shared_(std::move(shared)), id_(shared_->nextShaderId++), code_{stage, std::move(code), name}
    {
        shared_->shaders[id_] = &code_;
    }
    ~GlShader() override
    {
        if (!shared_->alive) return;
        shared_->ForgetShader(id_);
        if (code_.name) shared_->gl.DeleteShader(code_.name);
        shared_->shaders.erase(id_);
    }
    uint64_t Id() const { return id_; }
    std::vector<GLint> inputLocations;  // vertex shaders: the locations of the inputs the code reads

private:
    GlSharedPtr shared_;
    uint64_t id_;
    GlShaderCode code_;
};
using GlVertexShader = GlShader<GpuVertexShader>;
using GlPixelShader = GlShader<GpuPixelShader>;

class GlInputLayout final : public GpuInputLayout {
public:
    struct Attribute {
        GLuint location;
        GlVertexFormat format;
        uint32_t offset;
    };
    explicit GlInputLayout(uint64_t serial) : serial(serial) {}
    std::vector<Attribute> attributes;
    const uint64_t serial;
};
