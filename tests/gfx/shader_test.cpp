// Game shaders from a data file written by our writer: linked on the offscreen GPU, selected, given
// a uniform, and changing the pixels drawn; a shader that failed to compile is reported with the
// shader-compilation header and drawing goes on with the built-in shaders; constant buffers held to
// what a device binds.
#include <gtest/gtest.h>

#include "core/gc.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gamedata/gen8.h"
#include "gamedata/shdr.h"
#include "gamedata/tables.h"
#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"
#include "gfx/shader.h"
#include "gfx/shader_builtins.h"
#include "gfx/shader_internal.h"
#include "gfx/vertex_builder.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/display_fixture.h"
#include "support/error_capture.h"
#include "support/fuzz_regression.h"
#include "support/shader_chunk.h"

namespace shader_test {

gamedata::ShaderRecord TintShader()
{
    gamedata::ShaderRecord s;
    s.name = "sh_tint";
    s.vertex = gamedata::MatrixVertexStage(false);
    // The vertex colour's green and blue with the uniform's red.
    s.pixel.code =
        "#version 330 core\n"
        "layout(std140, binding = 16) uniform PixelBuffer { vec4 u_Tint; };\n"
        "in vec4 v_Colour;\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(u_Tint.r, v_Colour.g, v_Colour.b, 1.0); }\n";
    s.pixel.buffers = {{"PixelBuffer", 0, 16}};
    s.pixel.uniforms = {{"u_Tint", 0, 0, 16, 3, 4, 1, 0}};
    return s;
}

class GameShaders : public ::testing::Test {
protected:
    // Writes the shaders and reads the chunk back.
    void Load(const std::vector<gamedata::ShaderRecord>& shaders) { ASSERT_TRUE(chunk.Load(shaders)); }
    void TearDown() override
    {
        Shader_Reset();
        GR_DrawState_Reset();
    }

    DisplayFixture display{GRDeviceBackend::kOffscreen, 16, 16};
    ShaderChunk chunk;
};

TEST_F(GameShaders, ASelectedShaderWithAUniformChangesThePixels)
{
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    ASSERT_NO_FATAL_FAILURE(Load({TintShader()}));
    ASSERT_EQ(Shader_Count(), 1);
    EXPECT_STREQ(Shader_GetName(0), "sh_tint");
    ASSERT_TRUE(Shader_IsLinked(0)) << (Shader_GetError(0) ? Shader_GetError(0) : "");
    display.BeginFrame();
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    GR_Draw_SetColour(0xFF0000);            // blue
    GR_Draw_Rectangle(0, 0, 7, 15, false);  // built-in shaders: blue
    shader_set(0);
    EXPECT_EQ(Shader_GetCurrent(), 0);
    const int32_t tint = Shader_GetUniform(0, "u_Tint");
    ASSERT_GE(tint, 0);
    EXPECT_EQ(Shader_GetUniform(0, "no_such"), -1);
    ASSERT_TRUE(Shader_SetUniformF(tint, 4, 1, 0, 0, 1));
    GR_Draw_Rectangle(8, 0, 15, 15, false);  // the game shader: red from the uniform, blue from the vertex
    shader_reset();
    VertexBuilder_Flush();
    EXPECT_EQ(display.FramePixel(3, 8), 0xFFFF0000u);
    EXPECT_EQ(display.FramePixel(12, 8), 0xFFFF00FFu);
    EXPECT_EQ(Shader_GetCurrent(), -1);
}

TEST_F(GameShaders, AShaderThatFailedToCompileIsReportedAndTheBuiltInShadersDraw)
{
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    gamedata::ShaderRecord broken;
    broken.name = "sh_broken";
    broken.error = "0:3: syntax error";
    gamedata::ShaderRecord bad = TintShader();
    bad.name = "sh_bad_glsl";
    bad.pixel.code = "#version 330 core\nthis is not a shader\n";
    ASSERT_NO_FATAL_FAILURE(Load({broken, bad}));
    EXPECT_FALSE(Shader_IsLinked(0));
    EXPECT_STREQ(Shader_GetError(0), "0:3: syntax error");
    EXPECT_FALSE(Shader_IsLinked(1)) << "the GPU refuses the pixel stage";
    EXPECT_STREQ(Shader_GetError(1), "Pixel shader not compatible with this device");
    ErrorScope errors(false);
    display.BeginFrame();
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    shader_set(0);
    EXPECT_NE(errors.Take().find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_broken\n\n\n0:3: syntax error"),
              std::string::npos);
    GR_Draw_SetColour(0x00FF00);
    GR_Draw_Rectangle(0, 0, 15, 15, false);
    VertexBuilder_Flush();
    EXPECT_EQ(display.FramePixel(8, 8), 0xFF00FF00u) << "drawn with the built-in shaders";
    shader_set(1);
    EXPECT_NE(errors.Take().find("ShaderName: sh_bad_glsl"), std::string::npos);
    shader_reset();
    shader_set(7);
    EXPECT_NE(errors.Take().find("Illegal shader handle"), std::string::npos);
}

// Constant buffers as a data file declares them, read without a GPU device: a buffer fits the most
// a device binds (4096 registers of 16 bytes), all of them together a fixed budget; one that does
// not is reported and left without memory, and the uniforms in it are dropped.
TEST(ShaderChunkBuffers, ABufferGetsNoMoreThanADeviceBindsAndTheChunkNoMoreThanItsBudget)
{
    struct Case {
        const char* name;
        int32_t size;
        size_t kept;
    };
    const Case cases[] = {
        {"16 bytes", 16, 16},           {"the most a device binds", 65536, 65536}, {"a byte more", 65537, 0},
        {"nearly 2 GB", 1999999984, 0}, {"the largest count", INT32_MAX, 0},       {"negative", -16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gamedata::ShaderRecord s;
        s.name = "sh_buffer";
        s.pixel.buffers = {{"PixelBuffer", 0, c.size}};
        s.pixel.uniforms = {{"u_Tint", 0, 0, 16, 3, 4, 1, 0}};
        if (c.size == 1999999984) {
            // The same shader in a game that starts, for the data file's fuzz target.
            gamedata::Writer w;
            gamedata::Gen8 header;
            header.roomOrder = {0};
            gamedata::WriteGen8(w, header);
            gamedata::WriteAssetList(w, "ROOM", {"r_first"});
            gamedata::WriteShaders(w, {s});
            FuzzRegression_Keep("game_file", "shader_constant_buffer_of_2_gb", w.Bytes());
        }
        ConsoleCapture output(OutputConsole);
        ShaderChunk chunk;
        ASSERT_TRUE(chunk.Load({s}));
        ASSERT_TRUE(Shader_IsLinked(0));
        ASSERT_EQ(D3DShader_Table().size(), 1u);
        ASSERT_EQ(D3DShader_Table()[0]->buffers.size(), 1u);
        EXPECT_EQ(D3DShader_Table()[0]->buffers[0].shadow.size(), c.kept);
        EXPECT_EQ(Shader_GetUniform(0, "u_Tint") >= 0, c.kept >= 16);
        if (c.kept == 0 && c.size != 0) {
            EXPECT_EQ(output.text(),
                      "Shader \"sh_buffer\": constant buffer \"PixelBuffer\" of " + std::to_string(c.size) + " bytes refused\n");
        } else {
            EXPECT_EQ(output.text(), "");
        }
        Shader_Reset();
    }

    // Many shaders of full buffers: what the budget holds is kept, the rest refused (without it a
    // file listing one record again and again, 4 bytes a shader, would ask for gigabytes).
    gamedata::ShaderRecord full;
    full.name = "sh_full";
    full.vertex.buffers = {{"VertexBuffer", 0, 65536}};
    full.pixel.buffers = {{"PixelBuffer", 0, 65536}};
    ConsoleCapture output(OutputConsole);
    ShaderChunk chunk;
    ASSERT_TRUE(chunk.Load(std::vector<gamedata::ShaderRecord>(200, full)));
    ASSERT_EQ(D3DShader_Table().size(), 200u);
    size_t total = 0;
    for (const auto& shader : D3DShader_Table())
        for (const ShaderConstantBuffer& b : shader->buffers) total += b.shadow.size();
    EXPECT_EQ(total, size_t{16} << 20);
    EXPECT_EQ(D3DShader_Table().front()->buffers[0].shadow.size(), 65536u);
    EXPECT_EQ(D3DShader_Table().back()->buffers[1].shadow.size(), 0u);
    EXPECT_NE(output.text().find("Shader \"sh_full\": constant buffer \"VertexBuffer\" of 65536 bytes refused\n"), std::string::npos);
    Shader_Reset();
}

}  // namespace shader_test
using namespace shader_test;

namespace shader_test {

// The shader built-ins: selection through shader_set and shader_current, uniform writes from
// numbers, arrays and buffers landing in the shader's uniform memory, and the fixed reports.
TEST_F(GameShaders, BuiltinsWriteUniformsAndReportMisuse)
{
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    ASSERT_NO_FATAL_FAILURE(Load({TintShader()}));
    ASSERT_TRUE(Shader_IsLinked(0));
    Code_Function_Clear();
    Shader_RegisterBuiltins();
    Buffer_FreeAll();
    display.BeginFrame();
    auto call = [](const char* name, const std::vector<Value>& args) { return Test_Call(name, args); };
    EXPECT_EQ(call("shader_current", {})->real, -1);
    call("shader_set", {Value::Real(0)});
    EXPECT_EQ(call("shader_current", {})->real, 0);
    const double tint = call("shader_get_uniform", {Value::Real(0), Value::Str("u_Tint")})->real;
    ASSERT_GE(tint, 0);
    auto floats = [&]() {
        int32_t size = 0;
        const uint8_t* data = Shader_UniformData(0, static_cast<int32_t>(tint), &size);
        std::vector<float> out(4, -1);
        if (data && size >= 16) std::memcpy(out.data(), data, 16);
        return out;
    };
    call("shader_set_uniform_f", {Value::Real(tint), Value::Real(1), Value::Real(2)});
    EXPECT_EQ(floats()[0], 1);
    EXPECT_EQ(floats()[1], 2);
    call("shader_set_uniform_f_array", {Value::Real(tint), Test_Reals({5, 6, 7, 8})});
    EXPECT_EQ(floats(), (std::vector<float>{5, 6, 7, 8}));
    // Four floats from a buffer, read at offset 4.
    const int32_t buffer = Buffer_Create(20, BUFFER_FIXED, 1);
    const float values[5] = {0, 9, 10, 11, 12};
    Buffer_WriteRawByIndex(buffer, values, 20);
    call("shader_set_uniform_f_buffer", {Value::Real(tint), Value::Real(buffer), Value::Real(4), Value::Real(4)});
    EXPECT_EQ(floats(), (std::vector<float>{9, 10, 11, 12}));
    Test_ExpectReports({
        {"shader_set", {Value::Real(5)}, "Illegal shader handle"},
        {"shader_get_name", {Value::Real(5)}, "Illegal shader index 5"},
        {"shader_set_uniform_f_array", {Value::Real(tint), Value::Real(5)}, "Illegal argument type"},
        {"shader_set_uniform_f_array", {Value::Real(tint), Test_Reals({})}, "Illegal array count"},
        {"shader_set_uniform_matrix_array", {Value::Real(tint), Test_Reals(std::vector<double>(15, 1))}, "Illegal array count"},
        {"shader_set_uniform_f_buffer", {Value::Real(tint), Value::Real(77), Value::Real(0), Value::Real(1)}, "Illegal Buffer Index 77"},
        {"shader_set_uniform_f_buffer", {Value::Real(tint), Value::Real(buffer), Value::Real(-4), Value::Real(1)},
         "Illegal Buffer Offset -4"},
        {"shader_set_uniform_f_buffer", {Value::Real(tint), Value::Real(buffer), Value::Real(8), Value::Real(4)},
         "Illegal Buffer Count 4. Trying to read outside of the buffer."},
    });
    EXPECT_EQ(floats(), (std::vector<float>{9, 10, 11, 12}));  // unchanged by the refused writes
    call("shader_reset", {});
    EXPECT_EQ(call("shader_current", {})->real, -1);
    EXPECT_EQ(call("shaders_are_supported", {})->real, 1);
    EXPECT_EQ(call("texture_get_texel_width", {Value::Real(-1)})->real, 1);
    Buffer_FreeAll();
    Code_Function_Clear();
    GC_FullCollect();  // the arrays the test made
}

}  // namespace shader_test
using namespace shader_test;
