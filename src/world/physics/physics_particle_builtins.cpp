// The physics particle built-ins: single particles, the pending group and its shape, groups,
// particle-system settings, data export into buffers, and drawing particles with a sprite frame.
#include <algorithm>
#include <box2d/box2d.h>
#include <cmath>

#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/ds_builtins.h"
#include "data/ds_list.h"
#include "fx/physics_particles.h"
#include "fx/physics_world.h"
#include "gfx/draw_state.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"
#include "world/physics/physics_builtins_internal.h"

using namespace physics_builtins;

namespace {

// Gives scripts access to the current world's particle system. A built-in gets the world through
// WorldFor, converts lengths from room pixels to engine units by multiplying with the world's
// scale, and divides on the way back. Groups are assembled over several calls in the world's
// pending definition: begin, a shape, points for a polygon, then end. Export copies chosen fields
// into a script buffer, and drawing filters the particles, counts them and writes one textured
// quad for each that passes.
constexpr float kPi = 3.1415927f;

float F(int argc, RValue* args, int i) { return Arg_GetFloat(argc, args, i); }
int32_t I(int argc, RValue* args, int i) { return Arg_GetInt32(argc, args, i); }
uint32_t U(int argc, RValue* args, int i) { return Arg_GetUint32(argc, args, i); }

// The current world, reported as "<name> <T2>" when there is none.
CPhysicsWorld* WorldFor(const char* name)
{
    CPhysicsWorld* w = World();
    // The caller's name leads the text, as in "physics_particle_count() The current room does not
    // have a physics world representation". Callers only need to test for null.
    if (!w) Error_Report("%s %s", name, kNoWorld);
    return w;
}

// Red, green and blue bytes from a script colour and an alpha byte from 0..1 (truncated, low 8 bits).
uint32_t ParticleColour(int32_t colour, float alpha)
{
    // The alpha wraps instead of being clamped: 0.5 gives 127, but 1.5 gives 382, whose low byte
    // is 126. Going through int64_t keeps the conversion defined for negative values, which an
    // unsigned cast from float would not be.
    const auto a = static_cast<uint32_t>(static_cast<int64_t>(alpha * 255.0f)) & 0xFFu;
    // The mask keeps stray high bits of the script colour out of the alpha byte: 0x0000FF with
    // alpha 0.5 becomes 0x7F0000FF.
    return (static_cast<uint32_t>(colour) & 0xFFFFFFu) | a << 24;
}

// ---- particles ---------------------------------------------------------------------------------------

void F_Create(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stands as the result when there is no world.
    Real(result, -1);
    CPhysicsWorld* w = WorldFor("physics_particle_create()");
    if (!w) return;
    const float s = w->scale;
    // Arguments 1 to 4 are lengths and are scaled: at a scale of 0.1, 50 pixels become 5 units.
    // The flags, colour and last argument are not lengths and go in unscaled.
    Real(result, w->Particles().CreateParticle(U(argc, args, 0), F(argc, args, 1) * s, F(argc, args, 2) * s, F(argc, args, 3) * s,
                                               F(argc, args, 4) * s, ParticleColour(I(argc, args, 5), F(argc, args, 6)), I(argc, args, 7)));
}

void F_Delete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CPhysicsWorld* w = WorldFor("physics_particle_delete()");
    if (!w) return;
    const int32_t i = I(argc, args, 0);
    // Marks the particle and keeps its other flags; nothing is removed here, so the indices of the
    // others do not shift during the call. An index outside 0 to count - 1 is ignored without a
    // report.
    if (i >= 0 && i < w->Particles().Count()) w->Particles().Flags()[i] |= PARTICLE_FLAG_ZOMBIE;
}

void F_SetFlags(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CPhysicsWorld* w = WorldFor("physics_particle_set_flags()");
    if (!w) return;
    const int32_t i = I(argc, args, 0);
    // Replaces the whole word, unlike the delete above: bits missing from argument 1 are cleared,
    // the zombie bit included.
    if (i >= 0 && i < w->Particles().Count()) w->Particles().Flags()[i] = U(argc, args, 1);
}

void F_SetCategoryFlags(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CPhysicsWorld* w = WorldFor("physics_particle_set_category_flags()");
    if (!w) return;
    PhysicsParticleSystem& ps = w->Particles();
    const int32_t category = I(argc, args, 0);
    const uint32_t flags = U(argc, args, 1);
    // The category is compared with the particle's user data, and 0 stands for all particles. With
    // category 2, a particle whose user data is 3 keeps its flags.
    for (int32_t i = 0; i < ps.Count(); ++i)
        if (category == 0 || static_cast<int32_t>(ps.UserData()[i]) == category) ps.Flags()[i] = flags;
}

void F_DeleteRegionCircle(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CPhysicsWorld* w = WorldFor("physics_particle_delete_region_circle()");
    if (!w) return;
    const float s = w->scale;
    b2CircleShape c;
    // The shape stays centred on its own origin; the transform below moves it to the point in
    // arguments 0 and 1.
    c.m_radius = F(argc, args, 2) * s;
    w->Particles().DestroyParticlesInShape(c, b2Transform(b2Vec2(F(argc, args, 0) * s, F(argc, args, 1) * s), b2Rot(0)));
}

void F_DeleteRegionBox(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CPhysicsWorld* w = WorldFor("physics_particle_delete_region_box()");
    if (!w) return;
    const float s = w->scale;
    b2PolygonShape box;
    // SetAsBox takes half extents, so arguments 10 and 5 cover an area 20 pixels wide and 10 high,
    // centred on the given point.
    box.SetAsBox(F(argc, args, 2) * s, F(argc, args, 3) * s);
    w->Particles().DestroyParticlesInShape(box, b2Transform(b2Vec2(F(argc, args, 0) * s, F(argc, args, 1) * s), b2Rot(0)));
}

void F_DeleteRegionPoly(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CPhysicsWorld* w = WorldFor("physics_particle_delete_region_poly()");
    if (!w) return;
    // The list holds the corners as alternating x and y values in room pixels.
    CDS_List* list = g_DS.lists.Find(I(argc, args, 0));
    if (!list) {
        DS_ReportNoStructure();
        return;
    }
    // Two items make a point, so a leftover odd item is dropped: 7 items give 3 points. The cap
    // matches the size of the array v, which the loop fills without a further check.
    const int32_t count = std::min(list->Size() / 2, b2_maxPolygonVertices);
    if (count == 0) return;
    b2Vec2 v[b2_maxPolygonVertices];
    // The same points in the type CheckPolygon takes, while v is the array the engine shape wants.
    std::vector<PhysicsPoint2> points;
    for (int32_t i = 0; i < count; ++i) {
        v[i].Set(static_cast<float>(RValue_ToReal(list->GetItem(2 * i))) * w->scale,
                 static_cast<float>(RValue_ToReal(list->GetItem(2 * i + 1))) * w->scale);
        points.push_back({v[i].x, v[i].y});
    }
    b2PolygonShape poly;
    // Must come before poly.Set, because the engine asserts on outlines with too few points. A
    // refused outline deletes nothing.
    if (!CPhysicsWorld::CheckPolygon(points)) return;
    poly.Set(v, count);
    // The corners are already world positions, so the transform is the identity.
    w->Particles().DestroyParticlesInShape(poly, b2Transform(b2Vec2(0, 0), b2Rot(0)));
}

void F_Count(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Lets a script tell a missing world, -1, from an empty system, 0.
    Real(result, -1);
    if (CPhysicsWorld* w = WorldFor("physics_particle_count()")) Real(result, w->Particles().Count());
}

// ---- settings ----------------------------------------------------------------------------------------

template <class Read>
void Setting(RValue& result, const char* name, Read&& read)
{
    // Shared by the setting getters: read runs only with a world in hand, so the lambdas take a
    // reference and need no test of their own.
    Real(result, -1);
    if (CPhysicsWorld* w = WorldFor(name)) Real(result, read(*w));
}

void F_GetMaxCount(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    Setting(r, "physics_particle_max_count()", [](CPhysicsWorld& w) { return w.Particles().maxCount; });
}
void F_GetRadius(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    // The inverse of the conversion in F_SetRadius: at a scale of 0.1 a radius set as 20 is stored
    // as 2 and read back as 20.
    Setting(r, "physics_particle_radius()", [](CPhysicsWorld& w) { return w.Particles().Radius() / w.scale; });
}
void F_GetDensity(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    // Returned in the system's own units, without the scale, as F_SetDensity stores it.
    Setting(r, "physics_particle_density()", [](CPhysicsWorld& w) { return w.Particles().density; });
}
void F_GetDamping(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    Setting(r, "physics_particle_damping()", [](CPhysicsWorld& w) { return w.Particles().damping; });
}
void F_GetGravityScale(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    Setting(r, "physics_particle_gravity_scale()", [](CPhysicsWorld& w) { return w.Particles().gravityScale; });
}

void F_SetMaxCount(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // A negative limit becomes 0. Only the limit is assigned here; particles that already exist
    // are not touched by this line.
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_max_count()")) w->Particles().maxCount = std::max(0, I(argc, args, 0));
}
void F_SetRadius(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The radius is a length and is scaled, unlike the density, damping and gravity scale around
    // it.
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_radius()")) w->Particles().SetRadius(F(argc, args, 0) * w->scale);
}
void F_SetDensity(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // A density the solve would divide by is refused.
    const float d = F(argc, args, 0);
    // Looked up before the density is judged, so a missing world is reported even when the value
    // would be refused.
    CPhysicsWorld* w = WorldFor("physics_particle_set_density()");
    // Zero, negative, infinite and NaN values leave the old density in place without a report.
    if (w && std::isfinite(d) && d > 0) w->Particles().density = d;
}
void F_SetDamping(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stored as given, with no range check.
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_damping()")) w->Particles().damping = F(argc, args, 0);
}
void F_SetGravityScale(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_gravity_scale()")) w->Particles().gravityScale = F(argc, args, 0);
}

// ---- the pending group and groups --------------------------------------------------------------------

void F_GroupBegin(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CPhysicsWorld* w = WorldFor("physics_particle_group_begin()");
    if (!w) return;
    const float s = w->scale;
    // The definition belongs to the world and lasts between script calls, which is how the shape
    // and end built-ins find it. This function assigns no shape; that is left to the calls that
    // follow.
    PhysicsParticleGroupDef& d = w->PendingGroup();
    d.flags = U(argc, args, 0);
    d.groupFlags = U(argc, args, 1);
    d.x = F(argc, args, 2) * s;
    d.y = F(argc, args, 3) * s;
    // Degrees become radians with the sign turned: 90 is stored as about -1.5708.
    d.angle = -F(argc, args, 4) * kPi / 180.0f;
    d.vx = F(argc, args, 5) * s;
    d.vy = F(argc, args, 6) * s;
    d.angularVelocity = F(argc, args, 7) * kPi / 180.0f;
    // The same packing as for a single particle, so an alpha above 1 wraps here too.
    d.colour = ParticleColour(I(argc, args, 8), F(argc, args, 9));
    d.strength = F(argc, args, 10);
    // Fixed for script groups; no argument controls it.
    d.destroyAutomatically = true;
    d.userData = I(argc, args, 11);
}

void F_GroupCircle(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The radius is converted here, so the pending shape is held in engine units.
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_circle()")) w->SetPendingCircle(F(argc, args, 0) * w->scale);
}

void F_GroupBox(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CPhysicsWorld* w = WorldFor("physics_particle_group_box()");
    if (!w) return;
    float hw = F(argc, args, 0), hh = F(argc, args, 1);
    // A zero size is raised to 1 before scaling, so it means one pixel and not one engine unit: 0
    // by 8 at a scale of 0.1 becomes 0.1 by 0.8. Negative sizes pass through.
    if (hw == 0) hw = 1;
    if (hh == 0) hh = 1;
    w->SetPendingBox(hw * w->scale, hh * w->scale);
}

void F_GroupPolygon(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Selects a polygon as the shape; its corners come afterwards, one per call, through
    // F_GroupAddPoint.
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_polygon()")) w->SetPendingPolygon();
}

void F_GroupAddPoint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_add_point()"))
        w->AddPendingPoint(F(argc, args, 0) * w->scale, F(argc, args, 1) * w->scale);
}

void F_GroupEnd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Real(result, -1);
    // Finishes the sequence opened by F_GroupBegin and hands the script the value it needs to name
    // the group in later calls.
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_end()")) Real(result, w->EndPendingGroup());
}

void F_GroupJoin(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The ids go on as read; this level neither checks them nor reports an unknown one.
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_join()")) w->Particles().JoinGroups(I(argc, args, 0), I(argc, args, 1));
}

void F_GroupDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_delete()")) w->Particles().DestroyGroup(I(argc, args, 0));
}

void F_SetGroupFlags(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CPhysicsWorld* w = WorldFor("physics_particle_set_group_flags()");
    if (!w) return;
    // Replaces the whole flag word; an id that names no group is ignored without a report.
    if (PhysicsParticleGroup* g = w->Particles().Group(I(argc, args, 0))) g->groupFlags = U(argc, args, 1);
}

// A group query: -1 without a world, 0 for an id that names no group.
template <class Read>
void GroupQuery(RValue& result, const char* name, int argc, RValue* args, Read&& read)
{
    Real(result, -1);
    CPhysicsWorld* w = WorldFor(name);
    if (!w) return;
    const PhysicsParticleGroup* g = w->Particles().Group(I(argc, args, 0));
    // The 0.0 makes the expression a double whatever read returns, so integer counts, flag words
    // and floats share this one path. A double holds any 32-bit flag word exactly.
    Real(result, g ? read(*w, *g) : 0.0);
}

// A value of the group's statistics.
template <double (*Pick)(const PhysicsParticleGroup::Statistics&, float scale)>
void GroupStat(RValue& result, const char* name, int argc, RValue* args)
{
    // Pick is a template argument, so the lambda can use it without capturing anything. The
    // statistics are requested anew for each query and a single figure is taken from them.
    GroupQuery(result, name, argc, args,
               [](CPhysicsWorld& w, const PhysicsParticleGroup& g) { return Pick(w.Particles().GroupStatistics(g), w.scale); });
}

// The pickers share one signature so that GroupStat can take any of them; those that return no
// length leave the scale unnamed.
double Mass(const PhysicsParticleGroup::Statistics& s, float) { return s.mass; }
double Inertia(const PhysicsParticleGroup::Statistics& s, float) { return s.inertia; }
double CentreX(const PhysicsParticleGroup::Statistics& s, float k) { return s.cx / k; }
double CentreY(const PhysicsParticleGroup::Statistics& s, float k) { return s.cy / k; }
double VelX(const PhysicsParticleGroup::Statistics& s, float k) { return s.vx / k; }
double VelY(const PhysicsParticleGroup::Statistics& s, float k) { return s.vy / k; }
// The engine keeps radians per second, and scripts get degrees.
double AngVel(const PhysicsParticleGroup::Statistics& s, float) { return s.angularVelocity * 180.0 / kPi; }

void F_GroupCount(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // A group owns the index range from first up to but not including last, so 10 and 25 mean 15
    // particles.
    GroupQuery(r, "physics_particle_group_count()", argc, args, [](CPhysicsWorld&, const PhysicsParticleGroup& g) { return g.last - g.first; });
}
void F_GetGroupFlags(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupQuery(r, "physics_particle_get_group_flags()", argc, args, [](CPhysicsWorld&, const PhysicsParticleGroup& g) { return g.groupFlags; });
}
void F_GroupX(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // This is the position stored in the group itself, not the centre computed by the statistics,
    // which F_GroupCentreX returns.
    GroupQuery(r, "physics_particle_group_get_x()", argc, args, [](CPhysicsWorld& w, const PhysicsParticleGroup& g) { return g.x / w.scale; });
}
void F_GroupY(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupQuery(r, "physics_particle_group_get_y()", argc, args, [](CPhysicsWorld& w, const PhysicsParticleGroup& g) { return g.y / w.scale; });
}
void F_GroupAngle(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupQuery(r, "physics_particle_group_get_angle()", argc, args,
               [](CPhysicsWorld&, const PhysicsParticleGroup& g) { return g.angle * 180.0 / kPi; });
}
void F_GroupMass(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { GroupStat<Mass>(r, "physics_particle_group_get_mass()", argc, args); }
void F_GroupInertia(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupStat<Inertia>(r, "physics_particle_group_get_inertia()", argc, args);
}
void F_GroupCentreX(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupStat<CentreX>(r, "physics_particle_group_get_centre_x()", argc, args);
}
void F_GroupCentreY(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupStat<CentreY>(r, "physics_particle_group_get_centre_y()", argc, args);
}
void F_GroupVelX(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { GroupStat<VelX>(r, "physics_particle_group_get_vel_x()", argc, args); }
void F_GroupVelY(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { GroupStat<VelY>(r, "physics_particle_group_get_vel_y()", argc, args); }
void F_GroupAngVel(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupStat<AngVel>(r, "physics_particle_group_get_ang_vel()", argc, args);
}

// ---- data export -------------------------------------------------------------------------------------

// The selected fields of particles [start, end) written into the buffer; its position is put back
// where it was. Nothing unless 0 <= start < count and start <= end <= count.
void WriteParticleData(CPhysicsWorld& w, int32_t bufferIndex, uint32_t fields, int32_t start, int32_t end)
{
    // Checked before the range, so a bad buffer index is reported even when there are no particles
    // to write.
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) {
        Error_Report("Illegal Buffer Index");
        return;
    }
    PhysicsParticleSystem& ps = w.Particles();
    // Because start must be below the count, an empty system always ends here. An empty range
    // inside the system passes and simply writes nothing.
    if (!(start >= 0 && start < ps.Count() && start <= end && end <= ps.Count())) return;
    // Writing begins at the buffer's current position, which is remembered for the Seek at the
    // end.
    const int32_t at = buffer->position;
    // One value is reused for all writes; put overwrites it each time.
    RValue v{};
    // Values travel as doubles, which hold 32-bit flags and colours without loss, and the buffer
    // converts them to the type asked for.
    auto put = [&](int type, double value) {
        RValue_FromReal(&v, value);
        buffer->Write(type, &v);
    };
    // Records follow one another particle by particle, with the fields in the fixed order flags,
    // position, velocity, colour, user data. A reader must use the same selection: fields 10, that
    // is 2 and 8, gives x, y and colour, or 12 bytes of values per particle.
    for (int32_t i = start; i < end; ++i) {
        if (fields & 1) put(BUFFER_U32, ps.Flags()[i]);
        if (fields & 2) {
            // Positions and velocities are exported in pixels, undoing the scale applied on
            // creation.
            put(BUFFER_F32, ps.Positions()[i].x / w.scale);
            put(BUFFER_F32, ps.Positions()[i].y / w.scale);
        }
        if (fields & 4) {
            put(BUFFER_F32, ps.Velocities()[i].x / w.scale);
            put(BUFFER_F32, ps.Velocities()[i].y / w.scale);
        }
        if (fields & 8) {
            const uint32_t c = ps.Colours()[i];
            // Red is stored in the lowest byte but exported above green and blue, so the two ends
            // swap while alpha and green stay: 0x80FF0010 is written as 0x801000FF.
            const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, a = c >> 24;
            put(BUFFER_U32, a << 24 | r << 16 | g << 8 | b);
        }
        if (fields & 16) put(BUFFER_S32, static_cast<int32_t>(ps.UserData()[i]));
    }
    // Restoring the position lets the script read the records at once without seeking back itself.
    buffer->Seek(0, at);
}

void F_GetData(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, -1);
    // Covers the whole system. The result is -1 on all paths; the data is delivered through the
    // buffer.
    if (CPhysicsWorld* w = WorldFor("physics_particle_data()")) WriteParticleData(*w, I(argc, args, 0), U(argc, args, 1), 0, w->Particles().Count());
}

void F_GetDataParticle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, -1);
    CPhysicsWorld* w = WorldFor("physics_particle_get_data_particle()");
    if (!w) return;
    const int32_t i = I(argc, args, 0);
    // A range of one particle. A negative or too large index fails the range test in
    // WriteParticleData and writes nothing.
    WriteParticleData(*w, I(argc, args, 1), U(argc, args, 2), i, i + 1);
}

void F_GroupGetData(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, -1);
    CPhysicsWorld* w = WorldFor("physics_particle_group_get_data()");
    if (!w) return;
    const PhysicsParticleGroup* g = w->Particles().Group(I(argc, args, 0));
    // An unknown group writes nothing and is not reported.
    if (!g) return;
    // The group's range is already half-open, so it fits the start and end parameters directly.
    WriteParticleData(*w, I(argc, args, 1), U(argc, args, 2), g->first, g->last);
}

// ---- drawing -----------------------------------------------------------------------------------------

// The frame of a sprite that particles are drawn with, and its texture.
struct ParticleFrame {
    // Points at the sprite's own page entry, not a copy, so changes through it outlast the draw.
    TexturePageEntry* entry = nullptr;
    D3DTexture* texture = nullptr;
    float tu = 0, tv = 0;  // the texture's reciprocal size
    // Kept for its origin, which the drawing code subtracts when it places the quad.
    const CSprite* sprite = nullptr;
};

bool FindFrame(int32_t spriteIndex, int32_t image, ParticleFrame* out)
{
    const CSprite* sprite = Sprite_Get(spriteIndex);
    // The frame count must be positive because the modulo below divides by it.
    if (!sprite || sprite->frames <= 0 || sprite->entries.empty()) return false;
    // The image wraps in both directions: with 4 frames, 9 selects frame 1, and -1 leaves a
    // remainder of -1 that becomes 3.
    int32_t frame = image % sprite->frames;
    if (frame < 0) frame += sprite->frames;
    // The entry list can be shorter than the frame count or hold a null, so the wrapped index
    // still needs this test.
    if (frame >= static_cast<int32_t>(sprite->entries.size()) || !sprite->entries[frame]) return false;
    TexturePageEntry* e = sprite->entries[frame];
    // Loading has to come first, since the table row looked up next must already have a texture.
    if (!GR_Texture_EnsureLoaded(e->textureId, false, false, false, true)) return false;
    const TextureEntry* row = GR_Texture_Find(e->textureId);
    if (!row || !row->texture) return false;
    // A frame that covers no pixels is drawn one pixel wide.
    if (e->cropWidth == 0) e->cropWidth = 1;
    // Written into the shared entry, so the minimum size remains for later users of this frame.
    if (e->cropHeight == 0) e->cropHeight = 1;
    *out = ParticleFrame{e, row->texture, row->invTextureWidth, row->invTextureHeight, sprite};
    return true;
}

// Whether a particle is drawn: its flags are 0 or share a bit with the mask, and the category is 0
// or its own.
bool Drawn(const PhysicsParticleSystem& ps, int32_t i, uint32_t typeMask, int32_t category)
{
    // The cast is needed to call Flags() on a const system; the word is only read. Flags of 4 pass
    // a mask of 6 but not a mask of 3.
    const uint32_t flags = const_cast<PhysicsParticleSystem&>(ps).Flags()[i];
    return (flags == 0 || (flags & typeMask) != 0) && (category == 0 || static_cast<int32_t>(ps.UserData()[i]) == category);
}

// Six vertices of one particle: corner offsets (dx, dy) from (px, py), turned by the angle whose
// cosine and sine are given (none when `turn` is false).
void WriteQuad(VertexTextured* v, const ParticleFrame& f, float px, float py, const float dx[2], const float dy[2], bool turn, float c,
               float s, uint32_t colour, float z)
{
    const TexturePageEntry& e = *f.entry;
    // Page pixels times the reciprocal texture size give texture coordinates: x 256 and width 64
    // on a texture 1024 wide run from 0.25 to 0.3125.
    const float u0 = e.x * f.tu, v0 = e.y * f.tv, u1 = (e.x + e.width) * f.tu, v1 = (e.y + e.height) * f.tv;
    // The indices pick a left or right offset and a top or bottom one, so the four corners share
    // the two small arrays.
    auto corner = [&](int ix, int iy, float u, float vv) {
        const float x = dx[ix], y = dy[iy];
        // With y growing downwards this turns anticlockwise for positive angles: at 90 degrees the
        // offset (10, 0) becomes (0, -10).
        const float cx = turn ? px + x * c + y * s : px + x;
        const float cy = turn ? py - x * s + y * c : py + y;
        return VertexTextured{u, vv, colour, cx, cy, z};
    };
    const VertexTextured tl = corner(0, 0, u0, v0), tr = corner(1, 0, u1, v0), br = corner(1, 1, u1, v1), bl = corner(0, 1, u0, v1);
    // Two triangles sharing the diagonal from top left to bottom right. A triangle list shares no
    // vertices, hence six per particle, a number the callers' allocations depend on.
    v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
}

// What both drawing built-ins start from: the world, the frame (arguments 2 and 3), the particle
// filter (arguments 0 and 1) and how many particles pass it.
struct ParticleDraw {
    CPhysicsWorld* w = nullptr;
    ParticleFrame f;
    uint32_t mask = 0;
    int32_t category = 0;
    // Sizes the vertex requests, so it must be counted with the same Drawn test that the drawing
    // loops use.
    int32_t count = 0;
};

// False when there is nothing to draw (no world: reported; no usable frame; no particle passes).
bool BeginParticleDraw(int argc, RValue* args, ParticleDraw* d)
{
    d->w = WorldFor("physics_particles_draw()");
    // The order of the test matters: without a world the frame is not looked up and no texture is
    // loaded.
    if (!d->w || !FindFrame(I(argc, args, 2), I(argc, args, 3), &d->f)) return false;
    d->mask = U(argc, args, 0);
    d->category = I(argc, args, 1);
    const PhysicsParticleSystem& ps = d->w->Particles();
    // An extra pass over the particles, made because vertex space has to be requested before the
    // quads are written.
    for (int32_t i = 0; i < ps.Count(); ++i) d->count += Drawn(ps, i, d->mask, d->category) ? 1 : 0;
    return d->count > 0;
}

void F_Draw(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    ParticleDraw d;
    if (!BeginParticleDraw(argc, args, &d)) return;
    const ParticleFrame& f = d.f;
    const PhysicsParticleSystem& ps = d.w->Particles();
    const float z = GR_GetDepth();
    // Horizontal edges relative to the particle, with the sprite's origin at zero: a trimmed
    // offset of 4, an origin of 16 and a crop width of 24 give -12 to 12.
    const float dx[2] = {static_cast<float>(f.entry->xOffset - f.sprite->xoffset),
                         static_cast<float>(f.entry->xOffset - f.sprite->xoffset + f.entry->cropWidth)};
    const float dy[2] = {static_cast<float>(f.entry->yOffset - f.sprite->yoffset),
                         static_cast<float>(f.entry->yOffset - f.sprite->yoffset + f.entry->cropHeight)};
    // Requests of at most the batch's limit, cut to whole particles.
    constexpr int32_t kChunk = kVertexBuilderMaxBatchVertices / 6;
    // The write pointer, with left counting the quads that still fit in the current request; zero
    // forces a request on the first drawn particle.
    VertexTextured* out = nullptr;
    int32_t left = 0;
    int32_t remaining = d.count;
    // Stops once the counted particles are written, without scanning the rest of the system.
    for (int32_t i = 0; i < ps.Count() && remaining > 0; ++i) {
        if (!Drawn(ps, i, d.mask, d.category)) continue;
        if (left == 0) {
            // If a request held 1000 particles, 2500 would be split into 1000, 1000 and 500. The
            // last is cut to what remains, so no vertices are left unwritten.
            left = std::min(remaining, kChunk);
            out = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, f.texture, VERTEX_FORMAT_TEXTURED, left * 6));
        }
        const PhysicsVec p = ps.Positions()[i];
        // Uses the particle's own colour and no rotation, so the cosine and sine passed here have
        // no effect.
        WriteQuad(out, f, p.x / d.w->scale, p.y / d.w->scale, dx, dy, false, 1, 0, ps.Colours()[i], z);
        out += 6;
        --left;
        --remaining;
    }
}

void F_DrawExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    ParticleDraw d;
    if (!BeginParticleDraw(argc, args, &d)) return;
    const ParticleFrame& f = d.f;
    const PhysicsParticleSystem& ps = d.w->Particles();
    const float xs = F(argc, args, 4), ys = F(argc, args, 5);
    const float angle = F(argc, args, 6) * kPi / 180.0f;
    // Clamped before the conversion, so an alpha of 2 gives 255 here, where ParticleColour would
    // wrap it.
    const float alpha = std::clamp(F(argc, args, 8) * 255.0f, 0.0f, 255.0f);
    // One colour for all quads, replacing the particles' own.
    const uint32_t colour = (static_cast<uint32_t>(I(argc, args, 7)) & 0xFFFFFFu) | static_cast<uint32_t>(alpha) << 24;
    // The offset from the origin is scaled along with the size, so the sprite grows around its
    // origin: -12 at a scale of 2 becomes -24, and a crop width of 24 then reaches to 24.
    const float left = (f.entry->xOffset - f.sprite->xoffset) * xs, top = (f.entry->yOffset - f.sprite->yoffset) * ys;
    const float dx[2] = {left, left + f.entry->cropWidth * xs};
    const float dy[2] = {top, top + f.entry->cropHeight * ys};
    // Below 0.001 radians, about 0.06 degrees, the rotation is skipped and the corners are simply
    // added to the position.
    const bool turn = std::fabs(angle) >= 0.001f;
    const float c = std::cos(angle), s = std::sin(angle);
    const float z = GR_GetDepth();
    auto* out = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, f.texture, VERTEX_FORMAT_TEXTURED, d.count * 6));
    for (int32_t i = 0; i < ps.Count(); ++i) {
        // The same filter as in BeginParticleDraw, so the loop writes exactly d.count quads.
        if (!Drawn(ps, i, d.mask, d.category)) continue;
        const PhysicsVec p = ps.Positions()[i];
        WriteQuad(out, f, p.x / d.w->scale, p.y / d.w->scale, dx, dy, turn, c, s, colour, z);
        out += 6;
    }
}

}  // namespace

// Scripts find a built-in by the name in its row. The names inside the functions are separate
// strings used for reports, so changing a row does not change what is reported.
void physics_builtins::RegisterParticles()
{
    static const BuiltinRow kRows[] = {
        {"physics_particle_create", F_Create, 8},
        {"physics_particle_delete", F_Delete, 1},
        {"physics_particle_delete_region_circle", F_DeleteRegionCircle, 3},
        {"physics_particle_delete_region_box", F_DeleteRegionBox, 4},
        {"physics_particle_delete_region_poly", F_DeleteRegionPoly, 1},
        {"physics_particle_set_flags", F_SetFlags, 2},
        {"physics_particle_set_category_flags", F_SetCategoryFlags, 2},
        {"physics_particle_draw", F_Draw, 4},
        {"physics_particle_draw_ext", F_DrawExt, 9},
        {"physics_particle_count", F_Count, 0},
        {"physics_particle_get_data", F_GetData, 2},
        {"physics_particle_get_data_particle", F_GetDataParticle, 3},
        {"physics_particle_group_begin", F_GroupBegin, 12},
        {"physics_particle_group_circle", F_GroupCircle, 2},
        {"physics_particle_group_box", F_GroupBox, 3},
        {"physics_particle_group_polygon", F_GroupPolygon, 1},
        {"physics_particle_group_add_point", F_GroupAddPoint, 3},
        {"physics_particle_group_end", F_GroupEnd, 0},
        {"physics_particle_group_join", F_GroupJoin, 2},
        {"physics_particle_group_delete", F_GroupDelete, 1},
        {"physics_particle_group_count", F_GroupCount, 1},
        {"physics_particle_group_get_data", F_GroupGetData, 3},
        {"physics_particle_group_get_mass", F_GroupMass, 1},
        {"physics_particle_group_get_inertia", F_GroupInertia, 1},
        {"physics_particle_group_get_centre_x", F_GroupCentreX, 1},
        {"physics_particle_group_get_centre_y", F_GroupCentreY, 1},
        {"physics_particle_group_get_vel_x", F_GroupVelX, 1},
        {"physics_particle_group_get_vel_y", F_GroupVelY, 1},
        {"physics_particle_group_get_ang_vel", F_GroupAngVel, 1},
        {"physics_particle_group_get_x", F_GroupX, 1},
        {"physics_particle_group_get_y", F_GroupY, 1},
        {"physics_particle_group_get_angle", F_GroupAngle, 1},
        {"physics_particle_set_group_flags", F_SetGroupFlags, 2},
        {"physics_particle_get_group_flags", F_GetGroupFlags, 1},
        {"physics_particle_get_max_count", F_GetMaxCount, 0},
        {"physics_particle_get_radius", F_GetRadius, 0},
        {"physics_particle_get_density", F_GetDensity, 0},
        {"physics_particle_get_damping", F_GetDamping, 0},
        {"physics_particle_get_gravity_scale", F_GetGravityScale, 0},
        {"physics_particle_set_max_count", F_SetMaxCount, 1},
        {"physics_particle_set_radius", F_SetRadius, 1},
        {"physics_particle_set_density", F_SetDensity, 1},
        {"physics_particle_set_damping", F_SetDamping, 1},
        {"physics_particle_set_gravity_scale", F_SetGravityScale, 1},
    };
    Code_Function_AddRows(kRows);
}
