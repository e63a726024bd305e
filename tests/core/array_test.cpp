// Arrays: growth, copy on write, negative and outside indices, self-referencing writes.
#include "core/array.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/report_hook.h"

namespace array_test {

// Text of each report raised while CaptureReport is the installed hook. SetUp empties the list, so
// a test can compare it as a whole and thereby also prove the order of the reports and that no
// others came.
std::vector<std::string> g_reports;
void CaptureReport(const char* text) { g_reports.push_back(text); }

RValue Real(double x)
{
    RValue v;
    v.real = x;
    v.flags = 0;
    v.kind = KIND_REAL;
    return v;
}
// The usual starting state of a holder: the first Array_SetValue or Array_GetWriteSlot on it turns
// it into an array.
RValue Undefined()
{
    RValue v;
    v.i64 = 0;
    v.flags = 0;
    v.kind = KIND_UNDEFINED;
    return v;
}
// The result holds a count on its string, so the caller ends it with RValue_Destroy or passes it
// to Val().
RValue String(const char* text)
{
    RValue v;
    v.flags = 0;
    RValue_InitString(&v, text);
    return v;
}

// Sets up the globals that array writes depend on (report hook, current self, index error state,
// copy-on-write switch) and puts the hook, the self and the switch back afterwards. Values and
// arrays are kept in separate lists because destroying a holder does not free the array it points
// to.
class ArrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reports.clear();
        previousHook_ = Report_SetHook(CaptureReport);
        previousSelf_ = g_pCurrentSelf;
        // The error state is global and outlives a failing call, so a flag left by an earlier test
        // would show up in this one.
        Array_ClearIndexError();
        g_bArrayCopyOnWrite = true;
        // Two different selfs are needed because copy on write depends on whether the writer is
        // the array's owner.
        selfA_ = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
        selfB_ = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    }
    void TearDown() override
    {
        // Holders go first, while the arrays they point to still exist, then the arrays, and last
        // the selfs that the arrays name as their owners.
        for (RValue& v : values_) RValue_Destroy(&v);
        for (RefDynamicArrayOfRValue* a : arrays_) a->Destroy(false);
        selfA_->Destroy(false);
        selfB_->Destroy(false);
        g_pCurrentSelf = previousSelf_;
        // Set here as well as in SetUp, so a test may leave the switch off, as the copy-on-write
        // test does.
        g_bArrayCopyOnWrite = true;
        Report_SetHook(previousHook_);
    }
    // A value released at the end of the test.
    RValue& Val(RValue v)
    {
        values_.push_back(v);
        return values_.back();
    }
    // Arrays are freed by the collector; the tests free theirs explicitly.
    void Own(RefDynamicArrayOfRValue* a) { arrays_.push_back(a); }
    // Registers the array a holder points to at this moment, so call it after the write that
    // creates or copies the array. Call it once for each distinct array: the list does not look
    // for duplicates, and TearDown would destroy the same array twice.
    void OwnArrayOf(const RValue* v)
    {
        if (RValue_GetKind(v) == KIND_ARRAY && v->arr) Own(v->arr);
    }

    QZObjectBase* selfA_ = nullptr;
    QZObjectBase* selfB_ = nullptr;
    // A deque, because tests keep the references returned by Val() while adding more values;
    // push_back on a vector could move the elements and leave those references dangling.
    std::deque<RValue> values_;
    std::vector<RefDynamicArrayOfRValue*> arrays_;
    ReportHook previousHook_ = nullptr;
    QZObjectBase* previousSelf_ = nullptr;
};

TEST_F(ArrayTest, WritingPastTheEndGrowsWithRealZeros)
{
    g_pCurrentSelf = selfA_;
    RValue& holder = Val(Undefined());
    const RValue one = Real(1);
    // 0 means the value was stored; a refused negative index gives 2 instead.
    EXPECT_EQ(Array_SetValue(&holder, &one, selfA_, 5), 0);
    ASSERT_EQ(RValue_GetKind(&holder), KIND_ARRAY);
    OwnArrayOf(&holder);
    RefDynamicArrayOfRValue* a = holder.arr;
    ASSERT_EQ(a->length, 6);
    // Elements 0 to 4 were never written, so this checks what growth puts into the gap: complete
    // real zeros, not just a length.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a->items[i].kind, KIND_REAL) << i;
        EXPECT_EQ(a->items[i].flags, 0u) << i;
        EXPECT_EQ(a->items[i].real, 0.0) << i;
    }
    EXPECT_EQ(a->items[5].real, 1);
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(a->arrayOwner, selfA_);

    // The other paths grow the same way.
    RValue* slot = Array_GetWriteSlot(&holder, 8);
    ASSERT_NE(slot, nullptr);
    // The length becomes the index plus one: a write at 8 turns 6 elements into 9.
    EXPECT_EQ(holder.arr->length, 9);
    EXPECT_EQ(holder.arr->items[7].kind, KIND_REAL);
    RValue& out = Val(Undefined());
    EXPECT_TRUE(Array_IndexAccess(&out, &holder, selfA_, 11, true, true));
    // From 9 to 12 elements, which leaves 9 and 10 as the gap; element 11 is the one asked for.
    EXPECT_EQ(holder.arr->length, 12);
    EXPECT_EQ(holder.arr->items[10].kind, KIND_REAL);
    EXPECT_EQ(holder.arr->items[10].real, 0.0);
    OwnArrayOf(&holder.arr->items[11]);  // prepared for a further dimension
}

TEST_F(ArrayTest, CopyOnWriteCopiesASharedArrayWrittenByAnotherSelf)
{
    // Instance A makes an array; B's variable gets a copy of the value (one array, two holders).
    g_pCurrentSelf = selfA_;
    RValue& inA = Val(Undefined());
    const RValue first = Real(10);
    Array_SetValue(&inA, &first, selfA_, 0);
    OwnArrayOf(&inA);
    RefDynamicArrayOfRValue* shared = inA.arr;
    RValue& inB = Val(Undefined());
    RValue_Copy(&inB, &inA);
    // Copying the value shares the array and raises its count. Two holders and a writer that is
    // not the owner are what make the next write copy.
    ASSERT_EQ(shared->refCount, 2);

    // B writes: B gets its own copy, A still sees the old element.
    g_pCurrentSelf = selfB_;
    const RValue second = Real(20);
    Array_SetValue(&inB, &second, selfB_, 0);
    // The copy is a second array and needs its own registration; the one made by A is already in
    // the list.
    OwnArrayOf(&inB);
    ASSERT_NE(inB.arr, shared);
    EXPECT_EQ(inB.arr->arrayOwner, selfB_);
    EXPECT_EQ(inB.arr->refCount, 1);
    EXPECT_EQ(inB.arr->items[0].real, 20);
    EXPECT_EQ(shared->items[0].real, 10);
    // Making the copy gave up B's count on the original, from 2 to 1, so only inA still holds it.
    EXPECT_EQ(shared->refCount, 1);

    // A's own write to the (again shared) array changes it in place.
    RValue_Assign(&inB, &inA);
    // inB has let go of its private copy and shares A's array again. The copy was registered
    // above, so TearDown still frees it.
    ASSERT_EQ(shared->refCount, 2);
    g_pCurrentSelf = selfA_;
    const RValue third = Real(30);
    Array_SetValue(&inA, &third, selfA_, 0);
    EXPECT_EQ(inA.arr, shared);
    // A owns the array, so its write does not copy although the count is 2, and B sees the new
    // value through the shared array.
    EXPECT_EQ(inB.arr->items[0].real, 30);

    // With the switch off nobody copies.
    g_bArrayCopyOnWrite = false;
    g_pCurrentSelf = selfB_;
    // Writes 10 over the 30 in place, though B is not the owner and the array has two holders.
    Array_SetValue(&inB, &first, selfB_, 0);
    // Index 1 is one past the end, so this also grows the shared array from 1 to 2 elements. The
    // address is compared below with shared->items as it stands after that growth.
    RValue* slot = Array_GetWriteSlot(&inB, 1);
    EXPECT_EQ(inB.arr, shared);
    EXPECT_EQ(shared->items[0].real, 10);
    EXPECT_EQ(slot, &shared->items[1]);
}

TEST_F(ArrayTest, WriteSlotAndPreparedWriteCopyForAnotherSelf)
{
    g_pCurrentSelf = selfA_;
    RValue& inA = Val(Undefined());
    // On an undefined holder this creates the array and returns the address of element 0, which
    // the caller then fills in directly.
    RValue* slot = Array_GetWriteSlot(&inA, 0);
    *slot = Real(1);
    OwnArrayOf(&inA);
    RefDynamicArrayOfRValue* shared = inA.arr;
    RValue& inB = Val(Undefined());
    RValue_Copy(&inB, &inA);

    g_pCurrentSelf = selfB_;
    // Getting the old address back would let B write straight into the array that A still reads.
    ASSERT_NE(Array_GetWriteSlot(&inB, 0), &shared->items[0]);
    OwnArrayOf(&inB);
    EXPECT_EQ(inB.arr->arrayOwner, selfB_);

    // The runtime's prepared write (grow allowed) copies before growing: A never sees the growth.
    RValue& inB2 = Val(Undefined());
    // Copied from inA and not from inB, which has its own array by now; inB2 must begin on the
    // shared array of length 1.
    RValue_Copy(&inB2, &inA);
    RValue& out = Val(Undefined());
    ASSERT_TRUE(Array_IndexAccess(&out, &inB2, selfB_, 4, true, true));
    OwnArrayOf(&inB2);
    EXPECT_NE(inB2.arr, shared);
    // Index 4 gives 5 elements in the copy while the shared array keeps its 1. Growing before
    // copying would have left 5 in both.
    EXPECT_EQ(inB2.arr->length, 5);
    EXPECT_EQ(shared->length, 1);
    EXPECT_EQ(out.kind, KIND_PTR);
    // A prepared write returns the address of the element rather than its value, and the address
    // lies in the new copy.
    EXPECT_EQ(out.ptr, &inB2.arr->items[4]);
    // The recorded container has to be the array that the returned element lives in, so it must be
    // the copy too.
    EXPECT_EQ(g_pLastElementContainer, inB2.arr);
    // The element prepared for a further dimension became an array.
    RValue* inner = &inB2.arr->items[4];
    ASSERT_EQ(RValue_GetKind(inner), KIND_ARRAY);
    // The inner array is an allocation of its own, separate from the one that contains it.
    OwnArrayOf(inner);
}

TEST_F(ArrayTest, NegativeIndexSetsTheErrorStateAndStoresNothing)
{
    g_pCurrentSelf = selfA_;
    RValue& holder = Val(Undefined());
    const RValue x = Real(3);
    // Writing at 1 gives length 2, the length that the error state and the report text show below.
    Array_SetValue(&holder, &x, selfA_, 1);
    OwnArrayOf(&holder);
    const RValue zero = Real(0);
    // The refused write returns 2 and, as the next two checks show, leaves both length and
    // elements as they were.
    EXPECT_EQ(Array_SetValue(&holder, &zero, selfA_, -1), 2);
    EXPECT_EQ(holder.arr->length, 2);
    EXPECT_EQ(holder.arr->items[1].real, 3);
    EXPECT_EQ(g_ArrayIndexError.flag, 1);
    EXPECT_EQ(g_ArrayIndexError.index, -1);
    EXPECT_EQ(g_ArrayIndexError.length, 2);
    EXPECT_EQ(g_ArrayIndexError.extra, -1);
    // For a negative index there is no slot, so a caller must test the pointer before writing
    // through it.
    EXPECT_EQ(Array_GetWriteSlot(&holder, -3), nullptr);

    Array_ReportIndexError(-1, 100007, -1);
    // The length 2 in the text is not among the arguments of the call; it comes from what the
    // failed write recorded.
    EXPECT_EQ(g_reports, std::vector<std::string>{"Variable Index [-1] out of range [2] - -1.100007(100007,-1)"});
}

TEST_F(ArrayTest, ReadsOutsideTheArrayFailWithTheErrorState)
{
    g_pCurrentSelf = selfA_;
    RValue& holder = Val(Undefined());
    const RValue x = Real(3);
    Array_SetValue(&holder, &x, selfA_, 0);
    OwnArrayOf(&holder);
    struct Case {
        int32_t index;
        bool ok;
    };
    // With one element, 0 is inside, 1 is the first index past the end and -2 is negative.
    for (const Case c : {Case{0, true}, Case{1, false}, Case{-2, false}}) {
        // Starts as a string so that a failed read has something to overwrite: it must leave a
        // real 0, not the old kind or text.
        RValue out = String("stale");
        // Without this the flag from index 1 would still be set at index -2, and that case could
        // pass without setting anything.
        Array_ClearIndexError();
        EXPECT_EQ(Array_IndexAccess(&out, &holder, selfA_, c.index, false, false), c.ok) << c.index;
        EXPECT_EQ(out.kind, KIND_REAL) << c.index;
        EXPECT_EQ(out.real, c.ok ? 3 : 0) << c.index;
        EXPECT_EQ(g_ArrayIndexError.flag, c.ok ? 0 : 1) << c.index;
        if (!c.ok) {
            EXPECT_EQ(g_ArrayIndexError.index, c.index);
        }
    }
    EXPECT_EQ(holder.arr->length, 1) << "a read never grows";

    // The whole-value index copies the holder itself.
    RValue& whole = Val(Undefined());
    EXPECT_TRUE(Array_IndexAccess(&whole, &holder, selfA_, ARRAY_INDEX_WHOLE, false, false));
    // The whole-value index hands out the same array with one more count, 1 to 2, and copies no
    // elements.
    EXPECT_EQ(whole.arr, holder.arr);
    EXPECT_EQ(holder.arr->refCount, 2);
    RValue_Destroy(&whole);
}

TEST_F(ArrayTest, SelfReferencingWritesReadTheOldValue)
{
    g_pCurrentSelf = selfA_;
    RValue& holder = Val(Undefined());
    RValue s0 = String("first element");
    RValue s1 = String("second");
    Array_SetValue(&holder, &s0, selfA_, 0);
    Array_SetValue(&holder, &s1, selfA_, 1);
    // The elements hold counts of their own, so the strings survive this. Dropping the local
    // counts here is also what makes the count of 2 below exact.
    RValue_Destroy(&s0);
    RValue_Destroy(&s1);
    OwnArrayOf(&holder);

    // a[3] = a[0] while a grows from 2 to 4 elements.
    Array_SetValue(&holder, &holder.arr->items[0], selfA_, 3);
    // The source pointer points into the very items that growth from 2 to 4 may move, so the old
    // value must be secured before the storage changes.
    ASSERT_EQ(holder.arr->length, 4);
    EXPECT_STREQ(RValue_GetCString(&holder.arr->items[3]), "first element");
    // Elements 0 and 3 share one string record instead of holding two copies of the text, hence
    // the count of 2.
    EXPECT_EQ(holder.arr->items[0].str, holder.arr->items[3].str);
    EXPECT_EQ(holder.arr->items[0].str->count.load(), 2);

    // s = s[0] style: storing a value into an element of itself.
    RValue& str = Val(String("was a string"));
    RefString* rec = str.str;
    // An extra count keeps the record alive so that its count can still be read after the holder
    // has changed. It goes from 1 to 2 here, the new element adds one and the holder's own goes
    // away, which leaves 2.
    RefString_AddRef(rec);
    Array_SetValue(&str, &str, selfA_, 0);
    OwnArrayOf(&str);
    EXPECT_EQ(RValue_GetKind(&str), KIND_ARRAY);
    EXPECT_STREQ(RValue_GetCString(&str.arr->items[0]), "was a string");
    EXPECT_EQ(rec->count.load(), 2) << "held by the element and this test; the holder's count was released";
    // Gives back the test's own count; the one held by the element remains.
    RefString_Release(rec);
}

TEST_F(ArrayTest, SetValueOnAStringHolderReleasesTheString)
{
    g_pCurrentSelf = selfA_;
    RValue a = String("shared text");
    RValue& b = Val(Undefined());
    RValue_Copy(&b, &a);
    ASSERT_EQ(a.str->count.load(), 2);
    const RValue x = Real(1);
    Array_SetValue(&b, &x, selfA_, 0);
    // Registered now because the whole-value write further down makes b point to another array.
    OwnArrayOf(&b);
    // Turning b into an array released its count on the text, 2 to 1; the string itself lives on
    // for a.
    EXPECT_EQ(a.str->count.load(), 1);
    EXPECT_EQ(RValue_GetKind(&b), KIND_ARRAY);
    RValue_Destroy(&a);

    // Whole-value assignment replaces the holder and gives an ownerless source array an owner.
    RefDynamicArrayOfRValue* fresh = Array_New();
    Own(fresh);
    // Built by hand around the raw pointer, so nothing raises the array's count for src.
    RValue src;
    src.arr = fresh;
    src.flags = 0;
    src.kind = KIND_ARRAY;
    Array_SetValue(&b, &src, selfA_, ARRAY_INDEX_WHOLE);
    // The array itself is taken over, not a copy of its elements.
    EXPECT_EQ(b.arr, fresh);
    EXPECT_EQ(fresh->arrayOwner, selfA_);
    EXPECT_EQ(fresh->refCount, 2);
    --fresh->refCount;  // src was a borrowed view
}

TEST_F(ArrayTest, CompiledCodeReadsReportBadIndexesAndNonArrays)
{
    g_pCurrentSelf = selfA_;
    RValue& holder = Val(Undefined());
    const RValue x = Real(4);
    Array_SetValue(&holder, &x, selfA_, 1);
    OwnArrayOf(&holder);
    // The owner is cleared so that the next read can be seen to set it: reading an element makes
    // the current self the owner of an ownerless array.
    holder.arr->arrayOwner = nullptr;
    EXPECT_EQ(RValue_ElementAt(&holder, 1), &holder.arr->items[1]);
    EXPECT_EQ(holder.arr->arrayOwner, selfA_);
    // Valid indices are 0 and 1, so 2 returns null and produces the first of the reports listed at
    // the end.
    EXPECT_EQ(RValue_ElementAt(&holder, 2), nullptr);

    RValue real = Real(2);
    // A value that is not an array comes back itself at index 0, so the caller gets a usable
    // pointer instead of null.
    EXPECT_EQ(RValue_ElementAt(&real, 0), &real);
    RValue& out = Val(Undefined());
    EXPECT_TRUE(Array_IndexAccess(&out, &real, selfA_, 0, false, false));
    EXPECT_EQ(out.real, 2);

    RValue unset;
    RValue_InitUnset(&unset);
    // Unlike RValue_ElementAt, this gives null for a value that is not an array, even at index 0.
    EXPECT_EQ(Array_GetReadSlot(&unset, 0), nullptr);
    EXPECT_EQ(Array_GetReadSlot(&real, 0), nullptr);
    EXPECT_EQ(Array_GetReadSlot(&holder, 1), &holder.arr->items[1]);
    EXPECT_EQ(Array_GetReadSlot(&holder, 2), nullptr);

    // Set last, since from here on writes to this array are refused; the refused write adds the
    // final report.
    holder.arr->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    Array_SetValue(&holder, &x, selfA_, 0);
    // Reports are listed in call order and compared as a whole, so a call that reports once too
    // often fails the test as surely as one that stays silent.
    EXPECT_EQ(g_reports,
              (std::vector<std::string>{"index out of bounds request 2 maximum size is 2", "trying to index variable that is not an array",
                                        "trying to index a variable which is not an array", "ARRAY argument is unset",
                                        "Unable to write to immutable array"}));
}

// Adds the index to 1000, so that a result of 1002 proves both that the getter ran and that it was
// given element index 2.
void GetElementProperty(QZObjectBase*, RValue* out, int index)
{
    out->real = 1000 + index;
    out->kind = KIND_REAL;
}

TEST_F(ArrayTest, PropertyElementsReadThroughTheirGetterWithTheIndex)
{
    g_pCurrentSelf = selfA_;
    RValue& holder = Val(Undefined());
    QZObjectBase* prop = Property_Create(selfA_, GetElementProperty, nullptr);
    RValue pv;
    pv.obj = prop;
    pv.flags = 0;
    pv.kind = KIND_OBJECT;
    // Stores the property object itself in the element; the getter only comes into play when the
    // element is read.
    Array_SetValue(&holder, &pv, selfA_, 2);
    OwnArrayOf(&holder);
    RValue& out = Val(Undefined());
    EXPECT_TRUE(Array_IndexAccess(&out, &holder, selfA_, 2, false, false));
    EXPECT_EQ(out.real, 1002);
    // The property object is in neither of the fixture's lists, so the test destroys it, after the
    // last read through it.
    prop->Destroy(false);
}

TEST_F(ArrayTest, CopyOnWriteCopiesARangeAndDropsOneCount)
{
    RefDynamicArrayOfRValue* src = new RefDynamicArrayOfRValue(4);
    Own(src);
    // No holders exist here, so the count is set by hand to stand for an array shared by two.
    src->refCount = 2;
    for (int i = 0; i < 4; ++i) src->items[i] = Real(i);
    // Replaces the real 2 with a string, so the copied range holds a counted value as well as a
    // plain number.
    src->items[2] = String("two");
    // Start 1 and count 2 select source elements 1 and 2, which become elements 0 and 1 of the
    // copy.
    RefDynamicArrayOfRValue* part = Array_CopyOnWrite(src, selfB_, 1, 2);
    Own(part);
    EXPECT_EQ(src->refCount, 1);
    EXPECT_EQ(part->refCount, 1);
    EXPECT_EQ(part->arrayOwner, selfB_);
    ASSERT_EQ(part->length, 2);
    EXPECT_EQ(part->items[0].real, 1);
    EXPECT_EQ(part->items[1].str, src->items[2].str);
    // The text is shared by the source element and its copy, and each of them holds a count.
    EXPECT_EQ(src->items[2].str->count.load(), 2);
    // A count far beyond the length is cut to what exists, so from 0 this copies all 4 elements.
    RefDynamicArrayOfRValue* whole = Array_CopyOnWrite(src, selfB_, 0, 0x7FFFFFFF);
    Own(whole);
    EXPECT_EQ(whole->length, 4);
    EXPECT_EQ(Array_CopyOnWrite(nullptr, selfB_, 0, 1), nullptr);
}

TEST_F(ArrayTest, OwningPointerArrayFreesItsBlocks)
{
    cARRAY_MEMORY table;
    table.SetLength(3);
    ASSERT_EQ(table.length, 3);
    // New entries must be null, because entries that are never filled, such as 1 here, are also
    // passed over when the table shrinks.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(table.elements[i], nullptr);
    table.elements[0] = MemoryManager_Alloc(40, __FILE__, __LINE__, false);
    table.elements[2] = MemoryManager_Alloc(4000, __FILE__, __LINE__, false);
    table.SetLength(5);
    // Growing from 3 to 5 keeps the blocks at 0 and 2 and adds null entries after them.
    EXPECT_EQ(table.elements[4], nullptr);
    table.SetLength(1);  // drops (and frees) the block at 2
    EXPECT_EQ(table.length, 1);
    table.SetLength(0);  // frees the rest; the sanitizer reports anything lost
    EXPECT_EQ(table.elements, nullptr);
    EXPECT_EQ(table.length, 0);
}

}  // namespace array_test
