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

namespace {

const RValue kUndefined{{0.0}, 0, KIND_UNDEFINED};

const RValue* At(int argc, const RValue* args, int index) { return args && index >= 0 && index < argc ? &args[index] : &kUndefined; }

const char* Name() { return g_pCurrentBuiltinName ? g_pCurrentBuiltinName : ""; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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
    if (std::isfinite(x) && std::fabs(x) > FLT_MAX) return x > 0 ? HUGE_VALF : -HUGE_VALF;
    return static_cast<float>(x);
}

// --- the default number conversion -----------------------------------------------------------

bool IsSpace(const char*& t)
{
    const unsigned char c = static_cast<unsigned char>(*t);
    if (c == ' ' || (c >= 9 && c <= 13)) {
        ++t;
        return true;
    }
    if (c == 0xC2 && static_cast<unsigned char>(t[1]) == 0xA0) {  // no-break space
        t += 2;
        return true;
    }
    return false;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void TextToNumber(RValue* result, const char* t, bool int64Hex)
{
    result->flags = 0;
    RValue_FromReal(result, 0.0);
    if (!t) return;
    while (IsSpace(t)) {}
    if (!*t) return;
    const double nan = std::nan("");
    const char* end = t;
    if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        end = t + 2;
        uint64_t v = 0;
        if (HexValue(*end) < 0) {
            result->real = nan;
            return;
        }
        for (int h; (h = HexValue(*end)) >= 0; ++end) v = v * 16 + static_cast<uint64_t>(h);
        if (int64Hex || v > static_cast<uint64_t>(INT32_MAX)) {
            result->i64 = static_cast<int64_t>(v);
            result->kind = KIND_INT64;
        } else {
            result->real = static_cast<double>(v);
        }
    } else if (std::strncmp(t, "+Infinity", 9) == 0 || std::strncmp(t, "-Infinity", 9) == 0) {
        result->real = t[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        end = t + 9;
    } else if (std::strncmp(t, "Infinity", 8) == 0) {
        result->real = HUGE_VAL;
        end = t + 8;
    } else if (t[0] == '+' || t[0] == '-' || t[0] == '.' || IsDigit(t[0])) {
        char* stop = nullptr;
        result->real = std::strtod(t, &stop);
        end = stop;
        if (end == t) {
            result->real = nan;
            return;
        }
    } else {
        result->real = nan;
        return;
    }
    while (IsSpace(end)) {}
    if (*end) {
        result->i64 = 0;
        result->real = nan;
        result->kind = KIND_REAL;
    }
}

void DefaultToNumber(RValue* result, const RValue* value, bool int64Hex)
{
    if (RValue_GetKind(value) == KIND_STRING) {
        TextToNumber(result, value->str ? value->str->text : nullptr, int64Hex);
        return;
    }
    result->flags = 0;
    RValue_FromReal(result, RValue_GetKind(value) == KIND_OBJECT && value->obj ? Object_ToNumber(value->obj) : std::nan(""));
}

bool DefaultMethodMaker(RValue* out, int32_t n)
{
    if (n >= FUNCTION_ID_SCRIPT) {
        // A script: a method value of its compiled function, unbound.
        CScript* s = Script_Exists(n) ? Script_Get(n - FUNCTION_ID_SCRIPT) : nullptr;
        CodeLinkEntry* entry = s ? s->GetLinkEntry() : nullptr;
        if (!entry || !entry->script) return false;
        RValue_InitUnset(out);
        out->flags = 0;
        Method_FromFunction(*out, entry->script, nullptr);
        return true;
    }
    const char* name = nullptr;
    BuiltinRoutine routine = nullptr;
    if (!Code_Function_GetRow(n, &name, &routine, nullptr)) return false;
    auto* fn = new CScriptRef(0);
    Object_InitPlain(fn, "Function");
    fn->nativeRoutine = routine;
    fn->name = name;
    out->obj = fn;
    out->flags = 0;
    out->kind = KIND_OBJECT;
    return true;
}

ArgToNumberFn g_toNumber = DefaultToNumber;
MethodFromNumberFn g_methodMaker = DefaultMethodMaker;

// --- the readers, on one value -----------------------------------------------------------------

double ReadReal(const RValue* v, int index, bool convert)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_BOOL: return v->real;
        case KIND_INT32:
        case KIND_REF: return v->i32;
        case KIND_INT64: return static_cast<double>(v->i64);
        default: break;
    }
    if (convert && Converts(v, false)) {
        RValue n;
        Arg_ToNumber(&n, v, false);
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
        Arg_ToNumber(&n, v, true);
        return ReadInt64(&n, index, false);
    }
    Error_Report("%s argument %d incorrect type (%s) expecting a Number", Name(), index + 1, RValue_KindName(v));
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool Arg_GetBool(int argc, const RValue* args, int index)
{
    const RValue* v = At(argc, args, index);
    switch (RValue_GetKind(v)) {
        case KIND_REAL: return v->real > 0.5;
        case KIND_BOOL: return v->real != 0.0;  // NaN counts as true
        case KIND_PTR: return v->ptr != nullptr;
        case KIND_OBJECT: return v->obj != nullptr;
        case KIND_INT32:
        case KIND_REF: return v->i32 > 0;
        case KIND_INT64: return v->i64 > 0;
        case KIND_UNDEFINED: return false;
        default: break;
    }
    Error_Report("%s argument %d incorrect type (%s) expecting a Boolean (QZGB)", Name(), index + 1, RValue_KindName(v));
    return false;
}

float Arg_GetFloat(int argc, const RValue* args, int index) { return ReadFloat(At(argc, args, index), index, true); }
int32_t Arg_GetInt32(int argc, const RValue* args, int index) { return ReadInt32(At(argc, args, index), index, true); }
uint32_t Arg_GetUint32(int argc, const RValue* args, int index) { return ReadUint32(At(argc, args, index), index, true); }
int64_t Arg_GetInt64(int argc, const RValue* args, int index) { return ReadInt64(At(argc, args, index), index, true); }
double Arg_GetReal(int argc, const RValue* args, int index) { return ReadReal(At(argc, args, index), index, true); }

intptr_t Arg_GetPtr(int argc, const RValue* args, int index)
{
    const RValue* v = At(argc, args, index);
    switch (RValue_GetKind(v)) {
        case KIND_REAL: return static_cast<intptr_t>(Real_TruncInt64(v->real));
        case KIND_PTR:
        case KIND_INT64: return static_cast<intptr_t>(v->i64);
        case KIND_INT32:
        case KIND_REF: return v->i32;
        default: break;
    }
    Error_Report("%s argument %d incorrect type (%s) expecting a Number or Pointer", Name(), index + 1, RValue_KindName(v));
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
    if (isNumber && number >= 0) {
        auto* cell = static_cast<RValue*>(ScratchPool_Alloc(sizeof(RValue)));
        if (cell && g_methodMaker(cell, number)) return cell;
    }
    Error_Report("%s :: argument %d is neither a method or a function", Name(), index);
    return nullptr;
}

void* Code_Realloc(void* block, size_t size) { return MemoryManager_Realloc(block, size, "Files\\Code\\Code_Main", __LINE__); }

void Arg_SetNumberConversion(ArgToNumberFn toNumber) { g_toNumber = toNumber ? toNumber : DefaultToNumber; }
void Arg_ToNumber(RValue* result, const RValue* value, bool int64Hex) { g_toNumber(result, value, int64Hex); }
void Arg_SetMethodMaker(MethodFromNumberFn maker) { g_methodMaker = maker ? maker : DefaultMethodMaker; }
