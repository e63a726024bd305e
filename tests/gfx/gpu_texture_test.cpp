// GPU textures on the null device: creation by image kind, the mip chain, the render-target stack
// and its refusals, stage binding, region uploads, and device loss with every device object
// released and made again while the game's texture ids stay good.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/console.h"
#include "gfx/display.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_only_texture.h"
#include "gfx/gpu_texture.h"
#include "gfx/gpu_texture_internal.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "support/console_capture.h"
#include "support/display_fixture.h"
#include "support/error_capture.h"
#include "support/png_fixture.h"

namespace gpu_texture_test {

// Runs on the null device and judges the texture code by what the device recorded. The record is
// shared, so a test can go on reading it after its device has been replaced.
class GpuTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so the tests can use the display
        // and the record without checking them.
        ASSERT_TRUE(display.Ok());
        record = display.Record();
    }
    static D3DTexture* Pixels(int32_t w, int32_t h)
    {
        // The cast comes first so that the whole product is computed as size_t. The buffer is gone
        // once this returns, and the upload happens later, from the texture's own cpuPixels.
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0x80);
        return Graphics::CreateTextureFromRGBA(rgba.data(), static_cast<uint32_t>(rgba.size()), w, h, nullptr, TEXFMT_RGBA8);
    }
    // 0 means there is no GPU texture at all, as distinct from 1 for a texture without a chain.
    static int32_t Levels(D3DTexture* t) { return t->resources ? t->resources->desc.mipLevels : 0; }

    DisplayFixture display{GRDeviceBackend::kNull};
    std::shared_ptr<const GpuCallRecord> record;
};

TEST_F(GpuTextureTest, MipChainsFollowTheMipModeAndTheDataFileRequest)
{
    D3DTexture* t = Pixels(512, 256);
    EXPECT_FALSE(t->IsResident()) << "nothing is uploaded before the first bind";
    Graphics::EnsureD3DTexture(t, true, 1);
    EXPECT_EQ(Levels(t), 10) << "512 x 256 down to 1 x 1";
    EXPECT_TRUE(t->IsResident());
    // Counts device textures from here on: the repeated call with the same mode adds none, while
    // switching mips off and on again adds one each, hence made + 2 below.
    const int64_t made = record->texturesMade;
    Graphics::EnsureD3DTexture(t, true, 1);
    EXPECT_EQ(record->texturesMade, made) << "nothing to remake";
    Graphics::EnsureD3DTexture(t, true, 0);
    EXPECT_EQ(Levels(t), 1) << "mip mode off rebuilds without a chain";
    Graphics::EnsureD3DTexture(t, true, 1);
    EXPECT_EQ(Levels(t), 10);
    EXPECT_EQ(record->texturesMade, made + 2);

    D3DTexture* requested = Pixels(64, 64);
    // The request and its flag are set before the first upload, when the chain is built. A full
    // chain for 64 x 64 would have 7 levels; the request of 2 leaves the base and two smaller
    // ones.
    requested->mipRequest = 2;
    requested->flags |= TEXTURE_WANTS_MIPS;
    Graphics::EnsureD3DTexture(requested, true, 2);
    EXPECT_EQ(Levels(requested), 3) << "a data-file mip request of 2 gives 3 levels";
    Graphics::FreeTexture(t);
    Graphics::FreeTexture(requested);
}

TEST_F(GpuTextureTest, ImageBlocksAreChosenByTheirFirstBytes)
{
    // "RAW " with format code 1: 16-bit rgba4 pixels.
    std::vector<uint8_t> raw = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
    // The header is 16 bytes: the tag, then width 2, height 2 and format 1 as little-endian 32-bit
    // values. Four pixels of 2 bytes follow, 24 bytes in all.
    raw.resize(16 + 2 * 2 * 2, 0xAB);
    ImageDescription d;
    D3DTexture* t = Graphics::CreateTextureFromData(raw.data(), static_cast<uint32_t>(raw.size()), &d, true, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->format, TEXFMT_RGBA4);
    EXPECT_EQ(Buffer_SurfaceFormatPixelSize(t->format), 2);
    EXPECT_EQ(d.bitsPerPixel, 16);
    Graphics::EnsureD3DTexture(t, true, -1);
    ASSERT_TRUE(t->resources);
    EXPECT_EQ(t->resources->desc.format, GpuFormat::kB4G4R4A4Unorm);

    const std::vector<uint8_t> png = Test_SolidPng(5, 3, 0xFF00FF00);
    D3DTexture* p = Graphics::CreateTextureFromData(png.data(), static_cast<uint32_t>(png.size()), &d, false, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 5) << "the size comes from the header, before any decode";
    EXPECT_EQ(p->height, 3);

    // A block whose first bytes match no known kind gives null. One that starts like a PNG but
    // breaks off still gives a texture, and its failure shows up only as a flag when it is first
    // needed.
    const uint8_t junk[8] = {'J', 'U', 'N', 'K', 0, 0, 0, 0};
    EXPECT_EQ(Graphics::CreateTextureFromData(junk, 8, &d, false, true), nullptr);
    // Opened only now, because the whole captured text is compared below.
    ConsoleCapture debug(OutputConsole);
    const uint8_t truncated[4] = {0x89, 'P', 'N', 'G'};
    D3DTexture* bad = Graphics::CreateTextureFromData(truncated, 4, &d, false, true);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(debug.text(), "an error occured");
    EXPECT_EQ(bad->width, 1);
    Graphics::EnsureD3DTexture(bad, true, -1);
    EXPECT_FALSE(bad->resources) << "an image that cannot be decoded makes nothing";
    EXPECT_TRUE(bad->flags & TEXTURE_DECODE_FAILED);
    for (D3DTexture* x : {t, p, bad}) Graphics::FreeTexture(x);
}

TEST_F(GpuTextureTest, TheTargetStackAndStageBindingRefuseWhatWouldReadAndWriteOneTexture)
{
    D3DTexture* surface = Graphics::CreateTexture(8, 8, 0, TEXTURE_CREATE_RENDER_TARGET, TEXFMT_RGBA8);
    D3DTexture* other = Pixels(4, 4);
    ConsoleCapture debug(OutputConsole);

    // Pushes until one is refused, which also shows that a full stack returns false and leaves the
    // levels already made in place.
    int pushes = 0;
    while (Graphics::PushRenderTargets()) ++pushes;
    EXPECT_EQ(pushes, 8) << "eight levels above the base";
    while (Graphics::RenderTargetLevel() > 0) Graphics::PopRenderTargets();

    Graphics::SetTexture(1, surface);
    EXPECT_EQ(Graphics::StageTexture(1), surface);
    ASSERT_TRUE(Graphics::PushRenderTargets());
    Graphics::SetRenderTarget(1, surface);
    EXPECT_EQ(Graphics::StageTexture(1), nullptr) << "a new target leaves every stage that held it";
    Graphics::SetTexture(2, surface);
    // The capture has been open since before the pushes, so this exact match also shows that the
    // refused ninth push printed nothing to this console.
    EXPECT_EQ(debug.text(), "Trying to set texture that is also bound as surface - bailing...\n");
    EXPECT_EQ(Graphics::StageTexture(2), nullptr);
    // The next check compares the whole text again, so the first message has to go.
    debug.Clear();
    // Slot 1 is emptied first, so that the next refusal can come only from slot 0.
    Graphics::SetRenderTarget(1, nullptr);
    Graphics::SetRenderTarget(0, surface);  // slot 0 is the level's depth target too
    Graphics::SetTexture(2, surface);
    EXPECT_EQ(debug.text(), "Trying to set texture that is also bound as depth buffer - bailing...\n");

    // Puts the second texture into a target slot so that freeing it is refused. It stays valid and
    // is freed at the end, once the pop has taken it out of the slot.
    Graphics::SetRenderTarget(2, other);
    {
        ErrorScope errors(false);
        EXPECT_FALSE(Graphics::FreeTexture(other));
        EXPECT_NE(errors.Take().find("Cannot free this surface - call surface_reset_target before calling surface_free\n"),
                  std::string::npos);
    }
    Graphics::PopRenderTargets();
    Graphics::SetTexture(2, surface);
    EXPECT_EQ(Graphics::StageTexture(2), surface) << "after the reset it binds";

    // Stage 8 is one past the last, -1 is below the first, and stage 2 already holds this surface,
    // so none of the three calls may count as a bind.
    const int64_t binds = Graphics::TextureBindCount();
    Graphics::SetTexture(8, other);
    Graphics::SetTexture(-1, other);
    Graphics::SetTexture(2, surface);
    EXPECT_EQ(Graphics::TextureBindCount(), binds) << "bad stages and a re-bind do nothing";
    Graphics::SetTexture(2, nullptr);
    EXPECT_TRUE(Graphics::FreeTexture(other));
    EXPECT_TRUE(Graphics::FreeTexture(surface));
}

TEST_F(GpuTextureTest, GpuOnlyTexturesStartAsTheirFillAndKeepWrittenRegions)
{
    // Wide and tall enough for several of the null device's bands of rows.
    D3DTexture* t = Graphics::CreateGpuOnlyTexture(512, 300, 0x00FFFFFFu);
    ASSERT_NE(t, nullptr);
    // Four different colours, none equal to the fill, so a shifted or swapped write would show.
    const uint32_t cell[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80808080u};
    // The 2 x 2 block at (510, 298) ends exactly on the last column and row, 511 and 299, the
    // place where an error in the row or band arithmetic would show.
    ASSERT_TRUE(Graphics::WriteTextureRegion(t, 510, 298, 2, 2, cell)) << "makes the GPU texture, filled, first";
    EXPECT_EQ(Graphics::GpuOnlyMadeCount(t), 1u);
    // Starts as zeros, which differ from the fill, so a pixel the read left out would lower the
    // count below. Of 153600 pixels, 153596 must match.
    std::vector<uint32_t> px(512 * 300, 0);
    ASSERT_TRUE(Graphics::ReadTextureRegion(t, 0, 0, 512, 300, px.data()));
    size_t filled = 0;
    for (size_t i = 0; i < px.size(); ++i) filled += px[i] == 0x00FFFFFFu;
    EXPECT_EQ(filled, px.size() - 4) << "every pixel but the written ones holds the fill";
    EXPECT_EQ(px[298 * 512 + 510], cell[0]);
    // Pixels are stored row by row: y * 512 + x gives 299 * 512 + 511 = 153599, the last element,
    // which takes the last cell.
    EXPECT_EQ(px[299 * 512 + 511], cell[3]);
    Graphics::FreeTexture(t);
}

TEST_F(GpuTextureTest, RegionUploadsClipToTheTexture)
{
    D3DTexture* t = Pixels(8, 8);
    // Written straight into the CPU copy before any upload. The bytes 11 22 33 44 read back as
    // 0x44332211 in a little-endian word.
    for (size_t i = 0; i < t->cpuPixels.size(); i += 4) std::memcpy(&t->cpuPixels[i], "\x11\x22\x33\x44", 4);
    EXPECT_TRUE(Graphics::UpdateTextureRegion(t, 0, 0, 2, 2)) << "not on the GPU: nothing to do";
    Graphics::EnsureD3DTexture(t, true, 0);
    // Taken after the first upload, so that only the region updates are counted.
    const int64_t updates = record->textureUpdates;
    // Changes the last pixel, at byte (7 * 8 + 7) * 4 = 252, in the CPU copy alone; the GPU sees
    // it only through the update that follows.
    std::memcpy(&t->cpuPixels[(7 * 8 + 7) * 4], "\x99\x99\x99\x99", 4);
    // Columns and rows 6 to 9 are clipped to 6 and 7, so a 2 x 2 block is sent as one update.
    EXPECT_TRUE(Graphics::UpdateTextureRegion(t, 6, 6, 4, 4));  // half outside
    EXPECT_EQ(record->textureUpdates, updates + 1);
    // Columns -10 to -7 leave nothing after clipping. That still counts as success, with no device
    // call; a null texture returns false.
    EXPECT_TRUE(Graphics::UpdateTextureRegion(t, -10, 0, 4, 4));  // wholly to the left
    EXPECT_EQ(record->textureUpdates, updates + 1);
    uint32_t px[64];
    ASSERT_TRUE(Graphics::ReadTextureRegion(t, 0, 0, 8, 8, px));
    EXPECT_EQ(px[63], 0x99999999u);
    EXPECT_EQ(px[62], 0x44332211u) << "outside the uploaded rectangle the first upload stays";
    EXPECT_FALSE(Graphics::UpdateTextureRegion(nullptr, 0, 0, 1, 1));
    Graphics::FreeTexture(t);
}

TEST_F(GpuTextureTest, ADeviceLostAtPresentIsRebuiltAndTexturesComeBackOnTheirNextUse)
{
    const uint8_t pixel[4] = {1, 2, 3, 4};
    const int32_t id = GR_Texture_Create(1, 1, pixel, 4);
    ASSERT_GE(id, 0);
    TexturePageEntry entry{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, static_cast<int16_t>(id)};
    display.BeginFrame();
    // Drawing is what uploads the texture, so the frame has to draw it before the loss can take
    // anything away.
    ASSERT_TRUE(GR_TexturePageEntry_Draw(&entry, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    GR_EndFrame(true);
    D3DTexture* texture = GR_Texture_GetD3D(id);
    ASSERT_TRUE(texture && texture->IsResident());

    // Keeps the lost device's counts readable once a new device with its own record has taken
    // over. The fixture's record member goes on naming the old one.
    const std::shared_ptr<const GpuCallRecord> old = record;
    // The loss is noticed only at the next present. That EndFrame also rebuilds the device, so it
    // must be ready again as soon as the call returns.
    GR_Device()->InjectDeviceLoss();
    display.BeginFrame();
    GR_EndFrame(true);  // the present finds the device gone
    EXPECT_EQ(Display_GetCounters().devicesLost, 1);
    EXPECT_EQ(old->liveObjects, 0) << "every object of the lost device was released";
    ASSERT_TRUE(GR_IsDeviceReady());
    const std::shared_ptr<const GpuCallRecord> now = display.Record();
    ASSERT_NE(now, old);

    // The loss drops only the GPU side. The texture object and its id live on, so page entries
    // that hold the id need no change, and the next draw uploads the pixels again.
    EXPECT_EQ(GR_Texture_GetD3D(id), texture) << "the id still names the same texture";
    EXPECT_FALSE(texture->IsResident()) << "it uploads again when used";
    display.BeginFrame();
    ASSERT_TRUE(GR_TexturePageEntry_Draw(&entry, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    GR_EndFrame(true);
    EXPECT_TRUE(texture->IsResident());
    EXPECT_GT(now->shadersMade, 0) << "built-in shaders made again for the new device";
    EXPECT_GE(now->draws.size(), 1u) << "the game goes on drawing";
    EXPECT_GE(now->presents, 1) << "and the frame is presented";
    GR_Texture_Free(id);
    EXPECT_EQ(GR_Texture_Find(id), nullptr) << "a freed run-time id finds nothing";
    // An id that was never handed out gives null, just as a freed one finds nothing.
    EXPECT_EQ(GR_Texture_GetD3D(12345), nullptr);
}

}  // namespace gpu_texture_test
