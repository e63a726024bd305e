// The shaders chunk: records and their stage blocks.
#include "gamedata/shdr.h"

namespace gamedata {

namespace {

// Serialises shader records and supplies a ready-made shader with its vertex stage. Each stage
// becomes a self-contained block in its own byte buffer, where offsets count from the block's
// start, and WriteShaders copies the finished block behind a label in the chunk. Name references
// start as zero words and are patched when the texts are appended, so names must be placed last.
// The GLSL sources come with matching buffer, uniform, sampler and input tables, and the two must
// change together.
class Block {
public:
    void Word(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void PutWord(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    // A name's offset, filled in once the names are placed at the end.
    void Name(const std::string& name)
    {
        names.push_back({bytes.size(), name});
        Word(0);
    }
    uint32_t Here() const { return static_cast<uint32_t>(bytes.size()); }
    void PlaceNames()
    {
        // Names are not merged, and an empty one still gets an offset, to a lone NUL.
        for (const auto& [at, text] : names) {
            PutWord(at, Here());
            bytes.insert(bytes.end(), text.begin(), text.end());
            bytes.push_back(0);
        }
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
    std::vector<uint8_t> bytes;
    std::vector<std::pair<size_t, std::string>> names;
};

}  // namespace

std::vector<uint8_t> ShaderStageBlock(const ShaderStageRecord& s)
{
    Block b;
    const auto count = [](const auto& v) { return static_cast<uint32_t>(v.size()); };
    b.Word(s.header);
    b.Word(count(s.buffers)), b.Word(count(s.uniforms)), b.Word(count(s.samplers)), b.Word(0), b.Word(count(s.inputs));
    b.Word(count(s.code));
    // Seven words come before this point, so the offset slots start at byte 28 and the first table
    // at 52.
    const size_t tables = b.Here();
    for (int i = 0; i < 6; ++i) b.Word(0);
    const auto table = [&](int slot, uint32_t n) {
        // An empty table keeps offset 0. The inputs, slot 4, are patched at 28 + 16 = 44.
        if (n > 0) b.PutWord(tables + 4 * static_cast<size_t>(slot), b.Here());
    };
    table(0, count(s.buffers));
    for (const auto& c : s.buffers) b.Name(c.name), b.Word(c.slot), b.Word(0), b.Word(0), b.Word(static_cast<uint32_t>(c.size));
    table(1, count(s.uniforms));
    for (const auto& u : s.uniforms) {
        b.Name(u.name);
        for (int32_t v : {u.buffer, u.offset, u.size, u.type, u.columns, u.rows, u.elements}) b.Word(static_cast<uint32_t>(v));
    }
    table(2, count(s.samplers));
    for (const auto& m : s.samplers) b.Name(m.name), b.Word(static_cast<uint32_t>(m.slot)), b.Word(0);
    table(4, count(s.inputs));
    for (const auto& in : s.inputs) b.Name(in.semantic), b.Word(in.index), b.Word(0), b.Word(0), b.Word(0);
    table(5, count(s.code));
    b.bytes.insert(b.bytes.end(), s.code.begin(), s.code.end());
    // With one buffer named VertexBuffer and nothing else, the 20-byte row fills 52 to 71, the
    // name takes 13 bytes from 72, and padding brings 85 up to 88.
    b.PlaceNames();
    return b.bytes;
}

Chunk WriteShaders(Writer& writer, const std::vector<ShaderRecord>& shaders)
{
    Chunk c = writer.AddChunk("SHDR");
    std::vector<Label> records = c.OffsetList(shaders.size());
    for (size_t i = 0; i < shaders.size(); ++i) {
        const ShaderRecord& s = shaders[i];
        const Label vertex = writer.NewLabel(), pixel = writer.NewLabel();
        const bool failed = !s.error.empty();
        c.Bind(records[i]).String(s.name).I32(s.kind).Zeros(24);
        // A failed shader keeps just the offset of its failing stage; any errorStage other than 0
        // counts as pixel.
        c.Offset(failed && s.errorStage != 0 ? Label{} : vertex).Offset(failed && s.errorStage == 0 ? Label{} : pixel);
        c.U32(static_cast<uint32_t>(s.attributes.size()));
        for (const std::string& a : s.attributes) c.String(a);
        if (failed) {
            c.Bind(s.errorStage == 0 ? vertex : pixel).InlineText(s.error).Align(4);
            continue;
        }
        // Block lengths are multiples of four, so the next label needs no extra alignment.
        c.Bind(vertex).Bytes(ShaderStageBlock(s.vertex));
        c.Bind(pixel).Bytes(ShaderStageBlock(s.pixel));
    }
    return c;
}

ShaderRecord DistanceFieldShader()
{
    ShaderRecord s;
    s.name = "__qz_sdf_shader";
    s.vertex = MatrixVertexStage(true);
    // Alpha fades in between 0.5 - w and 0.5 + w: a fwidth of 0.1 gives 0.45 to 0.55. The 0.001
    // floor keeps the two edges apart where d is flat.
    s.pixel.code =
        "#version 330 core\n"
        "layout(binding = 0) uniform sampler2D mv_BaseTexture;\n"
        "in vec4 v_Colour;\n"
        "in vec2 v_TexCoord;\n"
        "out vec4 colour;\n"
        "void main() {\n"
        "    float d = texture(mv_BaseTexture, v_TexCoord).a;\n"
        "    float w = max(fwidth(d) * 0.5, 0.001);\n"
        "    colour = vec4(v_Colour.rgb, v_Colour.a * smoothstep(0.5 - w, 0.5 + w, d));\n"
        "}\n";
    s.pixel.samplers = {{"mv_BaseTexture", 0}};
    return s;
}

ShaderStageRecord MatrixVertexStage(bool textured)
{
    ShaderStageRecord v;
    v.code =
        "#version 330 core\n"
        "layout(std140, row_major, binding = 0) uniform VertexBuffer { mat4 mv_Matrices[5]; };\n"
        "layout(location = 0) in vec3 in_Position;\n"
        "layout(location = 1) in vec4 in_Colour;\n";
    v.code += textured ? "layout(location = 2) in vec2 in_TexCoord;\nout vec2 v_TexCoord;\n" : "";
    v.code += "out vec4 v_Colour;\nvoid main() { gl_Position = vec4(in_Position, 1.0) * mv_Matrices[4]; v_Colour = in_Colour;";
    v.code += textured ? " v_TexCoord = in_TexCoord; }\n" : " }\n";
    // Five 4 x 4 float matrices of 64 bytes each make 320.
    v.buffers = {{"VertexBuffer", 0, 320}};
    v.uniforms = {{"mv_Matrices", 0, 0, 320, 3, 4, 4, 5}};
    v.inputs = {{"POSITION", 0}, {"COLOR", 0}};
    // Inputs are listed in the order of the locations in the source, so this one must stay third.
    if (textured) v.inputs.push_back({"TEXCOORD", 0});
    return v;
}

}  // namespace gamedata
