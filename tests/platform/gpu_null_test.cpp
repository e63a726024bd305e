// The null GPU device keeps real pixels: a colour clear fills every pixel of the target, whatever
// its size, in the byte order of its format; copies and partial updates of cleared textures read
// back as if every pixel had been written, however many bands of rows the texture spans. Its
// record of draws stays bounded on a long run, and each recorded draw keeps the vertices it read
// while the buffer is discarded and written again. A texture made from a block offered to it keeps
// that block rather than a copy where it can.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gpu/gpu.h"

namespace gpu_null_test {

GpuPtr<GpuTexture2D> MakeTexture(GpuDevice& device, int32_t width, int32_t height, GpuFormat format)
{
    GpuTexture2DDesc d;
    d.width = width;
    d.height = height;
    d.format = format;
    d.bindFlags = GPU_BIND_RENDER_TARGET;
    GpuPtr<GpuTexture2D> texture;
    EXPECT_EQ(device.CreateTexture2D(d, nullptr, &texture), GPU_OK);
    return texture;
}

std::vector<uint32_t> ReadAll(GpuDevice& device, GpuTexture2D& texture)
{
    const int32_t w = texture.Desc().width, h = texture.Desc().height;
    std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    EXPECT_TRUE(device.Context().ReadTexture(texture, GpuRect{0, 0, w, h}, px.data(), static_cast<uint32_t>(w) * 4));
    return px;
}

TEST(GpuNull, AColourClearFillsEveryPixelInTheFormatsOrder)
{
    std::unique_ptr<GpuDevice> device = Gpu_CreateDevice(GpuDeviceParams{}, nullptr);
    ASSERT_TRUE(device);
    struct Case {
        int32_t width, height;
        GpuFormat format;
        uint32_t expected;  // the first pixel's bytes read as a little-endian word
    };
    // 0.25, 0.5, 0.75, 1.0 -> 64, 128, 191, 255 (rounded to nearest).
    const Case cases[] = {
        {1, 1, GpuFormat::kR8G8B8A8Unorm, 0xFFBF8040},      // one pixel
        {3, 5, GpuFormat::kR8G8B8A8Unorm, 0xFFBF8040},      // an odd count: the last copy is partial
        {640, 480, GpuFormat::kB8G8R8A8Unorm, 0xFF4080BF},  // a frame-size target, red and blue swapped
    };
    const float rgba[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        GpuTexture2DDesc d;
        d.width = c.width;
        d.height = c.height;
        d.format = c.format;
        d.bindFlags = GPU_BIND_RENDER_TARGET;
        GpuPtr<GpuTexture2D> target;
        GpuPtr<GpuRenderTargetView> rtv;
        ASSERT_EQ(device->CreateTexture2D(d, nullptr, &target), GPU_OK);
        ASSERT_EQ(device->CreateRenderTargetView(*target, &rtv), GPU_OK);
        device->Context().ClearRenderTargetView(rtv.get(), rgba);
        std::vector<uint32_t> px(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), 0);
        ASSERT_TRUE(
            device->Context().ReadTexture(*target, GpuRect{0, 0, c.width, c.height}, px.data(), static_cast<uint32_t>(c.width) * 4));
        size_t wrong = 0;
        for (uint32_t p : px) wrong += p != c.expected;
        EXPECT_EQ(wrong, 0u) << "first pixel " << std::hex << px[0] << ", last " << px.back();
    }
}

TEST(GpuNull, CopiesAndUpdatesOfClearedTexturesReadBackPixelForPixel)
{
    std::unique_ptr<GpuDevice> device = Gpu_CreateDevice(GpuDeviceParams{}, nullptr);
    ASSERT_TRUE(device);
    GpuContext& ctx = device->Context();
    GpuPtr<GpuTexture2D> source = MakeTexture(*device, 4, 3, GpuFormat::kR8G8B8A8Unorm);
    GpuPtr<GpuTexture2D> same = MakeTexture(*device, 4, 3, GpuFormat::kR8G8B8A8Unorm);
    GpuPtr<GpuTexture2D> swapped = MakeTexture(*device, 4, 3, GpuFormat::kB8G8R8A8Unorm);
    EXPECT_EQ(ReadAll(*device, *source), std::vector<uint32_t>(12, 0)) << "a new texture reads zero";

    GpuPtr<GpuRenderTargetView> rtv;
    ASSERT_EQ(device->CreateRenderTargetView(*source, &rtv), GPU_OK);
    const float rgba[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ctx.ClearRenderTargetView(rtv.get(), rgba);
    ctx.CopyTexture(*same, *source);
    ctx.CopyTexture(*swapped, *source);
    EXPECT_EQ(ReadAll(*device, *same), std::vector<uint32_t>(12, 0xFFBF8040u));
    EXPECT_EQ(ReadAll(*device, *swapped), std::vector<uint32_t>(12, 0xFF4080BFu)) << "red and blue trade places";

    // One pixel written into the cleared texture: the others keep the clear colour, and a copy
    // carries both.
    const uint32_t white = 0xFFFFFFFFu;
    const GpuRect one{1, 2, 2, 3};
    ctx.UpdateTexture(*source, 0, &one, &white, 4);
    ctx.CopyTexture(*same, *source);
    std::vector<uint32_t> expected(12, 0xFFBF8040u);
    expected[2 * 4 + 1] = white;
    EXPECT_EQ(ReadAll(*device, *source), expected);
    EXPECT_EQ(ReadAll(*device, *same), expected);

    // Cleared again, the written pixel is gone too.
    ctx.ClearRenderTargetView(rtv.get(), rgba);
    EXPECT_EQ(ReadAll(*device, *source), std::vector<uint32_t>(12, 0xFFBF8040u));
}

// A texture of many bands of rows: a one-value upload over whole bands, rectangles across band
// edges, and copies (same order and swapped) of a texture partly kept as one value.
TEST(GpuNull, LargeTexturesWrittenInPiecesReadBackPixelForPixel)
{
    std::unique_ptr<GpuDevice> device = Gpu_CreateDevice(GpuDeviceParams{}, nullptr);
    ASSERT_TRUE(device);
    GpuContext& ctx = device->Context();
    constexpr int32_t w = 300, h = 500;
    GpuPtr<GpuTexture2D> texture = MakeTexture(*device, w, h, GpuFormat::kR8G8B8A8Unorm);
    GpuPtr<GpuTexture2D> same = MakeTexture(*device, w, h, GpuFormat::kR8G8B8A8Unorm);
    GpuPtr<GpuTexture2D> swapped = MakeTexture(*device, w, h, GpuFormat::kB8G8R8A8Unorm);
    std::vector<uint32_t> expected(static_cast<size_t>(w) * h, 0);
    const auto update = [&](GpuRect r, const std::vector<uint32_t>& px) {
        const int32_t rw = r.right - r.left;
        ctx.UpdateTexture(*texture, 0, &r, px.data(), static_cast<uint32_t>(rw) * 4);
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                expected[static_cast<size_t>(y) * w + x] = px[static_cast<size_t>(y - r.top) * rw + (x - r.left)];
    };
    // One value over every row in slabs of 64 (as a texture made without pixels is filled), then
    // the same value again over part of it (nothing changes), then a rectangle of distinct pixels
    // and one of a single other value, each crossing band edges.
    for (int32_t top = 0; top < h; top += 64)
        update({0, top, w, std::min(top + 64, h)}, std::vector<uint32_t>(static_cast<size_t>(w) * std::min(64, h - top), 0x00FFFFFFu));
    update({10, 30, 50, 90}, std::vector<uint32_t>(40 * 60, 0x00FFFFFFu));
    std::vector<uint32_t> distinct(static_cast<size_t>(37) * 150);
    for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<uint32_t>(i * 2654435761u);
    update({200, 40, 237, 190}, distinct);
    update({0, 300, w, 420}, std::vector<uint32_t>(static_cast<size_t>(w) * 120, 0xFF0000FFu));
    EXPECT_EQ(ReadAll(*device, *texture), expected);

    ctx.CopyTexture(*same, *texture);
    EXPECT_EQ(ReadAll(*device, *same), expected);
    ctx.CopyTexture(*swapped, *texture);
    std::vector<uint32_t> swappedExpected = expected;
    for (uint32_t& p : swappedExpected) p = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
    EXPECT_EQ(ReadAll(*device, *swapped), swappedExpected) << "red and blue trade places";
    const GpuRect part{250, 35, 290, 45};
    std::vector<uint32_t> px(40 * 10, 0);
    ASSERT_TRUE(ctx.ReadTexture(*texture, part, px.data(), 40 * 4));
    for (int32_t y = part.top; y < part.bottom; ++y)
        for (int32_t x = part.left; x < part.right; ++x)
            ASSERT_EQ(px[static_cast<size_t>(y - part.top) * 40 + (x - part.left)], expected[static_cast<size_t>(y) * w + x])
                << x << "," << y;
}

// A texture made from pixels offered with their block (GpuSubresourceData::give) takes the block
// when its rows fill it back to back, and copies them, leaving the block to the caller, when they
// lie apart; either way it reads back as the pixels given, and a later update writes over them.
TEST(GpuNull, ATextureTakesTheBlockItIsGivenOnlyWhereItsRowsFillIt)
{
    std::unique_ptr<GpuDevice> device = Gpu_CreateDevice(GpuDeviceParams{}, nullptr);
    ASSERT_TRUE(device);
    constexpr int32_t w = 5, h = 300;  // rows over more than one band
    struct Case {
        const char* name;
        uint32_t pitchPixels;
        bool taken;
    };
    const Case cases[] = {{"rows back to back", w, true}, {"rows apart", w + 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t count = static_cast<size_t>(c.pitchPixels) * h;
        std::unique_ptr<uint8_t[]> block(new uint8_t[count * 4]);
        std::vector<uint32_t> expected;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t p = static_cast<uint32_t>(i * 2654435761u);
            std::memcpy(block.get() + i * 4, &p, 4);
            if (i % c.pitchPixels < static_cast<size_t>(w)) expected.push_back(p);
        }
        const uint8_t* given = block.get();
        GpuTexture2DDesc d;
        d.width = w;
        d.height = h;
        const GpuSubresourceData level{given, c.pitchPixels * 4, &block};
        GpuPtr<GpuTexture2D> texture;
        ASSERT_EQ(device->CreateTexture2D(d, &level, &texture), GPU_OK);
        EXPECT_EQ(block == nullptr, c.taken);
        EXPECT_EQ(ReadAll(*device, *texture), expected);

        const uint32_t white = 0xFFFFFFFFu;
        const GpuRect one{2, 150, 3, 151};
        device->Context().UpdateTexture(*texture, 0, &one, &white, 4);
        expected[150 * w + 2] = white;
        EXPECT_EQ(ReadAll(*device, *texture), expected);
        if (!c.taken) {
            EXPECT_EQ(block.get(), given) << "the block left to the caller is as it was";
        }
    }
}

// Each recorded draw keeps the bytes it read while its buffer is discarded and written over, also
// once the blocks set aside for such views reach the record's byte bound; and an update of a
// buffer that draws view leaves their bytes as they were.
TEST(GpuNull, RecordedDrawsKeepTheirVerticesWhileTheBufferIsWrittenAgain)
{
    std::unique_ptr<GpuDevice> device = Gpu_CreateDevice(GpuDeviceParams{}, nullptr);
    ASSERT_TRUE(device);
    GpuContext& ctx = device->Context();
    GpuBufferDesc desc;
    desc.byteWidth = 1u << 20;
    desc.usage = GpuUsage::kDynamic;
    GpuPtr<GpuBuffer> ring;
    ASSERT_EQ(device->CreateBuffer(desc, nullptr, &ring), GPU_OK);
    ctx.IASetVertexBuffer(ring.get(), 16, 0);
    const std::shared_ptr<const GpuCallRecord> record = device->Record();
    constexpr int32_t kRounds = 40;  // 40 MB of discarded blocks: past the bound
    for (int32_t round = 0; round < kRounds; ++round) {
        void* mapped = nullptr;
        ASSERT_EQ(ctx.Map(*ring, GpuMap::kWriteDiscard, &mapped), GPU_OK);
        std::memset(mapped, round + 1, 4096);  // the bytes the round's draws read
        ctx.Unmap(*ring);
        for (uint32_t start : {0u, 64u, 200u}) ctx.Draw(4, start);
    }
    GpuBufferDesc fixedDesc;
    fixedDesc.byteWidth = 256;
    const std::vector<uint8_t> first(256, 0xAB);
    GpuPtr<GpuBuffer> fixed;
    ASSERT_EQ(device->CreateBuffer(fixedDesc, first.data(), &fixed), GPU_OK);
    ctx.IASetVertexBuffer(fixed.get(), 16, 0);
    ctx.Draw(16, 0);
    const std::vector<uint8_t> second(256, 0xCD);
    ctx.UpdateBuffer(*fixed, 0, second.data(), 256);
    ctx.Draw(16, 0);

    ASSERT_EQ(record->draws.size(), static_cast<size_t>(kRounds * 3 + 2));
    for (int32_t round = 0; round < kRounds; ++round) {
        for (int32_t k = 0; k < 3; ++k) {
            const GpuRecordedBytes& v = record->draws[static_cast<size_t>(round * 3 + k)].vertices;
            ASSERT_EQ(v.size(), 64u);
            ASSERT_EQ(std::vector<uint8_t>(v.begin(), v.end()), std::vector<uint8_t>(64, static_cast<uint8_t>(round + 1)))
                << "round " << round;
        }
    }
    const auto& before = record->draws[kRounds * 3].vertices;
    const auto& after = record->draws[kRounds * 3 + 1].vertices;
    EXPECT_EQ(std::vector<uint8_t>(before.begin(), before.end()), first);
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.end()), second);
}

// An indexed draw is recorded as the vertices its indices name, in index order, counted from the
// binding's offset and the base vertex.
TEST(GpuNull, IndexedDrawsRecordTheVerticesTheirIndicesName)
{
    std::unique_ptr<GpuDevice> device = Gpu_CreateDevice(GpuDeviceParams{}, nullptr);
    ASSERT_TRUE(device);
    GpuContext& ctx = device->Context();
    uint32_t words[9];
    for (uint32_t i = 0; i < 9; ++i) words[i] = 100 + i;  // one 4-byte vertex each
    GpuBufferDesc vd;
    vd.byteWidth = sizeof words;
    GpuPtr<GpuBuffer> vertices, indices;
    ASSERT_EQ(device->CreateBuffer(vd, words, &vertices), GPU_OK);
    const uint16_t quad[12] = {0, 1, 2, 2, 3, 0, 9, 9, 9, 9, 9, 9};
    GpuBufferDesc id;
    id.byteWidth = sizeof quad;
    id.bindFlags = GPU_BIND_INDEX_BUFFER;
    ASSERT_EQ(device->CreateBuffer(id, quad, &indices), GPU_OK);
    ctx.IASetVertexBuffer(vertices.get(), 4, 4);  // from vertex 1
    ctx.IASetIndexBuffer(indices.get());
    const std::shared_ptr<const GpuCallRecord> record = device->Record();
    ctx.DrawIndexed(6, 0, 4, 4);
    ASSERT_EQ(record->draws.size(), 1u);
    const GpuDrawRecord& d = record->draws[0];
    EXPECT_EQ(d.vertexCount, 6u);
    ASSERT_EQ(d.vertices.size(), 24u);
    uint32_t read[6];
    std::memcpy(read, d.vertices.data(), sizeof read);
    EXPECT_EQ(std::vector<uint32_t>(read, read + 6), (std::vector<uint32_t>{105, 106, 107, 107, 108, 105}));
    ctx.DrawIndexed(6, 0, 5, 4);  // past the buffer's end: recorded without vertices
    ASSERT_EQ(record->draws.size(), 2u);
    EXPECT_TRUE(record->draws[1].vertices.empty());
}

// Buffer bytes are reused once nothing holds them: a buffer made without bytes still reads as
// zeros when its block is one an earlier buffer wrote and gave back, whatever its size.
TEST(GpuNull, ANewBufferReadsAsZerosOnReusedBytes)
{
    std::unique_ptr<GpuDevice> device = Gpu_CreateDevice(GpuDeviceParams{}, nullptr);
    ASSERT_TRUE(device);
    GpuContext& ctx = device->Context();
    for (const uint32_t size : {256u, 200u * 1024u, 1u << 20}) {
        SCOPED_TRACE(size);
        GpuBufferDesc desc;
        desc.byteWidth = size;
        desc.usage = GpuUsage::kDynamic;
        for (int32_t round = 0; round < 3; ++round) {
            GpuPtr<GpuBuffer> buffer;
            ASSERT_EQ(device->CreateBuffer(desc, nullptr, &buffer), GPU_OK);
            void* mapped = nullptr;
            ASSERT_EQ(ctx.Map(*buffer, GpuMap::kWriteNoOverwrite, &mapped), GPU_OK);
            const auto* bytes = static_cast<const uint8_t*>(mapped);
            ASSERT_EQ(std::count(bytes, bytes + size, uint8_t{0}), static_cast<std::ptrdiff_t>(size)) << "round " << round;
            std::memset(mapped, 0x5A, size);  // left for the next buffer's block
            ctx.Unmap(*buffer);
        }
    }
}

TEST(GpuNull, TheDrawRecordKeepsTheLatestDrawsWithinItsBound)
{
    std::unique_ptr<GpuDevice> device = Gpu_CreateDevice(GpuDeviceParams{}, nullptr);
    ASSERT_TRUE(device);
    GpuContext& ctx = device->Context();
    GpuBufferDesc desc;
    desc.byteWidth = 64 * 16;
    GpuPtr<GpuBuffer> buffer;
    ASSERT_EQ(device->CreateBuffer(desc, nullptr, &buffer), GPU_OK);
    ctx.IASetVertexBuffer(buffer.get(), 16, 0);
    const std::shared_ptr<const GpuCallRecord> record = device->Record();
    const auto total = static_cast<uint32_t>(kGpuDrawRecordLimit * 2 + 5);
    for (uint32_t i = 0; i < total; ++i) ctx.Draw(1 + i % 64, 0);
    ASSERT_FALSE(record->draws.empty());
    EXPECT_LE(record->draws.size(), kGpuDrawRecordLimit);
    EXPECT_EQ(static_cast<int64_t>(record->draws.size()) + record->drawsDropped, static_cast<int64_t>(total))
        << "every draw kept or counted";
    // The record ends with the latest draws, in order, each with the vertices it read.
    for (size_t k = 0; k < record->draws.size(); ++k) {
        const uint32_t i = total - static_cast<uint32_t>(record->draws.size()) + static_cast<uint32_t>(k);
        ASSERT_EQ(record->draws[k].vertexCount, 1 + i % 64) << "draw " << i;
        ASSERT_EQ(record->draws[k].vertices.size(), (1 + i % 64) * 16u);
    }
}

}  // namespace gpu_null_test
