#pragma once
// A timed value fade: one float that moves linearly to a target over a time, advanced by the audio
// tick. The gains of sounds, voices and audio groups are fades. Times come from the layer clock
// (AL_Now, microseconds).
#include <cstdint>

struct ValueFade {
    float current = 0;
    float startValue = 0;
    float target = 0;
    float delta = 0;
    int64_t startTime = 0;
    int64_t endTime = 0;
    float inverseDuration = 0;
};

// current, start value and target := value; the rest 0.
void ValueFade_Init(ValueFade& fade, float value);
inline float ValueFade_Get(const ValueFade& fade) { return fade.current; }
// Milliseconds of 0 or less set the value at once; else the value moves from where it is to the
// target during that time.
void ValueFade_Set(ValueFade& fade, float target, int32_t milliseconds);
// The value for now: on the line between start and target while the fade runs, else the target.
void ValueFade_Update(ValueFade& fade);
