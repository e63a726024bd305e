// Vertex buffers drawn on the offscreen GPU and read back as pixels: script formats through the
// built-in shaders (a list, a fan, a frozen buffer), and a format without colour through a game
// shader that reads a second texture coordinate.
#include <gtest/gtest.h>

#include "gamedata/shdr.h"
#include "gfx/draw_state.h"
#include "gfx/shader.h"
#include "gfx/shader_builtins.h"
#include "gfx/vertex_builder.h"
#include "support/display_fixture.h"
#include "support/shader_chunk.h"
#include "support/vertex_fixture.h"

namespace vertex_draw_test {

namespace {

constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000;

class VertexDrawTest : public VertexTest {
protected:
    void SetUp() override
    {
        VertexTest::SetUp();
        if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
        display.BeginFrame();
        GR_Clear(kBlack, 1.0f, 0, 7);
    }
    void TearDown() override
    {
        Shader_Reset();
        GR_DrawState_Reset();
        VertexTest::TearDown();
    }
    // Six vertices of a rectangle as two triangles, each written by `vertex`(x, y).
    template <class Vertex>
    static void Quad(float x1, float y1, float x2, float y2, Vertex vertex)
    {
        for (auto [x, y] : {std::pair{x1, y1}, {x2, y1}, {x1, y2}, {x2, y1}, {x2, y2}, {x1, y2}}) vertex(x, y);
    }
    // A finished buffer of one coloured rectangle in the position, colour format.
    int32_t ColourQuad(int32_t format, float x1, float y1, float x2, float y2, uint32_t colour)
    {
        const auto vb = static_cast<int32_t>(Call("vertex_create_buffer"));
        Call("vertex_begin", {N(vb), N(format)});
        Quad(x1, y1, x2, y2, [&](float x, float y) {
            Call("vertex_position", {N(vb), N(x), N(y)});
            Call("vertex_colour", {N(vb), N(colour & 0xFFFFFF), N(1)});
        });
        Call("vertex_end", {N(vb)});
        return vb;
    }

    DisplayFixture display{GRDeviceBackend::kOffscreen, 16, 16};
};

TEST_F(VertexDrawTest, ScriptFormatsDrawThroughTheBuiltInShaders)
{
    const int32_t pc = Format({"position", "colour"});
    Call("vertex_submit", {N(ColourQuad(pc, 0, 0, 8, 8, kRed)), N(PR_TRIANGLELIST), N(-1)});

    // A fan of four vertices covering the bottom-left quarter.
    const auto fan = static_cast<int32_t>(Call("vertex_create_buffer"));
    Call("vertex_begin", {N(fan), N(pc)});
    for (auto [x, y] : {std::pair{0, 8}, {8, 8}, {8, 16}, {0, 16}}) {
        Call("vertex_position", {N(fan), N(x), N(y)});
        Call("vertex_colour", {N(fan), N(kBlue & 0xFFFFFF), N(1)});
    }
    Call("vertex_end", {N(fan)});
    Call("vertex_submit", {N(fan), N(PR_TRIANGLEFAN), N(-1)});

    // The textured pair without a texture samples white: the vertex colour; frozen, from the GPU.
    const int32_t pct = Pct();
    const auto frozen = static_cast<int32_t>(Call("vertex_create_buffer"));
    Call("vertex_begin", {N(frozen), N(pct)});
    Quad(8, 0, 16, 16, [&](float x, float y) {
        Call("vertex_position", {N(frozen), N(x), N(y)});
        Call("vertex_colour", {N(frozen), N(kGreen & 0xFFFFFF), N(1)});
        Call("vertex_texcoord", {N(frozen), N(0), N(0)});
    });
    Call("vertex_end", {N(frozen)});
    ASSERT_EQ(Call("vertex_freeze", {N(frozen)}), 0);
    Call("vertex_submit", {N(frozen), N(PR_TRIANGLELIST), N(-1)});
    VertexBuilder_Flush();
    EXPECT_EQ(display.FramePixel(3, 3), kRed);
    EXPECT_EQ(display.FramePixel(3, 12), kBlue);
    EXPECT_EQ(display.FramePixel(12, 3), kGreen);
    EXPECT_EQ(display.FramePixel(12, 12), kGreen);
}

// A game shader that places vertices by the matrices and colours them with their second texture
// coordinate (four floats).
gamedata::ShaderRecord SecondTexcoordShader()
{
    gamedata::ShaderRecord s;
    s.name = "sh_texcoord1";
    s.vertex = gamedata::MatrixVertexStage(false);
    s.vertex.code =
        "#version 330 core\n"
        "layout(std140, row_major, binding = 0) uniform VertexBuffer { mat4 mv_Matrices[5]; };\n"
        "layout(location = 0) in vec3 in_Position;\n"
        "layout(location = 4) in vec4 in_Extra;\n"
        "out vec4 v_Colour;\n"
        "void main() { gl_Position = vec4(in_Position, 1.0) * mv_Matrices[4]; v_Colour = in_Extra; }\n";
    s.vertex.inputs = {{"POSITION", 0}, {"TEXCOORD", 1}};
    s.pixel.code =
        "#version 330 core\n"
        "in vec4 v_Colour;\n"
        "out vec4 colour;\n"
        "void main() { colour = v_Colour; }\n";
    return s;
}

TEST_F(VertexDrawTest, AFormatWithoutColourDrawsOnlyThroughAGameShader)
{
    ShaderChunk shaders;
    ASSERT_TRUE(shaders.Load({SecondTexcoordShader()}));
    ASSERT_TRUE(Shader_IsLinked(0)) << (Shader_GetError(0) ? Shader_GetError(0) : "");

    // Position, a first texture coordinate the shader does not read, and the second one it does.
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_texcoord");
    Call("vertex_format_add_custom", {N(4), N(VERTEX_USAGE_TEXCOORD)});
    const auto format = static_cast<int32_t>(Call("vertex_format_end"));
    const auto vb = static_cast<int32_t>(Call("vertex_create_buffer"));
    Call("vertex_begin", {N(vb), N(format)});
    Quad(0, 0, 16, 8, [&](float x, float y) {
        Call("vertex_position", {N(vb), N(x), N(y)});
        Call("vertex_texcoord", {N(vb), N(1), N(1)});
        Call("vertex_float4", {N(vb), N(0), N(1), N(1), N(1)});
    });
    Call("vertex_end", {N(vb)});
    Test_ExpectReports(
        {{"vertex_submit",
          {N(vb), N(PR_TRIANGLELIST), N(-1)},
          "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position and colour)"}});
    shader_set(0);
    Call("vertex_submit", {N(vb), N(PR_TRIANGLELIST), N(-1)});
    shader_reset();
    VertexBuilder_Flush();
    EXPECT_EQ(display.FramePixel(8, 4), 0xFFFFFF00u) << "green and blue from the second texture coordinate";
    EXPECT_EQ(display.FramePixel(8, 12), kBlack);
}

}  // namespace

}  // namespace vertex_draw_test
