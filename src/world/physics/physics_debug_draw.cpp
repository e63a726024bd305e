// The physics debug views: the engine's debug draw through the runner's primitives, and the
// outline of one body with its joints.
#include "world/physics/physics_debug_draw.h"

#include <box2d/box2d.h>

#include <cmath>

#include "core/colour.h"
#include "fx/physics_joints.h"
#include "fx/physics_world.h"
#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"

// Draws the physics world in room pixels, in two separate ways. For the whole world,
// Physics_DrawWorldDebug puts the world's scale into a DebugRender and hands that to the world,
// and the engine's shapes come back to it in metres to be divided by the scale. For one body,
// Physics_DrawObjectDebug walks the fixture and joint lists itself, multiplies by the caller's
// factor and leaves the draw colour alone. The colour conversion serves the first way: 0.5 gives
// 128, and a negative or NaN component gives 0.
uint32_t Physics_DebugColourByte(float component)
{
    // A component of exactly 1.0 is full intensity (256 would wrap to 0 in a byte).
    if (!(component > 0.0f)) return 0;
    const float v = component * 256.0f;
    return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

namespace {

// Engine coordinates and radii divided by the scale, drawn in the current blend and depth state.
class DebugRender : public b2Draw {
public:
    // Keeps the reciprocal, so a scale of 0.125 makes k_ 8 and the drawing methods multiply. The
    // scale must not be zero; Physics_DrawWorldDebug tests that first.
    explicit DebugRender(float scale) : k_(1.0f / scale) {}

    void DrawPolygon(const b2Vec2* v, int32 n, const b2Color& c) override
    {
        Colour(c);
        // The modulo closes the outline: with four corners the last line runs from corner 3 back
        // to corner 0.
        for (int32 i = 0; i < n; ++i) Line(v[i], v[(i + 1) % n]);
    }
    void DrawSolidPolygon(const b2Vec2* v, int32 n, const b2Color& c) override
    {
        Colour(c);
        // A fan around corner 0, which relies on the polygon being convex; four corners give the
        // triangles 0-1-2 and 0-2-3.
        for (int32 i = 1; i + 1 < n; ++i)
            GR_Draw_Triangle(v[0].x * k_, v[0].y * k_, v[i].x * k_, v[i].y * k_, v[i + 1].x * k_, v[i + 1].y * k_, false);
    }
    void DrawCircle(const b2Vec2& centre, float r, const b2Color& c) override
    {
        Colour(c);
        Ellipse(centre, r, true);
    }
    // The axis argument is left unnamed and unused, so the circle's rotation does not show.
    void DrawSolidCircle(const b2Vec2& centre, float r, const b2Vec2&, const b2Color& c) override
    {
        Colour(c);
        Ellipse(centre, r, false);
    }
    void DrawSegment(const b2Vec2& a, const b2Vec2& b, const b2Color& c) override
    {
        Colour(c);
        Line(a, b);
    }
    void DrawTransform(const b2Transform& xf) override
    {
        // The length is in engine units and scales with the view: at k_ 8 an axis covers 3.2
        // pixels.
        constexpr float kAxis = 0.4f;
        GR_Draw_SetColour(0x0000FF);
        Line(xf.p, xf.p + kAxis * xf.q.GetXAxis());
        GR_Draw_SetColour(0xFF0000);
        Line(xf.p, xf.p + kAxis * xf.q.GetYAxis());
    }
    void DrawPoint(const b2Vec2& p, float, const b2Color& c) override
    {
        Colour(c);
        GR_Draw_Point(p.x * k_, p.y * k_);
    }

private:
    static void Colour(const b2Color& c)
    {
        GR_Draw_SetColour(Colour_MakeRGB(Physics_DebugColourByte(c.r), Physics_DebugColourByte(c.g), Physics_DebugColourByte(c.b)));
    }
    void Line(const b2Vec2& a, const b2Vec2& b) const { GR_Draw_Line(a.x * k_, a.y * k_, b.x * k_, b.y * k_); }
    void Ellipse(const b2Vec2& c, float r, bool outline) const
    {
        // The primitive takes the corners of a box: centre (5, 5) and radius 1 at k_ 8 give 32 to
        // 48 on both axes.
        GR_Draw_Ellipse((c.x - r) * k_, (c.y - r) * k_, (c.x + r) * k_, (c.y + r) * k_, outline);
    }
    float k_;
};

}  // namespace

void Physics_DrawWorldDebug(CPhysicsWorld* world, uint32_t scriptFlags)
{
    if (!world || !(world->scale != 0.0f)) return;
    DebugRender render(world->scale);
    world->DrawDebug(scriptFlags, &render);
}

void Physics_DrawObjectDebug(const CPhysicsObject& object, float k)
{
    const b2Body* body = object.body;
    if (!body) return;
    const b2Transform& xf = body->GetTransform();
    auto line = [k](const b2Vec2& a, const b2Vec2& b) { GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k); };
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            // Around the body origin: the circle's own centre offset is not applied.
            const b2Vec2 p = xf.p;
            const float r = shape->m_radius;
            GR_Draw_Ellipse((p.x - r) * k, (p.y - r) * k, (p.x + r) * k, (p.y + r) * k, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* poly = static_cast<const b2PolygonShape*>(shape);
            // Vertices are stored relative to the body, so b2Mul applies its rotation and position
            // before the scaling.
            for (int32 i = 0; i < poly->m_count; ++i) line(b2Mul(xf, poly->m_vertices[i]), b2Mul(xf, poly->m_vertices[(i + 1) % poly->m_count]));
        }
    }
    // The engine lists a joint with both of its bodies, so drawing both bodies visits it twice.
    for (const b2JointEdge* e = const_cast<b2Body*>(body)->GetJointList(); e; e = e->next) {
        b2Joint* j = e->joint;
        const CPhysicsJoint* record = CPhysicsJoint::FindByEngineJoint(j);
        const b2Vec2 a = j->GetAnchorA(), b = j->GetAnchorB();
        switch (j->GetType()) {
            case e_revoluteJoint: {
                // Scaled first and widened by 2 pixels afterwards, so the cross keeps its size at
                // any zoom.
                const float ax = a.x * k, ay = a.y * k;
                GR_Draw_Line(ax - 2, ay - 2, ax + 2, ay + 2);
                GR_Draw_Line(ax - 2, ay + 2, ax + 2, ay - 2);
                break;
            }
            case e_prismaticJoint: line(a, body->GetPosition()); break;
            case e_distanceJoint:
                // Ropes share this engine type, so the record's kind tells them apart; a joint
                // without a record gets its line.
                if (!record || record->kind == PHYSICS_JOINT_DISTANCE) line(a, b);  // a rope draws nothing
                break;
            case e_pulleyJoint: {
                const auto* p = static_cast<const b2PulleyJoint*>(j);
                const bool isA = j->GetBodyA() == body;
                // This body's side of the pulley, then the link between the ground anchors; the
                // other side appears when the other body is drawn.
                line(isA ? a : b, isA ? p->GetGroundAnchorA() : p->GetGroundAnchorB());
                line(p->GetGroundAnchorA(), p->GetGroundAnchorB());
                break;
            }
            default: break;
        }
    }
}
