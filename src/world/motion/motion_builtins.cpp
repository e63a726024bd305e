// The motion built-ins of the game family: move_and_collide, move_random, move_wrap, the motion
// setters and the wrappers of the motion commands.
#include <algorithm>
#include <cmath>

#include "core/array.h"
#include "core/object.h"
#include "core/rvalue.h"
#include "core/value_compare.h"
#include "script/arguments.h"
#include "script/error.h"
#include "script/random.h"
#include "world/rooms/game_builtins.h"
#include "world/instances/instance.h"
#include "world/instances/instance_queries.h"
#include "world/instances/instance_reference.h"
#include "world/motion/motion_commands.h"
#include "world/rooms/room.h"

namespace {

// Stands for no object: F_MoveAndCollide stops on it after the result array is made, so the script
// gets an empty array.
constexpr int32_t kNoone = -4;
constexpr float kHalfRoot2 = 0.70710677f;

// Rejects null as well as objects of another kind, so callers can use it as their only guard
// before touching instance fields.
bool IsInstance(const CInstance* inst) { return inst && inst->objectKind == OBJKIND_INSTANCE; }

float F(int argc, const RValue* args, int i) { return Arg_GetFloat(argc, args, i); }
// The count is tested before args[i] is read. An argument passed as undefined counts as left out,
// so the caller's default stays.
bool Given(int argc, const RValue* args, int i) { return i < argc && RValue_GetKind(&args[i]) != KIND_UNDEFINED; }

// Nearest integer, halves to even.
double Round(double v) { return std::nearbyint(v); }

// The axis limits of move_and_collide: [lo, hi] around the start on a limited axis.
struct Limit {
    bool on = false;
    float lo = 0, hi = 0;
    // Clamps v only when the limit is on. With a start of 100 and a limit of 5, lo is 95 and hi is
    // 105, so 110 becomes 105 and 90 becomes 95.
    float Apply(float v) const { return !on ? v : lo > v ? lo : std::min(hi, v); }
};

// The instances move_and_collide met, each once, in the order first met.
void Record(RValue& result, const CInstance* inst)
{
    if (!inst) return;
    RValue ref;
    InstanceReference_Make(&ref, inst->id);
    ref.flags = 0;
    // Result must already hold an array; F_MoveAndCollide creates it before any call that leads
    // here.
    RefDynamicArrayOfRValue* a = result.arr;
    for (int32_t i = 0; i < a->length; ++i)
        if (a->items[i].i64 == ref.i64 && RValue_GetKind(&a->items[i]) == KIND_REF) return;
    // The array grows first, so the new last slot exists when the reference is stored in it.
    a->Resize(a->length + 1);
    a->items[a->length - 1] = ref;
}

// The stepped move of move_and_collide: each step goes straight when free, otherwise tries the
// sideways probes of growing width (along the slide vector when one is given); a step whose probes
// are all blocked ends the move.
void MoveAndCollide(RValue& result, CInstance* self, int32_t obj, float dx, float dy, int32_t iterations, float xoff, float yoff,
                    const Limit& lx, const Limit& ly)
{
    // Also keeps the division of distance by iterations below from dividing by zero.
    if (iterations <= 0) return;
    const bool slide = xoff != 0 || yoff != 0;
    float sx = 0, sy = 0;
    if (slide) {
        // The slide vector gives only a direction, so it is scaled to length 1. This runs only
        // when one of the offsets is not 0.
        const float len = std::sqrt(xoff * xoff + yoff * yoff);
        sx = xoff / len;
        sy = yoff / len;
    }
    // F_MoveAndCollide has already returned for a move where both parts are below epsilon, so the
    // divisions by distance have something to divide by.
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float ux = dx / distance, uy = dy / distance;
    // A move of (10, 0) in 4 iterations gives steps of 2.5.
    const float step = distance / static_cast<float>(iterations);
    float remaining = distance;
    // Moves there when free (true); otherwise records what blocks it (false).
    auto tryMove = [&](float tx, float ty) {
        // The limits are applied before the collision test, so the position tested is the one
        // taken. A target clamped back to the current place still counts as a move when free.
        tx = lx.Apply(tx);
        ty = ly.Apply(ty);
        CInstance* hit = Command_InstancePlace(self, tx, ty, obj, nullptr);
        if (hit) {
            // A blocker is recorded even when a later probe of the same step gets past it.
            Record(result, hit);
            return false;
        }
        self->SetPosition(tx, ty);
        return true;
    };
    for (int32_t k = 0; k < iterations; ++k) {
        float s = step;
        // Sideways moves use up more than one step of distance, so the rest can run out early.
        // With steps of 2.5 out of 10, a probe of width 3 costs 7.5; the next step uses the last
        // 2.5 and the one after returns.
        if (step > remaining) {
            if (remaining <= 0) return;
            s = remaining;
        }
        // The start of the step is kept, so that each probe is measured from the same point.
        const float x = self->x, y = self->y;
        if (tryMove(x + s * ux, y + s * uy)) {
            remaining -= s;
            continue;
        }
        bool moved = false;
        // The widest probe shrinks as steps are used: with 4 iterations the first step tries
        // widths 1 to 4, the last only width 1.
        for (int32_t j = 1; j <= iterations - k && !moved; ++j) {
            // The factor makes the first probe without a slide vector as long as the step: s
            // forward and s sideways, both times 0.7071, is s along a 45-degree line.
            const float fj = static_cast<float>(j), h = kHalfRoot2 * s;
            if (slide) {
                moved = tryMove(x + h * (ux + fj * sx), y + h * (uy + fj * sy));
            } else {
                // Tries one side, and the other only if that is blocked. Heading right with s =
                // 2.5 and width 1, h is about 1.77: first (x + 1.77, y - 1.77), then (x + 1.77, y
                // + 1.77).
                moved = tryMove(x + h * (ux + fj * uy), y + h * (uy - fj * ux)) || tryMove(x + h * (ux - fj * uy), y + h * (uy + fj * ux));
            }
            // A wide probe can push this below 0; the check at the top of the next step then ends
            // the move.
            if (moved) remaining -= fj * s;
        }
        if (!moved) return;
    }
}

// One axis of move_random: a whole number in [start, end) (the start for an empty range),
// snapped down to a multiple of snap when snap is above 0.
double RandomAxis(double start, double end, int32_t snap)
{
    const int32_t width = static_cast<int32_t>(end - start);
    // A width of 0 skips the random call, so an empty range draws no number.
    double v = start + (width != 0 ? static_cast<int32_t>(Random_NextInt(width)) : 0);
    // Floor moves to the multiple at or below v: a drawn 37 with a snap of 16 becomes 32.
    if (snap > 0) v = snap * std::floor(v / snap);
    return v;
}

}  // namespace

void F_MoveAndCollide(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Checked before the array is made, so a wrong self leaves the result as it was.
    if (!IsInstance(self)) {
        Error_Report("Error:: move_and_collide::current self is not an instance");
        return;
    }
    // From here on each return hands back an array, empty if nothing was met.
    RValue_SetNewArray(&result, nullptr);
    const float dx = F(argc, args, 0), dy = F(argc, args, 1);
    int32_t obj = Arg_GetInt32(argc, args, 2);
    const int32_t iterations = argc >= 4 && Given(argc, args, 3) ? Arg_GetInt32(argc, args, 3) : 4;
    float xoff = 0, yoff = 0;
    // The offsets are read only when both places are present; five arguments leave the fifth
    // unread. An undefined one stays 0.
    if (argc >= 6) {
        if (Given(argc, args, 4)) xoff = F(argc, args, 4);
        if (Given(argc, args, 5)) yoff = F(argc, args, 5);
    }
    // A negative value means no limit on that axis, while 0 is a real limit that holds the axis at
    // its start.
    float maxX = -1, maxY = -1;
    if (argc >= 8) {
        if (Given(argc, args, 6)) maxX = F(argc, args, 6);
        if (Given(argc, args, 7)) maxY = F(argc, args, 7);
    }
    // The special values -1 (self) and -2 (other) are turned into instance ids before the query.
    if (obj == -1) obj = self->id;
    if (obj == -2 && IsInstance(other)) obj = other->id;
    if (obj == kNoone) return;
    if (Command_InstancePlace(self, self->x, self->y, obj, nullptr)) return;  // starting inside: no move
    if (std::fabs(dx) < Math_Epsilon && std::fabs(dy) < Math_Epsilon) return;
    Limit lx, ly;
    // The range is fixed around the position before the first step, so it bounds the whole move
    // and not each step.
    if (argc >= 8 && maxX >= 0) lx = Limit{true, self->x - maxX, self->x + maxX};
    if (argc >= 8 && maxY >= 0) ly = Limit{true, self->y - maxY, self->y + maxY};
    MoveAndCollide(result, self, obj, dx, dy, iterations, xoff, yoff, lx, ly);
}

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const int32_t hsnap = Arg_GetInt32(argc, args, 0), vsnap = Arg_GetInt32(argc, args, 1);
    CRoom* room = Room_Current();
    if (!room || !IsInstance(self)) return;
    double x0 = 0, x1 = room->width, y0 = 0, y1 = room->height;
    InstanceSpriteInfo spr;
    // The sprite is tried first and the mask second; only whether one exists matters here, as the
    // edges come from the bounding box.
    if (Instance_GetSprite(self->sprite_index, &spr) || Instance_GetSprite(self->mask_index, &spr)) {
        self->EnsureBoundingBox();
        // The range keeps the box inside the room. With x = 100, a box from 84 to 115 and a room
        // 640 wide, x0 is 16 and x1 is 625.
        x0 = Round(self->x - self->bbox_left);
        x1 = Round(room->width + self->x - self->bbox_right);
        y0 = Round(self->y - self->bbox_top);
        y1 = Round(room->height + self->y - self->bbox_bottom);
    }
    // Gives up after 100 blocked tries and leaves the instance where it was.
    for (int i = 0; i < 100; ++i) {
        const double x = RandomAxis(x0, x1, hsnap);
        const double y = RandomAxis(y0, y1, vsnap);
        if (Command_PlaceFree(self, static_cast<float>(x), static_cast<float>(y))) {
            self->SetPosition(static_cast<float>(x), static_cast<float>(y));
            return;
        }
    }
}

void F_MoveWrap(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const bool hor = Arg_GetBool(argc, args, 0), vert = Arg_GetBool(argc, args, 1);
    const float margin = F(argc, args, 2);
    CRoom* room = Room_Current();
    if (!room || !IsInstance(self)) return;
    const float w = static_cast<float>(room->width), h = static_cast<float>(room->height);
    if (hor) {
        float x = self->x;
        // The jump spans the room plus both margins. With w = 640 and a margin of 16, x = -20
        // becomes 652, and x = 660 becomes -12.
        if (x < -margin) x = w + x + 2 * margin;
        if (x > w + margin) x = x - w - 2 * margin;
        self->SetPosition(x, self->y);
    }
    if (vert) {
        float y = self->y;
        if (y < -margin) y = h + y + 2 * margin;
        if (y > h + margin) y = y - h - 2 * margin;
        // Reads self->x again, so a horizontal wrap done just above is kept.
        self->SetPosition(self->x, y);
    }
}

void F_MotionAdd(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The arguments are converted before self is checked, so a bad argument is handled the same
    // way whatever self is.
    const float direction = F(argc, args, 0), speed = F(argc, args, 1);
    if (IsInstance(self)) self->AddMotion(direction, speed);
}

void F_MotionSet(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const float direction = F(argc, args, 0), speed = F(argc, args, 1);
    if (!IsInstance(self)) return;
    self->SetDirection(direction);
    self->SetSpeed(speed);
}

void F_MoveContactSolid(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // Self goes on unchecked here and in the wrappers below, because the commands test it and
    // report. Where there is a last bool, false stops at solid instances and true at all of them.
    Command_MoveContact(self, F(argc, args, 0), F(argc, args, 1), false);
}
void F_MoveContactAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    Command_MoveContact(self, F(argc, args, 0), F(argc, args, 1), true);
}
void F_MoveOutsideSolid(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    Command_MoveOutside(self, F(argc, args, 0), F(argc, args, 1), false);
}
void F_MoveOutsideAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    Command_MoveOutside(self, F(argc, args, 0), F(argc, args, 1), true);
}
void F_MoveBounceSolid(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    Command_MoveBounce(self, Arg_GetBool(argc, args, 0), false);
}
void F_MoveBounceAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    Command_MoveBounce(self, Arg_GetBool(argc, args, 0), true);
}
void F_MoveSnap(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    Command_MoveSnap(self, F(argc, args, 0), F(argc, args, 1));
}
void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    Command_MoveTowards(self, F(argc, args, 0), F(argc, args, 1), F(argc, args, 2));
}
