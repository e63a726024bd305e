#pragma once
// The collision pass of each game step and the bookkeeping around it that needs the instances:
// adding an instance of the room to the tree, refreshing the entries of moved instances before a
// pass or a query, rebuilding the tree from the room's instances, and the pass itself.
//
// The pass tests the instances queued since the last pass against the tree, collects each pair
// whose objects have a collision event for one another once, and then handles the pairs in the
// order found: the instance-against-instance test, the solid rule (both put back to their previous
// positions and path positions), the collision event of the tested instance and then that of the
// instance found, and after the events, for a solid pair, one more move along paths and by speed
// that is undone when the two still overlap. While rollback mode is on a second walk handles the
// pairs of rollback-managed objects over the objects' own instance lists.
//
// Events performed inside the pass may create, move, destroy or deactivate instances: created and
// moved ones are queued for the next pass, destroyed and deactivated ones are skipped. Instances
// are never freed during the pass. Main thread only.
class CInstance;

// A fresh empty tree and empty queues (a kept room ends, the game ends).
void Collision_ResetTree();
// An instance the room has just taken in: its box is computed into the tree (made when missing)
// and it is queued for the next pass.
void Collision_AddInstance(CInstance* inst);
// Refreshes the tree entries of every instance queued as moved (before every pass and query).
void Collision_FlushMovedList();
// Rebuilds the tree from the current room's active instances (a room starts or is cleared,
// rollback mode changes, a game is loaded; `resetMarks` also clears every object's tracked mark),
// and after a mass removal (false).
void Collision_RebuildTree(bool resetMarks);
// The collision pass of one game step.
void Collision_RunPass();
// Rollback mode: managed instances stay out of the tree and are handled by the managed walk.
bool Collision_RollbackMode();
// The rollback session's start and end: rollback mode on or off, then the tree rebuilt (marks
// reset).
void Command_RollbackJoin();
void Command_RollbackLeave();
