// Advancing and wrapping heads, and queueing the keys a head crossed.
#include "anim/sequence_playback.h"

#include <cmath>

#include "anim/sequence_state.h"
#include "anim/track_eval.h"

namespace {

// Moves playback heads, applies loop modes and queues crossed keys in the pending lists of
// g_Sequences. The collectors compare the head before and after a step, so an instance must have
// been advanced and wrapped first. They share one template that asks the store for index ranges
// and appends them in travel order.
float StepOf(const CSequence* s, double fps, float speedScale)
{
    float step = s->playbackSpeed;
    if (s->playbackSpeedType == 0) step = static_cast<float>(static_cast<double>(s->playbackSpeed) / fps);
    // A scale of 0 leaves the step unscaled here, unlike in Sequence_AdvanceHead, where it stops
    // the head.
    if (speedScale != 0) step *= speedScale;
    return step;
}

// Appends the keyframes of a store crossed between two heads, in the order the head met them.
template <class Pair, class Value>
void CollectCrossed(IKeyframeStore* store, const CSequence* s, float step, float direction, float from, float to, bool wrapped,
                    std::vector<Pair>& out, Value value)
{
    if (!store || store->GetKeyframeCount() == 0) return;
    // A negative step moves the head against its nominal direction, so the search has to run the
    // other way.
    if (step < 0) direction = -direction;
    const float inverse = step != 0 ? 1.0f / std::fabs(step) : 0.0f;
    int32_t first[2], last[2];
    if (!store->GetKeysCrossed(s->loopmode, inverse, s->length, from, to, direction, first, last, true, wrapped)) return;
    // Up to two ranges come back, and a negative first index marks an unused one. Both ends are
    // inclusive and may descend: first 3 and last 1 queue keys 3, 2, 1.
    for (int r = 0; r < 2; ++r) {
        if (first[r] < 0) continue;
        const int32_t d = first[r] <= last[r] ? 1 : -1;
        for (int32_t i = first[r];; i += d) {
            out.push_back({store->At(i), value});
            if (i == last[r]) break;
        }
    }
}

}  // namespace

float Sequence_AdvanceHead(const CSequence* s, float head, float speedScale, float direction, double fps)
{
    float v = s->playbackSpeed;
    if (s->playbackSpeedType == 0) v = static_cast<float>(static_cast<double>(s->playbackSpeed) / fps);
    // At speed 30 and 60 fps the step is 0.5, so a head at 10 with scale 1 and direction -1 lands
    // on 9.5.
    return (speedScale * direction) * v + head;
}

void Sequence_WrapHeadPosition(const CSequence* s, float* head, float* direction, bool* finished, bool* wrapped)
{
    *finished = *wrapped = false;
    if (!s) return;
    const float l = s->length;
    float& h = *head;
    switch (s->loopmode) {
        case SEQ_LOOP_ONCE:
            // Resting on an end is not enough to finish: a head at 0 playing forwards is clamped
            // but keeps going.
            if (h <= 0) {
                h = 0;
                if (*direction < 0) *finished = *wrapped = true;
            } else if (h >= l) {
                h = l;
                if (*direction > 0) *finished = *wrapped = true;
            }
            break;
        case SEQ_LOOP:
            // The length itself is already outside, so with length 60 a head at exactly 60 wraps.
            if (h < 0 || h >= l) {
                h = Sequence_WrapFloat(h, l);
                *wrapped = true;
            }
            break;
        case SEQ_LOOP_PINGPONG:
            if (h < 0 || h >= l) {
                h = Sequence_LocalWrap(s, h, direction);
                *wrapped = true;
            }
            break;
        default: break;
    }
}

void SequenceInstance_CollectSequenceMessages(CSequenceInstance* inst, CSequence* s, int32_t elementId, double fps)
{
    CollectCrossed(s->messageEventKeyframes, s, StepOf(s, fps, inst->speedScale), inst->headDirection, inst->prevHeadPosition,
                   inst->headPosition, inst->wrappedThisStep, g_Sequences.pendingSequenceMessages, static_cast<int64_t>(elementId));
}

void SequenceInstance_CollectMoments(CSequenceInstance* inst, CSequence* s, double fps)
{
    CollectCrossed(s->momentKeyframes, s, StepOf(s, fps, inst->speedScale), inst->headDirection, inst->prevHeadPosition,
                   inst->headPosition, inst->wrappedThisStep, g_Sequences.pendingMoments, inst);
}

void Sequence_CollectMessageEvents(CSequence* s, int64_t id, double fps, float speedScale, float direction, float from, float to)
{
    CollectCrossed(s->messageEventKeyframes, s, StepOf(s, fps, speedScale), direction, from, to, false, g_Sequences.pendingSpriteMessages,
                   id);
}
