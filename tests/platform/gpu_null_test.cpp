// The null GPU device keeps real pixels: a colour clear fills every pixel of the target, whatever
// its size, in the byte order of its format; copies and partial updates of cleared textures read
// back as if every pixel had been written. Its record of draws stays bounded on a long run.
#include <gtest/gtest.h>

#include <cstring>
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
        {1, 1, GpuFormat::kR8G8B8A8Unorm, 0xFFBF8040},     // one pixel
        {3, 5, GpuFormat::kR8G8B8A8Unorm, 0xFFBF8040},     // an odd count: the last copy is partial
        {640, 480, GpuFormat::kB8G8R8A8Unorm, 0xFF4080BF}, // a frame-size target, red and blue swapped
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
        ASSERT_TRUE(device->Context().ReadTexture(*target, GpuRect{0, 0, c.width, c.height}, px.data(), static_cast<uint32_t>(c.width) * 4));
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
    EXPECT_EQ(static_cast<int64_t>(record->draws.size()) + record->drawsDropped, static_cast<int64_t>(total)) << "every draw kept or counted";
    // The record ends with the latest draws, in order, each with the vertices it read.
    for (size_t k = 0; k < record->draws.size(); ++k) {
        const uint32_t i = total - static_cast<uint32_t>(record->draws.size()) + static_cast<uint32_t>(k);
        ASSERT_EQ(record->draws[k].vertexCount, 1 + i % 64) << "draw " << i;
        ASSERT_EQ(record->draws[k].vertices.size(), (1 + i % 64) * 16u);
    }
}

}  // namespace gpu_null_test
