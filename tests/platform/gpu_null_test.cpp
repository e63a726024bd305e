// The null GPU device keeps real pixels: a colour clear fills every pixel of the target, whatever
// its size, in the byte order of its format.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gpu/gpu.h"

namespace gpu_null_test {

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

}  // namespace gpu_null_test
