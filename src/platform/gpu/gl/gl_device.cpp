// The GL back end's device and swap chain: makes textures, buffers, views, state objects, shaders
// and input layouts as GL objects, answers format queries, and presents the back buffer (a
// texture, or the window's own framebuffer where it keeps its pictures) by blitting it into the
// window, or keeps it for reading when there is no window. A picture drawn into the window's own
// framebuffer (GPU_BIND_WINDOW) is presented by swapping alone.
#include <malloc.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "platform/gpu/backend.h"
#include "platform/gpu/gl/gl_context.h"

namespace {

class GlSwapChain;

class GlDevice final : public GpuDevice {
public:
    GlDevice(std::unique_ptr<GlSurface> surface, GlSharedPtr shared) : surface_(std::move(surface)), shared_(std::move(shared))
    {
        const GlApi& gl = shared_->gl;
        const auto text = [&gl](GLenum name) {
            const auto* s = reinterpret_cast<const char*>(gl.GetString(name));
            return std::string(s ? s : "");
        };
        renderer_ = text(GL_RENDERER);
        version_ = text(GL_VERSION);
        gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
        gl.GetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
        context_ = std::make_unique<GlContext>(shared_);
    }

    ~GlDevice() override
    {
        context_.reset();
        GlShared& s = *shared_;
        s.BindFramebuffer(0);
        for (const GlShared::Framebuffer& f : s.framebuffers) s.gl.DeleteFramebuffers(1, &f.fbo);
        for (const GlShared::Program& p : s.programs) s.gl.DeleteProgram(p.program);
        s.framebuffers.clear();
        s.programs.clear();
        s.alive = false;  // objects still held elsewhere release nothing from now on
        surface_.reset();
    }

    GpuBackendKind Kind() const override { return surface_->HasWindow() ? GpuBackendKind::kGlWindow : GpuBackendKind::kGlOffscreen; }

    GpuDriverType DriverType() const override
    {
        for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"})
            if (strcasestr(renderer_.c_str(), soft)) return GpuDriverType::kSoftware;
        return GpuDriverType::kHardware;
    }

    int32_t FeatureLevel() const override { return maxTextureSize_ >= 16384 ? 0xB000 : maxTextureSize_ >= 8192 ? 0xA000 : 0x9300; }
    std::string Description() const override { return "OpenGL " + version_ + " (" + renderer_ + ")"; }
    GpuContext& Context() override { return *context_; }

    uint32_t CreateSwapChain(const GpuSwapChainDesc& desc, GpuPtr<GpuSwapChain>* out) override;

    uint32_t CreateBuffer(const GpuBufferDesc& desc, const void* initial, GpuPtr<GpuBuffer>* out) override
    {
        if (desc.byteWidth == 0) return GPU_E_INVALIDARG;
        const GlApi& gl = shared_->gl;
        GLuint name = 0;
        gl.GenBuffers(1, &name);
        gl.BindBuffer(GL_COPY_WRITE_BUFFER, name);
        gl.BufferData(GL_COPY_WRITE_BUFFER, desc.byteWidth, initial, desc.usage == GpuUsage::kDynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        *out = std::make_unique<GlBuffer>(shared_, desc, name);
        return OutOfMemory() ? GPU_E_OUTOFMEMORY : GPU_OK;
    }

    uint32_t CreateTexture2D(const GpuTexture2DDesc& desc, const GpuSubresourceData* initial, GpuPtr<GpuTexture2D>* out) override
    {
        if (desc.bindFlags & GPU_BIND_WINDOW) return CreateWindowTexture(desc, out);
        GlPixelFormat pixel;
        if (!GlTranslate_PixelFormat(desc.format, &pixel) || desc.width <= 0 || desc.height <= 0 || desc.width > maxTextureSize_ ||
            desc.height > maxTextureSize_ || desc.mipLevels < 1) {
            // The caller reports only the failed call: what OpenGL could not make is said here.
            const bool format = GlTranslate_PixelFormat(desc.format, &pixel);
            ErrorConsole->Output("OpenGL: no texture of %d x %d pixels, %d mip levels and pixel format %d: %s\n", desc.width, desc.height,
                                 desc.mipLevels, static_cast<int>(desc.format),
                                 !format ? "the format is none OpenGL has"
                                 : desc.mipLevels < 1 ? "no mip level"
                                                      : "a side is not between 1 and the device's largest");
            return GPU_E_INVALIDARG;
        }
        const bool multisampled = desc.sampleCount > 1;
        if (multisampled && desc.sampleCount > maxSamples_) return GPU_E_INVALIDARG;
        const GLenum target = multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
        GLuint name = 0;
        shared_->gl.GenTextures(1, &name);
        if (!initial && (pixel.depthStencil || (desc.bindFlags & GPU_BIND_RENDER_TARGET)))
            shared_->pendingStorage.push_back({name, target, desc, pixel});
        else shared_->TextureStorage(name, target, desc, pixel, initial);
        *out = std::make_unique<GlTexture>(shared_, desc, name, target, pixel);
        if (OutOfMemory()) {
            out->reset();
            return GPU_E_OUTOFMEMORY;
        }
        return GPU_OK;
    }

    uint32_t CreateShaderResourceView(GpuTexture2D& texture, GpuPtr<GpuShaderResourceView>* out) override
    {
        *out = std::make_unique<GlSrv>(static_cast<GlTexture&>(texture));
        return GPU_OK;
    }
    uint32_t CreateRenderTargetView(GpuTexture2D& texture, GpuPtr<GpuRenderTargetView>* out) override
    {
        if (static_cast<GlTexture&>(texture).Pixel().depthStencil) return GPU_E_INVALIDARG;
        *out = std::make_unique<GlRtv>(static_cast<GlTexture&>(texture));
        return GPU_OK;
    }
    uint32_t CreateDepthStencilView(GpuTexture2D& texture, GpuPtr<GpuDepthStencilView>* out) override
    {
        if (!static_cast<GlTexture&>(texture).Pixel().depthStencil) return GPU_E_INVALIDARG;
        *out = std::make_unique<GlDsv>(static_cast<GlTexture&>(texture));
        return GPU_OK;
    }

    uint32_t CreateBlendState(const GpuBlendDesc& desc, GpuPtr<GpuBlendState>* out) override
    {
        *out = std::make_unique<GlBlendState>(desc);
        return GPU_OK;
    }
    uint32_t CreateDepthStencilState(const GpuDepthStencilDesc& desc, GpuPtr<GpuDepthStencilState>* out) override
    {
        *out = std::make_unique<GlDepthStencilState>(desc);
        return GPU_OK;
    }
    uint32_t CreateRasterizerState(const GpuRasterizerDesc& desc, GpuPtr<GpuRasterizerState>* out) override
    {
        *out = std::make_unique<GlRasterizerState>(desc);
        return GPU_OK;
    }

    uint32_t CreateSamplerState(const GpuSamplerDesc& desc, GpuPtr<GpuSamplerState>* out) override
    {
        const GlApi& gl = shared_->gl;
        GLuint name = 0;
        gl.GenSamplers(1, &name);
        gl.SamplerParameteri(name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(GlTranslate_MinFilter(desc.filter)));
        gl.SamplerParameteri(name, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(GlTranslate_MagFilter(desc.filter)));
        gl.SamplerParameteri(name, GL_TEXTURE_WRAP_S, static_cast<GLint>(GlTranslate_Address(desc.addressU)));
        gl.SamplerParameteri(name, GL_TEXTURE_WRAP_T, static_cast<GLint>(GlTranslate_Address(desc.addressV)));
        gl.SamplerParameteri(name, GL_TEXTURE_WRAP_R, static_cast<GLint>(GlTranslate_Address(desc.addressW)));
        gl.SamplerParameterf(name, GL_TEXTURE_LOD_BIAS, desc.mipLodBias);
        gl.SamplerParameterf(name, GL_TEXTURE_MIN_LOD, desc.minLod);
        gl.SamplerParameterf(name, GL_TEXTURE_MAX_LOD, std::min(desc.maxLod, 1000.0f));
        if (GlTranslate_IsAnisotropic(desc.filter) && shared_->maxAnisotropy > 0)
            gl.SamplerParameterf(name, ORV_GL_TEXTURE_MAX_ANISOTROPY,
                                 std::clamp(static_cast<float>(desc.maxAnisotropy), 1.0f, shared_->maxAnisotropy));
        *out = std::make_unique<GlSampler>(shared_, name);
        return GPU_OK;
    }

    uint32_t CreateVertexShader(const std::string& code, GpuPtr<GpuVertexShader>* out, std::string* log) override
    {
        std::string translated = GlTranslate_VertexShaderCode(code, shared_->bindingExtension);
        GlProgramCache* cache = shared_->programCache.get();
        std::vector<int32_t> inputs;
        if (cache && cache->FindShader(GL_VERTEX_SHADER, translated, &inputs)) {
            // Compiled before on this driver: compiled again only if a program is linked from source.
            auto shader = std::make_unique<GlVertexShader>(shared_, GL_VERTEX_SHADER, std::move(translated), 0);
            shader->inputLocations = std::move(inputs);
            *out = std::move(shader);
            return GPU_OK;
        }
        const GLuint name = shared_->Compile(GL_VERTEX_SHADER, translated, log);
        if (!name) return GPU_E_FAIL;
        auto shader = std::make_unique<GlVertexShader>(shared_, GL_VERTEX_SHADER, translated, name);
        // The inputs the code reads, from a program of this shader alone. A separable program keeps
        // every output, so no input is dropped for want of a pixel shader that reads its result.
        const GlApi& gl = shared_->gl;
        const GLuint program = gl.CreateProgram();
        if (shared_->separablePrograms) gl.ProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
        gl.AttachShader(program, name);
        gl.LinkProgram(program);
        GLint linked = GL_FALSE, count = 0;
        gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            if (log) *log = ProgramLog(program);
            gl.DeleteProgram(program);
            return GPU_E_FAIL;
        }
        gl.GetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
        for (GLint i = 0; i < count; ++i) {
            char attribute[256];
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            gl.GetActiveAttrib(program, static_cast<GLuint>(i), sizeof attribute, &length, &size, &type, attribute);
            if (std::strncmp(attribute, "gl_", 3) == 0) continue;
            const GLint location = gl.GetAttribLocation(program, attribute);
            if (location >= 0) shader->inputLocations.push_back(location);
        }
        gl.DeleteProgram(program);
        if (cache) cache->StoreShader(GL_VERTEX_SHADER, translated, shader->inputLocations);
        *out = std::move(shader);
        return GPU_OK;
    }

    uint32_t CreatePixelShader(const std::string& code, GpuPtr<GpuPixelShader>* out, std::string* log) override
    {
        std::string translated = GlTranslate_PixelShaderCode(code, shared_->bindingExtension);
        GlProgramCache* cache = shared_->programCache.get();
        std::vector<int32_t> none;
        if (cache && cache->FindShader(GL_FRAGMENT_SHADER, translated, &none)) {
            *out = std::make_unique<GlPixelShader>(shared_, GL_FRAGMENT_SHADER, std::move(translated), 0);
            return GPU_OK;
        }
        const GLuint name = shared_->Compile(GL_FRAGMENT_SHADER, translated, log);
        if (!name) return GPU_E_FAIL;
        if (cache) cache->StoreShader(GL_FRAGMENT_SHADER, translated, {});
        *out = std::make_unique<GlPixelShader>(shared_, GL_FRAGMENT_SHADER, std::move(translated), name);
        return GPU_OK;
    }

    uint32_t CreateInputLayout(const GpuInputElement* elements, uint32_t count, const GpuVertexShader& shader,
                               GpuPtr<GpuInputLayout>* out) override
    {
        auto layout = std::make_unique<GlInputLayout>(shared_->nextSerial++);
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t location = Gpu_SemanticLocation(elements[i].semantic, elements[i].semanticIndex);
            GlVertexFormat format;
            if (location < 0 || !GlTranslate_VertexFormat(elements[i].format, &format)) return GPU_E_INVALIDARG;
            layout->attributes.push_back({static_cast<GLuint>(location), format, elements[i].offset});
        }
        for (GLint location : static_cast<const GlVertexShader&>(shader).inputLocations) {
            const auto& a = layout->attributes;
            if (std::none_of(a.begin(), a.end(), [location](const GlInputLayout::Attribute& x) { return x.location == GLuint(location); }))
                return GPU_E_INVALIDARG;  // the shader reads an input the layout does not give
        }
        *out = std::move(layout);
        return GPU_OK;
    }

    uint32_t CheckFormatSupport(GpuFormat format) override
    {
        GlPixelFormat pixel;
        GlVertexFormat vertex;
        uint32_t support = GlTranslate_VertexFormat(format, &vertex) ? GPU_FORMAT_SUPPORT_IA_VERTEX_BUFFER : 0;
        if (GlTranslate_PixelFormat(format, &pixel)) {
            support |= GPU_FORMAT_SUPPORT_TEXTURE2D;
            support |= pixel.depthStencil
                           ? GPU_FORMAT_SUPPORT_DEPTH_STENCIL
                           : GPU_FORMAT_SUPPORT_SHADER_SAMPLE | GPU_FORMAT_SUPPORT_RENDER_TARGET | GPU_FORMAT_SUPPORT_BLENDABLE;
        }
        return support;
    }

    uint32_t CheckMultisampleQualityLevels(GpuFormat format, uint32_t sampleCount) override
    {
        GlPixelFormat pixel;
        if (!GlTranslate_PixelFormat(format, &pixel) || sampleCount == 0) return 0;
        return static_cast<GLint>(sampleCount) <= maxSamples_ ? 1 : 0;
    }

    uint32_t GetDeviceRemovedReason() override { return GPU_OK; }

    bool PrefersIndexedQuads() const override { return true; }
    bool CanTargetWindow() override
    {
        if (windowTargets_ < 0) windowTargets_ = WindowKeepsPictures() ? 1 : 0;
        return windowTargets_ == 1;
    }
    GpuProgramCacheCounters ProgramCacheCounters() const override
    {
        return shared_->programCache ? shared_->programCache->Counters() : GpuProgramCacheCounters{};
    }

    GlSurface& Surface() { return *surface_; }
    const GlSharedPtr& Shared() const { return shared_; }
    GlContext& Gl() { return *context_; }

private:
    // The window's colour buffer or its depth-stencil buffer as a texture of the window's size.
    uint32_t CreateWindowTexture(const GpuTexture2DDesc& desc, GpuPtr<GpuTexture2D>* out)
    {
        const bool colour = desc.format == GpuFormat::kR8G8B8A8Unorm || desc.format == GpuFormat::kB8G8R8A8Unorm;
        const bool depth = desc.format == GpuFormat::kD24UnormS8Uint;
        GlPixelFormat pixel;
        if (!CanTargetWindow() || (!colour && !depth) || desc.sampleCount != 1 || desc.mipLevels != 1 ||
            !GlTranslate_PixelFormat(desc.format, &pixel))
            return GPU_E_INVALIDARG;
        int32_t w = 0, h = 0;
        surface_->DrawableSize(&w, &h);
        context_->WindowResized(w, h);
        *out = std::make_unique<GlTexture>(shared_, desc, kGlWindowName, GL_TEXTURE_2D, pixel);
        return GPU_OK;
    }

    // Whether the window's framebuffer can stand for the frame's texture: it still holds the last
    // picture after a present (a texture keeps its pixels; a swap that hands back another buffer
    // would lose them). Its depth-stencil buffer is the context's own texture (see
    // GlContext::WindowFbo). Asked once: a nearly black picture is shown and read back.
    bool WindowKeepsPictures()
    {
        if (!surface_->HasWindow()) return false;
        const GlApi& gl = shared_->gl;
        const GLuint previous = shared_->boundFramebuffer;
        const float mark[4] = {0, 1.0f / 255, 2.0f / 255, 1};
        context_->ClearWindow(mark);
        surface_->Swap(0);
        uint8_t pixel[4] = {};
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        const bool keeps = pixel[0] == 0 && pixel[1] == 1 && pixel[2] == 2;
        const float black[4] = {0, 0, 0, 1};
        context_->ClearWindow(black);
        while (gl.GetError() != GL_NO_ERROR) {}
        shared_->BindFramebuffer(previous);
        return keeps;
    }

    bool OutOfMemory() const
    {
        bool out = false;
        for (GLenum e = shared_->gl.GetError(); e != GL_NO_ERROR; e = shared_->gl.GetError()) out = out || e == GL_OUT_OF_MEMORY;
        return out;
    }

    std::string ProgramLog(GLuint program) const
    {
        char text[4096] = {};
        GLsizei length = 0;
        shared_->gl.GetProgramInfoLog(program, sizeof text, &length, text);
        return std::string(text, static_cast<size_t>(length));
    }

    std::unique_ptr<GlSurface> surface_;
    GlSharedPtr shared_;
    std::unique_ptr<GlContext> context_;
    std::string renderer_, version_;
    GLint maxTextureSize_ = 2048, maxSamples_ = 1;
    int windowTargets_ = -1;  // CanTargetWindow: -1 not asked yet
};

class GlSwapChain final : public GpuSwapChain {
public:
    GlSwapChain(GlDevice& device, const GpuSwapChainDesc& desc) : device_(device) { Make(desc.width, desc.height, desc.format); }

    GpuTexture2D* GetBuffer() override { return buffer_.get(); }

    uint32_t ResizeBuffers(int32_t, int32_t width, int32_t height, GpuFormat format) override { return Make(width, height, format); }

    uint32_t SetFullscreenState(bool fullscreen) override { return device_.Surface().SetFullscreen(fullscreen); }

    uint32_t Present(uint32_t syncInterval) override
    {
        if (!buffer_) return GPU_E_FAIL;
        return Show(*buffer_, syncInterval);
    }

    uint32_t PresentTexture(GpuTexture2D& picture, uint32_t syncInterval) override
    {
        return Show(static_cast<GlTexture&>(picture), syncInterval);
    }

    uint32_t WaitForVerticalBlank() override { return device_.Surface().WaitForVerticalBlank(); }
    bool VerticalBlankWaitSleeps() override { return device_.Surface().VerticalBlankWaitSleeps(); }
    double RefreshRate() override { return device_.Surface().RefreshRate(); }
    int32_t DisplayIndex() override { return device_.Surface().DisplayIndex(); }
    void DesktopSize(int32_t* width, int32_t* height) override { device_.Surface().DesktopSize(width, height); }

private:
    // Without a window the picture is finished and stays where it is; in one, it is copied into
    // the window's framebuffer, whose row 0 is the bottom of the picture (row 0 of ours is the top),
    // unless it was drawn there.
    uint32_t Show(const GlTexture& shown, uint32_t syncInterval)
    {
        ReleaseCompiler();
        GlSurface& surface = device_.Surface();
        const GlTexture& picture = device_.Gl().Holder(shown);  // a deferred copy's source holds its pixels
        device_.Gl().RestoreWindow();
        if (!surface.HasWindow()) {
            device_.Gl().Flush();
            return GPU_OK;
        }
        int32_t w = 0, h = 0;
        if (picture.IsWindow()) {
            surface.Swap(syncInterval);
            surface.DrawableSize(&w, &h);
            device_.Gl().WindowResized(w, h);
            return GPU_OK;
        }
        const GLuint colour[4] = {picture.Name(), 0, 0, 0};
        const GLenum targets[4] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
        const GLuint fbo = device_.Shared()->FramebufferFor(colour, targets, 0, GL_TEXTURE_2D);
        surface.DrawableSize(&w, &h);
        const GpuTexture2DDesc& d = picture.Desc();
        if (fbo && w > 0 && h > 0) device_.Gl().Blit(fbo, 0, {0, 0, d.width, d.height}, 0, h, w, 0, w != d.width || h != d.height);
        surface.Swap(syncInterval);
        return GPU_OK;
    }

    // The back buffer is the window's own framebuffer where it keeps its pictures, so that no
    // window-sized texture is made beside it; else a texture, copied into the window when shown.
    uint32_t Make(int32_t width, int32_t height, GpuFormat format)
    {
        buffer_.reset();
        GpuTexture2DDesc d;
        d.width = std::max(width, 1);
        d.height = std::max(height, 1);
        d.format = format;
        d.bindFlags = GPU_BIND_RENDER_TARGET;
        if (device_.CanTargetWindow()) d.bindFlags |= GPU_BIND_WINDOW;
        GpuPtr<GpuTexture2D> texture;
        const uint32_t result = device_.CreateTexture2D(d, nullptr, &texture);
        buffer_.reset(static_cast<GlTexture*>(texture.release()));
        return result;
    }

    // The shader compiler's own tables (7 MB in Mesa's software driver, kept from the first compile
    // on) are given back once a frame compiles nothing after frames that did; a later compile makes
    // them again.
    void ReleaseCompiler()
    {
        GlShared& s = *device_.Shared();
        const bool compiled = s.compiles != s.compilesAtPresent;
        s.compilesAtPresent = s.compiles;
        if (compiled || s.compiles == s.compilesAtRelease || !s.gl.ReleaseShaderCompiler) return;
        s.gl.ReleaseShaderCompiler();
        malloc_trim(0);  // what the compiler held lies amid the heap: its pages go back to the system
        s.compilesAtRelease = s.compiles;
    }

    GlDevice& device_;
    std::unique_ptr<GlTexture> buffer_;
};

}  // namespace

void GlShared::TextureStorage(GLuint name, GLenum target, const GpuTexture2DDesc& desc, const GlPixelFormat& pixel,
                              const GpuSubresourceData* initial)
{
    // Bound on a unit of its own; the unit the context last chose is chosen again after.
    GLint unit = GL_TEXTURE0;
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    gl.ActiveTexture(GL_TEXTURE0 + 31);
    gl.BindTexture(target, name);
    if (target == GL_TEXTURE_2D_MULTISAMPLE) {
        gl.TexImage2DMultisample(target, desc.sampleCount, pixel.internalFormat, desc.width, desc.height, GL_TRUE);
    } else {
        // Without a sampler object a texture samples linearly and clamps, as the layer's default
        // sampler does.
        gl.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        gl.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, desc.mipLevels - 1);
        gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, desc.mipLevels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const uint32_t size = Gpu_FormatSize(desc.format);
        // An 8-bit RGBA colour target made without pixels is stored blue first: Mesa's software
        // rasteriser takes its quick paths (a quad's two triangles set up and binned as one
        // rectangle, no clipping at the view's edges) only for such a target. Named without a size,
        // the format lets the driver pick the storage that the order of the (absent) pixels names.
        // Uploads and read-backs still give the texture's own order.
        GLint internal = static_cast<GLint>(pixel.internalFormat);
        GLenum format = pixel.format;
        if (!initial && (desc.bindFlags & GPU_BIND_RENDER_TARGET) && pixel.internalFormat == GL_RGBA8 && pixel.type == GL_UNSIGNED_BYTE) {
            internal = GL_RGBA;
            format = GL_BGRA;
        }
        for (int32_t level = 0; level < desc.mipLevels; ++level) {
            const GpuSubresourceData* d = initial && initial[level].data ? &initial[level] : nullptr;
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, d && size ? static_cast<GLint>(d->rowPitch / size) : 0);
            gl.TexImage2D(target, level, internal, std::max(desc.width >> level, 1), std::max(desc.height >> level, 1), 0, format, pixel.type,
                          d ? d->data : nullptr);
        }
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    gl.BindTexture(target, 0);
    gl.ActiveTexture(static_cast<GLenum>(unit));
}

void GlShared::MakeStorage(GLuint name)
{
    for (size_t i = 0; i < pendingStorage.size(); ++i) {
        if (pendingStorage[i].name != name) continue;
        const PendingStorage p = pendingStorage[i];
        pendingStorage.erase(pendingStorage.begin() + static_cast<long>(i));
        TextureStorage(p.name, p.target, p.desc, p.pixel, nullptr);
        return;
    }
}

namespace {

uint32_t GlDevice::CreateSwapChain(const GpuSwapChainDesc& desc, GpuPtr<GpuSwapChain>* out)
{
    auto chain = std::make_unique<GlSwapChain>(*this, desc);
    if (!chain->GetBuffer()) return GPU_E_INVALIDARG;
    *out = std::move(chain);
    return GPU_OK;
}

bool HasExtension(const GlApi& gl, const char* name)
{
    GLint count = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* e = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
}

// The kept programs, when a folder is given and the driver hands out program binaries: keyed by
// everything that names the driver and its binary formats.
std::unique_ptr<GlProgramCache> MakeProgramCache(const GlApi& gl, const std::string& folder)
{
    if (folder.empty() || !gl.GetProgramBinary || !gl.ProgramBinary || !gl.ProgramParameteri) return nullptr;
    GLint count = 0;
    gl.GetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
    if (count <= 0) return nullptr;
    std::vector<GLint> formats(static_cast<size_t>(count));
    gl.GetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
    std::string driver;
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION}) {
        const auto* text = reinterpret_cast<const char*>(gl.GetString(name));
        driver += text ? text : "";
        driver += '\n';
    }
    for (GLint f : formats) driver += std::to_string(f) + ' ';
    return std::make_unique<GlProgramCache>(folder, driver);
}

std::unique_ptr<GpuDevice> MakeDevice(std::unique_ptr<GlSurface> surface, const std::string& programCacheFolder, std::string* why)
{
    if (!surface) return nullptr;
    auto shared = std::make_shared<GlShared>();
    const char* missing = nullptr;
    GlSurface* s = surface.get();
    if (!shared->gl.Load([s](const char* name) { return s->GetProcAddress(name); }, &missing)) {
        if (why) *why = std::string("the GL context lacks ") + (missing ? missing : "an entry point");
        return nullptr;
    }
    GLint major = 0, minor = 0;
    shared->gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    shared->gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 33) {
        if (why) *why = "OpenGL 3.3 is not available";
        return nullptr;
    }
    // Shaders name their block and sampler bindings; the language has that from 4.20 on and
    // through this extension before.
    const bool binding420 = major * 10 + minor >= 42;
    shared->bindingExtension = HasExtension(shared->gl, "GL_ARB_shading_language_420pack");
    if (!binding420 && !shared->bindingExtension) {
        if (why) *why = "the GL driver lacks GL_ARB_shading_language_420pack";
        return nullptr;
    }
    shared->separablePrograms =
        shared->gl.ProgramParameteri && (major * 10 + minor >= 41 || HasExtension(shared->gl, "GL_ARB_separate_shader_objects"));
    if (HasExtension(shared->gl, "GL_EXT_texture_filter_anisotropic") || HasExtension(shared->gl, "GL_ARB_texture_filter_anisotropic"))
        shared->gl.GetFloatv(ORV_GL_MAX_TEXTURE_MAX_ANISOTROPY, &shared->maxAnisotropy);
    shared->programCache = MakeProgramCache(shared->gl, programCacheFolder);
    return std::make_unique<GlDevice>(std::move(surface), std::move(shared));
}

}  // namespace

std::unique_ptr<GpuDevice> GpuBackend_CreateGlWindow(void* sdlWindow, const std::string& programCacheFolder, std::string* why)
{
    return MakeDevice(GlSurface_CreateSdl(sdlWindow, why), programCacheFolder, why);
}

std::unique_ptr<GpuDevice> GpuBackend_CreateGlOffscreen(const std::string& programCacheFolder, std::string* why)
{
    return MakeDevice(GlSurface_CreateEgl(why), programCacheFolder, why);
}
void GpuBackend_PrepareGlOffscreen() { GlSurface_PrepareEgl(); }
