// The motion commands: contact, outside, bounce, snap and towards.
#include "world/motion/motion_commands.h"

#include <climits>
#include <cmath>

#include "script/error.h"
#include "world/instances/instance.h"
#include "world/instances/instance_queries.h"

namespace {

constexpr float kDegToRad = 3.1415927f / 180.0f;
constexpr int kDefaultSteps = 1000;

// Nearest integer, halves to even, as a float.
float Round(float v) { return static_cast<float>(std::nearbyint(static_cast<double>(v))); }

// True tells the caller to return at once: the error has been reported and self, which may be
// null, must not be touched.
bool Reported(const CInstance* self)
{
    if (self && self->objectKind == OBJKIND_INSTANCE) return false;
    Error_Report("current self is not an instance");
    return true;
}

bool Free(CInstance* self, float x, float y, bool all) { return all ? Command_PlaceEmpty(self, x, y, -3) : Command_PlaceFree(self, x, y); }

int StepCount(float maxdist)
{
    // Rounding is to even, so 2.5 gives 2 steps, and a distance of 0.4 gives 0 steps, not the
    // default.
    if (maxdist <= 0) return kDefaultSteps;
    // A distance beyond the int range (infinity among them) counts as the largest int.
    const double n = std::nearbyint(static_cast<double>(maxdist));
    // The comparison is made in double, before the cast, because casting a value beyond the int
    // range is undefined.
    return n >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

}  // namespace

void Command_MoveBounce(CInstance* self, bool advanced, bool all)
{
    if (Reported(self)) return;
    bool hit = false;
    if (!Free(self, self->x, self->y, all)) {
        self->SetPosition(self->xprevious, self->yprevious);
        // Having had to step back counts as a hit, so the advanced form turns even if its first
        // probes are free.
        hit = true;
    }
    const float x = self->x, y = self->y;
    if (!advanced) {
        // Each axis is tried alone, with both tests made before a speed changes.
        const bool h = Free(self, x + self->hspeed, y, all);
        const bool v = Free(self, x, y + self->vspeed, all);
        if (!h) {
            self->SetHSpeed(-self->hspeed);
            if (!v) self->SetVSpeed(-self->vspeed);
        } else if (v) {
            // Free along each axis but blocked on the diagonal means a corner, so both speeds are
            // reversed.
            if (!Free(self, x + self->hspeed, y + self->vspeed, all)) {
                self->SetHSpeed(-self->hspeed);
                self->SetVSpeed(-self->vspeed);
            }
        } else {
            self->SetVSpeed(-self->vspeed);
        }
        return;
    }
    const float speed = self->speed;
    // Starts from the nearest multiple of 10: a direction of 47 gives 50.
    const float base = Round(self->direction / 10) * 10;
    // The sine is subtracted because y grows downward while angles turn counter-clockwise.
    auto freeAt = [&](float a) { return Free(self, x + std::cos(a * kDegToRad) * speed, y - std::sin(a * kDegToRad) * speed, all); };
    float a1 = base;
    // Probes from 10 to 350 degrees away from base; base itself is not tried.
    for (int i = 0; i < 35; ++i) {
        a1 -= 10;
        if (freeAt(a1)) break;
        hit = true;
    }
    float a2 = base;
    bool found = false;
    for (int i = 0; i < 35 && !found; ++i) {
        a2 += 10;
        found = freeAt(a2);
        hit = hit || !found;
    }
    // Nothing turns when the first probe on both sides was free and no step back was needed.
    if (found && !hit) return;
    // Heading 40 into a wall on the right, with the first free directions at -90 and 90, gives -90
    // + 90 + 180 - 40 = 140, the mirrored heading.
    self->SetDirection(a1 + a2 + 180 - base);
}

void Command_MoveContact(CInstance* self, float direction, float maxdist, bool all)
{
    if (Reported(self)) return;
    const int n = StepCount(maxdist);
    const float dx = std::cos(direction * kDegToRad), dy = -std::sin(direction * kDegToRad);
    if (!Free(self, self->x, self->y, all)) return;
    for (int i = 0; i < n; ++i) {
        const float nx = self->x + dx, ny = self->y + dy;
        // Tested before moving, so the instance stops at the last free place.
        if (!Free(self, nx, ny, all)) return;
        self->SetPosition(nx, ny);
    }
}

void Command_MoveOutside(CInstance* self, float direction, float maxdist, bool all)
{
    if (Reported(self)) return;
    const int n = StepCount(maxdist);
    const float dx = std::cos(direction * kDegToRad), dy = -std::sin(direction * kDegToRad);
    if (Free(self, self->x, self->y, all)) return;
    for (int i = 0; i < n; ++i) {
        // Moves first and tests after, the reverse of Command_MoveContact. If the steps run out,
        // the instance stays at the last position reached.
        self->SetPosition(self->x + dx, self->y + dy);
        if (Free(self, self->x, self->y, all)) return;
    }
}

void Command_MoveSnap(CInstance* self, float hsnap, float vsnap)
{
    if (Reported(self)) return;
    // A snap of 0 or less leaves the axis alone and avoids dividing by zero. With a snap of 16, x
    // = 24 and x = 40 both go to 32.
    const float x = hsnap > 0 ? Round(self->x / hsnap) * hsnap : self->x;
    const float y = vsnap > 0 ? Round(self->y / vsnap) * vsnap : self->y;
    self->SetPosition(x, y);
}

void Command_MoveTowards(CInstance* self, float x, float y, float s)
{
    if (Reported(self)) return;
    // The raw offset to the target sets the heading; the speed has to come last to replace that
    // offset's length.
    self->SetHSpeed(x - self->x);
    self->SetVSpeed(y - self->y);
    self->SetSpeed(s);
}
