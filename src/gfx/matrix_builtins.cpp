// The matrix, matrix-stack, light and flush built-ins, and the registration of the "3D" family.
#include "gfx/matrix_builtins.h"

#include <cmath>

#include "core/array.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "gfx/builtin_rows.h"
#include "gfx/draw_state.h"
#include "gfx/gpu_state_builtins.h"
#include "gfx/gpu_texture.h"
#include "gfx/lights.h"
#include "gfx/surface.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

// Turns script calls into matrix, light and flush operations. A handler reads its arguments
// through the Arg_ helpers, and on a bad one it reports and returns with result as it came in and
// the graphics state unchanged; only the stack push still acts after a bad argument. Matrices
// travel as script arrays of 16 numbers, taken in by MatrixArg and handed back by MatrixResult.
// The handlers hold no state of their own: transforms sit behind GR_Matrix_Get and GR_Matrix_Set,
// the stack and the lights behind lights.h. GR_Register3DBuiltins ties the handlers to their
// script names.
constexpr float kDegToRad = 0.017453292f;

// Elements go out in storage order, so array elements 12 to 14 carry the translation that
// F_MatrixBuild puts there. Widening float to double loses nothing.
void MatrixResult(RValue& result, const Matrix4& m)
{
    double v[16];
    for (int k = 0; k < 16; ++k) v[k] = m.m[k];
    RValue_MakeRealArray(result, 16, v);
}

// A 16-element array argument as a matrix; false when it is not an array of 16.
bool MatrixArg(RValue* value, Matrix4* out) { return Array_LengthOf(value) == 16 && Array_ReadFloats(value, 16, out->m); }

// A negative length marks a non-array, so an empty array passes here and fails later in MatrixArg.
// Callers use the pair to report a wrong type and a wrong size separately.
bool IsArray(const RValue* value) { return Array_LengthOf(value) >= 0; }

void F_MatrixGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t type = Arg_GetInt32(argc, args, 0);
    if (type < 0 || type > 2) {
        Error_Report("Illegal matrix type");
        return;
    }
    MatrixResult(result, GR_Matrix_Get(type));
}

void F_MatrixSet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t type = Arg_GetInt32(argc, args, 0);
    if (type < 0 || type > 2) {
        Error_Report("Illegal matrix type");
        return;
    }
    // The count is tested first, so args[1] is not touched when the script passed a single
    // argument.
    if (argc < 2 || !IsArray(&args[1])) {
        Error_Report("Illegal argument type, expecting matrix");
        return;
    }
    // The array is read into a local matrix first, so a rejected one leaves the current transform
    // as it was.
    Matrix4 m;
    if (!MatrixArg(&args[1], &m)) {
        Error_Report("Illegal matrix");
        return;
    }
    GR_Matrix_Set(type, m);
    (void)result;
}

void F_MatrixBuildIdentity(RValue& result, CInstance*, CInstance*, int, RValue*) { MatrixResult(result, Matrix4::Identity()); }

// Takes position, angles in degrees and scales, three of each in x, y, z order. With points as row
// vectors, as in F_MatrixTransformVertex, a point is turned about Y, then X, then Z, then scaled
// along the fixed axes, then moved.
void F_MatrixBuild(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 9) {
        Error_Report("Illegal argument count or type");
        return;
    }
    float a[9];
    for (int i = 0; i < 9; ++i) a[i] = Arg_GetFloat(argc, args, i);
    // The angles are negated before the conversion to radians, which sets the direction of turn: a
    // Z angle of 90 takes (1, 0, 0) to (0, -1, 0).
    const float sx = std::sin(-a[3] * kDegToRad), cx = std::cos(-a[3] * kDegToRad);
    const float sy = std::sin(-a[4] * kDegToRad), cy = std::cos(-a[4] * kDegToRad);
    const float sz = std::sin(-a[5] * kDegToRad), cz = std::cos(-a[5] * kDegToRad);
    const float xs = a[6], ys = a[7], zs = a[8];
    Matrix4 m{};
    // Each scale multiplies a whole output column, so it acts after the rotation. With a Z angle
    // of 90 and scales 2, 1, 1, the point (0, 1, 0) becomes (2, 0, 0); scaling first would have
    // left its length at 1.
    m.m[0] = (cz * cy - sz * sx * sy) * xs, m.m[1] = (sz * cy + sx * cz * sy) * ys, m.m[2] = -sy * cx * zs;
    m.m[4] = -sz * cx * xs, m.m[5] = cz * cx * ys, m.m[6] = sx * zs;
    m.m[8] = (sz * sx * cy + cz * sy) * xs, m.m[9] = (sz * sy - sx * cz * cy) * ys, m.m[10] = cy * cx * zs;
    m.m[12] = a[0], m.m[13] = a[1], m.m[14] = a[2], m.m[15] = 1;
    MatrixResult(result, m);
}

void F_MatrixBuildLookAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float a[9];
    for (int i = 0; i < 9; ++i) a[i] = Arg_GetFloat(argc, args, i);
    MatrixResult(result, Matrix_BuildLookAt({a[0], a[1], a[2]}, {a[3], a[4], a[5]}, {a[6], a[7], a[8]}));
}

void F_MatrixBuildOrtho(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    MatrixResult(result, Matrix_BuildOrtho(Arg_GetFloat(argc, args, 0), Arg_GetFloat(argc, args, 1), Arg_GetFloat(argc, args, 2),
                                           Arg_GetFloat(argc, args, 3)));
}

void F_MatrixBuildPerspective(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float w = Arg_GetFloat(argc, args, 0), h = Arg_GetFloat(argc, args, 1);
    // Only an exact zero is refused; negative sizes go on to the builder.
    if (w == 0 || h == 0) {
        Error_Report("matrix_build_projection_perspective() - can't have width or height of zero");
        return;
    }
    MatrixResult(result, Matrix_BuildPerspective(w, h, Arg_GetFloat(argc, args, 2), Arg_GetFloat(argc, args, 3)));
}

void F_MatrixBuildPerspectiveFov(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float fov = Arg_GetFloat(argc, args, 0), aspect = Arg_GetFloat(argc, args, 1);
    if (fov == 0 || aspect == 0) {
        Error_Report("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
        return;
    }
    // Scripts give the angle in degrees and the builder gets radians: 90 becomes about 1.5708. The
    // aspect and both planes pass through unconverted.
    MatrixResult(result, Matrix_BuildPerspectiveFov(fov * kDegToRad, aspect, Arg_GetFloat(argc, args, 2), Arg_GetFloat(argc, args, 3)));
}

void F_MatrixMultiply(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 2) {
        Error_Report("Illegal argument count expected 2 got %d", argc);
        return;
    }
    if (!IsArray(&args[0]) || !IsArray(&args[1])) {
        Error_Report("Illegal argument type expected array");
        return;
    }
    Matrix4 a, b;
    if (!MatrixArg(&args[0], &a) || !MatrixArg(&args[1], &b)) {
        Error_Report("Illegal matrix expected array with 16 elements");
        return;
    }
    MatrixResult(result, Matrix_Multiply(a, b));
}

void F_MatrixTransformVertex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Unlike the other matrix readers this one takes an array of any length, so it checks the type
    // only and skips MatrixArg. Elements past the sixteenth are ignored.
    if (argc < 1 || !IsArray(&args[0])) {
        Error_Report("Illegal argument type");
        return;
    }
    Matrix4 m;
    // Missing elements of a short array count as 0.
    const int32_t n = std::min(Array_LengthOf(&args[0]), 16);
    for (int k = 0; k < 16; ++k) m.m[k] = k < n ? static_cast<float>(RValue_ToReal(&args[0].arr->items[k])) : 0.0f;
    const float x = Arg_GetFloat(argc, args, 1), y = Arg_GetFloat(argc, args, 2), z = Arg_GetFloat(argc, args, 3);
    // A fifth argument supplies w and also changes the result to four elements. Without it w is 1,
    // so the translation applies in full, and three elements come back with no division by w.
    const bool four = argc >= 5;
    const float w = four ? Arg_GetFloat(argc, args, 4) : 1.0f;
    double out[4];
    // Row vector times matrix: elements 12 to 14 are added w times. With w = 0 the translation
    // drops out and the input behaves as a direction.
    for (int c = 0; c < 4; ++c) out[c] = x * m.m[c] + y * m.m[4 + c] + z * m.m[8 + c] + w * m.m[12 + c];
    RValue_MakeRealArray(result, four ? 4 : 3, out);
}

void F_MatrixStackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // At depth 50 the call ends here, so a full stack is neither pushed to nor changed.
    if (GR_MatrixStack_Depth() >= kMatrixStackTop) {
        Error_Report("matrix_stack_push() - stack is full");
        return;
    }
    // The depth rises before the argument is looked at: a rejected argument still pushes (a copy of
    // the previous top), so that the script's matching pop keeps the stack balanced.
    Matrix4 m;
    const bool valid = argc > 0 && IsArray(&args[0]) && MatrixArg(&args[0], &m);
    GR_MatrixStack_Push(valid ? &m : nullptr);
    // The two reports separate a non-array from an array that is not 16 long. A call without
    // arguments is legal: it duplicates the top and reports nothing.
    if (argc > 0 && !IsArray(&args[0])) Error_Report("matrix_stack_push() - argument must be matrix");
    else if (argc > 0 && !valid) Error_Report("matrix_stack_push() - matrix not valid");
}

void F_MatrixStackPop(RValue&, CInstance*, CInstance*, int, RValue*) { GR_MatrixStack_Pop(); }

void F_MatrixStackSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // In contrast to push, a rejected argument leaves the stack exactly as it was.
    if (argc != 1 || !IsArray(&args[0])) {
        Error_Report("matrix_stack_set() - expects matrix");
        return;
    }
    Matrix4 m;
    if (!MatrixArg(&args[0], &m)) {
        Error_Report("matrix_stack_set() - Illegal matrix");
        return;
    }
    GR_MatrixStack_SetTop(m);
}

void F_MatrixStackClear(RValue&, CInstance*, CInstance*, int, RValue*) { GR_MatrixStack_Clear(); }
void F_MatrixStackTop(RValue& result, CInstance*, CInstance*, int, RValue*) { MatrixResult(result, GR_MatrixStack_Top()); }
// Depth 0 counts as empty although slot 0 still holds a matrix that matrix_stack_top returns.
void F_MatrixStackIsEmpty(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromBool(&result, GR_MatrixStack_Depth() == 0); }

// The light index of the define and enable built-ins; false after the report.
bool LightIndex(int argc, RValue* args, int32_t* index)
{
    *index = Arg_GetInt32(argc, args, 0);
    // This check is what keeps the index inside the table of eight, since the light operations
    // leave it to their callers.
    if (*index >= 0 && *index <= 7) return true;
    Error_Report("Light index out of range - must be between 0 and 7 (inclusive)");
    return false;
}

void F_LightDefineAmbient(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Light_SetAmbient(Arg_GetUint32(argc, args, 0)); }

void F_LightDefineDirection(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t i;
    if (!LightIndex(argc, args, &i)) return;
    GR_Light_DefineDirection(i, Arg_GetFloat(argc, args, 1), Arg_GetFloat(argc, args, 2), Arg_GetFloat(argc, args, 3),
                             Arg_GetUint32(argc, args, 4));
}

void F_LightDefinePoint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t i;
    if (!LightIndex(argc, args, &i)) return;
    GR_Light_DefinePoint(i, Arg_GetFloat(argc, args, 1), Arg_GetFloat(argc, args, 2), Arg_GetFloat(argc, args, 3),
                         Arg_GetFloat(argc, args, 4), Arg_GetUint32(argc, args, 5));
}

void F_LightEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t i;
    if (!LightIndex(argc, args, &i)) return;
    GR_Light_Enable(i, Arg_GetBool(argc, args, 1));
}

void F_LightGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        Error_Report("draw_light_get() - wrong number of arguments - should take light index");
        return;
    }
    const int32_t i = Arg_GetInt32(argc, args, 0);
    if (i < 0 || i > 7) {  // a negative index is out of range as well
        Error_Report("draw_light_get() - light index out of range");
        return;
    }
    const GRLight& l = GR_Lights().lights[i];
    // The four middle values depend on the kind: the direction for kind 0, otherwise the position
    // with the range as its fourth element.
    const float* v = l.kind == 0 ? l.direction : l.posRange;
    // Unit floats become bytes by truncation, so 0.5 gives 127, and the mask keeps only the low
    // eight bits. The first component lands in the lowest byte.
    auto byte = [](float c) { return static_cast<uint32_t>(static_cast<int32_t>(c * 255.0f)) & 0xFF; };
    const uint32_t colour = byte(l.colour[0]) | byte(l.colour[1]) << 8 | byte(l.colour[2]) << 16 | byte(l.colour[3]) << 24;
    // The result order is enable, kind, four vector values, colour. The colour is unsigned when
    // widened, so components (1, 0, 0, 1) read as 4278190335 and not as a negative number.
    const double out[7] = {l.enable, static_cast<double>(l.kind), v[0], v[1], v[2], v[3], static_cast<double>(colour)};
    RValue_MakeRealArray(result, 7, out);
}

// The word is unsigned, so its start value reads as 4294967295 instead of -1.
void F_LightGetAmbient(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&result, GR_Lights().ambient); }
void F_SetLighting(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Light_SetLighting(Arg_GetBool(argc, args, 0)); }
void F_GetLighting(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromBool(&result, GR_Lights().lighting); }

void F_DrawFlush(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_FromReal(&result, 0);
    VertexBuilder_Flush();
}

void F_DrawTextureFlush(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_FromReal(&result, 0);
    // Pending vertices are flushed before the textures because a batch is allocated against a
    // texture and must be drawn while that texture is still there.
    VertexBuilder_Flush();
    Graphics::FlushAllTextures(false);
    GR_LogResourceEvent("Flushed all textures");
}

// These rows are registered in both kinds of game. Handlers with optional arguments look at argc
// themselves: the vertex transform also accepts a fifth.
constexpr BuiltinRow kAlways[] = {
    {"matrix_get", F_MatrixGet, 1},
    {"matrix_set", F_MatrixSet, 2},
    {"matrix_build_identity", F_MatrixBuildIdentity, 0},
    {"matrix_build", F_MatrixBuild, 9},
    {"matrix_build_lookat", F_MatrixBuildLookAt, 9},
    {"matrix_build_projection_ortho", F_MatrixBuildOrtho, 4},
    {"matrix_build_projection_perspective", F_MatrixBuildPerspective, 4},
    {"matrix_build_projection_perspective_fov", F_MatrixBuildPerspectiveFov, 4},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"matrix_transform_vertex", F_MatrixTransformVertex, 4},
    {"draw_texture_flush", F_DrawTextureFlush, 0},
    {"draw_flush", F_DrawFlush, 0},
};

// Scripts reach the stack only through these rows, which GR_Register3DBuiltins adds for version-2
// games.
constexpr BuiltinRow kStack[] = {
    {"matrix_stack_push", F_MatrixStackPush, 0}, {"matrix_stack_pop", F_MatrixStackPop, 0},
    {"matrix_stack_set", F_MatrixStackSet, 1},   {"matrix_stack_clear", F_MatrixStackClear, 0},
    {"matrix_stack_top", F_MatrixStackTop, 0},   {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0},
};

constexpr BuiltinRow kLights[] = {
    {"draw_light_define_ambient", F_LightDefineAmbient, 1},
    {"draw_light_define_direction", F_LightDefineDirection, 5},
    {"draw_light_define_point", F_LightDefinePoint, 6},
    {"draw_light_enable", F_LightEnable, 2},
    {"draw_set_lighting", F_SetLighting, 1},
    {"draw_light_get_ambient", F_LightGetAmbient, 0},
    {"draw_light_get", F_LightGet, 1},
    {"draw_get_lighting", F_GetLighting, 0},
};

}  // namespace

void GR_Register3DBuiltins(bool version2)
{
    Code_Function_AddRows(kAlways);
    // The draw colour changes only in this branch, so other games keep the colour they had.
    if (version2) {
        GR_Draw_SetColourWord(0xFFFFFFFF);
        Code_Function_AddRows(kStack);
        GR_RegisterGpuStateBuiltins();
        Code_Function_AddRows(kLights);
    }
    // Runs in both cases, so the stack starts from the identity even where scripts have no
    // built-ins to reach it.
    GR_MatrixStack_Clear();
}
