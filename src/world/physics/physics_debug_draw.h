#pragma once
// Debug views of the physics world drawn with the runner's primitives, in room pixels.
#include <cstdint>

class CPhysicsObject;
class CPhysicsWorld;

// The engine's own debug view (physics_world_draw_debug): script flags 1 shapes, 2 joints, 4
// centres of mass, 8 bounding boxes, 64 broad-phase pairs, each in the engine's colours.
void Physics_DrawWorldDebug(CPhysicsWorld* world, uint32_t scriptFlags);
// One body's fixtures and joints in the current draw colour (physics_draw_debug); metres are
// multiplied by pixelsPerMetre.
void Physics_DrawObjectDebug(const CPhysicsObject& object, float pixelsPerMetre);
// The draw colour of an engine colour component (0 to 1): times 256, truncated, at most 255.
uint32_t Physics_DebugColourByte(float component);
