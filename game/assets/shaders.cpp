// The game's shaders 0 to 3 in GLSL: the after-images of dalix (0), sovek (1) and x (3) tint the
// sprite they draw; the hurt flash (2) draws it white. Each keeps the sprite's shape (its alpha)
// and the drawing's alpha, so an after-image fades with its image_alpha.
#include "game/assets/assets.h"

namespace game::assets {

namespace {

#define ORV_TINT_SHADER(r, g, b)                                     \
    "#version 330 core\n"                                            \
    "layout(binding = 0) uniform sampler2D mv_BaseTexture;\n"        \
    "in vec2 v_TexCoord;\n"                                          \
    "in vec4 v_Colour;\n"                                            \
    "out vec4 colour;\n"                                             \
    "void main()\n"                                                  \
    "{\n"                                                            \
    "    vec4 c = texture(mv_BaseTexture, v_TexCoord) * v_Colour;\n" \
    "    colour = vec4(mix(c.rgb, vec3(" #r ", " #g ", " #b          \
    "), 0.6), c.a);\n"                                               \
    "}\n"

constexpr const char* kFlash =
    "#version 330 core\n"
    "layout(binding = 0) uniform sampler2D mv_BaseTexture;\n"
    "in vec2 v_TexCoord;\n"
    "in vec4 v_Colour;\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(1.0, 1.0, 1.0, texture(mv_BaseTexture, v_TexCoord).a * v_Colour.a); }\n";

constexpr ShaderDef kShaders[] = {
    {"sh_shadow_dalix", ORV_TINT_SHADER(0.3, 1.0, 0.4)},
    {"sh_shadow_sovek", ORV_TINT_SHADER(1.0, 0.4, 0.2)},
    {"sh_flash", kFlash},
    {"sh_shadow_x", ORV_TINT_SHADER(0.2, 0.5, 1.0)},
};

#undef ORV_TINT_SHADER

}  // namespace

std::span<const ShaderDef> Shaders() { return kShaders; }

}  // namespace game::assets
