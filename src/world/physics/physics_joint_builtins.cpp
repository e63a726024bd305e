// The physics joint built-ins: the nine constructors over two instances, motors, values, deletion.
#include <cstdio>

#include "fx/physics_joints.h"
#include "fx/physics_world.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"
#include "world/instances/object_table.h"
#include "world/physics/physics_builtins_internal.h"

using namespace physics_builtins;

namespace {

// Lets scripts create joints between the bodies of two instances, then drive, query and delete
// them by id. A constructor passes its arguments and a lambda to Construct, which has Resolve turn
// arguments 0 and 1 into bodies and the room's world, and runs the lambda only when that succeeds.
// The lambda reads the remaining arguments by position and calls the matching creator. The later
// built-ins take a joint id as argument 0, and the motor and value ones look it up through Joint.
// RegisterJoints ties the functions to their script names.
float F(int argc, RValue* args, int i) { return Arg_GetFloat(argc, args, i); }
int32_t I(int argc, RValue* args, int i) { return Arg_GetInt32(argc, args, i); }
bool B(int argc, RValue* args, int i) { return Arg_GetBool(argc, args, i); }

// An instance argument: -1 self, -2 other, below 100000 the first instance of that object's own
// list, else an instance id. The instance's flags are not looked at.
CInstance* FindInstance(int32_t value, CInstance* self, CInstance* other)
{
    // Self and other come straight from the caller and may be null, which Resolve reports like an
    // instance that was not found.
    if (value == -1) return self;
    if (value == -2) return other;
    // The limit separates object indices from instance ids: 5 means object 5, 100003 an instance.
    // Other negative values, such as -3 for all, also land here and give null, because a joint
    // needs one definite instance.
    if (value < 100000) {
        CObject* o = value >= 0 ? Object_FindByIndex(value) : nullptr;
        // The count is tested before At(0), so an object without instances yields null.
        return o && o->instances.Count() > 0 ? o->instances.At(0) : nullptr;
    }
    return CInstance::FindById(value);
}

// The two bodies and the world of a constructor, after its checks: an argument that names no
// instance (the first that fails is reported with its value), an instance without a body (the
// constructor's own text while the room has a world), no world.
struct Pair {
    // Null until Resolve fills them; once it has returned true, both objects and their engine
    // bodies are present and Construct may dereference them.
    CPhysicsObject* a = nullptr;
    CPhysicsObject* b = nullptr;
    // The current room's world, also non-null after a successful Resolve.
    CPhysicsWorld* world = nullptr;
};
// Checks in a fixed order, instances first, then bodies, then the world, and stops at the first
// failure, so a script gets one report per failed call. The out values can be partly filled when
// it returns false.
bool Resolve(CInstance* self, CInstance* other, int argc, RValue* args, const char* missing, Pair* out)
{
    CInstance* inst[2];
    for (int n = 0; n < 2; ++n) {
        inst[n] = FindInstance(I(argc, args, n), self, other);
        // Tested inside the loop, so when both arguments are bad only the first is named, for
        // example "Unable to find instance: 42".
        if (!inst[n]) {
            char text[256];
            std::snprintf(text, sizeof text, "Unable to find instance: %d", I(argc, args, n));
            Error_Report("%s", text);
            return false;
        }
    }
    // Fetched before the body test because the choice of report there depends on it.
    out->world = World();
    out->a = inst[0]->physics_body;
    out->b = inst[1]->physics_body;
    // An instance can lack the physics object or hold one without an engine body; the
    // short-circuit tests the object before looking inside it.
    if (!out->a || !out->a->body || !out->b || !out->b->body) {
        // Without a world the missing body is only a consequence, so the world is reported in
        // place of the constructor's text.
        Error_Report("%s", out->world ? missing : kNoWorld);
        return false;
    }
    // Reached when both bodies exist but the current room has no world.
    if (!out->world) {
        Error_Report("%s", kNoWorld);
        return false;
    }
    return true;
}

// A constructor: result -1 unless the joint is made.
template <class Make>
void Construct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args, const char* missing, Make&& make)
{
    // Written before the checks, so a failure in Resolve leaves -1 as the script's result.
    Real(result, -1);
    Pair p;
    // The creator's return value replaces the -1; the references are valid because Resolve
    // returned true.
    if (Resolve(self, other, argc, args, missing, &p)) Real(result, make(*p.world, *p.a, *p.b));
}

// Arguments 2 to 5 are numbers and 6 is a flag. They are handed on as read, with no scaling at
// this level; the creator receives the world along with them.
void F_Distance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Construct(result, self, other, argc, args, "physics_joint_distance_create: An instance does not have an associated physics representation",
              [&](CPhysicsWorld& w, CPhysicsObject& a, CPhysicsObject& b) {
                  // The lambda captures by reference, which holds because Construct calls it
                  // before returning.
                  return PhysicsJoint_CreateDistance(w, a, b, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
                                                     B(argc, args, 6));
              });
}

// One number more than the distance joint, at argument 6, which moves the flag to 7.
void F_Rope(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Construct(result, self, other, argc, args, "physics_rope_distance_create: An instance does not have an associated physics representation",
              [&](CPhysicsWorld& w, CPhysicsObject& a, CPhysicsObject& b) {
                  return PhysicsJoint_CreateRope(w, a, b, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
                                                 F(argc, args, 6), B(argc, args, 7));
              });
}

// The flags are not all at the end: argument 6 is one, 7 and 8 are numbers, then 9 and 10 are
// flags again. The order must follow the creator's parameters.
void F_Revolute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Construct(result, self, other, argc, args, "physics_joint_revolute_create: An instance does not have an associated physics representation",
              [&](CPhysicsWorld& w, CPhysicsObject& a, CPhysicsObject& b) {
                  return PhysicsJoint_CreateRevolute(w, a, b, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
                                                     B(argc, args, 6), F(argc, args, 7), F(argc, args, 8), B(argc, args, 9),
                                                     B(argc, args, 10));
              });
}

// The longest list: numbers at 2 to 7, a flag at 8, numbers at 9 and 10, and flags at 11 and 12.
void F_Prismatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Construct(result, self, other, argc, args,
              "physics_joint_prismatic_create: An instance does not have an associated physics representation",
              [&](CPhysicsWorld& w, CPhysicsObject& a, CPhysicsObject& b) {
                  return PhysicsJoint_CreatePrismatic(w, a, b, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
                                                      F(argc, args, 6), F(argc, args, 7), B(argc, args, 8), F(argc, args, 9),
                                                      F(argc, args, 10), B(argc, args, 11), B(argc, args, 12));
              });
}

// Nine numbers in a row, arguments 2 to 10, followed by one flag. A swapped pair would still
// compile, so keep them in the creator's order.
void F_Pulley(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Construct(result, self, other, argc, args, "physics_joint_pulley_create: An instance does not have an associated physics representation",
              [&](CPhysicsWorld& w, CPhysicsObject& a, CPhysicsObject& b) {
                  return PhysicsJoint_CreatePulley(w, a, b, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
                                                   F(argc, args, 6), F(argc, args, 7), F(argc, args, 8), F(argc, args, 9),
                                                   F(argc, args, 10), B(argc, args, 11));
              });
}

// The flag at argument 6 sits between two runs of numbers, 2 to 5 and 7 to 10, and a second flag
// ends the list.
void F_Wheel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Construct(result, self, other, argc, args, "physics_joint_wheel_create: An instance does not have an associated physics representation",
              [&](CPhysicsWorld& w, CPhysicsObject& a, CPhysicsObject& b) {
                  return PhysicsJoint_CreateWheel(w, a, b, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
                                                  B(argc, args, 6), F(argc, args, 7), F(argc, args, 8), F(argc, args, 9),
                                                  F(argc, args, 10), B(argc, args, 11));
              });
}

// Reads the same pattern as the rope, five numbers and a flag, but passes it to the weld creator.
void F_Weld(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Construct(result, self, other, argc, args, "physics_joint_weld_create: An instance does not have an associated physics representation",
              [&](CPhysicsWorld& w, CPhysicsObject& a, CPhysicsObject& b) {
                  return PhysicsJoint_CreateWeld(w, a, b, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
                                                 F(argc, args, 6), B(argc, args, 7));
              });
}

// Reads the same pattern as the distance joint: four numbers and a flag.
void F_Friction(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Construct(result, self, other, argc, args, "physics_joint_friction_create: An instance does not have an associated physics representation",
              [&](CPhysicsWorld& w, CPhysicsObject& a, CPhysicsObject& b) {
                  return PhysicsJoint_CreateFriction(w, a, b, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
                                                     B(argc, args, 6));
              });
}

// Unlike the other constructors it builds on joints that already exist, named by id in arguments 2
// and 3, besides the two instances.
void F_Gear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Construct(result, self, other, argc, args, "physics_joint_gear_create: An instance does not have an associated physics representation",
              [&](CPhysicsWorld& w, CPhysicsObject& a, CPhysicsObject& b) -> int32_t {
                  const CPhysicsJoint* first = CPhysicsJoint::Find(I(argc, args, 2));
                  const CPhysicsJoint* second = CPhysicsJoint::Find(I(argc, args, 3));
                  // One unknown id is enough to refuse the gear. The -1 returned here goes through
                  // Construct into the result.
                  if (!first || !second) {
                      Error_Report("%s", kNoJoint);
                      return -1;
                  }
                  return PhysicsJoint_CreateGear(w, a, b, *first, *second, F(argc, args, 4));
              });
}

// The joint of argument 0, reported (T6) when the id is unknown.
CPhysicsJoint* Joint(int argc, RValue* args)
{
    CPhysicsJoint* j = CPhysicsJoint::Find(I(argc, args, 0));
    if (!j) Error_Report("%s", kNoJoint);
    return j;
}

void F_EnableMotor(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // An unknown id has been reported by Joint, and the call then does nothing.
    if (CPhysicsJoint* j = Joint(argc, args)) j->EnableMotor(B(argc, args, 1));
}

void F_GetValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // An unknown id reads as 0 here, whereas a failed constructor gives -1.
    Real(result, 0);
    if (CPhysicsJoint* j = Joint(argc, args)) Real(result, j->GetValue(I(argc, args, 1)));
}

void F_SetValue(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Argument 1 selects the value and is passed on as a plain number, with no range check at this
    // level.
    if (CPhysicsJoint* j = Joint(argc, args)) j->SetValue(I(argc, args, 1), F(argc, args, 2));
}

void F_Delete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The world is required before the id is looked at. An unknown id gets no report from this
    // function, unlike in the other built-ins that take an id.
    if (!World()) {
        Error_Report("%s", kNoWorld);
        return;
    }
    CPhysicsJoint::Delete(I(argc, args, 0));
}

}  // namespace

// The functions above are local to this source, so this table is their way out to scripts. The
// number in a row is one more than the highest argument index its function reads: distance reads 0
// to 6 and has 7. Keep the two in step when adding an argument.
void physics_builtins::RegisterJoints()
{
    static const BuiltinRow kRows[] = {
        {"physics_joint_distance_create", F_Distance, 7},
        {"physics_joint_rope_create", F_Rope, 8},
        {"physics_joint_revolute_create", F_Revolute, 11},
        {"physics_joint_prismatic_create", F_Prismatic, 13},
        {"physics_joint_pulley_create", F_Pulley, 12},
        {"physics_joint_wheel_create", F_Wheel, 12},
        {"physics_joint_gear_create", F_Gear, 5},
        {"physics_joint_weld_create", F_Weld, 8},
        {"physics_joint_friction_create", F_Friction, 7},
        {"physics_joint_enable_motor", F_EnableMotor, 2},
        {"physics_joint_get_value", F_GetValue, 2},
        {"physics_joint_set_value", F_SetValue, 3},
        {"physics_joint_delete", F_Delete, 1},
    };
    Code_Function_AddRows(kRows);
}
