// The collector thread: the same objects are freed with it on and off, deferred string and array
// releases reach the main thread, and a step never sweeps while the previous batch is unfinished.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/ref_string.h"
#include "core/variable_names.h"
#include "support/bare_instance.h"
#include "support/gc_watch.h"

namespace gc_thread_test {

constexpr int kNext = VARIABLE_ID_FIRST + 7101;
constexpr int kText = VARIABLE_ID_FIRST + 7102;
constexpr int kList = VARIABLE_ID_FIRST + 7103;

QZObjectBase* NewStruct() { return QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false); }

void SetLink(QZObjectBase* from, int id, QZObjectBase* to)
{
    RValue* cell = from->GetOrAddVarRef(id);
    cell->obj = to;
    cell->flags = 0;
    cell->kind = KIND_OBJECT;
    GC_WriteBarrier(from, to);
}

// A second holder of a shared string record.
void SetString(RValue* cell, RefString* text)
{
    RefString_AddRef(text);
    cell->str = text;
    cell->flags = 0;
    cell->kind = KIND_STRING;
}

void SetArray(RValue* cell, RefDynamicArrayOfRValue* a, QZObjectBase* container)
{
    Array_IncRef(a);
    cell->arr = a;
    cell->flags = 0;
    cell->kind = KIND_ARRAY;
    GC_WriteBarrier(container, a);
}

// One graph of every freed kind: structs with string members, arrays holding strings, arrays and
// structs, cycles, a weak reference whose target dies with it; some of it reachable.
struct Graph {
    std::vector<CWeakRef*> watches;
    std::vector<bool> expectAlive;
    QZObjectBase* root = nullptr;

    void Add(QZObjectBase* o, bool alive)
    {
        watches.push_back(GC_Watch(o));
        expectAlive.push_back(alive);
    }

    Graph(RefString* text, int copies)
    {
        root = NewStruct();
        GC_AddRoot(root);
        QZObjectBase* lastAlive = root;
        for (int i = 0; i < copies; ++i) {
            const bool alive = i % 3 == 0;
            QZObjectBase* s = NewStruct();
            SetString(s->GetOrAddVarRef(kText), text);
            auto* list = new RefDynamicArrayOfRValue(3);
            SetString(&list->items[0], text);
            auto* inner = new RefDynamicArrayOfRValue(1);
            SetArray(&list->items[1], inner, list);
            list->items[2].obj = s;
            list->items[2].kind = KIND_OBJECT;
            GC_WriteBarrier(list, s);
            SetArray(s->GetOrAddVarRef(kList), list, s);  // cycle struct <-> array
            auto* weak = new CWeakRef();                  // unrooted: dies with the graph
            weak->SetTarget(s);
            s->AddOwnedObject(weak);
            if (alive) {
                SetLink(lastAlive, kNext, s);
                lastAlive = s;
            }
            Add(s, alive);
            Add(list, alive);
            Add(inner, alive);
            Add(weak, alive);
        }
    }
    std::vector<bool> Alive() const
    {
        std::vector<bool> v;
        for (CWeakRef* w : watches) v.push_back(w->target != nullptr);
        return v;
    }
};

class GcThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Variable_Init(0, 0, 0);
        GC_StartThread();
    }
    void TearDown() override
    {
        EXPECT_EQ(GC_TestEndSession(), 0);
        Code_Variable_Free();
    }
};

TEST_F(GcThreadTest, SameObjectsFreedWithThreadOnAndOff)
{
    RefString* text = RefString_New("shared");
    std::vector<bool> results[2];
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "thread on" : "thread off");
        GC_SetThreadWanted(threaded);
        Graph g(text, 30);
        const int recycledBefore = ObjectRecycle_Count(OBJKIND_STRUCT);
        GC_FullCollect();  // drains the thread
        results[threaded] = g.Alive();
        EXPECT_EQ(results[threaded], g.expectAlive);
        EXPECT_EQ(ObjectRecycle_Count(OBJKIND_STRUCT) - recycledBefore, 20) << "freed structs are recycled";

        // Everything goes; every holder of the string has let go of it once the thread is drained.
        GC_RemoveRoot(g.root);
        for (CWeakRef* w : g.watches) GC_RemoveRoot(w);
        GC_FullCollect();
        EXPECT_EQ(text->count.load(), 1);
    }
    EXPECT_EQ(results[0], results[1]);
    RefString_Release(text);
}

// Frees itself only once the test lets it, so that a batch stays unfinished.
class SlowToFree : public QZObjectBase {
public:
    static std::atomic<bool> mayFinish;
    static std::atomic<int> entered;

    SlowToFree() : QZObjectBase(0, KIND_UNSET)
    {
        objectKind = 20;
        GC_RegisterNew(this);
    }
    void Free(bool keepSmallMap) override
    {
        QZObjectBase::Free(keepSmallMap);
        delete this;
    }
    void FreeToList(bool keepSmallMap, GCReleaseList* list) override
    {
        entered.fetch_add(1);
        // Bounded, so that a collector that waits for this batch fails the test instead of hanging.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!mayFinish.load() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        ReleaseVariables(keepSmallMap, list);
        delete this;
    }
};
std::atomic<bool> SlowToFree::mayFinish{false};
std::atomic<int> SlowToFree::entered{0};

TEST_F(GcThreadTest, StepWaitsForUnfinishedBatchWithoutSweeping)
{
    GC_SetThreadWanted(true);
    SlowToFree::mayFinish = false;
    new SlowToFree();
    GC_Collect(0);  // sweeps it into a batch that the thread cannot finish yet
    QZObjectBase* lost = NewStruct();
    GC_Collect(-1);
    EXPECT_TRUE(GC_PassInProgress());
    EXPECT_NE(lost->gcIndex, -1) << "swept while the thread still works on the previous batch";

    SlowToFree::mayFinish = true;
    for (int i = 0; i < 1000000 && GC_PassInProgress(); ++i) GC_Collect(-1);
    EXPECT_FALSE(GC_PassInProgress());
    EXPECT_EQ(lost->gcIndex, -1);
    EXPECT_EQ(SlowToFree::entered.load(), 1);
}

// An instance's first variables live in its cell block and the rest in pool cells. Freed on either
// side, with the strings and arrays of its block cells released on the main thread after the
// collector thread has let the instance go, every string it held is released.
TEST_F(GcThreadTest, InstanceVariablesAreReleasedWithTheirBlockOnEitherSide)
{
    constexpr int kInstances = 20;
    constexpr int kVariables = CellBlock::kCapacity + 7;
    RefString* text = RefString_New("held");
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "thread on" : "thread off");
        GC_SetThreadWanted(threaded);
        std::vector<CWeakRef*> watches;
        for (int i = 0; i < kInstances; ++i) {
            auto* inst = new BareInstance();
            for (int v = 0; v < kVariables; ++v) {
                RValue* cell = inst->GetOwnVarRef(kText + 10 + v);
                if (v % 3 == 0) SetString(cell, text);
                else if (v % 3 == 1) SetArray(cell, new RefDynamicArrayOfRValue(1), inst);
                else RValue_FromReal(cell, v);
            }
            watches.push_back(GC_Watch(inst));
        }
        EXPECT_EQ(text->count.load(), 1 + kInstances * ((kVariables + 2) / 3));
        GC_FullCollect();  // drains the thread
        for (CWeakRef* w : watches) {
            EXPECT_EQ(w->target, nullptr);
            GC_RemoveRoot(w);
        }
        EXPECT_EQ(text->count.load(), 1);
    }
    RefString_Release(text);
}

// Many frames of garbage with the thread on: the hand-off runs every frame (run under TSan too).
TEST_F(GcThreadTest, FrameStepsHandBatchesToTheThread)
{
    GC_SetThreadWanted(true);
    RefString* text = RefString_New("frame");
    QZObjectBase* keep = NewStruct();
    GC_AddRoot(keep);
    for (int frame = 0; frame < 200; ++frame) {
        for (int i = 0; i < 50; ++i) {
            QZObjectBase* s = NewStruct();
            SetString(s->GetOrAddVarRef(kText), text);
            auto* a = new RefDynamicArrayOfRValue(1);
            SetString(&a->items[0], text);
            SetArray(s->GetOrAddVarRef(kList), a, s);
            if (i == 0) SetLink(keep, kNext, s);  // the newest one survives
        }
        GC_Collect(-1);
    }
    QZObjectBase* survivor = keep->FindOwnVarRef(kNext)->obj;
    GC_FullCollect();
    EXPECT_NE(survivor->gcIndex, -1);
    EXPECT_EQ(text->count.load(), 3) << "the survivor's two holders and ours";
    GC_RemoveRoot(keep);
    GC_FullCollect();
    EXPECT_EQ(text->count.load(), 1);
    RefString_Release(text);
}

// A clock that jumps a millisecond at every reading: each step stops at its first look at it.
std::atomic<int64_t> s_jumpingNow{0};
int64_t JumpingClock() { return s_jumpingNow.fetch_add(1000) + 1000; }

// A forced collection that interrupts a pass in the middle of its sweep. Dead arrays the first
// slice met are held by dead structs the slice had not reached; the forced pass must not free those
// arrays before the structs that still count them down (with the thread: deleted while parked; on
// the main thread: freed twice).
TEST_F(GcThreadTest, ForcedCollectionInTheMiddleOfASweep)
{
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "thread on" : "thread off");
        GC_SetThreadWanted(threaded);
        GC_FullCollect();  // takes up the setting
        // Arrays, then their holders, then arrays again: whichever way the indices run, the sweep
        // meets a block of arrays first and their holders later.
        constexpr int kGroup = 200;
        std::vector<RefDynamicArrayOfRValue*> first, last;
        for (int i = 0; i < kGroup; ++i) first.push_back(new RefDynamicArrayOfRValue(1));
        std::vector<QZObjectBase*> holders;
        for (int i = 0; i < kGroup; ++i) holders.push_back(NewStruct());
        for (int i = 0; i < kGroup; ++i) last.push_back(new RefDynamicArrayOfRValue(1));
        for (int i = 0; i < kGroup; ++i) {
            SetArray(holders[i]->GetOrAddVarRef(kList), first[i], holders[i]);
            SetArray(holders[i]->GetOrAddVarRef(kText), last[i], holders[i]);
        }
        const int before = GC_LiveCount();
        const GCClock previous = GC_SetClock(JumpingClock);
        // Step until the sweep has begun and stopped part-way.
        for (int i = 0; i < 20 && GC_LiveCount() == before; ++i) GC_Collect(-1);
        ASSERT_TRUE(GC_PassInProgress());
        ASSERT_LT(GC_LiveCount(), before) << "no slice of the sweep ran";
        ASSERT_GT(GC_LiveCount(), before - 3 * kGroup) << "the sweep did not stop part-way";
        GC_SetClock(previous);
        GC_FullCollect();
        EXPECT_EQ(GC_LiveCount(), before - 3 * kGroup);
        EXPECT_FALSE(GC_PassInProgress());
    }
}

// Voluntary context switches of the thread named `name` in this process, or -1 when none is found.
long ContextSwitchesOf(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName != name) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

// With nothing to free the thread sleeps: it does not wake at all, however long the game idles;
// a published batch wakes it at once.
TEST_F(GcThreadTest, IdleThreadSleepsUntilABatchArrives)
{
    GC_SetThreadWanted(true);
    GC_FullCollect();  // takes up the thread setting; the thread is idle from here on
    // The thread may still be on its way into its wait (or held a moment on the wake-up mutex):
    // the count is taken once it has settled.
    long before = ContextSwitchesOf("GC Thread");
    ASSERT_GE(before, 0) << "no thread named \"GC Thread\"";
    for (long settled = -1; settled != before;) {
        settled = before;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        before = ContextSwitchesOf("GC Thread");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(ContextSwitchesOf("GC Thread") - before, 1) << "the idle thread woke up";

    for (int i = 0; i < 100; ++i) NewStruct();
    GC_FullCollect();  // sweeps them into a batch for the thread and waits for it
    EXPECT_GT(ContextSwitchesOf("GC Thread"), before);
    EXPECT_EQ(GC_LiveCount(), 0);
}

}  // namespace gc_thread_test
