// The GPU layer's conventions turned into OpenGL: enumerations, formats and adapted shader code.
#include "platform/gpu/gl/gl_translate.h"

// Maps the layer's enumerations and formats to GL values and rewrites shader code to fit GL's
// rules. The format functions report an unsupported value by returning false and leave `out`
// untouched, while the enum functions fall back to a fixed GL value. For shaders, Prologue uses
// SplitVersion and VersionNumber to choose the opening lines, and the two shader functions put the
// body back behind them. The vertex path also wraps the code's main to convert the position, and
// GlTranslate_FrontFace relies on the y flip done there, so the two must change together.
bool GlTranslate_PixelFormat(GpuFormat format, GlPixelFormat* out)
{
    switch (format) {
        case GpuFormat::kR8G8B8A8Unorm: *out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false}; return true;
        // GL has no BGRA storage format of this kind, so the texture is RGBA8 and only the order
        // of the transferred bytes is given as BGRA.
        case GpuFormat::kB8G8R8A8Unorm: *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false}; return true;
        // The _REV type puts the first component in the lowest bits: blue in bits 0-3, then green,
        // red, and alpha in 12-15. 0xF00F is thus opaque blue.
        case GpuFormat::kB4G4R4A4Unorm: *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false}; return true;
        case GpuFormat::kR8Unorm: *out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false}; return true;
        case GpuFormat::kR8G8Unorm: *out = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false}; return true;
        case GpuFormat::kR16Float: *out = {GL_R16F, GL_RED, GL_HALF_FLOAT, false}; return true;
        case GpuFormat::kR32Float: *out = {GL_R32F, GL_RED, GL_FLOAT, false}; return true;
        case GpuFormat::kR16G16B16A16Float: *out = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false}; return true;
        case GpuFormat::kR32G32B32A32Float: *out = {GL_RGBA32F, GL_RGBA, GL_FLOAT, false}; return true;
        case GpuFormat::kD24UnormS8Uint: *out = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, true}; return true;
        default: return false;
    }
}

bool GlTranslate_VertexFormat(GpuFormat format, GlVertexFormat* out)
{
    switch (format) {
        case GpuFormat::kR32Float: *out = {1, GL_FLOAT, GL_FALSE, false}; return true;
        case GpuFormat::kR32G32Float: *out = {2, GL_FLOAT, GL_FALSE, false}; return true;
        case GpuFormat::kR32G32B32Float: *out = {3, GL_FLOAT, GL_FALSE, false}; return true;
        case GpuFormat::kR32G32B32A32Float: *out = {4, GL_FLOAT, GL_FALSE, false}; return true;
        // Normalised: a byte of 255 reaches the shader as 1.0. The Uint format below delivers it
        // as the integer 255, so the shader input must be declared as an integer type.
        case GpuFormat::kR8G8B8A8Unorm: *out = {4, GL_UNSIGNED_BYTE, GL_TRUE, false}; return true;
        case GpuFormat::kR8G8B8A8Uint: *out = {4, GL_UNSIGNED_BYTE, GL_FALSE, true}; return true;
        default: return false;
    }
}

GLenum GlTranslate_Blend(GpuBlend factor)
{
    switch (factor) {
        case GpuBlend::kZero: return GL_ZERO;
        case GpuBlend::kOne: return GL_ONE;
        case GpuBlend::kSrcColour: return GL_SRC_COLOR;
        case GpuBlend::kInvSrcColour: return GL_ONE_MINUS_SRC_COLOR;
        case GpuBlend::kSrcAlpha: return GL_SRC_ALPHA;
        case GpuBlend::kInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case GpuBlend::kDestAlpha: return GL_DST_ALPHA;
        case GpuBlend::kInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case GpuBlend::kDestColour: return GL_DST_COLOR;
        case GpuBlend::kInvDestColour: return GL_ONE_MINUS_DST_COLOR;
        case GpuBlend::kSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
        // The constant is the colour set with glBlendColor. Used as an alpha factor, GL takes that
        // colour's alpha.
        case GpuBlend::kBlendFactor: return GL_CONSTANT_COLOR;
        case GpuBlend::kInvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    // Reached only by a value outside the enumeration. With no default case, compilers can warn
    // when a new enumerator is not handled here.
    return GL_ZERO;
}

GLenum GlTranslate_Comparison(GpuComparison func)
{
    switch (func) {
        case GpuComparison::kNever: return GL_NEVER;
        case GpuComparison::kLess: return GL_LESS;
        case GpuComparison::kEqual: return GL_EQUAL;
        case GpuComparison::kLessEqual: return GL_LEQUAL;
        case GpuComparison::kGreater: return GL_GREATER;
        case GpuComparison::kNotEqual: return GL_NOTEQUAL;
        case GpuComparison::kGreaterEqual: return GL_GEQUAL;
        case GpuComparison::kAlways: return GL_ALWAYS;
    }
    // An unknown value lets everything pass.
    return GL_ALWAYS;
}

GLenum GlTranslate_StencilOp(GpuStencilOp op)
{
    switch (op) {
        case GpuStencilOp::kKeep: return GL_KEEP;
        case GpuStencilOp::kZero: return GL_ZERO;
        case GpuStencilOp::kReplace: return GL_REPLACE;
        // The plain names mean opposite things on the two sides: GL_INCR stops at the maximum,
        // while the layer's kIncr wraps (255 to 0 with 8 bits) and needs GL_INCR_WRAP. The
        // decrements pair up the same way.
        case GpuStencilOp::kIncrSat: return GL_INCR;
        case GpuStencilOp::kDecrSat: return GL_DECR;
        case GpuStencilOp::kInvert: return GL_INVERT;
        case GpuStencilOp::kIncr: return GL_INCR_WRAP;
        case GpuStencilOp::kDecr: return GL_DECR_WRAP;
    }
    return GL_KEEP;
}

GLenum GlTranslate_Topology(GpuTopology topology)
{
    switch (topology) {
        case GpuTopology::kPointList: return GL_POINTS;
        case GpuTopology::kLineList: return GL_LINES;
        case GpuTopology::kLineStrip: return GL_LINE_STRIP;
        case GpuTopology::kTriangleList: return GL_TRIANGLES;
        case GpuTopology::kTriangleStrip: return GL_TRIANGLE_STRIP;
    }
    return GL_POINTS;
}

GLenum GlTranslate_Address(GpuAddress mode)
{
    switch (mode) {
        case GpuAddress::kWrap: return GL_REPEAT;
        case GpuAddress::kMirror: return GL_MIRRORED_REPEAT;
        // Clamps to the centre of the edge texels, so no border colour is mixed in; that is left
        // to kBorder.
        case GpuAddress::kClamp: return GL_CLAMP_TO_EDGE;
        case GpuAddress::kBorder: return GL_CLAMP_TO_BORDER;
    }
    return GL_CLAMP_TO_EDGE;
}

// The anisotropic filter is the one with bit 0x40 (0x55 with the linear bits).
bool GlTranslate_IsAnisotropic(uint32_t filter) { return (filter & 0x40) != 0; }

GLenum GlTranslate_MinFilter(uint32_t filter)
{
    // Anisotropic filtering counts as linear throughout, whatever the other bits say.
    if (GlTranslate_IsAnisotropic(filter)) return GL_LINEAR_MIPMAP_LINEAR;
    const bool min = (filter & GPU_FILTER_MIN_LINEAR) != 0, mip = (filter & GPU_FILTER_MIP_LINEAR) != 0;
    // GL's names give the filter within a level first and the one between levels second: min
    // linear with mip point becomes GL_LINEAR_MIPMAP_NEAREST.
    return min ? (mip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST) : (mip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
}

GLenum GlTranslate_MagFilter(uint32_t filter)
{
    // The || binds tighter than the ?:, so either condition gives GL_LINEAR. Magnification has no
    // mip part.
    return GlTranslate_IsAnisotropic(filter) || (filter & GPU_FILTER_MAG_LINEAR) ? GL_LINEAR : GL_NEAREST;
}

// With y flipped in clip space, a triangle that runs clockwise on the target (y down) has a
// positive area in GL's window coordinates, which GL calls counter-clockwise.
GLenum GlTranslate_FrontFace(bool frontCounterClockwise) { return frontCounterClockwise ? GL_CW : GL_CCW; }

namespace {

// Splits off a leading "#version" line; `version` gets the line (or the default) and `body` the
// rest, `bodyLine` the number of the first body line in the given code.
void SplitVersion(const std::string& code, std::string* version, std::string* body, int* bodyLine)
{
    // Only blanks may stand before "#version" for it to be recognised. Empty or all-blank code
    // gives npos and takes the default at the end.
    size_t start = code.find_first_not_of(" \t\r\n");
    int newlines = 0;
    for (size_t i = 0; start != std::string::npos && i < start; ++i) newlines += code[i] == '\n';
    if (start != std::string::npos && code.compare(start, 8, "#version") == 0) {
        const size_t end = code.find('\n', start);
        *version = code.substr(start, end == std::string::npos ? std::string::npos : end - start);
        *body = end == std::string::npos ? std::string() : code.substr(end + 1);
        *bodyLine = newlines + 2;
        return;
    }
    *version = "#version 330 core";
    *body = code;
    *bodyLine = 1;
}

// Reads the first run of digits and stops at the character after it: "#version 330 core" gives
// 330. A line without digits gives 0, which Prologue treats as an old version.
int VersionNumber(const std::string& line)
{
    int number = 0;
    for (char c : line)
        if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
        else if (number > 0) break;
    return number;
}

// Binding layouts come with language 4.20, or before it with the extension when the driver
// lists it (else the version is raised, which a driver of GL 4.2 or later accepts).
std::string Prologue(const std::string& code, bool bindingExtension, std::string* body, int* bodyLine)
{
    std::string version;
    SplitVersion(code, &version, body, bodyLine);
    // 420 and up already have binding layouts, so the code's own line stays, profile word
    // included.
    if (VersionNumber(version) >= 420) return version + "\n";
    // GLSL wants #extension before any ordinary code, hence directly below the version. `require`
    // makes compilation fail if the extension is absent, so the flag must reflect what the driver
    // lists.
    if (bindingExtension) return version + "\n#extension GL_ARB_shading_language_420pack : require\n";
    return "#version 420 core\n";
}

}  // namespace

std::string GlTranslate_VertexShaderCode(const std::string& code, bool bindingExtension)
{
    std::string body;
    int line = 1;
    std::string out = Prologue(code, bindingExtension, &body, &line);
    // The macro renames the code's main so that the one added below can call it. #line comes last
    // because it numbers the line after it: for code starting with "#version", the body begins at
    // 2, and the added lines do not shift the compiler's messages.
    out += "#define main orv_shader_main\n#line " + std::to_string(line) + "\n";
    out += body;
    // orv_to_window is 1 while the target is the window's own framebuffer, whose rows run bottom
    // first: y is then left as it is.
    out += "\n#undef main\nuniform float orv_to_window;\nvoid main()\n{\n    orv_shader_main();\n";
    // With the uniform at 0 the factor is 1 and y is negated; at 1 the factor is -1 and the two
    // signs cancel. GL starts uniforms at 0, so a program flips until told otherwise.
    out += "    gl_Position.y = -gl_Position.y * (1.0 - 2.0 * orv_to_window);\n";
    // GL divides by w afterwards, so 2z - w becomes 2(z/w) - 1: depth 0 goes to -1 and 1 to 1.
    // With z = 1 and w = 2, depth 0.5 gives 0. Subtracting 1 instead of w would be right only for
    // w = 1.
    out += "    gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;\n}\n";
    return out;
}

// Pixel code keeps its own main, as there is no position to convert; only the opening lines
// change, with #line restoring the numbering as for vertex shaders.
std::string GlTranslate_PixelShaderCode(const std::string& code, bool bindingExtension)
{
    std::string body;
    int line = 1;
    std::string out = Prologue(code, bindingExtension, &body, &line);
    out += "#line " + std::to_string(line) + "\n" + body;
    return out;
}
