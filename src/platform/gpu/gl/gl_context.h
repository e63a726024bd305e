#pragma once
// The GL back end's immediate context (see gpu.h for the contract). Private to src/platform/gpu/gl.
#include <vector>

#include "platform/gpu/gl/gl_objects.h"

class GlContext final : public GpuContext {
public:
    explicit GlContext(GlSharedPtr shared);
    ~GlContext() override;

    void IASetVertexBuffer(GpuBuffer* buffer, uint32_t stride, uint32_t offset) override;
    void IASetPrimitiveTopology(GpuTopology topology) override;
    void IASetInputLayout(GpuInputLayout* layout) override;
    void IASetIndexBuffer(GpuBuffer* buffer) override;
    void VSSetShader(GpuVertexShader* shader) override;
    void PSSetShader(GpuPixelShader* shader) override;
    void VSSetConstantBuffer(uint32_t slot, GpuBuffer* buffer) override;
    void PSSetConstantBuffer(uint32_t slot, GpuBuffer* buffer) override;
    void PSSetShaderResource(uint32_t stage, GpuShaderResourceView* view) override;
    void PSSetSamplers(uint32_t start, uint32_t count, GpuSamplerState* const* samplers) override;
    void OMSetBlendState(GpuBlendState* state, const float blendFactor[4], uint32_t sampleMask) override;
    void OMSetDepthStencilState(GpuDepthStencilState* state, uint32_t stencilRef) override;
    void RSSetState(GpuRasterizerState* state) override;
    void RSSetViewport(const GpuViewport& viewport) override;
    void RSSetScissorRect(const GpuRect& rect) override;
    void OMSetRenderTargets(uint32_t count, GpuRenderTargetView* const* views, GpuDepthStencilView* depth) override;
    void ClearRenderTargetView(GpuRenderTargetView* view, const float rgba[4]) override;
    void ClearDepthStencilView(GpuDepthStencilView* view, bool depth, bool stencil, float depthValue, uint8_t stencilValue) override;
    uint32_t Map(GpuBuffer& buffer, GpuMap kind, void** data) override;
    uint32_t MapRange(GpuBuffer& buffer, GpuMap kind, uint32_t offset, uint32_t size, void** data) override;
    void Unmap(GpuBuffer& buffer) override;
    void UpdateBuffer(GpuBuffer& buffer, uint32_t offset, const void* data, uint32_t size) override;
    void UpdateTexture(GpuTexture2D& texture, int32_t mipLevel, const GpuRect* rect, const void* data, uint32_t rowPitch) override;
    void ResolveSubresource(GpuTexture2D& destination, GpuTexture2D& source) override;
    void CopyTexture(GpuTexture2D& destination, GpuTexture2D& source) override;
    bool ReadTexture(GpuTexture2D& texture, const GpuRect& rect, void* out, uint32_t rowPitch) override;
    bool LendWindow(GpuTexture2D& colour, GpuTexture2D* depth) override;
    void Draw(uint32_t vertexCount, uint32_t startVertex) override;
    void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex, uint32_t vertexCount) override;
    void Flush() override;

    // Copies rectangle `source` of framebuffer `from` onto the rectangle (x0, y0)-(x1, y1) of
    // framebuffer `to` (both in GL's rows), whatever the scissor and write mask (a reversed
    // rectangle mirrors).
    void Blit(GLuint from, GLuint to, const GpuRect& source, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool linear);
    // The window's framebuffer is now `width` x `height` (at a present).
    void WindowResized(int32_t width, int32_t height);
    // Clears the window's colour buffer whole.
    void ClearWindow(const float rgba[4]);
    // Before a present of the window: its picture goes back into the window's own colour buffer
    // if a stand-in holds it (see standIn_).
    void RestoreWindow();
    // The texture that holds what `texture` shows: its source while a copy onto it is deferred.
    const GlTexture& Holder(const GlTexture& texture) const;

    // Deferred copies. A copy of a whole texture over another of one description (CopyTexture) is
    // not made at once: until either is used again, the destination's pixels are the source's. A
    // read of the destination or a present of it reads the source; a clear of the whole source
    // first exchanges the two textures' storage (the destination takes the pixels the copy would
    // have given it, the source the storage the clear overwrites), and a clear of the whole
    // destination drops the copy; any other use of either (a draw into or from it, an upload, a
    // copy, its deletion) makes the copy first. A frame that shows an application surface of the
    // window's size thus copies nothing when the surface is cleared at the next frame's start.
    void TextureGoing(const GlTexture& texture);
    // Deferred depth clears: a clear of a whole depth-stencil buffer (of depth, stencil or both)
    // waits until a draw tests depth or stencil against it or samples it; a later clear joins it
    // (replacing what both clear), a texture's deletion drops it. A frame that draws without depth
    // then clears nothing of it.

private:
    static constexpr uint32_t kStages = 8;

    void BindUniformBlock(int32_t binding, GpuBuffer* buffer);
    void ApplyBlend(const GpuBlendDesc& desc, bool all);
    void ApplyColourMask(uint8_t mask);
    void ApplyDepthStencil(const GpuDepthStencilDesc& desc, uint32_t stencilRef, bool all);
    void ApplyRasterizer(const GpuRasterizerDesc& desc, bool all);
    void ApplyFrontFace(bool frontCounterClockwise);
    void ApplyViewport();
    void ApplyScissor();
    // Whether the bound target is the window's framebuffer, whose rows run bottom first: y is then
    // not flipped, and viewports and scissor rectangles count from the bottom.
    void SetToWindow(bool on);
    // Clears colour attachment 0 of framebuffer `fbo` (0: the window) whole.
    void ClearColour(GLuint fbo, const float rgba[4]);
    void SetActiveUnit(GLenum unit);
    uint32_t MapBytes(GpuBuffer& buffer, GpuMap kind, uint32_t offset, uint32_t size, bool invalidate, void** data);
    // The whole-texture copy, made now.
    void CopyNow(const GlTexture& destination, const GlTexture& source);
    // Makes the deferred copy, if any, when it involves `texture` (null: in any case).
    void SettleCopy(const GlTexture* texture);
    // Before a draw: makes the deferred copy when the draw writes either texture or reads the
    // destination.
    void SettleBeforeDraw();
    // Gives the deferred copy's destination the source's storage (and the source the
    // destination's), binding again the targets and units that named either.
    void ExchangeForCopy();
    // Binds the framebuffer of the bound colour targets and depth-stencil buffer. A depth-stencil
    // buffer whose storage waits (GlShared::pendingStorage) is left out unless `withDepth`, which
    // makes its storage; a draw that tests depth or stencil binds it so.
    void BindTargets(bool withDepth);
    void ClearDepthNow(GLuint name, GLenum target, bool depth, bool stencil, float depthValue, uint8_t stencilValue);
    void SettleDepthClearsBeforeDraw();
    // The window's loan (LendWindow). Binds the framebuffer the bound targets name: the window's
    // when they are the window or the texture it is lent to.
    void BindTargets();
    // Whether the bound targets are the lent texture alone, with its depth-stencil texture or none.
    bool LentPairBound() const;
    bool IsLent(const GlTexture& texture) const { return &texture == lentColour_ || (lentDepth_ && &texture == lentDepth_); }
    // Copies the lent colour texture's pixels into the window's colour buffer, or its depth
    // texture's into the window's depth-stencil buffer (the window holds them from then on).
    void TakeColour();
    void TakeDepth();
    // Gives the lent pair its pixels back from the window, if the window holds them, and ends the loan.
    void EndLoan();
    // Before a draw: ends the loan when the draw samples the pair, draws into the window for itself,
    // or binds the texture without depth and tests depth; starts holding when it draws into the pair.
    void SettleLoanBeforeDraw();
    // Copies the depth and stencil of framebuffer `from` onto `to`, the rows turned over (one of
    // them is the window's: WindowDepthFbo).
    void BlitDepthTurned(GLuint from, GLuint to);
    // The window's buffers. Its framebuffer has a colour buffer alone, so that a frame drawn
    // without depth reaches the driver with no depth buffer bound (Mesa's software rasteriser then
    // sets up a quad as one rectangle). Its depth-stencil buffer is a texture of ours of the
    // window's size, in the window's rows (bottom first); a draw into the window that tests depth
    // or stencil moves the window's picture into a colour texture of ours (the stand-in) drawn
    // together with it, until the next present puts the picture back (RestoreWindow).
    // The framebuffer that holds the window's colour: 0, or the stand-in's.
    GLuint WindowFbo() const { return standIn_ ? standInFbo_ : 0; }
    // A framebuffer of the window's depth-stencil texture alone, made when first needed (0 when it
    // cannot be).
    GLuint WindowDepthFbo();
    // Makes the window's depth-stencil texture, and its stand-in colour texture when `colour`, of
    // the window's size; false when they cannot be.
    bool MakeWindowBuffers(bool colour);
    // Moves the window's picture into the stand-in (before a draw that tests depth or stencil in it).
    void EnterStandIn();
    // Deletes the window's textures of ours (their framebuffers with them); the stand-in's picture
    // is lost, so the caller restores the window first where it matters.
    void DropWindowBuffers();
    // Before a draw: the program, the settling of deferred work and the attribute pointers. The
    // first vertex of the binding (the offset in whole vertices) in *first; false when the draw
    // cannot be made.
    bool PrepareDraw(uint32_t* first);

    GlSharedPtr shared_;
    const GlApi& gl_;
    GLuint vao_ = 0;

    // Vertex input.
    GLuint vertexBuffer_ = 0;
    uint64_t vertexBufferSerial_ = 0;  // what the cached set-up belongs to (see GlShared::nextSerial)
    uint32_t stride_ = 0, offset_ = 0;
    GLenum topology_ = GL_POINTS;
    uint64_t layoutSerial_ = 0;
    std::vector<GlInputLayout::Attribute> layout_;
    bool attributesDirty_ = true;
    uint32_t attributeBase_ = 0;
    uint32_t enabledAttributes_ = 0;
    GLuint indexBuffer_ = 0;
    uint64_t indexBufferSerial_ = 0, boundIndexSerial_ = 0;  // set, and bound on the vertex array

    // Shaders and texture units.
    uint64_t vs_ = 0, ps_ = 0;  // shader ids
    GLuint units_[kStages] = {};
    GLenum unitTargets_[kStages] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D,
                                    GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    GLenum activeUnit_ = GL_TEXTURE0;

    // The deferred copy (both null when none) and the colour targets last bound (texture names).
    GlTexture* copyTo_ = nullptr;
    GlTexture* copyFrom_ = nullptr;
    GLuint boundColour_[4] = {};
    GLenum boundTargets_[4] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    GLuint boundDepth_ = 0;
    GLenum boundDepthTarget_ = GL_TEXTURE_2D;
    bool depthLeftOut_ = false;  // the bound framebuffer lacks boundDepth_, whose storage waits
    struct DepthClear {
        GLuint name;
        GLenum target;
        bool clearDepth = false, clearStencil = false;  // what the clear writes
        float depth = 1;
        uint8_t stencil = 0;
    };
    std::vector<DepthClear> depthClears_;  // waiting clears of whole depth-stencil buffers

    // The state last set on GL.
    GpuBlendDesc blend_;
    float blendFactor_[4] = {};
    GpuDepthStencilDesc depth_;
    uint32_t stencilRef_ = 0;
    GpuRasterizerDesc raster_;
    GpuViewport viewport_;  // as last set (viewportSet_), in the layer's rows
    GpuRect scissor_;
    bool viewportSet_ = false, scissorSet_ = false;
    bool toWindow_ = false;

    // The textures the window is lent to (none: null); whether the window's colour buffer holds the
    // colour texture's pixels and its depth-stencil buffer the depth texture's (each is taken when
    // first written through the window; until then the texture's own storage holds them and the
    // window's are given up); whether the bound target is the lent pair (drawn through the window's
    // framebuffer).
    GlTexture* lentColour_ = nullptr;
    GlTexture* lentDepth_ = nullptr;
    bool colourHeld_ = false, depthHeld_ = false;
    bool lentBound_ = false;
    // The window's depth-stencil texture and stand-in colour texture (0: not made yet), of
    // windowBufferWidth_ x windowBufferHeight_; whether the stand-in holds the window's picture,
    // and the framebuffer of the two.
    GLuint windowDepth_ = 0, standInColour_ = 0;
    int32_t windowBufferWidth_ = 0, windowBufferHeight_ = 0;
    bool standIn_ = false;
    GLuint standInFbo_ = 0;
    // The lent texture was copied over the window: the window's picture is its own from then on,
    // and a draw into or clear of the texture first gives the texture its pixels back.
    bool windowCopied_ = false;
};
