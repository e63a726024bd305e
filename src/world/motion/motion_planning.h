#pragma once
// Linear and potential-field motion: two simple planners that move the calling instance toward a
// goal point while avoiding other instances. The linear planner steps straight at the goal and
// gives up when blocked; the potential-field planner steps straight when it can and otherwise turns
// step by step to the nearest free direction, within a limited turn per step, looking ahead before
// it moves. The planners themselves are CInstance::MP* (world/instances/instance.h); this unit holds the
// shared settings, the direction helper and the mp_linear_* / mp_potential_* built-ins (rows of the
// game family, world/instances/instance_builtins.cpp). Main thread only.
//
// Decisions of this runner: a step form called with a step size of 0 (or not a number) is reported
// ("step size must not be 0") and gives 0 without moving, as it could never reach the goal; the
// path forms keep their silent 0 for a step size not above 0.
#include <cstdint>

struct PotentialSettings;
struct RValue;
class CInstance;

// Degrees from (x1, y1) to (x2, y2), 0 to the right and counter-clockwise on the screen (y grows
// downward), in 0 .. 360; 0 for two equal points.
float Motion_PointDirection(float x1, float y1, float x2, float y2);
// maxrot, rotstep and ahead are each raised to at least 1 (NaN too); onspot is kept as given.
void Motion_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot);
const PotentialSettings& Motion_GetPotentialSettings();

void F_MpLinearStep(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpLinearStepObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpLinearPath(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpLinearPathObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpPotentialSettings(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpPotentialStep(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpPotentialStepObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpPotentialPath(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MpPotentialPathObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
