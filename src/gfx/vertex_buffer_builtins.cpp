// The vertex_* built-ins ("Buffers.." stage): making and deleting vertex buffers, the builder with
// its checked and unchecked writer sets, submission and freezing.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <span>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/rvalue.h"
#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"
#include "gfx/number_args.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_buffer_write.h"
#include "gfx/vertex_builder.h"
#include "gfx/vertex_convert.h"
#include "gfx/vertex_format.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

constexpr uint32_t kDefaultCapacity = 32768;
constexpr uint32_t kMinCapacity = 256;

VertexBuffer* ArgVertexBuffer(int argc, RValue* args) { return VertexBuffer_FromArg(argc, args); }

// ---- management ----

void F_VertexCreateBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    RValue_FromReal(&result, -1);
    if (argc != 0) Error_Report("vertex_create_buffer: Illegal argument count");
    else RValue_FromReal(&result, VertexBuffer_Create(kDefaultCapacity));
}

void F_VertexCreateBufferExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, VertexBuffer_Create(std::max(Arg_GetUint32(argc, args, 0), kMinCapacity)));
}

void F_VertexDeleteBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 1) Error_Report("vertex_delete_buffer: Illegal argument count");
    else if (!ArgVertexBuffer(argc, args)) Error_Report("vertex_delete_buffer: Invalid vertex buffer specified");
    else VertexBuffer_Free(Arg_GetInt32(argc, args, 0));
}

void F_VertexBegin(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    VertexBuffer* vb = ArgVertexBuffer(argc, args);
    if (!vb || vb->frozen) {
        Error_Report("Illegal vertex buffer specified");
        return;
    }
    const VertexFormat* format = VertexFormat_Find(Arg_GetInt32(argc, args, 1));
    if (!format) {
        Error_Report("Illegal vertex format specified");
        return;
    }
    // Earlier contents are written over; the block keeps its size.
    vb->buildingFormat = format->id;
    vb->elementsPerVertex = static_cast<uint32_t>(format->elements.size());
    vb->vertexSize = format->vertexSize;
    vb->length = 0;
    vb->vertexCount = 0;
    vb->elementsLeft = vb->elementsPerVertex;
    vb->writtenMask = 0;
    vb->elements = format->elements.data();
    vb->fullMask = format->fullMask;
    VertexBuffer_Refit(vb);
}

// A vertex_end with nothing begun leaves the finished format as it was.
void F_VertexEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    VertexBuffer* vb = ArgVertexBuffer(argc, args);
    if (!vb || vb->frozen) {
        Error_Report("Illegal vertex buffer specified.");
    } else if (vb->writtenMask != 0) {
        Error_Report("Must finish writing vertex before end.");
    } else if (vb->buildingFormat != -1) {
        vb->format = vb->buildingFormat;
        vb->buildingFormat = -1;
        vb->elementsPerVertex = 0;
        vb->vertexSize = 0;
        vb->elements = nullptr;
        vb->fullMask = 0;
        VertexBuffer_Refit(vb);
    }
}

void F_VertexGetNumber(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, 0);
    const VertexBuffer* vb = argc == 1 ? ArgVertexBuffer(argc, args) : nullptr;
    if (argc != 1) Error_Report("vertex_get_number: Illegal argument count");
    else if (!vb) Error_Report("vertex_get_number: specified vertex buffer doesn't exists");
    else RValue_FromReal(&result, vb->vertexCount);
}

void F_VertexGetBufferSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const VertexBuffer* vb = ArgVertexBuffer(argc, args);
    RValue_FromReal(&result, vb ? static_cast<double>(vb->capacity) : -1.0);
    if (!vb) Error_Report("Vertex Buffer index is out of range");
}

// ---- writers ----

using StoreFn = void (*)(uint8_t* out, int argc, RValue* args);
// The common case of a store: every argument a real (the count is the writer's), each value in the
// range its element takes. Fills `out` and gives true; false, with nothing to go by in `out`, when
// a value needs the full reader (NaN, out of range), which the store then runs.
using FastStoreFn = bool (*)(uint8_t* out, const RValue* args);

// One element writer: what it finds in the format (usage 0: the type alone) and how it turns its
// arguments (after the buffer) into the element's bytes.
struct Writer {
    const char* name;
    int32_t argumentCount;
    uint32_t usage;
    uint32_t type;
    StoreFn store;
    FastStoreFn fast;
};

// Each store is inlined into both writer forms (they run once per element).
#define ORV_VERTEX_STORE [[gnu::always_inline]] inline

template <int N>
ORV_VERTEX_STORE void StoreFloats(uint8_t* out, int argc, RValue* args)
{
    for (int i = 0; i < N; ++i) {
        const float f = NumberArgs_Float(argc, args, i + 1);
        std::memcpy(out + 4 * i, &f, 4);
    }
}

ORV_VERTEX_STORE void StoreWord(uint8_t* out, uint32_t word) { std::memcpy(out, &word, 4); }  // least significant byte first

// The colour's low 24 bits, with alpha x 255 (single precision, truncated, held to 0..255; NaN
// gives 0) in the top byte.
ORV_VERTEX_STORE uint32_t ColourWord(uint32_t colour, float alpha)
{
#ifdef __SSE2__
    const __m128 top = _mm_set_ss(255.0f);
    // maxss gives its second operand when either is NaN.
    const __m128 held = _mm_min_ss(_mm_max_ss(_mm_mul_ss(_mm_set_ss(alpha), top), _mm_setzero_ps()), top);
    const int32_t byte = _mm_cvttss_si32(held);
#else
    const uint32_t byte = GR_UnitByte(alpha);
#endif
    return (colour & 0xFFFFFF) | static_cast<uint32_t>(byte) << 24;
}

ORV_VERTEX_STORE void StoreColour(uint8_t* out, int argc, RValue* args)
{
    const uint32_t colour = NumberArgs_Uint32(argc, args, 1);
    StoreWord(out, ColourWord(colour, NumberArgs_Float(argc, args, 2)));
}

ORV_VERTEX_STORE void StoreArgb(uint8_t* out, int argc, RValue* args) { StoreWord(out, NumberArgs_Uint32(argc, args, 1)); }

ORV_VERTEX_STORE void StoreUbyte4(uint8_t* out, int argc, RValue* args)
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(NumberArgs_Uint32(argc, args, i + 1));
}

// The fast stores read reals in the ranges where the inline readers of number_args.h convert them
// themselves, and convert them the same way.
//
#ifdef __SSE2__
// N floats, two at a time: each real within the float range (not NaN) is rounded as a cast rounds.
template <int N>
ORV_VERTEX_STORE bool FastFloats(uint8_t* out, const RValue* args)
{
    const __m128d magnitude = _mm_load_pd(reinterpret_cast<const double*>(g_VertexFloatMagnitude));
    const __m128d limit = _mm_load_pd(g_VertexFloatMax);
    __m128d fits = _mm_castsi128_pd(_mm_set1_epi64x(-1));
    for (int i = 0; i < N; i += 2) {
        __m128d d = _mm_load_sd(&args[i + 1].real);
        if (i + 1 < N) d = _mm_loadh_pd(d, &args[i + 2].real);
        fits = _mm_and_pd(fits, _mm_cmple_pd(_mm_and_pd(d, magnitude), limit));
        const __m128 f = _mm_cvtpd_ps(d);
        if (i + 1 < N) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * i), _mm_castps_si128(f));
        } else {
            const float last = _mm_cvtss_f32(f);
            std::memcpy(out + 4 * i, &last, 4);
        }
    }
    return _mm_movemask_pd(fits) == 3;
}

// A real truncated toward zero, its low 32 bits into `word`, when that is what the uint32 reader
// gives: from -2^31 to below 2^63, where the truncation is exact in 64 bits (the reader truncates
// negative reals to 32 bits, non-negative ones to 64, and keeps the low 32 either way). NaN and
// reals beyond the 64-bit range truncate to -2^63 and fail.
ORV_VERTEX_STORE bool FastUint32(const RValue& v, uint32_t* word)
{
    const int64_t t = _mm_cvttsd_si64(_mm_load_sd(&v.real));
    *word = static_cast<uint32_t>(t);
    return t >= INT32_MIN;
}

// The alpha needs no test: rounded to single precision as a cast rounds, any real gives the byte
// the reader's value gives (beyond the float range both are held at 0 or 255, NaN gives 0).
ORV_VERTEX_STORE bool FastColour(uint8_t* out, const RValue* args)
{
    uint32_t colour;
    if (!FastUint32(args[1], &colour)) return false;
    StoreWord(out, ColourWord(colour, _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_load_sd(&args[2].real)))));
    return true;
}
#else
// The same tests one value at a time; a value they leave out goes to the full reader.
template <int N>
ORV_VERTEX_STORE bool FastFloats(uint8_t* out, const RValue* args)
{
    for (int i = 0; i < N; ++i) {
        const double d = args[i + 1].real;
        if (!(std::fabs(d) <= FLT_MAX)) return false;
        const float f = static_cast<float>(d);
        std::memcpy(out + 4 * i, &f, 4);
    }
    return true;
}

ORV_VERTEX_STORE bool FastUint32(const RValue& v, uint32_t* word)
{
    const bool fits = v.real > -2147483649.0 && v.real < 9223372036854775808.0;
    *word = fits ? static_cast<uint32_t>(static_cast<int64_t>(v.real)) : 0;
    return fits;
}

ORV_VERTEX_STORE bool FastColour(uint8_t* out, const RValue* args)
{
    uint32_t colour;
    if (!FastUint32(args[1], &colour) || !(std::fabs(args[2].real) <= FLT_MAX)) return false;
    StoreWord(out, ColourWord(colour, static_cast<float>(args[2].real)));
    return true;
}
#endif

ORV_VERTEX_STORE bool FastArgb(uint8_t* out, const RValue* args)
{
    uint32_t word;
    const bool fits = FastUint32(args[1], &word);
    StoreWord(out, word);
    return fits;
}

ORV_VERTEX_STORE bool FastUbyte4(uint8_t* out, const RValue* args)
{
    bool fits = true;
    for (int i = 0; i < 4; ++i) {
        uint32_t word;
        fits &= FastUint32(args[i + 1], &word);
        out[i] = static_cast<uint8_t>(word);
    }
    return fits;
}

constexpr Writer kPosition{"vertex_position", 3, VERTEX_USAGE_POSITION, 2, StoreFloats<2>, FastFloats<2>};
constexpr Writer kPosition3d{"vertex_position_3d", 4, VERTEX_USAGE_POSITION, 3, StoreFloats<3>, FastFloats<3>};
constexpr Writer kColour{"vertex_colour", 3, VERTEX_USAGE_COLOUR, 5, StoreColour, FastColour};
constexpr Writer kArgb{"vertex_argb", 2, VERTEX_USAGE_COLOUR, 5, StoreArgb, FastArgb};
constexpr Writer kTexcoord{"vertex_texcoord", 3, VERTEX_USAGE_TEXCOORD, 2, StoreFloats<2>, FastFloats<2>};
constexpr Writer kNormal{"vertex_normal", 4, VERTEX_USAGE_NORMAL, 3, StoreFloats<3>, FastFloats<3>};
constexpr Writer kFloat1{"vertex_float1", 2, 0, 1, StoreFloats<1>, FastFloats<1>};
constexpr Writer kFloat2{"vertex_float2", 3, 0, 2, StoreFloats<2>, FastFloats<2>};
constexpr Writer kFloat3{"vertex_float3", 4, 0, 3, StoreFloats<3>, FastFloats<3>};
constexpr Writer kFloat4{"vertex_float4", 5, 0, 4, StoreFloats<4>, FastFloats<4>};
constexpr Writer kUbyte4{"vertex_ubyte4", 5, 0, 6, StoreUbyte4, FastUbyte4};

// The common case of a writer call: the count of arguments the writer takes, all of them reals,
// the first naming the buffer named last (g_VertexBuffers.last, which may be g_NoVertexBuffer),
// and the values stored into `bytes` by the fast store. Everything else takes the writer's full
// path.
template <const Writer& W>
ORV_VERTEX_STORE bool FastWriterCall(int argc, const RValue* args, uint8_t* bytes)
{
    static_assert(KIND_REAL == 0);
    if (argc != W.argumentCount) return false;
    uint32_t kinds = 0;
    for (int i = 0; i < W.argumentCount; ++i) kinds |= args[i].kind;
    return (kinds & KIND_MASK) == 0 && static_cast<uint64_t>(args[0].i64) == g_VertexBuffers.lastBits && W.fast(bytes, args);
}

// The checked form's full path: every check, the element found in the format, whole vertices
// counted. (The full paths take the routine's arguments in the registers it has them in, so that
// it hands over by a plain jump; they use neither instance.)
template <const Writer& W>
[[gnu::noipa]] void CheckedFull(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    VertexBuffer* vb = VertexBuffer_CheckWrite(result, argc, args, W.argumentCount);
    if (!vb) return;
    uint8_t bytes[16];
    W.store(bytes, argc, args);  // a bad argument stops the call before the vertex changes
    uint8_t* at = W.usage ? VertexBuffer_ElementByUsage(vb, W.usage, W.type, W.name) : VertexBuffer_ElementByType(vb, W.type);
    if (at) std::memcpy(at, bytes, VertexFormat_TypeSize(W.type));
}

// The checked form. The common call (see FastWriterCall) into a buffer being built, writing the
// element its vertex lacks first, is done here with no call made; any other goes the full path,
// which gives the same result and the messages.
template <const Writer& W>
void F_Checked(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    uint8_t bytes[16];
    if (FastWriterCall<W>(argc, args, bytes)) {
        if (VertexBuffer_PlaceNext<W.usage, W.type>(g_VertexBuffers.last, bytes, VertexFormat_TypeSize(W.type))) {
            RValue_FromReal(&result, 0);
            return;
        }
    }
    CheckedFull<W>(result, nullptr, nullptr, argc, args);
}

// The unchecked form's full path: the bytes appended and elements counted, with no lookups. What a
// script gets wrong is its own (the vertices come out garbled), but nothing is written outside the
// block: a buffer that is missing, frozen or not begun takes nothing.
template <const Writer& W>
[[gnu::noipa]] void UncheckedFull(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    VertexBuffer* vb = ArgVertexBuffer(argc, args);
    if (!vb || !vb->data || vb->elementsPerVertex == 0) return;
    constexpr uint32_t size = VertexFormat_TypeSize(W.type);
    const uint64_t needed = uint64_t{vb->length} + std::max(vb->vertexSize, size);
    if (vb->capacity < needed && !VertexBuffer_Grow(vb, needed, vb->vertexSize)) return;
    W.store(vb->data + vb->length, argc, args);
    VertexBuffer_Appended(vb, size);
}

// The unchecked form: the common call (see FastWriterCall) with room in the block is done here
// with no call made; any other goes the full path.
template <const Writer& W>
void F_Unchecked(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    constexpr uint32_t size = VertexFormat_TypeSize(W.type);
    static_assert(size <= 16);  // the reach of writeEnd
    uint8_t bytes[16];
    if (FastWriterCall<W>(argc, args, bytes)) {
        VertexBuffer* vb = g_VertexBuffers.last;
        if (vb->length < vb->writeEnd) {
            std::memcpy(vb->data + vb->length, bytes, size);
            VertexBuffer_Appended(vb, size);
            return;
        }
    }
    UncheckedFull<W>(result, nullptr, nullptr, argc, args);
}

// The texture argument: -1 none, a texture page that can be made ready, or a page entry that a
// texture getter handed out; anything else draws untextured.
D3DTexture* ArgTexture(int argc, RValue* args, int n)
{
    const intptr_t handle = Arg_GetPtr(argc, args, n);
    if (handle == -1) return nullptr;
    if (handle >= 0 && handle <= INT32_MAX && GR_Texture_EnsureLoaded(static_cast<int32_t>(handle), false, false, false, true))
        return GR_Texture_GetD3D(static_cast<int32_t>(handle));
    if (const TexturePageEntry* e = TextureHandle_Entry(handle)) return GR_Texture_GetD3D(e->textureId);
    return nullptr;
}

void F_VertexSubmit(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 3) {
        Error_Report("vertex_submit: Illegal argument count");
        return;
    }
    VertexBuffer* vb = ArgVertexBuffer(argc, args);
    const int32_t primitive = Arg_GetInt32(argc, args, 1);
    if (!vb) Error_Report("vertex_submit: Illegal vertex buffer specified.");
    else if (vb->format == -1) Error_Report("vertex_submit: Must finish with vertex_end() before submitting.");
    else if (primitive < PR_POINTLIST || primitive > (vb->frozen ? PR_TRIANGLESTRIP : PR_TRIANGLEFAN))
        Error_Report("vertex_submit: Primitive type error.");
    else VertexBuffer_Submit(vb, primitive, ArgTexture(argc, args, 2), true);
}

void F_VertexSubmitUnchecked(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (VertexBuffer* vb = ArgVertexBuffer(argc, args))
        VertexBuffer_Submit(vb, Arg_GetInt32(argc, args, 1), ArgTexture(argc, args, 2), false);
}

void F_VertexFreeze(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    VertexBuffer* vb = argc == 1 ? ArgVertexBuffer(argc, args) : nullptr;
    if (argc != 1) Error_Report("vertex_freeze: Illegal argument count");
    else if (!vb || vb->frozen) Error_Report("vertex_freeze: Illegal vertex buffer specified.");
    else if (vb->buildingFormat != -1) Error_Report("vertex_freeze: must end the vertex builder first");
    else RValue_FromReal(&result, VertexBuffer_Freeze(vb));
}

void F_VertexFreezeUnchecked(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    VertexBuffer* vb = ArgVertexBuffer(argc, args);
    if (vb && !vb->frozen) RValue_FromReal(&result, VertexBuffer_Freeze(vb));
}

// The rows whose routine the release mode exchanges, each with both forms.
struct WriterRow {
    const char* name;
    BuiltinRoutine checked;
    BuiltinRoutine unchecked;
    int32_t argumentCount;
};
template <const Writer& W>
constexpr WriterRow Row(const char* name)
{
    return {name, F_Checked<W>, F_Unchecked<W>, W.argumentCount};
}
constexpr WriterRow kWriterRows[] = {
    Row<kPosition>("vertex_position"),
    Row<kPosition3d>("vertex_position_3d"),
    Row<kColour>("vertex_colour"),
    Row<kColour>("vertex_color"),
    Row<kArgb>("vertex_argb"),
    Row<kTexcoord>("vertex_texcoord"),
    Row<kNormal>("vertex_normal"),
    Row<kFloat1>("vertex_float1"),
    Row<kFloat2>("vertex_float2"),
    Row<kFloat3>("vertex_float3"),
    Row<kFloat4>("vertex_float4"),
    Row<kUbyte4>("vertex_ubyte4"),
    {"vertex_submit", F_VertexSubmit, F_VertexSubmitUnchecked, 3},
    {"vertex_freeze", F_VertexFreeze, F_VertexFreezeUnchecked, 1},
};

constexpr BuiltinRow kBuilderRows[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer, 0},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1},
    {"vertex_begin", F_VertexBegin, 2},
    {"vertex_end", F_VertexEnd, 1},
};
constexpr BuiltinRow kQueryRows[] = {
    {"vertex_get_number", F_VertexGetNumber, 1},
    {"vertex_get_buffer_size", F_VertexGetBufferSize, 1},
};

}  // namespace

void VertexBuffer_SelectWriters(bool checked)
{
    for (const WriterRow& row : kWriterRows) Code_Function_Replace(row.name, checked ? row.checked : row.unchecked);
}

void VertexBuffer_RegisterBuiltins()
{
    Code_Function_AddRows(kBuilderRows);
    for (const WriterRow& row : kWriterRows) Code_Function_Add(row.name, row.checked, row.argumentCount, false);
    Code_Function_AddRows(kQueryRows);
    VertexConvert_RegisterBuiltins();
}
