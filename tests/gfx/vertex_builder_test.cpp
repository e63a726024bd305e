// The vertex batch on the null device: which requests merge into one draw and which flush it, fan
// expansion, the growth of the staging array and the ring of vertex buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "core/matrix.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/render_state.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"
#include "support/display_fixture.h"

namespace vertex_builder_test {

class VertexBuilderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.Ok());
        record = display.Record();
        base = record->draws.size();
    }

    // Reserves n vertices of a format, each filled with its index as x.
    static void Alloc(int32_t kind, int32_t format, int32_t n, D3DTexture* texture = nullptr)
    {
        auto* v = static_cast<uint8_t*>(VertexBuilder_AllocVerts(kind, texture, format, n));
        ASSERT_NE(v, nullptr);
        for (int32_t i = 0; i < n; ++i) {
            std::memset(v + i * format, 0, static_cast<size_t>(format));
            const float x = static_cast<float>(i);
            std::memcpy(v + i * format + (format == VERTEX_FORMAT_TEXTURED ? 12 : 0), &x, 4);
        }
    }
    size_t Draws() const { return record->draws.size() - base; }
    const GpuDrawRecord& Draw(size_t i) const { return record->draws[base + i]; }

    DisplayFixture display{GRDeviceBackend::kNull};
    std::shared_ptr<const GpuCallRecord> record;
    size_t base = 0;
};

TEST_F(VertexBuilderTest, RequestsMergeByKindTextureFormatAndState)
{
    Alloc(PR_POINTLIST, VERTEX_FORMAT_FULL, 256);  // a staging array with room to merge into
    VertexBuilder_Flush();
    struct Case {
        const char* name;
        int32_t kind;
        size_t draws;
        uint32_t firstCount;
    };
    const Case cases[] = {
        {"two line lists: one draw of four vertices", PR_LINELIST, 1, 4},
        {"two point lists", PR_POINTLIST, 1, 4},
        {"two line strips: never merged", PR_LINESTRIP, 2, 2},
        {"two triangle strips", PR_TRIANGLESTRIP, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base = record->draws.size();
        Alloc(c.kind, VERTEX_FORMAT_COLOUR, 2);
        Alloc(c.kind, VERTEX_FORMAT_COLOUR, 2);
        VertexBuilder_Flush();
        ASSERT_EQ(Draws(), c.draws);
        EXPECT_EQ(Draw(0).vertexCount, c.firstCount);
    }

    base = record->draws.size();
    D3DTexture* a = Graphics::CreateTexture(4, 4, 0, 0, TEXFMT_RGBA8);
    D3DTexture* b = Graphics::CreateTexture(4, 4, 0, 0, TEXFMT_RGBA8);
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_TEXTURED, 3, a);
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_TEXTURED, 3, b);
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_COLOUR, 3, b);
    VertexBuilder_Flush();
    ASSERT_EQ(Draws(), 3u) << "a texture change and a format change each flush";
    EXPECT_NE(Draw(0).texture0, Draw(1).texture0);
    Graphics::FreeTexture(a);
    Graphics::FreeTexture(b);

    // A state change between two requests: the earlier vertices keep the old blend mode.
    base = record->draws.size();
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_COLOUR, 3);
    GR_SetBlendMode(1);
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_COLOUR, 3);
    VertexBuilder_Flush();
    ASSERT_EQ(Draws(), 2u);
    EXPECT_NE(Draw(0).blendState, Draw(1).blendState);
    GR_SetBlendMode(0);
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_COLOUR, 3);
    GR_SetBlendMode(1);  // away and back before any flush: nothing to send, nothing split
    GR_SetBlendMode(0);
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_COLOUR, 3);
    VertexBuilder_Flush();
    EXPECT_EQ(Draws(), 3u);

    // Matrix and render-target changes submit what was batched first; a matrix set to what it
    // already holds is no change and splits nothing.
    base = record->draws.size();
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_COLOUR, 3);
    GR_Matrix_Set(GR_MATRIX_WORLD, GR_Matrix_Get(GR_MATRIX_WORLD));
    EXPECT_EQ(Draws(), 0u);
    GR_Matrix_Set(GR_MATRIX_WORLD, Matrix_BuildRotationZ(90));
    EXPECT_EQ(Draws(), 1u);
    GR_Matrix_Set(GR_MATRIX_WORLD, Matrix4::Identity());
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_COLOUR, 3);
    Graphics::SetRenderTarget(0, GR_FrameTexture);
    EXPECT_EQ(Draws(), 2u);
}

// The built-in shaders are made when a draw first needs them (a first frame then compiles only the
// pairs it draws with): none at the device's start, then the pair and layout of each format drawn
// (the plain pixel shader while alpha test and fog are off), each once.
TEST_F(VertexBuilderTest, BuiltinShadersAreMadeWhenADrawFirstNeedsThem)
{
    EXPECT_EQ(record->shadersMade, 0);
    EXPECT_EQ(record->inputLayoutsMade, 0);
    struct Step {
        int32_t format;
        int64_t shaders, layouts;
    };
    const Step steps[] = {{VERTEX_FORMAT_COLOUR, 2, 1}, {VERTEX_FORMAT_COLOUR, 2, 1}, {VERTEX_FORMAT_TEXTURED, 4, 2}};
    for (const Step& s : steps) {
        Alloc(PR_TRIANGLELIST, s.format, 3);
        VertexBuilder_Flush();
        EXPECT_EQ(record->shadersMade, s.shaders) << s.format;
        EXPECT_EQ(record->inputLayoutsMade, s.layouts) << s.format;
        ASSERT_GE(Draws(), 1u);
        EXPECT_NE(Draw(Draws() - 1).vertexShader, nullptr);
        EXPECT_NE(Draw(Draws() - 1).pixelShader, nullptr);
    }
    EXPECT_NE(Draw(0).vertexShader, Draw(Draws() - 1).vertexShader);
}

TEST_F(VertexBuilderTest, AFanReachesTheDeviceAsATriangleList)
{
    Alloc(PR_TRIANGLEFAN, VERTEX_FORMAT_COLOUR, 5);  // A B C D E
    VertexBuilder_Flush();
    ASSERT_EQ(Draws(), 1u);
    const GpuDrawRecord& d = Draw(0);
    EXPECT_EQ(d.topology, GpuTopology::kTriangleList);
    ASSERT_EQ(d.vertexCount, 9u);
    const float expected[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};  // A B C, A C D, A D E
    for (int i = 0; i < 9; ++i) {
        float x;
        std::memcpy(&x, d.vertices.data() + i * 16, 4);
        EXPECT_EQ(x, expected[i]) << i;
    }
    Alloc(PR_TRIANGLEFAN, VERTEX_FORMAT_COLOUR, 2);
    VertexBuilder_Flush();
    EXPECT_EQ(Draws(), 1u) << "a fan of two vertices draws nothing";
}

// Quads of four vertices reach the recording device as six each, the triangles TL TR BR and
// BR BL TL, and merge as other lists do; a triangle list between them starts a draw of its own.
TEST_F(VertexBuilderTest, QuadsDrawAsTwoTrianglesEach)
{
    // A first batch grows the staging array, so that the two quads below fit in it together.
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_TEXTURED, 48);
    VertexBuilder_Flush();
    const size_t first = Draws();
    Alloc(PR_QUADLIST, VERTEX_FORMAT_TEXTURED, 4);
    Alloc(PR_QUADLIST, VERTEX_FORMAT_TEXTURED, 4);
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_TEXTURED, 3);
    VertexBuilder_Flush();
    ASSERT_EQ(Draws(), first + 2);
    const GpuDrawRecord& d = Draw(first);
    EXPECT_EQ(d.topology, GpuTopology::kTriangleList);
    ASSERT_EQ(d.vertexCount, 12u);
    const float expected[6] = {0, 1, 2, 2, 3, 0};  // x holds the corner's index within its quad
    for (int i = 0; i < 12; ++i) {
        float x;
        std::memcpy(&x, d.vertices.data() + i * VERTEX_FORMAT_TEXTURED + 12, 4);
        EXPECT_EQ(x, expected[i % 6]) << i;
    }
    EXPECT_EQ(Draw(first + 1).vertexCount, 3u);
}

TEST_F(VertexBuilderTest, TheStagingArrayGrowsByPowersOfTwoToHoldTheLastBatchAgain)
{
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_COLOUR, 10);
    EXPECT_EQ(VertexBuilder_GetCounters().stagingBytes, 256) << "160 bytes round up to 256";
    // 10 batched + 20 asked > 16 that fit: the array grows to hold both, and the same run then fits.
    Alloc(PR_LINELIST, VERTEX_FORMAT_COLOUR, 20);
    EXPECT_EQ(VertexBuilder_GetCounters().stagingBytes, 512);
    EXPECT_EQ(VertexBuilder_GetCounters().capacity, 32);
    VertexBuilder_Flush();

    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_COLOUR, 64);
    EXPECT_EQ(VertexBuilder_GetCounters().stagingBytes, 1024);
    EXPECT_EQ(VertexBuilder_GetCounters().capacity, 64);
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_FULL, 1);
    EXPECT_GE(VertexBuilder_GetCounters().stagingBytes, 1024);
    VertexBuilder_Flush();
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_FULL, 1);
    EXPECT_EQ(VertexBuilder_GetCounters().capacity, VertexBuilder_GetCounters().stagingBytes / 36) << "capacity follows the vertex size";

    // Beyond 16384 vertices together, the array grows only to the request.
    VertexBuilder_Flush();
    Alloc(PR_TRIANGLELIST, VERTEX_FORMAT_COLOUR, 10000);
    Alloc(PR_LINELIST, VERTEX_FORMAT_COLOUR, 10000);
    EXPECT_EQ(VertexBuilder_GetCounters().stagingBytes, 262144) << "10000 x 16 bytes, not 20000";
    VertexBuilder_Flush();
}

TEST_F(VertexBuilderTest, TheRingAppendsBehindTheLastBatchAndReusesBuffersInLaterFrames)
{
    const int64_t maps = record->maps, discards = record->discardMaps;
    Alloc(PR_POINTLIST, VERTEX_FORMAT_COLOUR, 1);  // 16 bytes at 0
    VertexBuilder_Flush();
    Alloc(PR_POINTLIST, VERTEX_FORMAT_TEXTURED, 1);  // 24-byte vertices: behind it at 24
    VertexBuilder_Flush();
    ASSERT_EQ(Draws(), 2u);
    EXPECT_EQ(Draw(1).offset, 24u);
    EXPECT_EQ(record->maps - maps, 2);
    EXPECT_EQ(record->discardMaps - discards, 1) << "the second map keeps what the first draw uses";
    const int32_t rings = VertexBuilder_GetCounters().ringBuffers;

    // Three batches of 0x80000 bytes in one frame: none fits behind another, and a buffer mapped in
    // this frame is not taken over: two new buffers.
    for (int i = 0; i < 3; ++i) {
        Alloc(PR_POINTLIST, VERTEX_FORMAT_COLOUR, 0x8000);
        VertexBuilder_Flush();
    }
    EXPECT_EQ(VertexBuilder_GetCounters().ringBuffers, rings + 2);
    // In the next frame the first buffer with room starts over.
    VertexBuilder_EndFrame();
    const int64_t before = record->discardMaps;
    Alloc(PR_POINTLIST, VERTEX_FORMAT_COLOUR, 0x8000);
    VertexBuilder_Flush();
    EXPECT_EQ(VertexBuilder_GetCounters().ringBuffers, rings + 2);
    EXPECT_EQ(record->discardMaps, before + 1);
    EXPECT_EQ(Draws(), 6u);
    EXPECT_EQ(Draw(5).offset, 0u);

    // A batch larger than a standard buffer gets one of its own size.
    Alloc(PR_POINTLIST, VERTEX_FORMAT_COLOUR, 0x9800);  // 0x98000 bytes
    VertexBuilder_Flush();
    EXPECT_EQ(VertexBuilder_GetCounters().ringBuffers, rings + 3);
    EXPECT_EQ(Draw(6).vertexCount, 0x9800u);
}

}  // namespace vertex_builder_test
