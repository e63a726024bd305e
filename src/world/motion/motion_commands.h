#pragma once
// The motion commands behind the move_* built-ins: moving the calling instance in steps until it
// meets or leaves other instances, bouncing off them, snapping to a grid and heading for a point.
// "Free" means place_free (no solid instance met) or, for the _all forms, place_empty against
// every instance. Positions change through CInstance::SetPosition, so every move is seen by the
// collision bookkeeping. A self that is not an instance is reported ("current self is not an
// instance") and nothing moves. Main thread only.
class CInstance;

// Back to the previous position when not free here; then the speeds are reversed against what
// blocks them (simple), or the direction is turned to the middle of the free directions found by
// turning away in 10-degree steps (advanced).
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
// Steps of one pixel in the direction (degrees) while the next position is free, at most maxdist
// of them (1000 when maxdist is 0 or less); nothing when not free where it stands.
void Command_MoveContact(CInstance* self, float direction, float maxdist, bool all);
// Steps of one pixel in the direction until free, at most maxdist of them (1000 when maxdist is 0
// or less); nothing when already free.
void Command_MoveOutside(CInstance* self, float direction, float maxdist, bool all);
// x and y to the nearest multiple of a snap above 0 (halves to even).
void Command_MoveSnap(CInstance* self, float hsnap, float vsnap);
// Speeds that head for (x, y) at speed s.
void Command_MoveTowards(CInstance* self, float x, float y, float s);
