// Linear and potential-field motion: the planners, their shared free test and settings, and the
// mp_linear_* / mp_potential_* built-ins.
#include "world/motion/motion_planning.h"

#include <cmath>

#include "core/object.h"
#include "core/rvalue.h"
#include "script/arguments.h"
#include "script/error.h"
#include "world/instances/instance.h"
#include "world/instances/instance_queries.h"
#include "world/motion/path.h"
#include "world/rooms/world_state.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kTargetAll = -3;
constexpr int kMaxStalls = 101;  // potential path: steps in a row that add no length

PotentialSettings& Settings() { return g_World.motionGrids.potential; }

float Wrap360(float d)
{
    float w = std::fmod(d, 360.0f);
    if (w < 0) w += 360.0f;
    return w >= 360.0f ? 0.0f : w;  // -tiny + 360 rounds up to 360
}

// The shared free test of a position: with all, no instance (checkall) or no solid instance met;
// with an object or instance, that target not met.
bool PlaceIsFree(CInstance* self, float px, float py, int32_t target, bool checkall)
{
    if (target == kTargetAll) return checkall ? Command_PlaceEmpty(self, px, py, kTargetAll) : Command_PlaceFree(self, px, py);
    return !Command_PlaceMeeting(self, target, px, py);
}

// A move: the direction turns toward the new position, then the instance goes there.
void MoveTo(CInstance* self, float px, float py)
{
    self->SetDirection(Motion_PointDirection(self->x, self->y, px, py));
    self->SetPosition(px, py);
}

float DistanceTo(const CInstance* self, float xg, float yg)
{
    return std::sqrt((self->y - yg) * (self->y - yg) + (self->x - xg) * (self->x - xg));
}

// The linear step's target: the goal when within one step (true), else one step toward it.
bool LinearTarget(const CInstance* self, float xg, float yg, float s, float* tx, float* ty)
{
    const float dist = DistanceTo(self, xg, yg);
    // A distance that rounds to 0 counts as reached: the step below divides by it.
    if (dist <= s || dist == 0) {
        *tx = xg;
        *ty = yg;
        return true;
    }
    *tx = self->x + (xg - self->x) * s / dist;
    *ty = self->y + (yg - self->y) * s / dist;
    return false;
}

// The turning part of a potential step: the directions nearest the goal's first, alternating to
// either side; when none is free, a turn on the spot (when set).
void PotentialTurn(CInstance* self, float xg, float yg, float s, int32_t target, bool checkall)
{
    const PotentialSettings& p = Settings();
    const float g = Motion_PointDirection(self->x, self->y, xg, yg);
    for (float m = 0; m < 180; m += p.rotationStep)
        if (self->MPTryDirection(g - m, s, target, checkall) || self->MPTryDirection(g + m, s, target, checkall)) return;
    if (p.onSpot) self->SetDirection(self->direction + p.maxRotation);
}

// Start and goal the path forms can walk between: a coordinate that is not finite would make
// every step "move" (NaN never equals itself) and the walk would never end.
bool Walkable(const CInstance* self, float xg, float yg)
{
    return std::isfinite(self->x) && std::isfinite(self->y) && std::isfinite(xg) && std::isfinite(yg);
}

void StartRoute(CPath* path, const CInstance* self)
{
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->AddPoint(self->x, self->y, 100);
}

}  // namespace

float Motion_PointDirection(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1, dy = y2 - y1;
    if (dx == 0) return dy > 0 ? 270.0f : (dy < 0 ? 90.0f : 0.0f);
    const float a = std::atan2(dy, dx) * 180.0f / kPi;
    return a <= 0 ? -a : 360.0f - a;
}

void Motion_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot)
{
    auto atLeastOne = [](float v) { return v >= 1 ? v : 1.0f; };  // NaN too
    PotentialSettings& p = Settings();
    p.maxRotation = atLeastOne(maxRotation);
    p.rotationStep = atLeastOne(rotationStep);
    p.ahead = atLeastOne(ahead);
    p.onSpot = onSpot;
}

const PotentialSettings& Motion_GetPotentialSettings() { return Settings(); }

// ---- the planners ---------------------------------------------------------------------------------

bool CInstance::MPLinearStep(float xg, float yg, float s, int32_t target, bool checkall)
{
    if (x == xg && y == yg) return true;
    float tx = 0, ty = 0;
    const bool reached = LinearTarget(this, xg, yg, s, &tx, &ty);
    if (PlaceIsFree(this, tx, ty, target, checkall)) MoveTo(this, tx, ty);
    return reached;  // also when the goal was within reach but not free
}

bool CInstance::MPTryDirection(float d, float s, int32_t target, bool checkall)
{
    const PotentialSettings& p = Settings();
    float turn = std::fabs(Wrap360(direction) - Wrap360(d));
    if (turn > 180) turn = 360 - turn;
    if (!(turn <= p.maxRotation)) return false;  // NaN too
    const float r = d * kPi / 180.0f;
    const float c = std::cos(r), sn = std::sin(r);
    if (!PlaceIsFree(this, x + c * s * p.ahead, y - sn * s * p.ahead, target, checkall)) return false;
    const float nx = x + c * s, ny = y - sn * s;
    if (!PlaceIsFree(this, nx, ny, target, checkall)) return false;
    SetDirection(d);
    SetPosition(nx, ny);
    return true;
}

bool CInstance::MPPotentialStep(float xg, float yg, float s, int32_t target, bool checkall)
{
    if (x == xg && y == yg) return true;
    if (DistanceTo(this, xg, yg) <= s) {
        if (PlaceIsFree(this, xg, yg, target, checkall)) MoveTo(this, xg, yg);
        return true;
    }
    PotentialTurn(this, xg, yg, s, target, checkall);
    return false;
}

bool CInstance::MPLinearPath(CPath* path, float xg, float yg, float s, int32_t target, bool checkall)
{
    if (!path || !(s > 0) || !Walkable(this, xg, yg)) return false;
    const float x0 = x, y0 = y, d0 = direction;
    StartRoute(path, this);
    bool found = false;
    for (;;) {
        if (x == xg && y == yg) {
            path->AddPoint(xg, yg, 100);
            found = true;
            break;
        }
        const float px = x, py = y;
        float tx = 0, ty = 0;
        const bool reached = LinearTarget(this, xg, yg, s, &tx, &ty);
        if (PlaceIsFree(this, tx, ty, target, checkall)) MoveTo(this, tx, ty);
        if (reached) {
            path->AddPoint(xg, yg, 100);  // also when the goal itself was not free
            found = true;
            break;
        }
        if (x == px && y == py) break;
        path->AddPoint(x, y, 100);
    }
    SetPosition(x0, y0);
    SetDirection(d0);
    return found;
}

bool CInstance::MPPotentialPath(CPath* path, float xg, float yg, float s, float factor, int32_t target, bool checkall)
{
    // An endless factor would never bound the walk.
    if (!path || !(factor >= 1) || std::isinf(factor) || !(s > 0) || !Walkable(this, xg, yg)) return false;
    const float x0 = x, y0 = y, d0 = direction;
    const float limit = factor * DistanceTo(this, xg, yg);
    StartRoute(path, this);
    float lastLength = 0;
    int stalls = 0;
    bool found = false;
    for (;;) {
        if (x == xg && y == yg) {
            path->AddPoint(xg, yg, 100);
            found = true;
            break;
        }
        if (DistanceTo(this, xg, yg) <= s) {
            if (PlaceIsFree(this, xg, yg, target, checkall)) MoveTo(this, xg, yg);
            path->AddPoint(xg, yg, 100);
            found = true;
            break;
        }
        PotentialTurn(this, xg, yg, s, target, checkall);
        path->AddPoint(x, y, 100);
        const float length = path->GetLength();
        if (length > limit) break;
        if (length != lastLength) {
            lastLength = length;
            stalls = 0;
        } else if (++stalls >= kMaxStalls) {
            break;
        }
    }
    SetPosition(x0, y0);
    SetDirection(d0);
    return found;
}

// ---- built-ins ------------------------------------------------------------------------------------

namespace {

void SetReal(RValue& result, double v)
{
    RValue_Destroy(&result);
    RValue_FromReal(&result, v);
}

bool SelfIsInstance(const CInstance* self)
{
    if (self && self->objectKind == OBJKIND_INSTANCE) return true;
    Error_Report("current self is not an instance");
    return false;
}

// A step form's step size: 0 never reaches the goal and NaN would move the instance nowhere
// meaningful; both are reported.
bool StepSizeUsable(const char* name, float s)
{
    if (s != 0 && !std::isnan(s)) return true;
    Error_Report("%s: the step size must be a number other than 0", name);
    return false;
}

// The path forms: the path argument must name a path (else reported, no result).
CPath* PathArg(int argc, RValue* args)
{
    const int32_t index = Arg_GetInt32(argc, args, 0);
    if (Path_Exists(index)) return Path_Get(index);
    Error_Report("Trying to assign to a non-existing path.");
    return nullptr;
}

enum class Form { kAll, kObject };

void LinearStep(const char* name, Form form, RValue& result, CInstance* self, int argc, RValue* args)
{
    const float xg = Arg_GetFloat(argc, args, 0), yg = Arg_GetFloat(argc, args, 1), s = Arg_GetFloat(argc, args, 2);
    if (!SelfIsInstance(self) || !StepSizeUsable(name, s)) return SetReal(result, 0);
    const bool reached = form == Form::kAll ? self->MPLinearStep(xg, yg, s, kTargetAll, Arg_GetBool(argc, args, 3))
                                            : self->MPLinearStep(xg, yg, s, Arg_GetInt32(argc, args, 3), true);
    SetReal(result, reached ? 1 : 0);
}

void PotentialStep(const char* name, Form form, RValue& result, CInstance* self, int argc, RValue* args)
{
    const float xg = Arg_GetFloat(argc, args, 0), yg = Arg_GetFloat(argc, args, 1), s = Arg_GetFloat(argc, args, 2);
    if (!SelfIsInstance(self) || !StepSizeUsable(name, s)) return SetReal(result, 0);
    const bool reached = form == Form::kAll ? self->MPPotentialStep(xg, yg, s, kTargetAll, Arg_GetBool(argc, args, 3))
                                            : self->MPPotentialStep(xg, yg, s, Arg_GetInt32(argc, args, 3), true);
    SetReal(result, reached ? 1 : 0);
}

void LinearPath(Form form, RValue& result, CInstance* self, int argc, RValue* args)
{
    CPath* path = PathArg(argc, args);
    if (!path) return;
    if (!SelfIsInstance(self)) return SetReal(result, 0);
    const float xg = Arg_GetFloat(argc, args, 1), yg = Arg_GetFloat(argc, args, 2), s = Arg_GetFloat(argc, args, 3);
    const bool found = form == Form::kAll ? self->MPLinearPath(path, xg, yg, s, kTargetAll, Arg_GetBool(argc, args, 4))
                                          : self->MPLinearPath(path, xg, yg, s, Arg_GetInt32(argc, args, 4), true);
    SetReal(result, found ? 1 : 0);
}

void PotentialPath(Form form, RValue& result, CInstance* self, int argc, RValue* args)
{
    CPath* path = PathArg(argc, args);
    if (!path) return;
    if (!SelfIsInstance(self)) return SetReal(result, 0);
    const float xg = Arg_GetFloat(argc, args, 1), yg = Arg_GetFloat(argc, args, 2), s = Arg_GetFloat(argc, args, 3);
    const float factor = Arg_GetFloat(argc, args, 4);
    const bool found = form == Form::kAll ? self->MPPotentialPath(path, xg, yg, s, factor, kTargetAll, Arg_GetBool(argc, args, 5))
                                          : self->MPPotentialPath(path, xg, yg, s, factor, Arg_GetInt32(argc, args, 5), true);
    SetReal(result, found ? 1 : 0);
}

}  // namespace

void F_MpLinearStep(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    LinearStep("mp_linear_step", Form::kAll, result, self, argc, args);
}
void F_MpLinearStepObject(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    LinearStep("mp_linear_step_object", Form::kObject, result, self, argc, args);
}
void F_MpLinearPath(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) { LinearPath(Form::kAll, result, self, argc, args); }
void F_MpLinearPathObject(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    LinearPath(Form::kObject, result, self, argc, args);
}
void F_MpPotentialSettings(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Motion_PotentialSettings(Arg_GetFloat(argc, args, 0), Arg_GetFloat(argc, args, 1), Arg_GetFloat(argc, args, 2), Arg_GetBool(argc, args, 3));
}
void F_MpPotentialStep(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PotentialStep("mp_potential_step", Form::kAll, result, self, argc, args);
}
void F_MpPotentialStepObject(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PotentialStep("mp_potential_step_object", Form::kObject, result, self, argc, args);
}
void F_MpPotentialPath(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PotentialPath(Form::kAll, result, self, argc, args);
}
void F_MpPotentialPathObject(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PotentialPath(Form::kObject, result, self, argc, args);
}
