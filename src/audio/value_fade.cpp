// Timed value fades.
#include "audio/value_fade.h"

#include <algorithm>

#include "audio/al_api.h"

// Moves a float in a straight line to its target, working out progress from the clock on each
// update rather than adding steps, so uneven ticks cause no drift.
void ValueFade_Init(ValueFade& fade, float value)
{
    fade = ValueFade{};
    fade.current = fade.startValue = fade.target = value;
}

void ValueFade_Set(ValueFade& fade, float target, int32_t milliseconds)
{
    const int64_t now = AL_Now();
    fade.target = target;
    if (milliseconds <= 0) {
        fade.current = target;
        fade.endTime = now;
        return;
    }
    const int64_t duration = int64_t{milliseconds} * 1000;
    // Starting from current lets a fade set midway through another go on without a jump.
    fade.startValue = fade.current;
    fade.delta = target - fade.startValue;
    fade.startTime = now;
    fade.inverseDuration = 1.0f / static_cast<float>(duration);
    fade.endTime = now + duration;
}

void ValueFade_Update(ValueFade& fade)
{
    const int64_t now = AL_Now();
    if (now < fade.endTime) {
        const float t = std::clamp(static_cast<float>(now - fade.startTime) * fade.inverseDuration, 0.0f, 1.0f);
        // From 1 to 0 over 500 ms: after 125000 microseconds t is 0.25 and current 0.75.
        fade.current = t * fade.delta + fade.startValue;
    } else {
        fade.current = fade.target;
    }
}
