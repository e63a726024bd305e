// The render-state store and the device-side state record: defaults, the dirty-bit rule, the state
// stack, and the state objects and constant buffers that reach the (null) device, made once per
// distinct state.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "data/buffer.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/render_state.h"
#include "gfx/state_manager.h"
#include "gfx/vertex_builder.h"
#include "support/console_capture.h"
#include "support/display_fixture.h"

namespace render_state_test {

TEST(RenderStateStore, DefaultsRangesAndTheWrittenStates)
{
    RenderStateManager::Reset();
    IBuffer buffer;
    // The returned count and the bytes written must agree: 35 states of four bytes each make 140.
    EXPECT_EQ(RenderStateManager::WriteRenderStates(&buffer), 35);
    ASSERT_EQ(buffer.usedSize, 140);
    const uint32_t first[9] = {0, 3, 2, 1, 0, 5, 6, 0, 4};
    // Index 4 * i picks only the lowest byte of each little-endian four-byte value, which is
    // enough because the expected values are all below 256. State 9, for example, is read from
    // byte 32.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(buffer.data[4 * i], first[i]) << "state " << i + 1;
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_COLOUR_WRITE), 15u);
    // Sampler states are stored as 32-bit words, so a float one holds the bits of the float and
    // has to go through RenderState_ToFloat before it can be compared with 16.0f.
    EXPECT_EQ(RenderState_ToFloat(RenderStateManager::GetSamplerState(3, SS_MAX_MIP)), 16.0f);
    EXPECT_EQ(RenderStateManager::GetSamplerState(7, SS_MIP_ENABLE), 2u);
    // Out of range: ignored by the setters, 0 from the getters.
    RenderStateManager::SetSamplerState(8, SS_MAG_FILTER, 0);
    // State ids run up to 35, as the count written above shows, so 36 is the first id past the
    // end.
    RenderStateManager::SetRenderState(36, 1);
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, 10), 0u);
    EXPECT_EQ(RenderStateManager::GetSamplerState(8, 0), 0u);
    EXPECT_EQ(RenderStateManager::GetRenderState(99), 0u);

    struct Mode {
        int32_t mode;
        uint32_t src, dest;
    };
    // Mode 7 expects the same pair as mode 0, the fallback for a mode without its own factors. The
    // source is read from the colour half and the destination from the alpha half, so one call has
    // to reach both.
    for (const Mode& m : {Mode{0, 5, 6}, Mode{1, 5, 2}, Mode{2, 5, 4}, Mode{3, 1, 4}, Mode{7, 5, 6}}) {
        GR_SetBlendMode(m.mode);
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRC_BLEND), m.src) << m.mode;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_DEST_BLEND_ALPHA), m.dest) << m.mode;
    }
    // The store is static and outlives the test, so the defaults are put back for whichever test
    // runs next in this process.
    RenderStateManager::Reset();
}

TEST(RenderStateStore, OnlyStatesThatDifferFromTheDeviceAreSent)
{
    RenderStateManager::Reset();
    g_StateManager.Reset();
    RenderStateManager::Flush();  // everything goes out once after the defaults
    EXPECT_EQ(RenderStateManager::AnyDirty(), 0u);
    // Clears the marks left by the full flush, so that the Dirty() check further down sees only
    // what is sent from here on.
    g_StateManager.Reset();

    RenderStateManager::SetRenderState(RS_BLEND_ENABLE, 0);
    EXPECT_NE(RenderStateManager::AnyDirty(), 0u);
    // The dirty bit follows the comparison with the value last flushed, not the fact that a setter
    // ran. The flushed value is 1, so writing 0 sets the bit and writing 1 again clears it.
    RenderStateManager::SetRenderState(RS_BLEND_ENABLE, 1);  // back before a flush
    EXPECT_EQ(RenderStateManager::AnyDirty(), 0u);
    RenderStateManager::Flush();
    EXPECT_EQ(g_StateManager.Dirty(), 0u) << "nothing was sent";

    RenderStateManager::SetSamplerState(5, SS_ADDRESS_U, 0);
    EXPECT_NE(RenderStateManager::AnyDirty(), 0u) << "a sampler change counts";
    RenderStateManager::Flush();
    EXPECT_EQ(g_StateManager.Description().samplers[5].addressU, 0);
    // Both sides go back together. Resetting just one would leave the store's idea of what the
    // device holds out of step with the device-side record.
    RenderStateManager::Reset();
    g_StateManager.Reset();
}

TEST(RenderStateStore, TheStackHolds31SlotsAndPopsRestoreOnlyWhatDiffers)
{
    RenderStateManager::Reset();
    ConsoleCapture debug(OutputConsole);
    // Each push saves a different reference value, push i saving i, so a value read back later
    // tells which slot it came from.
    for (uint32_t i = 1; i <= 31; ++i) {
        RenderStateManager::SetRenderState(RS_ALPHA_REF, i);
        RenderStateManager::PushStates();
    }
    EXPECT_EQ(RenderStateManager::StackDepth(), 31);
    EXPECT_EQ(debug.text(), "");
    RenderStateManager::SetRenderState(RS_ALPHA_REF, 32);
    // At full depth the push prints the message and the depth does not grow. The value 32 is
    // therefore lost: both the peek and the pop below give 31, the value of the last push that
    // fitted.
    RenderStateManager::PushStates();
    EXPECT_EQ(debug.text(), "GPU state stack has run out of space\n");
    EXPECT_EQ(RenderStateManager::PeekPrevState(RS_ALPHA_REF), 31u) << "the 32nd push overwrote the slot above it";
    RenderStateManager::SetRenderState(RS_ALPHA_REF, 99);
    RenderStateManager::PopStates();
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_ALPHA_REF), 31u) << "the slot of the 31st push";

    while (RenderStateManager::StackDepth() > 0) RenderStateManager::PopStates();
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_ALPHA_REF), 1u);
    // The capture accumulates text, so it is emptied before each step whose message is compared as
    // a whole.
    debug.Clear();
    RenderStateManager::SetRenderState(RS_ALPHA_REF, 50);
    // Popping at depth 0 prints the message but still loads the bottom slot. Its contents survive
    // the earlier pop, so 50 is replaced by 1, the value of the first push.
    RenderStateManager::PopStates();
    EXPECT_EQ(debug.text(), "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_ALPHA_REF), 1u) << "the bottom slot";
    debug.Clear();
    EXPECT_EQ(RenderStateManager::PeekPrevState(RS_ALPHA_REF), 0u);
    EXPECT_EQ(debug.text(), "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
    RenderStateManager::Reset();
}

TEST(DeviceStateMapping, EngineValuesToDeviceValues)
{
    // Indexed by the engine value, 0 to 16. Values 0, 12, 13 and 16 fall back to 1; the others
    // pass through unchanged.
    const int32_t blend[] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 1, 14, 15, 1};
    // Differs from the colour table in four entries, where a colour factor is swapped for its
    // alpha counterpart: 3 becomes 5, 4 becomes 6, 9 becomes 7 and 10 becomes 8.
    const int32_t alpha[] = {1, 1, 2, 5, 6, 5, 6, 7, 8, 7, 8, 11, 1, 1, 14, 15, 1};
    for (int32_t v = 0; v <= 16; ++v) {
        EXPECT_EQ(StateManager::BlendFactor(v), blend[v]) << v;
        EXPECT_EQ(StateManager::AlphaBlendFactor(v), alpha[v]) << v;
    }
    for (int32_t v = 0; v <= 9; ++v) {
        // Values outside 1 to 7 become 8, so 0, 8 and 9 all give 8. For the stencil operations the
        // range is 2 to 8 and the fallback is 1.
        EXPECT_EQ(StateManager::ComparisonFunc(v), v >= 1 && v <= 7 ? v : 8) << v;
        EXPECT_EQ(StateManager::StencilOp(v), v >= 2 && v <= 8 ? v : 1) << v;
    }
}

// Runs on the null device and checks the calls it recorded. GoogleTest builds a new fixture for
// each test, but the counters also include objects made by earlier draws, so tests compare them
// with a value taken after a first draw.
class DeviceStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.Ok());
        record = display.Record();
    }
    // Pending states reach the device only with a draw, so tests call this after changing a state
    // and before reading the record. The flush is essential, since the vertices would otherwise
    // wait in the batch. All three corners coincide because only the state matters here.
    static void Triangle()
    {
        auto* v = static_cast<VertexColour*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_FORMAT_COLOUR, 3));
        v[0] = v[1] = v[2] = VertexColour{0, 0, 0, 0xFFFFFFFF};
        VertexBuilder_Flush();
    }
    DisplayFixture display{GRDeviceBackend::kNull};
    std::shared_ptr<const GpuCallRecord> record;
};

TEST_F(DeviceStateTest, EachDistinctStateMakesOneObject)
{
    Triangle();
    const int64_t made = record->blendStatesMade;
    // Six draws alternate between two modes. Mode 0 was already made by the first triangle, so
    // just the first use of mode 1 adds an object and later switches reuse both.
    for (int i = 0; i < 3; ++i) {
        GR_SetBlendMode(1);
        Triangle();
        GR_SetBlendMode(0);
        Triangle();
    }
    EXPECT_EQ(record->blendStatesMade, made + 1) << "only the add mode is new";
    // lastBlend describes the object made last, not the one bound last: the loop ends in mode 0,
    // yet the destination is still the kOne of mode 1.
    EXPECT_EQ(record->lastBlend.dest, GpuBlend::kOne);

    // A factor without a device counterpart acts as zero; a colour factor on the alpha side acts as
    // the alpha factor of that side.
    RenderStateManager::SetRenderState(RS_SRC_BLEND, 12);
    RenderStateManager::SetRenderState(RS_SRC_BLEND_ALPHA, 3);
    Triangle();
    EXPECT_EQ(record->lastBlend.src, GpuBlend::kZero);
    EXPECT_EQ(record->lastBlend.srcAlpha, GpuBlend::kSrcAlpha);

    // Fog colour: no state object, only the pixel constants at the next built-in draw.
    const int64_t objects = record->blendStatesMade + record->depthStencilStatesMade + record->rasterizerStatesMade;
    const int64_t uploads = record->constantBufferUpdates;
    RenderStateManager::SetRenderState(RS_FOG_COLOUR, 0x123456);
    Triangle();
    EXPECT_EQ(record->blendStatesMade + record->depthStencilStatesMade + record->rasterizerStatesMade, objects);
    EXPECT_EQ(record->constantBufferUpdates, uploads + 1);

    // Culling and fill reach the rasterizer state.
    RenderStateManager::SetRenderState(RS_CULL_MODE, 2);
    RenderStateManager::SetRenderState(RS_FILL_MODE, 2);
    Triangle();
    EXPECT_EQ(record->lastRasterizer.cull, GpuCull::kBack);
    EXPECT_EQ(record->lastRasterizer.fill, GpuFill::kWireframe);
    // Nothing in this test asks for scissoring; the rasterizer state has it on regardless.
    EXPECT_TRUE(record->lastRasterizer.scissor);
}

TEST_F(DeviceStateTest, SamplersAreMadeForStagesThatHoldATexture)
{
    D3DTexture* texture = Graphics::CreateTexture(4, 4, 0, 0, TEXFMT_RGBA8);
    Graphics::SetTexture(3, nullptr);
    Triangle();  // the new device's first draw makes every stage's sampler
    const int64_t made = record->samplerStatesMade;
    // Three changes on an empty stage stay pending. Once a texture is bound, the next draw turns
    // them into a single sampler, hence made + 1 and not made + 3.
    RenderStateManager::SetSamplerState(3, SS_ADDRESS_V, 0);
    RenderStateManager::SetSamplerState(3, SS_MIP_FILTER, 2);
    RenderStateManager::SetSamplerState(3, SS_MAG_FILTER, 0);
    Triangle();
    EXPECT_EQ(record->samplerStatesMade, made) << "no texture on stage 3";
    Graphics::SetTexture(3, texture);
    Triangle();
    EXPECT_EQ(record->samplerStatesMade, made + 1) << "binding the texture makes it";
    EXPECT_EQ(record->lastSampler.filter, GPU_FILTER_ANISOTROPIC) << "mip filter 2 whatever the others say";
    EXPECT_EQ(record->lastSampler.addressV, GpuAddress::kWrap);
    EXPECT_EQ(record->lastSampler.addressU, GpuAddress::kClamp);
    // Unbound before it is freed, so that stage 3 is not left pointing at a destroyed texture.
    Graphics::SetTexture(3, nullptr);
    Graphics::FreeTexture(texture);
}

TEST_F(DeviceStateTest, OlderGamesTieDepthWritingToTheDepthTest)
{
    GR_Display_SetVersion2Game(false);
    // Drawing with the test on first makes the following 0 a real change; a value equal to the one
    // already sent would not be flushed.
    RenderStateManager::SetRenderState(RS_DEPTH_TEST, 1);
    Triangle();
    RenderStateManager::SetRenderState(RS_DEPTH_TEST, 0);
    Triangle();
    EXPECT_FALSE(record->lastDepthStencil.depthWrite);
    // Depth writing is still off from the older-game half. If the tie were still in force, turning
    // the test on would switch writing on again, which the last check would catch.
    GR_Display_SetVersion2Game(true);
    RenderStateManager::SetRenderState(RS_DEPTH_TEST, 1);
    Triangle();
    EXPECT_TRUE(record->lastDepthStencil.depthEnable);
    EXPECT_FALSE(record->lastDepthStencil.depthWrite) << "version 2: the test leaves writing alone";
}

// RestoreAll hands every state to the device side in one call: the description, the marked groups
// and the lighting copy must come out as sending the states one by one in flush order does.
TEST_F(DeviceStateTest, LoadingEveryStateAtOnceMatchesSendingThemOneByOne)
{
    // Compares field by field, so a field added to StateDescription has to be added here too or a
    // difference in it goes unnoticed. Floats are compared as bytes because random bits can form a
    // NaN, which is unequal to itself. The 12 bytes from minLod cover three adjacent four-byte
    // fields and depend on their order.
    const auto same = [](const StateDescription& a, const StateDescription& b) {
        bool equal = a.srcBlend == b.srcBlend && a.destBlend == b.destBlend && a.srcBlendAlpha == b.srcBlendAlpha &&
                     a.destBlendAlpha == b.destBlendAlpha && a.colourWriteMask == b.colourWriteMask && a.blendEnable == b.blendEnable &&
                     a.depthEnable == b.depthEnable && a.depthFunc == b.depthFunc && a.depthWrite == b.depthWrite &&
                     a.lighting == b.lighting && a.cullMode == b.cullMode && a.fillMode == b.fillMode && a.alphaTest == b.alphaTest &&
                     a.alphaRef == b.alphaRef && a.fogEnable == b.fogEnable && a.fogColour == b.fogColour &&
                     std::memcmp(&a.fogStart, &b.fogStart, 4) == 0 && std::memcmp(&a.fogEnd, &b.fogEnd, 4) == 0 &&
                     a.stencilEnable == b.stencilEnable && a.stencilRef == b.stencilRef && a.stencilReadMask == b.stencilReadMask &&
                     a.stencilWriteMask == b.stencilWriteMask && a.stencilFunc == b.stencilFunc && a.stencilFail == b.stencilFail &&
                     a.stencilDepthFail == b.stencilDepthFail && a.stencilPass == b.stencilPass;
        for (int i = 0; i < 8; ++i) {
            const StateDescription::Sampler &x = a.samplers[i], &y = b.samplers[i];
            equal = equal && x.magFilter == y.magFilter && x.minFilter == y.minFilter && x.mipFilter == y.mipFilter &&
                    x.addressU == y.addressU && x.addressV == y.addressV && std::memcmp(&x.minLod, &y.minLod, 12) == 0 &&
                    x.maxAnisotropy == y.maxAnisotropy;
        }
        return equal;
    };
    D3DTexture* texture = Graphics::CreateTexture(4, 4, 0, 0, TEXFMT_RGBA8);
    // Sampler changes are handled differently on a stage that holds a texture, so one stage gets a
    // texture for the comparison.
    Graphics::SetTexture(2, texture);
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so a failing round repeats on each run.
    // The comma operator updates the seed first, then returns it without its low eight bits, which
    // repeat with short periods.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    struct Case {
        const char* name;
        bool version2;
        uint32_t range;  // values drawn from 0 .. range - 1 (booleans and enums), else any bits
    };
    for (const Case c : {Case{"version 2, small values", true, 3}, Case{"older game, small values", false, 3},
                         Case{"version 2, any bits", true, 0}, Case{"older game, any bits", false, 0}}) {
        for (int round = 0; round < 20; ++round) {
            uint32_t render[kRenderStateCount], samplers[kTextureStages * kSamplerStateCount];
            // Range 3 gives values 0 to 2. Range 0 must skip the modulo, which would divide by
            // zero; the multiplication instead spreads the 24-bit result over all 32 bits.
            for (uint32_t& v : render) v = c.range ? next() % c.range : next() * 2654435761u;
            for (uint32_t& v : samplers) v = c.range ? next() % c.range : next() * 2654435761u;
            // Fresh managers in each round start from equal states, so no difference or dirty mark
            // carries over, and g_StateManager is not involved.
            StateManager one, all;
            // The version is set before the states because it decides whether a depth-test change
            // also alters depth writing.
            one.SetVersion2Game(c.version2), all.SetVersion2Game(c.version2);
            for (int32_t id = 0; id < kRenderStateCount; ++id) one.SetRenderState(id, render[id]);
            // The array is laid out stage by stage: dividing the flat index gives the stage and
            // the remainder gives the state within it.
            for (int32_t i = 0; i < kTextureStages * kSamplerStateCount; ++i)
                one.SetSamplerState(i / kSamplerStateCount, i % kSamplerStateCount, samplers[i]);
            all.SetAllStates(render, samplers);
            EXPECT_TRUE(same(one.Description(), all.Description())) << c.name << ", round " << round;
            // Equal descriptions are not enough: a group left unmarked would keep its old device
            // object, so the dirty marks must match as well.
            EXPECT_EQ(one.Dirty(), all.Dirty()) << c.name << ", round " << round;
            EXPECT_EQ(one.Lighting(), all.Lighting()) << c.name << ", round " << round;
        }
    }
    Graphics::SetTexture(2, nullptr);
    Graphics::FreeTexture(texture);
}

}  // namespace render_state_test
