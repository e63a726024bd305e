// The remembered sets through a long random run of stores, drops, destructions and passes of every
// generation cut at random points: after each step every entry of every set is an object still in
// the table, flagged remembered, and no younger than the set. An entry that breaks this outlives
// its object on a recycle list, and the next pass that walks the set reads freed memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/gc.h"
#include "core/gc_internal.h"
#include "core/object.h"
#include "core/variable_names.h"
#include "support/gc_watch.h"

namespace gc_remembered_test {

constexpr int kLinks[] = {VARIABLE_ID_FIRST + 7201, VARIABLE_ID_FIRST + 7202};

QZObjectBase* NewStruct(int generation)
{
    const int saved = GC_GetNewObjectGeneration();
    GC_SetNewObjectGeneration(generation);
    QZObjectBase* s = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    GC_SetNewObjectGeneration(saved);
    return s;
}

void SetLink(QZObjectBase* from, int id, QZObjectBase* to) { GC_TestLink(from, id, to); }

QZObjectBase* Link(QZObjectBase* from, int id)
{
    const RValue* cell = from->FindOwnVarRef(id);
    return cell && cell->kind == KIND_OBJECT ? cell->obj : nullptr;
}

// A clock that moves on by a few microseconds at every read, so that with a small budget the steps
// end at ever different points of every phase.
uint64_t s_clockState = 1;
int64_t s_now = 0;
int64_t JitterClock()
{
    s_clockState = s_clockState * 6364136223846793005ull + 1442695040888963407ull;
    s_now += 1 + static_cast<int64_t>((s_clockState >> 33) % 7);
    return s_now;
}

// Empty when every remembered entry is sound; else what is wrong with the first bad one.
std::string RememberedFault()
{
    const GCState& s = g_GC;
    for (int g = 0; g < GC_NUM_GENERATIONS; ++g) {
        for (const auto& e : s.gens[g].remembered) {
            const auto* obj = static_cast<const QZObjectBase*>(e.key);
            const std::string where = "set " + std::to_string(g) + ": ";
            if (obj->gcIndex < 0 || static_cast<size_t>(obj->gcIndex) >= s.table.size() || s.table[static_cast<size_t>(obj->gcIndex)] != obj)
                return where + "an object out of the table";
            if (!(obj->flags & OBJFLAG_REMEMBERED)) return where + "an object without the remembered flag";
            if (obj->generation < g) return where + "an object of generation " + std::to_string(obj->generation);
        }
    }
    return {};
}

class GcRememberedTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        Code_Variable_Init(0, 0, 0);
        previousClock_ = GC_SetClock(JitterClock);
        GC_SetPerFrame(true);
        GC_SetTargetFrameTime(40);
        GC_SetThreadWanted(GetParam());
        if (GetParam()) GC_StartThread();
    }
    void TearDown() override
    {
        EXPECT_EQ(GC_TestEndSession(), 0);
        GC_SetTargetFrameTime(100);
        GC_SetClock(previousClock_);
        Code_Variable_Free();
    }
    GCClock previousClock_ = nullptr;
};

// Objects are made young (some as loading would make them, in the oldest generation), linked from
// one another in every direction of age, unlinked, rooted and unrooted, and destroyed outright once
// nothing tracked refers to them, between per-frame steps and forced passes of each generation.
TEST_P(GcRememberedTest, EveryEntryIsALiveFlaggedObjectNoYoungerThanItsSet)
{
    std::mt19937 rng(GetParam() ? 91u : 17u);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    std::vector<QZObjectBase*> objects;  // tracked, live (swept ones are pruned after each step)
    std::vector<QZObjectBase*> rooted;
    for (int i = 0; i < 4; ++i) {
        objects.push_back(NewStruct(GC_NUM_GENERATIONS - 1));
        GC_AddRoot(objects.back());
        rooted.push_back(objects.back());
    }
    auto unroot = [&](QZObjectBase* o) {
        auto it = std::find(rooted.begin(), rooted.end(), o);
        if (it == rooted.end()) return;
        GC_RemoveRoot(o);
        rooted.erase(it);
    };
    for (int step = 0; step < 30000; ++step) {
        const uint32_t action = rng() % 100;
        if (action < 25) {
            QZObjectBase* made = NewStruct(rng() % 16 == 0 ? GC_NUM_GENERATIONS - 1 : 0);
            SetLink(objects[pick(objects.size())], kLinks[rng() % 2], made);
            objects.push_back(made);
        } else if (action < 45) {
            SetLink(objects[pick(objects.size())], kLinks[rng() % 2], objects[pick(objects.size())]);
        } else if (action < 55) {
            SetLink(objects[pick(objects.size())], kLinks[rng() % 2], nullptr);
        } else if (action < 58) {
            QZObjectBase* o = objects[pick(objects.size())];
            if (std::find(rooted.begin(), rooted.end(), o) == rooted.end()) {
                GC_AddRoot(o);
                rooted.push_back(o);
            } else if (rooted.size() > 1) {
                unroot(o);
            }
        } else if (action < 63 && objects.size() > 8) {
            // Destroyed by the program: nothing tracked refers to it any more.
            QZObjectBase* victim = objects[pick(objects.size())];
            if (rooted.size() == 1 && rooted[0] == victim) continue;
            for (QZObjectBase* o : objects)
                for (const int id : kLinks)
                    if (Link(o, id) == victim) SetLink(o, id, nullptr);
            unroot(victim);
            objects.erase(std::find(objects.begin(), objects.end(), victim));
            victim->Destroy(false);
        } else if (action < 99) {
            GC_Collect(-1);
            GC_ProcessDecRefList();
        } else {
            GC_Collect(static_cast<int>(rng() % GC_NUM_GENERATIONS));
            GC_ProcessDecRefList();
        }
        std::erase_if(objects, [](const QZObjectBase* o) { return o->gcIndex == -1; });
        const std::string fault = RememberedFault();
        ASSERT_EQ(fault, "") << "after step " << step << " (action " << action << ", pass in progress " << GC_PassInProgress() << ")";
    }
}

// A program that kept a pointer to an object the collector has since freed, and stores a young
// object into it: the freed object must not enter the remembered sets, since nothing takes it out
// again once its memory is reused or released. The collector thread's sweep leaves the object its
// generation, the main thread's destruction does not; both are covered.
TEST_P(GcRememberedTest, AFreedObjectStoredIntoStaysOutOfTheSets)
{
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed by the program" : "swept by a pass");
        QZObjectBase* young = NewStruct(0);  // made first: it must not reuse the freed object's memory
        GC_AddRoot(young);
        QZObjectBase* kept = NewStruct(2);
        if (destroyed) {
            kept->Destroy(false);
        } else {
            GC_Collect(2);
            GC_DrainThread();
            GC_ProcessDecRefList();
        }
        ASSERT_EQ(kept->gcIndex, -1);
        ASSERT_NE(young->gcIndex, -1);
        SetLink(kept, kLinks[0], young);
        EXPECT_EQ(RememberedFault(), "");
        for (int g = 0; g < GC_NUM_GENERATIONS; ++g) EXPECT_EQ(g_GC.gens[g].remembered.Find(kept), nullptr) << "set " << g;
        SetLink(kept, kLinks[0], nullptr);
        GC_RemoveRoot(young);
    }
}

// A session that ends without its last collection leaves its objects in the table: the next one
// must still treat what was rooted as alive, through passes of every generation.
TEST_P(GcRememberedTest, RootsLeftByASessionWithoutItsLastCollectionStayAlive)
{
    QZObjectBase* rooted = NewStruct(0);
    GC_AddRoot(rooted);
    QZObjectBase* held = NewStruct(0);
    SetLink(rooted, kLinks[0], held);
    GC_Finalise();
    for (int g = 0; g < GC_NUM_GENERATIONS; ++g) {
        GC_Collect(g);
        GC_DrainThread();
        GC_ProcessDecRefList();
        ASSERT_NE(rooted->gcIndex, -1) << "after a pass of generation " << g;
        ASSERT_NE(held->gcIndex, -1) << "after a pass of generation " << g;
        EXPECT_EQ(RememberedFault(), "");
    }
    GC_RemoveRoot(rooted);
}

INSTANTIATE_TEST_SUITE_P(ThreadOffAndOn, GcRememberedTest, ::testing::Bool());

}  // namespace gc_remembered_test
