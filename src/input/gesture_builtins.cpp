// The gesture settings' built-ins: setters take one argument, getters return a real.
#include "input/gesture_builtins.h"

#include "input/input_state.h"
#include "script/arguments.h"
#include "script/builtins.h"

namespace {

using S = GestureSettings;
constexpr double kMicroseconds = 1000000.0;

// Times are given in seconds and kept in whole microseconds.
template <int64_t S::*Field>
void SetTime(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The cast drops what is left below a microsecond: 0.25 seconds is stored as 250000, and
    // 0.0000015 seconds as 1.
    g_Input.gesture.settings.*Field = static_cast<int64_t>(Arg_GetReal(argc, args, 0) * kMicroseconds);
}
// The field is a template argument, so one body yields a separate plain function for each time
// setting, with the signature the table needs. The default drag time of 160000 reads back as 0.16.
template <int64_t S::*Field>
void GetTime(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    RValue_FromReal(&r, static_cast<double>(g_Input.gesture.settings.*Field) / kMicroseconds);
}
template <float S::*Field>
void SetFloat(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    g_Input.gesture.settings.*Field = Arg_GetFloat(argc, args, 0);
}
template <float S::*Field>
void GetFloat(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    // The stored float is widened to a real, so a setting of 0.1 reads back as about 0.1000000015.
    RValue_FromReal(&r, g_Input.gesture.settings.*Field);
}
void SetTapCount(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    g_Input.gesture.settings.tapCount = Arg_GetBool(argc, args, 0);
}
void GetTapCount(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&r, g_Input.gesture.settings.tapCount ? 1 : 0); }

// The last column is the argument count: 1 for the setters, which read argument 0, and 0 for the
// getters, which read none.
constexpr BuiltinRow kRows[] = {
    {"gesture_drag_time", SetTime<&S::dragTime>, 1},
    {"gesture_drag_distance", SetFloat<&S::dragDistance>, 1},
    {"gesture_flick_speed", SetFloat<&S::flickSpeed>, 1},
    {"gesture_double_tap_time", SetTime<&S::doubleTapTime>, 1},
    {"gesture_double_tap_distance", SetFloat<&S::doubleTapDistance>, 1},
    {"gesture_pinch_distance", SetFloat<&S::pinchDistance>, 1},
    {"gesture_pinch_angle_towards", SetFloat<&S::pinchAngleTowards>, 1},
    {"gesture_pinch_angle_away", SetFloat<&S::pinchAngleAway>, 1},
    {"gesture_rotate_time", SetTime<&S::rotateTime>, 1},
    {"gesture_rotate_angle", SetFloat<&S::rotateAngle>, 1},
    {"gesture_tap_count", SetTapCount, 1},
    {"gesture_get_drag_time", GetTime<&S::dragTime>, 0},
    {"gesture_get_drag_distance", GetFloat<&S::dragDistance>, 0},
    {"gesture_get_flick_speed", GetFloat<&S::flickSpeed>, 0},
    {"gesture_get_double_tap_time", GetTime<&S::doubleTapTime>, 0},
    {"gesture_get_double_tap_distance", GetFloat<&S::doubleTapDistance>, 0},
    {"gesture_get_pinch_distance", GetFloat<&S::pinchDistance>, 0},
    {"gesture_get_pinch_angle_towards", GetFloat<&S::pinchAngleTowards>, 0},
    {"gesture_get_pinch_angle_away", GetFloat<&S::pinchAngleAway>, 0},
    {"gesture_get_rotate_time", GetTime<&S::rotateTime>, 0},
    {"gesture_get_rotate_angle", GetFloat<&S::rotateAngle>, 0},
    {"gesture_get_tap_count", GetTapCount, 0},
};

}  // namespace

// The table has static storage, so its rows outlast this call.
void Gesture_RegisterBuiltins() { Code_Function_AddRows(kRows); }

// A reference to the live record that the setters write, not a snapshot. A change made by a script
// therefore also applies to gestures already in progress, from their next test of that setting.
const GestureSettings& Gesture_Settings() { return g_Input.gesture.settings; }
