#pragma once
// Instances in the room's physics world: binding fixture definitions to instances, releasing their
// bodies, and the room's physics step (path motion of instances, the engine step, positions and
// angles written back, contacts performed as Collision events). The engine wrapper itself
// (fx/physics_world.h) knows nothing of instances.
#include <cstdint>

class CInstance;
struct RValue;
class CPhysicsFixture;
class CPhysicsWorld;
class CRoom;

// Binds a fixture definition to the instance's body (made at the instance's position and angle
// when it has none), in the collision category of its object. The fixture's id within the
// instance, or -1 (reported) when nothing was bound.
int32_t Physics_BindFixture(CPhysicsWorld* world, CPhysicsFixture* fixture, CInstance* inst, float offsetX, float offsetY, bool keepOffset);
// Releases the instance's body: it leaves the engine world and the pointer is cleared. Nothing
// happens when it has none. Main thread only.
void Physics_ReleaseInstanceBody(CInstance* inst);
// The frame's step of the room's world. frameRate <= 0 does nothing. With followsPath the room's
// active instances with a path record advance along their paths first, and bodies that are not
// dynamic follow their instances. Then (unless paused) removed instances lose their bodies, the
// engine steps, positions and angles are written back, and the contacts become Collision events.
void Physics_StepRoom(CRoom* room, float frameRate, bool followsPath);
// The game frame rate the physics step and the phy_ variables use: the game speed in version-2
// timing, else the room's speed (0 without a room).
float Physics_GameFrameRate(const CRoom* room);
// The current room's physics step, as the game step calls it when the room has a world: the frame
// rate is the game speed in version-2 timing, else the room speed; the path flag is whether some
// active instance follows a path (path index 0 or more).
void PhysicsWorldUpdate(CRoom* room);

// The phy_ built-in variables (the built-in variable hooks; id is the variable's row id). Reads
// give undefined when there is nothing to read; writes report what stops them and return false.
bool Physics_GetVariable(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out);
bool Physics_SetVariable(CInstance* self, int32_t id, int32_t arrayIndex, RValue* value);
