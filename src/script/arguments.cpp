// Argument readers: the kinds each accepts, their conversions and the messages for wrong kinds.
#include "script/arguments.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "core/scratch_pool.h"
#include "core/value_convert.h"
#include "core/value_format.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/method_builtins.h"
#include "script/object_model.h"
#include "script/value_holder.h"

namespace {

// Stands in for an absent argument. It has static storage because At hands out its address, and it
// is const because every reader shares it.
const RValue kUndefined{{0.0}, 0, KIND_UNDEFINED};

// A null args, a negative index and an index at or past argc all give kUndefined, so callers can
// ask for the kind without a null check and a missing argument behaves like an explicit undefined.
const RValue* At(int argc, const RValue* args, int index) { return args && index >= 0 && index < argc ? &args[index] : &kUndefined; }

const char* Name() { return g_pCurrentBuiltinName ? g_pCurrentBuiltinName : ""; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Looks only at the start of the text: "12abc" passes, while "", " 5", "+5" and ".5" do not. "-5"
// passes only with allowMinus. What follows the first digit is left to the number conversion.
bool IsDigitString(const RValue* v, bool allowMinus)
{
    if (RValue_GetKind(v) != KIND_STRING || !v->str || !v->str->text) return false;
    const char* t = v->str->text;
    return IsDigit(t[0]) || (allowMinus && t[0] == '-' && IsDigit(t[1]));
}

// Digit strings and structs go through the number conversion and are read again.
bool Converts(const RValue* v, bool allowMinus) { return RValue_GetKind(v) == KIND_OBJECT || IsDigitString(v, allowMinus); }

float ToFloat(double x)
{
    // Casting a finite double beyond the float range is undefined in C++, so 1e39 is turned into
    // infinity by hand and -1e39 into minus infinity. NaN and the infinities skip this test and
    // cast directly.
    if (std::isfinite(x) && std::fabs(x) > FLT_MAX) return x > 0 ? HUGE_VALF : -HUGE_VALF;
    return static_cast<float>(x);
}

// --- the default number conversion -----------------------------------------------------------

// Texts by the object model's number grammar, structs through their valueOf.
void DefaultToNumber(RValue* result, const RValue* value, bool int64Hex)
{
    // Starts from undefined so that the kind test below also catches a conversion that reports
    // success without storing a value.
    RValue_InitUndefined(result);
    // A failed conversion is not reported here: the result becomes NaN, which is a real, so the
    // reader that asked accepts it as a number.
    if (JS_ToNumber(result, value, int64Hex) != OBJ_DONE || RValue_GetKind(result) == KIND_UNDEFINED) {
        result->flags = 0;
        RValue_FromReal(result, std::nan(""));
    }
}

// Never null, since Arg_SetNumberConversion puts the default back when given null; Arg_ToNumber
// therefore calls it unchecked.
ArgToNumberFn g_toNumber = DefaultToNumber;
MethodFromNumberFn g_methodMaker = Method_FromNumber;

// --- the readers, on one value -----------------------------------------------------------------

double ReadReal(const RValue* v, int index, bool convert)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_BOOL: return v->real;
        case KIND_INT32:
        case KIND_REF: return v->i32;
        // Whole numbers beyond 2^53 may be rounded here, as a double cannot hold them all.
        case KIND_INT64: return static_cast<double>(v->i64);
        default: break;
    }
    // Only texts that begin with a digit convert, so "-5" ends in the error below; ReadFloat takes
    // it.
    if (convert && Converts(v, false)) {
        RValue n;
        Arg_ToNumber(&n, v, false);
        // Reads the converted value with convert off, so a conversion that yields another text or
        // struct ends in the error below instead of recursing without end. The message then names
        // the converted kind, not that of the argument.
        return ReadReal(&n, index, false);
    }
    Error_Report("%s argument %d incorrect type (%s) expecting a Number (QZGR)", Name(), index + 1, RValue_KindName(v));
    return 0.0;
}

float ReadFloat(const RValue* v, int index, bool convert)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_BOOL: return ToFloat(v->real);
        case KIND_INT32:
        case KIND_REF: return static_cast<float>(v->i32);
        case KIND_INT64: return static_cast<float>(v->i64);
        default: break;
    }
    // Passes true for allowMinus, so "-2.5" converts here.
    if (convert && Converts(v, true)) {
        RValue n;
        Arg_ToNumber(&n, v, false);
        return ReadFloat(&n, index, false);
    }
    Error_Report("%s argument %d incorrect type (%s) expecting a Number (QZGF)", Name(), index + 1, RValue_KindName(v));
    return 0.0f;
}

int32_t ReadInt32(const RValue* v, int index, bool convert)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_BOOL: return Real_TruncInt32(v->real);
        case KIND_INT32:
        case KIND_REF: return v->i32;
        // Keeps the low 32 bits instead of clamping: 4294967297 reads as 1 and 2147483648 as
        // -2147483648.
        case KIND_INT64: return static_cast<int32_t>(static_cast<uint32_t>(v->i64));
        default: break;
    }
    if (convert && Converts(v, false)) {
        RValue n;
        Arg_ToNumber(&n, v, false);
        return ReadInt32(&n, index, false);
    }
    Error_Report("%s argument %d incorrect type (%s) expecting a Number (QZGI32)", Name(), index + 1, RValue_KindName(v));
    return 0;
}

uint32_t ReadUint32(const RValue* v, int index, bool convert)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_BOOL:
            // Negative reals take the signed 32-bit route, so -1.0 gives 4294967295. The others go
            // through 64 bits, which lets 3000000000 through although it is above the int32
            // maximum.
            if (v->real < 0) return static_cast<uint32_t>(Real_TruncInt32(v->real));
            return static_cast<uint32_t>(Real_TruncInt64(v->real));
        case KIND_INT32:
        case KIND_REF: return static_cast<uint32_t>(v->i32);
        case KIND_INT64: return static_cast<uint32_t>(v->i64);
        default: break;
    }
    if (convert && Converts(v, false)) {
        RValue n;
        Arg_ToNumber(&n, v, false);
        return ReadUint32(&n, index, false);
    }
    Error_Report("%s argument %d incorrect type (%s) expecting a Number (QZGU32)", Name(), index + 1, RValue_KindName(v));
    return 0;
}

int64_t ReadInt64(const RValue* v, int index, bool convert)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_BOOL: return Real_TruncInt64(v->real);
        case KIND_INT32:
        case KIND_REF: return v->i32;
        case KIND_INT64: return v->i64;
        default: break;
    }
    if (convert && Converts(v, false)) {
        RValue n;
        // The one reader that passes true for int64Hex; the flag goes on to the installed
        // conversion as it is.
        Arg_ToNumber(&n, v, true);
        return ReadInt64(&n, index, false);
    }
    Error_Report("%s argument %d incorrect type (%s) expecting a Number", Name(), index + 1, RValue_KindName(v));
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool arg_detail::GetBool(int argc, const RValue* args, int index)
{
    const RValue* v = At(argc, args, index);
    switch (RValue_GetKind(v)) {
        // Reals need to be above 0.5: 0.5 and -1.0 are false, 0.6 is true.
        case KIND_REAL: return v->real > 0.5;
        case KIND_BOOL: return v->real != 0.0;  // NaN counts as true
        case KIND_PTR: return v->ptr != nullptr;
        case KIND_OBJECT: return v->obj != nullptr;
        // Negative integers are false as well as zero, unlike a plain C++ test for non-zero.
        case KIND_INT32:
        case KIND_REF: return v->i32 > 0;
        case KIND_INT64: return v->i64 > 0;
        // A missing argument also lands here, so it reads as false without an error. Texts and
        // arrays are reported.
        case KIND_UNDEFINED: return false;
        default: break;
    }
    Error_Report("%s argument %d incorrect type (%s) expecting a Boolean (QZGB)", Name(), index + 1, RValue_KindName(v));
    return false;
}

float arg_detail::GetFloat(int argc, const RValue* args, int index) { return ReadFloat(At(argc, args, index), index, true); }
int32_t arg_detail::GetInt32(int argc, const RValue* args, int index) { return ReadInt32(At(argc, args, index), index, true); }
uint32_t Arg_GetUint32(int argc, const RValue* args, int index) { return ReadUint32(At(argc, args, index), index, true); }
int64_t Arg_GetInt64(int argc, const RValue* args, int index) { return ReadInt64(At(argc, args, index), index, true); }
double arg_detail::GetReal(int argc, const RValue* args, int index) { return ReadReal(At(argc, args, index), index, true); }

intptr_t Arg_GetPtr(int argc, const RValue* args, int index)
{
    const RValue* v = At(argc, args, index);
    switch (RValue_GetKind(v)) {
        case KIND_REAL: return static_cast<intptr_t>(Real_TruncInt64(v->real));
        case KIND_PTR:
        case KIND_INT64: return static_cast<intptr_t>(v->i64);
        // Widened with its sign, so -1 stays -1 in a 64-bit result.
        case KIND_INT32:
        case KIND_REF: return v->i32;
        default: break;
    }
    Error_Report("%s argument %d incorrect type (%s) expecting a Number or Pointer", Name(), index + 1, RValue_KindName(v));
    // A failure gives -1, not 0, which keeps it apart from a null pointer; a numeric argument of
    // -1 gives the same result.
    return -1;
}

void* Arg_GetPointer(int argc, const RValue* args, int index)
{
    const RValue* v = At(argc, args, index);
    if (RValue_GetKind(v) == KIND_PTR) return v->ptr;
    Error_Report("%s argument %d incorrect type (%s) expecting a Pointer", Name(), index + 1, RValue_KindName(v));
    return nullptr;
}

const char* Arg_GetString(int argc, const RValue* args, int index)
{
    const RValue* v = At(argc, args, index);
    switch (RValue_GetKind(v)) {
        // Returns the argument's own text without copying, so it is valid only while that string
        // lives and the caller must not free it.
        case KIND_STRING: return v->str && v->str->text ? v->str->text : "";
        case KIND_REAL:
        case KIND_ARRAY:
        case KIND_UNDEFINED:
        case KIND_OBJECT:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF: {
            char* block = RValue_ToNewText(v);
            const char* text = block ? block : "";
            const size_t n = std::strlen(text) + 1;
            // The text moves into the scratch pool so that the new block can be freed here and the
            // caller owns nothing. If the pool gives no memory the result is "", never null.
            char* scratch = static_cast<char*>(ScratchPool_Alloc(n));
            if (scratch) std::memcpy(scratch, text, n);
            MemoryManager_Free(block);
            return scratch ? scratch : "";
        }
        default: break;
    }
    Error_Report("%s argument %d incorrect type (%s) expecting a String (QZGS)", Name(), index + 1, RValue_KindName(v));
    return "";
}

QZObjectBase* Arg_GetStruct(int argc, const RValue* args, int index)
{
    const RValue* v = At(argc, args, index);
    // A null object passes as a struct and returns null without an error, so callers must still
    // check. Methods are objects too, but their objectKind gets them refused.
    if (RValue_GetKind(v) == KIND_OBJECT && (!v->obj || v->obj->objectKind != OBJKIND_INSTANCE)) return v->obj;
    Error_Report("%s argument %d incorrect type (%s) needs to be a struct", Name(), index + 1, RValue_KindName(v));
    return nullptr;
}

RefDynamicArrayOfRValue* Arg_GetArray(int argc, const RValue* args, int index, bool forWriting)
{
    const RValue* v = At(argc, args, index);
    if (RValue_GetKind(v) != KIND_ARRAY) {
        Error_Report("%s :: argument %d is not an array", Name(), index);
        return nullptr;
    }
    // Immutable arrays are refused only when the caller means to write. An argument of array kind
    // with a null arr passes both tests and comes back as null, unreported.
    if (forWriting && v->arr && (v->arr->arrayFlags & ARRAY_FLAG_IMMUTABLE)) {
        Error_Report("%s :: argument %d cannot be an immutable array", Name(), index);
        return nullptr;
    }
    return v->arr;
}

RValue* Arg_GetMethod(int argc, RValue* args, int index, CInstance*, CInstance*)
{
    const RValue* v = At(argc, args, index);
    int32_t number = -1;
    bool isNumber = false;
    switch (RValue_GetKind(v)) {
        case KIND_OBJECT:
            // Returns the caller's own slot, not a copy. Indexing args is valid here because At's
            // fallback is undefined and cannot reach this case.
            if (v->obj && v->obj->objectKind == OBJKIND_METHOD) return &args[index];
            break;
        case KIND_REAL:
        case KIND_BOOL:
            number = Real_TruncInt32(v->real);
            isNumber = true;
            break;
        case KIND_INT32:
            number = v->i32;
            isNumber = true;
            break;
        case KIND_INT64:
            number = static_cast<int32_t>(static_cast<uint32_t>(v->i64));
            isNumber = true;
            break;
        default: break;
    }
    // Negative numbers never reach the method maker. A refusal by the maker or a failed allocation
    // falls through to the same error as a wrong kind.
    if (isNumber && number >= 0) {
        // The new method value lives in the scratch pool, so the caller does not free it.
        auto* cell = static_cast<RValue*>(ScratchPool_Alloc(sizeof(RValue)));
        if (cell && g_methodMaker(cell, number)) return cell;
    }
    Error_Report("%s :: argument %d is neither a method or a function", Name(), index);
    return nullptr;
}

void* Code_Realloc(void* block, size_t size) { return MemoryManager_Realloc(block, size, "Files\\Code\\Code_Main", __LINE__); }

// Takes effect for all readers at their next conversion; null restores the default.
void Arg_SetNumberConversion(ArgToNumberFn toNumber) { g_toNumber = toNumber ? toNumber : DefaultToNumber; }
void Arg_ToNumber(RValue* result, const RValue* value, bool int64Hex) { g_toNumber(result, value, int64Hex); }
void Arg_SetMethodMaker(MethodFromNumberFn maker) { g_methodMaker = maker ? maker : Method_FromNumber; }
