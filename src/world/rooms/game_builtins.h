#pragma once
// The "Game.." family of built-ins: collision, place, position and geometry queries
// (world/collision/collision_builtins.cpp), motion (world/motion/motion_builtins.cpp), and the instance and game
// built-ins with the family's registration (world/instances/instance_builtins.cpp).
//
// Instances are returned as instance references (world/instances/instance_reference.h), "nothing found" as
// the real -4; true and false as the reals 1 and 0 unless a routine says otherwise.
#include "script/builtins.h"

// ---- collision, place, position, distance and geometry ----
BuiltinFunction_t F_CollisionPoint, F_CollisionPointList, F_CollisionRectangle, F_CollisionRectangleList, F_CollisionCircle,
    F_CollisionCircleList, F_CollisionEllipse, F_CollisionEllipseList, F_CollisionLine, F_CollisionLineList, F_InstancePlace,
    F_InstancePlaceList, F_InstancePosition, F_InstancePositionList, F_InstanceNearest, F_InstanceFurthest, F_PlaceFree, F_PlaceEmpty,
    F_PlaceMeeting, F_PlaceSnapped, F_PositionEmpty, F_PositionMeeting, F_PositionChange, F_PositionDestroy, F_DistanceToPoint,
    F_DistanceToObject, F_PointInRectangle, F_PointInCircle, F_PointInTriangle, F_RectangleInRectangle, F_RectangleInTriangle,
    F_RectangleInCircle;

// ---- motion ----
BuiltinFunction_t F_MoveRandom, F_MoveSnap, F_MoveTowardsPoint, F_MoveContactSolid, F_MoveContactAll, F_MoveOutsideSolid, F_MoveOutsideAll,
    F_MoveAndCollide, F_MoveBounceSolid, F_MoveBounceAll, F_MoveWrap, F_MotionSet, F_MotionAdd;

// ---- instances and the game ----
BuiltinFunction_t F_InstanceFind, F_InstanceExists, F_InstanceNumber, F_InstanceCreateDepth, F_InstanceCreateLayer, F_InstanceCopy,
    F_InstanceChange, F_InstanceDestroy, F_InstanceIdGet, F_InstanceDeactivateAll, F_InstanceDeactivateObject, F_InstanceDeactivateRegion,
    F_InstanceActivateAll, F_InstanceActivateObject, F_InstanceActivateRegion, F_GameEnd, F_GameRestart;

// Registers the family in its fixed row order (the rows of paths, motion planning and saving
// answer in their least form until those subsystems exist).
void Game_RegisterFunctions();

// The direct forms compiled code calls without the built-in table.
bool Instance_Exists(CInstance* self, CInstance* other, int32_t target);
bool Position_Meeting(CInstance* self, CInstance* other, float x, float y, int32_t target);
