// Rigid-body physics over the engine: the room's world, binding fixtures to bodies, its collision
// categories, the contacts of a step and the pending particle group. Fixture definitions are in
// physics_fixture.cpp, physics objects in physics_object.cpp.
#include "fx/physics_world.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/console.h"
#include "fx/physics_checks.h"
#include "fx/physics_joints.h"
#include "fx/physics_particles.h"
#include "fx/physics_world_internal.h"
#include "script/error.h"

using physics_internal::Finite;
using physics_internal::NonNegative;
using physics_internal::PolygonUsable;

namespace {

// Runs one engine world for a room: it binds fixture definitions to bodies, steps particles and
// bodies together and builds particle groups from a pending shape. A body's user data points to
// its CPhysicsObject, and a fixture's user data holds the collision bits that the contact filter
// compares. While the engine steps, the listener gathers contact records; DispatchContacts later
// hands them to a callback, and the contact queries answer only while that callback runs. Bodies
// that die in between go through DestroyBody, which blanks their fixtures in the records still
// waiting.
constexpr float kPi = 3.1415927f;

// BindFixture puts the object's address into the body definition, so a body carries it from
// creation on; callers still test the result for null.
CPhysicsObject* BodyObject(b2Body* body) { return reinterpret_cast<CPhysicsObject*>(body->GetUserData().pointer); }

// (x, y) turned by angle a (radians).
b2Vec2 Rotate(float x, float y, float a)
{
    if (x == 0.0f && y == 0.0f) return b2Vec2(0.0f, 0.0f);
    // With a = pi/2, c is about 0 and s is 1, so (1, 0) turns into (0, 1).
    const float c = std::cos(a), s = std::sin(a);
    return b2Vec2(x * c - y * s, y * c + x * s);
}

// Moves every point of the shape by d (the definition's shape is shifted and shifted back around
// a binding, so one definition serves many instances without a copy). A polygon's centroid moves
// with it, so that the mass the engine computes sits where the shape is.
void ShiftShape(b2Shape* shape, const b2Vec2& d)
{
    if (d.x == 0.0f && d.y == 0.0f) return;
    switch (shape->GetType()) {
        case b2Shape::e_circle: static_cast<b2CircleShape*>(shape)->m_p += d; break;
        case b2Shape::e_polygon: {
            auto* p = static_cast<b2PolygonShape*>(shape);
            for (int32 i = 0; i < p->m_count; ++i) p->m_vertices[i] += d;
            p->m_centroid += d;
            break;
        }
        case b2Shape::e_edge: {
            auto* e = static_cast<b2EdgeShape*>(shape);
            // Vertices 0 and 3 are the neighbours the engine uses to smooth collisions at the
            // ends, so they have to move with the edge itself.
            e->m_vertex0 += d;
            e->m_vertex1 += d;
            e->m_vertex2 += d;
            e->m_vertex3 += d;
            break;
        }
        case b2Shape::e_chain: {
            auto* c = static_cast<b2ChainShape*>(shape);
            for (int32 i = 0; i < c->m_count; ++i) c->m_vertices[i] += d;
            c->m_prevVertex += d;
            c->m_nextVertex += d;
            break;
        }
        default: break;
    }
}

// The 32-bit category and mask of a fixture, packed in its user data word.
static_assert(sizeof(uintptr_t) >= 8, "a fixture's user data holds both 32-bit filter words");
// The mask takes the upper half and the category the lower: category 1 with mask 2 packs to
// 0x0000000200000001. The mask is widened before the shift, since shifting a 32-bit value by 32 is
// undefined.
uintptr_t PackFilter(uint32_t category, uint32_t mask) { return (static_cast<uintptr_t>(mask) << 32) | category; }

}  // namespace

// ---- the world -----------------------------------------------------------------------------------

// Everything one pair of fixtures produced during one step.
struct CPhysicsWorld::ContactRecord {
    // The first manifoldCount entries of both arrays are filled, and the same index in each
    // describes the same reported contact.
    int32_t manifoldCount = 0;
    // Either fixture becomes null once its body is destroyed, so readers must test both.
    b2Fixture* fixtureA = nullptr;
    b2Fixture* fixtureB = nullptr;
    b2Manifold manifolds[kMaxManifolds];
    b2WorldManifold worldManifolds[kMaxManifolds];
};

// Sensor contacts are recorded when they begin, solid ones each time the solver has handled them.
class CPhysicsWorld::Listener : public b2ContactListener {
public:
    explicit Listener(CPhysicsWorld* world) : world_(world) {}
    void BeginContact(b2Contact* contact) override
    {
        // The engine does not solve contacts with sensors, so PostSolve would not report them;
        // this is their one chance to be recorded.
        if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) world_->PushContact(contact);
    }
    // One call of CPhysicsWorld::Step can make several engine steps, so the same pair may arrive
    // here repeatedly; PushContact gathers those reports into one record.
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { world_->PushContact(contact); }

private:
    CPhysicsWorld* world_;
};

// Fixtures meet when their collision bits agree both ways, unless a shared group index decides
// (positive: always, negative: never), as the engine's own filter does with 16 bits.
class CPhysicsWorld::Filter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override
    {
        const b2Filter& fa = a->GetFilterData();
        const b2Filter& fb = b->GetFilterData();
        // The group index overrides the bits: two fixtures sharing 3 meet whatever their masks
        // say, and two sharing -3 do not.
        if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0) return fa.groupIndex > 0;
        // Bit 1 with mask 2 meets bit 2 with mask 1. A fixture bound without a category has zero
        // in both words, so it can meet others only through a group index.
        return (MaskBits(a) & CategoryBits(b)) != 0 && (MaskBits(b) & CategoryBits(a)) != 0;
    }
};

CPhysicsWorld::CPhysicsWorld(float pixelScale, int32_t speed)
    : scale(pixelScale),
      updateSpeed(speed),
      world_(new b2World(b2Vec2(0.0f, 10.0f))),
      listener_(new Listener(this)),
      filter_(new Filter),
      particles_(new PhysicsParticleSystem(world_)),
      pendingGroup_(new PhysicsParticleGroupDef)
{
    contacts_.reserve(10);
    // The engine keeps plain pointers to the listener and the filter, so both have to live until
    // the destructor detaches them.
    world_->SetContactListener(listener_);
    world_->SetContactFilter(filter_);
}

// Copies the settings only: scale, update speed, iterations and gravity. The new world starts
// without the source's bodies, particles, categories or contacts, and the caller owns it.
CPhysicsWorld* CPhysicsWorld::CopyConstruct(const CPhysicsWorld& source)
{
    auto* w = new CPhysicsWorld(source.scale, source.updateSpeed);
    w->iterations = source.iterations;
    w->world_->SetGravity(source.world_->GetGravity());
    return w;
}

CPhysicsWorld::~CPhysicsWorld()
{
    // The particle system was built on world_, so it goes while that world still exists.
    delete particles_;
    delete pendingGroup_;
    delete pendingShape_;
    world_->SetContactListener(nullptr);
    delete listener_;
    // No joint record may outlive the engine joint it names.
    for (b2Joint* j = world_->GetJointList(); j;) {
        // The next joint is read before Forget runs, so the walk does not depend on what happens
        // to this one.
        b2Joint* next = j->GetNext();
        CPhysicsJoint::Forget(j);
        j = next;
    }
    // Owners still holding bodies of this world lose them with it.
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
        CPhysicsObject* object = BodyObject(b);
        if (!object || object->body != b) continue;
        // The owner's own pointer to the object is cleared first; it would otherwise be left
        // pointing at deleted memory.
        if (object->ownerSlot) *object->ownerSlot = nullptr;
        delete object;
    }
    world_->SetContactFilter(nullptr);
    delete filter_;
    delete world_;
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    world_->SetGravity(b2Vec2(x, y));
    // With zero gravity there is no new pull to feel, so sleeping bodies are left asleep.
    if (x == 0.0f && y == 0.0f) return;
    // The engine does not move sleeping bodies, so without this they would hang where they are
    // under the new gravity. Only dynamic bodies respond to gravity.
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);  // also zeroes the sleep time
}

void CPhysicsWorld::GetGravity(float* x, float* y) const
{
    const b2Vec2 g = world_->GetGravity();
    *x = g.x;
    *y = g.y;
}

// ---- binding -------------------------------------------------------------------------------------

int32_t CPhysicsWorld::BindFixture(CPhysicsWorld* world, CPhysicsFixture* fixture, void* owner, CPhysicsObject*& slot,
                                   const PhysicsPose& pose, int32_t category, const char* ownerName, float offsetX, float offsetY,
                                   bool keepOffset)
{
    // An empty slot gets a new body and object; a filled one gains another fixture on its body.
    // The result is the id from AddFixture, or -1 when an argument is missing or no shape can be
    // built. A new object keeps the address of slot, so that pointer must stay in place as long as
    // the object may clear it.
    if (!world || !fixture || !owner) return -1;
    if (!fixture->BuildShape(ownerName)) return -1;
    if (fixture->ShapeType() == PHYSICS_SHAPE_NONE) {
        Error_Report("No fixture shape data present for %s\n", ownerName);
        return -1;
    }
    b2FixtureDef& def = *fixture->def_;
    const float s = world->scale;
    // The engine stops on a negative density and mixes a negative friction into NaN.
    Physics_Check(std::isfinite(def.density) && def.density >= 0.0f, "b2IsValid(def->density) && def->density >= 0.0f");

    // The bits are written anew at each binding, because the same definition can be bound under
    // different categories. A negative category gives zero for both.
    fixture->categoryBits = category >= 0 ? world->categories_[category].bit : 0;
    fixture->maskBits = category >= 0 ? world->categories_[category].mask : 0;

    // Density decides first: anything above zero is dynamic, even when the kinematic flag is set.
    // The flag only chooses between the two kinds without mass.
    const b2BodyType type = def.density > 0.0f ? b2_dynamicBody : fixture->kinematic ? b2_kinematicBody : b2_staticBody;
    // The cleaned numbers and packed bits go into a copy, which leaves the definition's own values
    // alone. The shape is still shared through its pointer.
    b2FixtureDef engineDef = def;
    engineDef.density = NonNegative(def.density);
    engineDef.friction = NonNegative(def.friction);
    engineDef.userData.pointer = PackFilter(fixture->categoryBits, fixture->maskBits);
    // The engine clones the shape in CreateFixture, so a shift made just before that call stays in
    // the clone after the definition's shape is shifted back.
    b2Shape* shape = const_cast<b2Shape*>(def.shape);

    // The sign flips along with the unit: a pose of 90 degrees becomes about -1.5708 radians.
    const float angle = Finite(-pose.angleDegrees * kPi / 180.0f);
    int32_t fid;
    if (CPhysicsObject* object = slot) {
        b2Body* body = object->body;
        // Only a body that has no fixtures takes its type from this one; with fixtures already on
        // it, the body keeps the type it has.
        if (!body->GetFixtureList()) body->SetType(type);
        const b2Vec2 d = Rotate(offsetX * s, offsetY * s, angle);
        ShiftShape(shape, d);
        b2Fixture* made = body->CreateFixture(&engineDef);
        ShiftShape(shape, -d);
        fid = object->AddFixture(made);
    } else {
        b2BodyDef bd;
        bd.type = type;
        bd.angle = angle;
        bd.linearDamping = NonNegative(fixture->linearDamping);
        bd.angularDamping = NonNegative(fixture->angularDamping);
        bd.allowSleep = true;
        bd.awake = fixture->awake;
        auto* created = new CPhysicsObject();
        bd.userData.pointer = reinterpret_cast<uintptr_t>(created);
        b2Vec2 d(0.0f, 0.0f);
        // The offset moves either the body or the shape. With pose.x 100, offset 10, scale 0.1 and
        // no angle, keeping the offset puts the body at 9 with the shape unshifted; otherwise the
        // body stands at 10 and the shape is shifted by 1.
        if (keepOffset) {
            const b2Vec2 r = Rotate(offsetX, offsetY, angle);
            bd.position.Set(Finite((pose.x - r.x) * s), Finite((pose.y - r.y) * s));
        } else {
            bd.position.Set(Finite(pose.x * s), Finite(pose.y * s));
            d = Rotate(offsetX * s, offsetY * s, angle);
        }
        b2Body* body = world->world_->CreateBody(&bd);
        ShiftShape(shape, d);
        b2Fixture* made = body->CreateFixture(&engineDef);
        ShiftShape(shape, -d);

        created->world = world;
        created->body = body;
        created->owner = owner;
        created->ownerSlot = &slot;
        // The offset is remembered only when it went into the body's position; when the shape
        // carries it, the object records zero.
        created->offsetX = keepOffset ? offsetX : 0.0f;
        created->offsetY = keepOffset ? offsetY : 0.0f;
        // Starting from the body's own position means a difference taken before the first step is
        // zero.
        created->previousX = body->GetPosition().x;
        created->previousY = body->GetPosition().y;
        created->collisionCategory = category;
        slot = created;
        fid = created->AddFixture(made);
    }
    // Masks grown by this binding reach the fixtures bound before it.
    world->RefreshFilters();
    return fid;
}

// Removes the engine body but leaves the object itself, whose null body makes a second call return
// at once. The object's own world is preferred to the one passed in.
void CPhysicsWorld::DestroyBody(CPhysicsWorld* world, CPhysicsObject* object)
{
    if (!object || !object->body) return;
    CPhysicsWorld* owner = object->world ? object->world : world;
    if (!owner) return;
    // The engine destroys the body's joints with it: their records go first.
    while (b2JointEdge* edge = object->body->GetJointList()) CPhysicsJoint::Delete(edge->joint);
    // The records must drop these fixtures while the list can still be walked, since the engine
    // frees the fixtures with the body.
    for (b2Fixture* f = object->body->GetFixtureList(); f; f = f->GetNext()) owner->ForgetFixtureContacts(f);
    owner->world_->DestroyBody(object->body);
    object->body = nullptr;
    object->fixtures.Clear();
}

void CPhysicsWorld::RefreshFilters()
{
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
        CPhysicsObject* object = BodyObject(b);
        // Objects without a category have no table entry to read, so their fixtures keep the bits
        // they were bound with.
        if (!object || object->collisionCategory < 0) continue;
        const CollisionCategory& c = categories_[object->collisionCategory];
        // Only fixtures whose bits differ are rewritten, because each rewrite makes the engine
        // check their contacts again.
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            if (CategoryBits(f) != c.bit || MaskBits(f) != c.mask) SetFilterBits(f, c.bit, c.mask);
    }
}

void CPhysicsWorld::SetFilterBits(b2Fixture* fixture, uint32_t categoryBits, uint32_t maskBits)
{
    // GetUserData returns a reference, so this assignment changes the fixture itself.
    fixture->GetUserData().pointer = PackFilter(categoryBits, maskBits);
    fixture->Refilter();  // contacts already made are checked again
}

uint32_t CPhysicsWorld::CategoryBits(const b2Fixture* fixture)
{
    // The cast keeps the low 32 bits, where PackFilter put the category.
    return static_cast<uint32_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

uint32_t CPhysicsWorld::MaskBits(const b2Fixture* fixture)
{
    return static_cast<uint32_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer >> 32);
}

// ---- collision categories ------------------------------------------------------------------------

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t owner, const std::vector<int32_t>& partners, const char* objectName)
{
    // Returns an index into categories_, or -1 when there are no partners or no entry is left.
    if (partners.empty()) return -1;
    int slot = -1;
    // An owner that already has an entry keeps it, so a repeated call adds partners to its mask
    // instead of using up a second bit.
    for (int i = 0; i < kCategoryCount && slot < 0; ++i)
        if (categories_[i].object == owner) slot = i;
    for (int i = 0; i < kCategoryCount && slot < 0; ++i) {
        if (categories_[i].object != -1) continue;
        // The bit follows from the position: entry 3 gets bit 8. The mask starts empty and grows
        // with the partners below.
        categories_[i] = {owner, 1u << i, 0u};
        slot = i;
    }
    if (slot < 0) {
        Error_Report(
            "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
            "overheads where possible.",
            objectName);
        return -1;
    }
    // Both masks are extended because the filter needs agreement both ways: for an owner in entry
    // 0 and a partner in entry 2, the first mask gains 4 and the other gains 1. A partner without
    // an entry is passed over.
    for (int32_t partner : partners) {
        for (CollisionCategory& c : categories_) {
            if (c.object != partner) continue;
            categories_[slot].mask |= c.bit;
            c.mask |= categories_[slot].bit;
        }
    }
    return slot;
}

// ---- contacts ------------------------------------------------------------------------------------

void CPhysicsWorld::PushContact(b2Contact* contact)
{
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    b2WorldManifold wm;
    wm.normal.SetZero();  // a contact without points leaves the manifold unwritten
    for (b2Vec2& p : wm.points) p.SetZero();
    for (float& d : wm.separations) d = 0.0f;
    // The points and normal are worked out now, from the transforms of this moment, because the
    // bodies may have moved on by the time the record is dispatched.
    wm.Initialize(contact->GetManifold(), a->GetBody()->GetTransform(), a->GetShape()->m_radius, b->GetBody()->GetTransform(),
                  b->GetShape()->m_radius);
    int32_t* slot = nullptr;
    if (ContactRecord* found = FindContact(a, b, &slot)) {
        ContactRecord& r = *found;
        // A full record keeps its earliest manifolds; further ones are dropped with a warning.
        if (r.manifoldCount >= kMaxManifolds) {
            OutputConsole->Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        r.manifolds[r.manifoldCount] = *contact->GetManifold();
        r.worldManifolds[r.manifoldCount] = wm;
        ++r.manifoldCount;
        return;
    }
    *slot = static_cast<int32_t>(contacts_.size());
    // The index stores positions rather than addresses, so it stays right when this append makes
    // the vector move its records.
    ContactRecord& r = contacts_.emplace_back();
    r.manifoldCount = 1;
    r.fixtureA = a;
    r.fixtureB = b;
    r.manifolds[0] = *contact->GetManifold();
    r.worldManifolds[0] = wm;
}

namespace {

// The same for a pair of fixtures in either order.
size_t FixturePairHash(const b2Fixture* a, const b2Fixture* b)
{
    uint64_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    // Ordering the two addresses first makes (a, b) and (b, a) hash alike, as the engine may
    // report a pair either way round.
    if (x > y) std::swap(x, y);
    uint64_t h = x * 0x9E3779B97F4A7C15ull ^ y * 0xC2B2AE3D27D4EB4Full;
    // The table uses only the low bits of the hash, so higher bits are folded into them.
    h ^= h >> 29;
    return static_cast<size_t>(h);
}

}  // namespace

void CPhysicsWorld::RebuildContactIndex(size_t records)
{
    // The size stays a power of two so that masking can replace a division. For 10 records it must
    // reach 44, which gives 64.
    size_t size = 16;
    while (size < 4 * (records + 1)) size *= 2;
    contactIndex_.assign(size, -1);
    const size_t mask = size - 1;
    for (size_t i = 0; i < contacts_.size(); ++i) {
        const ContactRecord& r = contacts_[i];
        if (!r.fixtureA || !r.fixtureB) continue;  // matches no pair any more
        // Probing moves one entry at a time and wraps at the end. It ends because the table is
        // sized to have many more entries than records.
        for (size_t k = FixturePairHash(r.fixtureA, r.fixtureB) & mask;; k = (k + 1) & mask) {
            int32_t& entry = contactIndex_[k];
            if (entry < 0) {
                entry = static_cast<int32_t>(i);
                break;
            }
            const ContactRecord& e = contacts_[static_cast<size_t>(entry)];
            if ((e.fixtureA == r.fixtureA && e.fixtureB == r.fixtureB) || (e.fixtureA == r.fixtureB && e.fixtureB == r.fixtureA))
                break;  // the lower record of the pair stays the one found
        }
    }
    contactIndexStale_ = false;
}

// Finds the pair's record in either order. If there is none, it returns null and points slot at
// the empty entry where the caller must write the new record's position; that pointer lasts only
// until the next rebuild. Rebuilding for twice the records makes it rare: at 10 contacts the table
// gets 128 entries, enough until there are 32.
CPhysicsWorld::ContactRecord* CPhysicsWorld::FindContact(const b2Fixture* a, const b2Fixture* b, int32_t** slot)
{
    // At most a quarter full, counting the record the caller may append.
    if (contactIndexStale_ || contactIndex_.size() < 4 * (contacts_.size() + 1)) RebuildContactIndex(contacts_.size() * 2);
    const size_t mask = contactIndex_.size() - 1;
    for (size_t k = FixturePairHash(a, b) & mask;; k = (k + 1) & mask) {
        int32_t& entry = contactIndex_[k];
        if (entry < 0) {
            *slot = &entry;
            return nullptr;
        }
        ContactRecord& r = contacts_[static_cast<size_t>(entry)];
        if ((r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a)) return &r;
    }
}

int32_t CPhysicsWorld::PendingContactCount() const { return static_cast<int32_t>(contacts_.size()); }

void CPhysicsWorld::ForgetFixtureContacts(b2Fixture* fixture)
{
    // The record being dispatched is still on the stack: its contact queries stop reaching the fixture.
    for (ContactRecord& r : contacts_) {
        // The fixture is blanked and the record stays, so positions in contacts_ and the reference
        // held by DispatchContacts remain valid.
        if (r.fixtureA == fixture) r.fixtureA = nullptr;
        if (r.fixtureB == fixture) r.fixtureB = nullptr;
    }
    // Entries placed under the old address no longer match their records, and a later fixture
    // could be given that same address.
    contactIndexStale_ = true;
}

void CPhysicsWorld::DispatchContacts(ContactFn fn, void* context)
{
    // Last pushed first. Events may destroy bodies, which clears their fixtures from the records
    // still waiting (and from the one being dispatched, which stays on the stack until its events
    // are done: nothing is pushed while they run).
    if (!contacts_.empty()) contactIndexStale_ = true;
    while (!contacts_.empty()) {
        ContactRecord& record = contacts_.back();
        CPhysicsObject* a = record.fixtureA ? BodyObject(record.fixtureA->GetBody()) : nullptr;
        CPhysicsObject* b = record.fixtureB ? BodyObject(record.fixtureB->GetBody()) : nullptr;
        // A record that lost a fixture, or whose body has no object, is dropped without an event.
        if (a && b) {
            // The contact queries read this pointer; outside the callback it is null and they
            // report no contact.
            currentContact_ = &record;
            fn(a->owner, b->owner, context);
            currentContact_ = nullptr;
        }
        contacts_.pop_back();
    }
}

// ---- the step ------------------------------------------------------------------------------------

void CPhysicsWorld::ForEachObjectFn(void (*fn)(CPhysicsObject*, void*), void* context)
{
    for (b2Body* b = world_->GetBodyList(); b;) {
        // Taken before the callback, so fn may destroy the body it is given. It must not destroy
        // the following one, which this pointer already names.
        b2Body* next = b->GetNext();
        CPhysicsObject* object = BodyObject(b);
        if (object && object->body == b) fn(object, context);
        b = next;
    }
}

void CPhysicsWorld::Step(float frameRate)
{
    // Written this way round, the test also refuses NaN.
    if (!(frameRate > 0.0f)) return;
    // The number of engine steps in one frame, which may have a fraction. An update speed of 60 at
    // 25 frames per second gives 2.4.
    float n = static_cast<float>(updateSpeed) / frameRate;
    const float dt = 1.0f / static_cast<float>(updateSpeed);
    const b2Vec2 g = world_->GetGravity();
    for (; n > 0.0f; n -= 1.0f) {
        // The last step is shortened to the remainder: 2.4 runs as two steps of 1/60 and one of
        // 0.4/60, together 1/25 of a second.
        const float h = n > 1.0f ? dt : n * dt;
        // Particles go first so that the impulses they give are felt by the bodies in the engine
        // step that follows.
        particles_->Solve(h, g.x, g.y);
        world_->Step(h, iterations, iterations);
    }
    world_->ClearForces();
}

// Tries self's fixtures at the given place, in engine units, without moving its body; the target
// is tested where it stands. The first overlapping pair of fixtures ends the search, and collision
// categories play no part.
bool CPhysicsWorld::TestOverlap(const CPhysicsObject& self, float x, float y, float angle, const CPhysicsObject& target)
{
    if (!self.body || !target.body) return false;
    const b2Transform at(b2Vec2(Finite(x), Finite(y)), b2Rot(Finite(angle)));
    const b2Transform& there = target.body->GetTransform();
    for (const b2Fixture* a = self.body->GetFixtureList(); a; a = a->GetNext())
        for (const b2Fixture* b = target.body->GetFixtureList(); b; b = b->GetNext())
            if (b2TestOverlap(a->GetShape(), 0, b->GetShape(), 0, at, there)) return true;
    return false;
}

void CPhysicsWorld::DrawDebug(uint32_t scriptFlags, b2Draw* renderer)
{
    if (!renderer) return;
    // Script bits and engine bits have different values, so each is translated; script bits not
    // listed here are ignored.
    uint32 flags = 0;
    if (scriptFlags & 1) flags |= b2Draw::e_shapeBit;
    if (scriptFlags & 2) flags |= b2Draw::e_jointBit;
    if (scriptFlags & 4) flags |= b2Draw::e_centerOfMassBit;
    if (scriptFlags & 8) flags |= b2Draw::e_aabbBit;
    if (scriptFlags & 64) flags |= b2Draw::e_pairBit;
    renderer->SetFlags(flags);
    // The renderer is attached only for this one drawing, so the engine holds no pointer to it
    // afterwards.
    world_->SetDebugDraw(renderer);
    world_->DebugDraw();
    world_->SetDebugDraw(nullptr);
    renderer->SetFlags(0);
}

// ---- the pending particle group ----------------------------------------------------------------

bool CPhysicsWorld::CheckPolygon(const std::vector<PhysicsPoint2>& points)
{
    return Physics_Check(points.size() <= b2_maxPolygonVertices && PolygonUsable(points), "3 <= count && count <= 8");
}

void CPhysicsWorld::SetPendingCircle(float radius)
{
    auto* c = new b2CircleShape;
    // A negative radius is taken by its size, so -5 makes a circle of 5.
    c->m_radius = std::fabs(Finite(radius));
    delete pendingShape_;
    pendingShape_ = c;
}

void CPhysicsWorld::SetPendingBox(float halfWidth, float halfHeight)
{
    auto* p = new b2PolygonShape;
    // The arguments are half sizes: 2 and 1 make a box 4 wide and 2 high.
    p->SetAsBox(Finite(halfWidth), Finite(halfHeight));
    delete pendingShape_;
    pendingShape_ = p;
}

void CPhysicsWorld::SetPendingPolygon()
{
    delete pendingShape_;
    // The new polygon has no points yet; AddPendingPoint fills its vertex array directly, and
    // EndPendingGroup turns them into a proper shape.
    pendingShape_ = new b2PolygonShape;
}

void CPhysicsWorld::AddPendingPoint(float x, float y)
{
    if (!pendingShape_ || pendingShape_->GetType() != b2Shape::e_polygon) return;
    auto* p = static_cast<b2PolygonShape*>(pendingShape_);
    // The engine's vertex array has a fixed size, so points beyond its limit are ignored.
    if (p->m_count >= b2_maxPolygonVertices) return;
    p->m_vertices[p->m_count++].Set(x, y);
}

// Returns the new group's table index, or -1 without a shape or with an unusable polygon. The
// shape and definition stay pending, so another call can make a further group from them.
int32_t CPhysicsWorld::EndPendingGroup()
{
    if (!pendingShape_) return -1;
    if (pendingShape_->GetType() == b2Shape::e_polygon) {
        auto* p = static_cast<b2PolygonShape*>(pendingShape_);
        std::vector<PhysicsPoint2> points(static_cast<size_t>(p->m_count));
        for (int32 i = 0; i < p->m_count; ++i) points[i] = {p->m_vertices[i].x, p->m_vertices[i].y};
        if (!CheckPolygon(points)) return -1;
        // Points added one by one leave the normals and centroid unset; Set computes them. It is
        // given a copy because it writes to the shape's own vertex array.
        b2Vec2 v[b2_maxPolygonVertices];
        for (int32 i = 0; i < p->m_count; ++i) v[i] = p->m_vertices[i];
        p->Set(v, p->m_count);
    }
    return particles_->CreateGroup(*pendingGroup_, *pendingShape_);
}

// ---- contact queries -------------------------------------------------------------------------------

namespace {
bool Involves(b2Fixture* fixture, const void* owner)
{
    // The fixture is null when an earlier event destroyed its body.
    if (!fixture || !fixture->GetBody()) return false;
    const CPhysicsObject* object = BodyObject(fixture->GetBody());
    return object && object->owner == owner;
}
}  // namespace

int32_t CPhysicsWorld::GetContactPointCount(const void* owner) const
{
    const ContactRecord* c = currentContact_;
    // Only the two owners in the contact being dispatched can ask about it; for others the count
    // is 0.
    if (!c || !(Involves(c->fixtureA, owner) || Involves(c->fixtureB, owner))) return 0;
    int32_t n = 0;
    for (int32_t m = 0; m < c->manifoldCount; ++m) n += c->manifolds[m].pointCount;
    return n;
}

// Numbers the points of all the record's manifolds in one run and returns the manifold holding
// point n, with its place there in index. With manifolds of 2 and 1 points, n = 2 gives manifold
// 1, index 0. It returns -1 when n is out of range or owner is not involved.
int32_t CPhysicsWorld::ContactManifold(const void* owner, int32_t n, int32_t* index) const
{
    const ContactRecord* c = currentContact_;
    if (n < 0 || !c || !(Involves(c->fixtureA, owner) || Involves(c->fixtureB, owner))) return -1;
    int32_t before = 0;
    for (int32_t m = 0; m < c->manifoldCount; ++m) {
        const int32_t count = c->manifolds[m].pointCount;
        if (before + count > n) {
            *index = n - before;
            return m;
        }
        before += count;
    }
    return -1;
}

// Gives the point in engine units as stored when the contact was recorded. On false, x and y are
// left untouched.
bool CPhysicsWorld::GetContactPoint(const void* owner, int32_t n, float* x, float* y) const
{
    int32_t i = 0;
    const int32_t m = ContactManifold(owner, n, &i);
    if (m < 0) return false;
    *x = currentContact_->worldManifolds[m].points[i].x;
    *y = currentContact_->worldManifolds[m].points[i].y;
    return true;
}

// A manifold has one normal for all its points, so two points of the same manifold give the same
// answer; n only selects the manifold.
bool CPhysicsWorld::GetContactNormal(const void* owner, int32_t n, float* x, float* y) const
{
    int32_t i = 0;
    const int32_t m = ContactManifold(owner, n, &i);
    if (m < 0) return false;
    *x = currentContact_->worldManifolds[m].normal.x;
    *y = currentContact_->worldManifolds[m].normal.y;
    return true;
}
