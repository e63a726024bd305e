// The with statement: what it visits, in which order, and what it leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/array.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/vm.h"
#include "script/with.h"
#include "support/bytecode_entry.h"
#include "support/fake_game.h"
#include "support/fake_world.h"
#include "support/value_fixtures.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/instances/with_targets.h"

using namespace fake_game;

namespace with_test {

struct Visit {
    CInstance* self;
    CInstance* other;
    bool operator==(const Visit&) const = default;
};

class WithTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Load();
        world = std::make_unique<FakeWorld>();
        thing = world->AddObject("o_thing");
        a = world->AddInstance(thing);
        b = world->AddInstance(thing);
        c = world->AddInstance(thing);
        outsider = world->AddInstance(world->AddObject("o_outsider"));
    }
    void TearDown() override
    {
        Instance_ObjectChangeList().Clear();
        Instance_ActivationList().Clear();
        world.reset();
        Unload();
    }

    // Runs a with block the way compiled code does, starting with self = outsider and other = a;
    // `body` runs for every visit. Returns the visits; checks that self and other are restored.
    template <class Body>
    std::vector<Visit> Run(const RValue& target, int32_t* count, Body&& body)
    {
        CInstance* self = outsider;
        CInstance* other = a;
        std::vector<Visit> visits;
        WithIterator it;
        *count = WithIterator_Begin(&it, &self, &other, &target);
        if (*count > 0) {
            do {
                visits.push_back({self, other});
                body(self);
            } while (WithIterator_Next(&it, &self));
        }
        WithIterator_End(&it, &self, &other);
        EXPECT_EQ(self, outsider);
        EXPECT_EQ(other, a);
        return visits;
    }
    std::vector<Visit> Run(const RValue& target, int32_t* count)
    {
        return Run(target, count, [](CInstance*) {});
    }

    std::unique_ptr<FakeWorld> world;
    CObject* thing = nullptr;
    CInstance *a = nullptr, *b = nullptr, *c = nullptr, *outsider = nullptr;
};

TEST_F(WithTest, SpecifiersThatVisitOnceOrNever)
{
    int32_t n = 0;
    // Self: once, self unchanged, other becomes self.
    EXPECT_EQ(Run(Value::Real(-1).v, &n), (std::vector<Visit>{{outsider, outsider}}));
    EXPECT_EQ(n, 1);
    // Other: once as the other instance, with other the previous self.
    EXPECT_EQ(Run(Value::Int32(-2).v, &n), (std::vector<Visit>{{a, outsider}}));
    // An instance id.
    EXPECT_EQ(Run(Value::Real(c->id).v, &n), (std::vector<Visit>{{c, outsider}}));
    const struct {
        const char* what;
        Value target;
        int32_t count;
    } never[] = {
        {"nobody", Value::Real(-4), -1},
        {"global", Value::Real(-5), -1},
        {"undefined", Value::Undefined(), -1},
        {"other negative", Value::Real(-12), 0},
        {"missing id", Value::Real(c->id + 500), 0},
        {"missing object", Value::Real(40), 0},
    };
    for (const auto& t : never) {
        EXPECT_TRUE(Run(t.target.v, &n).empty()) << t.what;
        EXPECT_EQ(n, t.count) << t.what;
    }
    // A deactivated instance is not a target by its id.
    b->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    EXPECT_TRUE(Run(Value::Real(b->id).v, &n).empty());
    EXPECT_EQ(n, 0);
}

TEST_F(WithTest, ObjectInstancesFromLastToFirst)
{
    int32_t n = 0;
    EXPECT_EQ(Run(Value::Real(thing->index).v, &n), (std::vector<Visit>{{c, outsider}, {b, outsider}, {a, outsider}}));
    EXPECT_EQ(n, 3);
    // Children count as instances of their parent; inactive ones do not.
    CInstance* child = world->AddInstance(world->AddObject("o_child", thing));
    a->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    EXPECT_EQ(Run(Value::Real(thing->index).v, &n), (std::vector<Visit>{{child, outsider}, {c, outsider}, {b, outsider}}));
    // All instances of the room, in the same backwards order.
    std::vector<CInstance*> seen;
    for (const Visit& v : Run(Value::Real(-3).v, &n)) seen.push_back(v.self);
    EXPECT_EQ(seen, (std::vector<CInstance*>{child, outsider, c, b}));
}

TEST_F(WithTest, DeferredListEntriesAreCollectedOnce)
{
    // b's object changed to another object (and back) during this stage: it is on the
    // object-change list as well and moves to the end of the collection.
    Instance_ObjectChangeList().Add(b);
    CInstance* newcomer = world->AddInstance(nullptr, false);
    newcomer->object = thing;
    Instance_ActivationList().Add(newcomer);
    int32_t n = 0;
    std::vector<CInstance*> seen;
    for (const Visit& v : Run(Value::Real(thing->index).v, &n)) seen.push_back(v.self);
    EXPECT_EQ(seen, (std::vector<CInstance*>{newcomer, b, c, a}));
    EXPECT_EQ(n, 4);
}

TEST_F(WithTest, TheCollectionIsFixedBeforeTheBodyRuns)
{
    int32_t n = 0;
    std::vector<CInstance*> seen;
    CInstance* created = nullptr;
    Run(Value::Real(thing->index).v, &n, [&](CInstance* self) {
        seen.push_back(self);
        if (self == c) {
            a->instanceFlags |= INSTANCE_FLAG_DESTROY_PENDING;  // destroyed by the body
            created = world->AddInstance(thing);
        }
    });
    EXPECT_NE(created, nullptr);
    EXPECT_EQ(seen, (std::vector<CInstance*>{c, b, a}));
}

TEST_F(WithTest, StructTargetsAndBadTargets)
{
    Value s;
    Struct_Create(s.v);
    int32_t n = 0;
    const std::vector<Visit> visits = Run(s.v, &n);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(reinterpret_cast<QZObjectBase*>(visits[0].self), s->obj);
    EXPECT_EQ(visits[0].other, outsider);

    Value array;
    RValue_SetNewArray(array.p(), nullptr);
    EXPECT_EQ(CaughtMessage([&] { Run(array.v, &n); }), "invalid with reference");
}

TEST_F(WithTest, AnExceptionInTheBodyFreesTheList)
{
    // The iterator's destructor frees the list as the frame unwinds (the leak check sees it).
    CInstance* self = outsider;
    CInstance* other = a;
    EXPECT_THROW(
        {
            WithIterator it;
            ASSERT_EQ(WithIterator_Begin(&it, &self, &other, Value::Real(thing->index).p()), 3);
            throw std::runtime_error("body failed");
        },
        std::runtime_error);
}

TEST_F(WithTest, NestedBlocksOfEverySizeVisitTheirOwnInstances)
{
    // Objects with instance counts around the size of a reused list block, visited nested deeper
    // than the blocks kept for reuse, twice over: each block visits exactly its own object's
    // instances, from the last to the first, whatever lists were freed and taken again between.
    std::vector<std::pair<CObject*, std::vector<CInstance*>>> groups;
    for (int count : {1, 29, 30, 31, 64, 2, 30, 1, 31, 3, 40}) {
        CObject* o = world->AddObject(("o_group" + std::to_string(groups.size())).c_str());
        std::vector<CInstance*> members;
        for (int i = 0; i < count; ++i) members.push_back(world->AddInstance(o));
        groups.emplace_back(o, std::vector<CInstance*>(members.rbegin(), members.rend()));
    }
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<WithIterator>> open;
        CInstance* self = outsider;
        CInstance* other = a;
        for (const auto& [object, expected] : groups) {
            open.push_back(std::make_unique<WithIterator>());
            ASSERT_EQ(WithIterator_Begin(open.back().get(), &self, &other, Value::Real(object->index).p()), static_cast<int32_t>(expected.size()));
            std::vector<CInstance*> seen{self};
            CInstance* walker = self;
            WithIterator probe;
            probe.list = open.back()->list;
            probe.cursor = open.back()->cursor;
            while (WithIterator_Next(&probe, &walker)) seen.push_back(walker);
            probe.list = nullptr;
            EXPECT_EQ(seen, expected) << "round " << round << ", " << expected.size() << " instances";
        }
        // Closed innermost first, as frames close.
        while (!open.empty()) {
            WithIterator_End(open.back().get(), &self, &other);
            open.pop_back();
        }
        EXPECT_EQ(self, outsider);
        EXPECT_EQ(other, a);
    }
}

// The interpreter's with blocks visit what compiled code visits, in the same order, and give self
// and other back; a break-out popenv ends the block at once.
std::vector<Visit> g_bytecodeVisits;
void RecordVisit(RValue&, CInstance* self, CInstance* other, int, RValue*) { g_bytecodeVisits.push_back({self, other}); }

TEST_F(WithTest, BytecodeWithBlocksVisitLikeCompiledCode)
{
    BytecodeEntry_Begin();
    Code_Function_Add("vm_visit", &RecordVisit, 0, false);
    const std::string target = "push.i " + std::to_string(thing->index) + "\n";
    struct Case {
        std::string lines;
        size_t visits;  // of the block (the visit after it checks what self and other came back as)
    };
    const Case cases[] = {
        {target + "pushenv end\nbody: call.i vm_visit 0\npopz.v\nend: popenv body\ncall.i vm_visit 0\npopz.v\n", 3},
        {target + "pushenv end\nbody: call.i vm_visit 0\npopz.v\npopenv.break\nb out\nend: popenv body\nout: call.i vm_visit 0\npopz.v\n",
         1},
        {"push.i -4\npushenv end\nbody: call.i vm_visit 0\npopz.v\nend: popenv body\ncall.i vm_visit 0\npopz.v\n", 0},
    };
    for (const Case& c : cases) {
        g_bytecodeVisits.clear();
        std::unique_ptr<CCode> code(BytecodeEntry_Make(c.lines));
        VM_ExecCode(code.get(), reinterpret_cast<QZObjectBase*>(outsider), reinterpret_cast<QZObjectBase*>(a), nullptr, nullptr, 0,
                    nullptr);
        ASSERT_EQ(g_bytecodeVisits.size(), c.visits + 1) << c.lines;
        EXPECT_EQ(g_bytecodeVisits.back(), (Visit{outsider, a})) << c.lines;
        g_bytecodeVisits.pop_back();
        int32_t n = 0;
        std::vector<Visit> compiled = Run(Value::Real(thing->index).v, &n);
        compiled.resize(c.visits);
        if (c.visits > 0) {
            EXPECT_EQ(g_bytecodeVisits, compiled) << c.lines;
        }
    }
    BytecodeEntry_End();
}

TEST(WithList, AppendMovesToTheTail)
{
    FakeWorld world;
    CObject* o = world.AddObject("o");
    CInstance* x = world.AddInstance(o);
    CInstance* y = world.AddInstance(o);
    EXPECT_FALSE(WithList_AppendTest(x));
    EXPECT_FALSE(WithList_AppendTest(y));
    EXPECT_TRUE(WithList_AppendTest(x));
}

}  // namespace with_test
