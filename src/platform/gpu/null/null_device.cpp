// The null GPU device: makes every object without drawing anything, keeps buffer and texture bytes
// in memory, and records what it was asked (objects made and alive, maps, clears, presents and
// every draw with the vertices it read). A device loss can be made on purpose.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/gpu/backend.h"
#include "platform/gpu/emulated_display.h"

namespace {

using RecordPtr = std::shared_ptr<GpuCallRecord>;

// Every object counts itself alive in its device's record until it is destroyed.
template <typename Base>
class Counted : public Base {
public:
    explicit Counted(RecordPtr record) : record_(std::move(record)) { ++record_->liveObjects; }
    ~Counted() override { --record_->liveObjects; }

protected:
    RecordPtr record_;
};

using Block = std::vector<uint8_t>;
using BlockPtr = GpuByteBlock;

// A buffer's bytes live in a block that recorded draws view (GpuRecordedBytes) rather than copy.
// A discarding map, which forgets the contents, moves the buffer to a block no draw views: an
// earlier block of its own whose draws have left the record, or a new one while the blocks set
// aside stay within the record's byte bound (`retired`, shared by the device's buffers).
class NullBuffer final : public Counted<GpuBuffer> {
public:
    NullBuffer(RecordPtr r, std::shared_ptr<size_t> retired, const GpuBufferDesc& d, const void* initial)
        : Counted(std::move(r)), desc_(d), retired_(std::move(retired)), block_(Block(d.byteWidth))
    {
        if (initial) std::memcpy(block_->data(), initial, d.byteWidth);
    }
    ~NullBuffer() override
    {
        for (const BlockPtr& b : spare_) *retired_ -= b->size();
    }
    const GpuBufferDesc& Desc() const override { return desc_; }
    uint8_t* Bytes() { return block_->data(); }
    size_t Size() const { return block_->size(); }
    const BlockPtr& Shared() const { return block_; }
    // True while something besides the buffer holds its block (a recorded draw's view).
    bool Viewed() const { return block_.Holders() > 1; }
    // For a discarding map: a block no draw views; false when none can be had within the bound.
    bool Renew()
    {
        if (!Viewed()) return true;
        for (BlockPtr& b : spare_) {
            if (b.Holders() == 1) {
                std::swap(b, block_);
                return true;
            }
        }
        const size_t size = block_->size();
        if (*retired_ + size > kGpuDrawRecordBytes) return false;
        if (spare_.size() >= kSpareBlocks) {
            *retired_ -= spare_.front()->size();
            spare_.erase(spare_.begin());
        }
        spare_.push_back(std::move(block_));
        *retired_ += size;
        block_ = BlockPtr(Block(size));
        return true;
    }
    // The block is copied, the copy kept: the bytes others view stay as they are.
    void Unshare() { block_ = BlockPtr(*block_.get()); }

private:
    static constexpr size_t kSpareBlocks = 32;
    GpuBufferDesc desc_;
    std::shared_ptr<size_t> retired_;
    BlockPtr block_;
    std::vector<BlockPtr> spare_;  // earlier blocks, some still viewed by recorded draws
};

// A texture's pixels. A new texture and a cleared one hold one pixel value everywhere, and are kept
// as that value alone until their bytes are needed: a clear, and a copy of such a texture, then
// cost nothing however large the texture is (the frame clears and copies frame-size targets
// that this device never draws into).
class NullTexture final : public Counted<GpuTexture2D> {
public:
    NullTexture(RecordPtr r, const GpuTexture2DDesc& d) : Counted(std::move(r)), desc_(d)
    {
        pixelSize_ = std::max<uint32_t>(Gpu_FormatSize(d.format), 1);
        bytes_ = static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * pixelSize_;
    }
    const GpuTexture2DDesc& Desc() const override { return desc_; }
    uint32_t PixelSize() const { return pixelSize_; }
    size_t ByteSize() const { return bytes_; }
    // Every byte, the filled value written out first.
    std::vector<uint8_t>& Pixels()
    {
        if (filled_) {
            filled_ = false;
            const bool zero = (fill_[0] | fill_[1] | fill_[2] | fill_[3]) == 0;
            if (pixelSize_ == 4 && !zero) FillWords(pixels_, bytes_, fill_);
            else pixels_.assign(bytes_, 0);
        }
        return pixels_;
    }
    // Every byte from `rows` (mip level 0, rows top first, `pitch` bytes apart), written once: no
    // clearing pass before the copy.
    void Assign(const uint8_t* rows, size_t pitch)
    {
        filled_ = false;
        const size_t row = static_cast<size_t>(desc_.width) * pixelSize_;
        if (pitch == row) {
            pixels_.assign(rows, rows + bytes_);
            return;
        }
        pixels_.clear();
        pixels_.reserve(bytes_);
        for (int32_t y = 0; y < desc_.height; ++y, rows += pitch) pixels_.insert(pixels_.end(), rows, rows + row);
    }
    // Every pixel becomes `pixel` (a texture of another pixel size becomes zero).
    void Fill(const uint8_t pixel[4])
    {
        filled_ = true;
        std::memcpy(fill_, pixel, 4);
        pixels_.clear();  // the storage stays for the next time the bytes are needed
    }
    // The one value every pixel holds, when the texture is still kept as that value.
    const uint8_t* FillValue() const { return filled_ ? fill_ : nullptr; }

private:
    // The pixel repeated over `total` bytes, appended a run at a time: every byte is written once,
    // with no clearing pass before it.
    static void FillWords(std::vector<uint8_t>& to, size_t total, const uint8_t pixel[4])
    {
        uint8_t run[4096];
        for (size_t i = 0; i < sizeof run; i += 4) std::memcpy(run + i, pixel, 4);
        to.clear();
        to.reserve(total);
        while (to.size() < total) to.insert(to.end(), run, run + std::min(sizeof run, total - to.size()));
    }

    GpuTexture2DDesc desc_;
    uint32_t pixelSize_;
    size_t bytes_;                 // of mip level 0, rows top first
    bool filled_ = true;           // new textures are zero
    uint8_t fill_[4] = {0, 0, 0, 0};
    std::vector<uint8_t> pixels_;  // empty while filled
};

template <typename Base>
class NullView final : public Counted<Base> {
public:
    NullView(RecordPtr r, NullTexture* texture) : Counted<Base>(std::move(r)), texture(texture) {}
    NullTexture* texture;
};
using NullSrv = NullView<GpuShaderResourceView>;
using NullRtv = NullView<GpuRenderTargetView>;
using NullDsv = NullView<GpuDepthStencilView>;

template <typename Base>
class NullObject final : public Counted<Base> {
public:
    using Counted<Base>::Counted;
};

// Copies `pixels` 4-byte pixels with red and blue trading places. The two blocks never overlap,
// which lets the loop run over whole vectors.
void SwapRedBlue(uint8_t* __restrict to, const uint8_t* __restrict from, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, to += 4, from += 4) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = from[3];
    }
}

class NullContext final : public GpuContext {
public:
    explicit NullContext(RecordPtr record) : record_(std::move(record)) {}

    void IASetVertexBuffer(GpuBuffer* buffer, uint32_t stride, uint32_t offset) override
    {
        vertexBuffer_ = static_cast<NullBuffer*>(buffer);
        stride_ = stride;
        offset_ = offset;
    }
    void IASetPrimitiveTopology(GpuTopology topology) override { topology_ = topology; }
    void IASetInputLayout(GpuInputLayout*) override {}
    void VSSetShader(GpuVertexShader* shader) override { vs_ = shader; }
    void PSSetShader(GpuPixelShader* shader) override { ps_ = shader; }
    void VSSetConstantBuffer(uint32_t, GpuBuffer*) override {}
    void PSSetConstantBuffer(uint32_t, GpuBuffer*) override {}
    void PSSetShaderResource(uint32_t stage, GpuShaderResourceView* view) override
    {
        if (stage == 0) texture0_ = view;
    }
    void PSSetSamplers(uint32_t, uint32_t, GpuSamplerState* const*) override {}
    void OMSetBlendState(GpuBlendState* state, const float*, uint32_t) override { blend_ = state; }
    void OMSetDepthStencilState(GpuDepthStencilState*, uint32_t) override {}
    void RSSetState(GpuRasterizerState*) override {}
    void RSSetViewport(const GpuViewport&) override {}
    void RSSetScissorRect(const GpuRect&) override {}
    void OMSetRenderTargets(uint32_t, GpuRenderTargetView* const*, GpuDepthStencilView*) override { ++record_->renderTargetBinds; }

    void ClearRenderTargetView(GpuRenderTargetView* view, const float rgba[4]) override
    {
        ++record_->colourClears;
        auto* rtv = static_cast<NullRtv*>(view);
        if (!rtv || !rtv->texture || rtv->texture->PixelSize() != 4) return;
        uint8_t c[4];
        for (int i = 0; i < 4; ++i) c[i] = static_cast<uint8_t>(std::clamp(rgba[i], 0.0f, 1.0f) * 255.0f + 0.5f);
        if (rtv->texture->Desc().format == GpuFormat::kB8G8R8A8Unorm) std::swap(c[0], c[2]);
        rtv->texture->Fill(c);
    }
    void ClearDepthStencilView(GpuDepthStencilView*, bool, bool, float, uint8_t) override { ++record_->depthClears; }

    uint32_t Map(GpuBuffer& buffer, GpuMap kind, void** data) override
    {
        auto& b = static_cast<NullBuffer&>(buffer);
        ++record_->maps;
        if (kind == GpuMap::kWriteDiscard) {
            ++record_->discardMaps;
            if (!b.Renew()) Release(b);
        }
        *data = b.Bytes();
        return GPU_OK;
    }
    void Unmap(GpuBuffer&) override {}
    void UpdateBuffer(GpuBuffer& buffer, uint32_t offset, const void* data, uint32_t size) override
    {
        auto& b = static_cast<NullBuffer&>(buffer);
        if (buffer.Desc().bindFlags & GPU_BIND_CONSTANT_BUFFER) ++record_->constantBufferUpdates;
        ++record_->bufferUpdates;
        if (offset > b.Size()) return;
        if (b.Viewed()) Release(b);
        std::memcpy(b.Bytes() + offset, data, std::min<size_t>(size, b.Size() - offset));
    }
    void UpdateTexture(GpuTexture2D& texture, int32_t mipLevel, const GpuRect* rect, const void* data, uint32_t rowPitch) override
    {
        ++record_->textureUpdates;
        auto& t = static_cast<NullTexture&>(texture);
        if (mipLevel != 0) return;
        const GpuRect r = rect ? *rect : GpuRect{0, 0, t.Desc().width, t.Desc().height};
        const size_t ps = t.PixelSize(), width = static_cast<size_t>(t.Desc().width);
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, t.Desc().height); ++y) {
            const int32_t x0 = std::max(r.left, 0), x1 = std::min(r.right, t.Desc().width);
            if (x1 <= x0) break;
            std::memcpy(
                &t.Pixels()[(static_cast<size_t>(y) * width + static_cast<size_t>(x0)) * ps],
                static_cast<const uint8_t*>(data) + static_cast<size_t>(y - r.top) * rowPitch + static_cast<size_t>(x0 - r.left) * ps,
                static_cast<size_t>(x1 - x0) * ps);
        }
    }
    void ResolveSubresource(GpuTexture2D& destination, GpuTexture2D& source) override
    {
        auto& d = static_cast<NullTexture&>(destination);
        auto& s = static_cast<NullTexture&>(source);
        if (d.ByteSize() != s.ByteSize()) return;
        if (s.FillValue() && d.PixelSize() == s.PixelSize()) d.Fill(s.FillValue());
        else d.Pixels() = s.Pixels();
    }
    void CopyTexture(GpuTexture2D& destination, GpuTexture2D& source) override
    {
        auto& d = static_cast<NullTexture&>(destination);
        auto& s = static_cast<NullTexture&>(source);
        ++record_->textureCopies;
        if (d.Desc().width != s.Desc().width || d.Desc().height != s.Desc().height || !Gpu_CanCopy(d.Desc().format, s.Desc().format) ||
            &d == &s || d.ByteSize() != s.ByteSize())
            return;
        const bool sameFormat = d.Desc().format == s.Desc().format;
        if (const uint8_t* value = s.FillValue(); value && d.PixelSize() == s.PixelSize()) {
            uint8_t pixel[4] = {value[0], value[1], value[2], value[3]};
            if (!sameFormat) std::swap(pixel[0], pixel[2]);
            d.Fill(pixel);
            return;
        }
        std::vector<uint8_t>& to = d.Pixels();
        const std::vector<uint8_t>& from = s.Pixels();
        if (sameFormat) {
            std::memcpy(to.data(), from.data(), to.size());
            return;
        }
        // The other channel order: red and blue trade places, a whole pixel word at a time.
        SwapRedBlue(to.data(), from.data(), to.size() / 4);
    }
    bool ReadTexture(GpuTexture2D& texture, const GpuRect& rect, void* out, uint32_t rowPitch) override
    {
        auto& t = static_cast<NullTexture&>(texture);
        if (rect.left < 0 || rect.top < 0 || rect.right > t.Desc().width || rect.bottom > t.Desc().height || rect.right <= rect.left)
            return false;
        const size_t ps = t.PixelSize(), row = static_cast<size_t>(rect.right - rect.left) * ps;
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            auto* to = static_cast<uint8_t*>(out) + static_cast<size_t>(y - rect.top) * rowPitch;
            if (const uint8_t* value = t.FillValue()) {
                // A filled texture is read without writing out all its bytes.
                for (size_t x = 0; x < row; ++x) to[x] = ps == 4 ? value[x % 4] : 0;
                continue;
            }
            std::memcpy(to, &t.Pixels()[(static_cast<size_t>(y) * static_cast<size_t>(t.Desc().width) + static_cast<size_t>(rect.left)) * ps],
                        row);
        }
        return true;
    }

    void Draw(uint32_t vertexCount, uint32_t startVertex) override
    {
        size_t from = 0, size = 0;
        bool read = false;
        if (vertexBuffer_) {
            from = offset_ + static_cast<size_t>(startVertex) * stride_;
            size = static_cast<size_t>(vertexCount) * stride_;
            read = from <= vertexBuffer_->Size() && size <= vertexBuffer_->Size() - from;
            if (!read) size = 0;
        }
        // A bounded record: the older half goes once it is full, so that a long run does not keep
        // every vertex it ever drew.
        std::vector<GpuDrawRecord>& draws = record_->draws;
        if (draws.size() >= kGpuDrawRecordLimit || recordedBytes_ + size > kGpuDrawRecordBytes) {
            const auto drop = static_cast<std::ptrdiff_t>((draws.size() + 1) / 2);
            for (auto it = draws.begin(); it != draws.begin() + drop; ++it) recordedBytes_ -= it->vertices.size();
            draws.erase(draws.begin(), draws.begin() + drop);
            record_->drawsDropped += drop;
        }
        GpuDrawRecord& d =
            draws.emplace_back(GpuDrawRecord{topology_, vertexCount, startVertex, stride_, offset_, texture0_, vs_, ps_, blend_, {}});
        // The draw views the buffer's bytes in place; they stay as they are while it is recorded.
        if (read && size > 0) d.vertices = GpuRecordedBytes(vertexBuffer_->Shared(), from, size);
        recordedBytes_ += size;
    }
    void Flush() override {}

private:
    // The buffer's bytes are about to change under views of recorded draws: the views take copies
    // of what they view (the latest draws first, which are the ones a buffer written every frame
    // has); when something else still holds the block, the buffer goes on with a copy of it.
    void Release(NullBuffer& b)
    {
        const Block* block = b.Shared().get();
        std::vector<GpuDrawRecord>& draws = record_->draws;
        for (auto it = draws.rbegin(); it != draws.rend() && b.Viewed(); ++it) {
            if (it->vertices.Block() != block) continue;
            const GpuRecordedBytes& v = it->vertices;
            it->vertices = GpuRecordedBytes(BlockPtr(Block(v.begin(), v.end())), 0, v.size());
        }
        if (b.Viewed()) b.Unshare();
    }

    RecordPtr record_;
    size_t recordedBytes_ = 0;  // the vertex bytes of the draws in the record
    NullBuffer* vertexBuffer_ = nullptr;
    uint32_t stride_ = 0, offset_ = 0;
    GpuTopology topology_ = GpuTopology::kPointList;
    const GpuObject* texture0_ = nullptr;
    const GpuObject* vs_ = nullptr;
    const GpuObject* ps_ = nullptr;
    const GpuObject* blend_ = nullptr;
};

class NullSwapChain final : public GpuSwapChain {
public:
    NullSwapChain(RecordPtr record, std::shared_ptr<const bool> lost, const GpuSwapChainDesc& d)
        : record_(std::move(record)), lost_(std::move(lost))
    {
        Make(d.width, d.height, d.format);
    }
    GpuTexture2D* GetBuffer() override { return buffer_.get(); }
    uint32_t ResizeBuffers(int32_t, int32_t width, int32_t height, GpuFormat format) override
    {
        if (*lost_) return GPU_E_DEVICE_REMOVED;
        Make(width, height, format);
        return GPU_OK;
    }
    uint32_t SetFullscreenState(bool) override { return GPU_OK; }
    uint32_t Present(uint32_t) override
    {
        ++record_->presents;
        return *lost_ ? GPU_E_DEVICE_REMOVED : GPU_OK;
    }
    uint32_t PresentTexture(GpuTexture2D&, uint32_t interval) override { return Present(interval); }
    uint32_t WaitForVerticalBlank() override
    {
        ++record_->vblankWaits;
        return display_.WaitForVerticalBlank();
    }
    bool VerticalBlankWaitSleeps() override { return true; }
    double RefreshRate() override { return EmulatedDisplay::RefreshRate(); }
    int32_t DisplayIndex() override { return 0; }
    void DesktopSize(int32_t* width, int32_t* height) override { EmulatedDisplay::DesktopSize(width, height); }

private:
    void Make(int32_t width, int32_t height, GpuFormat format)
    {
        GpuTexture2DDesc d;
        d.width = std::max(width, 1);
        d.height = std::max(height, 1);
        d.format = format;
        d.bindFlags = GPU_BIND_RENDER_TARGET;
        buffer_ = std::make_unique<NullTexture>(record_, d);
    }

    RecordPtr record_;
    std::shared_ptr<const bool> lost_;  // the device's loss flag, shared so the chain may outlive it
    std::unique_ptr<NullTexture> buffer_;
    EmulatedDisplay display_;
};

class NullDevice final : public GpuDevice {
public:
    NullDevice() : record_(std::make_shared<GpuCallRecord>()), context_(record_) {}

    GpuBackendKind Kind() const override { return GpuBackendKind::kNull; }
    GpuDriverType DriverType() const override { return GpuDriverType::kHardware; }
    int32_t FeatureLevel() const override { return 0xB000; }
    std::string Description() const override { return "null device"; }
    GpuContext& Context() override { return context_; }

    uint32_t CreateSwapChain(const GpuSwapChainDesc& desc, GpuPtr<GpuSwapChain>* out) override
    {
        *out = std::make_unique<NullSwapChain>(record_, lost_, desc);
        return GPU_OK;
    }
    uint32_t CreateBuffer(const GpuBufferDesc& desc, const void* initial, GpuPtr<GpuBuffer>* out) override
    {
        if (desc.byteWidth == 0) return GPU_E_INVALIDARG;
        ++record_->buffersMade;
        *out = std::make_unique<NullBuffer>(record_, retired_, desc, initial);
        return GPU_OK;
    }
    uint32_t CreateTexture2D(const GpuTexture2DDesc& desc, const GpuSubresourceData* initial, GpuPtr<GpuTexture2D>* out) override
    {
        if (desc.width <= 0 || desc.height <= 0 || desc.width > 16384 || desc.height > 16384 || desc.mipLevels < 1) return GPU_E_INVALIDARG;
        ++record_->texturesMade;
        auto t = std::make_unique<NullTexture>(record_, desc);
        if (initial && initial[0].data) t->Assign(static_cast<const uint8_t*>(initial[0].data), initial[0].rowPitch);
        *out = std::move(t);
        return GPU_OK;
    }
    uint32_t CreateShaderResourceView(GpuTexture2D& texture, GpuPtr<GpuShaderResourceView>* out) override
    {
        *out = std::make_unique<NullSrv>(record_, static_cast<NullTexture*>(&texture));
        return GPU_OK;
    }
    uint32_t CreateRenderTargetView(GpuTexture2D& texture, GpuPtr<GpuRenderTargetView>* out) override
    {
        *out = std::make_unique<NullRtv>(record_, static_cast<NullTexture*>(&texture));
        return GPU_OK;
    }
    uint32_t CreateDepthStencilView(GpuTexture2D& texture, GpuPtr<GpuDepthStencilView>* out) override
    {
        *out = std::make_unique<NullDsv>(record_, static_cast<NullTexture*>(&texture));
        return GPU_OK;
    }
    uint32_t CreateBlendState(const GpuBlendDesc& desc, GpuPtr<GpuBlendState>* out) override
    {
        return MakeState(record_->blendStatesMade, record_->lastBlend, desc, out);
    }
    uint32_t CreateDepthStencilState(const GpuDepthStencilDesc& desc, GpuPtr<GpuDepthStencilState>* out) override
    {
        return MakeState(record_->depthStencilStatesMade, record_->lastDepthStencil, desc, out);
    }
    uint32_t CreateRasterizerState(const GpuRasterizerDesc& desc, GpuPtr<GpuRasterizerState>* out) override
    {
        return MakeState(record_->rasterizerStatesMade, record_->lastRasterizer, desc, out);
    }
    uint32_t CreateSamplerState(const GpuSamplerDesc& desc, GpuPtr<GpuSamplerState>* out) override
    {
        return MakeState(record_->samplerStatesMade, record_->lastSampler, desc, out);
    }
    uint32_t CreateVertexShader(const std::string& code, GpuPtr<GpuVertexShader>* out, std::string* log) override
    {
        return MakeShader(code, out, log);
    }
    uint32_t CreatePixelShader(const std::string& code, GpuPtr<GpuPixelShader>* out, std::string* log) override
    {
        return MakeShader(code, out, log);
    }
    uint32_t CreateInputLayout(const GpuInputElement*, uint32_t count, const GpuVertexShader&, GpuPtr<GpuInputLayout>* out) override
    {
        if (count == 0) return GPU_E_INVALIDARG;
        ++record_->inputLayoutsMade;
        *out = std::make_unique<NullObject<GpuInputLayout>>(record_);
        return GPU_OK;
    }

    uint32_t CheckFormatSupport(GpuFormat format) override
    {
        if (format == GpuFormat::kD24UnormS8Uint) return GPU_FORMAT_SUPPORT_TEXTURE2D | GPU_FORMAT_SUPPORT_DEPTH_STENCIL;
        if (Gpu_FormatSize(format) == 0) return 0;
        return GPU_FORMAT_SUPPORT_TEXTURE2D | GPU_FORMAT_SUPPORT_SHADER_SAMPLE | GPU_FORMAT_SUPPORT_RENDER_TARGET |
               GPU_FORMAT_SUPPORT_BLENDABLE;
    }
    uint32_t CheckMultisampleQualityLevels(GpuFormat, uint32_t sampleCount) override { return sampleCount <= 8 ? 1 : 0; }
    uint32_t GetDeviceRemovedReason() override { return *lost_ ? GPU_E_DEVICE_REMOVED : GPU_OK; }

    std::shared_ptr<const GpuCallRecord> Record() const override { return record_; }
    void InjectDeviceLoss() override { *lost_ = true; }

private:
    // A state object: counted, and its description kept as the last of its kind.
    template <typename Desc, typename T>
    uint32_t MakeState(int64_t& made, Desc& last, const Desc& desc, GpuPtr<T>* out)
    {
        ++made;
        last = desc;
        *out = std::make_unique<NullObject<T>>(record_);
        return GPU_OK;
    }

    template <typename T>
    uint32_t MakeShader(const std::string& code, GpuPtr<T>* out, std::string* log)
    {
        if (code.empty()) {
            if (log) *log = "empty shader code";
            return GPU_E_FAIL;
        }
        ++record_->shadersMade;
        *out = std::make_unique<NullObject<T>>(record_);
        return GPU_OK;
    }

    RecordPtr record_;
    NullContext context_;
    std::shared_ptr<bool> lost_ = std::make_shared<bool>(false);
    std::shared_ptr<size_t> retired_ = std::make_shared<size_t>(0);  // bytes of the buffers' blocks set aside
};

}  // namespace

std::unique_ptr<GpuDevice> GpuBackend_CreateNull() { return std::make_unique<NullDevice>(); }
