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

inline uint32_t RValue_GetKind(const RValue* v) { return v->kind & KIND_MASK; }
inline bool RValue_NeedsRelease(const RValue* v) { return (KIND_RELEASE_MASK >> (v->kind & 31)) & 1; }

void RValue_InitUnset(RValue* v);
void RValue_FromReal(RValue* v, double x);
void RValue_FromBool(RValue* v, bool b);
void RValue_AssignReal(RValue* v, double x);
void RValue_AssignInt(RValue* v, int i);
void RValue_Copy(RValue* dst, const RValue* src);
void RValue_CopyPayload(RValue* dst, const RValue* src);
void RValue_Assign(RValue* dst, const RValue* src);
void RValue_Overwrite(RValue* dst, const RValue* src);
void RValue_Free(RValue* v);
const char* RValue_GetCString(const RValue* v);

// Gated release: only kinds 1, 2 and 6 release anything; never destroys owned pointers.
inline void RValue_Destroy(RValue* v)
{
    if (RValue_NeedsRelease(v)) RValue_Free(v);
}

// The argument array of a compiled script that reads its arguments by index.
struct ArgumentArray {
    int32_t count;
    RValue** table;  // one block: count pointers, then count value cells
};
void ArgumentArray_Init(ArgumentArray* a, int argc, int declared, RValue** args);
void ArgumentArray_Free(ArgumentArray* a);
