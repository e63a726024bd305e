// The GL back end against the GPU layer's conventions, on the offscreen device: the translation
// tables, the adapted shader code, and pixels read back for row order, depth range, row-vector
// matrices, blend factors, samplers, the 24- and 36-byte vertex layouts and the winding rule; and
// the linked programs kept on disk between devices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gpu/gl/gl_program_cache.h"
#include "platform/gpu/gl/gl_translate.h"
#include "platform/gpu/gpu.h"

namespace gpu_gl_test {

// ---- tables -----------------------------------------------------------------------------------

TEST(GpuGlTranslate, EnumerationsMapToGl)
{
    struct Row {
        GpuBlend blend;
        GLenum gl;
    };
    // This table names each enumerator, so it doesn't depend on their numeric values. The loops
    // after it do: they cast i + 1 to the enumeration.
    const Row blends[] = {
        {GpuBlend::kZero, GL_ZERO},
        {GpuBlend::kOne, GL_ONE},
        {GpuBlend::kSrcColour, GL_SRC_COLOR},
        {GpuBlend::kInvSrcColour, GL_ONE_MINUS_SRC_COLOR},
        {GpuBlend::kSrcAlpha, GL_SRC_ALPHA},
        {GpuBlend::kInvSrcAlpha, GL_ONE_MINUS_SRC_ALPHA},
        {GpuBlend::kDestAlpha, GL_DST_ALPHA},
        {GpuBlend::kInvDestAlpha, GL_ONE_MINUS_DST_ALPHA},
        {GpuBlend::kDestColour, GL_DST_COLOR},
        {GpuBlend::kInvDestColour, GL_ONE_MINUS_DST_COLOR},
        {GpuBlend::kSrcAlphaSat, GL_SRC_ALPHA_SATURATE},
        {GpuBlend::kBlendFactor, GL_CONSTANT_COLOR},
        {GpuBlend::kInvBlendFactor, GL_ONE_MINUS_CONSTANT_COLOR},
    };
    for (const Row& r : blends) EXPECT_EQ(GlTranslate_Blend(r.blend), r.gl) << int(r.blend);

    // The order of this array is the expectation. Entry i belongs to the enumerator whose value is
    // i + 1, so value 1 must give GL_NEVER and value 8 GL_ALWAYS. Reordering the enumeration, or
    // putting a value in its middle, fails here.
    const GLenum comparisons[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(GlTranslate_Comparison(GpuComparison(i + 1)), comparisons[i]) << i + 1;
    // Again numbered from 1. GL_INCR and GL_DECR (values 4 and 5) stop at the ends of the stencil
    // range, while the _WRAP forms (values 7 and 8) run round, so exchanging the pairs would show
    // only at those ends.
    const GLenum stencil[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(GlTranslate_StencilOp(GpuStencilOp(i + 1)), stencil[i]) << i + 1;
    const GLenum topologies[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GlTranslate_Topology(GpuTopology(i + 1)), topologies[i]) << i + 1;

    EXPECT_EQ(GlTranslate_Address(GpuAddress::kWrap), GLenum(GL_REPEAT));
    EXPECT_EQ(GlTranslate_Address(GpuAddress::kClamp), GLenum(GL_CLAMP_TO_EDGE));
    // A filter is a number made of bits, and the two translations each take their own part of it:
    // 0x10 alone makes minification linear within a level but nearest between levels, 0x4 makes
    // magnification linear, and 0x15 = 0x10 + 0x4 + 0x1 is linear throughout. In a GL minification
    // name the first word is the filter within a level, the last the one between levels.
    EXPECT_EQ(GlTranslate_MinFilter(0), GLenum(GL_NEAREST_MIPMAP_NEAREST));
    EXPECT_EQ(GlTranslate_MagFilter(0), GLenum(GL_NEAREST));
    EXPECT_EQ(GlTranslate_MinFilter(0x15), GLenum(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(GlTranslate_MinFilter(0x10), GLenum(GL_LINEAR_MIPMAP_NEAREST));
    EXPECT_EQ(GlTranslate_MagFilter(0x4), GLenum(GL_LINEAR));
    EXPECT_TRUE(GlTranslate_IsAnisotropic(GPU_FILTER_ANISOTROPIC));
    // Linear in every stage is still not anisotropic, so the check can't simply look for the
    // linear bits.
    EXPECT_FALSE(GlTranslate_IsAnisotropic(0x15));

    // The result says whether the format has a translation, and the fields arrive through the
    // pointer. Normalized means that a colour byte of 255 reaches the shader as 1.0.
    GlVertexFormat v;
    ASSERT_TRUE(GlTranslate_VertexFormat(GpuFormat::kR8G8B8A8Unorm, &v));
    EXPECT_EQ(v.size, 4);
    EXPECT_EQ(v.type, GLenum(GL_UNSIGNED_BYTE));
    EXPECT_TRUE(v.normalized);
    GlPixelFormat p;
    ASSERT_TRUE(GlTranslate_PixelFormat(GpuFormat::kB8G8R8A8Unorm, &p));
    EXPECT_EQ(p.format, GLenum(GL_BGRA));
    EXPECT_FALSE(GlTranslate_PixelFormat(GpuFormat::kBC1Unorm, &p)) << "block-compressed pages are not held";

    // These numbers are the ones the shader sources below write in layout(location = ...), so a
    // change here has to be made there too. Names match whatever their case. TEXCOORD 0 sits at 2,
    // ahead of NORMAL at 3, and TEXCOORD 7 at 10 is the last one; an index beyond a name's range
    // gives -1.
    EXPECT_EQ(Gpu_SemanticLocation("POSITION", 0), 0);
    EXPECT_EQ(Gpu_SemanticLocation("color", 0), 1);
    EXPECT_EQ(Gpu_SemanticLocation("TEXCOORD", 0), 2);
    EXPECT_EQ(Gpu_SemanticLocation("NORMAL", 0), 3);
    EXPECT_EQ(Gpu_SemanticLocation("TEXCOORD", 7), 10);
    EXPECT_EQ(Gpu_SemanticLocation("TEXCOORD", 8), -1);
    EXPECT_EQ(Gpu_SemanticLocation("POSITION", 1), -1);
}

// Looks at the text the adaptation returns, without compiling it. Comparing rfind(prefix, 0) with
// 0 asks whether the text starts with the prefix, because a search that may begin no later than
// position 0 can match only there.
TEST(GpuGlTranslate, ShaderCodeKeepsItsVersionAndLinesAndEndsWithTheClipAdaptation)
{
    const std::string vs = GlTranslate_VertexShaderCode("#version 330 core\nvoid main() { gl_Position = vec4(0); }\n", true);
    // The version has to stay first, as GLSL demands, so the extension line goes in right behind
    // it. A 330 shader needs that extension for layout(binding = ...), which entered the core
    // language with 420.
    EXPECT_EQ(vs.rfind("#version 330 core\n#extension GL_ARB_shading_language_420pack : require\n", 0), 0u) << vs;
    EXPECT_NE(vs.find("#line 2\n"), std::string::npos) << "messages keep the lines of the given code";
    // Flipping y turns clip space over, and z * 2 - w stretches a depth of 0..w to GL's -w..w:
    // with w = 1, a z of 0 becomes -1, 0.5 becomes 0 and 1 stays 1.
    EXPECT_NE(vs.find("gl_Position.y = -gl_Position.y"), std::string::npos);
    EXPECT_NE(vs.find("gl_Position.z * 2.0 - gl_Position.w"), std::string::npos);
    const std::string ps = GlTranslate_PixelShaderCode("out vec4 c; void main() { c = vec4(1); }", false);
    EXPECT_EQ(ps.rfind("#version 420 core\n#line 1\n", 0), 0u) << "no version line: the default, raised for binding layouts";
    // The version stands on the second line here, after an empty one. The result still begins with
    // it, and the next line of the code keeps its number, 3. No extension line is added, since 450
    // has binding layouts already.
    const std::string modern = GlTranslate_PixelShaderCode("\n#version 450\nvoid main(){}", true);
    EXPECT_EQ(modern.rfind("#version 450\n#line 3\n", 0), 0u) << modern;
}

// ---- pixels on the offscreen device -------------------------------------------------------------

// The device is made once for the whole program (making an offscreen context takes a while), as
// start-up makes it: after the driver's preparation on its own thread, whose context it takes.
GpuDevice* Device()
{
    // The initialiser runs at the first call and its result is kept, a null one included. A device
    // that can't be made is therefore reported as a failure once, and later callers just get null
    // again. Callers borrow the pointer; the static owns the device until the program ends, so
    // what one test leaves bound is there for the next.
    static std::unique_ptr<GpuDevice> device = [] {
        Gpu_PrepareOffscreen();
        GpuDeviceParams params;
        params.backend = GpuBackendKind::kGlOffscreen;
        std::string why;
        std::unique_ptr<GpuDevice> d = Gpu_CreateDevice(params, &why);
        if (!d) ADD_FAILURE() << "no offscreen GL device: " << why;
        return d;
    }();
    return device.get();
}

// row_major and the vector on the left belong together: the sixteen floats are read as four rows,
// and x becomes x * m[0] + y * m[4] + z * m[8] + m[12]. Changing one without the other transposes
// the matrix. Binding 0 is the slot that VSSetConstantBuffer(0, ...) fills.
constexpr const char* kColourVs = R"(#version 330 core
layout(std140, binding = 0) uniform Transform { layout(row_major) mat4 matrix; };
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
out vec4 v_Colour;
void main() { gl_Position = vec4(in_Position, 1.0) * matrix; v_Colour = in_Colour; }
)";
// GLSL joins the two stages by name, so v_Colour has to be spelt and typed as in the vertex
// shader.
constexpr const char* kColourPs = R"(#version 330 core
in vec4 v_Colour;
out vec4 o_Colour;
void main() { o_Colour = v_Colour; }
)";
// The 24-byte layout: u, v; colour; x, y, z.
constexpr const char* kTexturedVs = R"(#version 330 core
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 2) in vec2 in_TexCoord;
out vec4 v_Colour;
out vec2 v_TexCoord;
void main() { gl_Position = vec4(in_Position, 1.0); v_Colour = in_Colour; v_TexCoord = in_TexCoord; }
)";
// Binding 0 is where PSSetShaderResource(0, ...) and PSSetSamplers(0, ...) put the texture and its
// sampler. A white vertex colour shows the texel unchanged, and a white texel shows the vertex
// colour unchanged.
constexpr const char* kTexturedPs = R"(#version 330 core
layout(binding = 0) uniform sampler2D tex;
in vec4 v_Colour;
in vec2 v_TexCoord;
out vec4 o_Colour;
void main() { o_Colour = texture(tex, v_TexCoord) * v_Colour; }
)";

// 16 bytes. The colour starts at byte 12, the offset that colourLayout gives for COLOR.
struct ColourVertex {
    float x, y, z;
    uint32_t colour;  // red in the low byte
};
struct TexturedVertex {  // 24 bytes
    float u, v;
    uint32_t colour;
    float x, y, z;
};
// sizeof is passed as the stride and the layouts state their offsets as plain numbers, so padding
// or a new field would make the shader read the wrong bytes. Here the offsets are 0, 8 and 12.
static_assert(sizeof(TexturedVertex) == 24);
struct FullVertex {  // 36 bytes
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};
// Offsets 0, 12, 24 and 28, as the input elements in the 36-byte test list them.
static_assert(sizeof(FullVertex) == 36);

// Read from the high byte down, a colour is alpha, blue, green, red: 0xFF0000FF is opaque red.
// Pixels read back from the target have the same order, so they can be compared with these
// directly.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000;

// A small target with a depth buffer, the two shader pairs, and drawing helpers.
class GpuGlPixels : public ::testing::Test {
protected:
    // Eight pixels cover the two units of clip space, so each is a quarter wide and clip 0 falls
    // on the edge between pixels 3 and 4. A quad that ends at 0 thus fills whole pixels, and a
    // sample beside the middle is never in doubt.
    static constexpr int kSize = 8;

    // Makes fresh objects on the shared device and then sets every state the tests rely on,
    // because the context still has whatever the test before bound. The skip returns from here
    // with ctx null, which TearDown checks for.
    void SetUp() override
    {
        device = Device();
        if (!device) GTEST_SKIP() << "no offscreen device";
        ctx = &device->Context();
        GpuTexture2DDesc d;
        d.width = d.height = kSize;
        d.bindFlags = GPU_BIND_RENDER_TARGET | GPU_BIND_SHADER_RESOURCE;
        ASSERT_EQ(device->CreateTexture2D(d, nullptr, &target), GPU_OK);
        ASSERT_EQ(device->CreateRenderTargetView(*target, &rtv), GPU_OK);
        // The same description is used again with only format and binding changed, which keeps the
        // depth buffer the size of the colour target.
        d.format = GpuFormat::kD24UnormS8Uint;
        d.bindFlags = GPU_BIND_DEPTH_STENCIL;
        ASSERT_EQ(device->CreateTexture2D(d, nullptr, &depth), GPU_OK);
        ASSERT_EQ(device->CreateDepthStencilView(*depth, &dsv), GPU_OK);
        std::string log;
        ASSERT_EQ(device->CreateVertexShader(kColourVs, &colourVs, &log), GPU_OK) << log;
        ASSERT_EQ(device->CreatePixelShader(kColourPs, &colourPs, &log), GPU_OK) << log;
        ASSERT_EQ(device->CreateVertexShader(kTexturedVs, &texturedVs, &log), GPU_OK) << log;
        ASSERT_EQ(device->CreatePixelShader(kTexturedPs, &texturedPs, &log), GPU_OK) << log;
        const GpuInputElement colour[] = {{"POSITION", 0, GpuFormat::kR32G32B32Float, 0}, {"COLOR", 0, GpuFormat::kR8G8B8A8Unorm, 12}};
        // The shader is handed over along with the elements because creation compares the two: a
        // layout that lacks an input the shader reads is refused, as the 36-byte test shows.
        ASSERT_EQ(device->CreateInputLayout(colour, 2, *colourVs, &colourLayout), GPU_OK);
        const GpuInputElement textured[] = {{"TEXCOORD", 0, GpuFormat::kR32G32Float, 0},
                                            {"COLOR", 0, GpuFormat::kR8G8B8A8Unorm, 8},
                                            {"POSITION", 0, GpuFormat::kR32G32B32Float, 12}};
        ASSERT_EQ(device->CreateInputLayout(textured, 3, *texturedVs, &texturedLayout), GPU_OK);
        GpuBufferDesc cb;
        // Sixteen floats of 4 bytes, the size of the Transform block.
        cb.byteWidth = 64;
        cb.bindFlags = GPU_BIND_CONSTANT_BUFFER;
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        ASSERT_EQ(device->CreateBuffer(cb, identity, &matrix), GPU_OK);

        GpuRenderTargetView* views[1] = {rtv.get()};
        // The depth view is bound even though depth testing starts switched off, so a depth test
        // has only to call SetDepth.
        ctx->OMSetRenderTargets(1, views, dsv.get());
        ctx->RSSetViewport(GpuViewport{0, 0, kSize, kSize, 0, 1});
        GpuRasterizerDesc r;
        // Without culling, a quad shows whichever way its corners run. The winding test sets its
        // own state.
        r.cull = GpuCull::kNone;
        SetRasterizer(r);
        GpuDepthStencilDesc ds;
        ds.depthEnable = false;
        SetDepth(ds);
        SetBlend(GpuBlendDesc{});
        ctx->VSSetConstantBuffer(0, matrix.get());
        // Opaque black is what the tests below take to mean that nothing was drawn there. It comes
        // last, once the target is ready.
        Clear(0xFF000000);
    }

    // The context outlives the fixture, so the target and texture are unbound here, before the
    // fixture's members release them.
    void TearDown() override
    {
        if (ctx) {
            ctx->OMSetRenderTargets(0, nullptr, nullptr);
            ctx->PSSetShaderResource(0, nullptr);
        }
    }

    // The fixture holds the state for as long as it's bound. A failed assertion in this helper, as
    // in the other void ones, returns from the helper alone, and the test carries on.
    void SetBlend(const GpuBlendDesc& d)
    {
        ASSERT_EQ(device->CreateBlendState(d, &blend), GPU_OK);
        // Read by the kBlendFactor factors. The colour parts differ, so channels that were mixed
        // up would show.
        const float factor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        ctx->OMSetBlendState(blend.get(), factor, 0xFFFFFFFF);
    }
    // The stencil reference is fixed at 0. A test that needs another one binds its state itself.
    void SetDepth(const GpuDepthStencilDesc& d)
    {
        ASSERT_EQ(device->CreateDepthStencilState(d, &depthState), GPU_OK);
        ctx->OMSetDepthStencilState(depthState.get(), 0);
    }
    void SetRasterizer(const GpuRasterizerDesc& d)
    {
        ASSERT_EQ(device->CreateRasterizerState(d, &raster), GPU_OK);
        ctx->RSSetState(raster.get());
    }

    // Splits the colour into its bytes and scales each to 0..1, so 0x66 = 102 becomes 0.4. Depth
    // goes back to 1 and stencil to 0 at the same time, so a Clear in mid-test also forgets the
    // depths drawn so far.
    void Clear(uint32_t colour)
    {
        const float rgba[4] = {(colour & 0xFF) / 255.0f, (colour >> 8 & 0xFF) / 255.0f, (colour >> 16 & 0xFF) / 255.0f,
                               (colour >> 24) / 255.0f};
        ctx->ClearRenderTargetView(rtv.get(), rgba);
        ctx->ClearDepthStencilView(dsv.get(), true, true, 1.0f, 0);
    }

    // Puts the vertices into a buffer of their own, draws them once and unbinds the buffer before
    // it is released on return. The size of Vertex becomes the stride, and the flag picks the
    // layout and shaders, so the two have to agree: true goes with TexturedVertex, false with
    // ColourVertex. Blend, depth and raster states are used as they are bound.
    template <typename Vertex>
    void Draw(GpuTopology topology, const std::vector<Vertex>& vertices, bool textured)
    {
        GpuBufferDesc b;
        b.byteWidth = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
        GpuPtr<GpuBuffer> buffer;
        ASSERT_EQ(device->CreateBuffer(b, vertices.data(), &buffer), GPU_OK);
        ctx->IASetVertexBuffer(buffer.get(), sizeof(Vertex), 0);
        ctx->IASetPrimitiveTopology(topology);
        ctx->IASetInputLayout(textured ? texturedLayout.get() : colourLayout.get());
        ctx->VSSetShader(textured ? texturedVs.get() : colourVs.get());
        ctx->PSSetShader(textured ? texturedPs.get() : colourPs.get());
        ctx->Draw(static_cast<uint32_t>(vertices.size()), 0);
        ctx->IASetVertexBuffer(nullptr, 0, 0);
    }

    // A quad over clip x0..x1, y0..y1 (clip space, y up) at depth z.
    void Quad(float x0, float y0, float x1, float y1, float z, uint32_t colour)
    {
        // Lower left, upper left, lower right, upper right: the strip's two triangles share the
        // diagonal between the second and third corners.
        Draw(GpuTopology::kTriangleStrip,
             std::vector<ColourVertex>{{x0, y0, z, colour}, {x0, y1, z, colour}, {x1, y0, z, colour}, {x1, y1, z, colour}}, false);
    }

    // Rows come one after another from the top, kSize * 4 = 32 bytes apart, so pixel (x, y) is
    // element y * 8 + x. The check is an EXPECT because ASSERT can't be used in a function that
    // returns a value.
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> px(kSize * kSize);
        EXPECT_TRUE(ctx->ReadTexture(*target, GpuRect{0, 0, kSize, kSize}, px.data(), kSize * 4));
        return px;
    }
    // Reads the whole target on each call, so what it sees includes everything drawn up to then.
    // For many samples of one picture, take Pixels() once.
    uint32_t At(int x, int y) { return Pixels()[static_cast<size_t>(y * kSize + x)]; }

    // Both are borrowed: the context belongs to the device, and the device to the static in
    // Device(). The GpuPtr members below are released with the fixture, after every test, while
    // the device lives on.
    GpuDevice* device = nullptr;
    GpuContext* ctx = nullptr;
    GpuPtr<GpuTexture2D> target, depth;
    GpuPtr<GpuRenderTargetView> rtv;
    GpuPtr<GpuDepthStencilView> dsv;
    GpuPtr<GpuVertexShader> colourVs, texturedVs;
    GpuPtr<GpuPixelShader> colourPs, texturedPs;
    GpuPtr<GpuInputLayout> colourLayout, texturedLayout;
    GpuPtr<GpuBuffer> matrix;
    GpuPtr<GpuBlendState> blend;
    GpuPtr<GpuDepthStencilState> depthState;
    GpuPtr<GpuRasterizerState> raster;
};

TEST_F(GpuGlPixels, ClipYUpIsRowZeroOfTheTargetAndOfTheReadBack)
{
    Clear(kRed);
    EXPECT_EQ(At(3, 3), kRed) << "the clear reaches every pixel";
    // Clip y from 0 to 1 is rows 0 to 3. The samples lie on both sides of the border: element 3 *
    // 8 + 7 = 31 is the last green one and 4 * 8 = 32 the first red one.
    Quad(-1, 0, 1, 1, 0.5f, kGreen);  // the upper half of clip space
    const std::vector<uint32_t> px = Pixels();
    EXPECT_EQ(px[0], kGreen) << "row 0 is the top";
    EXPECT_EQ(px[3 * kSize + 7], kGreen);
    EXPECT_EQ(px[4 * kSize], kRed);
    EXPECT_EQ(px[7 * kSize + 7], kRed);
}

TEST_F(GpuGlPixels, ViewportsCountFromTheTopLeft)
{
    // Two wide and three high from (2, 1): columns 2 and 3, rows 1 to 3. Counted from the bottom,
    // as GL does, the same numbers would cover rows 4 to 6, which the samples at (2, 1) and (2, 4)
    // would both give away.
    ctx->RSSetViewport(GpuViewport{2, 1, 2, 3, 0, 1});
    Quad(-1, -1, 1, 1, 0.5f, kBlue);
    ctx->RSSetViewport(GpuViewport{0, 0, kSize, kSize, 0, 1});
    EXPECT_EQ(At(2, 1), kBlue);
    EXPECT_EQ(At(3, 3), kBlue);
    EXPECT_EQ(At(1, 1), 0xFF000000u);
    EXPECT_EQ(At(2, 0), 0xFF000000u);
    EXPECT_EQ(At(2, 4), 0xFF000000u);
}

TEST_F(GpuGlPixels, ClipDepthRunsFromZeroToOne)
{
    // Depth testing is on in a description as it is made, so unlike SetUp this leaves depthEnable
    // alone.
    GpuDepthStencilDesc ds;
    ds.depthFunc = GpuComparison::kLess;
    SetDepth(ds);
    // This depth tells the two conventions apart. GL's own range runs from -1 and would show the
    // quad, but after the adaptation z is 2 * -0.25 - 1 = -1.5, which is outside.
    Quad(-1, -1, 1, 1, -0.25f, kRed);
    EXPECT_EQ(At(4, 4), 0xFF000000u) << "a depth below 0 is clipped";
    Quad(-1, -1, 1, 1, 0.5f, kGreen);
    EXPECT_EQ(At(4, 4), kGreen);
    Quad(-1, -1, 1, 1, 0.75f, kRed);
    EXPECT_EQ(At(4, 4), kGreen) << "farther than what is there";
    Quad(-1, -1, 1, 1, 0.25f, kBlue);
    EXPECT_EQ(At(4, 4), kBlue);
    Clear(0xFF000000);
    // Adapted, z is 2 * 0.999 - 1 = 0.998, still within the range, and it ends up as a depth of
    // 0.999, less than the cleared 1.
    Quad(-1, -1, 1, 1, 0.999f, kGreen);
    EXPECT_EQ(At(4, 4), kGreen) << "just nearer than a depth buffer cleared to 1";
}

// Clears of depth alone and of stencil alone wait like clears of both, joined: each keeps what
// the other cleared.
TEST_F(GpuGlPixels, ClearsOfDepthOrStencilAloneJoinAWaitingClear)
{
    GpuDepthStencilDesc ds;
    ds.depthFunc = GpuComparison::kLess;
    ds.stencilEnable = true;
    // Both faces get the function, so the result doesn't depend on which way a quad winds.
    ds.front.func = ds.back.func = GpuComparison::kEqual;  // drawn only where the stencil is 5
    ASSERT_EQ(device->CreateDepthStencilState(ds, &depthState), GPU_OK);
    // Bound directly and not through SetDepth, which would set the reference to 0.
    ctx->OMSetDepthStencilState(depthState.get(), 5);
    // The two flags choose depth and stencil, and the values follow in that order. With the depth
    // at 0 no quad could pass kLess, so the green one shows only if the next clear takes effect,
    // and only if that clear leaves the 5 alone in spite of the 0 it passes.
    ctx->ClearDepthStencilView(dsv.get(), true, true, 0.0f, 5);
    ctx->ClearDepthStencilView(dsv.get(), true, false, 1.0f, 0);  // depth 1, the stencil stays 5
    Quad(-1, -1, 1, 1, 0.5f, kGreen);
    EXPECT_EQ(At(4, 4), kGreen);
    ctx->ClearDepthStencilView(dsv.get(), false, true, 0.0f, 7);  // stencil 7, the depth stays
    ctx->ClearDepthStencilView(dsv.get(), true, false, 1.0f, 0);
    // Nearer than the green quad and than the cleared depth, so nothing but the stencil, 7 against
    // the reference 5, can hold it back.
    Quad(-1, -1, 1, 1, 0.25f, kBlue);
    EXPECT_EQ(At(4, 4), kGreen) << "the stencil was cleared to 7";
    ctx->ClearDepthStencilView(dsv.get(), false, true, 0.0f, 5);
    // At 0.75 this is behind the green quad's 0.5, so it passes only against the depth of 1. The
    // 0.0 given with the stencil-only clear has to be ignored for that.
    Quad(-1, -1, 1, 1, 0.75f, kRed);
    EXPECT_EQ(At(4, 4), kRed) << "the depth was cleared to 1 after the green quad";
}

TEST_F(GpuGlPixels, ConstantBufferMatricesAreRowsForRowVectors)
{
    // Translation in elements 12 and 13: x + 1 moves the left half of clip space to the right.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
    ctx->UpdateBuffer(*matrix, 0, m, sizeof m);
    // Clip x from -1 to 0 moves to 0 to 1, which is columns 4 to 7. Were the rows taken for
    // columns, the 1 in element 12 would go into w instead of x.
    Quad(-1, -1, 0, 1, 0.5f, kGreen);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The matrix changes back after the draw but before anything is read: the quad has to keep the
    // matrix it was drawn with.
    ctx->UpdateBuffer(*matrix, 0, identity, sizeof identity);
    EXPECT_EQ(At(1, 4), 0xFF000000u);
    EXPECT_EQ(At(6, 4), kGreen);
}

TEST_F(GpuGlPixels, BlendFactorsCombineSourceAndDestination)
{
    // Destination (0.4, 0.4, 0.4, 1) under a source (0.8, 0.2, 0.6, 0.5).
    const uint32_t dest = 0xFF666666, source = 0x809933CC;
    struct Case {
        const char* name;
        GpuBlend src, dst;
        uint8_t r, g, b;  // expected channels, within 2
    };
    // Worked for red with 0x80 / 255 = 0.502 as source alpha. Normal: 0.8 * 0.502 + 0.4 * 0.498 =
    // 0.601, or 0x99. Max: 0.8 * 0.502 + 0.4 * (1 - 0.8) = 0.482, or 0x7B. Subtract: 0.4 * (1 -
    // 0.8) = 0.08, or 0x14. Constant factor: 0.8 * 0.25 = 0.2, or 0x33, with the 0.25 from
    // SetBlend.
    const Case cases[] = {
        {"normal", GpuBlend::kSrcAlpha, GpuBlend::kInvSrcAlpha, 0x99, 0x4C, 0x80},
        {"add", GpuBlend::kSrcAlpha, GpuBlend::kOne, 0xCC, 0x80, 0xB3},
        {"max", GpuBlend::kSrcAlpha, GpuBlend::kInvSrcColour, 0x7B, 0x6B, 0x76},
        {"subtract", GpuBlend::kZero, GpuBlend::kInvSrcColour, 0x14, 0x52, 0x29},
        {"destination colour", GpuBlend::kDestColour, GpuBlend::kZero, 0x52, 0x14, 0x3D},
        {"constant factor", GpuBlend::kBlendFactor, GpuBlend::kZero, 0x33, 0x1A, 0x73},
        {"saturated alpha: min(source alpha, 1 - opaque destination)", GpuBlend::kSrcAlphaSat, GpuBlend::kZero, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(dest);
        GpuBlendDesc b;
        b.enable = true;
        // Alpha gets the same factors as colour, but just the three colour channels are compared.
        b.src = b.srcAlpha = c.src;
        b.dest = b.destAlpha = c.dst;
        SetBlend(b);
        Quad(-1, -1, 1, 1, 0.5f, source);
        const uint32_t p = At(2, 2);
        EXPECT_NEAR(int(p & 0xFF), c.r, 2);
        EXPECT_NEAR(int(p >> 8 & 0xFF), c.g, 2);
        EXPECT_NEAR(int(p >> 16 & 0xFF), c.b, 2);
    }
    // Blending stays off in this description, so red is stored as the source has it, 0xCC.
    GpuBlendDesc off;
    off.writeMask = 0x1;  // red only
    SetBlend(off);
    // This clear happens with the red-only mask bound, and the case before left green and blue at
    // 0. That both read 0x66 afterwards shows that a clear writes every channel, although GL's own
    // glClear obeys the colour mask.
    Clear(dest);
    Quad(-1, -1, 1, 1, 0.5f, source);
    EXPECT_EQ(At(2, 2), 0xFF6666CCu) << "the write mask keeps the other channels";
}

TEST_F(GpuGlPixels, SamplersFilterAndAddress)
{
    // A 2 x 1 texture: black, white; rows top first, uploaded as given.
    const uint32_t texels[2] = {0xFF000000, 0xFFFFFFFF};
    GpuTexture2DDesc d;
    d.width = 2;
    d.height = 1;
    // The second value is the distance between rows in bytes: two texels of 4.
    GpuSubresourceData data{texels, 8};
    GpuPtr<GpuTexture2D> texture;
    GpuPtr<GpuShaderResourceView> srv;
    ASSERT_EQ(device->CreateTexture2D(d, &data, &texture), GPU_OK);
    ASSERT_EQ(device->CreateShaderResourceView(*texture, &srv), GPU_OK);
    ctx->PSSetShaderResource(0, srv.get());
    struct Case {
        const char* name;
        uint32_t filter;
        GpuAddress address;
        float u0, u1;
        int x;
        uint8_t expected;  // red channel, within 3
    };
    // Column x samples u0 + (u1 - u0) * (x + 0.5) / 8. For the wrap and clamp cases that is 2 *
    // 5.5 / 8 = 1.375: wrapped it is 0.375, the black texel, and clamped it is the white edge. For
    // the linear case it is 0.25 + 0.5 * 4.5 / 8 = 0.531; the texel centres are at 0.25 and 0.75,
    // so white has a weight of 0.5625, or 143 = 0x8F.
    const Case cases[] = {
        {"point, inside", 0, GpuAddress::kClamp, 0, 1, 1, 0x00},
        {"point, right half", 0, GpuAddress::kClamp, 0, 1, 6, 0xFF},
        {"wrap repeats", 0, GpuAddress::kWrap, 0, 2, 5, 0x00},
        {"clamp holds the edge", 0, GpuAddress::kClamp, 0, 2, 5, 0xFF},
        {"linear blends between the texels", 0x15, GpuAddress::kClamp, 0.25f, 0.75f, 4, 0x8F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuSamplerDesc s;
        s.filter = c.filter;
        s.addressU = s.addressV = c.address;
        GpuPtr<GpuSamplerState> sampler;
        ASSERT_EQ(device->CreateSamplerState(s, &sampler), GPU_OK);
        GpuSamplerState* samplers[1] = {sampler.get()};
        ctx->PSSetSamplers(0, 1, samplers);
        const uint32_t w = 0xFFFFFFFF;
        // v is 0 at the top corners and 1 at the bottom ones, because a texture's row 0 is its
        // top.
        Draw(GpuTopology::kTriangleStrip,
             std::vector<TexturedVertex>{
                 {c.u0, 1, w, -1, -1, 0.5f}, {c.u0, 0, w, -1, 1, 0.5f}, {c.u1, 1, w, 1, -1, 0.5f}, {c.u1, 0, w, 1, 1, 0.5f}},
             true);
        EXPECT_NEAR(int(At(c.x, 3) & 0xFF), c.expected, 3);
    }
    // The context is shared, so the slot is emptied for the next test. TearDown clears the texture
    // but not the samplers.
    GpuSamplerState* none[1] = {nullptr};
    ctx->PSSetSamplers(0, 1, none);
}

TEST_F(GpuGlPixels, TheThirtySixByteLayoutFeedsPositionColourAndCoordinates)
{
    // The same textured shader fed from 36-byte vertices: position, normal, colour, u, v.
    const GpuInputElement full[] = {{"POSITION", 0, GpuFormat::kR32G32B32Float, 0},
                                    {"NORMAL", 0, GpuFormat::kR32G32B32Float, 12},
                                    {"COLOR", 0, GpuFormat::kR8G8B8A8Unorm, 24},
                                    {"TEXCOORD", 0, GpuFormat::kR32G32Float, 28}};
    GpuPtr<GpuInputLayout> layout;
    // The layout may offer more than the shader reads: NORMAL has no input in the textured shader,
    // and creation still succeeds.
    ASSERT_EQ(device->CreateInputLayout(full, 4, *texturedVs, &layout), GPU_OK);
    const uint32_t texel = 0xFFFFFFFF;
    GpuTexture2DDesc d;
    d.width = d.height = 1;
    GpuSubresourceData data{&texel, 4};
    GpuPtr<GpuTexture2D> texture;
    GpuPtr<GpuShaderResourceView> srv;
    ASSERT_EQ(device->CreateTexture2D(d, &data, &texture), GPU_OK);
    ASSERT_EQ(device->CreateShaderResourceView(*texture, &srv), GPU_OK);
    ctx->PSSetShaderResource(0, srv.get());
    // Lower left, upper left and lower right, so the triangle covers the lower-left half of the
    // target and leaves pixel (6, 1) black.
    const std::vector<FullVertex> v = {
        {-1, -1, 0.5f, 0, 0, 1, kBlue, 0, 1}, {-1, 1, 0.5f, 0, 0, 1, kBlue, 0, 0}, {1, -1, 0.5f, 0, 0, 1, kBlue, 1, 1}};
    GpuBufferDesc b;
    b.byteWidth = sizeof(FullVertex) * 3;
    GpuPtr<GpuBuffer> buffer;
    ASSERT_EQ(device->CreateBuffer(b, v.data(), &buffer), GPU_OK);
    // Bound by hand because Draw knows just the two fixture layouts, neither of which fits these
    // 36-byte vertices.
    ctx->IASetVertexBuffer(buffer.get(), sizeof(FullVertex), 0);
    ctx->IASetInputLayout(layout.get());
    ctx->IASetPrimitiveTopology(GpuTopology::kTriangleList);
    ctx->VSSetShader(texturedVs.get());
    ctx->PSSetShader(texturedPs.get());
    ctx->Draw(3, 0);
    ctx->IASetVertexBuffer(nullptr, 0, 0);
    EXPECT_EQ(At(1, 6), kBlue) << "lower-left triangle";
    EXPECT_EQ(At(6, 1), 0xFF000000u);

    // Position alone, while the textured shader also reads a colour and coordinates.
    const GpuInputElement noColour[] = {{"POSITION", 0, GpuFormat::kR32G32B32Float, 0}};
    GpuPtr<GpuInputLayout> bad;
    EXPECT_NE(device->CreateInputLayout(noColour, 1, *texturedVs, &bad), GPU_OK) << "the shader reads inputs the layout lacks";
}

TEST_F(GpuGlPixels, ClockwiseOnTheTargetIsTheFrontFace)
{
    // Top-left, top-right, bottom-left: clockwise with y down.
    const std::vector<ColourVertex> clockwise = {{-1, 1, 0.5f, kGreen}, {1, 1, 0.5f, kGreen}, {-1, -1, 0.5f, kGreen}};
    GpuRasterizerDesc r;
    r.cull = GpuCull::kFront;
    SetRasterizer(r);
    Draw(GpuTopology::kTriangleList, clockwise, false);
    EXPECT_EQ(At(1, 1), 0xFF000000u) << "culled as a front face";
    // No clear is needed before this draw, as the culled one left the target black.
    r.cull = GpuCull::kBack;
    SetRasterizer(r);
    Draw(GpuTopology::kTriangleList, clockwise, false);
    EXPECT_EQ(At(1, 1), kGreen);
    // Culling still removes back faces; only the meaning of front changes. The clear that follows
    // is needed because the triangle was drawn just before.
    r.frontCounterClockwise = true;
    SetRasterizer(r);
    Clear(0xFF000000);
    Draw(GpuTopology::kTriangleList, clockwise, false);
    EXPECT_EQ(At(1, 1), 0xFF000000u) << "a back face when counter-clockwise is front";
}

TEST_F(GpuGlPixels, TexturesUploadAndReadBackTopRowFirstInTheirFormat)
{
    // Sixteen different bytes, so an exchange of rows, pixels or channels would show. The format
    // stores blue first, and the bytes have to come back in that order, not turned to red first.
    const uint8_t rows[2][2][4] = {{{1, 2, 3, 4}, {5, 6, 7, 8}}, {{9, 10, 11, 12}, {13, 14, 15, 16}}};
    GpuTexture2DDesc d;
    d.width = d.height = 2;
    d.format = GpuFormat::kB8G8R8A8Unorm;
    d.bindFlags = GPU_BIND_RENDER_TARGET | GPU_BIND_SHADER_RESOURCE;
    GpuSubresourceData data{rows, 8};
    GpuPtr<GpuTexture2D> texture;
    ASSERT_EQ(device->CreateTexture2D(d, &data, &texture), GPU_OK);
    uint8_t back[16];
    ASSERT_TRUE(ctx->ReadTexture(*texture, GpuRect{0, 0, 2, 2}, back, 8));
    EXPECT_EQ(0, std::memcmp(back, rows, 16));
    uint8_t part[4];
    // A rectangle is left, top, right, bottom, with the last two just outside it: {1, 1, 2, 2} is
    // the one pixel in row 1, column 1, whose first byte is 13.
    ASSERT_TRUE(ctx->ReadTexture(*texture, GpuRect{1, 1, 2, 2}, part, 4));
    EXPECT_EQ(part[0], 13);
    const uint8_t patch[4] = {99, 98, 97, 96};
    const GpuRect at{0, 1, 1, 2};
    ctx->UpdateTexture(*texture, 0, &at, patch, 4);
    ASSERT_TRUE(ctx->ReadTexture(*texture, GpuRect{0, 0, 2, 2}, back, 8));
    // Rows are 8 bytes apart, so byte 8 begins row 1. Byte 0 still being 1 shows that the patch
    // stayed inside its rectangle.
    EXPECT_EQ(back[8], 99) << "row 1, column 0";
    EXPECT_EQ(back[0], 1);
    EXPECT_FALSE(ctx->ReadTexture(*texture, GpuRect{0, 0, 3, 2}, back, 12)) << "outside the texture";
}

// A whole-texture copy waits until either texture is used again, and then gives what a copy made
// at once would have: reads of the destination show the source; a clear of the whole source
// leaves the destination with the source's pixels; a draw into the source makes the copy first;
// a clear of the destination drops it; the source's deletion makes it first.
TEST_F(GpuGlPixels, CopiesWaitUntilEitherTextureIsUsedAgain)
{
    GpuTexture2DDesc d;
    d.width = d.height = kSize;
    d.bindFlags = GPU_BIND_RENDER_TARGET | GPU_BIND_SHADER_RESOURCE;
    GpuPtr<GpuTexture2D> source;
    GpuPtr<GpuRenderTargetView> sourceView;
    ASSERT_EQ(device->CreateTexture2D(d, nullptr, &source), GPU_OK);
    ASSERT_EQ(device->CreateRenderTargetView(*source, &sourceView), GPU_OK);
    // Clears any colour view without touching depth, unlike Clear, and makes the result opaque
    // whatever alpha the colour has.
    const auto fill = [&](GpuRenderTargetView* view, uint32_t colour) {
        const float rgba[4] = {(colour & 0xFF) / 255.0f, (colour >> 8 & 0xFF) / 255.0f, (colour >> 16 & 0xFF) / 255.0f, 1};
        ctx->ClearRenderTargetView(view, rgba);
    };
    const auto sourceAt = [&](int x, int y) {
        uint32_t pixel = 0;
        EXPECT_TRUE(ctx->ReadTexture(*source, GpuRect{x, y, x + 1, y + 1}, &pixel, 4));
        return pixel;
    };
    GpuRenderTargetView* targetViews[1] = {rtv.get()};
    GpuRenderTargetView* sourceViews[1] = {sourceView.get()};

    // The two start out different, so blue in the target can only have come from the copy.
    fill(rtv.get(), kRed);
    fill(sourceView.get(), kBlue);
    ctx->CopyTexture(*target, *source);
    EXPECT_EQ(At(2, 2), kBlue) << "a read of the destination";
    fill(sourceView.get(), kGreen);
    EXPECT_EQ(At(2, 2), kBlue) << "the source cleared after the copy";
    EXPECT_EQ(sourceAt(2, 2), kGreen);
    // A draw over half of the destination: the other half has to hold the copied blue, so the copy
    // must be in place before the draw.
    Quad(-1, -1, 0, 1, 0.5f, kRed);  // the left half of the bound destination
    EXPECT_EQ(At(1, 1), kRed);
    EXPECT_EQ(At(6, 1), kBlue) << "drawn over what the copy gave";

    // The source is green all over since its last clear, and that is what the target has to
    // receive.
    ctx->CopyTexture(*target, *source);
    // Bound without a depth view, which does no harm while SetUp's state keeps depth testing off.
    ctx->OMSetRenderTargets(1, sourceViews, nullptr);
    Quad(-1, -1, 0, 1, 0.5f, kBlue);
    ctx->OMSetRenderTargets(1, targetViews, dsv.get());
    EXPECT_EQ(At(1, 1), kGreen) << "the source drawn into after the copy";
    EXPECT_EQ(sourceAt(1, 1), kBlue);

    ctx->CopyTexture(*target, *source);
    fill(rtv.get(), kRed);
    EXPECT_EQ(At(6, 6), kRed) << "the destination cleared after the copy";

    // By now the source is blue on the left and green on the right. Finding both in the target,
    // which was red, shows that the whole picture was copied before the source went away.
    ctx->CopyTexture(*target, *source);
    // The view goes first, so that resetting the texture gives up the test's last hold on it.
    sourceView.reset();
    source.reset();
    EXPECT_EQ(At(1, 1), kBlue) << "the source deleted after the copy";
    EXPECT_EQ(At(6, 1), kGreen);
}

// A colour target made without pixels gets its storage at its first use, holding what one made at
// once would hold: a read, an upload, and a copy from it (waiting, then given by exchanging storage
// when the fresh source is cleared whole).
TEST_F(GpuGlPixels, ATargetMadeWithoutPixelsHoldsZerosAtItsFirstUse)
{
    GpuTexture2DDesc d;
    d.width = d.height = kSize;
    d.bindFlags = GPU_BIND_RENDER_TARGET | GPU_BIND_SHADER_RESOURCE;
    // One target for each kind of first use, since any use at all would already give a target its
    // storage.
    GpuPtr<GpuTexture2D> read, uploaded, copied;
    ASSERT_EQ(device->CreateTexture2D(d, nullptr, &read), GPU_OK);
    ASSERT_EQ(device->CreateTexture2D(d, nullptr, &uploaded), GPU_OK);
    ASSERT_EQ(device->CreateTexture2D(d, nullptr, &copied), GPU_OK);
    // Filled with 1, so zeros afterwards must have been written by the read.
    std::vector<uint32_t> px(kSize * kSize, 1);
    ASSERT_TRUE(ctx->ReadTexture(*read, GpuRect{0, 0, kSize, kSize}, px.data(), kSize * 4));
    EXPECT_EQ(px, std::vector<uint32_t>(kSize * kSize, 0u));

    const uint32_t patch = kGreen;
    const GpuRect at{3, 3, 4, 4};
    ctx->UpdateTexture(*uploaded, 0, &at, &patch, 4);
    ASSERT_TRUE(ctx->ReadTexture(*uploaded, GpuRect{0, 0, kSize, kSize}, px.data(), kSize * 4));
    EXPECT_EQ(px[3 * kSize + 3], kGreen);
    // The pixel beside the patch: a partial upload as first use must leave zeros around it, not
    // leftover memory.
    EXPECT_EQ(px[3 * kSize + 4], 0u);

    // The target is opaque black from SetUp, 0xFF000000, so reading 0 from it later shows that the
    // copy arrived, and that it has the source's pixels from before the blue clear.
    ctx->CopyTexture(*target, *copied);
    GpuPtr<GpuRenderTargetView> view;
    ASSERT_EQ(device->CreateRenderTargetView(*copied, &view), GPU_OK);
    const float blue[4] = {0, 0, 1, 1};
    ctx->ClearRenderTargetView(view.get(), blue);
    EXPECT_EQ(At(2, 2), 0u) << "the copy of the fresh target";
    uint32_t pixel = 0;
    ASSERT_TRUE(ctx->ReadTexture(*copied, GpuRect{2, 2, 3, 3}, &pixel, 4));
    EXPECT_EQ(pixel, kBlue);
}

TEST_F(GpuGlPixels, DynamicBuffersMapForWholeRuns)
{
    GpuBufferDesc b;
    // Room for two runs of four vertices, 64 bytes each.
    b.byteWidth = sizeof(ColourVertex) * 8;
    b.usage = GpuUsage::kDynamic;
    GpuPtr<GpuBuffer> buffer;
    ASSERT_EQ(device->CreateBuffer(b, nullptr, &buffer), GPU_OK);
    void* mapped = nullptr;
    ASSERT_EQ(ctx->Map(*buffer, GpuMap::kWriteDiscard, &mapped), GPU_OK);
    const ColourVertex first[4] = {{-1, -1, 0.5f, kRed}, {-1, 1, 0.5f, kRed}, {0, -1, 0.5f, kRed}, {0, 1, 0.5f, kRed}};
    std::memcpy(mapped, first, sizeof first);
    ctx->Unmap(*buffer);
    ctx->IASetVertexBuffer(buffer.get(), sizeof(ColourVertex), 0);
    ctx->IASetInputLayout(colourLayout.get());
    ctx->IASetPrimitiveTopology(GpuTopology::kTriangleStrip);
    ctx->VSSetShader(colourVs.get());
    ctx->PSSetShader(colourPs.get());
    ctx->Draw(4, 0);
    // A second run behind the first, without disturbing it.
    ASSERT_EQ(ctx->Map(*buffer, GpuMap::kWriteNoOverwrite, &mapped), GPU_OK);
    const ColourVertex second[4] = {{0, -1, 0.5f, kBlue}, {0, 1, 0.5f, kBlue}, {1, -1, 0.5f, kBlue}, {1, 1, 0.5f, kBlue}};
    // The second run starts at byte 64, past everything the first draw reads. Red on the left at
    // the end shows that the first run stayed whole.
    std::memcpy(static_cast<uint8_t*>(mapped) + sizeof first, second, sizeof second);
    ctx->Unmap(*buffer);
    // The offset is in bytes and moves the start of the buffer, so the draw still begins at vertex
    // 0.
    ctx->IASetVertexBuffer(buffer.get(), sizeof(ColourVertex), sizeof first);
    ctx->Draw(4, 0);
    ctx->IASetVertexBuffer(nullptr, 0, 0);
    EXPECT_EQ(At(1, 4), kRed);
    EXPECT_EQ(At(6, 4), kBlue);
}

TEST_F(GpuGlPixels, IndexedDrawsCountFromTheOffsetAndTheBaseVertex)
{
    // A vertex before the quads, then a red quad over the left half and a blue one over the right.
    const std::vector<ColourVertex> vertices = {{0, 0, 0.5f, kGreen},  {-1, 1, 0.5f, kRed},  {0, 1, 0.5f, kRed},   {0, -1, 0.5f, kRed},
                                                {-1, -1, 0.5f, kRed},  {0, 1, 0.5f, kBlue},  {1, 1, 0.5f, kBlue},  {1, -1, 0.5f, kBlue},
                                                {0, -1, 0.5f, kBlue}};
    GpuBufferDesc vd;
    vd.byteWidth = static_cast<uint32_t>(vertices.size() * sizeof(ColourVertex));
    GpuPtr<GpuBuffer> buffer, indices;
    ASSERT_EQ(device->CreateBuffer(vd, vertices.data(), &buffer), GPU_OK);
    // Two triangles that share the corners 0 and 2. The zeros behind them aren't drawn, as both
    // draws take six indices.
    const uint16_t quad[12] = {0, 1, 2, 2, 3, 0, 0, 0, 0, 0, 0, 0};
    GpuBufferDesc id;
    id.byteWidth = sizeof quad;
    id.bindFlags = GPU_BIND_INDEX_BUFFER;
    ASSERT_EQ(device->CreateBuffer(id, quad, &indices), GPU_OK);
    // The offset of one vertex passes over the green one, so index i reads vertices[1 + base + i].
    ctx->IASetVertexBuffer(buffer.get(), sizeof(ColourVertex), sizeof(ColourVertex));
    ctx->IASetIndexBuffer(indices.get());
    ctx->IASetInputLayout(colourLayout.get());
    ctx->IASetPrimitiveTopology(GpuTopology::kTriangleList);
    ctx->VSSetShader(colourVs.get());
    ctx->PSSetShader(colourPs.get());
    // With a base vertex of 4 the indices 0 to 3 reach vertices 5 to 8, the blue quad. Leaving out
    // the offset would start at vertex 4, and leaving out the base would draw the red quad.
    ctx->DrawIndexed(6, 0, 4, 4);
    EXPECT_EQ(At(1, 4), 0xFF000000u) << "the first quad is not drawn";
    EXPECT_EQ(At(6, 4), kBlue);
    ctx->DrawIndexed(6, 0, 0, 4);
    ctx->IASetVertexBuffer(nullptr, 0, 0);
    ctx->IASetIndexBuffer(nullptr);
    EXPECT_EQ(At(1, 4), kRed);
    EXPECT_EQ(At(6, 4), kBlue);
}

// ---- kept programs ------------------------------------------------------------------------------

// The fields of an entry file (see gl_program_cache.h), for spoiling it in a chosen way.
struct Entry {
    uint32_t kind = 0;
    std::string driver;
    std::vector<std::string> codes;
    // In a program's entry, the first 4 bytes are the binary's format and the binary follows. The
    // refusal test below depends on that.
    std::vector<uint8_t> payload;
};

// Walks the entry from front to back, with one position shared by both lambdas: kind, driver,
// number of codes, the codes, then the payload. Each text and the payload have their length in the
// 4 bytes before them. The first 8 bytes are passed over unchecked. A field that runs past the end
// gives false, with the fields before it already filled in.
bool ParseEntry(const std::vector<uint8_t>& bytes, Entry* e)
{
    size_t at = 8;
    const auto u32 = [&](uint32_t* v) {
        if (at + 4 > bytes.size()) return false;
        std::memcpy(v, bytes.data() + at, 4);
        at += 4;
        return true;
    };
    const auto text = [&](std::string* t) {
        uint32_t n = 0;
        if (!u32(&n) || at + n > bytes.size()) return false;
        t->assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
        at += n;
        return true;
    };
    uint32_t count = 0, length = 0;
    // The order of these calls is the order in the file: each one moves the position on, and ||
    // stops at the first that fails.
    if (!u32(&e->kind) || !text(&e->driver) || !u32(&count)) return false;
    e->codes.resize(count);
    for (std::string& c : e->codes)
        if (!text(&c)) return false;
    if (!u32(&length) || at + length > bytes.size()) return false;
    e->payload.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
    return true;
}

// Gives an empty vector for a file that can't be opened, the same as for an empty one.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the next device opens it. Truncating matters when the new content is shorter than the
    // old.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// Devices keeping programs in a folder of the test's own; each draws a quad over a small target
// with the colour pair and reads its centre back.
class GpuGlProgramCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("orv_programs_" + std::to_string(getpid()));
        // Clears away what an earlier run with the same process number may have left, which would
        // turn expected misses into hits. The folder isn't made here; the device does that when it
        // keeps its programs.
        std::filesystem::remove_all(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A new device on the folder draws a red quad; its counters afterwards.
    GpuProgramCacheCounters DrawOnNewDevice(uint32_t* centre)
    {
        *centre = 0;
        GpuDeviceParams params;
        params.backend = GpuBackendKind::kGlOffscreen;
        params.programCacheFolder = folder.string();
        std::string why;
        // A device of its own and not the shared one, so that the folder is all that one call
        // hands to the next, and a hit has to come from disk.
        std::unique_ptr<GpuDevice> device = Gpu_CreateDevice(params, &why);
        if (!device) {
            ADD_FAILURE() << why;
            return {};
        }
        GpuContext& ctx = device->Context();
        GpuTexture2DDesc d;
        d.width = d.height = 4;
        d.bindFlags = GPU_BIND_RENDER_TARGET;
        // These are declared after the device and so are released before it.
        GpuPtr<GpuTexture2D> target;
        GpuPtr<GpuRenderTargetView> rtv;
        GpuPtr<GpuVertexShader> vs;
        GpuPtr<GpuPixelShader> ps;
        GpuPtr<GpuInputLayout> layout;
        GpuPtr<GpuBuffer> matrix, vertices;
        GpuPtr<GpuDepthStencilState> depth;
        GpuPtr<GpuRasterizerState> raster;
        std::string log;
        EXPECT_EQ(device->CreateTexture2D(d, nullptr, &target), GPU_OK);
        EXPECT_EQ(device->CreateRenderTargetView(*target, &rtv), GPU_OK);
        EXPECT_EQ(device->CreateVertexShader(kColourVs, &vs, &log), GPU_OK) << log;
        EXPECT_EQ(device->CreatePixelShader(kColourPs, &ps, &log), GPU_OK) << log;
        const GpuInputElement colour[] = {{"POSITION", 0, GpuFormat::kR32G32B32Float, 0}, {"COLOR", 0, GpuFormat::kR8G8B8A8Unorm, 12}};
        EXPECT_EQ(device->CreateInputLayout(colour, 2, *vs, &layout), GPU_OK) << "the kept input locations fit the layout";
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        GpuBufferDesc cb;
        cb.byteWidth = sizeof identity;
        cb.bindFlags = GPU_BIND_CONSTANT_BUFFER;
        EXPECT_EQ(device->CreateBuffer(cb, identity, &matrix), GPU_OK);
        const ColourVertex quad[4] = {{-1, -1, 0.5f, kRed}, {-1, 1, 0.5f, kRed}, {1, -1, 0.5f, kRed}, {1, 1, 0.5f, kRed}};
        GpuBufferDesc vb;
        vb.byteWidth = sizeof quad;
        EXPECT_EQ(device->CreateBuffer(vb, quad, &vertices), GPU_OK);
        GpuDepthStencilDesc ds;
        ds.depthEnable = false;
        EXPECT_EQ(device->CreateDepthStencilState(ds, &depth), GPU_OK);
        GpuRasterizerDesc r;
        r.cull = GpuCull::kNone;
        EXPECT_EQ(device->CreateRasterizerState(r, &raster), GPU_OK);
        // Checks in a function that returns a value can't stop it, so it leaves here before a null
        // object is used. The centre then stays 0, which the callers' comparison with red catches.
        if (!target || !rtv || !vs || !ps || !layout || !matrix || !vertices) return device->ProgramCacheCounters();
        GpuRenderTargetView* views[1] = {rtv.get()};
        ctx.OMSetRenderTargets(1, views, nullptr);
        ctx.RSSetViewport(GpuViewport{0, 0, 4, 4, 0, 1});
        ctx.OMSetDepthStencilState(depth.get(), 0);
        ctx.RSSetState(raster.get());
        const float black[4] = {0, 0, 0, 1};
        ctx.ClearRenderTargetView(rtv.get(), black);
        ctx.VSSetConstantBuffer(0, matrix.get());
        ctx.IASetVertexBuffer(vertices.get(), sizeof(ColourVertex), 0);
        ctx.IASetInputLayout(layout.get());
        ctx.IASetPrimitiveTopology(GpuTopology::kTriangleStrip);
        ctx.VSSetShader(vs.get());
        ctx.PSSetShader(ps.get());
        ctx.Draw(4, 0);
        // 4 x 4 pixels in rows of 16 bytes; element 5 is row 1, column 1, one of the middle four.
        uint32_t px[16] = {};
        EXPECT_TRUE(ctx.ReadTexture(*target, GpuRect{0, 0, 4, 4}, px, 16));
        *centre = px[5];
        ctx.OMSetRenderTargets(0, nullptr, nullptr);
        // Read after the draw, so that the program made from the two shaders is counted along with
        // them.
        return device->ProgramCacheCounters();
    }

    std::filesystem::path folder;
};

// Entries are written on the first device and used by the next (no shader compiled, the program
// from its binary), and the drawing is the same.
TEST_F(GpuGlProgramCache, ADeviceKeepsItsProgramsAndTheNextUsesThem)
{
    uint32_t centre = 0;
    const GpuProgramCacheCounters cold = DrawOnNewDevice(&centre);
    // A cold device that uses the folder has to miss before it can write, so both counts at 0 mean
    // that nothing is kept here and there is nothing to test.
    if (cold.misses == 0 && cold.written == 0) GTEST_SKIP() << "the driver hands out no program binaries";
    EXPECT_EQ(centre, kRed);
    EXPECT_EQ(cold.hits, 0);
    EXPECT_EQ(cold.written, 3) << "two shaders and their program";
    const GpuProgramCacheCounters warm = DrawOnNewDevice(&centre);
    EXPECT_EQ(centre, kRed);
    EXPECT_EQ(warm.hits, 3);
    // The sum is 0 only if each count is: nothing was looked for in vain, turned down or written
    // anew.
    EXPECT_EQ(warm.misses + warm.refused + warm.written, 0);
}

// Entries spoiled in the ways a folder on disk can be (cut short, a byte changed, emptied, written
// by another driver, a binary the driver refuses) are refused, never used: the drawing is the same,
// the entries are written again, and the device after that uses them.
TEST_F(GpuGlProgramCache, SpoiledEntriesAreRefusedAndWrittenAgain)
{
    // Takes the bytes of a good entry and returns what is to stand in its file.
    struct Spoiler {
        const char* name;
        std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> spoil;
    };
    // Takes an entry apart, changes one field and encodes it again with the cache's own function.
    // The file is then well formed and wrong in that field alone, so the refusal comes from the
    // field and not from damage. An entry that can't be parsed becomes an empty file.
    const auto reencoded = [](const std::vector<uint8_t>& bytes, const std::function<void(Entry&)>& change) {
        Entry e;
        if (!ParseEntry(bytes, &e)) return std::vector<uint8_t>{};
        change(e);
        return GlProgramCache_Encode(e.kind, e.driver, e.codes, e.payload);
    };
    const Spoiler spoilers[] = {
        {"cut short",
         [](const std::vector<uint8_t>& b) { return std::vector<uint8_t>(b.begin(), b.begin() + static_cast<long>(b.size() / 2)); }},
        {"one byte changed",
         [](std::vector<uint8_t> b) {
             // Exclusive or with a value other than 0 always changes the byte, whatever it was.
             b[b.size() / 2] ^= 0x40;
             return b;
         }},
        {"emptied", [](const std::vector<uint8_t>&) { return std::vector<uint8_t>{}; }},
        {"another driver", [&](const std::vector<uint8_t>& b) { return reencoded(b, [](Entry& e) { e.driver = "another driver\n"; }); }},
        {"a binary the driver refuses", [&](const std::vector<uint8_t>& b) {
             return reencoded(b, [](Entry& e) {
                 // Shader entries pass through as they were, so in this case the program's entry
                 // is the one that gets spoiled.
                 if (e.kind != kGlCacheProgram) return;
                 e.payload.resize(4);  // the format, then bytes that are no program
                 e.payload.insert(e.payload.end(), 64, 0xA5);
             });
         }}};
    for (const Spoiler& s : spoilers) {
        SCOPED_TRACE(s.name);
        // Each way of spoiling starts from an empty folder, so that the first device writes good
        // entries again.
        std::filesystem::remove_all(folder);
        uint32_t centre = 0;
        const GpuProgramCacheCounters cold = DrawOnNewDevice(&centre);
        if (cold.written == 0) GTEST_SKIP() << "the driver hands out no program binaries";
        // Spoils every entry under its own name, so the next device finds files where it looks for
        // them.
        for (const auto& file : std::filesystem::directory_iterator(folder)) WriteFile(file.path(), s.spoil(ReadFile(file.path())));
        const GpuProgramCacheCounters spoiled = DrawOnNewDevice(&centre);
        EXPECT_EQ(centre, kRed);
        // At least one, because the number depends on the case: cutting short reaches all the
        // files, a bad binary just the program's.
        EXPECT_GE(spoiled.refused, 1);
        EXPECT_EQ(spoiled.written, spoiled.refused) << "each refused entry is written again";
        const GpuProgramCacheCounters after = DrawOnNewDevice(&centre);
        EXPECT_EQ(centre, kRed);
        // The third device shows that the rewritten entries are good: both shaders and the program
        // come from the folder.
        EXPECT_EQ(after.hits, 3);
        EXPECT_EQ(after.refused, 0);
    }
}

}  // namespace gpu_gl_test
