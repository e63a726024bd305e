// The collector on real script objects: reachability, cycles, long chains, the write barrier
// during an incremental pass, dispose methods, weak references, generations and escalation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/gc_internal.h"
#include "core/object.h"
#include "core/variable_names.h"
#include "support/gc_watch.h"

namespace gc_test {

constexpr int kNext = VARIABLE_ID_FIRST + 7001;  // member ids used as links
constexpr int kOther = VARIABLE_ID_FIRST + 7002;

QZObjectBase* NewStruct() { return QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false); }

void SetLink(QZObjectBase* from, int id, QZObjectBase* to) { GC_TestLink(from, id, to); }

void SetElement(RefDynamicArrayOfRValue* a, int i, QZObjectBase* to)
{
    a->items[i].obj = to;
    a->items[i].flags = 0;
    a->items[i].kind = KIND_OBJECT;
    GC_WriteBarrier(a, to);
}

// Plain structs are recycled, never deleted: a swept one keeps its memory with gcIndex -1.
bool Swept(const QZObjectBase* s) { return s->gcIndex == -1; }

// A struct of `generation` (the oldest by default) that refers to `young`: the write barrier
// enters it in the remembered sets of the generations from `young`'s up to its own.
QZObjectBase* OlderHolder(QZObjectBase* young, int generation = GC_NUM_GENERATIONS - 1)
{
    const int saved = GC_GetNewObjectGeneration();
    GC_SetNewObjectGeneration(generation);
    QZObjectBase* holder = NewStruct();
    GC_SetNewObjectGeneration(saved);
    SetLink(holder, kNext, young);
    return holder;
}

class GcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Variable_Init(0, 0, 0);
        GC_SetTargetFrameTime(100);
        GC_SetPerFrame(true);
    }
    // The shutdown sequence: with the roots forgotten every object is unreachable and freed.
    void TearDown() override
    {
        Object_SetGameStarted(false);
        GC_SetTargetFrameTime(100);
        GC_SetPerFrame(true);
        GC_ReleaseRoots();
        g_pObjectPrototype = nullptr;
        GC_FullCollect();
        GC_Finalise();
        EXPECT_EQ(GC_LiveCount(), 0) << "objects left after the final collection";
        Code_Variable_Free();
    }
    // A stopped clock while it lives: every pass takes no time, so only the counts decide the
    // generations collected (a loaded machine must not turn a small pass into a slow one).
    struct StoppedClock {
        GCClock previous = GC_SetClock([]() -> int64_t { return 1000000; });
        StoppedClock() { GC_SetTargetFrameTime(1000000); }
        ~StoppedClock() { GC_SetClock(previous); }
    };
    // A rooted struct of the oldest generation; objects made after it are young again.
    static QZObjectBase* RootedOldStruct()
    {
        GC_SetNewObjectGeneration(GC_NUM_GENERATIONS - 1);
        QZObjectBase* holder = NewStruct();
        GC_SetNewObjectGeneration(0);
        GC_AddRoot(holder);
        return holder;
    }
    // Minimal steps of a pass of generation 3 until one has done compaction work; false when the
    // pass ends first.
    static bool StepIntoTheCompaction()
    {
        for (int steps = 0; steps < 1000000; ++steps) {
            if (GC_CollectPass(3, 1, false)) return false;
            GCStepProfile profile{};
            GC_GetStepProfile(&profile);
            if (profile.work[GC_STEP_COMPACT] > 0) return true;
        }
        return false;
    }
};

// The worklist keeps first-in first-out order across its chunks while entries are taken and added
// in turn, and walks exactly the entries still queued (the collector drops and unflags through it).
TEST(GcWorklistTest, KeepsOrderAcrossChunksAndWalksWhatIsQueued)
{
    constexpr uint32_t kChunk = GCWorklist::kChunk;
    GCWorklist list;
    uint32_t pushed = 0, popped = 0;
    auto push = [&](uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) list.Push({nullptr, 0, 0, pushed++});
    };
    auto pop = [&](uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_FALSE(list.Empty());
            ASSERT_EQ(list.Pop().resume, popped++);
        }
    };
    auto walked = [&] {
        std::vector<uint32_t> seen;
        list.ForEach([&](const GCWorkEntry& e) { seen.push_back(e.resume); });
        return seen;
    };
    EXPECT_TRUE(list.Empty());
    push(kChunk);  // exactly one full chunk
    pop(kChunk);
    EXPECT_TRUE(list.Empty());
    EXPECT_TRUE(walked().empty());
    push(2 * kChunk + 5);
    pop(kChunk + 3);  // the first chunk used up, the next begun
    push(kChunk);
    std::vector<uint32_t> seen = walked();
    ASSERT_EQ(seen.size(), pushed - popped);
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], popped + i);
    pop(pushed - popped);
    EXPECT_TRUE(list.Empty());
    push(3);  // chunks reused after Clear
    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_TRUE(walked().empty());
    push(kChunk + 1);
    popped = pushed - (kChunk + 1);
    pop(kChunk + 1);
    EXPECT_TRUE(list.Empty());
}

TEST_F(GcTest, FreesUnreachableAndKeepsReachable)
{
    struct Entry {
        const char* name;
        std::function<void()> collect;
    };
    const Entry entries[] = {
        {"GC_Collect(0)", [] { GC_Collect(0); }},
        {"GC_Collect(3)", [] { GC_Collect(3); }},
        {"GC_FullCollect", [] { GC_FullCollect(); }},
        {"gc_collect, then a frame step",
         [] {
             GC_RequestFullCollect();
             GC_Collect(-1);
         }},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        QZObjectBase* root = NewStruct();
        QZObjectBase* child = NewStruct();
        SetLink(root, kNext, child);
        GC_AddRoot(root);
        QZObjectBase* lost = NewStruct();
        QZObjectBase* lostChild = NewStruct();
        SetLink(lost, kNext, lostChild);
        auto* array = new RefDynamicArrayOfRValue(2);
        SetElement(array, 1, child);
        SetLink(child, kOther, array);
        CWeakRef* arrayWatch = GC_Watch(array);
        const int live = GC_LiveCount();

        e.collect();
        EXPECT_FALSE(Swept(root));
        EXPECT_FALSE(Swept(child));
        EXPECT_EQ(arrayWatch->target, array);
        EXPECT_TRUE(Swept(lost));
        EXPECT_TRUE(Swept(lostChild));
        EXPECT_EQ(GC_LiveCount(), live - 2);

        GC_RemoveRoot(root);
        GC_FullCollect();
        EXPECT_TRUE(Swept(root));
        EXPECT_TRUE(Swept(child));
    }
}

// An object the root set let go is freed by the next pass of its own generation, unless an older
// object came to refer to it, before or after it was rooted.
TEST_F(GcTest, UnrootedYoungObjectIsFreedByAYoungPassUnlessAnOlderOneHoldsIt)
{
    enum Holder { kNone, kBeforeRoot, kAfterRoot };
    const struct {
        const char* name;
        Holder holder;
        bool freed;
    } cases[] = {
        {"rooted alone", kNone, true},
        {"held by an older object before it was rooted", kBeforeRoot, false},
        {"held by an older object while rooted", kAfterRoot, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GC_SetNewObjectGeneration(GC_NUM_GENERATIONS - 1);
        QZObjectBase* old = NewStruct();
        GC_SetNewObjectGeneration(0);
        GC_AddRoot(old);
        QZObjectBase* young = NewStruct();
        if (c.holder == kBeforeRoot) SetLink(old, kNext, young);
        GC_AddRoot(young);
        if (c.holder == kAfterRoot) SetLink(old, kNext, young);
        GC_RemoveRoot(young);

        GC_Collect(0);
        EXPECT_EQ(Swept(young), c.freed);
        GC_RemoveRoot(old);
        GC_FullCollect();
    }
}

// A young pass walks the roots that may be young, not every root: its marking does not grow with
// the old rooted objects. Rooted objects live through passes of every generation, promotions
// included, whether they went in young or old; one let go is freed by the next young pass.
TEST_F(GcTest, YoungPassesMarkTheYoungRootsOnly)
{
    GC_SetNewObjectGeneration(3);
    std::vector<QZObjectBase*> old;
    for (int i = 0; i < 2000; ++i) {
        old.push_back(NewStruct());
        GC_AddRoot(old.back());
    }
    GC_SetNewObjectGeneration(0);
    QZObjectBase* young = NewStruct();
    GC_AddRoot(young);
    QZObjectBase* child = NewStruct();
    SetLink(young, kNext, child);
    GC_Collect(0);
    GCStepProfile profile;
    GC_GetStepProfile(&profile);
    EXPECT_LT(profile.work[GC_STEP_MARK], 100) << "a young pass walked every root";
    for (const int g : {0, 1, 0, 2, 0, 1, 3, 0, 4, 0, 1, 2}) {
        SCOPED_TRACE(::testing::Message() << "pass of generation " << g);
        GC_Collect(g);
        ASSERT_FALSE(Swept(young));
        ASSERT_FALSE(Swept(child));
        for (QZObjectBase* o : old) ASSERT_FALSE(Swept(o));
    }
    EXPECT_GT(young->generation, 0) << "the older passes promote the young root";
    QZObjectBase* later = NewStruct();
    GC_AddRoot(later);
    GC_Collect(0);
    EXPECT_FALSE(Swept(later));
    GC_RemoveRoot(later);
    GC_Collect(0);
    EXPECT_TRUE(Swept(later));
    GC_RemoveRoot(young);
    for (QZObjectBase* o : old) GC_RemoveRoot(o);
}

// A young object an older one refers to survives every pass, whatever holds it (a member, an
// array element, a middle-aged object the oldest one holds) and whichever generation the pass
// collects, promotions included; so does what it refers to, stored before or after the passes
// began. Once the older object lets go of it, the next pass of its generation frees it.
TEST_F(GcTest, YoungObjectLivesWhileAnOlderOneHoldsItAndGoesWithTheNextPassAfter)
{
    enum Holder { kMember, kElement, kMiddleAged };
    const struct {
        const char* name;
        Holder holder;
        std::vector<int> passes;  // with the young object held
    } cases[] = {
        {"member, young passes", kMember, {0, 1, 0, -1, -1, 1}},
        {"element, young passes", kElement, {0, 1, 0, -1, -1, 1}},
        {"held by a middle-aged object, young passes", kMiddleAged, {0, 1, 0, 1}},
        {"member, promoted by older passes", kMember, {0, 2, 0, 1, 3, 0, 1, 2, 3, 0}},
        {"element, promoted by older passes", kElement, {2, 0, 1, 3, 1, 0, 2}},
        {"held by a middle-aged object, promoted", kMiddleAged, {2, 0, 1, 3, 0, 1, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GC_SetNewObjectGeneration(GC_NUM_GENERATIONS - 1);
        QZObjectBase* oldStruct = NewStruct();
        auto* oldArray = new RefDynamicArrayOfRValue(4);
        GC_SetNewObjectGeneration(2);
        QZObjectBase* middle = NewStruct();
        GC_SetNewObjectGeneration(0);
        GC_AddRoot(oldStruct);
        GC_AddRoot(oldArray);
        SetLink(oldStruct, kOther, middle);

        QZObjectBase* young = NewStruct();
        QZObjectBase* child = NewStruct();
        SetLink(young, kNext, child);
        auto hold = [&](QZObjectBase* what) {
            if (c.holder == kMember) SetLink(oldStruct, kNext, what);
            if (c.holder == kElement) {
                if (what) SetElement(oldArray, 2, what);
                else oldArray->items[2].kind = KIND_UNDEFINED;
            }
            if (c.holder == kMiddleAged) SetLink(middle, kNext, what);
        };
        hold(young);
        QZObjectBase* late = nullptr;  // stored into the young object between passes
        for (size_t i = 0; i < c.passes.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "pass " << i << " of generation " << c.passes[i]);
            GC_Collect(c.passes[i]);
            ASSERT_FALSE(Swept(young));
            ASSERT_FALSE(Swept(child));
            ASSERT_FALSE(Swept(middle));
            ASSERT_TRUE(!late || !Swept(late));
            if (i == 1) {
                late = NewStruct();
                SetLink(young, kOther, late);
            }
        }
        // Let go of: the next pass of the young object's generation (or an older one) frees it and
        // what only it referred to.
        hold(nullptr);
        GC_Collect(young->generation);
        EXPECT_TRUE(Swept(young));
        EXPECT_TRUE(Swept(child));
        EXPECT_TRUE(Swept(late));
        EXPECT_FALSE(Swept(middle));
        GC_RemoveRoot(oldStruct);
        GC_RemoveRoot(oldArray);
        GC_FullCollect();
    }
}

// The game's pattern: every step makes a fresh object and stores it into a long-lived one over the
// last step's. The per-frame collector frees each one a pass or two after it was let go, so the
// live count stays flat however long the game runs.
TEST_F(GcTest, ObjectsAnOlderOneLetsGoDoNotPileUp)
{
    const StoppedClock clock;
    QZObjectBase* holder = RootedOldStruct();
    // Live young objects besides: enough that passes are not small ones.
    std::vector<QZObjectBase*> kept;
    for (int i = 0; i < 400; ++i) {
        kept.push_back(NewStruct());
        GC_AddRoot(kept.back());
    }
    GC_Collect(-1);
    const int live = GC_LiveCount();
    int most = live;
    for (int step = 0; step < 3000; ++step) {
        QZObjectBase* made = NewStruct();
        SetLink(made, kNext, NewStruct());
        SetLink(holder, kNext, made);
        GC_Collect(-1);
        most = std::max(most, GC_LiveCount());
    }
    EXPECT_LE(most, live + 6) << "objects let go stay alive";
    for (QZObjectBase* k : kept) EXPECT_FALSE(Swept(k));
    for (QZObjectBase* k : kept) GC_RemoveRoot(k);
    GC_RemoveRoot(holder);
}

TEST_F(GcTest, FreesCyclesAndSelfReferences)
{
    QZObjectBase* a = NewStruct();
    QZObjectBase* b = NewStruct();
    SetLink(a, kNext, b);
    SetLink(b, kNext, a);
    QZObjectBase* self = NewStruct();
    SetLink(self, kNext, self);
    // A cycle through an array: struct -> array -> struct.
    QZObjectBase* holder = NewStruct();
    auto* array = new RefDynamicArrayOfRValue(1);
    SetElement(array, 0, holder);
    RValue* cell = holder->GetOrAddVarRef(kNext);
    cell->arr = array;
    cell->flags = 0;
    cell->kind = KIND_ARRAY;
    Array_IncRef(array);
    GC_WriteBarrier(holder, array);
    CWeakRef* arrayWatch = GC_Watch(array);
    // A reachable cycle stays.
    QZObjectBase* keptA = NewStruct();
    QZObjectBase* keptB = NewStruct();
    SetLink(keptA, kNext, keptB);
    SetLink(keptB, kNext, keptA);
    GC_AddRoot(keptB);

    GC_Collect(0);
    EXPECT_TRUE(Swept(a));
    EXPECT_TRUE(Swept(b));
    EXPECT_TRUE(Swept(self));
    EXPECT_TRUE(Swept(holder));
    EXPECT_EQ(arrayWatch->target, nullptr);
    EXPECT_FALSE(Swept(keptA));
    EXPECT_FALSE(Swept(keptB));
}

// Arrays that die together with what holds them, whatever the order they were made in: an inner
// array made before its outer one, an array made before the struct that holds it. Releasing a
// holder touches the held array's count, so no array may be freed before its holders are released
// (the sanitizers watch).
TEST_F(GcTest, ArraysDyingWithTheirHoldersAreFreedLast)
{
    auto holdArray = [](RValue* cell, RefDynamicArrayOfRValue* held) {
        cell->arr = held;
        cell->flags = 0;
        cell->kind = KIND_ARRAY;
        Array_IncRef(held);
    };
    auto* inner = new RefDynamicArrayOfRValue(1);
    auto* outer = new RefDynamicArrayOfRValue(1);
    holdArray(&outer->items[0], inner);
    GC_WriteBarrier(outer, inner);
    QZObjectBase* holder = NewStruct();
    holdArray(holder->GetOrAddVarRef(kNext), outer);
    GC_WriteBarrier(holder, outer);
    CWeakRef* innerWatch = GC_Watch(inner);
    CWeakRef* outerWatch = GC_Watch(outer);

    GC_Collect(0);
    EXPECT_TRUE(Swept(holder));
    EXPECT_EQ(innerWatch->target, nullptr);
    EXPECT_EQ(outerWatch->target, nullptr);
}

// Arrays of arrays die together in any order: the one swept last must not count down an element
// array that the sweep already freed. A live element array keeps working after its holder died.
TEST_F(GcTest, NestedArraysAreSweptInAnyOrder)
{
    auto holdArray = [](RefDynamicArrayOfRValue* holder, int i, RefDynamicArrayOfRValue* held) {
        holder->items[i].arr = held;
        holder->items[i].flags = 0;
        holder->items[i].kind = KIND_ARRAY;
        Array_IncRef(held);
        GC_WriteBarrier(holder, held);
    };
    auto* inner = new RefDynamicArrayOfRValue(1);  // made first: the sweep meets it first
    auto* outer = new RefDynamicArrayOfRValue(2);
    holdArray(outer, 0, inner);
    auto* kept = new RefDynamicArrayOfRValue(1);
    GC_AddRoot(kept);
    holdArray(outer, 1, kept);
    auto* outerFirst = new RefDynamicArrayOfRValue(1);
    auto* innerLast = new RefDynamicArrayOfRValue(1);
    holdArray(outerFirst, 0, innerLast);
    CWeakRef* watch = GC_Watch(outer);

    GC_FullCollect();
    EXPECT_EQ(watch->target, nullptr);
    kept->Resize(3);
    EXPECT_EQ(kept->length, 3);
    GC_RemoveRoot(kept);
}

// Dead arrays are freed by budgeted steps too: the end of a pass with many of them spans several
// steps, and an array they all hold is counted down once by each.
TEST_F(GcTest, DeadArraysAreFreedOverSeveralSteps)
{
    constexpr int kArrays = 4000;  // 8000 elements to release: far more than one step's share
    auto* kept = new RefDynamicArrayOfRValue(1);
    GC_AddRoot(kept);
    const int32_t keptCount = kept->refCount;
    for (int i = 0; i < kArrays; ++i) {
        auto* a = new RefDynamicArrayOfRValue(2);
        a->items[0].arr = kept;
        a->items[0].flags = 0;
        a->items[0].kind = KIND_ARRAY;
        Array_IncRef(kept);
        GC_WriteBarrier(a, kept);
        SetElement(a, 1, NewStruct());
    }
    GC_SetTargetFrameTime(0);
    int stepsAfterMarking = 0;
    bool marked = false;
    for (int steps = 0; steps < 1000000; ++steps) {
        const bool done = GC_CollectPass(0, 1, false);
        GCStepProfile profile{};
        GC_GetStepProfile(&profile);
        if (marked) ++stepsAfterMarking;
        marked = marked || profile.work[GC_STEP_FINISH] > 0;
        if (done) break;
    }
    EXPECT_FALSE(GC_PassInProgress());
    EXPECT_GE(stepsAfterMarking, 2);
    EXPECT_EQ(kept->refCount, keptCount);
    EXPECT_EQ(GC_LiveCount(), 2) << "the kept array and the root container";
    GC_RemoveRoot(kept);
}

TEST_F(GcTest, MillionLongChainIsMarkedAndFreedWithoutRecursion)
{
    constexpr int kLength = 1000000;
    const int before = GC_LiveCount();
    QZObjectBase* head = NewStruct();
    QZObjectBase* tail = head;
    for (int i = 1; i < kLength; ++i) {
        QZObjectBase* next = NewStruct();
        SetLink(tail, kNext, next);
        tail = next;
    }
    GC_AddRoot(head);
    GC_FullCollect();
    EXPECT_EQ(GC_LiveCount(), before + kLength + 1);  // the chain and the root container
    EXPECT_FALSE(Swept(tail));

    GC_RemoveRoot(head);
    GC_FullCollect();
    EXPECT_TRUE(Swept(head));
    EXPECT_TRUE(Swept(tail));
    EXPECT_EQ(GC_LiveCount(), before + 1);
}

// A pass is left unfinished with the holder already marked and the only other path to `moved`
// not yet scanned; `moved` is then stored into the holder and dropped from its old place.
TEST_F(GcTest, ObjectStoredIntoMarkedContainerDuringPassSurvives)
{
    for (const bool barrier : {true, false}) {
        SCOPED_TRACE(barrier ? "with the write barrier" : "without the write barrier (control)");
        QZObjectBase* holder = NewStruct();
        GC_AddRoot(holder);
        // A long chain keeps the pass busy; `moved` hangs off its far end.
        QZObjectBase* head = NewStruct();
        QZObjectBase* last = head;
        for (int i = 0; i < 200000; ++i) {
            QZObjectBase* next = NewStruct();
            SetLink(last, kNext, next);
            last = next;
        }
        QZObjectBase* moved = NewStruct();
        SetLink(last, kOther, moved);
        GC_AddRoot(head);

        GC_SetTargetFrameTime(0);
        GC_Collect(-1);
        ASSERT_TRUE(GC_PassInProgress()) << "the step should stop inside the chain";
        ASSERT_NE(holder->markEpoch, moved->markEpoch);
        ASSERT_EQ(holder->markEpoch, GC_CurrentEpoch());
        ASSERT_NE(last->markEpoch, GC_CurrentEpoch());

        RValue* cell = holder->GetOrAddVarRef(kNext);
        cell->obj = moved;
        cell->flags = 0;
        cell->kind = KIND_OBJECT;
        if (barrier) GC_WriteBarrier(holder, moved);
        SetLink(last, kOther, nullptr);

        GC_SetTargetFrameTime(100);
        for (int i = 0; i < 100000 && GC_PassInProgress(); ++i) GC_Collect(-1);
        ASSERT_FALSE(GC_PassInProgress());
        EXPECT_EQ(Swept(moved), !barrier);

        SetLink(holder, kNext, nullptr);
        GC_RemoveRoot(holder);
        GC_RemoveRoot(head);
        GC_FullCollect();
    }
}

// A step's clock reading is paced by the references marking examines, not only by the objects
// taken from the worklist: a step that meets a large array stops right after it instead of marking
// 31 more objects first. A marking that ends past the deadline leaves the sweep to the next step,
// which first marks what the write barrier queued in between.
TEST_F(GcTest, LargeObjectsCountTheirMembersAgainstTheStepBudget)
{
    constexpr int kElements = 20000;  // marking these takes well over the 1 microsecond clock unit
    auto* array = new RefDynamicArrayOfRValue(kElements);
    for (int i = 0; i < kElements; ++i) SetElement(array, i, NewStruct());
    GC_AddRoot(array);
    QZObjectBase* holder = NewStruct();
    GC_AddRoot(holder);
    QZObjectBase* late = NewStruct();  // reachable only once stored during the pass
    QZObjectBase* lost = NewStruct();

    GC_SetTargetFrameTime(0);
    ASSERT_FALSE(GC_CollectPass(0, 1, false));
    ASSERT_EQ(array->markEpoch, GC_CurrentEpoch());
    int marked = 0;
    for (int i = 0; i < kElements; ++i) marked += array->items[i].obj->markEpoch == GC_CurrentEpoch();
    EXPECT_EQ(marked, 0) << "the step went on marking after the array";

    // Finish marking; a step may then end without sweeping.
    int steps = 0;
    while (steps < 1000000 && !GC_CollectPass(0, 1, false)) {
        ++steps;
        if (late && holder->markEpoch == GC_CurrentEpoch() && !Swept(late)) {
            SetLink(holder, kNext, late);  // into an already marked container
            late = nullptr;
        }
    }
    EXPECT_TRUE(Swept(lost));
    EXPECT_EQ(late, nullptr) << "the holder was never marked before the pass ended";
    EXPECT_FALSE(Swept(holder->FindOwnVarRef(kNext)->obj));
    for (int i = 0; i < kElements; ++i) ASSERT_FALSE(Swept(array->items[i].obj));
    GC_RemoveRoot(array);
    GC_RemoveRoot(holder);
}

// The margin before the end of the budget at which a step stops follows how far past their deadline
// steps end. On a clock that moves on between reads (as a machine that takes the processor away
// mid-step does), steps first run over their budget, then the margin grows until almost all keep
// to it, never beyond half the budget; on a clock that hardly moves it falls back to a tenth.
TEST_F(GcTest, StepMarginFollowsHowFarPastTheirDeadlineStepsEnd)
{
    static int64_t now = 0, tick = 0;
    const GCClock previousClock = GC_SetClock([] { return now += tick; });
    auto* array = new RefDynamicArrayOfRValue(20000);
    for (int i = 0; i < 20000; ++i) SetElement(array, i, NewStruct());
    GC_AddRoot(array);
    // Runs `steps` steps; the number of them that ended past the budget, and the last margin.
    auto run = [](int steps, int64_t clockTick) {
        tick = clockTick;
        int over = 0;
        GCStepProfile profile{};
        for (int i = 0; i < steps; ++i) {
            const int64_t before = now;
            GC_CollectPass(0, 1, false);
            over += now - (before + tick) > 100;
            GC_GetStepProfile(&profile);
        }
        return std::pair<int, int64_t>{over, profile.margin};
    };
    EXPECT_EQ(run(1, 1).second, 10);
    const auto learning = run(400, 7);
    EXPECT_GT(learning.first, 0) << "a tenth was enough for this clock: no test";
    const auto learnt = run(400, 7);
    EXPECT_GT(learnt.second, 10);
    EXPECT_LE(learnt.first, 4) << "steps still ran over with a margin of " << learnt.second;
    EXPECT_EQ(run(50, 1000).second, 50) << "beyond half the budget";
    EXPECT_EQ(run(3000, 1).second, 10);
    GC_SetClock(previousClock);
    GC_RemoveRoot(array);
}

int CountSwept(const std::vector<QZObjectBase*>& objects, size_t first, size_t end)
{
    int swept = 0;
    for (size_t i = first; i < end; ++i) swept += Swept(objects[i]);
    return swept;
}

// A large struct, array or root set is marked a slice at a time over several steps. Between two
// slices its references may change places (a member map that grows, reversed elements, a root set
// that shrinks and is compacted, an array cut short): none of what it still refers to is swept,
// and what it no longer refers to is, by that pass or the next.
TEST_F(GcTest, LargeObjectsAreMarkedInSlicesAndKeepWhatTheyReferTo)
{
    constexpr int kCount = 5000;
    std::vector<QZObjectBase*> kids;
    for (int i = 0; i < kCount; ++i) kids.push_back(NewStruct());

    {
        SCOPED_TRACE("struct members, map rehashed between slices");
        QZObjectBase* holder = NewStruct();
        for (int i = 0; i < kCount; ++i) SetLink(holder, kOther + 1 + i, kids[static_cast<size_t>(i)]);
        GC_AddRoot(holder);
        EXPECT_TRUE(StepWhileSliced(holder, 0, [&] {
            for (int i = 0; i < 2 * kCount; ++i) {
                RValue* cell = holder->GetOrAddVarRef(kOther + 1 + kCount + i);
                cell->real = i;
                cell->flags = 0;
                cell->kind = KIND_REAL;
            }
        }));
        EXPECT_EQ(CountSwept(kids, 0, kids.size()), 0);
        GC_RemoveRoot(holder);
        GC_FullCollect();
    }
    kids.clear();
    for (int i = 0; i < kCount; ++i) kids.push_back(NewStruct());
    {
        SCOPED_TRACE("array elements reversed, then the array cut short");
        auto* holder = new RefDynamicArrayOfRValue(kCount);
        for (int i = 0; i < kCount; ++i) SetElement(holder, i, kids[static_cast<size_t>(i)]);
        GC_AddRoot(holder);
        EXPECT_TRUE(StepWhileSliced(holder, 0, [&] {
            GC_BeforeMove(holder);
            std::reverse(holder->items, holder->items + holder->length);
        }));
        EXPECT_EQ(CountSwept(kids, 0, kids.size()), 0);
        // Cut short between slices: the marking ends at the new length (reads past it would be
        // caught by the address sanitizer) and what was cut off is swept.
        std::reverse(holder->items, holder->items + holder->length);
        EXPECT_TRUE(StepWhileSliced(holder, 0, [&] { holder->Resize(kCount / 2); }));
        EXPECT_EQ(CountSwept(kids, 0, kCount / 2), 0);
        EXPECT_EQ(CountSwept(kids, kCount / 2, kCount), kCount / 2);
        GC_RemoveRoot(holder);
        GC_FullCollect();
    }
    kids.clear();
    for (int i = 0; i < kCount; ++i) kids.push_back(NewStruct());
    {
        SCOPED_TRACE("root set, half removed and compacted between slices");
        for (QZObjectBase* k : kids) GC_AddRoot(k);
        EXPECT_TRUE(StepWhileSliced(GC_RootContainer(), GC_NUM_GENERATIONS - 1, [&] {
            for (int i = 0; i < kCount / 2; ++i) GC_RemoveRoot(kids[static_cast<size_t>(i)]);
        }));
        EXPECT_EQ(CountSwept(kids, kCount / 2, kCount), 0);
        // The removed roots were queued with the rest before the set changed: the next pass frees them.
        GC_FullCollect();
        EXPECT_EQ(CountSwept(kids, 0, kCount / 2), kCount / 2);
        EXPECT_EQ(CountSwept(kids, kCount / 2, kCount), 0);
        for (int i = kCount / 2; i < kCount; ++i) GC_RemoveRoot(kids[static_cast<size_t>(i)]);
    }
}

// A pass queues a large remembered set over several steps; the set may change between them.
TEST_F(GcTest, LargeRememberedSetIsQueuedOverSeveralSteps)
{
    std::vector<QZObjectBase*> young;
    for (int i = 0; i < 5000; ++i) {
        young.push_back(NewStruct());
        OlderHolder(young.back());  // the holder is remembered by generation 0
    }
    GC_SetTargetFrameTime(0);
    ASSERT_FALSE(GC_CollectPass(0, 1, false));
    GCStepProfile profile{};
    GC_GetStepProfile(&profile);
    EXPECT_GT(profile.work[GC_STEP_BEGIN], 0);
    EXPECT_LT(profile.work[GC_STEP_BEGIN], 5000) << "the first step walked the whole set";
    for (int i = 0; i < 3000; ++i) {
        young.push_back(NewStruct());
        OlderHolder(young.back());
    }
    for (int steps = 0; steps < 1000000 && !GC_CollectPass(0, 1, false); ++steps) {}
    GC_SetTargetFrameTime(100);
    EXPECT_EQ(CountSwept(young, 0, young.size()), 0);
}

TEST_F(GcTest, ObjectMadeDuringPassIsNotSweptByIt)
{
    // A table much larger than the range the pass below collects, so that it need not grow.
    for (int i = 0; i < 400000; ++i) NewStruct();
    GC_Collect(2);
    QZObjectBase* head = NewStruct();
    QZObjectBase* last = head;
    for (int i = 0; i < 100000; ++i) {
        QZObjectBase* next = NewStruct();
        SetLink(last, kNext, next);
        last = next;
    }
    GC_AddRoot(head);
    // Holes inside the range, on top of the free-index stack (a young pass does not compact).
    for (int i = 0; i < 1000; ++i) NewStruct();
    GC_Collect(0);
    QZObjectBase* destroyed = NewStruct();  // inside the range below (takes a hole)

    GC_SetTargetFrameTime(0);
    GC_Collect(-1);
    ASSERT_TRUE(GC_PassInProgress());
    // Unreached by anything yet: must not take a free index of the range (its mark bit is clear).
    std::vector<QZObjectBase*> made;
    for (int i = 0; i < 1000; ++i) made.push_back(NewStruct());
    // An explicit destruction lowers the table's scan cursor into the range; the scan must still
    // come out of it.
    destroyed->Destroy(false);
    for (int i = 0; i < 1000; ++i) made.push_back(NewStruct());
    GC_SetTargetFrameTime(100);
    for (int i = 0; i < 100000 && GC_PassInProgress(); ++i) GC_Collect(-1);
    for (QZObjectBase* o : made) ASSERT_FALSE(Swept(o));
}

int g_disposeCalls = 0;
bool g_disposeResurrects = false;
int g_disposeMakes = 0;  // objects each call makes

void CountingDispose(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ++g_disposeCalls;
    if (g_disposeResurrects) GC_AddRoot(reinterpret_cast<QZObjectBase*>(self));
    for (int i = 0; i < g_disposeMakes; ++i) NewStruct();
    result.kind = KIND_UNDEFINED;
}

TEST_F(GcTest, DisposeRunsOnceAndDelaysTheSweep)
{
    const int disposeId = Code_Variable_FindOrAdd(nullptr, "@@Dispose@@");
    ASSERT_GE(disposeId, 0);
    Object_SetGameStarted(true);
    auto makeDisposable = [&] {
        QZObjectBase* s = NewStruct();
        auto* method = new CScriptRef();
        method->nativeRoutine = CountingDispose;
        RValue* cell = s->GetOrAddVarRef(disposeId);
        cell->obj = method;
        cell->flags = 0;
        cell->kind = KIND_OBJECT;
        GC_WriteBarrier(s, method);
        return s;
    };

    g_disposeCalls = 0;
    g_disposeResurrects = false;
    QZObjectBase* s = makeDisposable();
    QZObjectBase* plain = NewStruct();
    GC_FullCollect();
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_FALSE(Swept(s));
    EXPECT_FALSE(Swept(plain)) << "a pass that called a dispose method sweeps nothing";
    GC_FullCollect();
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_TRUE(Swept(s));
    EXPECT_TRUE(Swept(plain));

    // A dispose method that makes its object reachable again: marking clears the disposed flag,
    // so the method runs again once the object is lost a second time.
    g_disposeCalls = 0;
    g_disposeResurrects = true;
    s = makeDisposable();
    GC_FullCollect();
    EXPECT_EQ(g_disposeCalls, 1);
    g_disposeResurrects = false;
    GC_FullCollect();
    EXPECT_FALSE(Swept(s));
    EXPECT_EQ(s->flags & OBJFLAG_DISPOSED, 0u);
    GC_RemoveRoot(s);
    GC_FullCollect();
    EXPECT_EQ(g_disposeCalls, 2);
    GC_FullCollect();
    EXPECT_TRUE(Swept(s));

    // The walk for dispose methods is budgeted: among many unreachable objects it spans several
    // steps, calls each method once, and the pass still sweeps nothing.
    g_disposeCalls = 0;
    QZObjectBase* first = makeDisposable();
    std::vector<QZObjectBase*> dead;
    for (int i = 0; i < 20000; ++i) dead.push_back(NewStruct());
    QZObjectBase* last = makeDisposable();
    GC_SetTargetFrameTime(0);
    int walkSteps = 0;
    for (int steps = 0; steps < 1000000; ++steps) {
        const bool done = GC_CollectPass(0, 1, false);
        GCStepProfile profile{};
        GC_GetStepProfile(&profile);
        walkSteps += profile.work[GC_STEP_FINISH] > 0;
        if (done) break;
    }
    GC_SetTargetFrameTime(100);
    EXPECT_FALSE(GC_PassInProgress());
    EXPECT_GE(walkSteps, 2);
    EXPECT_EQ(g_disposeCalls, 2);
    EXPECT_FALSE(Swept(first) || Swept(last) || Swept(dead.front()) || Swept(dead.back()));
    GC_FullCollect();
    EXPECT_EQ(g_disposeCalls, 2);
    EXPECT_EQ(CountSwept(dead, 0, dead.size()), static_cast<int>(dead.size()));

    // A method that makes so many objects that the table grows while the walk reads the mark bits
    // (the walk goes on over the objects after it).
    g_disposeCalls = 0;
    g_disposeMakes = 200000;
    makeDisposable();
    for (int i = 0; i < 2000; ++i) NewStruct();
    GC_FullCollect();
    g_disposeMakes = 0;
    EXPECT_EQ(g_disposeCalls, 1);
}

void ThrowingDispose(RValue&, CInstance*, CInstance*, int, RValue*)
{
    ++g_disposeCalls;
    throw std::runtime_error("dispose failed");
}

// A dispose method that raises an exception: the exception reaches the caller of the collection,
// but only after the pass has ended in order, and the method is never called twice.
TEST_F(GcTest, ExceptionFromADisposeMethodLeavesTheCollectorConsistent)
{
    auto makeWithMember = [](int id) {
        QZObjectBase* s = NewStruct();
        auto* method = new CScriptRef();
        method->nativeRoutine = ThrowingDispose;
        RValue* cell = s->GetOrAddVarRef(id);
        cell->obj = method;
        cell->flags = 0;
        cell->kind = KIND_OBJECT;
        GC_WriteBarrier(s, method);
        return s;
    };

    // The swept struct's "dispose" member (collector thread off): the object is freed, the rest
    // of the sweep done.
    g_disposeCalls = 0;
    QZObjectBase* failing = makeWithMember(Code_Variable_FindOrAdd(nullptr, "dispose"));
    QZObjectBase* plain = NewStruct();
    EXPECT_THROW(GC_FullCollect(), std::runtime_error);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_FALSE(GC_PassInProgress());
    EXPECT_TRUE(Swept(failing));
    EXPECT_TRUE(Swept(plain));
    EXPECT_EQ(failing->className, nullptr) << "left half destroyed";
    EXPECT_NO_THROW(GC_FullCollect());

    // "@@Dispose@@": the pass ends without sweeping; a later pass frees the object without a
    // second call.
    g_disposeCalls = 0;
    Object_SetGameStarted(true);
    failing = makeWithMember(Code_Variable_FindOrAdd(nullptr, "@@Dispose@@"));
    plain = NewStruct();
    EXPECT_THROW(GC_FullCollect(), std::runtime_error);
    EXPECT_FALSE(GC_PassInProgress());
    EXPECT_FALSE(Swept(plain));
    EXPECT_NO_THROW(GC_FullCollect());
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_TRUE(Swept(failing));
    EXPECT_TRUE(Swept(plain));
}

TEST_F(GcTest, WeakReferenceIsClearedWhenItsTargetIsSwept)
{
    QZObjectBase* holder = NewStruct();
    GC_AddRoot(holder);
    QZObjectBase* target = NewStruct();
    SetLink(holder, kNext, target);
    CWeakRef* weak = GC_Watch(target);

    GC_FullCollect();
    EXPECT_EQ(weak->target, target);
    SetLink(holder, kNext, nullptr);
    GC_FullCollect();
    EXPECT_TRUE(Swept(target));
    EXPECT_EQ(weak->target, nullptr);
    RValue* ref = weak->FindMemberByName("ref");
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(RValue_GetKind(weak->GetVarRef(Code_Variable_Find("ref"))), KIND_UNDEFINED);
}

// Survivors interleaved with garbage, so that compaction has holes to close.
std::vector<QZObjectBase*> MakeInterleaved(int survivors)
{
    std::vector<QZObjectBase*> kept;
    for (int i = 0; i < survivors; ++i) {
        QZObjectBase* s = NewStruct();
        GC_AddRoot(s);
        kept.push_back(s);
        NewStruct();
    }
    return kept;
}

// A young pass raises the objects of generation 0 it marks that have lived through GC_PROMOTION_AGE
// passes into generation 1, where they stay; it never moves an object in the table.
TEST_F(GcTest, YoungPassesRaiseTheirOldSurvivorsWithoutMovingThem)
{
    static_assert(GC_PROMOTION_AGE == 2);
    std::vector<QZObjectBase*> kept = MakeInterleaved(100);
    std::vector<int> indices;
    for (QZObjectBase* s : kept) indices.push_back(s->gcIndex);
    const struct {
        int pass;
        int generationAfter;
    } steps[] = {{0, 0}, {1, 1}, {0, 1}, {1, 1}};
    for (const auto& step : steps) {
        GC_Collect(step.pass);
        for (size_t i = 0; i < kept.size(); ++i) {
            ASSERT_FALSE(Swept(kept[i]));
            ASSERT_EQ(kept[i]->generation, step.generationAfter);
            ASSERT_EQ(kept[i]->gcIndex, indices[i]);
        }
    }
}

// What a raised object refers to lives on whatever its age: a young object it held when raised, or
// one stored into it afterwards, keeps it remembered by generation 0 until raised in turn. An
// older holder whose young objects have all been raised leaves generation 0's set, so that young
// passes stop marking it, and comes back with the next young object stored into it. A raised
// object let go of is freed by the next pass of generation 1, not by the young passes.
TEST_F(GcTest, RaisedSurvivorKeepsWhatItHoldsAndOlderHoldersLeaveTheYoungSet)
{
    QZObjectBase* old = OlderHolder(NewStruct());
    GC_AddRoot(old);
    QZObjectBase* kept = NewStruct();
    GC_AddRoot(kept);
    QZObjectBase* sameAge = NewStruct();
    SetLink(kept, kNext, sameAge);
    GC_Collect(0);
    QZObjectBase* younger = NewStruct();  // one pass younger than the object holding it
    SetLink(kept, kOther, younger);
    GC_Collect(0);
    ASSERT_EQ(kept->generation, 1);
    ASSERT_EQ(sameAge->generation, 1);
    ASSERT_EQ(younger->generation, 0);
    EXPECT_TRUE(g_GC.gens[0].remembered.Find(kept)) << "raised while holding a young object";
    GC_Collect(0);
    EXPECT_FALSE(Swept(younger));
    EXPECT_EQ(younger->generation, 1);
    GC_Collect(0);
    EXPECT_FALSE(g_GC.gens[0].remembered.Find(kept)) << "holds nothing young any more";
    EXPECT_FALSE(g_GC.gens[0].remembered.Find(old)) << "holds nothing young any more";
    QZObjectBase* stored = NewStruct();  // into the raised object, and into the oldest one
    SetLink(kept, kNext, stored);
    QZObjectBase* storedInOld = NewStruct();
    SetLink(old, kOther, storedInOld);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        GC_Collect(0);
        ASSERT_FALSE(Swept(stored));
        ASSERT_FALSE(Swept(storedInOld));
        ASSERT_FALSE(Swept(younger));
        ASSERT_FALSE(Swept(sameAge));
    }
    // Everything has been raised: the next young pass has nothing to mark.
    GC_Collect(0);
    GCStepProfile profile;
    GC_GetStepProfile(&profile);
    EXPECT_EQ(profile.work[GC_STEP_MARK], 0) << "a young pass still marks the raised objects";
    EXPECT_EQ(g_GC.gens[0].remembered.count, 0);

    GC_RemoveRoot(kept);
    GC_Collect(0);
    EXPECT_FALSE(Swept(kept));
    GC_Collect(1);
    EXPECT_TRUE(Swept(kept));
    EXPECT_TRUE(Swept(younger));
    EXPECT_TRUE(Swept(stored));
    EXPECT_FALSE(Swept(storedInOld));
    GC_RemoveRoot(old);
}

// A large older holder is marked a slice at a time. Once what it held has been raised, its marking
// finds nothing young and it leaves generation 0's set, unless a young object was stored into a
// part already marked between two slices: the next young passes must still keep that one.
TEST_F(GcTest, LargeOlderHolderKeepsAYoungObjectStoredBetweenItsSlices)
{
    constexpr int kCount = 2000;
    GC_SetNewObjectGeneration(GC_NUM_GENERATIONS - 1);
    QZObjectBase* holder = NewStruct();
    GC_SetNewObjectGeneration(0);
    GC_AddRoot(holder);
    for (int i = 0; i < kCount; ++i) SetLink(holder, kOther + 1 + i, NewStruct());
    GC_Collect(0);
    GC_Collect(0);  // what it holds is raised
    QZObjectBase* late = nullptr;
    ASSERT_TRUE(StepWhileSliced(holder, 0, [&] {
        // The first member in map order: its slice has been marked.
        const HashMap* map = holder->varMap;
        int32_t first = 0;
        while (map->entries[first].hash <= 0) ++first;
        late = NewStruct();
        auto* cell = static_cast<RValue*>(map->entries[first].value);
        cell->obj = late;
        GC_WriteBarrier(holder, late);
    }));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        GC_Collect(0);
        ASSERT_FALSE(Swept(late));
    }
    GC_RemoveRoot(holder);
}

// The game's pattern of objects kept a few steps: every one is raised before it dies, and the
// per-frame collector takes a pass of generation 1 once enough have been raised, so the live count
// stays bounded however long the game runs.
TEST_F(GcTest, RaisedObjectsLetGoAreFreedByPassesOfGenerationOne)
{
    const StoppedClock clock;
    QZObjectBase* holder = RootedOldStruct();
    GC_Collect(-1);
    const int live = GC_LiveCount();
    int most = live, middlePasses = 0;
    const int slots[] = {kNext, kOther, kNext + 100};
    for (int step = 0; step < 5000; ++step) {
        SetLink(holder, slots[step % 3], NewStruct());  // held through three passes
        GC_Collect(-1);
        GCStats stats;
        GC_GetStats(&stats);
        middlePasses += stats.generationCollected == 1;
        most = std::max(most, GC_LiveCount());
    }
    EXPECT_GE(middlePasses, 3);
    EXPECT_LE(most, live + 3 + GC_RAISED_PASS_MINIMUM) << "raised objects let go stay alive";
    GC_RemoveRoot(holder);
}

// Table indices of the objects, in table order of the objects' current positions.
std::vector<int> SortedIndices(const std::vector<QZObjectBase*>& objects)
{
    std::vector<int> v;
    for (QZObjectBase* o : objects) v.push_back(o->gcIndex);
    std::sort(v.begin(), v.end());
    return v;
}

// Objects ordered by table index.
std::vector<QZObjectBase*> TableOrder(std::vector<QZObjectBase*> objects)
{
    std::sort(objects.begin(), objects.end(), [](QZObjectBase* a, QZObjectBase* b) { return a->gcIndex < b->gcIndex; });
    return objects;
}

TEST_F(GcTest, OlderPassesPromoteAndCompact)
{
    GC_RootContainer();  // made first, so that it lies outside the run of survivors
    std::vector<QZObjectBase*> kept = MakeInterleaved(100);
    const std::vector<QZObjectBase*> order = TableOrder(kept);
    // Each pass of G >= 2 moves the objects of generations below G - 1 up by one.
    const struct {
        int pass;
        int generationAfter;
    } steps[] = {{2, 1}, {2, 1}, {3, 2}, {4, 3}, {4, 3}, {0, 3}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.pass);
        GC_Collect(step.pass);
        for (QZObjectBase* s : kept) {
            ASSERT_FALSE(Swept(s));
            ASSERT_EQ(s->generation, step.generationAfter);
        }
        // Compaction closes the holes left by the garbage and keeps table order.
        const std::vector<int> indices = SortedIndices(kept);
        EXPECT_EQ(indices.back() - indices.front() + 1, static_cast<int>(kept.size()));
        EXPECT_EQ(TableOrder(kept), order);
    }
    // Promoted objects are still rooted through the remembered sets of their new generation.
    for (int g = 0; g < GC_NUM_GENERATIONS; ++g) GC_Collect(g);
    for (QZObjectBase* s : kept) EXPECT_FALSE(Swept(s));
}

// An older pass moves the younger remembered sets up a generation, then walks the table over
// several steps raising the objects' generations. An object destroyed in between leaves every set
// it is in: one left behind would be read after its free by the next pass that queues that set.
TEST_F(GcTest, ObjectDestroyedWhileAPassPromotesLeavesTheRememberedSets)
{
    constexpr int kFill = 3 * 4096;  // the walk of the table takes several minimal steps
    auto* holder = new RefDynamicArrayOfRValue(kFill);
    for (int i = 0; i < kFill; ++i) SetElement(holder, i, NewStruct());
    GC_AddRoot(holder);
    // A generation-1 array holding a generation-0 struct, remembered by generation 0 at the end of
    // the table. A pass of generation 3 moves it into generation 1's set, which it needs once the
    // walk has raised it to generation 2, while it is still of generation 1.
    GC_SetNewObjectGeneration(1);
    auto* young = new RefDynamicArrayOfRValue(1);
    GC_SetNewObjectGeneration(0);
    SetElement(young, 0, NewStruct());
    GC_AddRoot(young);
    GC_SetTargetFrameTime(0);
    ASSERT_TRUE(StepIntoTheCompaction()) << "the pass ended before its table walk was seen";
    ASSERT_EQ(young->generation, 1) << "already promoted: the walk reached it";
    ASSERT_TRUE(g_GC.gens[1].remembered.Find(young)) << "not moved up to generation 1's set";
    GC_RemoveRoot(young);
    young->Destroy(false);
    auto remembered = [gone = static_cast<void*>(young)] {
        int sets = 0;
        for (const GCGeneration& g : g_GC.gens) sets += g.remembered.Find(gone) != nullptr;
        return sets;
    };
    EXPECT_EQ(remembered(), 0);
    for (int steps = 0; steps < 1000000 && !GC_CollectPass(3, 1, false); ++steps) {}
    EXPECT_EQ(remembered(), 0);
    GC_SetTargetFrameTime(100);
    GC_Collect(1);  // queues generation 1's remembered set
    GC_RemoveRoot(holder);
}

// The compaction raises the objects below G - 1 by one as its walk reaches them, over several
// steps. An object the walk has yet to reach that comes to hold a young object made meanwhile
// (outside the walk, so never raised) must be remembered for it: once raised, the holder is no
// longer marked by the young passes on its own account.
TEST_F(GcTest, YoungObjectStoredWhileTheCompactionWalksIsKept)
{
    constexpr int kFill = 3 * 4096;  // the walk of the table takes several minimal steps
    auto* filler = new RefDynamicArrayOfRValue(kFill);
    for (int i = 0; i < kFill; ++i) SetElement(filler, i, NewStruct());
    GC_AddRoot(filler);
    QZObjectBase* holder = NewStruct();  // last in the table: the walk reaches it last
    GC_AddRoot(holder);
    GC_SetTargetFrameTime(0);
    ASSERT_TRUE(StepIntoTheCompaction()) << "the pass ended before its table walk was seen";
    ASSERT_EQ(g_GC.phase, GCPhase::kCompact) << "the walk ended in its first step";
    ASSERT_EQ(holder->generation, 0) << "the walk reached the holder already";
    QZObjectBase* young = NewStruct();
    SetLink(holder, kNext, young);
    for (int steps = 0; steps < 1000000 && !GC_CollectPass(3, 1, false); ++steps) {}
    GC_SetTargetFrameTime(100);
    ASSERT_EQ(holder->generation, 1);
    ASSERT_EQ(young->generation, 0);
    for (int g : {0, 0, 1}) {
        SCOPED_TRACE(g);
        GC_Collect(g);
        ASSERT_FALSE(Swept(young));
    }
    GC_RemoveRoot(holder);
    GC_RemoveRoot(filler);
}

// An older pass moves the younger remembered sets up a generation a slice of entries at a time.
// Objects remembered before it or while it walks a set (the set grows and is rebuilt under the
// walk) stay remembered.
TEST_F(GcTest, RememberedSetsAreMovedUpOverSeveralSteps)
{
    // Generation-1 holders of generation-0 structs: generation 0 alone remembers them, and a pass of
    // generation 3 raises both by one, so that generation 1 must remember the holders from then on.
    std::vector<QZObjectBase*> before, during, youngBefore, youngDuring;
    auto hold = [](std::vector<QZObjectBase*>& holders, std::vector<QZObjectBase*>& young) {
        for (int i = 0; i < 5000; ++i) {
            young.push_back(NewStruct());
            holders.push_back(OlderHolder(young.back(), 1));
            GC_AddRoot(holders.back());
        }
    };
    hold(before, youngBefore);
    GC_SetTargetFrameTime(0);
    int promotingSteps = 0;
    for (int steps = 0; steps < 1000000 && !GC_CollectPass(3, 1, false); ++steps) {
        if (g_GC.phase != GCPhase::kPromote || g_GC.promoteGen != 0 || ++promotingSteps != 2) continue;
        hold(during, youngDuring);
    }
    GC_SetTargetFrameTime(100);
    ASSERT_GE(promotingSteps, 2) << "the set was moved up in one step";
    auto forgotten = [](const std::vector<QZObjectBase*>& holders) {
        int n = 0;
        for (QZObjectBase* o : holders) n += !g_GC.gens[o->generation - 1].remembered.Find(o);
        return n;
    };
    EXPECT_EQ(forgotten(before), 0);
    EXPECT_EQ(forgotten(during), 0);
    for (int g : {0, 1}) {
        GC_Collect(g);
        EXPECT_EQ(CountSwept(youngBefore, 0, youngBefore.size()) + CountSwept(youngDuring, 0, youngDuring.size()), 0);
    }
    for (QZObjectBase* o : before) GC_RemoveRoot(o);
    for (QZObjectBase* o : during) GC_RemoveRoot(o);
}

TEST_F(GcTest, GcCollectRunsForcedGenerationThreeEvenWithPerFrameOff)
{
    for (int i = 0; i < 20000; ++i) GC_AddRoot(NewStruct());
    GC_SetTargetFrameTime(0);
    GC_SetPerFrame(false);
    QZObjectBase* lost = NewStruct();
    GC_Collect(-1);
    EXPECT_FALSE(GC_PassInProgress());
    EXPECT_FALSE(Swept(lost)) << "per-frame collection is off";

    GC_RequestFullCollect();
    GC_Collect(-1);
    EXPECT_FALSE(GC_PassInProgress()) << "a requested collection is forced: no time limit";
    EXPECT_TRUE(Swept(lost));
    GCStats stats;
    GC_GetStats(&stats);
    EXPECT_TRUE(stats.valid);
    EXPECT_EQ(stats.generationCollected, 3);
    EXPECT_EQ(stats.collected, 1);

    // Only once.
    lost = NewStruct();
    GC_Collect(-1);
    EXPECT_FALSE(Swept(lost));
}

TEST_F(GcTest, PerFrameCollectorEscalatesOneGenerationAtATime)
{
    // Records start fresh (the previous test's shutdown reset them).
    struct Case {
        int objects;
        std::vector<int> generations;  // collected by consecutive frame steps
        bool emptyFirst = false;       // a pass that marks nothing comes first
    };
    const Case cases[] = {
        {50, {0, 0, 0}},            // small passes never escalate
        {300, {0, 1, 2, 3, 0, 0}},  // the swept share is far below the initial ratio
        // A pass of an empty generation gives no baseline: the first pass with objects takes it.
        {300, {0, 1, 2, 3, 0, 0}, true},
    };
    const StoppedClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objects);
        GC_SetTargetFrameTime(1000000);
        if (c.emptyFirst) GC_Collect(-1);
        for (int i = 0; i < c.objects; ++i) GC_AddRoot(NewStruct());
        for (int expected : c.generations) {
            GC_Collect(-1);
            GCStats stats;
            GC_GetStats(&stats);
            ASSERT_TRUE(stats.valid);
            EXPECT_EQ(stats.generationCollected, expected);
        }
        // Back to fresh records for the next case.
        GC_ReleaseRoots();
        g_pObjectPrototype = nullptr;
        GC_FullCollect();
        GC_Finalise();
    }
}

// Explicitly destroyed objects must not stay in the remembered sets or on the worklist.
TEST_F(GcTest, DestroyedObjectLeavesTheCollectorsSets)
{
    GC_SetNewObjectGeneration(GC_NUM_GENERATIONS - 1);
    auto* remembered = new RefDynamicArrayOfRValue(1);
    GC_SetNewObjectGeneration(0);
    SetElement(remembered, 0, NewStruct());  // remembered by generations 0 to 3
    remembered->Destroy(false);
    GC_Collect(0);

    QZObjectBase* head = NewStruct();
    QZObjectBase* last = head;
    for (int i = 0; i < 200000; ++i) {
        QZObjectBase* next = NewStruct();
        SetLink(last, kNext, next);
        last = next;
    }
    GC_AddRoot(head);
    QZObjectBase* holder = NewStruct();
    GC_AddRoot(holder);
    auto* queued = new RefDynamicArrayOfRValue(1);  // unreachable, inside the range of the pass
    GC_SetTargetFrameTime(0);
    GC_Collect(-1);
    ASSERT_TRUE(GC_PassInProgress());
    ASSERT_EQ(holder->markEpoch, GC_CurrentEpoch());
    SetLink(holder, kNext, queued);  // queued by the write barrier
    ASSERT_TRUE(queued->flags & OBJFLAG_QUEUED);
    SetLink(holder, kNext, nullptr);
    queued->Destroy(false);
    GC_SetTargetFrameTime(100);
    for (int i = 0; i < 100000 && GC_PassInProgress(); ++i) GC_Collect(-1);
    EXPECT_FALSE(GC_PassInProgress());

    // A remembered object whose worklist entry (made at the start of the pass) still waits. Each
    // array weighs 65 references, far above any mark quota, so the first step stops early.
    GC_Collect(0);
    std::vector<RefDynamicArrayOfRValue*> arrays;
    GC_SetNewObjectGeneration(GC_NUM_GENERATIONS - 1);
    for (int i = 0; i < 2000; ++i) arrays.push_back(new RefDynamicArrayOfRValue(64));
    GC_SetNewObjectGeneration(0);
    for (RefDynamicArrayOfRValue* a : arrays) SetElement(a, 0, NewStruct());  // remembered by generation 0
    GC_SetTargetFrameTime(0);
    ASSERT_FALSE(GC_CollectPass(0, 1000, false));
    std::vector<RefDynamicArrayOfRValue*> kept;
    for (RefDynamicArrayOfRValue* a : arrays) {
        if (a->markEpoch == GC_CurrentEpoch()) {
            kept.push_back(a);
            continue;
        }
        a->Destroy(false);  // deleted: a waiting entry would be marked after the free
    }
    ASSERT_LT(kept.size(), arrays.size()) << "the first step marked every remembered array";
    GC_SetTargetFrameTime(1000000);
    for (int i = 0; i < 100 && !GC_CollectPass(0, 1000, false); ++i) {}
    EXPECT_FALSE(GC_PassInProgress());
}

}  // namespace gc_test
