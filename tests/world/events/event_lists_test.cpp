// Per-event object lists and collision pairs, built from objects read through the objects chunk.
#include <gtest/gtest.h>

#include <vector>

#include "support/object_fixture.h"
#include "world/events/event_lists.h"
#include "world/instances/instance.h"
#include "world/instances/object_table.h"

namespace event_lists_test {

using gamedata::ObjectEventRecord;

// The cell's objects; its bits must list the same ones.
std::vector<int32_t> Cell(int32_t type, int32_t subtype)
{
    const ObjectListCell& c = EventLists_Cell(type, subtype);
    std::vector<int32_t> fromBits;
    for (int32_t i = -1; i < c.words * 64 + 1; ++i)
        if (ObjectListCell_Has(c, i)) fromBits.push_back(i);
    const std::vector<int32_t> items(c.items, c.items + c.count);
    EXPECT_EQ(fromBits, items) << type << "," << subtype;
    return items;
}

constexpr uint64_t kPairBit = uint64_t{1} << 57;

class EventLists : public ::testing::Test {
protected:
    void TearDown() override
    {
        EventLists_Free();
        Object_FreeAll();
    }
};

TEST_F(EventLists, ObjectsWithTheEventOwnOrInherited)
{
    // 0 base: alarm 3, step end, create; 1 (no object); 2 child of 0; 3 collision, draw 77, draw 78,
    // step 17, create subtype 1, clean up; 4 child of 3 with its own create.
    ASSERT_TRUE(ObjectFixture_Load(
        {ObjectFixture_Record("base", -1, {{2, 3, {}}, {3, 2, {}}, {0, 0, {}}}), std::nullopt, ObjectFixture_Record("child", 0),
         ObjectFixture_Record("other", -1, {{4, 0, {}}, {8, 77, {}}, {8, 78, {}}, {3, 17, {}}, {0, 1, {}}, {12, 0, {}}}),
         ObjectFixture_Record("leaf", 3, {{0, 0, {}}})}));
    EventLists_Build(0);
    struct Case {
        int32_t type, subtype;
        std::vector<int32_t> objects;
    };
    const Case cases[] = {
        {2, 3, {0, 2}},     // inherited alarm
        {3, 2, {0, 2}},     //
        {0, 0, {0, 2, 4}},  // create, own or inherited
        {8, 77, {3, 4}},    // last draw subtype
        {8, 78, {}},        // past the table
        {3, 17, {}},        //
        {0, 1, {}},         // create lists only subtype 0
        {4, 0, {}},         // collisions have no lists
        {12, 0, {}},        // nor clean up
        {3, 0, {}},
    };
    for (const Case& k : cases) EXPECT_EQ(Cell(k.type, k.subtype), k.objects) << k.type << "," << k.subtype;

    // A rebuild starts the lists over; objects added since join them.
    Object_Add("late", 0);
    EventLists_Build(0);
    EXPECT_EQ(Cell(0, 0), (std::vector<int32_t>{0, 2, 4, 6}));  // 5 is the internal object
    EXPECT_EQ(EventLists_Cell(0, 0).capacity, 5);

    // A rebuild without the handler leaves the cell without it.
    Object_FindByIndex(6)->RemoveInheritedEvents();
    EventLists_Build(0);
    EXPECT_EQ(Cell(0, 0), (std::vector<int32_t>{0, 2, 4}));

    EventLists_Free();
    EXPECT_EQ(EventLists_Cell(0, 0).count, 0);
    EXPECT_EQ(EventLists_Cell(0, 0).items, nullptr);
    EXPECT_EQ(Cell(0, 0), std::vector<int32_t>{});
}

TEST_F(EventLists, CollisionMarksAndPairsByMode)
{
    struct Case {
        const char* what;
        uint64_t features;
        bool physics, managed;
        int32_t pairs;
    };
    const Case cases[] = {
        {"marking mode", 0, false, false, 0},
        {"feature bit", kPairBit, false, false, 3},
        {"physics object", 0, true, false, 3},
        {"managed object", 0, false, true, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // 0 has handlers against 1 and against 9 (no such object: only 0 is marked); the one against
        // 1 also covers 2, a child of 1. 3 has a handler against 2. 4 has none.
        gamedata::ObjectRecord plain = ObjectFixture_Record("plain");
        plain.physics = k.physics;
        plain.managed = k.managed;
        ASSERT_TRUE(ObjectFixture_Load({ObjectFixture_Record("a", -1, {{4, 1, {}}, {4, 9, {}}}), ObjectFixture_Record("b"),
                                        ObjectFixture_Record("c", 1), ObjectFixture_Record("d", -1, {{4, 2, {}}}), plain}));
        EventLists_Build(k.features);
        for (int32_t i : {0, 1, 2, 3}) EXPECT_TRUE(Object_FindByIndex(i)->flags & OBJECT_FLAG_COLLIDES) << i;
        EXPECT_FALSE(Object_FindByIndex(4)->flags & OBJECT_FLAG_COLLIDES);
        EXPECT_EQ(CollisionPairs_Count(), k.pairs);
        if (k.pairs) {
            EXPECT_TRUE(CollisionPairs_Contains(0, 1));
            EXPECT_TRUE(CollisionPairs_Contains(2, 0));
            EXPECT_TRUE(CollisionPairs_Contains(3, 2));
            EXPECT_FALSE(CollisionPairs_Contains(1, 2));
        }
        EventLists_Free();
        Object_FreeAll();
    }
    EXPECT_EQ(CollisionPair_Key(7, 3), (uint64_t{7} << 32) | 3);
}

}  // namespace event_lists_test
