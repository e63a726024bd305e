// The gpu_* built-ins: one setter and one getter per render state or group of states, the
// per-stage sampler variants, the state stack and the bulk get and set through a ds map.
#include "gfx/gpu_state_builtins.h"

#include <cstdio>
#include <cstring>

#include "core/array.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/ds.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "gfx/builtin_rows.h"
#include "core/colour.h"
#include "gfx/render_state.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

using R = RenderStateManager;

// ---- the keys of gpu_get_state and gpu_set_state ---------------------------------------------

struct StateKey {
    // For a render state this is the whole map key; for a sampler state it is only the front part,
    // and the stage number follows it, as in "addressu3".
    const char* key;
    // An RS_ id in kRenderKeys and an SS_ id in kSamplerKeys. The two tables feed different calls
    // of the state manager, so a row must stay in the table of its kind.
    int32_t id;
    // True when the state's 32-bit word holds the bits of a float. Reading and writing both go by
    // this flag, so a wrong value would turn a fog distance into a huge integer on the way out.
    bool isFloat;
};

// Used in both directions: F_GetState writes one entry per row and ApplyStateEntry looks keys up
// here, so a new row is at once saved and restored. These names are compared whole, and before the
// sampler names.
constexpr StateKey kRenderKeys[] = {
    {"blendenable", RS_BLEND_ENABLE, false},
    {"ztestenable", RS_DEPTH_TEST, false},
    {"zfunc", RS_DEPTH_FUNC, false},
    {"zwriteenable", RS_DEPTH_WRITE, false},
    {"fogenable", RS_FOG_ENABLE, false},
    {"fogcolor", RS_FOG_COLOUR, false},
    {"fogstart", RS_FOG_START, true},
    {"fogend", RS_FOG_END, true},
    {"cullmode", RS_CULL_MODE, false},
    {"srcblend", RS_SRC_BLEND, false},
    {"destblend", RS_DEST_BLEND, false},
    {"srcblendalpha", RS_SRC_BLEND_ALPHA, false},
    {"destblendalpha", RS_DEST_BLEND_ALPHA, false},
    {"sepalphaenable", RS_SEPARATE_ALPHA_BLEND, false},
    {"colorwriteenable", RS_COLOUR_WRITE, false},
    {"alphatestenable", RS_ALPHA_TEST, false},
    {"alphatestref", RS_ALPHA_REF, false},
    {"alphatestfunc", RS_ALPHA_FUNC, false},
};

// ApplyStateEntry compares only the front of a key with these names and stops at the first that
// fits, so no name here may be the beginning of another. A "mip" row placed first, for instance,
// would swallow "mipbias0" and "mipfilter0".
constexpr StateKey kSamplerKeys[] = {
    {"magfilter", SS_MAG_FILTER, false}, {"minfilter", SS_MIN_FILTER, false}, {"mipfilter", SS_MIP_FILTER, false},
    {"addressu", SS_ADDRESS_U, false},   {"addressv", SS_ADDRESS_V, false},   {"mipmip", SS_MIN_MIP, true},
    {"maxmip", SS_MAX_MIP, true},        {"mipbias", SS_MIP_BIAS, true},      {"maxaniso", SS_MAX_ANISO, false},
    {"mipenable", SS_MIP_ENABLE, false},
};

// A state word as scripts see it: float states as the float, the others unsigned.
double StateAsReal(uint32_t bits, bool isFloat) { return isFloat ? RenderState_ToFloat(bits) : static_cast<double>(bits); }

// A script value as a state word. Integer states are read through 64 bits and kept to their low
// 32, so that words above 2^31 (an opaque fog colour) written by gpu_get_state come back whole.
uint32_t StateFromValue(const RValue* v, bool isFloat)
{
    // The script's real is narrowed to a float first and its bits are then taken as the word, the
    // reverse of StateAsReal.
    if (isFloat) return RenderState_FromFloat(static_cast<float>(RValue_ToReal(v)));
    return static_cast<uint32_t>(RValue_ToInt64(v));
}

// ---- argument lists of "n values or one array of n" -------------------------------------------

// The values as an argument list: the arguments themselves when there are n, or the items of a
// single array argument of exactly n. Reports `countMessage` or `arrayMessage` and returns null.
const RValue* ValuesOrArray(int argc, RValue* args, int n, const char* countMessage, const char* arrayMessage)
{
    // A single argument counts as the array form only if it has an array length and the array can
    // be fetched. Otherwise it falls through to the count check below, so one plain number given
    // to a setter of four values gets `countMessage`.
    if (argc == 1) {
        RefDynamicArrayOfRValue* a = Array_LengthOf(&args[0]) >= 0 ? Arg_GetArray(argc, args, 0, false) : nullptr;
        if (a) {
            // The length must match exactly: for n = 4, an array of 5 is refused just as one of 3
            // is, and no state has been written yet.
            if (Array_Length(a) != n) {
                Error_Report("%s", arrayMessage);
                return nullptr;
            }
            // Callers read n values onwards from this first item as if they were arguments. That
            // is why they pass n and not their own argc, which is 1 here, to the Arg_ functions.
            return Array_ElementPtr(a, 0);
        }
    }
    if (argc != n) {
        Error_Report("%s", countMessage);
        return nullptr;
    }
    return args;
}

// ---- setters of one render state ---------------------------------------------------------------

enum class Read { Int, Bool, Float };

// One row drives one instance of F_SetRender: which state to write, how to turn the argument into
// a word, and what to report when the count is wrong.
struct RenderSetter {
    int32_t id;
    Read read;
    const char* message;
};

// Rows are picked by position: F_SetRender<3> in kSetters is the depth write row. Add new rows at
// the end, or renumber the registrations, because a row put in the middle would silently shift
// every later built-in to another state.
constexpr RenderSetter kRenderSetters[] = {
    {RS_BLEND_ENABLE, Read::Int, "gpu_set_blendenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {RS_DEPTH_TEST, Read::Int, "gpu_set_ztestenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {RS_DEPTH_FUNC, Read::Int, "gpu_set_zfunc() - should be passed a single parameter"},
    {RS_DEPTH_WRITE, Read::Bool, "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {RS_CULL_MODE, Read::Int, "gpu_set_cullmode() - should be passed a single parameter"},
    {RS_ALPHA_TEST, Read::Bool,
     "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {RS_ALPHA_REF, Read::Int,
     "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
};

// Turns one script argument into the 32-bit word that the state manager stores, in the form the
// row asks for.
uint32_t ReadWord(Read read, int argc, RValue* args, int index)
{
    // Bool folds the argument to 0 or 1, and Float keeps the bits of the float. Int passes the
    // number through unchanged, so a 2 stays 2 and -1 becomes 0xFFFFFFFF.
    switch (read) {
        case Read::Bool: return Arg_GetBool(argc, args, index) ? 1u : 0u;
        case Read::Float: return RenderState_FromFloat(Arg_GetFloat(argc, args, index));
        case Read::Int: break;
    }
    return static_cast<uint32_t>(Arg_GetInt32(argc, args, index));
}

// The row is a template argument because every built-in has the same signature, with no place for
// extra data. Each instance is thus a separate function that can stand in a registration row.
template <int Row>
void F_SetRender(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RenderSetter& s = kRenderSetters[Row];
    // Set before the count check, so the script gets -1 whether the state was written or not.
    RValue_FromReal(&result, -1);
    if (argc != 1) {
        Error_Report("%s", s.message);
        return;
    }
    R::SetRenderState(s.id, ReadWord(s.read, argc, args, 0));
}

// ---- setters of sampler states -----------------------------------------------------------------

enum class SamplerWrite { Filter, Repeat, Int, Float, Aniso };

// One row serves both the built-in for all stages and its _ext variant; they differ only in the
// message and in the range of stages they hand to WriteSampler.
struct SamplerSetter {
    // Used by the Int, Float and Aniso kinds. Filter and Repeat write a fixed pair of states in
    // WriteSampler and don't look at it.
    int32_t id;
    SamplerWrite write;
    const char* message;     // the variant for all stages
    const char* messageExt;  // the _ext variant
};

// The order must follow the enum below, whose names are used as row numbers.
constexpr SamplerSetter kSamplerSetters[] = {
    {SS_MAG_FILTER, SamplerWrite::Filter, "gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
    {SS_ADDRESS_U, SamplerWrite::Repeat, "gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
    {SS_MIP_FILTER, SamplerWrite::Int, "gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
    {SS_MIP_BIAS, SamplerWrite::Float, "gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
    {SS_MIN_MIP, SamplerWrite::Float, "gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
    {SS_MAX_MIP, SamplerWrite::Float, "gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
    {SS_MAX_ANISO, SamplerWrite::Aniso, "gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
    {SS_MIP_ENABLE, SamplerWrite::Int, "gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
};
// Row numbers shared by kSamplerSetters and kSamplerGetters. A new sampler state needs its row at
// the same position in both tables and its name at the same place here; kMipBias, for example, is
// 3 and picks the SS_MIP_BIAS row of each.
enum { kFilter, kRepeat, kMipFilter, kMipBias, kMinMip, kMaxMip, kMaxAniso, kMipEnable };

// Writes the setter's value (argument `index`) into stages first..last.
void WriteSampler(const SamplerSetter& s, int argc, RValue* args, int index, int first, int last)
{
    uint32_t value = 0;
    switch (s.write) {
        case SamplerWrite::Filter:
            // One script flag drives both magnification and minification, as 1 or 0. The filter
            // between mip levels is a separate state and keeps its value.
            value = Arg_GetBool(argc, args, index) ? 1u : 0u;
            for (int t = first; t <= last; ++t) {
                R::SetSamplerState(t, SS_MAG_FILTER, value);
                R::SetSamplerState(t, SS_MIN_FILTER, value);
            }
            return;
        case SamplerWrite::Repeat:
            // The sense is turned round: repeat on is stored as address word 0 and repeat off as
            // 1, for both directions. The getter undoes this with SamplerGive::IsZero.
            value = Arg_GetBool(argc, args, index) ? 0u : 1u;
            for (int t = first; t <= last; ++t) {
                R::SetSamplerState(t, SS_ADDRESS_U, value);
                R::SetSamplerState(t, SS_ADDRESS_V, value);
            }
            return;
        case SamplerWrite::Aniso: {
            const int32_t aniso = Arg_GetInt32(argc, args, index);
            // A value out of range, such as 0 or 17, leaves all stages as they were. It is noted
            // on the console and not passed to Error_Report.
            if (aniso < 1 || aniso > 16) {
                OutputConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16");
                return;
            }
            value = static_cast<uint32_t>(aniso);
            break;
        }
        case SamplerWrite::Float: value = RenderState_FromFloat(Arg_GetFloat(argc, args, index)); break;
        case SamplerWrite::Int: value = static_cast<uint32_t>(Arg_GetInt32(argc, args, index)); break;
    }
    // Reached by Int, Float and Aniso, which write one state per stage. Filter and Repeat have
    // returned by now because they write two.
    for (int t = first; t <= last; ++t) R::SetSamplerState(t, s.id, value);
}

// The variant for all stages: the value is argument 0, and it goes to every stage from 0 to
// kTextureStages - 1.
template <int Row>
void F_SetSampler(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 1) {
        Error_Report("%s", kSamplerSetters[Row].message);
        return;
    }
    WriteSampler(kSamplerSetters[Row], argc, args, 0, 0, kTextureStages - 1);
}

// The variant for one stage: argument 0 is the stage and argument 1 the value.
template <int Row>
void F_SetSamplerExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 2) {
        Error_Report("%s", kSamplerSetters[Row].messageExt);
        return;
    }
    const int32_t stage = Arg_GetInt32(argc, args, 0);
    // WriteSampler doesn't check its range of stages, so this test must come before it. A stage
    // outside the range is ignored without a message, and the value is not read.
    if (stage < 0 || stage >= kTextureStages) return;
    WriteSampler(kSamplerSetters[Row], argc, args, 1, stage, stage);
}

// ---- setters of several states -----------------------------------------------------------------

void F_SetFog(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    const RValue* v = ValuesOrArray(argc, args, 4, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                                    "gpu_set_fog() - invalid array (must be 4 values)");
    if (!v) return;
    // The count passed from here on is 4, the number of values behind `v`; argc would be 1 when
    // the script gave an array.
    const int32_t enable = Arg_GetInt32(4, v, 0);
    R::SetRenderState(RS_FOG_ENABLE, static_cast<uint32_t>(enable));
    // Switching fog off leaves the colour, start and end at their former values. The script must
    // still give all four values, because the count was checked above.
    if (enable == 0) return;
    // The script's colour gets an alpha of 255, so the stored word differs from the number passed
    // in, and gpu_get_fog gives the stored word.
    R::SetRenderState(RS_FOG_COLOUR, Colour_MakeARGB(static_cast<uint32_t>(Arg_GetInt32(4, v, 1)), 255));
    R::SetRenderState(RS_FOG_START, RenderState_FromFloat(Arg_GetFloat(4, v, 2)));
    R::SetRenderState(RS_FOG_END, RenderState_FromFloat(Arg_GetFloat(4, v, 3)));
}

// Sets one of the numbered blend modes, leaving the choice of factors to GR_SetBlendMode.
void F_SetBlendMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 1) {
        Error_Report("gpu_set_blendmode() - should be passed a single parameter");
        return;
    }
    GR_SetBlendMode(Arg_GetInt32(argc, args, 0));
    // Ends the separate alpha blending that an earlier gpu_set_blendmode_ext_sepalpha may have
    // left on.
    R::SetRenderState(RS_SEPARATE_ALPHA_BLEND, 0);
}

// Writes all four factors and the separate flag each time, so that nothing from an earlier blend
// call stays behind, whichever setter was used before.
void SetBlendFactors(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate)
{
    R::SetRenderState(RS_SRC_BLEND, src);
    R::SetRenderState(RS_DEST_BLEND, dest);
    R::SetRenderState(RS_SRC_BLEND_ALPHA, srcAlpha);
    R::SetRenderState(RS_DEST_BLEND_ALPHA, destAlpha);
    R::SetRenderState(RS_SEPARATE_ALPHA_BLEND, separate);
}

void F_SetBlendModeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    const RValue* v = ValuesOrArray(argc, args, 2, "gpu_set_blendmode_ext() - should be passed two parameters",
                                    "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    if (!v) return;
    const auto src = static_cast<uint32_t>(Arg_GetInt32(2, v, 0));
    const auto dest = static_cast<uint32_t>(Arg_GetInt32(2, v, 1));
    // Colour and alpha get the same factors: a call with (5, 6) stores 5, 6, 5, 6 and flag 0.
    // Since the alpha pair equals the colour pair, F_GetBlendMode can recognise the result, here
    // as mode 0.
    SetBlendFactors(src, dest, src, dest, 0);
}

void F_SetBlendModeExtSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    const RValue* v = ValuesOrArray(argc, args, 4, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                                    "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
    if (!v) return;
    // In the order source, destination, source alpha, destination alpha, which is also the order
    // F_GetBlendModeExtSepAlpha returns.
    uint32_t f[4];
    for (int i = 0; i < 4; ++i) f[i] = static_cast<uint32_t>(Arg_GetInt32(4, v, i));
    SetBlendFactors(f[0], f[1], f[2], f[3], 1);
}

void F_SetColourWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    const RValue* v = ValuesOrArray(argc, args, 4, "gpu_set_colourwriteenable() - should be passed four parameters",
                                    "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    if (!v) return;
    // Value i sets bit i when it is not zero, so (1, 1, 1, 0) gives 1 + 2 + 4 = 7 and four true
    // values give 15. The mask starts empty and replaces the old one whole; no channel keeps its
    // former setting.
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if (Arg_GetInt32(4, v, i) != 0) mask |= 1u << i;
    R::SetRenderState(RS_COLOUR_WRITE, mask);
}

// ---- getters -----------------------------------------------------------------------------------

enum class Give { Bool, Word };

// One row drives one instance of F_GetRender, as RenderSetter does for the setters.
struct RenderGetter {
    int32_t id;
    // Bool gives any word other than 0 as 1, which matters because some on/off states are written
    // as plain integers; Word gives the number as stored.
    Give give;
    // What the script receives when it passes arguments to a getter that takes none.
    double fallback;
    const char* message;
};

// Also picked by position, but numbered differently from kRenderSetters, since the blend factors
// have rows here: row 5 is the source blend factor in this table and the alpha test in the other.
constexpr RenderGetter kRenderGetters[] = {
    {RS_BLEND_ENABLE, Give::Bool, 0, "gpu_get_blendenable() - shouldn't take any arguments"},
    {RS_DEPTH_TEST, Give::Bool, 0, "gpu_get_ztestenable() - shouldn't take any arguments"},
    {RS_DEPTH_FUNC, Give::Word, 0, "gpu_get_zfunc() - shouldn't take any arguments"},
    {RS_DEPTH_WRITE, Give::Bool, 0, "gpu_get_zwriteenable() - shouldn't take any arguments"},
    {RS_CULL_MODE, Give::Word, 0, "gpu_get_cullmode() - shouldn't take any arguments"},
    {RS_SRC_BLEND, Give::Word, 0, "gpu_get_blendmode_src() - shouldn't take any arguments"},
    {RS_DEST_BLEND, Give::Word, 0, "gpu_get_blendmode_dest() - shouldn't take any arguments"},
    {RS_SRC_BLEND_ALPHA, Give::Word, 0, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"},
    {RS_DEST_BLEND_ALPHA, Give::Word, 0, "gpu_get_blendmode_destalpha() - shouldn't take any arguments"},
    {RS_ALPHA_TEST, Give::Bool, 0, "gpu_get_alphatestenable() - shouldn't take any arguments"},
    {RS_ALPHA_REF, Give::Word, 0, "gpu_get_alphatestref() - shouldn't take any arguments"},
};

// The row's fallback is stored first and replaced only once the argument count is known to be
// right.
template <int Row>
void F_GetRender(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    const RenderGetter& g = kRenderGetters[Row];
    RValue_FromReal(&result, g.fallback);
    if (argc != 0) {
        Error_Report("%s", g.message);
        return;
    }
    const uint32_t v = R::GetRenderState(g.id);
    RValue_FromReal(&result, g.give == Give::Bool ? (v != 0 ? 1.0 : 0.0) : static_cast<double>(v));
}

// IsOne and IsZero undo what SamplerWrite::Filter and SamplerWrite::Repeat store, so that scripts
// read back the flag they wrote.
enum class SamplerGive { IsOne, IsZero, Word, Float };

struct SamplerGetter {
    // For the filter and repeat rows this is just one of the two states that the setter writes,
    // the magnification filter or the U address. A minification filter or V address set
    // differently through gpu_set_state doesn't show in the result.
    int32_t id;
    SamplerGive give;
    // Given for a wrong argument count and, in the _ext variant, for a stage out of range: 0 for
    // the two flags and -1 for the others.
    double fallback;
    const char* message;
    const char* messageExt;
};

// Must keep the same order as kSamplerSetters, because both are indexed by kFilter to kMipEnable.
constexpr SamplerGetter kSamplerGetters[] = {
    {SS_MAG_FILTER, SamplerGive::IsOne, 0, "gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {SS_ADDRESS_U, SamplerGive::IsZero, 0, "gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {SS_MIP_FILTER, SamplerGive::Word, -1, "gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
    {SS_MIP_BIAS, SamplerGive::Float, -1, "gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
    {SS_MIN_MIP, SamplerGive::Float, -1, "gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
    {SS_MAX_MIP, SamplerGive::Float, -1, "gpu_get_texmaxmip() - shouldn't take any parameters",
     "gpu_get_texmaxmip_ext() - should take stage index"},
    {SS_MAX_ANISO, SamplerGive::Word, -1, "gpu_get_texmaxaniso() - shouldn't take any parameters",
     "gpu_get_texmaxaniso_ext() - should take stage index"},
    {SS_MIP_ENABLE, SamplerGive::Word, -1, "gpu_get_texmipenable() - shouldn't take any parameters",
     "gpu_get_texmipenable_ext() - should take stage index"},
};

// Reads one state of one stage and converts it as the row asks. The stage must already be in
// range: F_GetSampler passes 0 and F_GetSamplerExt checks the script's number.
double SamplerResult(const SamplerGetter& g, int32_t stage)
{
    const uint32_t v = R::GetSamplerState(stage, g.id);
    switch (g.give) {
        case SamplerGive::IsOne: return v == 1 ? 1.0 : 0.0;
        case SamplerGive::IsZero: return v == 0 ? 1.0 : 0.0;
        case SamplerGive::Float: return RenderState_ToFloat(v);
        case SamplerGive::Word: break;
    }
    return static_cast<double>(v);
}

template <int Row>
void F_GetSampler(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    const SamplerGetter& g = kSamplerGetters[Row];
    RValue_FromReal(&result, g.fallback);
    if (argc != 0) {
        Error_Report("%s", g.message);
        return;
    }
    // Stage 0 answers for all. Stages that were set apart with an _ext setter have to be asked for
    // one by one.
    RValue_FromReal(&result, SamplerResult(g, 0));
}

template <int Row>
void F_GetSamplerExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const SamplerGetter& g = kSamplerGetters[Row];
    RValue_FromReal(&result, g.fallback);
    if (argc != 1) {
        Error_Report("%s", g.messageExt);
        return;
    }
    const int32_t stage = Arg_GetInt32(argc, args, 0);
    // The fallback stored above stays as the result, with no message: stage -1 gives 0 for the
    // filter and -1 for the mip bias.
    if (stage < 0 || stage >= kTextureStages) return;
    RValue_FromReal(&result, SamplerResult(g, stage));
}

void F_GetFog(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // In the order enable, colour, start, end, which F_SetFog reads from an array. The enable word
    // is folded to 0 or 1, while the colour is the whole stored word with its alpha.
    const double v[4] = {R::GetRenderState(RS_FOG_ENABLE) != 0 ? 1.0 : 0.0, static_cast<double>(R::GetRenderState(RS_FOG_COLOUR)),
                         RenderState_ToFloat(R::GetRenderState(RS_FOG_START)), RenderState_ToFloat(R::GetRenderState(RS_FOG_END))};
    RValue_MakeRealArray(result, 4, v);
}

// Works backwards from the stored factors to a mode number, since the number itself isn't kept in
// any state read here.
void F_GetBlendMode(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    RValue_FromReal(&result, -1);
    if (argc != 0) {
        Error_Report("gpu_get_blendmode() - shouldn't take any arguments");
        return;
    }
    const uint32_t src = R::GetRenderState(RS_SRC_BLEND), dest = R::GetRenderState(RS_DEST_BLEND);
    // A mode number stands for one pair used for both colour and alpha. When the two pairs differ,
    // no number describes them and the result stays -1.
    if (src != R::GetRenderState(RS_SRC_BLEND_ALPHA) || dest != R::GetRenderState(RS_DEST_BLEND_ALPHA)) return;
    struct Pair {
        uint32_t src, dest;
    };
    // The position in the table is the mode number returned: source 1 with destination 4 is the
    // last pair and gives 3. The pairs are all different, so at most one fits, and any other
    // combination leaves -1.
    constexpr Pair kModes[] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};
    for (int m = 0; m < 4; ++m)
        if (kModes[m].src == src && kModes[m].dest == dest) RValue_FromReal(&result, m);
}

void F_GetBlendModeExt(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    RValue_FromReal(&result, -1);
    if (argc != 0) {
        Error_Report("gpu_get_blendmode_ext() - shouldn't take any arguments");
        return;
    }
    const double v[2] = {static_cast<double>(R::GetRenderState(RS_SRC_BLEND)), static_cast<double>(R::GetRenderState(RS_DEST_BLEND))};
    // The -1 stored above is replaced by the array only here, so a script that passed arguments
    // gets a number and not an array.
    RValue_MakeRealArray(result, 2, v);
}

void F_GetBlendModeExtSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    RValue_FromReal(&result, -1);
    if (argc != 0) {
        Error_Report("gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments");
        return;
    }
    // Laid out as F_SetBlendModeExtSepAlpha takes it, so a script can save this array and later
    // hand it back as the single argument.
    const double v[4] = {static_cast<double>(R::GetRenderState(RS_SRC_BLEND)), static_cast<double>(R::GetRenderState(RS_DEST_BLEND)),
                         static_cast<double>(R::GetRenderState(RS_SRC_BLEND_ALPHA)),
                         static_cast<double>(R::GetRenderState(RS_DEST_BLEND_ALPHA))};
    RValue_MakeRealArray(result, 4, v);
}

void F_GetColourWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    RValue_FromReal(&result, 0);
    if (argc != 0) {
        Error_Report("gpu_get_colorwriteenable_r() - shouldn't take any arguments");
        return;
    }
    const uint32_t mask = R::GetRenderState(RS_COLOUR_WRITE);
    double v[4];
    // The reverse of the setter's mask: item i is bit i, so a mask of 7 comes back as 1, 1, 1, 0.
    for (int i = 0; i < 4; ++i) v[i] = (mask >> i) & 1u;
    RValue_MakeRealArray(result, 4, v);
}

// ---- stack and ds maps -------------------------------------------------------------------------

void F_PushState(RValue&, CInstance*, CInstance*, int, RValue*) { R::PushStates(); }
// Like F_PushState, it ignores its arguments and doesn't write to `result`; the saved states are
// held by the state manager.
void F_PopState(RValue&, CInstance*, CInstance*, int, RValue*) { R::PopStates(); }

// Makes a new map at each call and returns its index. Nothing here destroys it again, so that is
// left to the script.
void F_GetState(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Held until the function returns, so it covers both making the map and filling it.
    DsMutexLock lock;
    const int32_t index = DsMap_CreateWithEntries({});
    CDS_Map* map = DsMap_Get(index);
    if (map) {
        for (const StateKey& k : kRenderKeys) map->AddEntry(k.key, StateAsReal(R::GetRenderState(k.id), k.isFloat));
        // Room for the longest sampler name, 9 characters as in "magfilter", followed by any int
        // and the closing zero.
        char key[32];
        for (const StateKey& k : kSamplerKeys)
            for (int t = 0; t < kTextureStages; ++t) {
                // The stage is always written, even for 0, giving "magfilter0"; StageOf reads it
                // back from the characters after the name.
                std::snprintf(key, sizeof key, "%s%d", k.key, t);
                map->AddEntry(key, StateAsReal(R::GetSamplerState(t, k.id), k.isFloat));
            }
    }
    RValue_FromReal(&result, index);
}

// The stage of a sampler key: the decimal number after the name, 0 when nothing follows; -1 when
// what follows is not a number (the key names no stage).
int32_t StageOf(const char* rest)
{
    // A bare name such as "magfilter" means stage 0, the same as "magfilter0".
    if (!*rest) return 0;
    int32_t stage = 0;
    for (; *rest; ++rest) {
        // Signs and spaces are refused too, so "magfilter-1" names no stage.
        if (*rest < '0' || *rest > '9') return -1;
        stage = stage * 10 + (*rest - '0');
        // Testing after each digit refuses stages that don't exist and also stops a long run of
        // digits before the number could overflow.
        if (stage >= kTextureStages) return -1;
    }
    return stage;
}

// Writes the one state that a map key names. A key that fits neither table is passed over without
// a message, so a map may hold other string entries as well.
void ApplyStateEntry(const char* key, const RValue* value)
{
    for (const StateKey& k : kRenderKeys)
        if (std::strcmp(key, k.key) == 0) {
            R::SetRenderState(k.id, StateFromValue(value, k.isFloat));
            return;
        }
    for (const StateKey& k : kSamplerKeys) {
        const size_t n = std::strlen(k.key);
        // Compares only the length of the name; what follows it in the key is left for StageOf to
        // judge.
        if (std::strncmp(key, k.key, n) != 0) continue;
        const int32_t stage = StageOf(key + n);
        if (stage >= 0) R::SetSamplerState(stage, k.id, StateFromValue(value, k.isFloat));
        // The search ends here even when the stage was refused, because the key has already been
        // matched to its sampler name.
        return;
    }
}

// Applies only what the map contains: states without an entry keep their present values, so a
// script can pass a map of just a few keys. The result is not written.
void F_SetState(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        Error_Report("gpu_set_state() - wrong number of arguments - should take ds_map");
        return;
    }
    // Taken before the lookup and held through the whole walk, because `map` and the nodes point
    // into the map's own data.
    DsMutexLock lock;
    const CDS_Map* map = DsMap_Get(Arg_GetInt32(argc, args, 0));
    if (!map) {
        Error_Report("gpu_set_state() - ds_map index is invalid");
        return;
    }
    // Entries are applied in the map's own order. This matters only if two keys name the same
    // state, such as "addressu" and "addressu0": the one visited later wins.
    for (const DsMapNode* n = map->First(); n; n = map->Next(n))
        if (RValue_GetKind(&n->key) == KIND_STRING) ApplyStateEntry(RValue_GetCString(&n->key), &n->value);
}

// ---- registration ------------------------------------------------------------------------------

constexpr BuiltinRow kSetters[] = {
    {"gpu_set_blendenable", F_SetRender<0>, 1},
    {"gpu_set_ztestenable", F_SetRender<1>, 1},
    {"gpu_set_zfunc", F_SetRender<2>, 1},
    {"gpu_set_zwriteenable", F_SetRender<3>, 1},
    {"gpu_set_fog", F_SetFog, -1},
    {"gpu_set_cullmode", F_SetRender<4>, 1},
    {"gpu_set_blendmode", F_SetBlendMode, 1},
    {"gpu_set_blendmode_ext", F_SetBlendModeExt, -1},
    {"gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepAlpha, -1},
    {"gpu_set_colorwriteenable", F_SetColourWriteEnable, -1},
    {"gpu_set_colourwriteenable", F_SetColourWriteEnable, -1},
    {"gpu_set_alphatestenable", F_SetRender<5>, 1},
    {"gpu_set_alphatestref", F_SetRender<6>, 1},
    {"gpu_set_texfilter", F_SetSampler<kFilter>, 1},
    {"gpu_set_texfilter_ext", F_SetSamplerExt<kFilter>, 2},
    {"gpu_set_texrepeat", F_SetSampler<kRepeat>, 1},
    {"gpu_set_texrepeat_ext", F_SetSamplerExt<kRepeat>, 2},
    {"gpu_set_tex_filter", F_SetSampler<kFilter>, 1},
    {"gpu_set_tex_filter_ext", F_SetSamplerExt<kFilter>, 2},
    {"gpu_set_tex_repeat", F_SetSampler<kRepeat>, 1},
    {"gpu_set_tex_repeat_ext", F_SetSamplerExt<kRepeat>, 2},
    {"gpu_set_tex_mip_filter", F_SetSampler<kMipFilter>, 1},
    {"gpu_set_tex_mip_filter_ext", F_SetSamplerExt<kMipFilter>, 2},
    {"gpu_set_tex_mip_bias", F_SetSampler<kMipBias>, 1},
    {"gpu_set_tex_mip_bias_ext", F_SetSamplerExt<kMipBias>, 2},
    {"gpu_set_tex_min_mip", F_SetSampler<kMinMip>, 1},
    {"gpu_set_tex_min_mip_ext", F_SetSamplerExt<kMinMip>, 2},
    {"gpu_set_tex_max_mip", F_SetSampler<kMaxMip>, 1},
    {"gpu_set_tex_max_mip_ext", F_SetSamplerExt<kMaxMip>, 2},
    {"gpu_set_tex_max_aniso", F_SetSampler<kMaxAniso>, 1},
    {"gpu_set_tex_max_aniso_ext", F_SetSamplerExt<kMaxAniso>, 2},
    {"gpu_set_tex_mip_enable", F_SetSampler<kMipEnable>, 1},
    {"gpu_set_tex_mip_enable_ext", F_SetSamplerExt<kMipEnable>, 2},
};

// The two spellings of colour and the tex_ and tex forms of a name share one function, so they
// can't drift apart. The last number matches the argc each function tests for: 0, or 1 for the
// _ext forms that take a stage. In kSetters, -1 marks the functions that accept either several
// values or one array.
constexpr BuiltinRow kGetters[] = {
    {"gpu_get_blendenable", F_GetRender<0>, 0},
    {"gpu_get_ztestenable", F_GetRender<1>, 0},
    {"gpu_get_zfunc", F_GetRender<2>, 0},
    {"gpu_get_zwriteenable", F_GetRender<3>, 0},
    {"gpu_get_fog", F_GetFog, 0},
    {"gpu_get_cullmode", F_GetRender<4>, 0},
    {"gpu_get_blendmode", F_GetBlendMode, 0},
    {"gpu_get_blendmode_ext", F_GetBlendModeExt, 0},
    {"gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepAlpha, 0},
    {"gpu_get_blendmode_src", F_GetRender<5>, 0},
    {"gpu_get_blendmode_dest", F_GetRender<6>, 0},
    {"gpu_get_blendmode_srcalpha", F_GetRender<7>, 0},
    {"gpu_get_blendmode_destalpha", F_GetRender<8>, 0},
    {"gpu_get_colorwriteenable", F_GetColourWriteEnable, 0},
    {"gpu_get_colourwriteenable", F_GetColourWriteEnable, 0},
    {"gpu_get_alphatestenable", F_GetRender<9>, 0},
    {"gpu_get_alphatestref", F_GetRender<10>, 0},
    {"gpu_get_texfilter", F_GetSampler<kFilter>, 0},
    {"gpu_get_texfilter_ext", F_GetSamplerExt<kFilter>, 1},
    {"gpu_get_texrepeat", F_GetSampler<kRepeat>, 0},
    {"gpu_get_texrepeat_ext", F_GetSamplerExt<kRepeat>, 1},
    {"gpu_get_tex_filter", F_GetSampler<kFilter>, 0},
    {"gpu_get_tex_filter_ext", F_GetSamplerExt<kFilter>, 1},
    {"gpu_get_tex_repeat", F_GetSampler<kRepeat>, 0},
    {"gpu_get_tex_repeat_ext", F_GetSamplerExt<kRepeat>, 1},
    {"gpu_get_tex_mip_filter", F_GetSampler<kMipFilter>, 0},
    {"gpu_get_tex_mip_filter_ext", F_GetSamplerExt<kMipFilter>, 1},
    {"gpu_get_tex_mip_bias", F_GetSampler<kMipBias>, 0},
    {"gpu_get_tex_mip_bias_ext", F_GetSamplerExt<kMipBias>, 1},
    {"gpu_get_tex_min_mip", F_GetSampler<kMinMip>, 0},
    {"gpu_get_tex_min_mip_ext", F_GetSamplerExt<kMinMip>, 1},
    {"gpu_get_tex_max_mip", F_GetSampler<kMaxMip>, 0},
    {"gpu_get_tex_max_mip_ext", F_GetSamplerExt<kMaxMip>, 1},
    {"gpu_get_tex_max_aniso", F_GetSampler<kMaxAniso>, 0},
    {"gpu_get_tex_max_aniso_ext", F_GetSamplerExt<kMaxAniso>, 1},
    {"gpu_get_tex_mip_enable", F_GetSampler<kMipEnable>, 0},
    {"gpu_get_tex_mip_enable_ext", F_GetSamplerExt<kMipEnable>, 1},
};

// The functions here treat the states as a whole, by stack or by map, and not one at a time.
constexpr BuiltinRow kStackRows[] = {
    {"gpu_push_state", F_PushState, 0},
    {"gpu_pop_state", F_PopState, 0},
    {"gpu_get_state", F_GetState, 0},
    {"gpu_set_state", F_SetState, 1},
};

}  // namespace

// Adds the three tables to the script built-ins. A row in one of them is the only thing that ties
// a gpu_ name to its function, so a new built-in needs a row as well as its code.
void GR_RegisterGpuStateBuiltins()
{
    Code_Function_AddRows(kSetters);
    Code_Function_AddRows(kGetters);
    Code_Function_AddRows(kStackRows);
}
