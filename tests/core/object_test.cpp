// The object base: members, prototypes, dispose methods, recycling, properties, weak references.
#include "core/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/ref_string.h"
#include "core/report_hook.h"
#include "core/variable_names.h"

namespace object_test {

// Exercises the object base through its public calls: member cells, the prototype chain, dispose
// methods, recycling, property cells, weak references and the collector's marking. Structs mostly
// come from NewStruct and are torn down by hand with Destroy, while the last test leaves that to
// GC_Collect. The fixture installs a report hook before each test that appends to one shared list,
// so a test can compare the messages it caused. The dispose routine likewise writes to globals
// that its test reads once Destroy has returned.
std::vector<std::string> g_reports;
void CaptureReport(const char* text) { g_reports.push_back(text); }

class ObjectTest : public ::testing::Test {
protected:
    // The list is emptied before the hook goes in, so a test sees its own reports alone. The
    // former hook is kept for TearDown to put back.
    void SetUp() override
    {
        g_reports.clear();
        previous_ = Report_SetHook(CaptureReport);
    }
    void TearDown() override { Report_SetHook(previous_); }

    static QZObjectBase* NewStruct() { return QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false); }
    // Adds the name when it has no id yet, unlike Code_Variable_Find, which answers -1 for an
    // unknown name.
    static int Id(const char* name) { return Code_Variable_FindOrAdd(nullptr, name); }
    // A weak reference and the Property behind its "ref" member (otherwise left to the collector).
    static void DestroyWeak(CWeakRef* w)
    {
        // The Property has to be fetched while the weak reference still lives, because it is found
        // through a member cell of that reference. FindMemberByName hands back the raw cell;
        // GetVarRef would run the getter and give the target instead.
        QZObjectBase* ref = w->FindMemberByName("ref")->obj;
        w->Destroy(false);
        ref->Destroy(false);
    }

    ReportHook previous_ = nullptr;
};

TEST_F(ObjectTest, MissingVariableReadsThePrototypeCellOrCreatesAnOwnUnsetCell)
{
    QZObjectBase* proto = NewStruct();
    QZObjectBase* obj = NewStruct();
    obj->prototype = proto;
    const int shared = Id("proto_member");
    const int fresh = Id("own_member");

    RValue* protoCell = proto->GetOwnVarRef(shared);
    RValue_AssignReal(protoCell, 7);
    RValue* seen = obj->GetVarRef(shared);
    ASSERT_EQ(seen, protoCell) << "the prototype's own cell, not a copy";
    // Writing through the returned cell changes the prototype, so other objects sharing it would
    // read 8 as well. A caller that wants a value of its own has to go through GetOwnVarRef.
    RValue_AssignReal(seen, 8);
    EXPECT_EQ(proto->FindOwnVarRef(shared)->real, 8);
    EXPECT_EQ(obj->FindOwnVarRef(shared), nullptr);

    // Nothing in the chain has this id, so the miss creates a cell on the object that was asked
    // and leaves the prototype untouched.
    RValue* own = obj->GetVarRef(fresh);
    EXPECT_EQ(RValue_GetKind(own), KIND_UNSET);
    EXPECT_EQ(obj->FindOwnVarRef(fresh), own);
    EXPECT_EQ(proto->FindOwnVarRef(fresh), nullptr);
    EXPECT_EQ(obj->GetVarRef(fresh), own) << "cells keep their address";

    // Own cells stay put while the map grows.
    for (int k = 0; k < 100; ++k) obj->GetOwnVarRef(VARIABLE_ID_FIRST + 5000 + k);
    EXPECT_EQ(obj->FindOwnVarRef(fresh), own);
    // The object goes before its prototype, since Destroy may look along the chain for a dispose
    // method.
    obj->Destroy(false);
    proto->Destroy(false);
}

TEST_F(ObjectTest, MembersByName)
{
    QZObjectBase* obj = NewStruct();
    EXPECT_EQ(obj->FindMemberByName("never_seen_name_xyz"), nullptr);
    EXPECT_EQ(Code_Variable_Find("never_seen_name_xyz"), -1) << "a lookup adds no name";
    // The map is made on demand, and a failed lookup must not be what creates it.
    EXPECT_EQ(obj->varMap, nullptr);

    const int id = Id("known_name");
    // Once the name has an id, this lookup creates the missing cell. A non-null result therefore
    // does not show that the member was set; HasMember makes that distinction.
    RValue* cell = obj->FindMemberByName("known_name");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(obj->FindOwnVarRef(id), cell);

    EXPECT_FALSE(obj->HasMember("known_name")) << "an unset cell is no member";
    // Fills the cell that is already there, so the pointer taken while it was unset reads 2.5
    // afterwards. The last argument ends up in the cell's flags.
    obj->AddReal("known_name", 2.5, 7);
    EXPECT_TRUE(obj->HasMember("known_name"));
    EXPECT_EQ(cell->real, 2.5);
    EXPECT_EQ(cell->flags, 7u);
    obj->Destroy(false);
}

TEST_F(ObjectTest, NamedSetters)
{
    QZObjectBase* obj = NewStruct();
    QZObjectBase* other = NewStruct();
    // Bit 40 lies outside 32 bits, so a setter that narrowed the value would be caught.
    int64_t big = int64_t{1} << 40;
    obj->AddString("s", "text", 1);
    obj->AddInt("i", 3, 0);
    obj->AddObject("o", other, 6);
    obj->AddInt64("l", big, 0);
    // 0x102 is 258; its low byte is 2, so the stored number is neither 258 nor normalised to 1.
    obj->AddBool("b", 0x102, 0);
    obj->AddPtr("p", &big, 0);

    const RValue* s = obj->FindMemberByName("s");
    EXPECT_EQ(s->kind, KIND_STRING);
    EXPECT_STREQ(RValue_GetCString(s), "text");
    EXPECT_EQ(s->flags, 1u);
    // AddInt stores a real, while AddInt64 keeps the integer in i64.
    EXPECT_EQ(obj->FindMemberByName("i")->kind, KIND_REAL);
    EXPECT_EQ(obj->FindMemberByName("i")->real, 3);
    EXPECT_EQ(obj->FindMemberByName("o")->obj, other);
    EXPECT_EQ(obj->FindMemberByName("o")->flags, 6u);
    EXPECT_EQ(obj->FindMemberByName("l")->i64, big);
    EXPECT_EQ(obj->FindMemberByName("b")->kind, KIND_BOOL);
    EXPECT_EQ(obj->FindMemberByName("b")->real, 2) << "the low byte of the argument";
    EXPECT_EQ(obj->FindMemberByName("p")->ptr, &big);

    // AddRValue copies a value that lives only in the cell it replaces.
    RValue value;
    RValue_InitString(&value, "only here");
    value.flags = 0;
    obj->AddRValue("s", &value, 0);
    // From here the cell holds the last reference to the text. The next call assigns the cell to
    // itself, so the new value has to be taken before the old one is released, or the text would
    // be gone.
    RValue_Destroy(&value);
    obj->AddRValue("s", obj->FindMemberByName("s"), 5);
    EXPECT_STREQ(RValue_GetCString(obj->FindMemberByName("s")), "only here");
    EXPECT_EQ(obj->FindMemberByName("s")->flags, 5u);

    // Not extensible: nothing changes.
    obj->flags &= ~OBJFLAG_EXTENSIBLE;
    obj->AddReal("i", 9, 0);
    obj->AddString("new_member_when_sealed", "x", 0);
    EXPECT_EQ(obj->FindMemberByName("i")->real, 3);
    EXPECT_FALSE(obj->HasMember("new_member_when_sealed"));
    obj->Destroy(false);
    // The member "o" only referred to this struct, so destroying obj left it to be destroyed here.
    other->Destroy(false);
}

// A dispose method that checks the struct still holds its member when called.
int g_disposeCalls = 0;
bool g_disposeSawMember = false;
// Runs inside Destroy with the dying struct as self. The payload can be seen only if members are
// released after this call, and the globals carry that finding back to the test.
void DisposeRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ++g_disposeCalls;
    QZObjectBase* obj = reinterpret_cast<QZObjectBase*>(self);
    // The plain find adds no name, and FindOwnVarRef looks at the struct itself and gives null for
    // a missing cell, hence the test of v before its kind is read.
    const RValue* v = obj->FindOwnVarRef(Code_Variable_Find("payload"));
    g_disposeSawMember = v && v->kind == KIND_STRING;
    result.kind = KIND_UNDEFINED;
}

TEST_F(ObjectTest, DestroyCallsDisposeOnceBeforeReleasing)
{
    auto* fn = new CScriptRef();
    fn->nativeRoutine = DisposeRoutine;
    QZObjectBase* proto = NewStruct();
    proto->AddObject("dispose", fn, 0);  // found through the prototype chain
    QZObjectBase* obj = NewStruct();
    obj->prototype = proto;
    obj->AddString("payload", "held", 0);

    g_disposeCalls = 0;
    obj->Destroy(false);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_TRUE(g_disposeSawMember);

    // A struct with a slot array is never asked.
    QZObjectBase* slotted = QZObjectBase_Allocate(4, KIND_UNSET, OBJKIND_STRUCT, true);
    slotted->prototype = proto;
    slotted->Destroy(false);
    // The same prototype with the same "dispose" member is in reach here, so an unchanged count
    // shows that the slot array stops the call, not a missing method.
    EXPECT_EQ(g_disposeCalls, 1);
    // The prototype carries "dispose" as its own member, so the count is checked before this line
    // and fn is destroyed after it.
    proto->Destroy(false);
    fn->Destroy(false);
}

TEST_F(ObjectTest, DisposeMethodIsLookedForOnlyAfterTheGameStarted)
{
    auto* fn = new CScriptRef();
    QZObjectBase* obj = NewStruct();
    obj->AddObject("@@Dispose@@", fn, 0);
    // The member is already in place, so the null result comes from this flag and not from a
    // missing method.
    Object_SetGameStarted(false);
    EXPECT_EQ(obj->GetDisposeMethod(), nullptr);
    Object_SetGameStarted(true);
    RValue* cell = obj->GetDisposeMethod();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->obj, fn);
    obj->AddReal("@@Dispose@@", 1, 0);
    EXPECT_EQ(obj->GetDisposeMethod(), nullptr) << "only an object value counts";
    // The flag is shared by the whole process, so it is set back for the tests that follow.
    Object_SetGameStarted(false);
    obj->Destroy(false);
    fn->Destroy(false);
}

TEST_F(ObjectTest, RecyclingReturnsTheSameObjectWithItsSmallMapKept)
{
    QZObjectBase* proto = NewStruct();
    QZObjectBase* obj = NewStruct();
    obj->prototype = proto;
    obj->className = "Thing";
    obj->AddString("recycled_member", "x", 0);
    HashMap* map = obj->varMap;

    // Passing true sets the struct aside for reuse together with its emptied map. Passing false
    // makes it reusable too but drops the map, as the second round below shows.
    obj->Destroy(true);
    // A gcIndex of -1 means the collector no longer lists the object. Reading it after Destroy
    // relies on the memory being kept for reuse.
    EXPECT_EQ(obj->gcIndex, -1);
    QZObjectBase* again = NewStruct();
    // Structs from earlier tests may be waiting as well, so this expects the one released last to
    // be handed out first. No other struct may be allocated in between.
    ASSERT_EQ(again, obj);
    EXPECT_EQ(again->className, nullptr);
    EXPECT_EQ(again->prototype, nullptr);
    EXPECT_EQ(again->varMap, map);
    EXPECT_EQ(again->varMap->count, 0);
    EXPECT_NE(again->gcIndex, -1) << "registered again";
    EXPECT_FALSE(again->HasMember("recycled_member"));

    again->AddReal("recycled_member", 1, 0);
    again->Destroy(false);
    QZObjectBase* third = NewStruct();
    EXPECT_EQ(third, obj);
    EXPECT_EQ(third->varMap, nullptr) << "destroyed without keeping the map";
    third->Destroy(false);
    proto->Destroy(false);
}

TEST_F(ObjectTest, ReleasedCellsAreReused)
{
    RValue* a = RValueCellPool_Alloc();
    const int64_t before = RValueCellPool_GetBytes();
    RValueCellPool_Free(a);
    // One cell takes 16 bytes, and freeing it raises the figure, so the pool reports bytes waiting
    // for reuse, not bytes in use.
    EXPECT_EQ(RValueCellPool_GetBytes(), before + 16);
    EXPECT_EQ(RValueCellPool_Alloc(), a);

    RValue* b = RValueCellPool_Alloc();
    // Released cells are chained through their ptr field, so the chain is built by hand as a, b,
    // null. The splice gets its first cell, last cell and length, and later allocations follow the
    // chain from the front.
    a->ptr = b;
    b->ptr = nullptr;
    RValueCellPool_SpliceRecycled(a, b, 2);
    EXPECT_EQ(RValueCellPool_Alloc(), a);
    EXPECT_EQ(RValueCellPool_Alloc(), b);
}

// Property routines over a plain struct member "backing".
void GetBacking(QZObjectBase* target, RValue* out, int index)
{
    const RValue* cell = target->FindMemberByName("backing");
    out->real = cell->real + (index == ARRAY_INDEX_WHOLE ? 0 : index * 100);
    out->kind = KIND_REAL;
}
// An indexed write adds 1000 to show that the index reached the routine: 5 is stored as 5 for
// ARRAY_INDEX_WHOLE and as 1005 for index 2.
void SetBacking(QZObjectBase* target, const RValue* value, int index)
{
    target->AddReal("backing", value->real + (index == ARRAY_INDEX_WHOLE ? 0 : 1000), 0);
}

TEST_F(ObjectTest, PropertyCellsReadAndWriteThroughTheirRoutines)
{
    QZObjectBase* obj = NewStruct();
    obj->AddReal("backing", 4, 0);
    // Created without an owner, so its routines run on whatever object is passed as self with each
    // access.
    QZObjectBase* prop = Property_Create(nullptr, GetBacking, SetBacking);
    EXPECT_EQ(prop->objectKind, OBJKIND_PROPERTY);
    EXPECT_STREQ(prop->className, "Property");
    obj->AddObject("prop", prop, 0);

    // GetVarRef runs the getter, while FindOwnVarRef gives the cell that holds the Property. The
    // writes below need the latter, since a write to the scratch cell would not reach the setter.
    RValue* read = obj->GetVarRef(Id("prop"));
    EXPECT_NE(read, obj->FindOwnVarRef(Id("prop"))) << "a scratch cell with the getter's result";
    EXPECT_EQ(read->kind, KIND_REAL);
    EXPECT_EQ(read->real, 4);

    RValue v;
    RValue_FromReal(&v, 5);
    RValue_AssignToCell(obj->FindOwnVarRef(Id("prop")), &v, obj, ARRAY_INDEX_WHOLE);
    EXPECT_EQ(obj->FindMemberByName("backing")->real, 5);
    RValue_AssignToCell(obj->FindOwnVarRef(Id("prop")), &v, obj, 2);
    EXPECT_EQ(obj->FindMemberByName("backing")->real, 1005);

    // Without an owner or a self the routines cannot run.
    RValue out;
    RValue_InitUnset(&out);
    RValue_AssignToCell(obj->FindOwnVarRef(Id("prop")), &v, nullptr, 0);
    // This one has an owner, so it gets past the check for a self and stops at its missing
    // routines: the read gives the second message and the write the third.
    QZObjectBase* getterless = Property_Create(obj, nullptr, nullptr);
    RValue holder;
    holder.kind = KIND_OBJECT;
    holder.flags = 0;
    holder.obj = getterless;
    Array_IndexAccess(&out, &holder, obj, ARRAY_INDEX_WHOLE, false, false);
    RValue_AssignToCell(&holder, &v, obj, 0);
    EXPECT_EQ(g_reports, (std::vector<std::string>{"Dynamically bound property called with NULL self", "Unable to get property",
                                                   "Unable to set property"}));
    getterless->Destroy(false);
    obj->Destroy(false);
    prop->Destroy(false);
}

TEST_F(ObjectTest, BuiltinPrototypeIsSharedAndServesMembersThroughProperties)
{
    // Static because the first setup fills it and later ones find it filled. The prototype
    // outlives the test, which is why it is not destroyed at the end.
    static QZObjectBase* s_shared = nullptr;
    const QZObjectBase::BuiltinMemberRow rows[] = {{"backing_view", GetBacking, SetBacking}};
    QZObjectBase* a = NewStruct();
    QZObjectBase* b = NewStruct();
    a->SetupBuiltinPrototype(&s_shared, "TestKeyframe", "TestKeyframePrototype", rows, 1);
    b->SetupBuiltinPrototype(&s_shared, "TestKeyframe", "TestKeyframePrototype", rows, 1);
    ASSERT_NE(s_shared, nullptr);
    EXPECT_EQ(a->prototype, s_shared);
    EXPECT_EQ(b->prototype, s_shared);
    EXPECT_STREQ(a->className, "TestKeyframe");
    EXPECT_STREQ(s_shared->className, "TestKeyframePrototype");

    // Neither the other object nor the shared prototype has a "backing" member, so 11 can come
    // only from the object being read.
    b->AddReal("backing", 11, 0);
    RValue* read = b->GetVarRef(Id("backing_view"));
    EXPECT_EQ(read->real, 11) << "the getter runs on the reading object";
    a->Destroy(false);
    b->Destroy(false);
}

TEST_F(ObjectTest, WeakReferenceReadsItsTargetUntilTheTargetIsFreed)
{
    QZObjectBase* target = NewStruct();
    auto* weak = new CWeakRef();
    weak->SetTarget(target);
    // Despite its name, this does not hand the weak reference over: destroying the target clears
    // weak->target but leaves the reference itself alive, to be destroyed by the test.
    target->AddOwnedObject(weak);
    EXPECT_STREQ(weak->className, "WeakRef");
    EXPECT_EQ(weak->prototype, Object_GetPrototype());

    const int ref = Id("ref");
    RValue* alive = weak->GetVarRef(ref);
    EXPECT_EQ(alive->kind, KIND_OBJECT);
    EXPECT_EQ(alive->obj, target);

    RValue out;
    RValue_InitUnset(&out);
    // Index 0 asks for an element instead of the whole value, which the "ref" property answers
    // with a report.
    Array_IndexAccess(&out, weak->FindOwnVarRef(ref), weak, 0, false, false);
    EXPECT_EQ(g_reports, std::vector<std::string>{"trying to index a property which is not an array"});

    target->Destroy(false);
    EXPECT_EQ(weak->target, nullptr);
    EXPECT_EQ(weak->GetVarRef(ref)->kind, KIND_UNDEFINED);
    DestroyWeak(weak);
}

TEST_F(ObjectTest, WeakReferenceLeavesItsTargetsListWhenFreedOrRetargeted)
{
    QZObjectBase* first = NewStruct();
    QZObjectBase* second = NewStruct();
    auto* w1 = new CWeakRef();
    auto* w2 = new CWeakRef();
    for (CWeakRef* w : {w1, w2}) {
        w->SetTarget(first);
        first->AddOwnedObject(w);
    }
    ASSERT_EQ(first->weakReferrerCount, 2u);
    // Setting a new target takes the reference off the old target's list by itself; no separate
    // removal call is needed.
    w1->SetTarget(second);
    second->AddOwnedObject(w1);
    EXPECT_EQ(first->weakReferrerCount, 1u);
    // w1 was added first, so its removal has to close the gap for w2 to stand at index 0.
    EXPECT_EQ(first->weakReferrers[0], w2);

    DestroyWeak(w2);
    EXPECT_EQ(first->weakReferrerCount, 0u);
    first->Destroy(false);  // must not touch the freed w2
    second->Destroy(false);
    EXPECT_EQ(w1->target, nullptr);
    DestroyWeak(w1);
}

TEST_F(ObjectTest, MarkThisAndMarkChildrenSetEpochAndBits)
{
    QZObjectBase* proto = NewStruct();
    QZObjectBase* child = NewStruct();
    QZObjectBase* obj = NewStruct();
    obj->prototype = proto;
    obj->AddObject("child", child, 0);
    // Zeroed so that an epoch left from allocation cannot pass for a mark made by MarkChildren.
    for (QZObjectBase* o : {proto, child, obj}) o->markEpoch = 0;

    // 64 words of 32 bits cover indexes 0 to 2047. The assertion below keeps the bit lookup inside
    // that range.
    std::vector<uint32_t> bits(64, 0);
    const int bitCount = static_cast<int>(bits.size() * 32);
    obj->MarkChildren(bits.data(), bitCount);
    for (QZObjectBase* o : {proto, child}) {
        ASSERT_LT(o->gcIndex, bitCount);
        EXPECT_EQ(o->markEpoch, GC_CurrentEpoch());
        // An object with index 70 has its bit in word 70 >> 5 = 2, at position 70 & 31 = 6.
        EXPECT_TRUE(bits[o->gcIndex >> 5] & (1u << (o->gcIndex & 31)));
    }
    EXPECT_EQ(obj->markEpoch, 0u) << "no traversal marks the object itself";
    obj->Destroy(false);
    child->Destroy(false);
    proto->Destroy(false);
}

}  // namespace object_test
using namespace object_test;

namespace object_test {

// With the collector: marking follows members and array elements, not weak references.
TEST_F(ObjectTest, CollectorKeepsWhatIsReachableAndClearsWeakReferences)
{
    QZObjectBase* root = NewStruct();
    GC_AddRoot(root);
    QZObjectBase* inArray = NewStruct();
    RValue* member = root->GetOrAddMemberByName("list");
    RValue_SetNewArray(member, root);
    RValue element;
    element.obj = inArray;
    element.flags = 0;
    element.kind = KIND_OBJECT;
    {
        GCContextScope context(root);
        Array_SetValue(member, &element, root, 2);
    }
    QZObjectBase* target = NewStruct();
    auto* weak = new CWeakRef();
    weak->SetTarget(target);
    target->AddOwnedObject(weak);
    // Makes the weak reference itself reachable from the root, so the target is the one struct
    // left without a strong path.
    root->AddObject("weak", weak, 0);

    // The target may be gone after this call, so the test no longer touches it and asks the weak
    // reference instead.
    GC_Collect(4);
    EXPECT_NE(inArray->gcIndex, -1) << "reached through the array";
    EXPECT_NE(weak->gcIndex, -1);
    EXPECT_EQ(weak->target, nullptr) << "a weak reference does not keep its target";
    EXPECT_EQ(weak->GetVarRef(Id("ref"))->kind, KIND_UNDEFINED);

    GC_RemoveRoot(root);
    GC_Collect(4);
    // These structs have already been released; reading their index relies on object memory being
    // kept for reuse, as in the recycling test.
    EXPECT_EQ(inArray->gcIndex, -1);
    EXPECT_EQ(root->gcIndex, -1);
}

}  // namespace object_test
using namespace object_test;
