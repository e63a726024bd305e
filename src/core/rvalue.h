#pragma once
// The script value: a 16-byte tagged union. Strings hold a counted RefString, arrays a counted
// RefDynamicArrayOfRValue, objects an uncounted collector-managed QZObjectBase.
#include <cstdint>

struct RefString;
struct RefDynamicArrayOfRValue;
class QZObjectBase;

enum RValueKind : uint32_t {
    KIND_REAL = 0,
    KIND_STRING = 1,
    KIND_ARRAY = 2,
    KIND_PTR = 3,
    KIND_VEC3 = 4,
    KIND_UNDEFINED = 5,
    KIND_OBJECT = 6,
    KIND_INT32 = 7,
    KIND_VEC4 = 8,
    KIND_VEC44 = 9,
    KIND_INT64 = 10,
    KIND_ACCESSOR = 11,
    KIND_NULL = 12,
    KIND_BOOL = 13,
    KIND_ITERATOR = 14,
    KIND_REF = 15,
    KIND_UNSET = 0xFFFFFF,
};

constexpr uint32_t KIND_MASK = 0xFFFFFF;
// Marks on the kind word set by the ds built-ins: a real naming a ds list or a ds map.
constexpr uint32_t KIND_MARK_DS_LIST = 0x40000000;
constexpr uint32_t KIND_MARK_DS_MAP = 0x80000000;
// Kinds whose release does something: bit (kind & 31) of this constant.
constexpr uint32_t KIND_RELEASE_MASK = (1u << KIND_STRING) | (1u << KIND_ARRAY) | (1u << KIND_OBJECT);

// Flags word.
constexpr uint32_t RVALUE_FLAG_ENUMERABLE = 1;
constexpr uint32_t RVALUE_FLAG_CONFIGURABLE = 2;
constexpr uint32_t RVALUE_FLAG_WRITABLE = 4;
constexpr uint32_t RVALUE_FLAG_OWNED = 8;  // a KIND_PTR value owns its object (virtual destructor)
constexpr uint32_t RVALUE_FLAGS_MEMBER = 7;

// Base of objects a KIND_PTR value may own: the full release deletes them.
class OwnedObject {
public:
    virtual ~OwnedObject() = default;
};

struct RValue {
    union {
        double real;
        int32_t i32;
        int64_t i64;
        void* ptr;
        RefString* str;
        RefDynamicArrayOfRValue* arr;
        QZObjectBase* obj;
    };
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");

// The whole-value index: passed as an element index it means the value itself.
constexpr int32_t ARRAY_INDEX_WHOLE = INT32_MIN;

// The object whose code is running; arrays record it as their owner.
extern QZObjectBase* g_pCurrentSelf;

// Sets the current self for a scope and restores it on every exit.
class CurrentSelfScope {
public:
    explicit CurrentSelfScope(QZObjectBase* self) : saved_(g_pCurrentSelf) { g_pCurrentSelf = self; }
    ~CurrentSelfScope() { g_pCurrentSelf = saved_; }
    CurrentSelfScope(const CurrentSelfScope&) = delete;
    CurrentSelfScope& operator=(const CurrentSelfScope&) = delete;

private:
    QZObjectBase* saved_;
};

inline uint32_t RValue_GetKind(const RValue* v) { return v->kind & KIND_MASK; }
inline bool RValue_NeedsRelease(const RValue* v) { return (KIND_RELEASE_MASK >> (v->kind & 31)) & 1; }

// Out-of-line halves of the inline operations below: only values of kinds 1, 2 and 6 reach them.
void RValue_CopyPayload(RValue* dst, const RValue* src);  // dst's kind and flags already set
void RValue_AssignRef(RValue* dst, const RValue* src);    // assignment when either side holds a reference
// Full release: strings drop their count, arrays their count (and get an owner), owned pointers
// are deleted. Kind and flags are left as they were.
void RValue_Free(RValue* v);
// The text of a string value with a record; "" for anything else.
const char* RValue_GetCString(const RValue* v);

// Gated release: only kinds 1, 2 and 6 release anything; never destroys owned pointers.
inline void RValue_Destroy(RValue* v)
{
    if (RValue_NeedsRelease(v)) RValue_Free(v);
}

// Constructors into raw storage: no release, flags untouched.
inline void RValue_InitUnset(RValue* v)
{
    v->i64 = 0;
    v->kind = KIND_UNSET;
}
inline void RValue_FromReal(RValue* v, double x)
{
    v->real = x;
    v->kind = KIND_REAL;
}
inline void RValue_FromBool(RValue* v, bool b)
{
    v->real = b ? 1.0 : 0.0;
    v->kind = KIND_BOOL;
}

// Release, then store a number; flags untouched (a member keeps its attributes).
inline void RValue_AssignReal(RValue* v, double x)
{
    RValue_Destroy(v);
    v->real = x;
    v->kind = KIND_REAL;
}
inline void RValue_AssignInt(RValue* v, int i) { RValue_AssignReal(v, static_cast<double>(i)); }

// Copy-construct into raw storage: kind, flags and payload; references gain a holder.
inline void RValue_Copy(RValue* dst, const RValue* src)
{
    *dst = *src;
    if (RValue_NeedsRelease(src)) RValue_CopyPayload(dst, src);
}

// Assignment: nothing for self-assignment; otherwise release dst and copy src with its flags.
inline void RValue_Assign(RValue* dst, const RValue* src)
{
    if (dst == src) return;
    if (((KIND_RELEASE_MASK >> (dst->kind & 31)) | (KIND_RELEASE_MASK >> (src->kind & 31))) & 1) {
        RValue_AssignRef(dst, src);
        return;
    }
    *dst = *src;
}

// Release dst, then copy src (callers never pass the same value).
inline void RValue_Overwrite(RValue* dst, const RValue* src)
{
    RValue_Destroy(dst);
    RValue_Copy(dst, src);
}

// The argument array of a compiled script that reads its arguments by index.
struct ArgumentArray {
    int32_t count;
    RValue** table;  // one block: count pointers, then count value cells
};
void ArgumentArray_Init(ArgumentArray* a, int argc, int declared, RValue** args);
void ArgumentArray_Free(ArgumentArray* a);
