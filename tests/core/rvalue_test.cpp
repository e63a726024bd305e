// Script values: copy, assign and release for every kind.
#include "core/rvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/ref_string.h"

// Checks the 16-byte value record and its counted text by running the copy, assign, overwrite and
// release calls on hand-built values. Make builds a value from raw parts, SameBits compares whole
// records, and Count reads how many values hold a text. Plain kinds must pass through bit for bit,
// strings must share one record whose count follows each copy and release, and an owned pointer
// must be deleted by RValue_Free alone. The argument array test applies the same rules to a block
// of copied arguments.
static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");
static_assert(sizeof(RefString) == 16, "RefString is 16 bytes");

namespace rvalue_test {

// Fills the fields directly, so no call under test takes part in the setup. The payload is raw
// bits: a real is passed as its double pattern, such as 0x4014000000000000 for 5.0.
RValue Make(uint32_t kind, int64_t payload, uint32_t flags = 0)
{
    RValue v;
    v.i64 = payload;
    v.flags = flags;
    v.kind = kind;
    return v;
}

// Compares bytes, not numbers: a NaN equals itself, 0.0 differs from -0.0, and a change in flags
// or kind also counts as a difference.
bool SameBits(const RValue& a, const RValue& b) { return std::memcmp(&a, &b, sizeof(RValue)) == 0; }

// The value must be a string with a record, since v.str is followed without a check.
int32_t Count(const RValue& v) { return v.str->count.load(); }

// Counts deletions of an object owned by a pointer value.
struct Tracked : OwnedObject {
    explicit Tracked(int* d) : deaths(d) {}
    ~Tracked() override { ++*deaths; }
    // Lives outside the object, so it can still be read after the deletion.
    int* deaths;
};

}  // namespace rvalue_test
using namespace rvalue_test;

// Values without references are copied, assigned and released bit for bit and never allocate.
TEST(RValue, PlainKindsCopyAssignReleaseWithoutAllocating)
{
    double nan = std::nan("");
    int64_t nanBits;
    // Takes the NaN's bit pattern without a numeric conversion, so that Make can store it as a
    // payload.
    std::memcpy(&nanBits, &nan, 8);
    const RValue cases[] = {
        Make(KIND_REAL, 0x400921FB54442D18),                      // pi
        Make(KIND_REAL | KIND_MARK_DS_LIST, 0x4014000000000000),  // a real naming a ds list
        Make(KIND_REAL | KIND_MARK_DS_MAP, 0x4000000000000000, 7),
        Make(KIND_INT32, 0x12345678),
        Make(KIND_INT64, INT64_MIN),
        Make(KIND_BOOL, 0x3FF0000000000000),
        Make(KIND_PTR, 0x1000, RVALUE_FLAG_OWNED),  // owned pointers are only deleted by RValue_Free
        Make(KIND_UNDEFINED, 0),
        Make(KIND_NULL, 0),
        Make(KIND_REF, (int64_t{0x7FF80000} << 32) | 100042),
        Make(KIND_UNSET, 0),
        Make(KIND_VEC3, 5),
        Make(KIND_ITERATOR, 9),
        Make(KIND_REAL, nanBits, RVALUE_FLAGS_MEMBER),
    };
    const uint64_t before = Value_AllocationCount();
    for (const RValue& src : cases) {
        SCOPED_TRACE(src.kind);
        RValue copy;
        RValue_Copy(&copy, &src);
        EXPECT_TRUE(SameBits(copy, src));

        // The target starts with flags 2, so for a source with flags 0 the comparison fails if the
        // target's flags survive.
        RValue dst = Make(KIND_REAL, 0, 2);
        RValue_Assign(&dst, &src);
        EXPECT_TRUE(SameBits(dst, src));  // flags come from the source

        RValue over = Make(KIND_UNDEFINED, 0);
        RValue_Overwrite(&over, &src);
        EXPECT_TRUE(SameBits(over, src));

        // Destroy leaves even the owned pointer's bits alone. Its payload 0x1000 is no real
        // object, so a delete here would act on an invalid address.
        RValue_Destroy(&copy);
        EXPECT_TRUE(SameBits(copy, src));
        // Source and target are the same record here, so the value must not be lost before it is
        // read.
        RValue_Assign(&dst, &dst);
        EXPECT_TRUE(SameBits(dst, src));
    }
    EXPECT_EQ(Value_AllocationCount(), before);
}

// Number constructors keep the flags word; RValue_Assign takes the source's flags.
TEST(RValue, NumberConstructorsKeepFlagsAssignCopiesThem)
{
    RValue member = Make(KIND_UNDEFINED, 0, RVALUE_FLAGS_MEMBER);
    RValue_AssignReal(&member, 2.5);
    EXPECT_EQ(member.kind, KIND_REAL);
    EXPECT_EQ(member.real, 2.5);
    EXPECT_EQ(member.flags, RVALUE_FLAGS_MEMBER);

    RValue_AssignInt(&member, -3);
    // The integer is read back as a double: -3 is stored as -3.0.
    EXPECT_EQ(member.real, -3.0);
    EXPECT_EQ(member.flags, RVALUE_FLAGS_MEMBER);

    RValue_FromBool(&member, true);
    EXPECT_EQ(member.kind, KIND_BOOL);
    EXPECT_EQ(member.real, 1.0);
    EXPECT_EQ(member.flags, RVALUE_FLAGS_MEMBER);

    // Leaves a nonzero payload behind, so the zero check below shows that InitUnset clears it.
    RValue_FromReal(&member, 4.0);
    RValue_InitUnset(&member);
    EXPECT_EQ(member.kind, KIND_UNSET);
    EXPECT_EQ(member.i64, 0);
    EXPECT_EQ(member.flags, RVALUE_FLAGS_MEMBER);

    const RValue plain = Make(KIND_REAL, 0, 0);
    RValue_Assign(&member, &plain);
    EXPECT_EQ(member.flags, 0u);

    // A member holding a string releases it when a number is assigned, and keeps its flags.
    RValue s = Make(KIND_UNDEFINED, 0, RVALUE_FLAGS_MEMBER);
    RValue_InitString(&s, "text");
    EXPECT_EQ(s.flags, RVALUE_FLAGS_MEMBER);
    RValue_AssignReal(&s, 1.0);
    EXPECT_EQ(s.kind, KIND_REAL);
    EXPECT_EQ(s.flags, RVALUE_FLAGS_MEMBER);
}

// Follows the count of "hello": 1 when set, 2 after b copies it, 3 when c takes it, 4 when
// keepOther takes it, and 3 again once a lets go.
TEST(RValue, StringCopiesShareOneCountedRecord)
{
    RValue a = Make(KIND_UNDEFINED, 0);
    RValue_SetString(&a, "hello");
    EXPECT_EQ(Count(a), 1);

    const uint64_t before = Value_AllocationCount();
    RValue b;
    RValue_Copy(&b, &a);
    EXPECT_EQ(Value_AllocationCount(), before);  // a copy shares the record
    EXPECT_EQ(b.str, a.str);
    EXPECT_EQ(Count(a), 2);

    RValue_Assign(&b, &b);  // self-assignment changes no count
    EXPECT_EQ(Count(a), 2);

    RValue c = Make(KIND_UNDEFINED, 0);
    RValue_SetString(&c, "other");
    RefString* other = c.str;
    // A second holder of "other" keeps its record alive, so the count can still be read after c
    // has released it.
    RValue keepOther;
    RValue_Copy(&keepOther, &c);
    RValue_Assign(&c, &a);  // releases "other", takes "hello"
    EXPECT_EQ(other->count.load(), 1);
    EXPECT_EQ(Count(a), 3);

    RValue_Overwrite(&keepOther, &a);  // releases the last count of "other"
    EXPECT_EQ(Count(a), 4);

    RValue_Destroy(&a);
    EXPECT_EQ(a.str, nullptr);  // the full release clears the payload, keeps the kind
    EXPECT_EQ(a.kind, KIND_STRING);
    EXPECT_EQ(Count(b), 3);
    EXPECT_STREQ(RValue_GetCString(&b), "hello");
    RValue_Destroy(&b);
    RValue_Destroy(&c);
    RValue_Destroy(&keepOther);  // the last holder frees the record and its text (checked by the sanitizer)
}

// A string value may have a null record pointer. Copy and release must then leave it null, and
// reading it returns the String_Empty pointer itself, as does reading a value that is not a
// string.
TEST(RValue, NullRecordStringsReleaseToNothingAndReadEmpty)
{
    RValue v = Make(KIND_STRING, 0);
    RValue copy;
    RValue_Copy(&copy, &v);
    EXPECT_EQ(copy.str, nullptr);
    RValue_Destroy(&v);
    EXPECT_EQ(v.str, nullptr);
    EXPECT_EQ(RValue_GetCString(&copy), String_Empty());

    const RValue real = Make(KIND_REAL, 0);
    EXPECT_EQ(RValue_GetCString(&real), String_Empty());
}

TEST(RValue, OwnedPointerDiesOnlyByTheFullRelease)
{
    int deaths = 0;
    RValue v = Make(KIND_PTR, 0, RVALUE_FLAG_OWNED);
    v.ptr = static_cast<OwnedObject*>(new Tracked(&deaths));
    RValue_Destroy(&v);
    EXPECT_EQ(deaths, 0);
    RValue_Free(&v);
    EXPECT_EQ(deaths, 1);
    // The cleared pointer keeps the second Free below from deleting the object again.
    EXPECT_EQ(v.ptr, nullptr);
    RValue_Free(&v);  // nothing left to delete
    EXPECT_EQ(deaths, 1);

    // Lives on the stack, so it must not be deleted through the value. Its own destructor raises
    // deaths only at the end of the scope, after the last check.
    Tracked notOwned(&deaths);
    // RVALUE_FLAGS_MEMBER does not mark ownership, so Free leaves both the pointer and the object
    // alone.
    RValue borrowed = Make(KIND_PTR, 0, RVALUE_FLAGS_MEMBER);
    borrowed.ptr = static_cast<OwnedObject*>(&notOwned);
    RValue_Free(&borrowed);
    EXPECT_EQ(deaths, 1);
    EXPECT_NE(borrowed.ptr, nullptr);
}

TEST(RValue, ObjectValuesCopyTheirPointerAndReleaseNothing)
{
    // Holds zero bytes and no real object, so the calls may pass the pointer on but must not use
    // what it points to.
    alignas(16) static char storage[64];
    RValue v = Make(KIND_OBJECT, 0, 5);
    v.obj = reinterpret_cast<QZObjectBase*>(storage);
    RValue copy;
    RValue_Copy(&copy, &v);
    EXPECT_TRUE(SameBits(copy, v));
    RValue dst = Make(KIND_REAL, 0);
    RValue_Assign(&dst, &v);
    EXPECT_TRUE(SameBits(dst, v));
    RValue_Destroy(&copy);
    EXPECT_EQ(copy.obj, v.obj);
}

// The count is the larger of argc and declared: 1 given and 3 declared makes 3 cells, the last two
// undefined, while 4 given and 2 declared keeps all 4.
TEST(ArgumentArray, PadsToTheDeclaredCountAndCopiesEveryArgument)
{
    RValue args[4];
    RValue_FromReal(&args[0], 1.5);
    // FromReal leaves the flags word as it was, so it is set here to give the bit comparison a
    // known value.
    args[0].flags = 0;
    args[1] = Make(KIND_UNDEFINED, 0);
    RValue_SetString(&args[1], "arg");
    args[2] = Make(KIND_INT32, 7);
    args[3] = Make(KIND_BOOL, 0x3FF0000000000000);
    RValue* table[4] = {&args[0], &args[1], &args[2], &args[3]};

    struct Case {
        int argc, declared, count;
    };
    for (const Case& c : {Case{1, 3, 3}, Case{4, 2, 4}, Case{2, 2, 2}, Case{0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.argc << "/" << c.declared);
        ArgumentArray a;
        ArgumentArray_Init(&a, c.argc, c.declared, table);
        ASSERT_EQ(a.count, c.count);
        for (int i = 0; i < a.count; ++i) {
            const RValue* cell = a.table[i];
            if (i > 0) {
                EXPECT_EQ(cell, a.table[i - 1] + 1);  // cells lie in order
            }
            if (i < c.argc) {
                // The string's record pointer is part of the compared bits, so this also shows
                // that the cell shares the record.
                EXPECT_TRUE(SameBits(*cell, args[i]));
            } else {
                EXPECT_TRUE(SameBits(*cell, Make(KIND_UNDEFINED, 0)));
            }
        }
        // Only with two or more arguments is the string at index 1 copied, taking its count from 1
        // to 2. Free must give that count back.
        if (c.argc >= 2) {
            EXPECT_EQ(args[1].str->count.load(), 2);
        }
        ArgumentArray_Free(&a);
        EXPECT_EQ(args[1].str->count.load(), 1);
    }
    RValue_Destroy(&args[1]);
}
