// Fixture definitions: their table, ids never reused, and the polygon point rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fx/physics_world.h"
#include "support/error_capture.h"

namespace physics_world_test {

// Drives the static fixture table: fixtures are made, found and deleted by id, then given a shape
// before points are added. The table outlives any one test, so it is emptied at both ends. Take
// returns the collected errors and drains them, which lets a refusal that reports be told from a
// silent one.
TEST(PhysicsFixtureTest, TableIdsAndPolygonPoints)
{
    CPhysicsFixture::DeleteAll();
    ErrorScope errors(false);
    CPhysicsFixture* a = CPhysicsFixture::Create();
    CPhysicsFixture* b = CPhysicsFixture::Create();
    EXPECT_EQ(b->id, a->id + 1);
    const int32_t first = a->id;
    EXPECT_EQ(CPhysicsFixture::Find(first), a);
    EXPECT_TRUE(CPhysicsFixture::Delete(first));
    EXPECT_FALSE(CPhysicsFixture::Delete(first));
    EXPECT_EQ(CPhysicsFixture::Find(first), nullptr);
    EXPECT_GT(CPhysicsFixture::Create()->id, b->id);  // ids are never reused

    EXPECT_FALSE(b->AddPoint(0, 0));
    EXPECT_NE(errors.Take().find("physics_fixture_add_point called without shape having been set"), std::string::npos);
    b->SetCircleShape(1);
    EXPECT_FALSE(b->AddPoint(0, 0));
    EXPECT_EQ(errors.Take(), "");

    b->SetPolygonShape();
    EXPECT_TRUE(b->AddPoint(0, 0));
    EXPECT_TRUE(b->AddPoint(10, 0));
    EXPECT_TRUE(b->AddPoint(10, 10));
    CPhysicsFixture* c = CPhysicsFixture::Create();
    c->SetPolygonShape();
    c->AddPoint(0, 0);
    c->AddPoint(0, 10);
    // Going up first, the turn at (0, 10) has cross product 0 * 0 - 10 * 10 = -100, while b's
    // accepted corner gave +100.
    EXPECT_FALSE(c->AddPoint(10, 10));
    EXPECT_NE(errors.Take().find("ERROR: The polygon shape for fixture " + std::to_string(c->id) + " is concave or ordered anti-clockwise"),
              std::string::npos);
    EXPECT_EQ(c->points.size(), 3u);  // the point stays

    CPhysicsFixture* d = CPhysicsFixture::Create();
    d->SetPolygonShape();
    // The last angle, 7 * 0.785 = 5.495, is short of a full turn, so all eight points stay convex.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(d->AddPoint(std::cos(i * 0.785f), std::sin(i * 0.785f)));
    EXPECT_FALSE(d->AddPoint(0, 0));
    EXPECT_EQ(d->points.size(), 8u);
    CPhysicsFixture::DeleteAll();
    EXPECT_EQ(CPhysicsFixture::Count(), 0);
}

}  // namespace physics_world_test
