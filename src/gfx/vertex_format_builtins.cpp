// The vertex_format_* built-ins: building a format element by element, finishing and deleting it.
#include "core/rvalue.h"
#include "gfx/vertex_builder.h"
#include "gfx/vertex_format.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

// The format under construction with room for another element; null after the built-in's
// message (none begun, or 32 elements already).
VertexFormat* Building(const char* name)
{
    VertexFormatState& s = g_VertexFormats;
    if (!s.building) Error_Report("%s(): haven't started a new format.", name);
    else if (s.nextBit == 0) Error_Report("%s(): Too many elements", name);
    else return s.building;
    return nullptr;
}

void Add(VertexFormat* format, uint32_t type, uint32_t usage)
{
    VertexFormatState& s = g_VertexFormats;
    VertexFormat_AddElement(format, type, usage, s.nextBit);
    s.nextBit <<= 1;  // the 33rd element finds 0
}

// A named add: its element type and usage, and the name its messages give.
template <const char* Name, uint32_t Type, uint32_t Usage>
void F_AddNamed(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (VertexFormat* format = Building(Name)) Add(format, Type, Usage);
}

constexpr char kPosition[] = "vertex_format_add_position";
constexpr char kPosition3d[] = "vertex_format_add_position_3d";
constexpr char kColour[] = "vertex_format_add_colour";
constexpr char kNormal[] = "vertex_format_add_normal";
constexpr char kTexcoord[] = "vertex_format_add_textcoord";

void F_VertexFormatBegin(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    RValue_FromReal(&result, -1);
    VertexFormatState& s = g_VertexFormats;
    if (argc != 0) {
        Error_Report("vertex_format_begin(): Illegal argument count");
    } else if (s.building) {
        Error_Report("vertex_format_begin(): Can't start a new format, still creating another one.");
    } else {
        s.building = new VertexFormat();
        s.nextBit = 1;
    }
}

// Any type and usage a script names: usages 5 and 6 are kept as texture coordinates. Without a
// format to add to it reports as the named adds do and changes nothing.
void F_VertexFormatAddCustom(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t type = Arg_GetInt32(argc, args, 0);
    const int32_t usage = Arg_GetInt32(argc, args, 1);
    if (type < 1 || type > 6) {
        Error_Report("vertex_format_add_custom(): illegal types");
        return;
    }
    if (usage < 1 || usage > static_cast<int32_t>(VERTEX_FORMAT_MAX_USAGE)) {
        Error_Report("vertex_format_add_custom(): illegal usage");
        return;
    }
    if (VertexFormat* format = Building("vertex_format_add_custom"))
        Add(format, static_cast<uint32_t>(type), usage == 5 || usage == 6 ? VERTEX_USAGE_TEXCOORD : static_cast<uint32_t>(usage));
}

void F_VertexFormatEnd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    VertexFormatState& s = g_VertexFormats;
    VertexFormat* format = s.building;
    if (!format) {
        Error_Report("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    format->id = VERTEX_FORMAT_USER | s.counter++;
    VertexFormat_Insert(format);
    VertexFormat_BuildLayout(format);
    s.building = nullptr;
    s.nextBit = 0;
    RValue_FromReal(&result, format->id);
}

void F_VertexFormatDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) { VertexFormat_Delete(Arg_GetInt32(argc, args, 0)); }

constexpr BuiltinRow kRows[] = {
    {"vertex_format_begin", F_VertexFormatBegin, 0},
    {"vertex_format_add_position", F_AddNamed<kPosition, 2, VERTEX_USAGE_POSITION>, 0},
    {"vertex_format_add_position_3d", F_AddNamed<kPosition3d, 3, VERTEX_USAGE_POSITION>, 0},
    {"vertex_format_add_colour", F_AddNamed<kColour, 5, VERTEX_USAGE_COLOUR>, 0},
    {"vertex_format_add_color", F_AddNamed<kColour, 5, VERTEX_USAGE_COLOUR>, 0},
    {"vertex_format_add_normal", F_AddNamed<kNormal, 3, VERTEX_USAGE_NORMAL>, 0},
    {"vertex_format_add_textcoord", F_AddNamed<kTexcoord, 2, VERTEX_USAGE_TEXCOORD>, 0},
    {"vertex_format_add_texcoord", F_AddNamed<kTexcoord, 2, VERTEX_USAGE_TEXCOORD>, 0},
    {"vertex_format_add_custom", F_VertexFormatAddCustom, 2},
    {"vertex_format_end", F_VertexFormatEnd, 0},
    {"vertex_format_delete", F_VertexFormatDelete, 1},
};

}  // namespace

void VertexFormat_RegisterBuiltins() { Code_Function_AddRows(kRows); }
