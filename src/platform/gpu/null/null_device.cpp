// The null GPU device: makes every object without drawing anything, keeps buffer and texture bytes
// in memory, and records what it was asked (objects made and alive, maps, clears, presents and
// every draw with the vertices it read). A device loss can be made on purpose.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "core/large_block.h"
#include "core/memory_manager.h"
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

using BlockPtr = GpuByteBlock;

// `size` bytes from the memory manager, zero-filled only when asked: a block taken for a discarding
// map, a copy or bytes about to be written whole is not cleared first.
uint8_t* TakeBytes(size_t size, bool zero)
{
    void* p = MemoryManager_Alloc(std::max<size_t>(size, 1), __FILE__, __LINE__, zero);
    if (!p) throw std::bad_alloc();
    return static_cast<uint8_t*>(p);
}

BlockPtr NewBlock(size_t size, bool zero) { return BlockPtr(size, zero); }

// Asks the system to back the whole pages of `bytes` bytes at `at` now, in one call: a page first
// written costs a fault of its own otherwise. Where the system cannot, the pages come as written.
void MakeResident(void* at, size_t bytes)
{
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(at) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + bytes) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

// A buffer's bytes live in a block that recorded draws view (GpuRecordedBytes) rather than copy.
// A discarding map, which forgets the contents, moves the buffer to a block no draw views: an
// earlier block of its own whose draws have left the record, or a new one while the blocks set
// aside stay within the record's byte bound (`retired`, shared by the device's buffers).
class NullBuffer final : public Counted<GpuBuffer> {
public:
    NullBuffer(RecordPtr r, std::shared_ptr<size_t> retired, const GpuBufferDesc& d, const void* initial)
        : Counted(std::move(r)), desc_(d), size_(d.byteWidth), retired_(std::move(retired)), block_(NewBlock(size_, !initial))
    {
        if (initial) std::memcpy(block_.get(), initial, size_);
    }
    ~NullBuffer() override { *retired_ -= spare_.size() * size_; }
    const GpuBufferDesc& Desc() const override { return desc_; }
    uint8_t* Bytes() { return block_.get(); }
    size_t Size() const { return size_; }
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
        if (*retired_ + size_ > kGpuDrawRecordBytes) return false;
        if (spare_.size() >= kSpareBlocks) {
            *retired_ -= size_;
            spare_.erase(spare_.begin());
        }
        spare_.push_back(std::move(block_));
        *retired_ += size_;
        block_ = NewBlock(size_, false);
        return true;
    }
    // The block is copied, the copy kept: the bytes others view stay as they are.
    void Unshare()
    {
        BlockPtr copy = NewBlock(size_, false);
        std::memcpy(copy.get(), block_.get(), size_);
        block_ = std::move(copy);
    }

private:
    static constexpr size_t kSpareBlocks = 32;
    GpuBufferDesc desc_;
    size_t size_;
    std::shared_ptr<size_t> retired_;
    BlockPtr block_;
    std::vector<BlockPtr> spare_;  // earlier blocks, some still viewed by recorded draws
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

// A texture's bytes, taken when first needed. A large texture's are mapped from the system: with
// 2 MB pages when they are written whole at once or are no larger than a glyph cache page (written
// a cell at a time, a band of its rows would fault in one small page a row), else with small pages
// when they are written a band at a time, so that a band makes only its own pages resident.
class PixelStore {
public:
    PixelStore() = default;
    PixelStore(const PixelStore&) = delete;
    PixelStore& operator=(const PixelStore&) = delete;
    ~PixelStore()
    {
        if (adopted_) return;  // freed with the block it came in
        if (mapped_) LargeBlock_Unmap(data_, bytes_);
        else MemoryManager_Free(data_);
    }
    uint8_t* Data() const { return data_; }
    // `block` becomes the store's bytes, when there are none yet: the texture is made from a block
    // given to it, written whole already, with no block of its own to clear and copy into.
    bool Adopt(std::unique_ptr<uint8_t[]>& block)
    {
        if (data_ || !block) return false;
        adopted_ = std::move(block);
        data_ = adopted_.get();
        return true;
    }
    // The block of `bytes` bytes, taken now when there is none yet; `whole`: it is about to be
    // written whole.
    uint8_t* Take(size_t bytes, bool whole)
    {
        if (data_) return data_;
        bytes_ = bytes;
        mapped_ = bytes >= kMappedBytes;
        if (!mapped_) return data_ = TakeBytes(bytes, false);
        const bool large = whole || bytes <= kLargePagedBytes;
        data_ = static_cast<uint8_t*>(LargeBlock_Map(bytes, kLargeBlockAlign, large ? LargeBlockPages::kLarge : LargeBlockPages::kSmall));
        if (!data_) throw std::bad_alloc();
        return data_;
    }

private:
    static constexpr size_t kMappedBytes = 256 * 1024;
    static constexpr size_t kLargePagedBytes = size_t{4} << 20;
    uint8_t* data_ = nullptr;
    size_t bytes_ = 0;
    bool mapped_ = false;
    std::unique_ptr<uint8_t[]> adopted_;  // the given block the bytes live in, when they were given
};

// A texture's pixels, kept in bands of rows. A band holds one pixel value everywhere until its
// bytes are needed: a new or cleared texture, and a copy of one, cost nothing however large it is
// (the frame clears and copies frame-size targets that this device never draws into), and a
// texture written a small rectangle at a time (the glyph cache) writes out only the bands written
// to. An upload of one pixel value over whole bands keeps them as that value.
class NullTexture final : public Counted<GpuTexture2D> {
public:
    NullTexture(RecordPtr r, const GpuTexture2DDesc& d) : Counted(std::move(r)), desc_(d)
    {
        pixelSize_ = std::max<uint32_t>(Gpu_FormatSize(d.format), 1);
        rowBytes_ = static_cast<size_t>(d.width) * pixelSize_;
        bytes_ = rowBytes_ * static_cast<size_t>(d.height);
        bandRows_ = static_cast<int32_t>(std::clamp<size_t>(kBandBytes / std::max<size_t>(rowBytes_, 1), 1, static_cast<size_t>(d.height)));
        bands_.resize(static_cast<size_t>((d.height + bandRows_ - 1) / bandRows_));
    }
    const GpuTexture2DDesc& Desc() const override { return desc_; }
    uint32_t PixelSize() const { return pixelSize_; }
    size_t ByteSize() const { return bytes_; }
    int32_t Height() const { return desc_.height; }
    size_t RowBytes() const { return rowBytes_; }

    // Row y's bytes, or null while its band is one value (FillOf(y)).
    const uint8_t* ReadRow(int32_t y) const { return bands_[BandOf(y)].written ? Row(y) : nullptr; }
    // The value of row y's band while it holds no bytes (zero for pixels of another size than 4).
    const uint8_t* FillOf(int32_t y) const { return bands_[BandOf(y)].fill; }

    // Every byte from `rows` (mip level 0, rows top first, `pitch` bytes apart), written once: no
    // clearing pass before the copy.
    void Assign(const uint8_t* rows, size_t pitch)
    {
        uint8_t* to = store_.Take(bytes_, true);
        for (int32_t y = 0; y < desc_.height; ++y)
            std::memcpy(to + static_cast<size_t>(y) * rowBytes_, rows + static_cast<size_t>(y) * pitch, rowBytes_);
        for (Band& b : bands_) b.written = true;
    }
    // Every byte of mip level 0 from `level`, taking the block it offers where its rows are the
    // whole block, back to back (GpuSubresourceData::give), else copied (Assign).
    void AssignFrom(const GpuSubresourceData& level)
    {
        if (level.give && level.give->get() == level.data && level.rowPitch == rowBytes_ && store_.Adopt(*level.give)) {
            for (Band& b : bands_) b.written = true;
            return;
        }
        Assign(static_cast<const uint8_t*>(level.data), level.rowPitch);
    }
    // Every pixel becomes `pixel` (a texture of another pixel size becomes zero).
    void Fill(const uint8_t pixel[4])
    {
        for (Band& b : bands_) SetFill(b, pixel);
    }
    // The one value every pixel holds, when the texture is still kept as that value.
    const uint8_t* FillValue() const
    {
        for (const Band& b : bands_)
            if (b.written || std::memcmp(b.fill, bands_[0].fill, 4) != 0) return nullptr;
        return bands_[0].fill;
    }

    // Pixels x0..x1 of rows top..bottom from `data` (`pitch` bytes a row, its first row at top).
    void Write(int32_t x0, int32_t x1, int32_t top, int32_t bottom, const uint8_t* data, size_t pitch)
    {
        const size_t row = static_cast<size_t>(x1 - x0) * pixelSize_, at = static_cast<size_t>(x0) * pixelSize_;
        for (int32_t y = top; y < bottom;) {
            const size_t i = BandOf(y);
            const int32_t bandTop = static_cast<int32_t>(i) * bandRows_, bandEnd = std::min(bandTop + bandRows_, desc_.height);
            const int32_t end = std::min(bottom, bandEnd);
            Band& b = bands_[i];
            uint8_t value[4];
            if (!b.written && pixelSize_ == 4 && OneValue(data + static_cast<size_t>(y - top) * pitch, row, end - y, pitch, value)) {
                if (std::memcmp(value, b.fill, 4) == 0) {
                    y = end;  // nothing changes
                    continue;
                }
                if (row == rowBytes_ && y == bandTop && end == bandEnd) {
                    SetFill(b, value);
                    y = end;
                    continue;
                }
            }
            WriteOut(i, false);
            for (; y < end; ++y) std::memcpy(Row(y) + at, data + static_cast<size_t>(y - top) * pitch, row);
        }
    }

    // This texture becomes `from` (of the same shape: SameShape), with red and blue trading
    // places when `swap` is set.
    void CopyBands(const NullTexture& from, bool swap)
    {
        bool whole = true;
        for (const Band& b : from.bands_) whole = whole && b.written;
        for (size_t i = 0; i < bands_.size(); ++i) {
            const Band& s = from.bands_[i];
            Band& d = bands_[i];
            if (!s.written) {
                uint8_t pixel[4] = {s.fill[0], s.fill[1], s.fill[2], s.fill[3]};
                if (swap) std::swap(pixel[0], pixel[2]);
                SetFill(d, pixel);
                continue;
            }
            store_.Take(bytes_, whole);
            const int32_t top = static_cast<int32_t>(i) * bandRows_;
            const size_t count = static_cast<size_t>(std::min(bandRows_, desc_.height - top)) * rowBytes_;
            if (swap) SwapRedBlue(Row(top), from.Row(top), count / 4);
            else std::memcpy(Row(top), from.Row(top), count);
            d.written = true;
        }
    }
    bool SameShape(const NullTexture& other) const
    {
        return rowBytes_ == other.rowBytes_ && desc_.height == other.desc_.height && pixelSize_ == other.pixelSize_;
    }

private:
    struct Band {
        bool written = false;  // false: every pixel of the band is `fill`
        uint8_t fill[4] = {0, 0, 0, 0};
    };
    static constexpr size_t kBandBytes = 64 * 1024;

    size_t BandOf(int32_t y) const { return static_cast<size_t>(y / bandRows_); }
    uint8_t* Row(int32_t y) const { return store_.Data() + static_cast<size_t>(y) * rowBytes_; }

    void SetFill(Band& b, const uint8_t pixel[4])
    {
        static constexpr uint8_t kZero[4] = {0, 0, 0, 0};
        std::memcpy(b.fill, pixelSize_ == 4 ? pixel : kZero, 4);
        b.written = false;  // the bytes stay for the next time they are needed
    }
    // Band i with its bytes, its value written out first.
    void WriteOut(size_t i, bool whole)
    {
        Band& b = bands_[i];
        if (b.written) return;
        store_.Take(bytes_, whole);
        b.written = true;
        const int32_t top = static_cast<int32_t>(i) * bandRows_;
        const size_t count = static_cast<size_t>(std::min(bandRows_, desc_.height - top)) * rowBytes_;
        uint8_t* to = Row(top);
        if (pixelSize_ != 4 || (b.fill[0] | b.fill[1] | b.fill[2] | b.fill[3]) == 0) {
            std::memset(to, 0, count);
            return;
        }
        for (size_t k = 0; k < count; k += 4) std::memcpy(to + k, b.fill, 4);
    }
    // True, with the value, when `rows` rows of `row` bytes (`pitch` apart) hold one 4-byte pixel:
    // the first row is checked pixel by pixel, the others against it.
    static bool OneValue(const uint8_t* data, size_t row, int32_t rows, size_t pitch, uint8_t value[4])
    {
        if (row < 4) return false;
        std::memcpy(value, data, 4);
        for (size_t x = 4; x < row; x += 4)
            if (std::memcmp(data + x, value, 4) != 0) return false;
        for (int32_t y = 1; y < rows; ++y)
            if (std::memcmp(data + static_cast<size_t>(y) * pitch, data, row) != 0) return false;
        return true;
    }

    GpuTexture2DDesc desc_;
    uint32_t pixelSize_;
    size_t rowBytes_;
    size_t bytes_;  // of mip level 0
    int32_t bandRows_;
    std::vector<Band> bands_;  // new textures are zero
    PixelStore store_;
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
    void IASetIndexBuffer(GpuBuffer* buffer) override { indexBuffer_ = static_cast<NullBuffer*>(buffer); }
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
        const int32_t x0 = std::max(r.left, 0), x1 = std::min(r.right, t.Desc().width);
        const int32_t top = std::max(r.top, 0), bottom = std::min(r.bottom, t.Desc().height);
        if (x1 <= x0 || bottom <= top) return;
        const size_t ps = t.PixelSize();
        t.Write(x0, x1, top, bottom,
                static_cast<const uint8_t*>(data) + static_cast<size_t>(top - r.top) * rowPitch + static_cast<size_t>(x0 - r.left) * ps,
                rowPitch);
    }
    // The texture keeps the value band by band, as an upload of that one value over whole bands
    // would leave it: no bytes are taken or compared.
    bool FillTexture(GpuTexture2D& texture, uint32_t pixel) override
    {
        auto& t = static_cast<NullTexture&>(texture);
        if (t.PixelSize() != 4) return false;
        ++record_->textureUpdates;
        uint8_t bytes[4];
        std::memcpy(bytes, &pixel, 4);
        t.Fill(bytes);
        return true;
    }
    void ResolveSubresource(GpuTexture2D& destination, GpuTexture2D& source) override
    {
        auto& d = static_cast<NullTexture&>(destination);
        auto& s = static_cast<NullTexture&>(source);
        if (d.ByteSize() != s.ByteSize() || &d == &s) return;
        if (s.FillValue() && d.PixelSize() == s.PixelSize()) {
            d.Fill(s.FillValue());
        } else if (d.SameShape(s)) {
            d.CopyBands(s, false);
        } else {
            // Another shape of the same bytes: copied through one block of them all.
            std::vector<uint8_t> all;
            all.reserve(s.ByteSize());
            for (int32_t y = 0; y < s.Height(); ++y) {
                if (const uint8_t* row = s.ReadRow(y)) {
                    all.insert(all.end(), row, row + s.RowBytes());
                } else {
                    for (size_t x = 0; x < s.RowBytes(); ++x) all.push_back(s.PixelSize() == 4 ? s.FillOf(y)[x % 4] : 0);
                }
            }
            d.Assign(all.data(), d.RowBytes());
        }
    }
    void CopyTexture(GpuTexture2D& destination, GpuTexture2D& source) override
    {
        auto& d = static_cast<NullTexture&>(destination);
        auto& s = static_cast<NullTexture&>(source);
        ++record_->textureCopies;
        if (d.Desc().width != s.Desc().width || d.Desc().height != s.Desc().height || !Gpu_CanCopy(d.Desc().format, s.Desc().format) ||
            &d == &s || d.ByteSize() != s.ByteSize() || !d.SameShape(s))
            return;
        // The other channel order: red and blue trade places.
        d.CopyBands(s, d.Desc().format != s.Desc().format);
    }
    bool ReadTexture(GpuTexture2D& texture, const GpuRect& rect, void* out, uint32_t rowPitch) override
    {
        auto& t = static_cast<NullTexture&>(texture);
        if (rect.left < 0 || rect.top < 0 || rect.right > t.Desc().width || rect.bottom > t.Desc().height || rect.right <= rect.left)
            return false;
        const size_t ps = t.PixelSize(), row = static_cast<size_t>(rect.right - rect.left) * ps;
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            auto* to = static_cast<uint8_t*>(out) + static_cast<size_t>(y - rect.top) * rowPitch;
            if (const uint8_t* from = t.ReadRow(y)) {
                std::memcpy(to, from + static_cast<size_t>(rect.left) * ps, row);
                continue;
            }
            // A band of one value is read without writing out its bytes.
            const uint8_t* value = t.FillOf(y);
            for (size_t x = 0; x < row; ++x) to[x] = ps == 4 ? value[x % 4] : 0;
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
        // The draw views the buffer's bytes in place; they stay as they are while it is recorded.
        Record(vertexCount, startVertex, read && size > 0 ? GpuRecordedBytes(vertexBuffer_->Shared(), from, size) : GpuRecordedBytes());
    }
    // Recorded as the draw of the vertices the indices name, in index order (a copy of them).
    void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex, uint32_t vertexCount) override
    {
        GpuRecordedBytes vertices;
        const size_t indexEnd = (static_cast<size_t>(startIndex) + indexCount) * 2;
        if (vertexBuffer_ && indexBuffer_ && indexEnd <= indexBuffer_->Size() && indexCount > 0) {
            const int64_t first = static_cast<int64_t>(offset_ / std::max<uint32_t>(stride_, 1)) + baseVertex;
            const bool fits = stride_ > 0 && offset_ % stride_ == 0 && first >= 0 &&
                              (static_cast<size_t>(first) + vertexCount) * stride_ <= vertexBuffer_->Size();
            if (fits) {
                BlockPtr block = NewBlock(static_cast<size_t>(indexCount) * stride_, false);
                const uint8_t* v = vertexBuffer_->Bytes() + static_cast<size_t>(first) * stride_;
                const uint8_t* ib = indexBuffer_->Bytes() + static_cast<size_t>(startIndex) * 2;
                for (uint32_t i = 0; i < indexCount; ++i) {
                    uint16_t index = 0;
                    std::memcpy(&index, ib + 2 * i, 2);
                    if (index >= vertexCount) index = 0;
                    std::memcpy(block.get() + static_cast<size_t>(i) * stride_, v + static_cast<size_t>(index) * stride_, stride_);
                }
                vertices = GpuRecordedBytes(std::move(block), 0, static_cast<size_t>(indexCount) * stride_);
            }
        }
        Record(indexCount, 0, std::move(vertices));
    }
    void Flush() override {}

private:
    // The buffer's bytes are about to change under views of recorded draws: the views move to one
    // new block holding the bytes from the block's start to the end of the last byte they view
    // (the latest draws are searched first, which are the ones a buffer written every frame has);
    // when something else still holds the block, the buffer goes on with a copy of it.
    void Release(NullBuffer& b)
    {
        const uint8_t* block = b.Shared().get();
        const auto views = static_cast<size_t>(b.Shared().Holders() - 1);
        std::vector<GpuDrawRecord>& draws = record_->draws;
        size_t found = 0, end = 0;
        for (auto it = draws.rbegin(); it != draws.rend() && found < views; ++it) {
            if (it->vertices.Block() != block) continue;
            ++found;
            end = std::max(end, static_cast<size_t>(it->vertices.end() - block));
        }
        if (found > 0) {
            BlockPtr kept = NewBlock(end, false);
            std::memcpy(kept.get(), block, end);
            for (auto it = draws.rbegin(); it != draws.rend() && found > 0; ++it) {
                if (it->vertices.Block() != block) continue;
                --found;
                const GpuRecordedBytes& v = it->vertices;
                it->vertices = GpuRecordedBytes(kept, static_cast<size_t>(v.begin() - block), v.size());
            }
        }
        if (b.Viewed()) b.Unshare();
    }

    void Record(uint32_t vertexCount, uint32_t startVertex, GpuRecordedBytes vertices)
    {
        // A bounded record: the older half goes once it is full, so that a long run does not keep
        // every vertex it ever drew.
        const size_t size = vertices.size();
        std::vector<GpuDrawRecord>& draws = record_->draws;
        if (draws.size() >= kGpuDrawRecordLimit || recordedBytes_ + size > kGpuDrawRecordBytes) {
            const auto drop = static_cast<std::ptrdiff_t>((draws.size() + 1) / 2);
            for (auto it = draws.begin(); it != draws.begin() + drop; ++it) recordedBytes_ -= it->vertices.size();
            draws.erase(draws.begin(), draws.begin() + drop);
            record_->drawsDropped += drop;
        }
        draws.emplace_back(
            GpuDrawRecord{topology_, vertexCount, startVertex, stride_, offset_, texture0_, vs_, ps_, blend_, std::move(vertices)});
        recordedBytes_ += size;
    }

    RecordPtr record_;
    size_t recordedBytes_ = 0;  // the vertex bytes of the draws in the record
    NullBuffer* vertexBuffer_ = nullptr;
    NullBuffer* indexBuffer_ = nullptr;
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
    NullDevice() : record_(std::make_shared<GpuCallRecord>()), context_(record_)
    {
        // The record's whole room at once: no growth, with its copies of every draw, while it fills;
        // its pages are made resident in one go rather than faulted in a draw at a time.
        record_->draws.reserve(kGpuDrawRecordLimit);
        MakeResident(record_->draws.data(), record_->draws.capacity() * sizeof(GpuDrawRecord));
    }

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
        if (initial && initial[0].data) t->AssignFrom(initial[0]);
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
