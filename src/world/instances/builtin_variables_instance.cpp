// The instance variables of the built-in variable table: thin wrappers over CInstance's fields and
// setters, in registration order.
#include <cmath>
#include <cstring>
#include <utility>

#include "data/ds.h"
#include "script/arguments.h"
#include "script/error.h"
#include "world/instances/builtin_variables.h"
#include "world/instances/instance.h"
#include "world/instances/instance_reference.h"
#include "world/instances/object_table.h"
#include "world/rooms/world_state.h"

namespace {

// Turns script reads and writes of an instance's built-in variables into field reads and setter
// calls. A getter fills the result value, while a setter converts the script value first and then
// either stores the field or calls the CInstance setter that keeps derived state such as the box,
// the collision lists or the motion vector in step. Physics and layer writes go through the hooks
// held in the world state, which are fetched again at each access. Registration adds the rows by
// name in a fixed order and afterwards marks the simple ones for direct field reads, so a row has
// to exist before it is marked.
inline bool Real(RValue* out, double v)
{
    RValue_FromReal(out, v);
    return true;
}

// Gives scripts the number 1 or 0, as the flag goes out through Real.
inline bool Flag(RValue* out, const CInstance* self, uint32_t bit) { return Real(out, self->HasFlag(bit) ? 1.0 : 0.0); }

// solid, persistent, visible: true when the value as float, rounded (halves to even), is not 0.
bool FloatRoundedTruth(const RValue* v) { return std::nearbyint(static_cast<double>(BuiltinVar_ToFloat(v))) != 0; }
// timeline_running, timeline_loop: true when the value rounded is 1 or more.
bool RoundedAtLeastOne(const RValue* v) { return std::nearbyint(BuiltinVar_ToReal(v)) >= 1; }

// ---- position and motion ----
bool GV_X(CInstance* s, int32_t, RValue* out) { return Real(out, s->x); }
bool SV_X(CInstance* s, int32_t, RValue* v)
{
    // The unchanged y is passed along, because SetPosition compares and stores both coordinates
    // together. Storing x directly would leave the bounding box and the collision lists at the old
    // place.
    s->SetPosition(BuiltinVar_ToFloat(v), s->y);
    return true;
}
bool GV_Y(CInstance* s, int32_t, RValue* out) { return Real(out, s->y); }
bool SV_Y(CInstance* s, int32_t, RValue* v)
{
    s->SetPosition(s->x, BuiltinVar_ToFloat(v));
    return true;
}
bool GV_XPrevious(CInstance* s, int32_t, RValue* out) { return Real(out, s->xprevious); }
bool SV_XPrevious(CInstance* s, int32_t, RValue* v)
{
    // Stored directly: the box is computed from x and y alone, so a new previous position makes
    // nothing stale.
    s->xprevious = BuiltinVar_ToFloat(v);
    return true;
}
bool GV_YPrevious(CInstance* s, int32_t, RValue* out) { return Real(out, s->yprevious); }
bool SV_YPrevious(CInstance* s, int32_t, RValue* v)
{
    s->yprevious = BuiltinVar_ToFloat(v);
    return true;
}
bool GV_XStart(CInstance* s, int32_t, RValue* out) { return Real(out, s->xstart); }
bool SV_XStart(CInstance* s, int32_t, RValue* v)
{
    // Moves only the remembered start. InitPosition sets it together with x, and after that the
    // two are independent.
    s->xstart = BuiltinVar_ToFloat(v);
    return true;
}
bool GV_YStart(CInstance* s, int32_t, RValue* out) { return Real(out, s->ystart); }
bool SV_YStart(CInstance* s, int32_t, RValue* v)
{
    s->ystart = BuiltinVar_ToFloat(v);
    return true;
}
bool GV_HSpeed(CInstance* s, int32_t, RValue* out) { return Real(out, s->hspeed); }
bool SV_HSpeed(CInstance* s, int32_t, RValue* v)
{
    // SetHSpeed also derives speed and direction again from both components. Writing 3 while
    // vspeed is -4 gives speed 5 and a direction of about 53.13.
    s->SetHSpeed(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_VSpeed(CInstance* s, int32_t, RValue* out) { return Real(out, s->vspeed); }
bool SV_VSpeed(CInstance* s, int32_t, RValue* v)
{
    s->SetVSpeed(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_Direction(CInstance* s, int32_t, RValue* out) { return Real(out, s->direction); }
bool SV_Direction(CInstance* s, int32_t, RValue* v)
{
    // The setter wraps the angle by whole turns, so -90 is stored as 270, and then derives hspeed
    // and vspeed from the unchanged speed.
    s->SetDirection(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_Speed(CInstance* s, int32_t, RValue* out) { return Real(out, s->speed); }
bool SV_Speed(CInstance* s, int32_t, RValue* v)
{
    // The direction stays and the two components follow. A negative speed is kept as written: -2
    // at direction 0 gives hspeed -2, and speed turns positive only when it is next derived from
    // the components.
    s->SetSpeed(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_Friction(CInstance* s, int32_t, RValue* out) { return Real(out, s->friction); }
bool SV_Friction(CInstance* s, int32_t, RValue* v)
{
    // Nothing is derived here. The value takes effect when ApplyFrictionAndGravity next runs.
    s->friction = BuiltinVar_ToFloat(v);
    return true;
}
bool GV_Gravity(CInstance* s, int32_t, RValue* out) { return Real(out, s->gravity); }
bool SV_Gravity(CInstance* s, int32_t, RValue* v)
{
    s->gravity = BuiltinVar_ToFloat(v);
    return true;
}
bool GV_GravityDirection(CInstance* s, int32_t, RValue* out) { return Real(out, s->gravity_direction); }
bool SV_GravityDirection(CInstance* s, int32_t, RValue* v)
{
    // Not wrapped, unlike direction: 450 pulls the same way as 90 but still reads back as 450.
    s->gravity_direction = BuiltinVar_ToFloat(v);
    return true;
}

// ---- identity and flags ----
bool GV_InCollisionTree(CInstance* s, int32_t, RValue* out) { return Flag(out, s, INSTANCE_FLAG_IN_TREE); }
bool GV_ObjectIndex(CInstance* s, int32_t, RValue* out) { return Real(out, s->objectIndex); }

bool GV_Id(CInstance* s, int32_t, RValue* out)
{
    // The null test has to come first, as strcmp needs a valid string. An instance whose class
    // name is exactly "Object" reads as -1, others as an instance reference instead of a bare
    // number.
    if (s->className && std::strcmp(s->className, "Object") == 0) return Real(out, -1);
    InstanceReference_Make(out, s->id);
    return true;
}

bool GV_Alarm(CInstance* s, int32_t i, RValue* out)
{
    // The cast turns a negative index into a huge unsigned one, so a single comparison covers both
    // ends. An index out of range reads alarm 0, which means the -1 that GetAlarm has for bad
    // indices is not reached from here.
    return Real(out, s->GetAlarm(static_cast<uint32_t>(i) < INSTANCE_ALARM_COUNT ? i : 0));
}
bool SV_Alarm(CInstance* s, int32_t i, RValue* v)
{
    // Truncated to an integer; NaN and out-of-range values use the processor's indefinite value.
    const double r = BuiltinVar_ToReal(v);
    // The lower bound lies one below INT32_MIN because truncation goes towards zero: -2147483648.5
    // still becomes -2147483648. NaN fails both comparisons and so takes INT32_MIN. In range, 2.9
    // gives 2 and -2.9 gives -2.
    const int32_t n = (r > -2147483649.0 && r < 2147483648.0) ? static_cast<int32_t>(r) : INT32_MIN;
    // Uses the same fallback as the getter, so a write through a bad index lands in alarm 0 and
    // reads back through that index.
    s->SetAlarm(static_cast<uint32_t>(i) < INSTANCE_ALARM_COUNT ? i : 0, n);
    return true;
}

bool GV_Solid(CInstance* s, int32_t, RValue* out) { return Flag(out, s, INSTANCE_FLAG_SOLID); }
bool SV_Solid(CInstance* s, int32_t, RValue* v)
{
    // Goes through SetSolid rather than SetFlag, because being solid alone can be the reason an
    // instance is in the spatial tree.
    s->SetSolid(FloatRoundedTruth(v));
    return true;
}
bool GV_Visible(CInstance* s, int32_t, RValue* out) { return Flag(out, s, INSTANCE_FLAG_VISIBLE); }
bool SV_Visible(CInstance* s, int32_t, RValue* v)
{
    // With halves going to even, 0.5 rounds to 0 and hides the instance, while 0.6 rounds to 1 and
    // shows it. Negative values such as -1 also show it.
    s->SetFlag(INSTANCE_FLAG_VISIBLE, FloatRoundedTruth(v));
    return true;
}
// Read only: the flag is copied from the object's flags when the instance is bound to it.
bool GV_Managed(CInstance* s, int32_t, RValue* out) { return Flag(out, s, INSTANCE_FLAG_MANAGED); }
bool GV_Persistent(CInstance* s, int32_t, RValue* out) { return Flag(out, s, INSTANCE_FLAG_PERSISTENT); }
bool SV_Persistent(CInstance* s, int32_t, RValue* v)
{
    s->SetFlag(INSTANCE_FLAG_PERSISTENT, FloatRoundedTruth(v));
    return true;
}
bool GV_Depth(CInstance* s, int32_t, RValue* out) { return Real(out, s->depth); }
bool SV_Depth(CInstance* s, int32_t, RValue* v)
{
    // SetDepth also puts the instance on the depth-change list. A plain store would change the
    // number without anything learning of it.
    s->SetDepth(BuiltinVar_ToFloat(v));
    return true;
}

// ---- bounding box ----
bool GV_BBoxLeft(CInstance* s, int32_t, RValue* out)
{
    // Moves and scale changes only mark the box stale, so it must be brought up to date before an
    // edge is read. Without this call, a script that writes x and then reads an edge would get the
    // edge of the old place. The other three edges follow the same rule.
    s->EnsureBoundingBox();
    return Real(out, s->bbox_left);
}
bool GV_BBoxRight(CInstance* s, int32_t, RValue* out)
{
    s->EnsureBoundingBox();
    return Real(out, s->bbox_right);
}
bool GV_BBoxTop(CInstance* s, int32_t, RValue* out)
{
    s->EnsureBoundingBox();
    return Real(out, s->bbox_top);
}
bool GV_BBoxBottom(CInstance* s, int32_t, RValue* out)
{
    s->EnsureBoundingBox();
    return Real(out, s->bbox_bottom);
}

// ---- sprite and image ----
bool GV_SpriteIndex(CInstance* s, int32_t, RValue* out) { return Real(out, s->sprite_index); }
bool SV_SpriteIndex(CInstance* s, int32_t, RValue* v)
{
    // The setter also drops the skeleton of the old sprite and restarts image_index when the new
    // sprite has too few frames for it.
    s->SetSpriteIndex(BuiltinVar_ToInt(v));
    return true;
}
// GetImageIndex yields 0 for an object whose kind is not a game instance, so this is not a bare
// field read.
bool GV_ImageIndex(CInstance* s, int32_t, RValue* out) { return Real(out, s->GetImageIndex()); }
bool SV_ImageIndex(CInstance* s, int32_t, RValue* v)
{
    // No check against the sprite's frame count is made here, so a number past the last frame is
    // kept as written.
    s->image_index = BuiltinVar_ToFloat(v);
    return true;
}
// Reads as -1 while the image is animating, that is while image_speed is not 0, and as the current
// frame once it stands still.
bool GV_ImageSingle(CInstance* s, int32_t, RValue* out) { return Real(out, s->image_speed != 0 ? -1.0 : s->GetImageIndex()); }
bool SV_ImageSingle(CInstance* s, int32_t, RValue* v)
{
    const float f = BuiltinVar_ToFloat(v);
    // A negative value starts the animation again at speed 1 from the frame it is on. Any other
    // value shows that frame and stops there: writing 3 sets image_index to 3 and image_speed to
    // 0, and the variable then reads 3.
    if (f < 0) {
        s->image_speed = 1.0f;
    } else {
        s->image_index = f;
        s->image_speed = 0;
    }
    return true;
}
bool GV_ImageNumber(CInstance* s, int32_t, RValue* out) { return Real(out, s->GetImageNumber()); }

// The sprite's size or origin times a scale; 0 without a valid sprite.
template <int32_t InstanceSpriteInfo::*Field, bool Vertical>
bool GV_SpriteMeasure(CInstance* s, int32_t, RValue* out)
{
    InstanceSpriteInfo info;
    // The record is filled by the lookup, so its fields may be read only after a true result. A
    // negative sprite index is refused before the lookup is called.
    if (!Instance_GetSprite(s->sprite_index, &info)) return Real(out, 0);
    // The sign of the scale is kept: a sprite 32 wide at image_xscale -2 measures -64.
    return Real(out, static_cast<double>(info.*Field) * (Vertical ? s->image_yscale : s->image_xscale));
}

bool GV_ImageXScale(CInstance* s, int32_t, RValue* out) { return Real(out, s->image_xscale); }
bool SV_ImageXScale(CInstance* s, int32_t, RValue* v)
{
    // The scale feeds both the box and the plain-draw flag, and the setter renews the two
    // together.
    s->SetImageXScale(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_ImageYScale(CInstance* s, int32_t, RValue* out) { return Real(out, s->image_yscale); }
bool SV_ImageYScale(CInstance* s, int32_t, RValue* v)
{
    s->SetImageYScale(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_ImageAngle(CInstance* s, int32_t, RValue* out) { return Real(out, s->image_angle); }
bool SV_ImageAngle(CInstance* s, int32_t, RValue* v)
{
    // The angle is kept as written, without wrapping, so 370 reads back as 370.
    s->SetImageAngle(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_ImageAlpha(CInstance* s, int32_t, RValue* out) { return Real(out, s->image_alpha); }
bool SV_ImageAlpha(CInstance* s, int32_t, RValue* v)
{
    // No clamping to 0..1 takes place. The setter renews the plain-draw flag, which a direct store
    // would leave out of date.
    s->SetImageAlpha(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_ImageBlend(CInstance* s, int32_t, RValue* out) { return Real(out, s->image_blend); }
bool SV_ImageBlend(CInstance* s, int32_t, RValue* v)
{
    // The value is read as the first of a one-element argument list. Being unsigned, the colour
    // keeps all 32 bits, and a double holds each such number exactly when it is read back.
    s->SetImageBlend(Arg_GetUint32(1, v, 0));
    return true;
}
bool GV_ImageSpeed(CInstance* s, int32_t, RValue* out) { return Real(out, s->image_speed); }
bool SV_ImageSpeed(CInstance* s, int32_t, RValue* v)
{
    s->image_speed = BuiltinVar_ToFloat(v);
    return true;
}
bool GV_MaskIndex(CInstance* s, int32_t, RValue* out) { return Real(out, s->mask_index); }
bool SV_MaskIndex(CInstance* s, int32_t, RValue* v)
{
    // Halves go to even, so 2.5 selects mask 2 and 3.5 selects mask 4. A negative result means no
    // mask of its own, and the box then comes from sprite_index.
    s->SetMaskIndex(static_cast<int32_t>(std::nearbyint(static_cast<double>(BuiltinVar_ToFloat(v)))));
    return true;
}

// ---- path and timeline: the record's value, else its default ----
const PathTimelineRecord kNoRecord{};
// Lets the getters read defaults without creating a record, so merely looking at a path variable
// costs no memory. The fallback is shared by all instances without a record and is const for that
// reason; writes go through CInstance::PathTimeline, which makes a real one.
inline const PathTimelineRecord& Record(const CInstance* s) { return s->path_timeline ? *s->path_timeline : kNoRecord; }

// Has no setter, so a script cannot change the path by assigning to this variable.
bool GV_PathIndex(CInstance* s, int32_t, RValue* out) { return Real(out, Record(s).path_index); }
bool GV_PathPosition(CInstance* s, int32_t, RValue* out) { return Real(out, Record(s).path_position); }
bool SV_PathPosition(CInstance* s, int32_t, RValue* v)
{
    // Clamped to 0..1 by the setter: 1.5 reads back as 1 and -0.2 as 0.
    s->SetPathPosition(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_PathPositionPrevious(CInstance* s, int32_t, RValue* out) { return Real(out, Record(s).path_positionprevious); }
bool SV_PathPositionPrevious(CInstance* s, int32_t, RValue* v)
{
    s->SetPathPositionPrevious(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_PathSpeed(CInstance* s, int32_t, RValue* out) { return Real(out, Record(s).path_speed); }
bool SV_PathSpeed(CInstance* s, int32_t, RValue* v)
{
    // The first write to a path variable creates the instance's record, and its other members then
    // start from their defaults.
    s->SetPathSpeed(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_PathScale(CInstance* s, int32_t, RValue* out) { return Real(out, Record(s).path_scale); }
bool SV_PathScale(CInstance* s, int32_t, RValue* v)
{
    s->SetPathScale(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_PathOrientation(CInstance* s, int32_t, RValue* out) { return Real(out, Record(s).path_orientation); }
bool SV_PathOrientation(CInstance* s, int32_t, RValue* v)
{
    s->SetPathOrientation(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_PathEndAction(CInstance* s, int32_t, RValue* out) { return Real(out, Record(s).path_endaction); }
bool SV_PathEndAction(CInstance* s, int32_t, RValue* v)
{
    s->SetPathEndAction(BuiltinVar_ToInt(v));
    return true;
}
bool GV_TimelineIndex(CInstance* s, int32_t, RValue* out) { return Real(out, Record(s).timeline_index); }
bool SV_TimelineIndex(CInstance* s, int32_t, RValue* v)
{
    // Only the index changes. The position, the speed and the running flag stay as they were.
    s->SetTimelineIndex(BuiltinVar_ToInt(v));
    return true;
}
bool GV_TimelinePosition(CInstance* s, int32_t, RValue* out) { return Real(out, Record(s).timeline_position); }
bool SV_TimelinePosition(CInstance* s, int32_t, RValue* v)
{
    // Not clamped, in contrast to path_position.
    s->SetTimelinePosition(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_TimelineSpeed(CInstance* s, int32_t, RValue* out) { return Real(out, Record(s).timeline_speed); }
bool SV_TimelineSpeed(CInstance* s, int32_t, RValue* v)
{
    s->SetTimelineSpeed(BuiltinVar_ToFloat(v));
    return true;
}
bool GV_TimelineRunning(CInstance* s, int32_t, RValue* out) { return Flag(out, s, INSTANCE_FLAG_TIMELINE_RUNNING); }
bool SV_TimelineRunning(CInstance* s, int32_t, RValue* v)
{
    // This state is a flag on the instance and not part of the record, so starting a timeline does
    // not create one. The test differs from that of solid and visible: -1 counts as false here.
    s->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING, RoundedAtLeastOne(v));
    return true;
}
bool GV_TimelineLoop(CInstance* s, int32_t, RValue* out) { return Flag(out, s, INSTANCE_FLAG_TIMELINE_LOOP); }
bool SV_TimelineLoop(CInstance* s, int32_t, RValue* v)
{
    s->SetFlag(INSTANCE_FLAG_TIMELINE_LOOP, RoundedAtLeastOne(v));
    return true;
}

// ---- asynchronous event data ----
bool GV_AsyncLoad(CInstance*, int32_t, RValue* out) { return Real(out, g_DS.asyncLoad); }
bool GV_EventData(CInstance*, int32_t, RValue* out) { return Real(out, g_World.builtins.global.eventData); }
bool GV_IapData(CInstance*, int32_t, RValue* out) { return Real(out, g_World.builtins.global.iapData); }

// ---- physics: served by the physics layer when the instance has a body ----
struct PhysicsRow {
    const char* name;
    // False registers the row with a null setter.
    bool settable;
};
// The position in this table is a contract: row N reaches the physics hooks as physicsFirstId + N,
// and the getter tells contact rows from body rows by N. A row inserted before
// phy_collision_points moves that boundary away from 23.
constexpr PhysicsRow kPhysicsRows[] = {
    {"phy_rotation", true},
    {"phy_position_x", true},
    {"phy_position_y", true},
    {"phy_angular_velocity", true},
    {"phy_linear_velocity_x", true},
    {"phy_linear_velocity_y", true},
    {"phy_speed_x", true},
    {"phy_speed_y", true},
    {"phy_angular_damping", true},
    {"phy_linear_damping", true},
    {"phy_bullet", true},
    {"phy_fixed_rotation", true},
    {"phy_active", true},
    {"phy_mass", false},
    {"phy_inertia", false},
    {"phy_com_x", false},
    {"phy_com_y", false},
    {"phy_speed", false},
    {"phy_dynamic", false},
    {"phy_kinematic", false},
    {"phy_sleeping", false},
    {"phy_position_xprevious", false},
    {"phy_position_yprevious", false},
    {"phy_collision_points", false},
    {"phy_collision_x", false},
    {"phy_collision_y", false},
    {"phy_col_normal_x", false},
    {"phy_col_normal_y", false},
};
// Taken from the array, so a row added to the table gets its accessors and its registration
// without further edits.
constexpr int kPhysicsRowCount = static_cast<int>(sizeof(kPhysicsRows) / sizeof(kPhysicsRows[0]));

// A getter receives no variable id, so each row gets its own instantiation with the row number N
// fixed at compile time.
template <int N>
bool GV_Physics(CInstance* s, int32_t i, RValue* out)
{
    const BuiltinVariableHooks& h = Variable_BuiltIn_Hooks();
    // The contact variables (from phy_collision_points on) do not need a body.
    constexpr int kFirstContactRow = 23;
    // A missing body gives undefined instead of an error, so scripts can test for physics by
    // reading. Without a body, phy_mass (row 13) stops here while phy_collision_x (row 24) still
    // goes to the hook.
    if ((!s->physics_body && N < kFirstContactRow) || !h.physicsGet) {
        out->kind = KIND_UNDEFINED;
        return true;
    }
    // The array index i is passed on, together with the row's id.
    return h.physicsGet(s, g_World.connections.physicsFirstId + N, i, out);
}

template <int N>
bool SV_Physics(CInstance* s, int32_t i, RValue* v)
{
    const BuiltinVariableHooks& h = Variable_BuiltIn_Hooks();
    // A write without a body is an error and returns false, where a read is quietly undefined. No
    // exception for contact rows is needed, as none of them is settable.
    if (!s->physics_body || !h.physicsSet) {
        Error_Report("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
                     Object_GetName(s->objectIndex));
        return false;
    }
    return h.physicsSet(s, g_World.connections.physicsFirstId + N, i, v);
}

template <int... N>
void RegisterPhysics(std::integer_sequence<int, N...>)
{
    // Must be taken before the first physics row is added, since row ids are counted from here. If
    // 60 rows came before, phy_position_y, which is row 2, has id 62. The fold below runs left to
    // right and so keeps the table's order.
    g_World.connections.physicsFirstId = Variable_BuiltIn_Count();
    (Variable_BuiltIn_Add(kPhysicsRows[N].name, GV_Physics<N>, kPhysicsRows[N].settable ? SV_Physics<N> : nullptr, true), ...);
}

// ---- the rest ----
bool GV_DisplayAA(CInstance*, int32_t, RValue* out) { return Real(out, g_World.builtins.global.displayAA); }
bool GV_DeltaTime(CInstance*, int32_t, RValue* out)
{
    const BuiltinVariableHooks& h = Variable_BuiltIn_Hooks();
    // Without a hook, the time kept in the world state is used.
    return Real(out, static_cast<double>(h.deltaTime ? h.deltaTime() : g_World.builtins.global.deltaTime));
}
bool GV_WebGLEnabled(CInstance*, int32_t, RValue* out) { return Real(out, 1); }

// The flag decides, not the field: after a write of an id the room has no layer for, the field
// holds that id but the variable reads -1.
bool GV_Layer(CInstance* s, int32_t, RValue* out) { return Real(out, s->HasFlag(INSTANCE_FLAG_ON_LAYER) ? s->layer : -1); }
bool SV_Layer(CInstance* s, int32_t, RValue* v)
{
    const int32_t id = BuiltinVar_ToInt(v);
    const BuiltinVariableHooks& h = Variable_BuiltIn_Hooks();
    // The hook takes the instance off its old layer element and puts it on the new layer. With no
    // hook there is no room to tell, so only the number is kept.
    if (h.setLayer) h.setLayer(s, id);
    else s->layer = id;
    return true;
}
bool GV_InSequence(CInstance* s, int32_t, RValue* out) { return Flag(out, s, INSTANCE_FLAG_IN_SEQUENCE); }
bool GV_SequenceInstance(CInstance* s, int32_t, RValue* out)
{
    // The object is handed out by pointer, and CInstance::Mark keeps it alive for as long as the
    // instance itself is marked. With no sequence the result is undefined, not 0 or -1.
    if (s->sequence_instance) {
        out->obj = s->sequence_instance;
        out->flags = 0;
        out->kind = KIND_OBJECT;
    } else {
        out->kind = KIND_UNDEFINED;
    }
    return true;
}
bool GV_DrawnBySequence(CInstance* s, int32_t, RValue* out) { return Flag(out, s, INSTANCE_FLAG_DRAWN_BY_SEQUENCE); }
bool SV_DrawnBySequence(CInstance* s, int32_t, RValue* v)
{
    // Uses the general script truth conversion and not the rounding tests of the other flags.
    s->SetFlag(INSTANCE_FLAG_DRAWN_BY_SEQUENCE, Arg_GetBool(1, v, 0));
    return true;
}

}  // namespace

// Runs as a callback of Variable_BuiltIn_Init. The order of the rows matters where ids are derived
// from positions, and the calls that mark rows find them by name, so they have to follow the
// matching add.
void BuiltinVariables_RegisterInstance()
{
    // A null setter stands for a variable that scripts can read but not assign.
    auto add = [](const char* name, BuiltinVariableGetter g, BuiltinVariableSetter s) { Variable_BuiltIn_Add(name, g, s, true); };
    add("x", GV_X, SV_X);
    add("y", GV_Y, SV_Y);
    add("xprevious", GV_XPrevious, SV_XPrevious);
    add("yprevious", GV_YPrevious, SV_YPrevious);
    add("xstart", GV_XStart, SV_XStart);
    add("ystart", GV_YStart, SV_YStart);
    add("hspeed", GV_HSpeed, SV_HSpeed);
    add("vspeed", GV_VSpeed, SV_VSpeed);
    add("direction", GV_Direction, SV_Direction);
    add("speed", GV_Speed, SV_Speed);
    add("friction", GV_Friction, SV_Friction);
    add("gravity", GV_Gravity, SV_Gravity);
    add("gravity_direction", GV_GravityDirection, SV_GravityDirection);
    // Their getters read one field into a real.
    for (const char* name : {"x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed",
                             "friction", "gravity", "gravity_direction"})
        Variable_BuiltIn_SetPlainRead(name);
    add("in_collision_tree", GV_InCollisionTree, nullptr);
    add("object_index", GV_ObjectIndex, nullptr);
    add("id", GV_Id, nullptr);
    add("alarm", GV_Alarm, SV_Alarm);
    add("solid", GV_Solid, SV_Solid);
    add("visible", GV_Visible, SV_Visible);
    add("managed", GV_Managed, nullptr);
    add("persistent", GV_Persistent, SV_Persistent);
    add("depth", GV_Depth, SV_Depth);
    add("bbox_left", GV_BBoxLeft, nullptr);
    add("bbox_right", GV_BBoxRight, nullptr);
    add("bbox_top", GV_BBoxTop, nullptr);
    add("bbox_bottom", GV_BBoxBottom, nullptr);
    add("sprite_index", GV_SpriteIndex, SV_SpriteIndex);
    add("image_index", GV_ImageIndex, SV_ImageIndex);
    add("image_single", GV_ImageSingle, SV_ImageSingle);
    add("image_number", GV_ImageNumber, nullptr);
    // The two template arguments must agree: width and xoffset go with false for image_xscale,
    // height and yoffset with true for image_yscale.
    add("sprite_width", GV_SpriteMeasure<&InstanceSpriteInfo::width, false>, nullptr);
    add("sprite_height", GV_SpriteMeasure<&InstanceSpriteInfo::height, true>, nullptr);
    add("sprite_xoffset", GV_SpriteMeasure<&InstanceSpriteInfo::xoffset, false>, nullptr);
    add("sprite_yoffset", GV_SpriteMeasure<&InstanceSpriteInfo::yoffset, true>, nullptr);
    add("image_xscale", GV_ImageXScale, SV_ImageXScale);
    add("image_yscale", GV_ImageYScale, SV_ImageYScale);
    add("image_angle", GV_ImageAngle, SV_ImageAngle);
    add("image_alpha", GV_ImageAlpha, SV_ImageAlpha);
    add("image_blend", GV_ImageBlend, SV_ImageBlend);
    add("image_speed", GV_ImageSpeed, SV_ImageSpeed);
    add("mask_index", GV_MaskIndex, SV_MaskIndex);
    add("path_index", GV_PathIndex, nullptr);
    add("path_position", GV_PathPosition, SV_PathPosition);
    add("path_positionprevious", GV_PathPositionPrevious, SV_PathPositionPrevious);
    add("path_speed", GV_PathSpeed, SV_PathSpeed);
    add("path_scale", GV_PathScale, SV_PathScale);
    add("path_orientation", GV_PathOrientation, SV_PathOrientation);
    add("path_endaction", GV_PathEndAction, SV_PathEndAction);
    add("timeline_index", GV_TimelineIndex, SV_TimelineIndex);
    add("timeline_position", GV_TimelinePosition, SV_TimelinePosition);
    add("timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed);
    add("timeline_running", GV_TimelineRunning, SV_TimelineRunning);
    add("timeline_loop", GV_TimelineLoop, SV_TimelineLoop);
    add("async_load", GV_AsyncLoad, nullptr);
    add("event_data", GV_EventData, nullptr);
    add("iap_data", GV_IapData, nullptr);
    // The physics ids start at the number of rows added so far. Moving this call changes that
    // start but not the offsets within the block.
    RegisterPhysics(std::make_integer_sequence<int, kPhysicsRowCount>{});
    add("display_aa", GV_DisplayAA, nullptr);
    add("delta_time", GV_DeltaTime, nullptr);
    add("webgl_enabled", GV_WebGLEnabled, nullptr);
    add("layer", GV_Layer, SV_Layer);
    add("in_sequence", GV_InSequence, nullptr);
    add("sequence_instance", GV_SequenceInstance, nullptr);
    add("drawn_by_sequence", GV_DrawnBySequence, SV_DrawnBySequence);
    // The rows whose getter reads one float field into a real.
    const std::pair<const char*, float CInstance::*> floatFields[] = {
        {"x", &CInstance::x},
        {"y", &CInstance::y},
        {"xprevious", &CInstance::xprevious},
        {"yprevious", &CInstance::yprevious},
        {"xstart", &CInstance::xstart},
        {"ystart", &CInstance::ystart},
        {"hspeed", &CInstance::hspeed},
        {"vspeed", &CInstance::vspeed},
        {"direction", &CInstance::direction},
        {"speed", &CInstance::speed},
        {"friction", &CInstance::friction},
        {"gravity", &CInstance::gravity},
        {"gravity_direction", &CInstance::gravity_direction},
        {"depth", &CInstance::depth},
        {"image_xscale", &CInstance::image_xscale},
        {"image_yscale", &CInstance::image_yscale},
        {"image_angle", &CInstance::image_angle},
        {"image_alpha", &CInstance::image_alpha},
        {"image_speed", &CInstance::image_speed},
    };
    // A name belongs in this list only if its getter returns the float field as it is. image_index
    // is left out because its getter also looks at the object kind, and the path variables because
    // they live in a separate record.
    for (const auto& [name, field] : floatFields) Variable_BuiltIn_SetFloatField(name, field);
    // The rows whose getter reads one edge of the box once it is up to date.
    const std::pair<const char*, float CInstance::*> boxFields[] = {
        {"bbox_left", &CInstance::bbox_left},
        {"bbox_top", &CInstance::bbox_top},
        {"bbox_right", &CInstance::bbox_right},
        {"bbox_bottom", &CInstance::bbox_bottom},
    };
    // Kept apart from the plain float fields, since an edge read without the update step could be
    // stale.
    for (const auto& [name, field] : boxFields) Variable_BuiltIn_SetBoxField(name, field);
}
