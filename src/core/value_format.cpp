// Text form of values, default struct and function texts, the visited set, and the shortest
// round-trip number text.
#include "core/value_format.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/object.h"
#include "core/ref_string.h"
#include "core/report_hook.h"
#include "core/rvalue.h"
#include "core/text_buffer.h"
#include "core/value_convert.h"
#include "core/value_depth.h"
#include "core/variable_names.h"

namespace {

// ---- call of a toString member ----

// Calls a function object with self as self and other and no arguments. Stand-in for the object
// model's function call until the script runtime installs it: native routines only.
bool CallNativeFunction(QZObjectBase* self, QZObjectBase* fn, RValue* result)
{
    if (!fn || fn->objectKind != OBJKIND_METHOD) return false;
    auto* ref = static_cast<CScriptRef*>(fn);
    if ((ref->boundSelf.kind) == KIND_OBJECT && ref->boundSelf.obj) self = ref->boundSelf.obj;
    auto* inst = reinterpret_cast<CInstance*>(self);
    if (ref->nativeRoutine) {
        ref->nativeRoutine(*result, inst, inst, 0, nullptr);
        return true;
    }
    if (ref->pointerRoutine) {
        ref->pointerRoutine(inst, inst, *result, 0, nullptr);
        return true;
    }
    return false;
}

// The text an object gets when it has no "toString" member at all: the default texts that the
// shared struct and method prototypes give, until the object model's prototypes carry them.
void DefaultObjectText(QZObjectBase* obj, RValue* result)
{
    if (obj->objectKind == OBJKIND_METHOD) FunctionValue_ToText(result, obj);
    else Struct_DefaultToString(result, obj);
}

}  // namespace

ValueTextHooks g_ValueTextHooks = {CallNativeFunction, DefaultObjectText};

// ---- visited set ----

namespace {

const void** g_visited = nullptr;
int g_visitedCount = 0;
int g_visitedCapacity = 0;

// Position of the first entry not below object.
int LowerBound(const void* object)
{
    int lo = 0;
    int hi = g_visitedCount;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (reinterpret_cast<uintptr_t>(g_visited[mid]) < reinterpret_cast<uintptr_t>(object)) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

}  // namespace

int VisitedSet_Add(const void* object)
{
    if (g_visitedCount == g_visitedCapacity) {
        const int capacity = g_visitedCapacity == 0 ? 10 : g_visitedCapacity * 3 / 2;
        g_visited = static_cast<const void**>(MEM_REALLOC(g_visited, sizeof(void*) * static_cast<size_t>(capacity)));
        g_visitedCapacity = capacity;
    }
    const int pos = LowerBound(object);
    std::memmove(g_visited + pos + 1, g_visited + pos, sizeof(void*) * static_cast<size_t>(g_visitedCount - pos));
    g_visited[pos] = object;
    ++g_visitedCount;
    return pos;
}

bool VisitedSet_Contains(const void* object)
{
    const int pos = LowerBound(object);
    return pos < g_visitedCount && g_visited[pos] == object;
}

void VisitedSet_Remove(int position, const void* object)
{
    // A mismatch would be a debug-console line ("This should not happen"); the debug console is
    // silent by default, so the set is simply left as it is.
    if (position < 0 || position >= g_visitedCount || g_visited[position] != object) return;
    std::memmove(g_visited + position, g_visited + position + 1, sizeof(void*) * static_cast<size_t>(g_visitedCount - position - 1));
    --g_visitedCount;
}

int VisitedSet_Count() { return g_visitedCount; }
void VisitedSet_Clear() { g_visitedCount = 0; }

// ---- text form ----

namespace {

// Containers enclosing the value being written, counted across the toString calls and default
// struct texts that write members through RValue_ToText again.
int32_t g_nestingDepth = 0;
int g_callDepth = 0;  // active RValue_ToText calls
constexpr const char* kTextWalk = "Text of a value";

// Restores a depth counter when a text call ends, also when a toString call throws.
struct DepthScope {
    int& depth;
    explicit DepthScope(int& d) : depth(d) { ++depth; }
    ~DepthScope() { --depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
};

// Keeps a container in the visited set while its contents are written.
struct VisitScope {
    const void* object;
    int position;
    explicit VisitScope(const void* o) : object(o), position(VisitedSet_Add(o)) {}
    ~VisitScope() { VisitedSet_Remove(position, object); }
    VisitScope(const VisitScope&) = delete;
    VisitScope& operator=(const VisitScope&) = delete;
};

// Releases a temporary value when it goes out of scope.
struct TempValue {
    RValue v;
    TempValue()
    {
        RValue_InitUnset(&v);
        v.flags = 0;
    }
    ~TempValue() { RValue_Destroy(&v); }
    TempValue(const TempValue&) = delete;
    TempValue& operator=(const TempValue&) = delete;
};

struct Cursor {
    char** cursor;
    char** start;
    int32_t* capacity;
    void Append(const char* text) const { TextBuffer_AppendText(cursor, start, capacity, text); }
};

void AppendReal(const Cursor& out, double x)
{
    if (std::isnan(x)) {
        out.Append("NaN");
        return;
    }
    if (std::isinf(x)) {
        out.Append(x < 0 ? "-inf" : "inf");
        return;
    }
    char text[400];  // "%.2f" of the largest double needs 313 bytes
    const int64_t whole = Real_TruncInt64(x);
    if (static_cast<double>(whole) == x) std::snprintf(text, sizeof text, "%" PRId64, whole);
    else std::snprintf(text, sizeof text, "%.2f", x);
    out.Append(text);
}

void AppendText(const Cursor& out, const RValue* v);

void AppendArray(const Cursor& out, const RValue* v)
{
    const ValueDepthScope depth(g_nestingDepth, kTextWalk);
    if (depth.tooDeep()) return;
    RefDynamicArrayOfRValue* a = v->arr;
    if (!a || VisitedSet_Contains(a)) {
        out.Append("\"Warning: recursive array found\"");
        return;
    }
    VisitScope visit(a);
    out.Append("[ ");
    // Length and block are read again for every element: an element's toString may change them.
    for (int32_t i = 0; a->items && i < a->length; ++i) {
        if (i > 0) out.Append(",");
        RValue* element = &a->items[i];
        if (element->kind == KIND_OBJECT && Object_IsProperty(element->obj)) {
            // Native property elements are read through their getters.
            TempValue value;
            Array_IndexAccess(&value.v, const_cast<RValue*>(v), g_pCurrentSelf, i, false, false);
            AppendText(out, &value.v);
        } else {
            AppendText(out, element);
        }
    }
    out.Append(" ]");
}

void AppendObject(const Cursor& out, QZObjectBase* obj)
{
    if (!obj) {
        out.Append("null");
        return;
    }
    const ValueDepthScope depth(g_nestingDepth, kTextWalk);
    if (depth.tooDeep()) return;
    if (VisitedSet_Contains(obj)) {
        out.Append("\"Warning: recursive struct found\"");
        return;
    }
    VisitScope visit(obj);
    TempValue result;
    Object_CallToString(obj, &result.v);
    if ((result.v.kind & KIND_MASK) == KIND_STRING && result.v.str && result.v.str->text) out.Append(result.v.str->text);
}

void AppendText(const Cursor& out, const RValue* v)
{
    char text[64];
    switch (v->kind & KIND_MASK) {
        case KIND_REAL: AppendReal(out, v->real); break;
        case KIND_STRING: {
            const char* s = v->str ? v->str->text : nullptr;
            if (g_nestingDepth > 0) {
                out.Append("\"");
                out.Append(s);
                out.Append("\"");
            } else {
                out.Append(s);
            }
            break;
        }
        case KIND_ARRAY: AppendArray(out, v); break;
        case KIND_PTR:
            if (v->ptr) {
                std::snprintf(text, sizeof text, "%p", v->ptr);
                out.Append(text);
            } else {
                out.Append("null");
            }
            break;
        case KIND_UNDEFINED: out.Append("undefined"); break;
        case KIND_OBJECT: AppendObject(out, v->obj); break;
        case KIND_INT32:
            std::snprintf(text, sizeof text, "%d", v->i32);
            out.Append(text);
            break;
        case KIND_INT64:
            std::snprintf(text, sizeof text, "%" PRId64, v->i64);
            out.Append(text);
            break;
        case KIND_BOOL: out.Append(v->real != 0.0 ? "1" : "0"); break;  // NaN is not 0
        case KIND_REF:
            std::snprintf(text, sizeof text, "ref %d", v->i32);
            out.Append(text);
            break;
        case KIND_UNSET: Report_Error("STRING argument is unset"); break;
        default: break;  // vec3, vec4, vec44, accessor, null, iterator: nothing
    }
}

// A fresh cursor buffer of 256 bytes holding "".
char* NewCursorBlock(int32_t* capacity)
{
    *capacity = 256;
    char* block = static_cast<char*>(MemAlloc(256));
    block[0] = '\0';
    return block;
}

}  // namespace

void Object_CallToString(QZObjectBase* obj, RValue* result)
{
    // The member is read through the object and then its prototype chain, without creating it.
    const int32_t id = Code_Variable_Find("toString");
    RValue* cell = nullptr;
    for (QZObjectBase* o = obj; id >= 0 && o && !cell; o = o->prototype) {
        RValue* c = o->FindOwnVarRef(id);
        if (c && (c->kind & KIND_MASK) != KIND_UNSET) cell = c;
    }
    if (!cell) {
        if (g_ValueTextHooks.missingToString) g_ValueTextHooks.missingToString(obj, result);
        return;
    }
    TempValue member;
    Array_IndexAccess(&member.v, cell, obj, ARRAY_INDEX_WHOLE, false, false);
    if ((member.v.kind & KIND_MASK) == KIND_OBJECT && member.v.obj && member.v.obj->objectKind == OBJKIND_METHOD)
        g_ValueTextHooks.callFunction(obj, member.v.obj, result);
}

void RValue_ToText(char** cursor, char** start, int32_t* capacity, const RValue* v)
{
    // The outermost call starts from an empty set, also after an earlier call ended by an exception.
    if (g_callDepth == 0) VisitedSet_Clear();
    DepthScope calls(g_callDepth);
    AppendText(Cursor{cursor, start, capacity}, v);
}

char* RValue_ToNewText(const RValue* v)
{
    int32_t capacity = 0;
    char* start = NewCursorBlock(&capacity);
    char* cursor = start;
    try {
        RValue_ToText(&cursor, &start, &capacity, v);
    } catch (...) {
        MemoryManager_Free(start);
        throw;
    }
    return start;
}

// ---- default texts of functions and structs ----

namespace {

void SetNewString(RValue* result, char* block, size_t length)
{
    result->str = RefString_Adopt(block, static_cast<int32_t>(length));
    result->flags = 0;
    result->kind = KIND_STRING;
}

void AppendToBuffer(TextBuffer* b, const char* text)
{
    const int32_t n = static_cast<int32_t>(std::strlen(text));
    char* at = TextBuffer_Reserve(b, n + 1);
    std::memcpy(at, text, static_cast<size_t>(n) + 1);
    b->length += n;
}

}  // namespace

void FunctionValue_ToText(RValue* result, QZObjectBase* fn)
{
    const char* name = nullptr;
    if (fn && fn->objectKind == OBJKIND_METHOD) name = static_cast<CScriptRef*>(fn)->name;
    const size_t n = name ? std::strlen(name) : 0;
    const size_t length = name ? 9 + n : 8;
    char* block = static_cast<char*>(MemAlloc(length + 1));
    std::memcpy(block, "function", 8);
    if (name) {
        block[8] = ' ';
        std::memcpy(block + 9, name, n);
    }
    block[length] = '\0';
    SetNewString(result, block, length);
}

void Struct_DefaultToString(RValue* result, QZObjectBase* obj)
{
    TextBuffer b;
    b.text = static_cast<char*>(MemAlloc(4));
    b.text[0] = '\0';
    b.capacity = 4;
    try {
        AppendToBuffer(&b, "{ ");
        bool first = true;
        HashMap* map = obj ? obj->varMap : nullptr;
        if (map) {
            for (auto it = map->begin(); it != map->end(); ++it) {
                RValue* cell = static_cast<RValue*>(it->value);
                if (!cell || (cell->kind & KIND_MASK) == KIND_UNSET) continue;
                const int32_t id = it->key;
                if (!first) AppendToBuffer(&b, ", ");
                first = false;
                const char* name = Code_Variable_GetName(obj, id);
                if (name) AppendToBuffer(&b, name);
                AppendToBuffer(&b, " : ");
                if ((cell->kind & KIND_MASK) == KIND_UNDEFINED) {
                    AppendToBuffer(&b, "undefined");
                } else if ((cell->kind & KIND_MASK) == KIND_OBJECT && VisitedSet_Contains(cell->obj)) {
                    AppendToBuffer(&b, "\"Warning: recursive struct found\"");
                } else {
                    TempValue member;
                    Array_IndexAccess(&member.v, cell, obj, ARRAY_INDEX_WHOLE, false, false);
                    char* text = RValue_ToNewText(&member.v);
                    AppendToBuffer(&b, text);
                    MemoryManager_Free(text);
                }
            }
        }
        AppendToBuffer(&b, " }");
    } catch (...) {
        TextBuffer_Free(&b);
        throw;
    }
    SetNewString(result, b.text, static_cast<size_t>(b.length));
}

// ---- shortest number text ----

char* Number_ToShortestText(char* buffer, double x, int size)
{
    if (size < 10) return nullptr;
    if (std::isnan(x)) return std::strcpy(buffer, "NaN") + 3;
    if (std::isinf(x)) {
        const char* text = x < 0 ? "-Infinity" : "Infinity";
        std::strcpy(buffer, text);
        return buffer + std::strlen(text);
    }
    if (x == 0.0) {
        const char* text = std::signbit(x) ? "-0" : "0";
        std::strcpy(buffer, text);
        return buffer + std::strlen(text);
    }

    // Shortest round-trip digits in scientific form: d[.ddd]e±XX.
    char sci[64];
    const auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(x), std::chars_format::scientific);
    *res.ptr = '\0';
    char digits[32];
    int n = 0;
    const char* p = sci;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') digits[n++] = *p;
    const int exponent = std::atoi(p + 1);
    const int decpt = exponent + 1;  // digits before the decimal point
    if (size < n + 6) return nullptr;

    // Exact length of the text, so that the buffer is never overrun.
    int length = (x < 0 ? 1 : 0);
    const bool exponential = decpt < -5 || decpt > n + 20;
    char expText[16] = {};
    if (exponential) {
        std::snprintf(expText, sizeof expText, "e%c%d", decpt - 1 < 0 ? '-' : '+', std::abs(decpt - 1));
        length += n + (n > 1 ? 1 : 0) + static_cast<int>(std::strlen(expText));
    } else if (decpt > 0) {
        length += (decpt >= n) ? decpt : n + 1;
    } else {
        length += 2 - decpt + n;
    }
    if (length + 1 > size) return nullptr;

    char* out = buffer;
    if (x < 0) *out++ = '-';
    if (exponential) {
        *out++ = digits[0];
        if (n > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, static_cast<size_t>(n - 1));
            out += n - 1;
        }
        const size_t e = std::strlen(expText);
        std::memcpy(out, expText, e);
        out += e;
    } else if (decpt > 0) {
        if (decpt >= n) {
            std::memcpy(out, digits, static_cast<size_t>(n));
            out += n;
            std::memset(out, '0', static_cast<size_t>(decpt - n));
            out += decpt - n;
        } else {
            std::memcpy(out, digits, static_cast<size_t>(decpt));
            out += decpt;
            *out++ = '.';
            std::memcpy(out, digits + decpt, static_cast<size_t>(n - decpt));
            out += n - decpt;
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', static_cast<size_t>(-decpt));
        out += -decpt;
        std::memcpy(out, digits, static_cast<size_t>(n));
        out += n;
    }
    *out = '\0';
    return out;
}
