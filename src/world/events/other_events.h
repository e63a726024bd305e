#pragma once
// The other-events pass of the game step: Outside Room (7, 0) once per departure from the room,
// Intersect Boundary (7, 1) in every step an instance is not entirely inside the room, and, while
// the room's views are enabled, Outside View j (7, 40 + j) and Boundary View j (7, 50 + j) for
// each visible view.
//
// An instance is tested by its bounding box when its sprite or mask names a sprite, else by its
// position. Each of the four parts takes its own dispatch stamp, so an instance created by a
// handler of one part takes part in the next.
#include <cstdint>

#include "world/events/instance_visitor.h"

class CInstance;

// The walk over one Other-event cell: each own instance of each object on the cell's list that is
// active and existed at `stamp`, in list order, given to visit.
using OtherEventsWalk = void (*)(int32_t subtype, int64_t stamp, InstanceVisitor visit);

// Runs the pass over the current room (nothing without one).
void OtherEvents_RunPass(OtherEventsWalk walk);

// What a view covers for the tests: the integer bounding rectangle of its quad, the quad's corners
// (edges c0-c1, c1-c2, c2-c3, c3-c0), and whether the quad test applies (a turned view, or a camera
// of the layer format).
struct OtherEventsViewShape {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    float cornerX[4] = {}, cornerY[4] = {};
    bool quad = false;
};
// A legacy view: its rectangle (rounded, halves to even) when the angle is 0.0001 or less, else the
// rectangle turned by -angle degrees about its centre with the truncated bounds of the corners.
OtherEventsViewShape OtherEvents_LegacyViewShape(float x, float y, float width, float height, float angle);
// A layer-format view: the clip-space corners under the camera's inverse view-projection (the
// camera updated first when dirty); an empty rectangle without quad test when no camera has the id.
OtherEventsViewShape OtherEvents_CameraViewShape(int32_t cameraId);

// The tests of one instance against a view shape, by box (left, top, right, bottom) or by point
// (a box of zero size at x, y with hasBox false).
struct OtherEventsBounds {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool hasBox = false;
};
bool OtherEvents_OutsideView(const OtherEventsViewShape& view, const OtherEventsBounds& b);
bool OtherEvents_OnViewBoundary(const OtherEventsViewShape& view, const OtherEventsBounds& b);
