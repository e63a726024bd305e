// The code of the built-in shader pairs.
#include "gfx/builtin_shaders.h"

namespace {

// Shared by the vertex shaders: the matrices and the vertex material, and the fog value.
#define ORV_VS_COMMON                                                                      \
    "#version 330 core\n"                                                                  \
    "layout(std140, row_major, binding = 0) uniform ModelViewProjectionConstantBuffer {\n" \
    "    mat4 worldmat;\n"                                                                 \
    "    mat4 worldviewmat;\n"                                                             \
    "    mat4 worldviewprojmat;\n"                                                         \
    "};\n"                                                                                 \
    "layout(std140, binding = 1) uniform MaterialConstantBuffer {\n"                       \
    "    int lightingenable;\n"                                                            \
    "    int fogenable;\n"                                                                 \
    "    float fogstart;\n"                                                                \
    "    float rcpfogrange;\n"                                                             \
    "};\n"                                                                                 \
    "layout(location = 0) in vec3 in_Position;\n"                                          \
    "layout(location = 1) in vec4 in_Colour;\n"                                            \
    "out vec4 v_Colour;\n"                                                                 \
    "out float v_Fog;\n"                                                                   \
    "float FogOf(vec4 p)\n"                                                                \
    "{\n"                                                                                  \
    "    return fogenable != 0 ? ((p * worldviewmat).z - fogstart) * rcpfogrange : 0.0;\n" \
    "}\n"

// The position is a row vector on the left of each matrix, which matches the row_major block;
// swapping the operands would apply the transposed matrix. FogOf leaves its result unclamped: with
// fogstart 100 and rcpfogrange 0.01, a view depth of 150 gives 0.5 and a depth of 300 gives 2.0.
// The clamp waits for the pixel shader, so the value is interpolated linearly across the triangle
// first.
constexpr const char* kColourVs = ORV_VS_COMMON
    "void main()\n"
    "{\n"
    "    vec4 p = vec4(in_Position, 1.0);\n"
    "    gl_Position = p * worldviewprojmat;\n"
    "    v_Colour = in_Colour;\n"
    "    v_Fog = FogOf(p);\n"
    "}\n";

// Adds a texture coordinate at location 2 and passes it through unchanged. The output name
// v_TexCoord must stay the same as the input of the textured pixel code, since the two stages are
// matched by name.
constexpr const char* kTexturedVs = ORV_VS_COMMON
    "layout(location = 2) in vec2 in_TexCoord;\n"
    "out vec2 v_TexCoord;\n"
    "void main()\n"
    "{\n"
    "    vec4 p = vec4(in_Position, 1.0);\n"
    "    gl_Position = p * worldviewprojmat;\n"
    "    v_Colour = in_Colour;\n"
    "    v_TexCoord = in_TexCoord;\n"
    "    v_Fog = FogOf(p);\n"
    "}\n";

// The normal is part of the layout but not read.
constexpr const char* kFullVs = kTexturedVs;

constexpr const char* kLitVs = ORV_VS_COMMON
    "layout(std140, binding = 2) uniform LightingConstantBuffer {\n"
    "    vec4 ambientcol;\n"
    "    vec4 m_dirlights[16];\n"    // per light: direction xyz, colour rgba
    "    vec4 m_pointlights[16];\n"  // per light: position xyz and range, colour rgba
    "};\n"
    "layout(location = 2) in vec2 in_TexCoord;\n"
    "layout(location = 3) in vec3 in_Normal;\n"
    "out vec2 v_TexCoord;\n"
    "vec4 LitColour(vec4 colour, vec4 p)\n"
    "{\n"
    "    if (lightingenable == 0) return colour;\n"
    "    vec3 n = normalize(in_Normal * mat3(worldmat));\n"
    "    vec3 wp = (p * worldmat).xyz;\n"
    "    vec3 sum = vec3(0.0);\n"
    "    for (int i = 0; i < 8; ++i) {\n"
    "        sum += max(dot(-n, m_dirlights[2 * i].xyz), 0.0) * m_dirlights[2 * i + 1].rgb;\n"
    "        vec3 d = wp - m_pointlights[2 * i].xyz;\n"
    "        float dist = length(d);\n"
    "        float inside = dist < m_pointlights[2 * i].w ? 1.0 : 0.0;\n"
    "        sum += inside * max(dot(-n, d / max(dist, 1e-6)), 0.0) * m_pointlights[2 * i + 1].rgb;\n"
    "    }\n"
    "    return vec4(min(sum * colour.rgb + ambientcol.rgb, vec3(1.0)), colour.a);\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    vec4 p = vec4(in_Position, 1.0);\n"
    "    gl_Position = p * worldviewprojmat;\n"
    "    v_Colour = LitColour(in_Colour, p);\n"
    "    v_TexCoord = in_TexCoord;\n"
    "    v_Fog = FogOf(p);\n"
    "}\n";

// Shared by the pixel shaders: the pixel material, the alpha test and the fog. The plain forms
// (ORV_PLAIN defined) leave out the alpha test and the fog, for draws with both off: fewer
// instructions for every pixel, and the fog value is no longer passed from the vertices.
#define ORV_PS_SHARED                                                                                              \
    "layout(std140, binding = 16) uniform PixelMaterialConstantBuffer {\n"                                         \
    "    int ps_fogenable;\n"                                                                                      \
    "    float fogcol_r;\n"                                                                                        \
    "    float fogcol_g;\n"                                                                                        \
    "    float fogcol_b;\n"                                                                                        \
    "    int alphatestenable;\n"                                                                                   \
    "    float alpharef;\n"                                                                                        \
    "    float pad0;\n"                                                                                            \
    "    float pad1;\n"                                                                                            \
    "};\n"                                                                                                         \
    "in vec4 v_Colour;\n"                                                                                          \
    "out vec4 o_Colour;\n"                                                                                         \
    "#ifdef ORV_PLAIN\n"                                                                                           \
    "vec4 Finish(vec4 c) { return c; }\n"                                                                          \
    "#else\n"                                                                                                      \
    "in float v_Fog;\n"                                                                                            \
    "vec4 Finish(vec4 c)\n"                                                                                        \
    "{\n"                                                                                                          \
    "    if (alphatestenable != 0 && alpharef >= c.a) discard;\n"                                                  \
    "    if (ps_fogenable != 0) c.rgb += clamp(v_Fog, 0.0, 1.0) * (vec3(fogcol_r, fogcol_g, fogcol_b) - c.rgb);\n" \
    "    return c;\n"                                                                                              \
    "}\n"                                                                                                          \
    "#endif\n"
#define ORV_PS_FULL "#version 330 core\n" ORV_PS_SHARED
// The define has to follow the #version line, which must come first in a shader, and precede the
// shared text whose #ifdef tests it. The same vertex shaders still fit, because an output that the
// pixel shader does not declare is allowed.
#define ORV_PS_PLAIN "#version 330 core\n#define ORV_PLAIN\n" ORV_PS_SHARED

// Uses only v_Colour, so it can be paired with the colour vertex shader, which writes no texture
// coordinate.
#define ORV_COLOUR_PS_MAIN "void main() { o_Colour = Finish(v_Colour); }\n"
// Reads v_TexCoord, so it needs a vertex shader that writes it; the colour one does not. Finish
// runs on the product, so the alpha test sees texture alpha times vertex alpha.
#define ORV_TEXTURED_PS_MAIN                                   \
    "layout(binding = 0) uniform sampler2D simpleTexture;\n" \
    "in vec2 v_TexCoord;\n"                                   \
    "void main() { o_Colour = Finish(texture(simpleTexture, v_TexCoord) * v_Colour); }\n"

// Adjacent literals are joined at compile time, so each constant is one complete shader text. Both
// forms of a shader share the same main text and differ only in what Finish does.
constexpr const char* kColourPs = ORV_PS_FULL ORV_COLOUR_PS_MAIN;
constexpr const char* kTexturedPs = ORV_PS_FULL ORV_TEXTURED_PS_MAIN;
constexpr const char* kColourPsPlain = ORV_PS_PLAIN ORV_COLOUR_PS_MAIN;
constexpr const char* kTexturedPsPlain = ORV_PS_PLAIN ORV_TEXTURED_PS_MAIN;

#undef ORV_VS_COMMON
#undef ORV_PS_SHARED
#undef ORV_PS_FULL
#undef ORV_PS_PLAIN
#undef ORV_COLOUR_PS_MAIN
#undef ORV_TEXTURED_PS_MAIN

}  // namespace

// Returns a pointer to a string literal: it stays valid for the whole run and must not be freed.
// Full and textured return the same pointer, since their vertex code is one string.
const char* BuiltinShader_VertexCode(BuiltinShader shader)
{
    switch (shader) {
        case BuiltinShader::kFull: return kFullVs;
        case BuiltinShader::kLit: return kLitVs;
        case BuiltinShader::kColour: return kColourVs;
        case BuiltinShader::kTextured: return kTexturedVs;
    }
    // Reached only by a value outside the four enumerators, for example one cast from an integer.
    return kColourVs;
}

// The textured, full and lit pairs share one pixel shader.
const char* BuiltinShader_PixelCode(BuiltinShader shader, bool plain)
{
    // Only the colour pair has pixel code of its own. The plain form may be chosen only while the
    // alpha test and fog are both off, since it ignores those constants.
    if (shader == BuiltinShader::kColour) return plain ? kColourPsPlain : kColourPs;
    return plain ? kTexturedPsPlain : kTexturedPs;
}
